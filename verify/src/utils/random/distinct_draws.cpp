/*
 * Turns a caller's 64-bit words into distinct numbers of a range. DistinctDraws::take() scales the
 * word to an offset and, while numbers_ already holds that offset, tries further candidates
 * derived from the word; words_ records the words spent. Both are GrowingSets, whose probing stops
 * only at a match or a free slot, so make_room() must keep slots free.
 */
#include "utils/random/distinct_draws.hpp"

#include <bit>
#include <utility>

namespace tallador {
namespace {

// SplitMix64's output function: a full-avalanche mix of 64 bits.
constexpr std::uint64_t mix(std::uint64_t x) noexcept {
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9;
    x = (x ^ (x >> 27)) * 0x94d049bb133111eb;
    return x ^ (x >> 31);
}

// SplitMix64's step: the next state's output.
constexpr std::uint64_t next_candidate(std::uint64_t& state) noexcept {
    state += 0x9e3779b97f4a7c15;
    return mix(state);
}

// `fraction` / 2^64 of `count` (at most 2^32), rounded down: below count.
// In halves of 32 bits, whose products and sum fit in 64.
constexpr std::uint64_t scaled(std::uint64_t fraction, std::uint64_t count) noexcept {
    // For fraction 2^63 and count 10, high is 10 * 2^31 and low is 0, which gives 5.
    const std::uint64_t high = (fraction >> 32) * count;
    const std::uint64_t low = (fraction & 0xffff'ffff) * count;
    return (high + (low >> 32)) >> 32;
}

}  // namespace

std::size_t GrowingSet::slot_of(std::uint64_t key) const noexcept {
    // Keeps the top bits of the mix: 64 slots shift by 58, leaving 0 to 63.
    return static_cast<std::size_t>(mix(key) >> (64 - std::countr_zero(slots_.size())));
}

bool GrowingSet::contains(std::uint64_t key) const noexcept {
    if (key == kEmpty) return has_empty_key_;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = slot_of(key);; slot = (slot + 1) & mask) {
        if (slots_[slot] == key) return true;
        if (slots_[slot] == kEmpty) return false;
    }
}

bool GrowingSet::insert(std::uint64_t key) {
    if (key == kEmpty) return !std::exchange(has_empty_key_, true);
    make_room();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = slot_of(key);; slot = (slot + 1) & mask) {
        if (slots_[slot] == key) return false;
        if (slots_[slot] == kEmpty) {
            slots_[slot] = key;
            ++size_;
            return true;
        }
    }
}

void GrowingSet::make_room() {
    // With 64 slots the 32nd key still fits; the 33rd doubles them to 128.
    if (2 * (size_ + 1) <= slots_.size()) return;
    std::vector<std::uint64_t> old(2 * slots_.size(), kEmpty);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    // A slot depends on the table's size, so every key is placed anew; keys are already distinct,
    // so only free slots matter.
    for (const std::uint64_t key : old) {
        if (key == kEmpty) continue;
        std::size_t slot = slot_of(key);
        while (slots_[slot] != kEmpty) slot = (slot + 1) & mask;
        slots_[slot] = key;
    }
}

void GrowingSet::clear() {
    std::vector<std::uint64_t>(kFirstSlots, kEmpty).swap(slots_);
    size_ = 0;
    has_empty_key_ = false;
}

std::optional<std::uint32_t> DistinctDraws::take(std::uint64_t word) {
    if (words_.contains(word)) {  // the caller's generator went back: start over
        numbers_.clear();
        words_.clear();
    }
    // Must come before the loop below, which could find no free offset in a full range.
    if (numbers_.size() == count_) return std::nullopt;
    numbers_.make_room();  // both, before either changes: a failure takes nothing
    words_.make_room();
    std::uint64_t offset = scaled(word, count_);
    for (std::uint64_t state = word; !numbers_.insert(offset);) offset = scaled(next_candidate(state), count_);
    words_.insert(word);
    return static_cast<std::uint32_t>(low_ + offset);
}

}  // namespace tallador
