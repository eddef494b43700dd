#include "utils/rut/seen_set.hpp"

#include <new>

namespace tallador {
namespace {

// Rounds up to whole 32-bit cells: 1 to 33 gives (33 + 31) / 32 = 2. Widening first keeps a full
// 32-bit range from wrapping to 0.
constexpr std::size_t bitmap_cells(std::uint32_t low, std::uint32_t high) noexcept {
    return static_cast<std::size_t>((std::uint64_t{high} - low + 1 + 31) / 32);
}

constexpr std::size_t table_cells(std::size_t expected) noexcept { return expected * 2; }

}  // namespace

void* zeroed_memory(std::size_t count, std::size_t size) {
    void* memory = std::calloc(count, size);
    // A zero-size request may also end here, since calloc may answer it with null.
    if (!memory) throw std::bad_alloc();
    return memory;
}

ByteMapSet::ByteMapSet(std::uint32_t low, std::uint32_t high) : low_(low), cells_(bytes_for(low, high)) {}

std::size_t ByteMapSet::bytes_for(std::uint32_t low, std::uint32_t high) noexcept {
    return static_cast<std::size_t>(std::uint64_t{high} - low + 1);
}

BitmapSet::BitmapSet(std::uint32_t low, std::uint32_t high) : low_(low), cells_(bitmap_cells(low, high)) {}

std::size_t BitmapSet::bytes_for(std::uint32_t low, std::uint32_t high) noexcept {
    return bitmap_cells(low, high) * sizeof(std::uint32_t);
}

TableSet::TableSet(std::size_t expected) : cells_(table_cells(expected)) {}

std::size_t TableSet::bytes_for(std::size_t expected) noexcept { return table_cells(expected) * sizeof(std::uint32_t); }

SeenSetForm choose_seen_set(std::uint32_t low, std::uint32_t high, std::size_t expected) noexcept {
    const std::size_t byte_map = ByteMapSet::bytes_for(low, high);
    if (byte_map <= kByteMapMaxRange && byte_map <= TableSet::bytes_for(expected)) return SeenSetForm::ByteMap;
    return BitmapSet::bytes_for(low, high) <= TableSet::bytes_for(expected) ? SeenSetForm::Bitmap : SeenSetForm::Table;
}

std::size_t seen_set_bytes(std::uint32_t low, std::uint32_t high, std::size_t expected) noexcept {
    switch (choose_seen_set(low, high, expected)) {
        case SeenSetForm::ByteMap: return ByteMapSet::bytes_for(low, high);
        case SeenSetForm::Bitmap: return BitmapSet::bytes_for(low, high);
        case SeenSetForm::Table: break;
    }
    return TableSet::bytes_for(expected);
}

}  // namespace tallador
