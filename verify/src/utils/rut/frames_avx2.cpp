// The frame kernel for processors with AVX2: two frames a 256-bit vector,
// with no table read and no branch a frame.  Each frame's layout is picked
// by blends on its separator bytes, its digits moved by one shuffle to the
// hyphen layout's bytes, weighted with the verifier (maddubs, then a byte
// sum), and the sum tested for a multiple of 11.  This file alone is built for AVX2
// (verify/flags.cmake); frames.cpp calls it only once the processor has
// been found to support it.
#include "utils/rut/frames.hpp"

#if defined(TALLADOR_X86_KERNELS)
#include <immintrin.h>

#include <bit>

namespace tallador {

namespace {

// Lane-wide constants: both halves the same 16 bytes.
__m256i both_lanes(const std::uint8_t* bytes) noexcept {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
}

__m256i byte_of_lane(__m256i frames, int byte) noexcept {
    return _mm256_shuffle_epi8(frames, _mm256_set1_epi8(static_cast<char>(byte)));
}

// The plain, hyphen or dotted form of a layout constant, by lane-wide masks.
__m256i pick(const __m256i (&forms)[3], __m256i hyphen, __m256i dotted) noexcept {
    return _mm256_blendv_epi8(_mm256_blendv_epi8(forms[0], forms[1], hyphen), forms[2], dotted);
}

// The layout constants of the kernel, set up once a call.
struct FrameConstants {
    __m256i from[3];       // the normal frame's shuffle per layout (plain, hyphen, dotted)
    __m256i weights;
    __m256i separators;    // the dotted layout's "." and "-" at their bytes
    __m256i digit_bytes;   // each byte's number below byte 14, far below zero at 14 and 15
    __m256i last_byte;
};

[[gnu::always_inline]] inline FrameConstants frame_constants() noexcept {
    using detail::kNormalFrames;
    FrameConstants c;
    for (std::size_t layout = 0; layout < 3; ++layout) {
        c.from[layout] = both_lanes(reinterpret_cast<const std::uint8_t*>(kNormalFrames.from[layout]));
    }
    c.weights = both_lanes(kNormalFrames.weights);
    c.separators = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, '.', 0, 0, 0, '.', 0, 0, 0, '-', 0,  //
                                    0, 0, 0, 0, 0, 0, '.', 0, 0, 0, '.', 0, 0, 0, '-', 0);
    c.digit_bytes = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, -64, -64,  //
                                     0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, -64, -64);
    c.last_byte = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1,  //
                                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1);
    return c;
}

// Two frames, one a lane, and each one's size in every byte of its lane:
// bits 0 and 1 of `valid` and `decided` answer for the low and the high lane.
[[gnu::always_inline]] inline FrameAnswers check_two_frames(const FrameConstants& c, __m256i frames, __m256i size) noexcept {
    // x is a multiple of 11 when x times the inverse of 11 modulo 2^32 is at most (2^32 - 1) / 11.
    const __m256i inverse_of_11 = _mm256_set1_epi32(static_cast<int>(0xBA2E8BA3));
    const __m256i most_multiple = _mm256_set1_epi32(0x1745D174);
    const __m256i ten = _mm256_set1_epi8(10);
    const __m256i at_separator = _mm256_cmpeq_epi8(frames, c.separators);
    const __m256i hyphen = byte_of_lane(at_separator, 14);
    const __m256i dots = _mm256_and_si256(byte_of_lane(at_separator, 10), byte_of_lane(at_separator, 6));
    const __m256i longer = _mm256_cmpgt_epi8(size, _mm256_set1_epi8(static_cast<char>(detail::kShortestDotted - 1)));
    const __m256i dotted = _mm256_and_si256(_mm256_and_si256(hyphen, dots), longer);
    const __m256i normal = _mm256_shuffle_epi8(frames, pick(c.from, hyphen, dotted));
    // The masks are -1 a byte: size + hyphen + 2 dotted is the digits and the verifier.
    const __m256i counted = _mm256_add_epi8(_mm256_add_epi8(size, hyphen), _mm256_add_epi8(dotted, dotted));
    const __m256i digits = _mm256_cmpgt_epi8(_mm256_add_epi8(c.digit_bytes, counted), _mm256_set1_epi8(14));
    const __m256i unfit = _mm256_cmpgt_epi8(counted, _mm256_set1_epi8(static_cast<char>(detail::kWeights.size() + 1)));
    // Every byte but a digit reads 10, as K does; one in a digit's place or at the verifier's is unread.
    const __m256i values = _mm256_min_epu8(_mm256_xor_si256(normal, _mm256_set1_epi8('0')), ten);
    const __m256i is_digit = _mm256_cmpgt_epi8(ten, values);
    const __m256i is_k = _mm256_cmpeq_epi8(_mm256_or_si256(normal, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('k'));
    // A digit times its weight is at most 63, the verifier at most 10: each 16-bit
    // lane of the products is in its low byte, so a byte sum adds them up.
    const __m256i products = _mm256_maddubs_epi16(_mm256_and_si256(values, _mm256_or_si256(digits, c.last_byte)), c.weights);
    const __m256i halves = _mm256_sad_epu8(products, _mm256_setzero_si256());
    const __m256i total = _mm256_add_epi64(halves, _mm256_bsrli_epi128(halves, 8));
    const __m256i product = _mm256_mul_epu32(total, inverse_of_11);
    const __m256i multiple = _mm256_cmpeq_epi32(_mm256_min_epu32(product, most_multiple), product);
    // A total of 0 is the number 0 with the verifier 0; any other number weighs at least 2.
    const __m256i valid = _mm256_andnot_si256(_mm256_cmpeq_epi32(total, _mm256_setzero_si256()), multiple);
    const __m256i unread = _mm256_or_si256(_mm256_or_si256(_mm256_andnot_si256(is_digit, digits), unfit),
                                           _mm256_andnot_si256(_mm256_or_si256(is_digit, is_k), c.last_byte));
    const auto valid_bits = static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(valid)));
    const auto unread_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(unread));
    return {(valid_bits & 1) | (valid_bits >> 3 & 2),
            std::uint32_t{(unread_bits & 0xFFFF) == 0} | std::uint32_t{(unread_bits >> 16) == 0} << 1};
}

}  // namespace

