// The seen set of the RUT generator: the unsigned 32-bit values drawn so far
// in one call.  Only insertion with its "was it new" answer is offered.
//
// A set is sized once, for a known number of values from a known range, in
// one of three forms; choose_seen_set picks the fastest that is no larger
// than the table would be:
//   ByteMapSet one byte per value of the range, high - low + 1 bytes; a
//              probe is one byte read and write, with no bit arithmetic.
//              For ranges that stay within the core's caches.
//   BitmapSet  one bit per value of the range, (high - low + 1) / 8 bytes;
//              wins when the request covers a good part of its range.
//   TableSet   open addressing with linear probing over 2 x expected slots
//              (load at most 1/2), 8 bytes per expected value.  The slot of a
//              value is its mixed hash scaled onto the table (multiply-shift),
//              so the size need not be a power of two.  0 marks an empty
//              slot; the value 0 itself is kept in a flag.
// So a chosen set never takes more than 8 bytes per expected value.  The
// three forms are plain classes with inline members, so the draw loop, a
// template over the form, has no dispatch per value.
//
// Memory comes zeroed from calloc, which for large sizes maps untouched zero
// pages instead of writing them; a failed allocation throws std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace tallador {

// Zero-filled memory for `count` cells of `size` bytes; throws std::bad_alloc.
void* zeroed_memory(std::size_t count, std::size_t size);

// A zero-filled array of cells owned by a set.
template <class Cell>
class ZeroedCells {
public:
    explicit ZeroedCells(std::size_t count)
        : count_(count), cells_(static_cast<Cell*>(zeroed_memory(count, sizeof(Cell)))) {}

    Cell& operator[](std::size_t i) noexcept { return cells_[i]; }
    const Cell& operator[](std::size_t i) const noexcept { return cells_[i]; }
    std::size_t size() const noexcept { return count_; }
    std::size_t bytes() const noexcept { return count_ * sizeof(Cell); }

private:
    struct Free {
        void operator()(Cell* cells) const noexcept { std::free(cells); }
    };

    std::size_t count_;
    std::unique_ptr<Cell[], Free> cells_;
};

// The set of values from `low` to `high` (low <= high) as one byte each.
// Inserting a value outside that range is not allowed.
class ByteMapSet {
public:
    ByteMapSet(std::uint32_t low, std::uint32_t high);

    static std::size_t bytes_for(std::uint32_t low, std::uint32_t high) noexcept;

    // Adds `value`; true when it was not present before.
    bool insert(std::uint32_t value) noexcept {
        Mark& cell = cells_[value - low_];
        const bool fresh = cell == Mark::Unseen;
        cell = Mark::Seen;
        return fresh;
    }

    // As BitmapSet::prefetch.
    [[gnu::always_inline]] void prefetch(std::uint32_t value) const noexcept {
        __builtin_prefetch(&cells_[value - low_]);
    }

    std::size_t bytes() const noexcept { return cells_.bytes(); }

private:
    // Not a character type, so that its stores alias no generator state
    // (see bench/README.md).
    enum class Mark : std::uint8_t { Unseen = 0, Seen = 1 };

    std::uint32_t low_;
    ZeroedCells<Mark> cells_;
};

// The set of values from `low` to `high` (low <= high) as a bitmap.
// Inserting a value outside that range is not allowed.
class BitmapSet {
public:
    BitmapSet(std::uint32_t low, std::uint32_t high);

    static std::size_t bytes_for(std::uint32_t low, std::uint32_t high) noexcept;

    // Adds `value`; true when it was not present before.
    bool insert(std::uint32_t value) noexcept {
        const std::uint32_t bit = value - low_;
        std::uint32_t& cell = cells_[bit / 32];
        const std::uint32_t mask = std::uint32_t{1} << (bit % 32);
        const bool fresh = (cell & mask) == 0;
        cell |= mask;
        return fresh;
    }

    // Starts loading the memory that inserting `value` will touch.
    // Always inlined, as GCC drops an out-of-line call whose only effect is
    // a prefetch.
    [[gnu::always_inline]] void prefetch(std::uint32_t value) const noexcept {
        __builtin_prefetch(&cells_[(value - low_) / 32]);
    }

    std::size_t bytes() const noexcept { return cells_.bytes(); }

private:
    std::uint32_t low_;
    ZeroedCells<std::uint32_t> cells_;
};

// A set of at most `expected` (1 to 2^31 - 1) distinct values as a hash
// table.  Inserting more distinct values than that is not allowed.
class TableSet {
public:
    explicit TableSet(std::size_t expected);

    static std::size_t bytes_for(std::size_t expected) noexcept;

    // Adds `value`; true when it was not present before.
    bool insert(std::uint32_t value) noexcept {
        if (value == 0) {
            const bool fresh = !has_zero_;
            has_zero_ = true;
            return fresh;
        }
        for (std::size_t slot = slot_of(value);; slot = slot + 1 == cells_.size() ? 0 : slot + 1) {
            std::uint32_t& cell = cells_[slot];
            if (cell == value) return false;
            if (cell == 0) {
                cell = value;
                return true;
            }
        }
    }

    // As BitmapSet::prefetch.
    [[gnu::always_inline]] void prefetch(std::uint32_t value) const noexcept {
        __builtin_prefetch(&cells_[slot_of(value)]);
    }

    std::size_t bytes() const noexcept { return cells_.bytes(); }

private:
    // A full-avalanche 32-bit mixer (two multiply-xorshift rounds), then its
    // high bits scaled onto the table.
    std::size_t slot_of(std::uint32_t value) const noexcept {
        value ^= value >> 16;
        value *= 0x7feb352d;
        value ^= value >> 15;
        value *= 0x846ca68b;
        value ^= value >> 16;
        return static_cast<std::size_t>((std::uint64_t{value} * cells_.size()) >> 32);
    }

    ZeroedCells<std::uint32_t> cells_;
    bool has_zero_ = false;
};

enum class SeenSetForm { ByteMap, Bitmap, Table };

// Ranges up to this many values may take the byte map.
inline constexpr std::size_t kByteMapMaxRange = std::size_t{1} << 18;

// The form for `expected` values from `low` to `high`: the byte map for a
// range of at most kByteMapMaxRange values that it holds in no more bytes
// than the table, else the smaller of bitmap and table.
SeenSetForm choose_seen_set(std::uint32_t low, std::uint32_t high, std::size_t expected) noexcept;

// The bytes that the chosen form takes, without making it: what the memory
// bound of a draw (8 bytes per expected value) is checked and measured by.
std::size_t seen_set_bytes(std::uint32_t low, std::uint32_t high, std::size_t expected) noexcept;

}  // namespace tallador
