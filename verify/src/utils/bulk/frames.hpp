// The one entry to the frame readings: texts of up to 16 bytes checked 32
// at a time as frames (utils/frames/block.hpp), gathered into a block or
// read where they lie (UCS-4 items, Arrow offsets, Arrow string views).  A
// FrameReader is a kind of text (text_kind.hpp) read by a kernel, portable
// word operations or AVX2 where the processor has it.  Each kind's kernels
// live with its rules (utils/rut/frames.hpp, utils/plate/frames.hpp);
// frames.cpp is the one place that picks them, and there every reading has
// its portable form beside its AVX2 one, with the same answers.  What no
// frame decides is left to the kind's plain reading; a kind that no kernel
// reads has no reader.  A kernel for another kind joins by its tables in
// frames.cpp and has_frame_kernels below: the bulk readings that call these
// need no change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "utils/bulk/text_kind.hpp"
#include "utils/frames/block.hpp"
#include "utils/frames/framing.hpp"

namespace tallador {

enum class FrameKernel { Portable, Avx2 };

// One kind's readings by one kernel: the gathered block, and 32 items in
// place as utils/frames/framing.hpp frames them.
struct FrameReadings {
    FrameAnswers (*block)(const FrameBlock& block) noexcept;
    FrameAnswers (*ucs4)(const std::uint32_t* items, std::size_t width) noexcept;
    FrameAnswers (*offsets)(const char* data, const std::int32_t* offsets) noexcept;
    FrameAnswers (*large_offsets)(const char* data, const std::int64_t* offsets) noexcept;
    FrameAnswers (*views)(const unsigned char* views) noexcept;
};

// Whether any kernel reads the frames of `kind` (frames.cpp ties this to
// its tables): the bulk readings build their frame loops for those kinds
// alone, and such a kind always has the portable kernel.
constexpr bool has_frame_kernels(TextKind kind) noexcept {
    switch (kind) {
        case TextKind::rut:
        case TextKind::plate: return true;
    }
    return false;
}

// The same for a reading of text_kind.hpp: false for one of no kind.
template <class Read>
inline constexpr bool kReadsFrames = Read::kind.has_value() && has_frame_kernels(*Read::kind);

// Whether `kernel` reads the frames of `kind` here: built, and run by this
// processor.
bool frame_kernel_available(TextKind kind, FrameKernel kernel) noexcept;

// A kind's frames read by a kernel, its readings picked once.  Made for a
// kernel that is not available, it decides nothing, so every item goes to
// the plain reading.
class FrameReader {
public:
    FrameReader(TextKind kind, FrameKernel kernel) noexcept;

    TextKind kind() const noexcept { return kind_; }

    FrameAnswers check(const FrameBlock& block) const noexcept { return readings_->block(block); }
    FrameAnswers check_ucs4(const std::uint32_t* items, std::size_t width) const noexcept {
        return readings_->ucs4(items, width);
    }
    FrameAnswers check_offsets(const char* data, const std::int32_t* offsets) const noexcept {
        return readings_->offsets(data, offsets);
    }
    FrameAnswers check_offsets(const char* data, const std::int64_t* offsets) const noexcept {
        return readings_->large_offsets(data, offsets);
    }
    FrameAnswers check_views(const unsigned char* views) const noexcept { return readings_->views(views); }

private:
    TextKind kind_;
    const FrameReadings* readings_;
};

// The reader of `kind` by the widest kernel available, or nullopt for a
// kind that no kernel reads.
std::optional<FrameReader> widest_frame_reader(TextKind kind) noexcept;

// The same for a reading of text_kind.hpp: nullopt for one of no kind.
template <class Read>
std::optional<FrameReader> widest_frame_reader_of(const Read&) noexcept {
    if constexpr (kReadsFrames<Read>) {
        return widest_frame_reader(*Read::kind);
    } else {
        return std::nullopt;
    }
}

// Runs `frames` over items [begin, end) in gathered blocks: frame(i, bytes)
// writes all 16 bytes of item i's frame and returns its size (at most
// kUnframed), answer(i) reads an item that no frame decides, and emit(base,
// n, valid) takes bit k of `valid` for item base + k, k < n.
template <class Frame, class Answer, class Emit>
void check_frame_blocks(FrameReader frames, std::size_t begin, std::size_t end, Frame&& frame, Answer&& answer,
                        Emit&& emit) noexcept {
    FrameBlock block;
    for (std::size_t base = begin; base < end; base += kFramesPerBlock) {
        const std::size_t n = end - base < kFramesPerBlock ? end - base : kFramesPerBlock;
        for (std::size_t k = 0; k < n; ++k) block.sizes[k] = frame(base + k, block.frames[k]);
        for (std::size_t k = n; k < kFramesPerBlock; ++k) {
            std::memset(block.frames[k], 0, 16);
            block.sizes[k] = 0;
        }
        emit(base, n, settle_frame_answers(frames.check(block), base, n, answer));
    }
}

}  // namespace tallador
