/*
 * Computes ChaCha blocks in batches, each vector holding the same state word of consecutive
 * blocks. A refill runs twelve rounds over the stream's input, then moves the block counter past
 * the batch and restarts reading at word 0.
 */
#include "chacha.hpp"

namespace tallador {
namespace {

// One 32-bit word per block, kChaChaBatchBlocks blocks side by side.  The
// compiler maps the operations onto SIMD registers (SSE2 on x86-64, NEON on
// AArch64) and falls back to scalar code elsewhere; the results are the same.
using Lanes = std::uint32_t __attribute__((vector_size(sizeof(std::uint32_t) * kChaChaBatchBlocks)));

template <int bits>
inline Lanes rotate_left(Lanes v) noexcept {
    // `bits` must lie in 1..31, as a shift by 32 is undefined. Rotating 0x12345678 by 8 gives
    // 0x34567812.
    return (v << bits) | (v >> (32 - bits));
}

inline void quarter_round(Lanes& a, Lanes& b, Lanes& c, Lanes& d) noexcept {
    a += b; d ^= a; d = rotate_left<16>(d);
    c += d; b ^= c; b = rotate_left<12>(b);
    a += b; d ^= a; d = rotate_left<8>(d);
    c += d; b ^= c; b = rotate_left<7>(b);
}

inline void column_round(Lanes (&x)[16]) noexcept {
    quarter_round(x[0], x[4], x[8], x[12]);
    quarter_round(x[1], x[5], x[9], x[13]);
    quarter_round(x[2], x[6], x[10], x[14]);
    quarter_round(x[3], x[7], x[11], x[15]);
}

inline void diagonal_round(Lanes (&x)[16]) noexcept {
    quarter_round(x[0], x[5], x[10], x[15]);
    quarter_round(x[1], x[6], x[11], x[12]);
    quarter_round(x[2], x[7], x[8], x[13]);
    quarter_round(x[3], x[4], x[9], x[14]);
}

}  // namespace

void chacha_blocks(const ChaChaState& input, int rounds, ChaChaBatch& out) noexcept {
    Lanes start[16];
    for (std::size_t w = 0; w < kChaChaBlockWords; ++w) start[w] = Lanes{} + input[w];
    // Words 12 and 13 form one 64-bit counter, low word first, so a carry crosses over: from
    // 0xFFFFFFFF and 0, lane 1 gets 0 and 1.
    const std::uint64_t counter = input[12] | (std::uint64_t{input[13]} << 32);
    for (std::size_t lane = 0; lane < kChaChaBatchBlocks; ++lane) {
        const std::uint64_t block = counter + lane;
        start[12][lane] = static_cast<std::uint32_t>(block);
        start[13][lane] = static_cast<std::uint32_t>(block >> 32);
    }

    Lanes x[16];
    for (std::size_t w = 0; w < kChaChaBlockWords; ++w) x[w] = start[w];
    // Each pass does two rounds, so 12 rounds take six passes; an odd count leaves one column
    // round for afterwards.
    for (int round = 0; round + 1 < rounds; round += 2) {
        column_round(x);
        diagonal_round(x);
    }
    if (rounds % 2 != 0) column_round(x);

    for (std::size_t w = 0; w < kChaChaBlockWords; ++w) {
        // Adds `start`, not `input`, since the counters differ by lane. The store then regroups
        // words by block: lane 1's word 3 lands at index 19.
        const Lanes sum = x[w] + start[w];
        for (std::size_t lane = 0; lane < kChaChaBatchBlocks; ++lane) {
            out[lane * kChaChaBlockWords + w] = sum[lane];
        }
    }
}

void ChaCha12Stream::refill() noexcept {
    chacha_blocks(input_, 12, words_);
    // Advanced only after the batch is computed, or those blocks would be skipped.
    const std::uint64_t next_block = blocks_computed() + kChaChaBatchBlocks;
    input_[12] = static_cast<std::uint32_t>(next_block);
    input_[13] = static_cast<std::uint32_t>(next_block >> 32);
    next_ = 0;
}

}  // namespace tallador
