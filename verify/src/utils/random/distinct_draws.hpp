// Distinct numbers from a range, each chosen by a draw that the caller
// brings from a random generator of its own (for tallador.faker, Faker's):
// so the numbers follow that generator, and its seed reproduces them.
//
// A draw is a 64-bit word, as random.getrandbits(64) makes it: 64 bits, so
// that two draws meet by chance too seldom to matter (about once in 10^7
// runs of a million draws), since a draw met again means a re-seeding.  Its
// number is the word scaled onto the range, the first candidate; when that
// number was taken before, the next candidates come from SplitMix64 steps
// of the word, each scaled onto the range, until one is free.  No number is taken twice, and nothing but the word
// decides the candidates: a number differs from the first candidate only where that one was taken.
//
// A word drawn before means that the caller's generator was re-seeded back
// to where it stood: the drawing starts over, every number free again, so
// that the numbers after the seed are again those that followed it before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tallador {

// A growing set of 64-bit keys, by open addressing with
// linear probing over a power of two of slots, at most half of them used.
class GrowingSet {
public:
    GrowingSet() : slots_(kFirstSlots, kEmpty) {}

    // Makes room for one more key, so that the next insert cannot fail.
    // Throws std::bad_alloc.
    void make_room();
    // Adds `key`; true when it was not present before.  Throws std::bad_alloc
    // unless make_room() came first.
    bool insert(std::uint64_t key);
    bool contains(std::uint64_t key) const noexcept;
    std::size_t size() const noexcept { return size_ + has_empty_key_; }
    void clear();

private:
    // The key that marks a free slot, held by a flag of its own.
    static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
    static constexpr std::size_t kFirstSlots = 64;

    std::size_t slot_of(std::uint64_t key) const noexcept;

    std::vector<std::uint64_t> slots_;
    std::size_t size_ = 0;  // in the slots
    bool has_empty_key_ = false;
};

class DistinctDraws {
public:
    // The numbers from `low` to `high` (low <= high).
    DistinctDraws(std::uint32_t low, std::uint32_t high) noexcept : low_(low), count_(std::uint64_t{high} - low + 1) {}

    // The number of the draw `word`, taken for good; or
    // none when every number of the range is taken.  Throws std::bad_alloc.
    std::optional<std::uint32_t> take(std::uint64_t word);

    // The numbers taken since the drawing started (or started over).
    std::size_t taken() const noexcept { return numbers_.size(); }
    std::uint64_t count() const noexcept { return count_; }

private:
    std::uint32_t low_;
    std::uint64_t count_;
    GrowingSet numbers_;  // offsets from low_
    GrowingSet words_;
};

}  // namespace tallador
