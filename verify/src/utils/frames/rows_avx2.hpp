// Frames as rows, for the AVX2 kernels: the 32 frames of a block turned
// into 16 rows, row j holding byte j of every frame (frame k in byte k), so
// that each operation of a kernel serves 32 frames.  The rows are made from
// a gathered block, and in registers, with no frame stored, from UCS-4
// items (narrowed, then each moved to end at row 15; as point frames too),
// from the texts of an Arrow offsets layout and from the texts in place in
// Arrow string views; each maker hands them, with the frames' sizes, to a
// kind's check of rows (rut/frames_avx2.cpp, plate/frames_avx2.cpp),
// inlined into it: rows handed to a call through the stack made the
// gathered blocks two to three times slower.  Included only by files built
// for AVX2 (verify/flags.cmake); everything here has internal linkage, so
// no copy built for AVX2 can be the one the linker keeps for code built for
// the baseline.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "utils/frames/block.hpp"

namespace tallador {
namespace {

// One round of the transposition: registers 2i and 2i + 1 interleaved in
// units of `Unit` bytes, the low halves into i, the high ones into i + 8.
template <int Unit>
[[gnu::always_inline]] inline void interleave(__m256i (&x)[16]) noexcept {
    __m256i y[16];
    for (int i = 0; i < 8; ++i) {
        if constexpr (Unit == 1) {
            y[i] = _mm256_unpacklo_epi8(x[2 * i], x[2 * i + 1]);
            y[i + 8] = _mm256_unpackhi_epi8(x[2 * i], x[2 * i + 1]);
        } else if constexpr (Unit == 2) {
            y[i] = _mm256_unpacklo_epi16(x[2 * i], x[2 * i + 1]);
            y[i + 8] = _mm256_unpackhi_epi16(x[2 * i], x[2 * i + 1]);
        } else if constexpr (Unit == 4) {
            y[i] = _mm256_unpacklo_epi32(x[2 * i], x[2 * i + 1]);
            y[i + 8] = _mm256_unpackhi_epi32(x[2 * i], x[2 * i + 1]);
        } else {
            y[i] = _mm256_unpacklo_epi64(x[2 * i], x[2 * i + 1]);
            y[i + 8] = _mm256_unpackhi_epi64(x[2 * i], x[2 * i + 1]);
        }
    }
    for (int i = 0; i < 16; ++i) x[i] = y[i];
}

// After the four rounds, byte j of the 16 frames of a lane is in the
// register whose number is j with its four bits reversed.
constexpr int row_of(int byte) noexcept {
    return (byte & 1) << 3 | (byte & 2) << 1 | (byte & 4) >> 1 | (byte & 8) >> 3;
}

// The 16 rows of 32 frames: row j holds byte j of every frame, frame k in
// byte k (k < 16 the low lane).  The transposing callers give each row
// from its register; the compiler keeps them where they are.
using Rows = __m256i[16];

// Rows from 32 frames, frame k in the low lane of frames[k % 16] (k < 16)
// or in its high lane, byte j of a frame at lane byte place(j).
template <class Place>
[[gnu::always_inline]] inline void transpose_to_rows(__m256i (&frames)[16], Rows& rows, Place&& place) noexcept {
    interleave<1>(frames);
    interleave<2>(frames);
    interleave<4>(frames);
    interleave<8>(frames);
#pragma GCC unroll 16
    for (int byte = 0; byte < 16; ++byte) rows[byte] = frames[row_of(place(byte))];
}

// Frame k of the 32 in the low lane of frames[k % 16] (k < 16) or in its
// high lane, in byte order, and each one's size in byte k of `sizes`.
template <class CheckRows>
[[gnu::always_inline]] inline FrameAnswers check_frame_registers(__m256i (&frames)[16], __m256i sizes,
                                                                 CheckRows&& check) noexcept {
    Rows rows;
    transpose_to_rows(frames, rows, [](int byte) { return byte; });
    return check(rows, sizes);
}

// check(rows, sizes) over the frames of a gathered block.
template <class CheckRows>
[[gnu::always_inline]] inline FrameAnswers check_block_rows(const FrameBlock& block, CheckRows&& check) noexcept {
    static_assert(kFramesPerBlock == 32);
    __m256i frames[16];
    for (std::size_t k = 0; k < 16; ++k) {
        // Two loads of one frame each, as the frames were stored, so that each is forwarded from its store.
        frames[k] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(block.frames[k + 16]),
                                        reinterpret_cast<const __m128i*>(block.frames[k]));
    }
    return check_frame_registers(frames, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block.sizes)), check);
}

