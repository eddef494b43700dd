// Generated RUTs written as text rows, one line each, in one of three
// formats (the rut column as "12345678-5", or dotted "12.345.678-5"):
//   Plain  12345678-5
//   Csv    12345678-5,12345678,5           after the header kCsvHeader
//   Jsonl  {"rut": "12345678-5", "correlative": 12345678, "verifier": "5"}
// Every row ends in "\n"; the text is ASCII.  A row takes at most
// kMaxRowBytes bytes, so a buffer of rows.size() * kMaxRowBytes holds any
// batch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "utils/rut/generator.hpp"

namespace tallador {

enum class RowFormat { Plain, Csv, Jsonl };

struct RowStyle {
    RowFormat format;
    bool dotted;
};

// The format named "plain", "csv" or "jsonl"; nullopt for any other name.
std::optional<RowFormat> row_format_named(std::string_view name) noexcept;

inline constexpr std::string_view kCsvHeader = "rut,correlative,verifier\n";

// The text that precedes the rows of a format: the csv header, or nothing.
constexpr std::string_view row_header(RowFormat format) noexcept {
    return format == RowFormat::Csv ? kCsvHeader : std::string_view{};
}

namespace rows {
inline constexpr std::string_view kJsonRut = "{\"rut\": \"";
inline constexpr std::string_view kJsonCorrelative = "\", \"correlative\": ";
inline constexpr std::string_view kJsonVerifier = ", \"verifier\": \"";
inline constexpr std::string_view kJsonEnd = "\"}\n";
// "2.147.483.647-K": the longest rut column, ten digits, three dots, the hyphen, the verifier.
inline constexpr std::size_t kMaxRutBytes = 15;
inline constexpr std::size_t kMaxNumberBytes = 10;
}  // namespace rows

// The longest row of any format: a jsonl row of a dotted ten-digit RUT.
inline constexpr std::size_t kMaxRowBytes = rows::kJsonRut.size() + rows::kMaxRutBytes + rows::kJsonCorrelative.size() +
                                            rows::kMaxNumberBytes + rows::kJsonVerifier.size() + 1 +
                                            rows::kJsonEnd.size();

// Writes the rows of `ruts` from `out` on, which has room for
// ruts.size() * kMaxRowBytes bytes; returns the end of what was written.
char* write_rows(char* out, std::span<const DrawnRut> ruts, RowStyle style) noexcept;

}  // namespace tallador
