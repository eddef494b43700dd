/*
 * Turns a C++ exception caught at the edge of an entry into a Python one.
 * raise_current_cxx_exception() sorts it by type and passes it to the raisers above it, one of
 * which takes its class from a process-wide slot. The raisers are noexcept and leave some
 * exception set even when building the intended one fails.
 */
#include "lib/frame/frame.hpp"

#include <exception>

#include "lib/frame/exception_class.hpp"
#include "lib/frame/once.hpp"
#include "lib/frame/ptr.hpp"
#include "utils/fault.hpp"

namespace tallador::py {
namespace {

constexpr const char* kInternalFaultName = "rs_verify.InternalFault";
constexpr const char* kInternalFaultDoc =
    "Raised when the module meets a broken internal invariant or a failure of the system.";
constexpr const char* kGenericFault = "internal fault in rs_verify";

OnceSlot internal_fault_slot;

}  // namespace

PyObject* internal_fault_type() {
    return internal_fault_slot.get([] {
        return new_exception_class(kInternalFaultName, kInternalFaultDoc, PyExc_BaseException);
    });
}

void raise_internal_fault(const char* message) noexcept {
    PyObject* type = nullptr;
    try {
        type = internal_fault_type();
    } catch (...) {
        type = nullptr;
    }
    if (type == nullptr) {
        // Creating the class may have left its own exception; it is dropped so that SystemError
        // carries the message instead.
        PyErr_Clear();
        type = PyExc_SystemError;
    }
    PyErr_SetString(type, message);
}

void raise_os_error(int error, const char* message) noexcept {
    ptr text(PyUnicode_DecodeLocale(message, "surrogateescape"));
    // The decoding error stays set, so the caller still finds an exception.
    if (!text) return;
    ptr args(Py_BuildValue("(iO)", error, text.get()));
    if (!args) return;
    // Raised as OSError(errno, text) is made, so the errno picks the subclass.
    PyErr_SetObject(PyExc_OSError, args.get());
}

void raise_current_cxx_exception() noexcept {
    try {
        // Rethrows the exception being handled; with none, this would call std::terminate.
        throw;
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const SystemFault& fault) {
        raise_os_error(fault.error(), fault.what());
    } catch (const std::exception& fault) {
        raise_internal_fault(fault.what());
    } catch (...) {
        raise_internal_fault(kGenericFault);
    }
}

}  // namespace tallador::py
