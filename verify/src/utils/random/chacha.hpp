// ChaCha: the block function, for any number of rounds, and the ChaCha12
// word stream that the RUT generator draws from.
//
// The block function works on 16 32-bit words: four constant words, eight
// key words, then words 12-15, which hold a 64-bit block counter (word 12 the
// low half, word 13 the high half) and a 64-bit nonce (words 14 and 15).
// Everything here is arithmetic on word values, never on the host's byte
// order, so a key gives the same words on every platform; the keystream bytes
// are those words in little-endian order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tallador {

using ChaChaState = std::array<std::uint32_t, 16>;
using ChaChaKey = std::array<std::uint32_t, 8>;

inline constexpr std::size_t kChaChaBlockWords = 16;
// The block function computes this many consecutive blocks per call, as
// many side by side as the processor's vectors hold (4 or 8), which is what
// brings a word down to about a nanosecond.
inline constexpr std::size_t kChaChaBatchBlocks = 16;
inline constexpr std::size_t kChaChaBatchWords = kChaChaBlockWords * kChaChaBatchBlocks;

using ChaChaBatch = std::array<std::uint32_t, kChaChaBatchWords>;

// The input words for `key` (its words, the first taken from key bytes 0-3
// as a little-endian number), block `counter` and `nonce`.
constexpr ChaChaState chacha_input(const ChaChaKey& key, std::uint64_t counter, std::uint64_t nonce) noexcept {
    // "expand 32-byte k" as four little-endian words.
    ChaChaState state{0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
    for (std::size_t i = 0; i < key.size(); ++i) state[4 + i] = key[i];
    state[12] = static_cast<std::uint32_t>(counter);
    state[13] = static_cast<std::uint32_t>(counter >> 32);
    state[14] = static_cast<std::uint32_t>(nonce);
    state[15] = static_cast<std::uint32_t>(nonce >> 32);
    return state;
}

// The ChaCha block function with `rounds` rounds (8, 12 and 20 are the
// usual counts; rounds alternate column and diagonal), applied to the
// kChaChaBatchBlocks blocks whose counters run up from the one in `input`
// (carrying from word 12 into word 13).  Block b, the input's plus its
// feed-forward, is out[16 b] .. out[16 b + 15].
// It runs the widest of the kernels below that the processor supports.
void chacha_blocks(const ChaChaState& input, int rounds, ChaChaBatch& out) noexcept;

// The implementations of chacha_blocks, which give identical blocks.  The
// portable one (4 lanes: SSE2 on x86-64, NEON on AArch64, scalar code
// elsewhere) always exists; the AVX2 one (8 lanes) on x86-64 where the
// processor and the system support it.
enum class ChaChaKernel { Portable, Avx2 };

bool chacha_kernel_available(ChaChaKernel kernel) noexcept;

// chacha_blocks with the given, available, kernel.
void chacha_blocks_with(ChaChaKernel kernel, const ChaChaState& input, int rounds, ChaChaBatch& out) noexcept;

// The ChaCha12 keystream of a key and nonce as 32-bit words: blocks in
// counter order from 0, words 0 to 15 of each.  Trivially copyable and
// constant-initialisable, so it can live in a thread_local without a guard.
class ChaCha12Stream {
public:
    constexpr ChaCha12Stream() noexcept = default;
    constexpr explicit ChaCha12Stream(const ChaChaKey& key, std::uint64_t nonce = 0) noexcept
        : input_(chacha_input(key, 0, nonce)) {}

    // Starts the stream of `key` over at block 0, dropping buffered words.
    void rekey(const ChaChaKey& key, std::uint64_t nonce = 0) noexcept {
        input_ = chacha_input(key, 0, nonce);
        next_ = kChaChaBatchWords;
    }

    std::uint32_t next_word() noexcept {
        if (next_ == kChaChaBatchWords) refill();
        return words_[next_++];
    }

    // The buffered words for a reader that keeps its own place (see
    // StreamReader): the first unread one, the end of the buffer, a refill
    // that returns the first word of the next batch, and the place where
    // the reader stopped.
    const std::uint32_t* unread() const noexcept { return words_.data() + next_; }
    const std::uint32_t* buffer_end() const noexcept { return words_.data() + kChaChaBatchWords; }
    const std::uint32_t* refill_buffer() noexcept {
        refill();
        return words_.data();
    }
    void resume_at(const std::uint32_t* unread) noexcept { next_ = static_cast<std::size_t>(unread - words_.data()); }

    // Blocks computed since the key was set (buffered ones included).
    std::uint64_t blocks_computed() const noexcept { return input_[12] | (std::uint64_t{input_[13]} << 32); }

private:
    void refill() noexcept;

    ChaChaState input_{};
    ChaChaBatch words_{};
    std::size_t next_ = kChaChaBatchWords;
};

}  // namespace tallador
