/*
 * Rethrows the C++ exception being handled and matches its type to set a Python one, giving
 * call_frame and exec_frame one shared mapping.
 */
#include "lib/frame/call_frame.hpp"

#include <exception>

#include "lib/frame/raise.hpp"
#include "utils/fault.hpp"

namespace tallador::py {
namespace {

constexpr const char* kGenericFault = "internal fault in rs_verify";

}  // namespace

void raise_current_cxx_exception() noexcept {
    try {
        // With no exception being handled, this calls std::terminate.
        throw;
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so it must be caught before it.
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
