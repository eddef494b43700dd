/*
 * Reads and writes columns of 64-bit integers next to columns of texts. Numbers come in through a
 * NumberSource, a borrowed pointer plus a plain read function, so optionals, raw int64 values and
 * Arrow arrays all feed the same loops. An Arrow array goes through arrow_integer_layout, then
 * arrow_integer_fault, and only then arrow_integer_source, which checks nothing itself.
 * read_numbers turns texts into a NumberColumn, split into parts that share its buffers but write
 * separate bytes of them. rut_check_digits and join_ruts go the other way, giving write_forms a
 * function that writes one row.
 */
#include "utils/bulk/numbers.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "utils/bulk/arrow_export.hpp"
#include "utils/rut/verifier.hpp"
#include "utils/split_work.hpp"
#include "utils/text/clean.hpp"

namespace tallador {

// ---- sources ----------------------------------------------------------------

NumberSource number_source(std::span<const std::optional<std::int64_t>> numbers) noexcept {
    // The lambda captures nothing, so it converts to the plain function pointer in NumberSource;
    // whatever it needs must come through `items`, cast back to exactly the type stored here.
    return {numbers.data(),
            [](const void* items, std::size_t index) noexcept {
                return static_cast<const std::optional<std::int64_t>*>(items)[index];
            },
            numbers.size()};
}

NumberSource int64_source(const Int64Items& items) noexcept {
    // The address kept is that of the Int64Items struct, not of its values, so the struct itself
    // must outlive the source; a temporary would leave it dangling.
    return {&items,
            [](const void* source, std::size_t index) noexcept {
                return std::optional<std::int64_t>(static_cast<const Int64Items*>(source)->values[index]);
            },
            items.count};
}

std::optional<ArrowInteger> arrow_integer_layout(std::string_view format) noexcept {
    // Also guards format[0] against an empty view, and refuses longer formats that merely begin
    // with one of these letters.
    if (format.size() != 1) return std::nullopt;
    switch (format[0]) {
        case 'c': return ArrowInteger{1, true};
        case 'C': return ArrowInteger{1, false};
        case 's': return ArrowInteger{2, true};
        case 'S': return ArrowInteger{2, false};
        case 'i': return ArrowInteger{4, true};
        case 'I': return ArrowInteger{4, false};
        case 'l': return ArrowInteger{8, true};
        case 'L': return ArrowInteger{8, false};
        default: return std::nullopt;
    }
}

namespace {

std::string negative(const char* what, std::int64_t value) {
    return std::string("the Arrow array's ") + what + " is negative (" + std::to_string(value) + ")";
}

}  // namespace

// The order matters: the signs are settled before the size arithmetic, which could otherwise
// overflow, and `buffers` is known to be non-null and to hold two entries before buffers[1] is
// read.
std::string arrow_integer_fault(const arrow::ArrowArray& array, ArrowInteger layout) {
    if (array.length < 0) return negative("length", array.length);
    if (array.offset < 0) return negative("offset", array.offset);
    if (array.null_count < -1) return negative("null count", array.null_count);  // -1: not counted
    // Keeps offset + index, and that sum times the item size, within ptrdiff_t. With a 64-bit
    // ptrdiff_t and 8-byte items, `most` is 2^60 - 2.
    const std::int64_t most = std::numeric_limits<std::ptrdiff_t>::max() / layout.bytes - 1;
    // Compared by subtraction because length + offset could itself overflow; the first test
    // ensures that most - length is not negative.
    if (array.length > most || array.offset > most - array.length) {
        return "the Arrow array's length (" + std::to_string(array.length) + ") and offset (" +
               std::to_string(array.offset) + ") are more items than its values could hold in memory";
    }
    if (array.buffers == nullptr) return "the Arrow array has no buffers";
    if (array.n_buffers != 2)
        return "the Arrow array has " + std::to_string(array.n_buffers) + " buffers, not the 2 of its type";
    // An empty array may come without values, since no item of it is read. A missing validity
    // buffer is no fault at any length: the source then takes every item as present.
    if (array.length != 0 && array.buffers[1] == nullptr) return "the Arrow array lacks its values buffer";
    return {};
}

namespace {

template <class Value>
std::int64_t value_at(const void* values, std::int64_t index) noexcept {
    Value value;
    // Copied rather than dereferenced, so the buffer need not be aligned for Value.
    std::memcpy(&value, static_cast<const char*>(values) + index * static_cast<std::int64_t>(sizeof(Value)),
                sizeof value);
    if constexpr (std::is_same_v<Value, std::uint64_t>) {
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return -1;
    }
    return static_cast<std::int64_t>(value);
}

std::int64_t arrow_value(const void* values, ArrowInteger layout, std::int64_t index) noexcept {
    switch (layout.bytes) {
        case 1: return layout.is_signed ? value_at<std::int8_t>(values, index) : value_at<std::uint8_t>(values, index);
        case 2:
            return layout.is_signed ? value_at<std::int16_t>(values, index) : value_at<std::uint16_t>(values, index);
        case 4:
            return layout.is_signed ? value_at<std::int32_t>(values, index) : value_at<std::uint32_t>(values, index);
        default:
            return layout.is_signed ? value_at<std::int64_t>(values, index) : value_at<std::uint64_t>(values, index);
    }
}

bool bit_set(const void* bits, std::int64_t index) noexcept {
    // Bits count from the lowest of each byte: index 10 is bit 2 of byte 1.
    return (static_cast<const unsigned char*>(bits)[index >> 3] >> (index & 7) & 1) != 0;
}

}  // namespace

NumberSource arrow_integer_source(const ArrowIntegerItems& items) noexcept {
    return {&items,
            [](const void* source, std::size_t index) noexcept -> std::optional<std::int64_t> {
                const auto& arrow = *static_cast<const ArrowIntegerItems*>(source);
                // The offset shifts the bitmap and the values alike, so both are read at `at`.
                const std::int64_t at = arrow.array->offset + static_cast<std::int64_t>(index);
                const void* validity = arrow.array->buffers[0];
                // A null count of -1 (not counted) is nonzero, so the bitmap is still consulted;
                // only a count of 0 skips it.
                if (arrow.array->null_count != 0 && validity != nullptr && !bit_set(validity, at)) return std::nullopt;
                return arrow_value(arrow.array->buffers[1], arrow.layout, at);
            },
            static_cast<std::size_t>(items.array->length)};
}

// ---- columns of numbers -------------------------------------------------------

std::optional<std::int64_t> NumberColumn::item(std::int64_t index) const noexcept {
    // The bit must be tested first: a null's slot holds 0, which would pass for a value. The index
    // is not checked against the length.
    if (!bit_set(validity.data(), index)) return std::nullopt;
    return reinterpret_cast<const std::int64_t*>(values.data())[index];
}

namespace {

// Reads items [begin, end) of `source` into `column` by `reading` (`begin`
// is a multiple of 8, so the part's bytes of the bitmap are its own) and
// returns their nulls.
std::int64_t read_part(const TextSource& source, NumberReading reading, std::size_t begin, std::size_t end,
                       NumberColumn& column) {
    auto* values = reinterpret_cast<std::int64_t*>(column.values.data());
    auto* validity = reinterpret_cast<unsigned char*>(column.validity.data());
    // Working room for `reading`, at least as long as the text and reused from row to row, so only
    // a longer text than before allocates.
    std::vector<char> scratch(64);
    std::int64_t nulls = 0;
    unsigned byte = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const std::optional<std::string_view> text = source.read(source.items, i);
        std::optional<std::int64_t> number;
        if (text) {
            if (text->size() > scratch.size()) scratch.resize(text->size());
            number = reading(*text, scratch.data());
        }
        // The buffer starts uninitialised, so a null's slot needs a definite value too.
        values[i] = number.value_or(0);
        nulls += !number;
        byte |= static_cast<unsigned>(number.has_value()) << (i & 7);
        // A bitmap byte is stored once full or at the part's end. For rows 8 to 18, byte 1 is
        // written at row 15 and byte 2 at row 18, with its five unused bits 0.
        if ((i & 7) == 7 || i + 1 == end) {
            validity[i >> 3] = static_cast<unsigned char>(byte);
            byte = 0;
        }
    }
    return nulls;
}

}  // namespace