FrameAnswers check_frames_avx2(const FrameBlock& block) noexcept {
    const FrameConstants c = frame_constants();
    const __m256i sizes = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block.sizes)));
    __m256i size_of_frame = _mm256_setr_m128i(_mm_set1_epi8(0), _mm_set1_epi8(1));
    FrameAnswers answers{0, 0};
    for (std::size_t k = 0; k < kFramesPerBlock; k += 2) {
        // Two loads of one frame each, as the frames were stored, so that each is forwarded from its store.
        const __m256i frames = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(block.frames[k + 1]),
                                                   reinterpret_cast<const __m128i*>(block.frames[k]));
        const __m256i size = _mm256_shuffle_epi8(sizes, size_of_frame);
        size_of_frame = _mm256_add_epi8(size_of_frame, _mm256_set1_epi8(2));
        const FrameAnswers two = check_two_frames(c, frames, size);
        answers.valid |= two.valid << k;
        answers.decided |= two.decided << k;
    }
    return answers;
}

namespace {

// Items a and b of `width` points (16 readable from each start) narrowed to
// one lane each, points past `width` made 0 by `kept` (per 32-bit point of
// 8..15 and 0..7: the same mask in both halves is made of two).
struct TwoNarrowed {
    __m256i bytes;
    bool ascii;
};

[[gnu::always_inline]] inline TwoNarrowed narrow_two_items(const std::uint32_t* a, const std::uint32_t* b, __m256i kept_low,
                                                      __m256i kept_high) noexcept {
    const auto load = [](const std::uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
    // Signed saturation to 16 bits keeps every ASCII point and puts any other outside 0..0x7F.
    const __m256i a16 = _mm256_packs_epi32(_mm256_and_si256(load(a), kept_low), _mm256_and_si256(load(a + 8), kept_high));
    const __m256i b16 = _mm256_packs_epi32(_mm256_and_si256(load(b), kept_low), _mm256_and_si256(load(b + 8), kept_high));
    const __m256i beyond = _mm256_and_si256(_mm256_or_si256(a16, b16), _mm256_set1_epi16(static_cast<short>(0xFF80)));
    // Points of a lane come in the order 0-3, 8-11 | 4-7, 12-15; after the byte pack, quads
    // a(0-3, 8-11), b(0-3, 8-11), a(4-7, 12-15), b(4-7, 12-15), which a permute and a shuffle put in order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a16, b16), 0xD8);
    const __m256i order = _mm256_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15,  //
                                           0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15);
    return {_mm256_shuffle_epi8(packed, order), _mm256_testz_si256(beyond, beyond) != 0};
}

}  // namespace

