// The frame kernel for processors with AVX2: two frames a 256-bit vector,
// their digit bytes tested and weighted (maddubs, then a byte sum) in one
// pass.  This file alone is built for AVX2 (verify/flags.cmake); frames.cpp
// calls it only once the processor has been found to support it.
#include "utils/rut/frames.hpp"

#if defined(TALLADOR_X86_KERNELS)
#include <immintrin.h>

namespace tallador {

FrameAnswers check_frames_avx2(const FrameBlock& block) noexcept {
    const __m256i zeros = _mm256_set1_epi8('0');
    const __m256i nine = _mm256_set1_epi8(9);
    // "." at 6 and 10, "-" at 14, in each frame; the other bytes are not read.
    const __m256i separators = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, '.', 0, 0, 0, '.', 0, 0, 0, '-', 0,  //
                                                0, 0, 0, 0, 0, 0, '.', 0, 0, 0, '.', 0, 0, 0, '-', 0);
    alignas(32) std::uint64_t sums[2 * kFramesPerBlock];
    std::size_t indices[kFramesPerBlock];
    std::uint32_t stray = 0;
    for (std::size_t k = 0; k < kFramesPerBlock; k += 2) {
        const __m256i frames = _mm256_load_si256(reinterpret_cast<const __m256i*>(block.frames[k]));
        const auto marks = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(frames, separators)));
        for (std::size_t j = 0; j < 2; ++j) {
            const std::uint32_t mark = marks >> (16 * j);
            indices[k + j] = detail::frame_layout_index((mark >> 14 & 1) != 0, (mark >> 10 & mark >> 6 & 1) != 0,
                                                        block.sizes[k + j]);
        }
        const detail::FrameBytes& first = detail::kFrameBytes[indices[k]];
        const detail::FrameBytes& second = detail::kFrameBytes[indices[k + 1]];
        const __m256i digits = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(first.digits))),
            _mm_load_si128(reinterpret_cast<const __m128i*>(second.digits)), 1);
        const __m256i weights = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(first.weights))),
            _mm_load_si128(reinterpret_cast<const __m128i*>(second.weights)), 1);
        const __m256i values = _mm256_xor_si256(frames, zeros);
        const __m256i is_digit = _mm256_cmpeq_epi8(_mm256_min_epu8(values, nine), values);
        const auto strays = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(is_digit, digits)));
        stray |= std::uint32_t{(strays & 0xFFFF) != 0} << k | std::uint32_t{(strays >> 16) != 0} << (k + 1);
        // Two digits times their weights are at most 126: each 16-bit lane
        // of the products is in its low byte, so a byte sum adds them up.
        const __m256i products = _mm256_maddubs_epi16(_mm256_and_si256(values, digits), weights);
        _mm256_store_si256(reinterpret_cast<__m256i*>(sums + 2 * k), _mm256_sad_epu8(products, _mm256_setzero_si256()));
    }
    FrameAnswers answers{0, 0};
    for (std::size_t k = 0; k < kFramesPerBlock; ++k) {
        const auto sum = static_cast<std::uint32_t>(sums[2 * k] + sums[2 * k + 1]);
        const char verifier = detail::kVerifierOfByte[block.frames[k][15]];
        const bool decided = detail::kFrameWords[indices[k]].fits & ((stray >> k & 1) == 0) & (verifier != '\0');
        answers.valid |= std::uint32_t{detail::frame_sum_valid(sum, verifier)} << k;
        answers.decided |= std::uint32_t{decided} << k;
    }
    return answers;
}

}  // namespace tallador
#endif
