// The five functions of rs_verify and Ppu's constructor, as fast-call entries
// (METH_FASTCALL | METH_KEYWORDS) whose self is the module.
#pragma once

#include <Python.h>

#include "lib/frame/arguments.hpp"

namespace tallador::py {

// The parameters of each, which also give its signature (signature.hpp).
inline constexpr ArgumentSpec kCalculateVerifier{
    .function = "calculate_verifier", .parameters = {"digits"}, .required = 1};
inline constexpr ArgumentSpec kValidateRut{
    .function = "validate_rut", .parameters = {"digits", "verifier"}, .required = 2};
inline constexpr ArgumentSpec kGenerate{
    .function = "generate", .parameters = {"n", "min", "max", "seed"}, .required = 3};
inline constexpr ArgumentSpec kNormalizePpu{.function = "normalize_ppu", .parameters = {"ppu"}, .required = 1};
inline constexpr ArgumentSpec kPpuToNumeric{.function = "ppu_to_numeric", .parameters = {"ppu"}, .required = 1};
inline constexpr ArgumentSpec kPpuNew{.owner = "Ppu", .function = "__new__", .parameters = {"ppu"}, .required = 1};

PyObject* calculate_verifier(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* validate_rut(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* generate(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* normalize_ppu(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* ppu_to_numeric(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// The class Ppu (borrowed), created once per process on first need.
PyObject* ppu_type();

}  // namespace tallador::py
