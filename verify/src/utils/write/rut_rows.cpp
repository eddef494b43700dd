/*
 * Turns generated RUTs into text rows in the caller's buffer. write_rows maps the run-time format
 * and dotted flag to one instance of write_all, so the loop over the rows tests neither. Each
 * helper takes the place to write at and returns the end of what it wrote, which the next one
 * continues from. Numbers are built backwards in a small local array, then copied forward to the
 * output.
 */
#include "utils/write/rut_rows.hpp"

#include <array>
#include <cstring>

#include "utils/write/decimal.hpp"

namespace tallador {
namespace {

// As decimal_ending_at, with a dot between groups of three digits from the right.
char* dotted_digits_ending_at(char* end, std::uint32_t value) noexcept {
    // 1234567 puts down "567" and a dot, then "234" and a dot, and leaves 1 for the last call:
    // "1.234.567". Zeros inside a group are kept, so 1000005 gives "1.000.005".
    while (value >= 1000) {
        const std::uint32_t group = value % 1000;
        value /= 1000;
        end -= 3;
        end[0] = static_cast<char>('0' + group / 100);
        write_digit_pair(end + 1, group % 100);
        *--end = '.';
    }
    return decimal_ending_at(end, value);
}

char* append(char* out, std::string_view text) noexcept {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// The digits of `value`, dotted or not, then "-" and `verifier`.
template <bool dotted>
char* write_rut(char* out, std::uint32_t value, char verifier) noexcept {
    char digits[rows::kMaxRutBytes];
    char* const end = digits + sizeof digits;
    const char* start = dotted ? dotted_digits_ending_at(end, value) : decimal_ending_at(end, value);
    const auto length = static_cast<std::size_t>(end - start);
    std::memcpy(out, start, length);
    out += length;
    *out++ = '-';
    *out++ = verifier;
    return out;
}

char* write_number(char* out, std::uint32_t value) noexcept {
    char digits[rows::kMaxNumberBytes];
    char* const end = digits + sizeof digits;
    const char* start = decimal_ending_at(end, value);
    const auto length = static_cast<std::size_t>(end - start);
    std::memcpy(out, start, length);
    return out + length;
}

template <RowFormat format, bool dotted>
char* write_all(char* out, std::span<const DrawnRut> ruts) noexcept {
    // An empty span returns `out` unchanged; neither the csv header nor a closing NUL is written
    // here.
    for (const DrawnRut& rut : ruts) {
        if constexpr (format == RowFormat::Plain) {
            out = write_rut<dotted>(out, rut.correlative, rut.verifier);
            *out++ = '\n';
        } else if constexpr (format == RowFormat::Csv) {
            out = write_rut<dotted>(out, rut.correlative, rut.verifier);
            *out++ = ',';
            // Undotted even when the rut column is dotted: "12.345.678-5,12345678,5".
            out = write_number(out, rut.correlative);
            *out++ = ',';
            *out++ = rut.verifier;
            *out++ = '\n';
        } else {
            out = append(out, rows::kJsonRut);
            out = write_rut<dotted>(out, rut.correlative, rut.verifier);
            out = append(out, rows::kJsonCorrelative);
            // Stands unquoted in the row, so dots here would break the JSON number.
            out = write_number(out, rut.correlative);
            out = append(out, rows::kJsonVerifier);
            *out++ = rut.verifier;
            out = append(out, rows::kJsonEnd);
        }
    }
    return out;
}

template <RowFormat format>
char* write_in(char* out, std::span<const DrawnRut> ruts, bool dotted) noexcept {
    return dotted ? write_all<format, true>(out, ruts) : write_all<format, false>(out, ruts);
}

}  // namespace

// The match is exact: "CSV" or an empty name gives nullopt.
std::optional<RowFormat> row_format_named(std::string_view name) noexcept {
    if (name == "plain") return RowFormat::Plain;
    if (name == "csv") return RowFormat::Csv;
    if (name == "jsonl") return RowFormat::Jsonl;
    return std::nullopt;
}

char* write_rows(char* out, std::span<const DrawnRut> ruts, RowStyle style) noexcept {
    switch (style.format) {
        case RowFormat::Plain: return write_in<RowFormat::Plain>(out, ruts, style.dotted);
        case RowFormat::Csv: return write_in<RowFormat::Csv>(out, ruts, style.dotted);
        // Leaves the switch for the return below, so that every path returns a pointer.
        case RowFormat::Jsonl: break;
    }
    return write_in<RowFormat::Jsonl>(out, ruts, style.dotted);
}

}  // namespace tallador
