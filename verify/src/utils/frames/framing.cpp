/*
 * Turns texts held as UCS-4 points, as runs between offsets or as 16-byte views into right-aligned
 * 16-byte frames with a size for each. The single-item UCS-4 functions do the narrowing and
 * shifting, and their block forms repeat them over 32 items. The offset overloads share one
 * template that copies bytes straight from the text buffer. No state is kept between calls, and a
 * size of kUnframed tells the reader to ignore that frame's bytes.
 */
#include "utils/frames/framing.hpp"

#include <bit>

namespace tallador {

namespace {

// The first `width` of 16 points narrowed to bytes, the others made 0, and
// whether those `width` are all ASCII.
bool narrow_points(const std::uint32_t* points, std::size_t width, unsigned char* narrow) noexcept {
#if defined(__SSE2__)
    // Signed saturation to 16 bits keeps every ASCII point and puts any
    // other outside 0..0x7F, where the mask of high bits finds it.
    const auto* vectors = reinterpret_cast<const __m128i*>(points);
    const __m128i positions = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    // For width 5, bytes 0 to 4 become 0xFF; unpacking the mask with itself widens each to a
    // 16-bit lane, so points past the width count neither as text nor as non-ASCII.
    const __m128i kept = _mm_cmplt_epi8(positions, _mm_set1_epi8(static_cast<char>(width)));
    const __m128i low = _mm_and_si128(_mm_packs_epi32(_mm_loadu_si128(vectors), _mm_loadu_si128(vectors + 1)),
                                      _mm_unpacklo_epi8(kept, kept));
    const __m128i high = _mm_and_si128(_mm_packs_epi32(_mm_loadu_si128(vectors + 2), _mm_loadu_si128(vectors + 3)),
                                       _mm_unpackhi_epi8(kept, kept));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(narrow), _mm_packus_epi16(low, high));
    const __m128i beyond = _mm_and_si128(_mm_or_si128(low, high), _mm_set1_epi16(static_cast<short>(0xFF80)));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(beyond, _mm_setzero_si128())) == 0xFFFF;
#else
    std::uint32_t any = 0;
    for (std::size_t k = 0; k < 16; ++k) {
        const std::uint32_t point = k < width ? points[k] : 0;
        any |= point;
        // The cast keeps only the low byte, so 0x131 would pass for '1'; the result returned below
        // is what tells them apart.
        narrow[k] = static_cast<unsigned char>(point);
    }
    return any < 0x80;
#endif
}

// The high bit of each nonzero byte of `word`.
constexpr std::uint64_t nonzero_bytes(std::uint64_t word) noexcept {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
    // Adding 0x7F to a byte's low seven bits sets its top bit unless they are all 0, and at most
    // gives 0xFE, so nothing carries into the next byte; OR-ing `word` catches 0x80 itself.
    return (((word & kLow7) + kLow7) | word) & ~kLow7;
}

template <class Offset>
bool frame_offsets(const char* data, const Offset* offsets, FrameBlock& block) noexcept {
    Offset fall = 0;
    // The OR of the differences is negative as soon as one of them is, so one test covers all 32.
    for (std::size_t k = 0; k < kFramesPerBlock; ++k) fall |= offsets[k + 1] - offsets[k];
    if (fall < 0 || offsets[1] < 16) return false;
    for (std::size_t k = 0; k < kFramesPerBlock; ++k) {
        const auto size = static_cast<std::uint64_t>(offsets[k + 1] - offsets[k]);
        // A text shorter than 16 bytes has its predecessors' bytes in front of it, not zeros: for
        // a size of 9, the first 7 are foreign, and only the size tells.
        std::memcpy(block.frames[k], data + offsets[k + 1] - 16, 16);
        // Clamped before the cast, since a size of 256 would otherwise wrap to 0 and look empty.
        block.sizes[k] = static_cast<std::uint8_t>(size < kUnframed ? size : kUnframed);
    }
    return true;
}

}  // namespace

