// The items of a NumPy array of variable-width strings (numpy 2's
// StringDType) checked in one pass.  An item is a 16-byte packed string that
// only NumPy's own NpyString_load unpacks (short texts lie in the item, long
// ones in the array's arena), so the loop is handed that function with the
// array's allocator, which the caller holds locked for the whole pass.  The
// types below are the C ABI of those functions (lib/rs_text/numpy_api.hpp
// fetches them from NumPy's table at run time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "utils/bulk/columns.hpp"
#include "utils/bulk/transforms.hpp"

namespace tallador::numpy {

struct StaticString {  // npy_static_string: an unpacked view onto a text
    std::size_t size;
    const char* buf;
};
struct PackedString;     // npy_packed_static_string, opaque
struct StringAllocator;  // npy_string_allocator, opaque
// NpyString_load: 0 with the text in `text`, 1 for a missing (NA) item,
// -1 for an item that cannot be read.
using LoadString = int (*)(StringAllocator* allocator, const PackedString* packed, StaticString* text);

// The items as NumPy lays them out: a pointer to the first and, per
// dimension, its length and its stride in bytes (any sign), visited in C
// order.
struct StridedItems {
    const char* data;
    std::span<const std::ptrdiff_t> shape;
    std::span<const std::ptrdiff_t> strides;
};

// The number of items, or 0 for an array with an empty dimension.
std::size_t item_count(const StridedItems& items) noexcept;

// An array's items with the function that unpacks them and the allocator
// it reads through, held locked by the caller while they are read.
struct PackedStrings {
    StridedItems items;
    LoadString load;
    StringAllocator* allocator;
};

// out[i] becomes 1 if item i (in C order) is a text that `check` accepts,
// else 0: a missing item and one that cannot be read are not valid.  The
// work is shared among at most `threads` threads (nullopt: automatic).
void check_packed_strings(const PackedStrings& strings, TextCheck check, std::uint8_t* out,
                          std::optional<std::size_t> threads = std::nullopt) noexcept;

// A source over the items of `strings` in C order, which it borrows: a
// missing item and one that cannot be read are null.
TextSource packed_string_source(const PackedStrings& strings) noexcept;

}  // namespace tallador::numpy
