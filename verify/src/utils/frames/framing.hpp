// How items become frames (block.hpp) without a kernel's registers: a text
// from its own bytes, a UCS-4 item narrowed to bytes (an ASCII one, or any
// one as a point frame), and the 32 items of a block as they lie in an
// array's buffers (UCS-4 rows, Arrow offsets, Arrow string views), which is
// the portable form of each reading in place that bulk/frames.hpp offers.
// Nothing here depends on the kind of text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "utils/byte_order.hpp"
#include "utils/frames/block.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tallador {

// The last eight bytes of the frame of a text of 1 to 7 bytes, read from
// its own bytes: two overlapping loads of four, or three of one.
inline std::uint64_t short_text_word(const char* text, std::size_t size) noexcept {
    if (size >= 4) {
        return std::uint64_t{load_little_endian_32(text + size - 4)} << 32 | std::uint64_t{load_little_endian_32(text)}
                                                                                 << (8 * (8 - size));
    }
    const auto byte = [text](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(text[i])}; };
    return byte(size - 1) << 56 | byte(size / 2) << (8 * (8 - size + size / 2)) | byte(0) << (8 * (8 - size));
}

// The frame of a text of `size` bytes read from `text` alone: at the end of
// 16 bytes, zeros in front (two word loads for 8 to 16 bytes, and no call
// for fewer); a longer text is unframed.
inline std::uint8_t text_frame(const char* text, std::size_t size, unsigned char* frame) noexcept {
    if (size - 1 < 16) [[likely]] {
        const std::uint64_t low = size > 8 ? load_little_endian(text) << (8 * (16 - size) % 64) : 0;
        const std::uint64_t high = size >= 8 ? load_little_endian(text + size - 8) : short_text_word(text, size);
#if defined(__SSE2__)
        // One 16-byte store, from which the kernel's 16-byte load of the frame is forwarded.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(frame),
                         _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low)));
#else
        const std::uint64_t words[2] = {little_endian(low), little_endian(high)};
        std::memcpy(frame, words, sizeof words);
#endif
        return static_cast<std::uint8_t>(size);
    }
    std::memset(frame, 0, 16);
    return size == 0 ? 0 : kUnframed;
}

// The frame of a UCS-4 item of at most 16 points: narrowed to bytes, its
// trailing NULs dropped, and shifted to end at byte 15.  An item that is not
// ASCII is unframed.  `whole` says that 16 points may be read from the
// item's start (they lie in the array), as they may for all but the last few.
std::uint8_t ucs4_frame(const std::uint32_t* item, std::size_t width, bool whole, unsigned char* frame) noexcept;

// The point frame of a UCS-4 item of at most 16 points: each point
// narrowed to a byte, one above 0xFF made 0xFF, its trailing NULs dropped,
// for a kind that reads the points beyond ASCII itself.
std::uint8_t ucs4_point_frame(const std::uint32_t* item, std::size_t width, unsigned char* frame) noexcept;

// The 32 items of a block framed where they lie, as the AVX2 readings in
// place frame them in registers.

// UCS-4 items of `width` points (at most 16), item k at items + k * width,
// each with 16 points readable from its start.
void frame_ucs4_block(const std::uint32_t* items, std::size_t width, FrameBlock& block) noexcept;
// The same as point frames.
void frame_ucs4_point_block(const std::uint32_t* items, std::size_t width, FrameBlock& block) noexcept;

// The texts of an Arrow offsets layout, text k at data[offsets[k],
// offsets[k + 1]), each frame the 16 bytes that end with it.  False, with
// nothing framed, unless offsets[1] >= 16 and the 33 offsets rise, so that
// every read lies in data.
bool frame_offsets_block(const char* data, const std::int32_t* offsets, FrameBlock& block) noexcept;
bool frame_offsets_block(const char* data, const std::int64_t* offsets, FrameBlock& block) noexcept;

// The views of an Arrow string_view array, 16 bytes each (the length, then
// a text of up to 12 bytes in place): a text not in place is unframed.
void frame_views_block(const unsigned char* views, FrameBlock& block) noexcept;

}  // namespace tallador
