// The functions of rs_text, one table a namespace: those that tallador.rut
// and tallador.plate offer as their own, the batch loops of is_valid_many,
// the bulk work of tallador.cli, and the streams of generation.  Each is a
// fast-call entry whose self is the rs_text module (or, in generation, its
// RutStream type), so it reaches the module's state.
#pragma once

#include <Python.h>

#include <span>

#include "lib/frame/ptr.hpp"

namespace tallador::py {

// The exception classes of tallador.rut and tallador.plate (defined in
// Python, in tallador._errors), held by each rs_text module object.
struct TextState {
    PyObject* invalid_format;
    PyObject* invalid_length;
    PyObject* invalid_checksum;
    PyObject* invalid_plate;
};

// The state of the rs_text module `module` (a function's self).
TextState& text_state(PyObject* module) noexcept;

// A namespace module `name` holding a function for each record of
// `methods`, bound to `self` and naming `public_name` as its __module__;
// null with an exception set on failure.
ptr new_namespace(const char* name, const char* public_name, PyObject* self, std::span<PyMethodDef> methods);

std::span<PyMethodDef> rut_text_methods() noexcept;
std::span<PyMethodDef> plate_text_methods() noexcept;
std::span<PyMethodDef> batch_methods() noexcept;
std::span<PyMethodDef> transform_methods() noexcept;
std::span<PyMethodDef> cli_methods() noexcept;

// Adds the namespace `generation` (iter_ruts and its RutStream type) to the
// rs_text module `module`; false with an exception set on failure.
bool add_generation_namespace(PyObject* module);

}  // namespace tallador::py
