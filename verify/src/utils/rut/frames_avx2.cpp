// The RUT frame kernel for processors with AVX2: 32 frames at a time as
// rows (utils/frames/rows_avx2.hpp), with no table read and no branch a
// frame.  Each frame's layout is picked by blends on its separator rows,
// its digits taken in the hyphen layout's order (blends of rows), weighted
// with the verifier in 16-bit sums, and the sum tested for a multiple of 11.
// This file alone is built for AVX2 (verify/flags.cmake); the frame entry
// calls it only once the processor has been found to support it.
#include "utils/rut/frames.hpp"

#if defined(TALLADOR_X86_KERNELS)
#include "utils/frames/rows_avx2.hpp"

namespace tallador {

namespace {

using detail::kNormalFrames;
using detail::kNormalLast;

// The RUT check of 32 frames as rows: bit k of `valid` and `decided`
// answers for frame k, byte k of `sizes` its size.
[[gnu::always_inline]] inline FrameAnswers check_rut_rows(const Rows& rows, __m256i sizes) noexcept {
    const auto row = [&rows](int byte) { return rows[byte]; };
    const __m256i ten = _mm256_set1_epi8(10);
    const __m256i zeros = _mm256_set1_epi8('0');
    const __m256i hyphen = _mm256_cmpeq_epi8(row(14), _mm256_set1_epi8('-'));
    const __m256i dots = _mm256_and_si256(_mm256_cmpeq_epi8(row(10), _mm256_set1_epi8('.')),
                                          _mm256_cmpeq_epi8(row(6), _mm256_set1_epi8('.')));
    const __m256i longer = _mm256_cmpgt_epi8(sizes, _mm256_set1_epi8(static_cast<char>(detail::kShortestDotted - 1)));
    const __m256i dotted = _mm256_and_si256(_mm256_and_si256(hyphen, dots), longer);
    // The masks are -1 a byte: size + hyphen + 2 dotted is the digits and the verifier.
    const __m256i counted = _mm256_add_epi8(_mm256_add_epi8(sizes, hyphen), _mm256_add_epi8(dotted, dotted));
    __m256i unread = _mm256_cmpgt_epi8(counted, _mm256_set1_epi8(static_cast<char>(detail::kWeights.size() + 1)));
    // Every byte but a digit reads 10, as K does; one in a digit's place or at the verifier's is unread.
    __m256i values[detail::kWeights.size() + 1];
    for (std::size_t rank = 0; rank < detail::kWeights.size(); ++rank) {
        const int at = kNormalLast - static_cast<int>(rank);
        const __m256i text = _mm256_blendv_epi8(
            _mm256_blendv_epi8(row(kNormalFrames.from[0][at]), row(kNormalFrames.from[1][at]), hyphen),
            row(kNormalFrames.from[2][at]), dotted);
        const __m256i digit_place =
            _mm256_cmpgt_epi8(counted, _mm256_set1_epi8(static_cast<char>(kNormalLast + 1 - at)));
        const __m256i value = _mm256_min_epu8(_mm256_xor_si256(text, zeros), ten);
        unread = _mm256_or_si256(unread, _mm256_andnot_si256(_mm256_cmpgt_epi8(ten, value), digit_place));
        values[rank] = _mm256_and_si256(value, digit_place);
    }
    const __m256i verifier = _mm256_min_epu8(_mm256_xor_si256(row(15), zeros), ten);
    const __m256i is_k = _mm256_cmpeq_epi8(_mm256_or_si256(row(15), _mm256_set1_epi8(0x20)), _mm256_set1_epi8('k'));
    unread = _mm256_or_si256(
        unread, _mm256_andnot_si256(_mm256_or_si256(_mm256_cmpgt_epi8(ten, verifier), is_k), _mm256_set1_epi8(-1)));
    values[detail::kWeights.size()] = verifier;
    // The weighted sums in 16-bit lanes, two values a multiply: frames 0-7
    // and 16-23 in `low`, 8-15 and 24-31 in `high`.  At most 334.
    __m256i low = _mm256_setzero_si256();
    __m256i high = _mm256_setzero_si256();
    for (std::size_t rank = 0; rank < detail::kWeights.size(); rank += 2) {
        const auto weight = [](std::size_t r) { return r < detail::kWeights.size() ? detail::kWeights[r] : 1; };
        const __m256i weights = _mm256_set1_epi16(static_cast<short>(weight(rank) | weight(rank + 1) << 8));
        low =
            _mm256_add_epi16(low, _mm256_maddubs_epi16(_mm256_unpacklo_epi8(values[rank], values[rank + 1]), weights));
        high =
            _mm256_add_epi16(high, _mm256_maddubs_epi16(_mm256_unpackhi_epi8(values[rank], values[rank + 1]), weights));
    }
    // detail::lane_sum_valid, lane by lane.
    const auto valid = [](__m256i sum) {
        const __m256i product = _mm256_mullo_epi16(sum, _mm256_set1_epi16(static_cast<short>(detail::kInverseOf11)));
        const __m256i most = _mm256_set1_epi16(static_cast<short>(detail::kMostMultipleOf11));
        const __m256i multiple = _mm256_cmpeq_epi16(_mm256_min_epu16(product, most), product);
        return _mm256_andnot_si256(_mm256_cmpeq_epi16(sum, _mm256_setzero_si256()), multiple);
    };
    const __m256i answers = _mm256_packs_epi16(valid(low), valid(high));
    return {static_cast<std::uint32_t>(_mm256_movemask_epi8(answers)),
            ~static_cast<std::uint32_t>(_mm256_movemask_epi8(unread))};
}

// check_rut_rows as the rows' makers take it, inlined into each.
struct RutRows {
    [[gnu::always_inline]] FrameAnswers operator()(const Rows& rows, __m256i sizes) const noexcept {
        return check_rut_rows(rows, sizes);
    }
};

}  // namespace

FrameAnswers check_rut_frames_avx2(const FrameBlock& block) noexcept { return check_block_rows(block, RutRows{}); }

FrameAnswers check_rut_ucs4_avx2(const std::uint32_t* items, std::size_t width) noexcept {
    return check_ucs4_rows(items, width, RutRows{});
}

FrameAnswers check_rut_offsets_avx2(const char* data, const std::int32_t* offsets) noexcept {
    return check_offset_rows(data, offsets, RutRows{});
}

FrameAnswers check_rut_offsets_avx2(const char* data, const std::int64_t* offsets) noexcept {
    return check_offset_rows(data, offsets, RutRows{});
}

FrameAnswers check_rut_views_avx2(const unsigned char* views) noexcept { return check_view_rows(views, RutRows{}); }

}  // namespace tallador
#endif
