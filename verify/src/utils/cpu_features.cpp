#include "utils/cpu_features.hpp"

namespace tallador {

// The compiler runtime's check suffices: it asks the processor once and
// includes the system's support for the wider registers (XGETBV).
bool cpu_has_avx2() noexcept {
#if defined(TALLADOR_X86_KERNELS)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

}  // namespace tallador
