#include "lib/rs_text/threads.hpp"

#include <atomic>
#include <cstdlib>
#include <string_view>

#include "lib/frame/call_frame.hpp"
#include "lib/frame/ptr.hpp"
#include "utils/cpus.hpp"

namespace tallador::py {
namespace {

// The variables warned of in this process, a bit each.
std::atomic<unsigned> warned{0};

// Whether `frame` runs code of a module of this package (its globals'
// __name__ is "tallador" or under it).
bool in_package(PyFrameObject* frame) {
    const ptr globals(PyFrame_GetGlobals(frame));
    PyObject* name = PyDict_GetItemString(globals.get(), "__name__");  // borrowed
    Py_ssize_t size = 0;
    const char* text = name != nullptr && PyUnicode_Check(name) ? PyUnicode_AsUTF8AndSize(name, &size) : nullptr;
    if (text == nullptr) {
        PyErr_Clear();  // an unreadable name is no module of this package
        return false;
    }
    const std::string_view module(text, static_cast<std::size_t>(size));
    return module == "tallador" || module.starts_with("tallador.");
}

// The stack level of the first frame outside this package, so that a
// warning names the caller's line whatever path of the package led here.
int caller_stack_level() {
    int level = 1;
    ptr frame(Py_XNewRef(PyEval_GetFrame()));
    while (frame && in_package(reinterpret_cast<PyFrameObject*>(frame.get()))) {
        ++level;
        frame = ptr(reinterpret_cast<PyObject*>(PyFrame_GetBack(reinterpret_cast<PyFrameObject*>(frame.get()))));
    }
    return level;
}

}  // namespace

PyObject* refused_setting_message(std::size_t which) {
    const std::string_view name = kThreadVariables[which];
    const char* value = std::getenv(name.data());  // a literal's view ends in a NUL
    ptr text(PyUnicode_DecodeFSDefault(value != nullptr ? value : ""));
    if (!text) return nullptr;
    return PyUnicode_FromFormat("%s=%R is not a thread count (a decimal integer from 1)", name.data(), text.get());
}

bool warn_refused_thread_settings() {
    const unsigned refused = take_refused_thread_settings();
    if (refused == 0) [[likely]]
        return true;
    return call_frame([refused]() -> PyObject* {
               for (std::size_t which = 0; which < kThreadVariables.size(); ++which) {
                   const unsigned bit = 1u << which;
                   if ((refused & bit) == 0 || (warned.fetch_or(bit) & bit) != 0) continue;
                   const ptr message(refused_setting_message(which));
                   if (!message || PyErr_WarnFormat(PyExc_RuntimeWarning, caller_stack_level(), "%U: it is ignored",
                                                    message.get()) < 0) {
                       warned.fetch_and(~bit);  // an error, not a warning: the next call that reads it raises again
                       return nullptr;
                   }
               }
               return Py_None;
           }) != nullptr;
}

}  // namespace tallador::py
