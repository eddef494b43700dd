// The ChaCha kernel for processors with AVX2: 8 blocks side by side in
// 256-bit vectors.  This file alone is built for AVX2 (see
// verify/CMakeLists.txt); chacha.cpp calls it only once the processor has
// been found to support it.
#include "utils/random/chacha_lanes.hpp"

#if defined(TALLADOR_X86_KERNELS)
namespace tallador {

void chacha_run_avx2(const std::uint32_t* input, int rounds, std::uint32_t* out, std::size_t blocks) noexcept {
    chacha_run<8>(input, rounds, out, blocks);
}

}  // namespace tallador
#endif