NumberColumn read_numbers(const TextSource& source, NumberReading reading, std::optional<std::size_t> threads) {
    const std::size_t count = source.count;
    NumberColumn column;
    column.length = static_cast<std::int64_t>(count);
    column.validity = Bytes((count + 7) / 8);
    column.values = Bytes(count * sizeof(std::int64_t));
    const std::size_t parts = part_count(count, threads, source.home);
    // One counter a part, so threads never add to a shared total; they are summed after the split.
    std::vector<std::int64_t> nulls(parts);
    // The 8 makes parts begin at multiples of 8, as read_part requires; otherwise two threads
    // could overwrite each other's bits in one byte.
    split_parts(parts, count, 8,
                [&source, reading, &column, &nulls](std::size_t part, std::size_t begin, std::size_t end) {
                    nulls[part] = read_part(source, reading, begin, end, column);
                });
    for (const std::int64_t part_nulls : nulls) column.null_count += part_nulls;
    return column;
}

// ---- texts of numbers -----------------------------------------------------------

namespace {

constexpr Form kNoForm{Form::Kind::none, 0};

// This range is also what makes the later casts to uint32 lossless and nine digits enough.
bool is_rut_number(std::int64_t number) noexcept { return number >= kLeastRutNumber && number <= kMostRutNumber; }

// The digits of `number` (at most nine) written at `out`; their count.
std::size_t write_digits(std::int64_t number, char* out) noexcept {
    // Digits come out last first, 305 as 5, 0, 3, and are then reversed into `out`. Zero would
    // write nothing, but is_rut_number has already refused it.
    std::array<char, 9> digits;
    std::size_t count = 0;
    for (auto rest = static_cast<std::uint32_t>(number); rest != 0; rest /= 10)
        digits[count++] = static_cast<char>('0' + rest % 10);
    std::reverse_copy(digits.begin(), digits.begin() + static_cast<std::ptrdiff_t>(count), out);
    return count;
}

// FormRows carries a single pointer, so the two sources travel together in this struct, which
// lives on join_ruts's stack while write_forms runs.
struct JoinRows {
    const NumberSource* numbers;
    const TextSource* verifiers;
};

}  // namespace