// Items a and b of 16 points each, every point made at most `cap` (0xFF for
// the item's own points, 0 past its width: cap_low for points 0..7,
// cap_high for 8..15), narrowed to bytes: a in the low lane, b in the high
// one.  A byte of 0x80 or more is a point beyond ASCII.  The bytes of a lane
// come in the order 0-3, 8-11, 4-7, 12-15 (ucs4_place), which the rows undo.
[[gnu::always_inline]] inline __m256i narrow_two_items(const std::uint32_t* a, const std::uint32_t* b, __m256i cap_low,
                                                       __m256i cap_high) noexcept {
    const auto load = [](const std::uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
    const __m256i a16 =
        _mm256_packus_epi32(_mm256_min_epu32(load(a), cap_low), _mm256_min_epu32(load(a + 8), cap_high));
    const __m256i b16 =
        _mm256_packus_epi32(_mm256_min_epu32(load(b), cap_low), _mm256_min_epu32(load(b + 8), cap_high));
    // Quads a(0-3, 8-11), b(0-3, 8-11), a(4-7, 12-15), b(4-7, 12-15): the permute gives each item its lane.
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(a16, b16), 0xD8);
}

// Where byte j of an item lies in its lane after narrow_two_items.
constexpr int ucs4_place(int byte) noexcept { return (byte & 3) | (byte & 4) << 1 | (byte & 8) >> 1; }

// Each frame's size, one past its last nonzero byte (padding is trailing NULs).
[[gnu::always_inline]] inline __m256i sizes_of_rows(const Rows& rows) noexcept {
    __m256i sizes = _mm256_setzero_si256();
#pragma GCC unroll 16
    for (int byte = 0; byte < 16; ++byte) {
        const __m256i zero = _mm256_cmpeq_epi8(rows[byte], _mm256_setzero_si256());
        sizes = _mm256_blendv_epi8(_mm256_set1_epi8(static_cast<char>(byte + 1)), sizes, zero);
    }
    return sizes;
}

// Moves each frame's bytes up by its shift (0 to 15 rows, in the bytes of
// `shifts`), zeros in front: by 8, 4, 2 and 1 rows where the shift has
// that bit.  A shift of 16 moves nothing.
[[gnu::always_inline]] inline void shift_rows_up(Rows& rows, __m256i shifts) noexcept {
#pragma GCC unroll 16
    for (int step = 8; step >= 1; step /= 2) {
        const __m256i bit = _mm256_set1_epi8(static_cast<char>(step));
        const __m256i moved = _mm256_cmpeq_epi8(_mm256_and_si256(shifts, bit), bit);
#pragma GCC unroll 16
        for (int byte = 15; byte >= step; --byte) rows[byte] = _mm256_blendv_epi8(rows[byte], rows[byte - step], moved);
#pragma GCC unroll 16
        for (int byte = step - 1; byte >= 0; --byte) rows[byte] = _mm256_andnot_si256(moved, rows[byte]);
    }
}

// The rows of 32 UCS-4 items of `width` points (at most 16), item k at
// items + k * width, each with 16 points readable from its start: each
// point narrowed to a byte (one above 0xFF made 0xFF), each text moved to
// end at row 15.  Returns the frames' sizes.
[[gnu::always_inline]] inline __m256i ucs4_point_rows(const std::uint32_t* items, std::size_t width,
                                                      Rows& rows) noexcept {
    const __m256i points = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i widths = _mm256_set1_epi32(static_cast<int>(width));
    const __m256i bytes = _mm256_set1_epi32(0xFF);
    const __m256i cap_low = _mm256_and_si256(_mm256_cmpgt_epi32(widths, points), bytes);
    const __m256i cap_high =
        _mm256_and_si256(_mm256_cmpgt_epi32(widths, _mm256_add_epi32(points, _mm256_set1_epi32(8))), bytes);
    __m256i frames[16];
#pragma GCC unroll 16
    for (std::size_t k = 0; k < 16; ++k) {
        frames[k] = narrow_two_items(items + k * width, items + (k + 16) * width, cap_low, cap_high);
    }
    transpose_to_rows(frames, rows, ucs4_place);
    const __m256i sizes = sizes_of_rows(rows);
    shift_rows_up(rows, _mm256_sub_epi8(_mm256_set1_epi8(16), sizes));  // each text to end at row 15
    return sizes;
}

