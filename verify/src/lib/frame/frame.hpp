// The call frame around every entry that the interpreter calls.
//
// A wrapped step ends in one of three outcomes:
//   value           it returns a new reference;
//   error           it returns null with the interpreter's current exception
//                   set: an argument error, an error the interpreter raised,
//                   or a domain error raised through raise_pending();
//   internal fault  it throws tallador::InternalFault (a broken invariant);
//                   the frame raises the module's internal-fault exception,
//                   a direct subclass of BaseException, so `except
//                   Exception` does not swallow it.
// A failure of the system, tallador::SystemFault, becomes OSError with its
// errno, and std::bad_alloc MemoryError, as the interpreter's own calls
// report them.  No C++ exception leaves the frame.
#pragma once

#include <Python.h>

#include <new>
#include <utility>

#include "utils/fault.hpp"

namespace tallador::py {

// The internal-fault class, created once per process (borrowed), or null
// with an exception set.
PyObject* internal_fault_type();

// Sets the internal-fault exception (or, should that class be unavailable,
// SystemError) with `message`.
void raise_internal_fault(const char* message) noexcept;

// Sets OSError (or its subclass for `error`) with the errno `error` and
// `message` as its strerror, as OSError(error, message) is made.
void raise_os_error(int error, const char* message) noexcept;

// Raises for whatever C++ exception is being handled.  Call from a catch.
void raise_current_cxx_exception() noexcept;

// Runs `step` and returns its object, or null with an exception set.
template <class Step>
PyObject* call_frame(Step&& step) noexcept {
    try {
        return std::forward<Step>(step)();
    } catch (...) {
        raise_current_cxx_exception();
        return nullptr;
    }
}

// The frame of an execution slot: `step` returns 0, or -1 with an exception set.
template <class Step>
int exec_frame(Step&& step) noexcept {
    try {
        return std::forward<Step>(step)();
    } catch (...) {
        raise_current_cxx_exception();
        return -1;
    }
}

}  // namespace tallador::py
