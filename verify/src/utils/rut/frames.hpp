// Written RUTs checked 32 at a time.  Each text is seen through a
// frame of 16 bytes that ends with it, as the word reading of the usual
// layouts sees it (written.hpp): the verifier at byte 15, "-" at 14, "." at
// 10 and 6.  The layout is not branched on but chosen by table from the
// text's size and its separator bytes, and the table is built from that
// reading's own word_layout, so both give the same answer.  A text that no
// frame decides (too long, a stray byte, no verifier at its end) is read by
// is_valid_rut_text, which stays the reference.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "utils/byte_order.hpp"
#include "utils/rut/written.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tallador {

inline constexpr std::size_t kFramesPerBlock = 32;
// The size given for a text that no frame holds (longer than 16 bytes, or
// not ASCII where the frame is narrowed from wider code units).
inline constexpr std::uint8_t kUnframed = 17;

struct FrameBlock {
    alignas(32) unsigned char frames[kFramesPerBlock][16];
    std::uint8_t sizes[kFramesPerBlock];  // each text's size in bytes, at most kUnframed
};

// Bit k of `valid` answers for frame k where bit k of `decided` is set.
struct FrameAnswers {
    std::uint32_t valid;
    std::uint32_t decided;
};

// The portable kernel (word operations) always exists; the AVX2 one on
// x86-64 where the processor has it.  Both give the same answers.
enum class FrameKernel { Portable, Avx2 };

bool frame_kernel_available(FrameKernel kernel) noexcept;
FrameKernel widest_frame_kernel() noexcept;
FrameAnswers check_frames(FrameKernel kernel, const FrameBlock& block) noexcept;

// The AVX2 kernel's readings in place, built where TALLADOR_X86_KERNELS is
// defined (frames_avx2.cpp) and called only there.

// The AVX2 kernel over 32 UCS-4 items of `width` points (at most 16), item
// k at items + k * width, each with 16 points readable from its start: they
// are narrowed and framed in registers, as the gathering into a FrameBlock
// would frame them.  Only where frame_kernel_available(FrameKernel::Avx2).
FrameAnswers check_ucs4_frames_avx2(const std::uint32_t* items, std::size_t width) noexcept;

// The AVX2 kernel over 32 texts of an Arrow offsets layout: text k is
// data[offsets[k], offsets[k + 1]), and each frame is the 16 bytes that end
// with it, read in place.  It decides nothing (decided is 0) unless
// offsets[1] >= 16 and the 33 offsets rise, so that every read lies in data.
template <class Offset>
FrameAnswers check_offset_frames_avx2(const char* data, const Offset* offsets) noexcept;

// The AVX2 kernel over 32 views of an Arrow string_view array, 16 bytes
// each (the length, then a text of up to 12 bytes in place): each text in
// place is framed in registers from its view alone.  A text not in place
// (a length beyond 12) is left undecided.
FrameAnswers check_view_frames_avx2(const unsigned char* views) noexcept;

namespace detail {

// The dotted layout has a digit before its first dot.
inline constexpr std::size_t kShortestDotted = 11;

// The layouts a frame is read in: plain (no "-" at 14), hyphen, dotted.
inline constexpr Layout kFrameLayoutOrder[] = {Layout::plain, Layout::hyphen, Layout::dotted};
inline constexpr std::size_t kFrameSizes = kUnframed + 1;
inline constexpr std::size_t kFrameLayouts = 3 * kFrameSizes;

// The helpers that the AVX2 kernel calls are always inlined: an out-of-line
// copy built for AVX2 could be the one the linker keeps for every caller.
[[gnu::always_inline]] constexpr std::size_t frame_layout_index(bool hyphen, bool dots, std::size_t size) noexcept {
    const bool dotted = hyphen & dots & (size >= kShortestDotted);  // no branch on the text
    return (std::size_t{hyphen} + std::size_t{dotted}) * kFrameSizes + size;
}

// The word reading's layout for a table index; a size that no layout has
// (0 or 1 digit-free texts aside, which have no digit and so a sum of 0,
// never valid) does not fit.
constexpr WordLayout frame_word_layout(std::size_t index) {
    const std::size_t size = index % kFrameSizes;
    if (size > 16) return WordLayout{};
    return word_layout(kFrameLayoutOrder[index / kFrameSizes], size);
}

inline constexpr auto kFrameWords = [] {
    std::array<WordLayout, kFrameLayouts> table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = frame_word_layout(i);
    return table;
}();

// The same layouts for vector code: one byte shuffle a layout moves each
// digit to where the hyphen layout has it (rank r at byte 13 - r) and
// keeps the verifier at byte 15, so that one set of weights serves every
// layout and a text's digits are the bytes from 15 - (size - separators)
// to 13.  The verifier weighs 1: the weighted sum with it is a multiple
// of 11 for a valid RUT (K reads 10).
inline constexpr int kNormalLast = 13;  // the byte of the last digit, rank 0

struct NormalFrames {
    std::int8_t from[3][16];    // per layout (plain, hyphen, dotted), the frame byte each byte is read from; -1: a zero
    std::uint8_t weights[16];   // each digit's weight, 1 at the verifier
    std::uint8_t separators[3]; // per layout, the bytes its separators take
};

inline constexpr auto kNormalFrames = [] {
    NormalFrames table{};
    for (std::size_t layout = 0; layout < 3; ++layout) {
        const Layout form = kFrameLayoutOrder[layout];
        for (int byte = 0; byte < 16; ++byte) table.from[layout][byte] = -1;
        for (int byte = 0; byte < 16; ++byte) {
            const int rank = rank_at(form, 16, byte);
            if (rank >= 0 && rank <= kNormalLast) table.from[layout][kNormalLast - rank] = static_cast<std::int8_t>(byte);
            table.separators[layout] += is_layout_separator(form, byte);
        }
        table.from[layout][15] = 15;
    }
    for (std::size_t rank = 0; rank < kWeights.size(); ++rank) table.weights[kNormalLast - rank] = kWeights[rank];
    table.weights[15] = 1;
    return table;
}();

// What the vector code relies on: for every layout and size that a frame
// is read in (frame_layout_index), the normal frame's digit bytes hold the
// text's digits with their weights, and the layout fits exactly when it
// has no more digits than there are weights.
constexpr bool normal_frames_agree() {
    for (std::size_t layout = 0; layout < 3; ++layout) {
        const Layout form = kFrameLayoutOrder[layout];
        for (std::size_t size = form == Layout::dotted ? kShortestDotted : 0; size <= 16; ++size) {
            const int counted = static_cast<int>(size) - kNormalFrames.separators[layout];  // digits and verifier
            if (kFrameWords[layout * kFrameSizes + size].fits != (counted - 1 <= static_cast<int>(kWeights.size()))) return false;
            if (counted - 1 > static_cast<int>(kWeights.size())) continue;
            int digits = 0;
            for (int byte = 0; byte < 16; ++byte) {
                const int rank = rank_at(form, size, byte);
                if (rank < 0) continue;
                ++digits;
                const int at = kNormalLast - rank;
                if (at < 15 - counted || kNormalFrames.from[layout][at] != byte ||
                    kNormalFrames.weights[at] != kWeights[static_cast<std::size_t>(rank)]) {
                    return false;
                }
            }
            if (digits != (counted > 1 ? counted - 1 : 0)) return false;
        }
    }
    return kNormalFrames.separators[0] == 0 && kNormalFrames.separators[1] == 1 && kNormalFrames.separators[2] == 3;
}
static_assert(normal_frames_agree());

// Whether a frame decided (it fits its layout, holds no stray byte, ends
// with a verifier) is valid by the weighted sum of its digits: a sum of 0
// is the number 0 (or no digit).
[[gnu::always_inline]] constexpr bool frame_sum_valid(std::uint32_t sum, char verifier) noexcept {
    const std::uint32_t read = sum < kVerifierByWeightedSum.size() ? sum : 0;  // a stray byte's sum is refused anyway
    return (read != 0) & (kVerifierByWeightedSum[read] == verifier);
}

}  // namespace detail