// check(rows, sizes) over those items' rows, a frame with a point beyond
// ASCII unframed: it is left to the plain reading.
template <class CheckRows>
[[gnu::always_inline]] inline FrameAnswers check_ucs4_rows(const std::uint32_t* items, std::size_t width,
                                                           CheckRows&& check) noexcept {
    Rows rows;
    const __m256i sizes = ucs4_point_rows(items, width, rows);
    __m256i beyond_ascii = rows[0];
#pragma GCC unroll 16
    for (int byte = 1; byte < 16; ++byte) beyond_ascii = _mm256_or_si256(beyond_ascii, rows[byte]);
    return check(rows, _mm256_blendv_epi8(sizes, _mm256_set1_epi8(static_cast<char>(kUnframed)), beyond_ascii));
}

// check(rows, sizes) over those items' rows as point frames, for a kind
// that reads the points beyond ASCII itself.
template <class CheckRows>
[[gnu::always_inline]] inline FrameAnswers check_ucs4_point_rows(const std::uint32_t* items, std::size_t width,
                                                                 CheckRows&& check) noexcept {
    Rows rows;
    const __m256i sizes = ucs4_point_rows(items, width, rows);
    return check(rows, sizes);
}

// The 16 sizes offsets[k + 1] - offsets[k] as bytes, one past 16 (unframed)
// for a larger one, and whether none is negative.
struct OffsetSizes {
    __m128i bytes;
    bool rising;
};

inline OffsetSizes offset_sizes(const std::int32_t* offsets) noexcept {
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

inline OffsetSizes offset_sizes(const std::int64_t* offsets) noexcept {
    alignas(16) std::uint8_t sizes[16];
    std::int64_t fall = 0;
    for (std::size_t k = 0; k < 16; ++k) {
        const std::int64_t size = offsets[k + 1] - offsets[k];
        fall |= size;
        sizes[k] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(size) < kUnframed ? size : kUnframed);
    }
    return {_mm_load_si128(reinterpret_cast<const __m128i*>(sizes)), fall >= 0};
}

// check(rows, sizes) over 32 texts of an Arrow offsets layout, text k at
// data[offsets[k], offsets[k + 1]), each frame the 16 bytes that end with
// it, read in place.  It decides nothing (decided is 0) unless offsets[1]
// >= 16 and the 33 offsets rise, so that every read lies in data.
template <class Offset, class CheckRows>
[[gnu::always_inline]] inline FrameAnswers check_offset_rows(const char* data, const Offset* offsets,
                                                             CheckRows&& check) noexcept {
    const OffsetSizes low = offset_sizes(offsets);
    const OffsetSizes high = offset_sizes(offsets + 16);
    if (!low.rising || !high.rising || offsets[1] < 16) return {0, 0};
    __m256i frames[16];
    for (std::size_t k = 0; k < 16; ++k) {
        frames[k] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(data + offsets[k + 17] - 16),
                                        reinterpret_cast<const __m128i*>(data + offsets[k + 1] - 16));
    }
    return check_frame_registers(frames, _mm256_set_m128i(high.bytes, low.bytes), check);
}

// check(rows, sizes) over 32 views of an Arrow string_view array, 16 bytes
// each (the length, then a text of up to 12 bytes in place): each text in
// place is framed from its view alone, one not in place is unframed.
template <class CheckRows>
[[gnu::always_inline]] inline FrameAnswers check_view_rows(const unsigned char* views, CheckRows&& check) noexcept {
    __m256i frames[16];
#pragma GCC unroll 16
    for (std::size_t k = 0; k < 16; ++k) {
        frames[k] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(views + 16 * (k + 16)),
                                        reinterpret_cast<const __m128i*>(views + 16 * k));
    }
    Rows rows;
    transpose_to_rows(frames, rows, [](int byte) { return byte; });
    // Rows 0-3 are each view's length, little-endian; a text in place has at most 12 bytes, from row 4.
    const __m256i length = rows[0];
    const __m256i twelve = _mm256_set1_epi8(12);
    const __m256i short_length = _mm256_cmpeq_epi8(_mm256_min_epu8(length, twelve), length);
    const __m256i high = _mm256_or_si256(rows[1], _mm256_or_si256(rows[2], rows[3]));
    const __m256i in_place = _mm256_and_si256(short_length, _mm256_cmpeq_epi8(high, _mm256_setzero_si256()));
    shift_rows_up(rows, _mm256_sub_epi8(twelve, _mm256_min_epu8(length, twelve)));  // each text to end at row 15
    return check(rows, _mm256_blendv_epi8(_mm256_set1_epi8(static_cast<char>(kUnframed)), length, in_place));
}

}  // namespace
}  // namespace tallador
