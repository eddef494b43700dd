#include "utils/random/chacha.hpp"

#include "utils/cpu_features.hpp"
#include "utils/random/chacha_lanes.hpp"

namespace tallador {

// The kernels keep their own block size, so as to include nothing that
// could share code with the baseline; it must be this one.
static_assert(kWordsPerBlock == kChaChaBlockWords);

#if defined(TALLADOR_X86_KERNELS)
// In chacha_avx2.cpp, built for that instruction set.
void chacha_run_avx2(const std::uint32_t* input, int rounds, std::uint32_t* out, std::size_t blocks) noexcept;
#endif

namespace {

using Kernel = void (*)(const std::uint32_t*, int, std::uint32_t*, std::size_t) noexcept;

void chacha_run_portable(const std::uint32_t* input, int rounds, std::uint32_t* out, std::size_t blocks) noexcept {
    chacha_run<4>(input, rounds, out, blocks);
}

// Switches without a default, so that -Wswitch names a kernel left out.
Kernel kernel_of(ChaChaKernel kernel) noexcept {
    switch (kernel) {
        case ChaChaKernel::Avx2:
#if defined(TALLADOR_X86_KERNELS)
            return chacha_run_avx2;
#else
            break;  // not built here, and never available
#endif
        case ChaChaKernel::Portable: break;
    }
    return chacha_run_portable;
}

// AVX2 where the processor has it; why no AVX-512 form: bench/README.md.
ChaChaKernel widest_available() noexcept {
    return chacha_kernel_available(ChaChaKernel::Avx2) ? ChaChaKernel::Avx2 : ChaChaKernel::Portable;
}

}  // namespace

bool chacha_kernel_available(ChaChaKernel kernel) noexcept {
    switch (kernel) {
        case ChaChaKernel::Portable: return true;
        case ChaChaKernel::Avx2: return cpu_has_avx2();
    }
    return false;
}

void chacha_blocks_with(ChaChaKernel kernel, const ChaChaState& input, int rounds, ChaChaBatch& out) noexcept {
    kernel_of(kernel)(input.data(), rounds, out.data(), kChaChaBatchBlocks);
}

void chacha_blocks(const ChaChaState& input, int rounds, ChaChaBatch& out) noexcept {
    static const Kernel widest = kernel_of(widest_available());
    widest(input.data(), rounds, out.data(), kChaChaBatchBlocks);
}

void ChaCha12Stream::refill() noexcept {
    chacha_blocks(input_, 12, words_);
    const std::uint64_t next_block = blocks_computed() + kChaChaBatchBlocks;
    input_[12] = static_cast<std::uint32_t>(next_block);
    input_[13] = static_cast<std::uint32_t>(next_block >> 32);
    next_ = 0;
}

}  // namespace tallador