std::uint8_t ucs4_frame(const std::uint32_t* item, std::size_t width, bool whole, unsigned char* frame) noexcept {
    std::uint32_t points[16] = {};
    if (whole) [[likely]] {
        // This may pick up points of the following items; narrow_points clears those from `width`
        // on.
        std::memcpy(points, item, sizeof points);  // a size the compiler knows: two vector moves, no call
    } else {
        std::memcpy(points, item, 4 * width);
    }
    unsigned char narrow[16];
    const bool ascii = narrow_points(points, width, narrow);
    const std::uint64_t words[2] = {load_little_endian(narrow), load_little_endian(narrow + 8)};
    const std::uint64_t low = nonzero_bytes(words[0]);
    const std::uint64_t high = nonzero_bytes(words[1]);
    // The highest marked byte j gives a bit width of 8j + 8, hence size j + 1: "12345" gives 40 /
    // 8 = 5. A NUL inside the text is counted, as only the last nonzero byte matters.
    const auto size = static_cast<std::size_t>(high != 0 ? 8 + std::bit_width(high) / 8 : std::bit_width(low) / 8);
    // The two words shifted up by 16 - size bytes as one 128-bit number.
    const std::size_t shift = 8 * (16 - size) & 127;  // an empty item (size 0) is made 0 below
    // Size 12 shifts by 32, so the upper half of words[0] moves into `top`; size 5 shifts by 88,
    // leaving words[0] << 24 in `top` and 0 in `bottom`. Shift 0 (size 16) is singled out because
    // shifting a 64-bit word by 64 is undefined.
    const std::uint64_t top =
        shift >= 64 ? words[0] << (shift - 64) : words[1] << shift | (shift == 0 ? 0 : words[0] >> (64 - shift));
    const std::uint64_t bottom = shift >= 64 ? 0 : words[0] << shift;
    const std::uint64_t shifted[2] = {little_endian(size == 0 ? 0 : bottom), little_endian(size == 0 ? 0 : top)};
    std::memcpy(frame, shifted, sizeof shifted);
    return ascii ? static_cast<std::uint8_t>(size) : kUnframed;
}

std::uint8_t ucs4_point_frame(const std::uint32_t* item, std::size_t width, unsigned char* frame) noexcept {
    unsigned char narrow[16] = {};
    std::size_t size = 0;
    for (std::size_t k = 0; k < width; ++k) {
        // Capped rather than truncated, so that 0x100 becomes 0xFF and not a NUL.
        narrow[k] = static_cast<unsigned char>(item[k] < 0xFF ? item[k] : 0xFF);
        if (item[k] != 0) size = k + 1;
    }
    std::memset(frame, 0, 16);
    std::memcpy(frame + 16 - size, narrow, size);
    return static_cast<std::uint8_t>(size);
}

void frame_ucs4_block(const std::uint32_t* items, std::size_t width, FrameBlock& block) noexcept {
    // With `whole` true, the last item reads past the block when width is under 16: at width 9 it
    // starts at point 279 and reads through 294, though the block ends at 287.
    for (std::size_t k = 0; k < kFramesPerBlock; ++k)
        block.sizes[k] = ucs4_frame(items + k * width, width, true, block.frames[k]);
}

void frame_ucs4_point_block(const std::uint32_t* items, std::size_t width, FrameBlock& block) noexcept {
    for (std::size_t k = 0; k < kFramesPerBlock; ++k)
        block.sizes[k] = ucs4_point_frame(items + k * width, width, block.frames[k]);
}

bool frame_offsets_block(const char* data, const std::int32_t* offsets, FrameBlock& block) noexcept {
    return frame_offsets(data, offsets, block);
}

bool frame_offsets_block(const char* data, const std::int64_t* offsets, FrameBlock& block) noexcept {
    return frame_offsets(data, offsets, block);
}

void frame_views_block(const unsigned char* views, FrameBlock& block) noexcept {
    for (std::size_t k = 0; k < kFramesPerBlock; ++k) {
        const unsigned char* view = views + 16 * k;
        std::uint32_t length;  // a negative one reads as more than 12
        std::memcpy(&length, view, sizeof length);
        std::memset(block.frames[k], 0, 16);
        if (length <= 12) {
            // A length of 5 puts view bytes 4 to 8 at frame bytes 11 to 15.
            std::memcpy(block.frames[k] + 16 - length, view + 4, length);
            block.sizes[k] = static_cast<std::uint8_t>(length);
        } else {
            // Texts of 13 to 16 bytes land here too: they would fit a frame, but the view does not
            // hold them whole.
            block.sizes[k] = kUnframed;
        }
    }
}

}  // namespace tallador
