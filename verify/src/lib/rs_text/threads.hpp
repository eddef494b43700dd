// The thread settings of rs_text's bulk calls: the warning of a thread
// count set in the environment that is no count, and the entries whose work
// the domain may split among threads, which give it.
//
// The domain reads TALLADOR_NUM_THREADS and OMP_NUM_THREADS only when it
// splits a call (thread_limit), perhaps detached, and notes a variable that
// holds something else; the entry warns of it once attached again: one
// RuntimeWarning per process and variable.
#pragma once

#include <Python.h>

#include <cstddef>
#include <utility>

#include "lib/frame/entry.hpp"
#include "utils/cpus.hpp"

namespace tallador::py {

// "TALLADOR_NUM_THREADS='abc' is not a thread count (a decimal integer from
// 1)": a new str, the words for kThreadVariables[which] as the environment
// holds it (its value shown as repr shows the str it decodes to).
PyObject* refused_setting_message(std::size_t which);

// Warns of each variable that the domain found refused on this thread and
// has not been warned of in this process; false with the exception set
// when a warnings filter turned one into an error.
bool warn_refused_thread_settings();

// An entry whose work may be split among threads: entry(), then the
// warnings of what the split found refused.
template <const ArgumentSpec& Spec, class Body>
inline PyObject* threaded_entry(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Body&& body) noexcept {
    PyObject* result = entry<Spec>(args, nargs, kwnames, std::forward<Body>(body));
    if (result == nullptr) {
        take_refused_thread_settings();  // the call failed: the next one that reads them warns
        return nullptr;
    }
    if (!warn_refused_thread_settings()) {
        Py_DECREF(result);
        return nullptr;
    }
    return result;
}

}  // namespace tallador::py
