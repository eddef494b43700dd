/*
 * Sizes and allocates the zeroed 32-bit cells behind two forms of set, and chooses the form that
 * takes fewer bytes.
 */
#include "seen_set.hpp"

#include <new>

namespace tallador {
namespace {

// One bit per value, both ends included, rounded up to whole cells: 0 to 32 is 33 values, so 2
// cells. In 64 bits the count of the full range cannot wrap.
constexpr std::size_t bitmap_cells(std::uint32_t low, std::uint32_t high) noexcept {
    return static_cast<std::size_t>((std::uint64_t{high} - low + 1 + 31) / 32);
}

constexpr std::size_t table_cells(std::size_t expected) noexcept { return expected * 2; }

}  // namespace

ZeroedCells::ZeroedCells(std::size_t count)
    : count_(count), cells_(static_cast<std::uint32_t*>(std::calloc(count, sizeof(std::uint32_t)))) {
    if (!cells_) throw std::bad_alloc();
}

BitmapSet::BitmapSet(std::uint32_t low, std::uint32_t high) : low_(low), cells_(bitmap_cells(low, high)) {}

std::size_t BitmapSet::bytes_for(std::uint32_t low, std::uint32_t high) noexcept {
    return bitmap_cells(low, high) * sizeof(std::uint32_t);
}

TableSet::TableSet(std::size_t expected) : cells_(table_cells(expected)) {}

std::size_t TableSet::bytes_for(std::size_t expected) noexcept {
    return table_cells(expected) * sizeof(std::uint32_t);
}

// A tie goes to the bitmap: 1 to 6400 takes 200 cells, as does a table for 100 values.
SeenSetForm choose_seen_set(std::uint32_t low, std::uint32_t high, std::size_t expected) noexcept {
    return BitmapSet::bytes_for(low, high) <= TableSet::bytes_for(expected) ? SeenSetForm::Bitmap
                                                                           : SeenSetForm::Table;
}

}  // namespace tallador
