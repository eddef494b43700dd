/*
 * Answers a block without vector instructions: tally_plate_frame gathers a frame's counts and
 * flags, plate_verdict judges them, and frame k's two results become bit k of the answers.
 */
#include "utils/plate/frames.hpp"

namespace tallador {

namespace {

// Each frame's tally and verdict, one frame at a time.
template <bool Points>
FrameAnswers check_plate_block(const FrameBlock& block) noexcept {
    FrameAnswers answers{0, 0};
    for (std::size_t k = 0; k < kFramesPerBlock; ++k) {
        const std::size_t size = block.sizes[k];
        const detail::PlateVerdict verdict =
            detail::plate_verdict(detail::tally_plate_frame<Points>(block.frames[k], size), size);
        // `valid` counts only where `decided` has the same bit: "AA1234!" sets the first alone.
        answers.valid |= std::uint32_t{verdict.valid} << k;
        answers.decided |= std::uint32_t{verdict.decided} << k;
    }
    return answers;
}

}  // namespace

FrameAnswers check_plate_frames_portable(const FrameBlock& block) noexcept { return check_plate_block<false>(block); }

FrameAnswers check_plate_points_portable(const FrameBlock& block) noexcept { return check_plate_block<true>(block); }

}  // namespace tallador
