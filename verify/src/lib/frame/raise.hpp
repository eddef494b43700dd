// The one way the entries of both modules raise: a class and a UTF-8
// message, an OSError from an errno, or the internal fault.
//
// The internal-fault class exists once per process.  The frame is linked
// into both extension files, so each has its own slot for it: rs_tallador
// makes the class and publishes it in a capsule kept in the interpreter's
// state dict (no attribute of a module); rs_text fills its slot from there
// when it is executed.  Which of the two a file does is its own
// make_internal_fault_class().
#pragma once

#include <Python.h>

#include <cstddef>
#include <string_view>

namespace tallador::py {

// Sets `type` (null: an exception is already set) with the UTF-8 `message`
// as its only argument, surrogates written by "surrogatepass" included.
// Returns null, for the caller to return.
[[gnu::cold]] PyObject* raise_as(PyObject* type, std::string_view message);

// Sets `type` with the tuple `args` (a new reference, taken; null: the error
// of making it stays set) as its arguments.  Returns null.
[[gnu::cold]] PyObject* raise_args(PyObject* type, PyObject* args);

// Sets OSError (or its subclass for `error`) with the errno `error` and
// `message` (in the locale's encoding) as its strerror, as
// OSError(error, message) is made.  Returns null.
[[gnu::cold]] PyObject* raise_os_error(int error, const char* message) noexcept;

// The internal-fault class (borrowed), filled on first need by
// make_internal_fault_class(), or null with an exception set.
PyObject* internal_fault_type();

// A new reference to the internal-fault class, or null with an exception
// set.  Each extension file defines it.
PyObject* make_internal_fault_class();

// Sets the internal-fault exception (or, should that class be unavailable,
// SystemError) with `message`.
[[gnu::cold]] void raise_internal_fault(const char* message) noexcept;

// What rs_tallador publishes for rs_text: borrowed, process-wide classes.
struct SharedClasses {
    PyObject* internal_fault;
};

// The name of the capsule that holds the SharedClasses, also its key in the
// interpreter's state dict (PyInterpreterState_GetDict), where rs_tallador's
// execution leaves it.
inline constexpr const char* kSharedClassesCapsule = "tallador.core.impl.rs_tallador.shared_classes";

// The module whose execution publishes the capsule.
inline constexpr const char* kSharedClassesModule = "tallador.core.impl.rs_tallador";

// The interpreter's state dict (borrowed), or null with an exception set.
PyObject* interpreter_dict() noexcept;

}  // namespace tallador::py
