// The five functions of rs_verify, as fast-call entries
// (METH_FASTCALL | METH_KEYWORDS) whose self is the module.
#pragma once

#include <Python.h>

namespace tallador::py {

PyObject* calculate_verifier(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* validate_rut(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* generate(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* normalize_ppu(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* ppu_to_numeric(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// The class Ppu (borrowed), created once per process on first need.
PyObject* ppu_type();

}  // namespace tallador::py
