// Columns of 64-bit integers, read and made in one pass: the number of each
// RUT or the numeric form of each plate of a column of texts (a new Arrow
// int64 array); and the texts made of a column of numbers: the verifier of
// each RUT number, the canonical form of each (number, verifier) pair.  A
// row that has no result (an invalid text, a number that is no RUT's, a
// verifier that is not the number's) is null.  The loops call nothing of
// the interpreter and are split among threads when long (split_work.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "utils/bulk/arrow_c.hpp"
#include "utils/bulk/transforms.hpp"

namespace tallador {

// The numbers of RUTs: 1 to 999 999 999, nine digits at most.
inline constexpr std::int64_t kLeastRutNumber = 1;
inline constexpr std::int64_t kMostRutNumber = 999'999'999;

// Where the numbers of a column come from: read(items, index) gives number
// `index`, or nullopt for a null.  It must not throw and may run on any thread.
struct NumberSource {
    const void* items;
    std::optional<std::int64_t> (*read)(const void* items, std::size_t index) noexcept;
    std::size_t count;
};

// A source over `numbers`, which it borrows.
NumberSource number_source(std::span<const std::optional<std::int64_t>> numbers) noexcept;

// A source over `count` native int64 values, none null; borrowed.
struct Int64Items {
    const std::int64_t* values;
    std::size_t count;
};
NumberSource int64_source(const Int64Items& items) noexcept;

// The Arrow integer layouts read: int8 to int64 and uint8 to uint64
// (formats "c", "C", "s", "S", "i", "I", "l", "L").
struct ArrowInteger {
    std::uint8_t bytes;  // 1, 2, 4 or 8
    bool is_signed;
};

// The layout of an Arrow format string, or nullopt for any other type.
std::optional<ArrowInteger> arrow_integer_layout(std::string_view format) noexcept;

// What keeps `array` from being read in `layout`, as an error message, or an
// empty string when nothing does (see arrow_text_fault).
std::string arrow_integer_fault(const arrow::ArrowArray& array, ArrowInteger layout);

// A source over the items of an Arrow array without a fault, which it
// borrows with `items`; a uint64 above the int64 range reads as -1, no RUT's
// number either.
struct ArrowIntegerItems {
    const arrow::ArrowArray* array;
    ArrowInteger layout;
};
NumberSource arrow_integer_source(const ArrowIntegerItems& items) noexcept;

// A column of int64 values and their validity bitmap (an item's bit 1 if it
// has a value), laid out as an Arrow int64 array.
struct NumberColumn {
    std::int64_t length = 0;
    std::int64_t null_count = 0;
    Bytes validity;
    Bytes values;

    // Item `index`: its value, or nullopt for a null.
    std::optional<std::int64_t> item(std::int64_t index) const noexcept;
};

// What each item of `source` stands for by `reading`, on at most `threads` threads.
NumberColumn read_numbers(const TextSource& source, NumberReading reading, std::optional<std::size_t> threads);

// The verifier of each number of `numbers` that is a RUT's ("12345678" ->
// "5"), null for any other and for a null.
TextColumn rut_check_digits(const NumberSource& numbers, std::optional<std::size_t> threads);

// The canonical form of each pair of a number and a verifier text that is a
// valid RUT: the verifier read as validate_verifier reads it (blanks around
// it trimmed, "k" for "K").  Null for any other pair and where either is
// null.  The two sources have the same count.
TextColumn join_ruts(const NumberSource& numbers, const TextSource& verifiers, std::optional<std::size_t> threads);

// The Arrow structs of `column`, which they then own: the array's release
// frees its buffers, and the schema ("l", nullable) holds nothing.
arrow::ArrowSchema number_column_schema() noexcept;
arrow::ArrowArray export_number_column(NumberColumn column);

}  // namespace tallador
