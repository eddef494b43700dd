// Which field of a row holds the RUT, and what the readers of CSV and JSON
// rows (csv_row.hpp, json_row.hpp) found there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tallador {

// Where a line holds its RUT.  Neither a number nor a name: the whole line.
// A number (1-based) or a name: a column of CSV rows, whose first line is the
// header that names the columns, or a member of JSON objects, one a line; the
// first non-blank line tells which (a JSON object starts with "{").
struct ColumnChoice {
    std::size_t number = 0;
    std::string_view name{};  // an initialiser, so that {.number = 1} leaves it out without a warning
    char delimiter = '\0';    // between CSV fields; '\0': the header tells (rows.hpp)

    bool whole_line() const noexcept { return number == 0 && name.empty(); }
};

// How the field of one row was read.
enum class FieldRead : std::uint8_t {
    found,      // `value` is the text
    empty,      // an empty field, an empty string or a JSON null: a missing value
    missing,    // the row has no such column or member
    malformed,  // the line is not a CSV record or not a JSON object
    not_text,   // the member holds an object, an array, true, false or a number not written in digits alone
    header,     // the line is the CSV header, which holds no RUT
    unnamed,    // the line is a CSV header that does not name the column
};

struct Field {
    FieldRead read = FieldRead::missing;
    std::string_view value;  // found: the text, unquoted or unescaped
    std::string_view raw;    // found, empty, not_text: the field as it lies in the row
    std::size_t at = 0;      // malformed CSV: where the record breaks off; not_text: where the value starts
};

}  // namespace tallador
