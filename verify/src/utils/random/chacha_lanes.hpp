// The ChaCha rounds over several blocks at once, one block per SIMD lane,
// written once for any lane count.  One source file per instruction set
// includes it (chacha.cpp for the portable form, chacha_avx2.cpp), each
// compiled with its own target flags.  Everything here has internal linkage
// and instantiates no library template, so no code compiled for a wider
// instruction set can be shared with, and run by, code built for the
// baseline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace tallador {
namespace {

inline constexpr std::size_t kWordsPerBlock = 16;

// (A vector_size attribute is kept only on a typedef inside a class template,
// not on an alias template.)
template <std::size_t lanes>
struct LaneVector {
    typedef std::uint32_t type __attribute__((vector_size(sizeof(std::uint32_t) * lanes)));
};

template <std::size_t lanes>
using Lanes = typename LaneVector<lanes>::type;

template <int bits, class Vector>
inline Vector rotate_left(Vector v) noexcept {
    return (v << bits) | (v >> (32 - bits));
}

template <class Vector>
inline void quarter_round(Vector& a, Vector& b, Vector& c, Vector& d) noexcept {
    a += b;
    d ^= a;
    d = rotate_left<16>(d);
    c += d;
    b ^= c;
    b = rotate_left<12>(b);
    a += b;
    d ^= a;
    d = rotate_left<8>(d);
    c += d;
    b ^= c;
    b = rotate_left<7>(b);
}

template <class Vector>
inline void column_round(Vector (&x)[kWordsPerBlock]) noexcept {
    quarter_round(x[0], x[4], x[8], x[12]);
    quarter_round(x[1], x[5], x[9], x[13]);
    quarter_round(x[2], x[6], x[10], x[14]);
    quarter_round(x[3], x[7], x[11], x[15]);
}

template <class Vector>
inline void diagonal_round(Vector (&x)[kWordsPerBlock]) noexcept {
    quarter_round(x[0], x[5], x[10], x[15]);
    quarter_round(x[1], x[6], x[11], x[12]);
    quarter_round(x[2], x[7], x[8], x[13]);
    quarter_round(x[3], x[4], x[9], x[14]);
}

// One step of a square transpose: rows `top` and `bottom` (`half` rows
// apart) swap their off-diagonal half-blocks of `half` columns.  After the
// steps for half = lanes/2, ..., 2, 1 the rows are the columns.
template <std::size_t lanes, std::size_t half, std::size_t... column>
inline void swap_half_blocks(Lanes<lanes>& top, Lanes<lanes>& bottom, std::index_sequence<column...>) noexcept {
    const Lanes<lanes> a = top;
    const Lanes<lanes> b = bottom;
    top = __builtin_shufflevector(a, b, ((column & half) ? lanes + column - half : column)...);
    bottom = __builtin_shufflevector(a, b, ((column & half) ? lanes + column : column + half)...);
}

template <std::size_t lanes, std::size_t half = lanes / 2>
inline void transpose(Lanes<lanes>* rows) noexcept {
    if constexpr (half > 0) {
        for (std::size_t row = 0; row < lanes; ++row) {
            if ((row & half) == 0) {
                swap_half_blocks<lanes, half>(rows[row], rows[row + half], std::make_index_sequence<lanes>{});
            }
        }
        transpose<lanes, half / 2>(rows);
    }
}

// The `lanes` blocks whose counters run up from that of `input` (16 words;
// a 64-bit counter in words 12 and 13, carrying from 12 into 13), with
// `rounds` rounds and the feed-forward: block b is out[16 b] .. out[16 b + 15].
template <std::size_t lanes>
inline void chacha_lanes(const std::uint32_t* input, int rounds, std::uint32_t* out) noexcept {
    static_assert(lanes >= 4 && lanes <= kWordsPerBlock && kWordsPerBlock % lanes == 0);
    using Vector = Lanes<lanes>;
    Vector start[kWordsPerBlock];
    for (std::size_t w = 0; w < kWordsPerBlock; ++w) start[w] = Vector{} + input[w];
    const std::uint64_t counter = input[12] | (std::uint64_t{input[13]} << 32);
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        start[12][lane] = static_cast<std::uint32_t>(counter + lane);
        start[13][lane] = static_cast<std::uint32_t>((counter + lane) >> 32);
    }

    Vector x[kWordsPerBlock];
    for (std::size_t w = 0; w < kWordsPerBlock; ++w) x[w] = start[w];
    for (int round = 0; round + 1 < rounds; round += 2) {
        column_round(x);
        diagonal_round(x);
    }
    if (rounds % 2 != 0) column_round(x);
    for (std::size_t w = 0; w < kWordsPerBlock; ++w) x[w] += start[w];

    // x[w] holds word w of every block; transposing each square of `lanes`
    // words gives each block's words side by side, stored with whole-vector
    // writes instead of one scalar write per word.
    for (std::size_t first = 0; first < kWordsPerBlock; first += lanes) {
        transpose<lanes>(x + first);
        for (std::size_t block = 0; block < lanes; ++block) {
            __builtin_memcpy(out + block * kWordsPerBlock + first, &x[first + block], sizeof(Vector));
        }
    }
}

// `blocks` (a multiple of `lanes`) consecutive blocks from `input`'s counter.
template <std::size_t lanes>
inline void chacha_run(const std::uint32_t* input, int rounds, std::uint32_t* out, std::size_t blocks) noexcept {
    std::uint32_t next[kWordsPerBlock];
    for (std::size_t w = 0; w < kWordsPerBlock; ++w) next[w] = input[w];
    std::uint64_t counter = input[12] | (std::uint64_t{input[13]} << 32);
    for (std::size_t done = 0; done < blocks; done += lanes, counter += lanes) {
        next[12] = static_cast<std::uint32_t>(counter);
        next[13] = static_cast<std::uint32_t>(counter >> 32);
        chacha_lanes<lanes>(next, rounds, out + done * kWordsPerBlock);
    }
}

}  // namespace
}  // namespace tallador
