// The one translation of the domain's errors into what rs_text raises: the
// classes of tallador._errors (ValueErrors), each with its message escaped
// as escaped_str escapes it and, for a RUT, the facts that the class keeps
// as attributes.
//
//   RutError  InvalidFormat(message, character), InvalidLength(message,
//             length) or InvalidChecksum(message, number, expected, given)
//   PpuError  InvalidPlate(message)
#pragma once

#include <Python.h>

#include "utils/plate/plate.hpp"
#include "utils/rut/written.hpp"

namespace tallador::py {

// Raises `error` as the class of its kind, of the rs_text module `module`; returns null.
[[gnu::cold]] PyObject* raise_error(PyObject* module, const RutError& error);
[[gnu::cold]] PyObject* raise_error(PyObject* module, const PpuError& error);

}  // namespace tallador::py