FrameAnswers check_ucs4_frames_avx2(const std::uint32_t* items, std::size_t width) noexcept {
    const FrameConstants c = frame_constants();
    const __m256i points = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i widths = _mm256_set1_epi32(static_cast<int>(width));
    const __m256i kept_low = _mm256_cmpgt_epi32(widths, points);
    const __m256i kept_high = _mm256_cmpgt_epi32(widths, _mm256_add_epi32(points, _mm256_set1_epi32(8)));
    FrameAnswers answers{0, 0};
    for (std::size_t k = 0; k < kFramesPerBlock; k += 2) {
        const TwoNarrowed narrowed = narrow_two_items(items + k * width, items + (k + 1) * width, kept_low, kept_high);
        // Each item's size: one past its last nonzero byte (padding is trailing NULs).
        const auto nonzero = ~static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(narrowed.bytes, _mm256_setzero_si256())));
        const auto size_a = static_cast<std::size_t>(std::bit_width(nonzero & 0xFFFF));
        const auto size_b = static_cast<std::size_t>(std::bit_width(nonzero >> 16));
        // The shuffle that moves each text to end at byte 15, zeros in front.
        const __m256i shift = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(detail::kFrameShifts[size_b].data()),
                                                  reinterpret_cast<const __m128i*>(detail::kFrameShifts[size_a].data()));
        const __m256i frames = _mm256_shuffle_epi8(narrowed.bytes, shift);
        // A pair with a point beyond ASCII is left to the plain reading, as unframed.
        const __m256i size = narrowed.ascii ? _mm256_add_epi8(byte_of_lane(shift, 15), _mm256_set1_epi8(1))
                                            : _mm256_set1_epi8(static_cast<char>(kUnframed));
        const FrameAnswers two = check_two_frames(c, frames, size);
        answers.valid |= two.valid << k;
        answers.decided |= two.decided << k;
    }
    return answers;
}

namespace {

// The 16 sizes offsets[k + 1] - offsets[k] as bytes, one past 16 (unframed)
// for a larger one, and whether none is negative.
struct OffsetSizes {
    __m128i bytes;
    bool rising;
};

OffsetSizes offset_sizes(const std::int32_t* offsets) noexcept {
    const auto load = [offsets](int k) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets + k)); };
    const __m256i low = _mm256_sub_epi32(load(1), load(0));
    const __m256i high = _mm256_sub_epi32(load(9), load(8));
    const bool rising = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_or_si256(low, high))) == 0;
    const __m256i unframed = _mm256_set1_epi32(kUnframed);
    const __m256i words = _mm256_packus_epi32(_mm256_min_epu32(low, unframed), _mm256_min_epu32(high, unframed));
    // Words 0-3, 8-11 | 4-7, 12-15: the byte pack of both lanes, then the quads in order.
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
    const __m128i order = _mm_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15);
    return {_mm_shuffle_epi8(_mm256_castsi256_si128(bytes), order), rising};
}

OffsetSizes offset_sizes(const std::int64_t* offsets) noexcept {
    alignas(16) std::uint8_t sizes[kFramesPerBlock];
    std::int64_t fall = 0;
    for (std::size_t k = 0; k < kFramesPerBlock; ++k) {
        const std::int64_t size = offsets[k + 1] - offsets[k];
        fall |= size;
        sizes[k] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(size) < kUnframed ? size : kUnframed);
    }
    return {_mm_load_si128(reinterpret_cast<const __m128i*>(sizes)), fall >= 0};
}

}  // namespace

template <class Offset>
FrameAnswers check_offset_frames_avx2(const char* data, const Offset* offsets) noexcept {
    const OffsetSizes sizes = offset_sizes(offsets);
    if (!sizes.rising || offsets[1] < 16) return {0, 0};
    const FrameConstants c = frame_constants();
    const __m256i both = _mm256_broadcastsi128_si256(sizes.bytes);
    __m256i size_of_frame = _mm256_setr_m128i(_mm_set1_epi8(0), _mm_set1_epi8(1));
    FrameAnswers answers{0, 0};
    for (std::size_t k = 0; k < kFramesPerBlock; k += 2) {
        const __m256i frames = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(data + offsets[k + 2] - 16),
                                                   reinterpret_cast<const __m128i*>(data + offsets[k + 1] - 16));
        const __m256i size = _mm256_shuffle_epi8(both, size_of_frame);
        size_of_frame = _mm256_add_epi8(size_of_frame, _mm256_set1_epi8(2));
        const FrameAnswers two = check_two_frames(c, frames, size);
        answers.valid |= two.valid << k;
        answers.decided |= two.decided << k;
    }
    return answers;
}

template FrameAnswers check_offset_frames_avx2(const char*, const std::int32_t*) noexcept;
template FrameAnswers check_offset_frames_avx2(const char*, const std::int64_t*) noexcept;

}  // namespace tallador
#endif
