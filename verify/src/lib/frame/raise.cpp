/*
 * Sets the interpreter's current exception from a class and message, an argument tuple, an errno
 * or an internal fault. raise_as and raise_os_error decode their text first, so a failed decoding
 * leaves its own error set instead. The internal-fault class comes from a process-wide slot,
 * filled on first need.
 */
#include "lib/frame/raise.hpp"

#include "lib/frame/once.hpp"
#include "lib/frame/ptr.hpp"

namespace tallador::py {
namespace {

OnceSlot internal_fault_slot;

}  // namespace

PyObject* raise_as(PyObject* type, std::string_view message) {
    if (type == nullptr) return nullptr;
    ptr text(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "surrogatepass"));
    if (text) PyErr_SetObject(type, text.get());
    return nullptr;
}

PyObject* raise_args(PyObject* type, PyObject* args) {
    // Owned before the test, so the tuple is released even when type is null.
    ptr held(args);
    if (type != nullptr && held) PyErr_SetObject(type, held.get());
    return nullptr;
}

PyObject* raise_os_error(int error, const char* message) noexcept {
    ptr text(PyUnicode_DecodeLocale(message, "surrogateescape"));
    if (!text) return nullptr;
    ptr args(Py_BuildValue("(iO)", error, text.get()));
    if (!args) return nullptr;
    // Raised as OSError(errno, text) is made, so the errno picks the subclass.
    PyErr_SetObject(PyExc_OSError, args.get());
    return nullptr;
}

PyObject* interpreter_dict() noexcept {
    PyObject* dict = PyInterpreterState_GetDict(PyInterpreterState_Get());
    // PyInterpreterState_GetDict can return null without setting an exception.
    if (dict == nullptr && !PyErr_Occurred()) PyErr_SetString(PyExc_RuntimeError, "the interpreter has no state dict");
    return dict;
}

PyObject* internal_fault_type() { return internal_fault_slot.get(make_internal_fault_class); }

void raise_internal_fault(const char* message) noexcept {
    PyObject* type = nullptr;
    try {
        // Filling the slot may throw, and an exception leaving this noexcept function would
        // terminate the process.
        type = internal_fault_type();
    } catch (...) {
        type = nullptr;
    }
    if (type == nullptr) {
        PyErr_Clear();
        // Unlike the internal-fault class, SystemError derives from Exception, so `except
        // Exception` catches this fallback.
        type = PyExc_SystemError;
    }
    PyErr_SetString(type, message);
}

}  // namespace tallador::py