TextColumn rut_check_digits(const NumberSource& numbers, std::optional<std::size_t> threads) {
    const FormRows rows{&numbers,
                        [](const void* source, std::size_t index, char* out) noexcept {
                            const auto& from = *static_cast<const NumberSource*>(source);
                            const std::optional<std::int64_t> number = from.read(from.items, index);
                            // Tested before the cast, which would wrap a negative or oversized
                            // number into another one.
                            if (!number || !is_rut_number(*number)) return kNoForm;
                            out[0] = compute_verifier(static_cast<std::uint32_t>(*number));
                            return Form{Form::Kind::text, 1};
                        },
                        numbers.count, 1};
    return write_forms(rows, threads);
}

TextColumn join_ruts(const NumberSource& numbers, const TextSource& verifiers, std::optional<std::size_t> threads) {
    const JoinRows join{&numbers, &verifiers};
    const FormRows rows{&join,
                        [](const void* source, std::size_t index, char* out) noexcept {
                            const auto& pair = *static_cast<const JoinRows*>(source);
                            const std::optional<std::int64_t> number = pair.numbers->read(pair.numbers->items, index);
                            // The number is judged first, so a row without a usable one never has
                            // its verifier text read.
                            if (!number || !is_rut_number(*number)) return kNoForm;
                            const std::optional<std::string_view> typed =
                                pair.verifiers->read(pair.verifiers->items, index);
                            if (!typed) return kNoForm;
                            const std::string_view trimmed = unicode_trim(*typed);
                            const char verifier = compute_verifier(static_cast<std::uint32_t>(*number));
                            // The size test protects trimmed[0] from an empty text and refuses any
                            // character of more than one byte.
                            if (trimmed.size() != 1 || ascii_upper(trimmed[0]) != verifier) return kNoForm;
                            // For 12345678 and " 5 ", eight digits are written, then the verifier:
                            // "123456785", size 9. Nine digits and a verifier just fill the 10
                            // bytes reserved for a row.
                            const std::size_t digits = write_digits(*number, out);
                            out[digits] = verifier;
                            return Form{Form::Kind::text, digits + 1};
                        },
                        numbers.count, 10, verifiers.home};
    return write_forms(rows, threads);
}

// ---- the Arrow export -------------------------------------------------------

arrow::ArrowSchema number_column_schema() noexcept { return flat_column_schema("l"); }

arrow::ArrowArray export_number_column(NumberColumn column) {
    return export_column<2>(std::move(column), [](const NumberColumn& held) {
        // With no nulls the validity pointer is left null, which Arrow reads as every item
        // present.
        return std::array<const void*, 2>{held.null_count != 0 ? held.validity.data() : nullptr, held.values.data()};
    });
}

}  // namespace tallador