// The answers of a block of `n` items (at most 32) whose frames gave
// `answers`, those that no frame decided read by answer(base + k).
template <class Answer>
std::uint32_t settle_frame_answers(FrameAnswers answers, std::size_t base, std::size_t n, Answer&& answer) noexcept {
    const std::uint32_t items = n >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << n) - 1;
    std::uint32_t valid = answers.valid & answers.decided & items;
    for (std::uint32_t rest = ~answers.decided & items; rest != 0; rest &= rest - 1) {
        const int k = std::countr_zero(rest);
        valid |= std::uint32_t{answer(base + static_cast<std::size_t>(k))} << k;
    }
    return valid;
}

// The frame of a text of `size` bytes read from `text` alone: at the end of
// 16 bytes, zeros in front (two word loads for 8 to 16 bytes); a longer
// text is unframed.
inline std::uint8_t text_frame(const char* text, std::size_t size, unsigned char* frame) noexcept {
    if (size - 8 <= 8) [[likely]] {
        const std::uint64_t low = size > 8 ? load_little_endian(text) << (8 * (16 - size) % 64) : 0;
        const std::uint64_t high = load_little_endian(text + size - 8);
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
    if (size > 16) return kUnframed;
    if (size != 0) std::memcpy(frame + 16 - size, text, size);
    return static_cast<std::uint8_t>(size);
}

// Writes bit k of `valid` as out[k] (0 or 1), k < n, eight at a time: a
// multiply copies the byte into each of eight, the mask keeps bit k in byte
// k, and adding 0x7F carries it to the byte's top bit, never further.
inline void write_answer_bytes(std::uint32_t valid, std::size_t n, std::uint8_t* out) noexcept {
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const std::uint64_t spread = (valid >> k & 0xFF) * 0x0101010101010101ULL & 0x8040201008040201ULL;
        store_little_endian(out + k, (spread + 0x7F7F7F7F7F7F7F7FULL) >> 7 & 0x0101010101010101ULL);
    }
    for (; k < n; ++k) out[k] = static_cast<std::uint8_t>(valid >> k & 1);
}

// Runs the frame check over items [begin, end) in blocks: frame(i, bytes)
// writes all 16 bytes of item i's frame and returns its size (at most
// kUnframed), answer(i) reads an item that no frame decides, and emit(base,
// n, valid) takes bit k of `valid` for item base + k, k < n.
template <class Frame, class Answer, class Emit>
void check_rut_blocks(FrameKernel kernel, std::size_t begin, std::size_t end, Frame&& frame, Answer&& answer,
                      Emit&& emit) noexcept {
    FrameBlock block;
    for (std::size_t base = begin; base < end; base += kFramesPerBlock) {
        const std::size_t n = end - base < kFramesPerBlock ? end - base : kFramesPerBlock;
        for (std::size_t k = 0; k < n; ++k) block.sizes[k] = frame(base + k, block.frames[k]);
        for (std::size_t k = n; k < kFramesPerBlock; ++k) {
            std::memset(block.frames[k], 0, 16);
            block.sizes[k] = 0;
        }
        emit(base, n, settle_frame_answers(check_frames(kernel, block), base, n, answer));
    }
}

}  // namespace tallador
