// The shape every frame kernel reads and every bulk reading fills: texts of
// up to 16 bytes, 32 at a time, each seen through a frame of 16 bytes that
// ends with it (zeros in front), with its size; and the kernel's answers,
// one bit a frame.  Each kind's kernels (utils/rut/frames.hpp,
// utils/plate/frames.hpp) read it; utils/bulk/frames.hpp is the entry that
// picks them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "utils/byte_order.hpp"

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

}  // namespace tallador
