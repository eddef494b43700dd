// The plate frame kernel for processors with AVX2: 32 frames at a time as
// rows (utils/frames/rows_avx2.hpp), with no branch a frame.  Row by row,
// the bytes are classed by two nibble lookups and tallied as
// tally_plate_frame tallies them (counts and flags in byte lanes, the last
// two letters by blends); the digraph of the two letters is looked up in
// kDigraphBits by nibble, and the verdict is plate_verdict's.  This file
// alone is built for AVX2 (verify/flags.cmake); the frame entry calls it
// only once the processor has been found to support it.
#include "utils/plate/frames.hpp"

#if defined(TALLADOR_X86_KERNELS)
#include "utils/frames/rows_avx2.hpp"

namespace tallador {

namespace {

using namespace detail;

[[gnu::always_inline]] inline __m256i both_lanes(const std::uint8_t* sixteen) noexcept {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen)));
}

[[gnu::always_inline]] inline __m256i bytes_of(unsigned value) noexcept {
    return _mm256_set1_epi8(static_cast<char>(value));
}

// Whether the letters `first` and `second` (bytes of the letters' rows)
// have a code: the byte of kDigraphBits by the first letter's index, in
// halves of 16, and by the top two bits of the second's, then its bit.
[[gnu::always_inline]] inline __m256i digraph_known(__m256i first, __m256i second) noexcept {
    const __m256i index = _mm256_and_si256(first, bytes_of(0x1F));
    const __m256i upper_half = _mm256_slli_epi16(index, 3);  // bit 4 to the top bit
    __m256i groups[4];
    for (std::size_t group = 0; group < 4; ++group) {
        groups[group] =
            _mm256_blendv_epi8(_mm256_shuffle_epi8(both_lanes(kDigraphBits[group].data()), index),
                               _mm256_shuffle_epi8(both_lanes(kDigraphBits[group].data() + 16), index), upper_half);
    }
    const __m256i column = _mm256_and_si256(second, bytes_of(0x1F));
    const __m256i odd_group = _mm256_slli_epi16(column, 4);     // bit 3 to the top bit
    const __m256i upper_groups = _mm256_slli_epi16(column, 3);  // bit 4
    const __m256i byte = _mm256_blendv_epi8(_mm256_blendv_epi8(groups[0], groups[1], odd_group),
                                            _mm256_blendv_epi8(groups[2], groups[3], odd_group), upper_groups);
    // clang-format off: a row for each 128-bit lane
    const __m256i bits = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0,
                                          1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
    // clang-format on
    const __m256i bit = _mm256_shuffle_epi8(bits, _mm256_and_si256(column, bytes_of(7)));
    return _mm256_cmpeq_epi8(_mm256_and_si256(byte, bit), bit);
}

// The largest (Largest) or the smallest of 32 sizes, at most 16.
template <bool Largest>
[[gnu::always_inline]] inline int size_across(__m256i sizes) noexcept {
    const auto pick = [](__m128i a, __m128i b) { return Largest ? _mm_max_epu8(a, b) : _mm_min_epu8(a, b); };
    __m128i size = pick(_mm256_castsi256_si128(sizes), _mm256_extracti128_si256(sizes, 1));
    size = pick(size, _mm_srli_si128(size, 8));  // the shifts take immediates: no loop
    size = pick(size, _mm_srli_si128(size, 4));
    size = pick(size, _mm_srli_si128(size, 2));
    size = pick(size, _mm_srli_si128(size, 1));
    const int found = _mm_cvtsi128_si32(size) & 0xFF;
    return found < 16 ? found : 16;
}

