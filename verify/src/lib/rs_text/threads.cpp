#include "lib/rs_text/threads.hpp"

#include <atomic>
#include <cstdlib>

#include "lib/frame/call_frame.hpp"
#include "lib/frame/ptr.hpp"
#include "utils/cpus.hpp"

namespace tallador::py {
namespace {

// The variables warned of in this process, a bit each.
std::atomic<unsigned> warned{0};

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
    if (refused == 0) [[likely]] return true;
    return call_frame([refused]() -> PyObject* {
        for (std::size_t which = 0; which < kThreadVariables.size(); ++which) {
            const unsigned bit = 1u << which;
            if ((refused & bit) == 0 || (warned.fetch_or(bit) & bit) != 0) continue;
            const ptr message(refused_setting_message(which));
            if (!message || PyErr_WarnFormat(PyExc_RuntimeWarning, 2, "%U: it is ignored", message.get()) < 0) {
                warned.fetch_and(~bit);  // an error, not a warning: the next call that reads it raises again
                return nullptr;
            }
        }
        return Py_None;
    }) != nullptr;
}

}  // namespace tallador::py
