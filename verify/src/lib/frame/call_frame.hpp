// The call frame around every entry that the interpreter calls.
//
// A wrapped step ends in one of three outcomes:
//   value           it returns a new reference;
//   error           it returns null with the interpreter's current exception
//                   set: an argument error, an error the interpreter raised,
//                   or a domain error raised through raise_as();
//   internal fault  it throws tallador::InternalFault (a broken invariant);
//                   the frame raises the internal-fault exception (raise.hpp),
//                   a direct subclass of BaseException, so `except
//                   Exception` does not swallow it.
// A failure of the system, tallador::SystemFault, becomes OSError with its
// errno, and std::bad_alloc MemoryError, as the interpreter's own calls
// report them.  No C++ exception leaves the frame.
#pragma once

#include <Python.h>

#include <new>
#include <utility>

#include "lib/frame/raise.hpp"
#include "utils/fault.hpp"

namespace tallador::py {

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
