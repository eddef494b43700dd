/*
 * Checks a block's frames one by one and gathers the answers in two masks, where bit k of each
 * belongs to frame k.
 */
#include "utils/rut/frames.hpp"

#include "utils/byte_order.hpp"

namespace tallador {

using detail::kFrameWords;

// One frame by the word reading's own operations, its layout by table: no
// branch depends on the text.
FrameAnswers check_rut_frames_portable(const FrameBlock& block) noexcept {
    FrameAnswers answers{0, 0};
    for (std::size_t k = 0; k < kFramesPerBlock; ++k) {
        const unsigned char* frame = block.frames[k];
        const std::size_t size = block.sizes[k];
        // 12.345.678-5 has 12 bytes with its hyphen and dots in place, so its index is 2 *
        // kFrameSizes + 12.
        const std::size_t index =
            detail::frame_layout_index(frame[14] == '-', (frame[10] == '.') & (frame[6] == '.'), size);
        const detail::WordLayout& layout = kFrameWords[index];
        std::uint64_t stray = 0;
        const std::uint64_t low = detail::digit_values(load_little_endian(frame), layout.digits[0], stray);
        const std::uint64_t high = detail::digit_values(load_little_endian(frame + 8), layout.digits[1], stray);
        // For 12345678 the sum is 138, which leaves 6 modulo 11 and so calls for the verifier 5.
        const std::uint32_t sum = detail::weighted_sum(high, layout.even_weights, layout.odd_weights) +
                                  detail::low_weighted_sum(low, layout.low_weights);
        const char verifier = detail::kVerifierOfByte[frame[15]];
        const bool decided = layout.fits & (stray == 0) & (verifier != '\0');
        // Computed without regard to `decided`, so this bit counts only where that one is set.
        answers.valid |= std::uint32_t{detail::frame_sum_valid(sum, verifier)} << k;
        answers.decided |= std::uint32_t{decided} << k;
    }
    return answers;
}

}  // namespace tallador
