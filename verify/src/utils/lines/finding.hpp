// What the line readers hand on about a line (a finding), and its reason
// in words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "utils/lines/column.hpp"

namespace tallador {

// A line a reader hands on: for RutLineReader one that is not a valid RUT or
// holds none, for TextLineReader every non-blank line.
struct Finding {
    enum class Kind : std::uint8_t {
        invalid_rut,    // `text` is the RUT as read: the line, or its field
        not_utf8,       // `text` is the line; `at` is the 0-based offset of its first bad byte
        too_long,       // `text` is the line's first characters and "..."
        no_field,       // the row has no such column or member; `text` is the line
        missing_value,  // the field is empty, or the member "" or null; `text` is the line
        malformed,  // the row is not a CSV record (`at`: where it breaks off) or not a JSON object; `text` is the line
        not_text,   // the member holds no text nor digits; `text` is the line, `at` where the member's value starts
        no_header_column,  // the CSV header does not name the column; `text` is the header
        text,              // a line of TextLineReader, UTF-8; `text` is the line
    };

    std::uint64_t line;
    Kind kind;
    std::string text;
    std::size_t at = 0;
};

// The reason for a finding, in words ("the line is not UTF-8: byte 0xE9 at
// column 4 does not decode"); empty for an invalid RUT, whose reason is the
// RUT check's to give, and for a line of text.  `column` and `json` say
// which field a row finding is about.
std::string describe_finding(const Finding& finding, const ColumnChoice& column, bool json, std::size_t max_line);

}  // namespace tallador
