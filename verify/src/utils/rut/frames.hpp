// Written RUTs checked 32 at a time by the frame kernels: each text is
// seen through a frame of 16 bytes that ends with it (utils/frames/block.hpp),
// as the word reading of the usual layouts sees it (written.hpp): the
// verifier at byte 15, "-" at 14, "." at 10 and 6.  The layout is not
// branched on but chosen by table from the text's size and its separator
// bytes, and the table is built from that reading's own word_layout, so both
// give the same answer.  A text that no frame decides (too long, a stray
// byte, no verifier at its end) is left to is_valid_rut_text, which stays
// the reference.  The kernels are the portable one (frames.cpp) and the AVX2
// one (frames_avx2.cpp); the frame entry (utils/bulk/frames.hpp) alone
// picks among them and calls them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "utils/frames/block.hpp"
#include "utils/rut/written.hpp"

namespace tallador {

// The portable kernel: word operations, one frame at a time.
FrameAnswers check_rut_frames_portable(const FrameBlock& block) noexcept;

// The AVX2 kernel's readings, gathered and in place (utils/frames/rows_avx2.hpp
// says what each reads), built where TALLADOR_X86_KERNELS is defined and
// called only once the processor has been found to have AVX2.
FrameAnswers check_rut_frames_avx2(const FrameBlock& block) noexcept;
FrameAnswers check_rut_ucs4_avx2(const std::uint32_t* items, std::size_t width) noexcept;
FrameAnswers check_rut_offsets_avx2(const char* data, const std::int32_t* offsets) noexcept;
FrameAnswers check_rut_offsets_avx2(const char* data, const std::int64_t* offsets) noexcept;
FrameAnswers check_rut_views_avx2(const unsigned char* views) noexcept;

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
    std::int8_t from[3][16];   // per layout (plain, hyphen, dotted), the frame byte each byte is read from; -1: a zero
    std::uint8_t weights[16];  // each digit's weight, 1 at the verifier
    std::uint8_t separators[3];  // per layout, the bytes its separators take
};

inline constexpr auto kNormalFrames = [] {
    NormalFrames table{};
    for (std::size_t layout = 0; layout < 3; ++layout) {
        const Layout form = kFrameLayoutOrder[layout];
        for (int byte = 0; byte < 16; ++byte) table.from[layout][byte] = -1;
        for (int byte = 0; byte < 16; ++byte) {
            const int rank = rank_at(form, 16, byte);
            if (rank >= 0 && rank <= kNormalLast)
                table.from[layout][kNormalLast - rank] = static_cast<std::int8_t>(byte);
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
            if (kFrameWords[layout * kFrameSizes + size].fits != (counted - 1 <= static_cast<int>(kWeights.size())))
                return false;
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

// The AVX2 kernel's test of a frame's sum, the digits' weighted sum plus
// the verifier's value (K reads 10), in a 16-bit lane: x is a multiple of
// 11 when x times the inverse of 11 modulo 2^16 is at most (2^16 - 1) / 11,
// and a sum of 0 is the number 0 with the verifier 0, never valid.
inline constexpr std::uint16_t kInverseOf11 = 0x8BA3;
inline constexpr std::uint16_t kMostMultipleOf11 = 0xFFFF / 11;

constexpr bool lane_sum_valid(std::uint32_t sum) noexcept {
    const auto product = static_cast<std::uint16_t>(sum * kInverseOf11);
    return (sum != 0) & (product <= kMostMultipleOf11);
}

// What the vector code relies on: every sum it forms (a value of at most 10
// a byte, stray bytes included) fits a 16-bit lane and passes the test just
// when it is a nonzero multiple of 11; and for every sum of digits that the
// verifier's table takes and every verifier, the test answers as the table.
constexpr bool lane_sums_agree() {
    std::uint32_t most = 10;  // the verifier's value
    for (const std::uint8_t weight : kWeights) most += 10u * weight;
    if (most > 0x7FFF) return false;  // the multiplies add pairs into signed 16-bit lanes
    for (std::uint32_t sum = 0; sum <= most; ++sum) {
        if (lane_sum_valid(sum) != (sum != 0 && sum % 11 == 0)) return false;
    }
    for (std::uint32_t digits = 0; digits < kVerifierByWeightedSum.size(); ++digits) {
        for (std::uint32_t value = 0; value <= 10; ++value) {
            const char verifier = value == 10 ? 'K' : static_cast<char>('0' + value);
            if (lane_sum_valid(digits + value) != frame_sum_valid(digits, verifier)) return false;
        }
    }
    return true;
}
static_assert(lane_sums_agree());

}  // namespace detail

}  // namespace tallador
