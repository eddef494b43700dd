#include "utils/write/rut_rows.hpp"

#include <array>
#include <cstring>

namespace tallador {
namespace {

// "00" to "99", so that digits are written two at a time.
constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Writes the decimal digits of `value` so that they end at `end`; returns their start.
char* digits_ending_at(char* end, std::uint32_t value) noexcept {
    while (value >= 100) {
        end -= 2;
        std::memcpy(end, &kDigitPairs[2 * (value % 100)], 2);
        value /= 100;
    }
    if (value >= 10) {
        end -= 2;
        std::memcpy(end, &kDigitPairs[2 * value], 2);
    } else {
        *--end = static_cast<char>('0' + value);
    }
    return end;
}

// As digits_ending_at, with a dot between groups of three digits from the right.
char* dotted_digits_ending_at(char* end, std::uint32_t value) noexcept {
    while (value >= 1000) {
        const std::uint32_t group = value % 1000;
        value /= 1000;
        end -= 3;
        end[0] = static_cast<char>('0' + group / 100);
        std::memcpy(end + 1, &kDigitPairs[2 * (group % 100)], 2);
        *--end = '.';
    }
    return digits_ending_at(end, value);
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
    const char* start = dotted ? dotted_digits_ending_at(end, value) : digits_ending_at(end, value);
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
    const char* start = digits_ending_at(end, value);
    const auto length = static_cast<std::size_t>(end - start);
    std::memcpy(out, start, length);
    return out + length;
}

template <RowFormat format, bool dotted>
char* write_all(char* out, std::span<const GeneratedRut> ruts) noexcept {
    for (const GeneratedRut& rut : ruts) {
        if constexpr (format == RowFormat::Plain) {
            out = write_rut<dotted>(out, rut.correlative, rut.verifier);
            *out++ = '\n';
        } else if constexpr (format == RowFormat::Csv) {
            out = write_rut<dotted>(out, rut.correlative, rut.verifier);
            *out++ = ',';
            out = write_number(out, rut.correlative);
            *out++ = ',';
            *out++ = rut.verifier;
            *out++ = '\n';
        } else {
            out = append(out, rows::kJsonRut);
            out = write_rut<dotted>(out, rut.correlative, rut.verifier);
            out = append(out, rows::kJsonCorrelative);
            out = write_number(out, rut.correlative);
            out = append(out, rows::kJsonVerifier);
            *out++ = rut.verifier;
            out = append(out, rows::kJsonEnd);
        }
    }
    return out;
}

template <RowFormat format>
char* write_in(char* out, std::span<const GeneratedRut> ruts, bool dotted) noexcept {
    return dotted ? write_all<format, true>(out, ruts) : write_all<format, false>(out, ruts);
}

}  // namespace

std::optional<RowFormat> row_format_named(std::string_view name) noexcept {
    if (name == "plain") return RowFormat::Plain;
    if (name == "csv") return RowFormat::Csv;
    if (name == "jsonl") return RowFormat::Jsonl;
    return std::nullopt;
}

char* write_rows(char* out, std::span<const GeneratedRut> ruts, RowStyle style) noexcept {
    switch (style.format) {
        case RowFormat::Plain:
            return write_in<RowFormat::Plain>(out, ruts, style.dotted);
        case RowFormat::Csv:
            return write_in<RowFormat::Csv>(out, ruts, style.dotted);
        case RowFormat::Jsonl:
            break;
    }
    return write_in<RowFormat::Jsonl>(out, ruts, style.dotted);
}

}  // namespace tallador
