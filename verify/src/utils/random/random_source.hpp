// The sources of random words for the RUT generator, and the mapping of
// words onto a uniform value below a bound.
//
// A RandomSource is anything with `next_word()`, returning the next
// uniformly distributed 32-bit word of its stream.  There are two kinds,
// both ChaCha12 streams:
//   SeededSource  made from a 64-bit seed and owned by the call; equal seeds
//                 give equal streams, on every platform.
//   ThreadSource  the calling thread's generator, keyed from getrandom(2) on
//                 first use, re-keyed after kRekeyAfterBlocks blocks and in a
//                 child after fork(); its stream continues from one call to
//                 the next on the same thread.
// Code that draws is a template over the source type, so next_word() is an
// inline buffer read with no virtual call.  A draw loop reads through a
// StreamReader that it holds itself (reader() of either kind), so that its
// place in the buffer stays in a register.
#pragma once

#include <concepts>
#include <cstdint>

#include "utils/random/chacha.hpp"

namespace tallador {

template <class Source>
concept RandomSource = requires(Source& source) {
    { source.next_word() } -> std::same_as<std::uint32_t>;
};

// The words of a stream, read with a place of its own: while it lives, the
// stream's own place is stale; on destruction the stream resumes where the
// reader stopped.  A refill is `Kind::refill(stream)`, a static function,
// so that no address of the reader ever escapes: a reader held in a local
// keeps its place in registers instead of writing it back with every word.
template <class Kind>
class StreamReader {
public:
    explicit StreamReader(ChaCha12Stream& stream) noexcept
        : stream_(stream), next_(stream.unread()), end_(stream.buffer_end()) {}
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;
    ~StreamReader() { stream_.resume_at(next_); }

    std::uint32_t next_word() {
        if (next_ == end_) [[unlikely]]
            next_ = Kind::refill(stream_);
        return *next_++;
    }

private:
    ChaCha12Stream& stream_;
    const std::uint32_t* next_;
    const std::uint32_t* const end_;
};

// The ChaCha12 stream of a seed.  The 256-bit key is four successive
// SplitMix64 outputs of the seed (state = seed; each step adds
// 0x9e3779b97f4a7c15 and mixes), each split into key words low half first;
// the nonce is 0 and the block counter starts at 0.  SplitMix64 steps are
// bijective, so distinct seeds give distinct keys.
class SeededSource {
public:
    explicit SeededSource(std::uint64_t seed) noexcept;

    std::uint32_t next_word() noexcept { return stream_.next_word(); }

    StreamReader<SeededSource> reader() noexcept { return StreamReader<SeededSource>(stream_); }
    static const std::uint32_t* refill(ChaCha12Stream& stream) noexcept { return stream.refill_buffer(); }

private:
    ChaCha12Stream stream_;
};

// The thread generator is re-keyed from the system after this many blocks
// (4 MiB of keystream), checked whenever it computes new blocks.
inline constexpr std::uint64_t kRekeyAfterBlocks = std::uint64_t{1} << 16;

// The calling thread's generator, for the duration of one call.  Creating it
// keys the generator if this thread has none yet, or if the process forked
// since it was keyed, so that a child never replays its parent's stream.
// Throws SystemFault when the system gives no entropy.
class ThreadSource {
public:
    ThreadSource();
    ThreadSource(const ThreadSource&) = delete;
    ThreadSource& operator=(const ThreadSource&) = delete;

    // One word, through a reader of its own, so that a single word and a
    // draw loop re-key by the same refill.
    std::uint32_t next_word() { return reader().next_word(); }

    StreamReader<ThreadSource> reader() noexcept { return StreamReader<ThreadSource>(stream_); }
    static const std::uint32_t* refill(ChaCha12Stream& stream) {
        rekey_if_due(stream);
        return stream.refill_buffer();
    }

private:
    // Re-keys the thread's generator, whose stream `stream` is, once it has
    // given kRekeyAfterBlocks blocks.
    static void rekey_if_due(ChaCha12Stream& stream);

    ChaCha12Stream& stream_;
};

// Uniform values from 0 to `bound` - 1 (`bound` >= 1), by Lemire's
// multiply-and-reject: the 64-bit product word * bound has the value in its
// high half; words whose low product half falls below 2^32 mod bound are
// rejected, which leaves exactly (2^32 div bound) accepted words for every
// value, so there is no modulo bias.  The threshold is computed once per
// bound, so a draw is one multiplication and one comparison; fewer than half
// of the words are rejected for any bound (none for a power of two).
class UniformBelow {
public:
    explicit constexpr UniformBelow(std::uint32_t bound) noexcept : bound_(bound), rejected_((0u - bound) % bound) {}

    template <RandomSource Source>
    std::uint32_t draw(Source& source) const {
        std::uint64_t product = std::uint64_t{source.next_word()} * bound_;
        while (static_cast<std::uint32_t>(product) < rejected_) [[unlikely]] {
            product = std::uint64_t{source.next_word()} * bound_;
        }
        return static_cast<std::uint32_t>(product >> 32);
    }

private:
    std::uint32_t bound_;
    std::uint32_t rejected_;  // 2^32 mod bound
};

// Uniform values from 0 to `bound` - 1 for a small bound, two draws to a
// word: its low 16 bits first, then its high 16 bits, each mapped as
// UniformBelow maps a word but in 16 bits (the product half * bound has the
// value in its upper 16 bits; halves whose lower 16 product bits fall below
// 2^16 mod bound are rejected).  Exactly uniform as well, at half the words.
// Used where at most one half in 16 is rejected (fits()), so that the
// rejections stay rare.
class HalfWordUniformBelow {
public:
    static constexpr bool fits(std::uint32_t bound) noexcept {
        return bound >= 1 && bound <= 0x10000 && 0x10000 % bound <= 0x1000;
    }

    explicit constexpr HalfWordUniformBelow(std::uint32_t bound) noexcept : bound_(bound), rejected_(0x10000 % bound) {}

    template <RandomSource Source>
    std::uint32_t draw(Source& source) {
        for (;;) {
            if (halves_left_ == 0) {
                spare_ = source.next_word();
                halves_left_ = 2;
            }
            const std::uint32_t product = (spare_ & 0xffff) * bound_;
            spare_ >>= 16;
            --halves_left_;
            if ((product & 0xffff) >= rejected_) [[likely]]
                return product >> 16;
        }
    }

private:
    std::uint32_t bound_;
    std::uint32_t rejected_;   // 2^16 mod bound
    std::uint32_t spare_ = 0;  // the halves of the current word not yet used, low one first
    std::uint32_t halves_left_ = 0;
};

}  // namespace tallador