// The plate check of 32 frames as rows: bit k of `valid` and `decided`
// answers for frame k, byte k of `sizes` its size.
template <bool Points>
[[gnu::always_inline]] inline FrameAnswers check_plate_rows(const Rows& rows, __m256i sizes) noexcept {
    const __m256i low_classes = both_lanes(kPlateNibbleClasses.low);
    const __m256i high_classes = both_lanes(kPlateNibbleClasses.high);
    const __m256i removed_points = both_lanes(kRemovedPointOfNibble.data());
    const __m256i nibble = bytes_of(0x0F);
    const __m256i zero = _mm256_setzero_si256();
    // The rows in front of the longest text hold no text byte: each would add one unclassed byte to every frame.
    const int skipped = 16 - size_across<true>(sizes);
    const int whole_rows = 16 - size_across<false>(sizes);  // from here on every frame's byte is its text's
    __m256i counts = zero, removed = zero, classes = zero, digits_before = zero;
    __m256i first = zero, second = zero, lead = zero;
    __m256i unclassed = bytes_of(static_cast<unsigned>(skipped));
    const auto tally = [&](const __m256i byte) {
        const __m256i low = _mm256_and_si256(byte, nibble);
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(byte, 4), nibble);
        const __m256i c =
            _mm256_and_si256(_mm256_shuffle_epi8(low_classes, low), _mm256_shuffle_epi8(high_classes, high));
        digits_before = _mm256_blendv_epi8(digits_before, counts, c);  // the last letter's: c's top bit
        classes = _mm256_or_si256(classes, c);
        counts = _mm256_add_epi8(counts, _mm256_and_si256(_mm256_srli_epi16(c, 3), bytes_of(kCounted)));
        unclassed = _mm256_sub_epi8(unclassed, _mm256_cmpeq_epi8(c, zero));
        first = _mm256_blendv_epi8(first, second, c);
        second = _mm256_blendv_epi8(second, byte, c);
        const __m256i point = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(removed_points, low), byte);
        if constexpr (Points) {
            removed = _mm256_sub_epi8(removed, point);
        } else {
            removed = _mm256_sub_epi8(removed, _mm256_and_si256(lead, point));
            lead = _mm256_cmpeq_epi8(byte, bytes_of(kRemovedPointLead));
        }
    };
    // The bytes in front of each text read as 0, as the Arrow offsets' rows hold other texts there.
    __m256i before_text = bytes_of(static_cast<unsigned>(15 - skipped));  // 15 - row
    int row = skipped;
    for (; row < whole_rows; ++row, before_text = _mm256_sub_epi8(before_text, bytes_of(1))) {
        tally(_mm256_and_si256(rows[row], _mm256_cmpgt_epi8(sizes, before_text)));
    }
    for (; row < 16; ++row) tally(rows[row]);
    if constexpr (!Points) removed = _mm256_add_epi8(removed, removed);  // two bytes a character
    // plate_verdict, lane by lane.
    const __m256i framed = _mm256_cmpgt_epi8(bytes_of(17), sizes);
    const __m256i whole = _mm256_cmpeq_epi8(_mm256_add_epi8(unclassed, sizes), _mm256_add_epi8(removed, bytes_of(16)));
    const __m256i stray = _mm256_cmpeq_epi8(_mm256_and_si256(classes, bytes_of(kNotLetter)), zero);
    const __m256i decided = _mm256_and_si256(_mm256_and_si256(framed, whole), stray);
    __m256i counted = zero;
    for (const std::uint8_t each : kLayoutCounts)
        counted = _mm256_or_si256(counted, _mm256_cmpeq_epi8(counts, bytes_of(each)));
    const __m256i in_order =
        _mm256_cmpeq_epi8(_mm256_and_si256(digits_before, bytes_of(0x0F)), zero);  // no digit before a letter
    const __m256i layout = _mm256_and_si256(in_order, counted);
    const __m256i letters_read = _mm256_cmpeq_epi8(_mm256_and_si256(classes, bytes_of(kNoDigit)), zero);
    const __m256i numeric = _mm256_blendv_epi8(letters_read, digraph_known(first, second),
                                               _mm256_cmpeq_epi8(counts, bytes_of(kDigraphCounts)));
    const __m256i valid = _mm256_and_si256(_mm256_and_si256(layout, numeric), decided);
    return {static_cast<std::uint32_t>(_mm256_movemask_epi8(valid)),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(decided))};
}

// check_plate_rows as the rows' makers take it, inlined into each.
template <bool Points>
struct PlateRows {
    [[gnu::always_inline]] FrameAnswers operator()(const Rows& rows, __m256i sizes) const noexcept {
        return check_plate_rows<Points>(rows, sizes);
    }
};

}  // namespace

FrameAnswers check_plate_frames_avx2(const FrameBlock& block) noexcept {
    return check_block_rows(block, PlateRows<false>{});
}

FrameAnswers check_plate_ucs4_avx2(const std::uint32_t* items, std::size_t width) noexcept {
    return check_ucs4_point_rows(items, width, PlateRows<true>{});
}

FrameAnswers check_plate_offsets_avx2(const char* data, const std::int32_t* offsets) noexcept {
    return check_offset_rows(data, offsets, PlateRows<false>{});
}

FrameAnswers check_plate_offsets_avx2(const char* data, const std::int64_t* offsets) noexcept {
    return check_offset_rows(data, offsets, PlateRows<false>{});
}

FrameAnswers check_plate_views_avx2(const unsigned char* views) noexcept {
    return check_view_rows(views, PlateRows<false>{});
}

}  // namespace tallador
#endif
