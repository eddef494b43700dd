// Lines of written RUTs, as the command line's `validate` reads them from a
// file or a pipe: one RUT a line, or one column of CSV or JSON-lines rows.
//
// The reader is fed blocks of bytes and checks every complete line of each
// block: a byte-order mark at the start of the input is skipped, a line ends
// at "\n" with an optional "\r" before it, and lines that are blank once
// trimmed are skipped.  Each line that cannot be taken as a valid RUT is kept
// as a Finding with its 1-based line number; everything else leaves no trace,
// so a block of valid lines costs a scan and one check each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallador {

// The byte offset of the first byte of `text` that is not part of a well-formed
// UTF-8 character (overlong forms, surrogates and code points above U+10FFFF
// included), or npos when the whole text is UTF-8.
std::size_t utf8_error_at(std::string_view text) noexcept;

// Where a line holds its RUT.  Neither a number nor a name: the whole line.
// A number (1-based) or a name: a column of CSV rows, whose first line is the
// header that names the columns, or a member of JSON objects, one a line; the
// first non-blank line tells which (a JSON object starts with "{").
struct ColumnChoice {
    std::size_t number = 0;
    std::string_view name;

    bool whole_line() const noexcept { return number == 0 && name.empty(); }
};

// How a field of one row was read.
enum class FieldRead : std::uint8_t { found, missing, malformed, not_text };

// Field `index` (0-based) of a CSV row: fields are separated by commas; a
// field in double quotes may hold commas and doubled quotes.  The text goes
// into `field` (a view into `row`, or into `scratch` when unquoting changed it).
FieldRead csv_field(std::string_view row, std::size_t index, std::string& scratch, std::string_view& field);

// The 0-based index of the header field equal to `name`, or npos.
std::size_t csv_column_of(std::string_view header, std::string_view name, std::string& scratch);

// The value of a member of the JSON object `row`: the one keyed `column.name`,
// or else the `column.number`-th.  A string value is unescaped; a number,
// true, false or null is its token as written; an object or array is not_text.
FieldRead json_field(std::string_view row, const ColumnChoice& column, std::string& scratch, std::string_view& field);

// A line that is not a valid RUT, or that holds none.
struct Finding {
    enum class Kind : std::uint8_t {
        invalid_rut,       // `text` is the RUT as read: the line, or its field
        not_utf8,          // `text` is the line; `at` is the 0-based offset of its first bad byte
        no_field,          // the row has no such column or member; `text` is the line
        malformed,         // the row is not a CSV record or not a JSON object; `text` is the line
        not_text,          // the member is an object or an array; `text` is the line
        no_header_column,  // the CSV header does not name the column; `text` is the header
    };

    std::uint64_t line;
    Kind kind;
    std::string text;
    std::size_t at = 0;
};

class RutLineReader {
public:
    explicit RutLineReader(ColumnChoice column) noexcept
        : column_(column), shape_(column.whole_line() ? Shape::whole : Shape::undecided) {}

    // Checks every complete line of `block` and, when `last`, the unended
    // line at its end; appends a Finding for each line that is not a valid
    // RUT.  Returns the number of bytes used: the unended rest of a block that
    // is not the last must be fed again, at the front of the next block.
    std::size_t read(std::string_view block, bool last, std::vector<Finding>& findings);

    // True once the header lacks the chosen column: no later line can be read.
    bool stopped() const noexcept { return stopped_; }

    std::uint64_t lines() const noexcept { return line_; }

    // The reason for a finding of this reader, in words ("the line is not
    // UTF-8: byte 0xE9 at column 4 does not decode"); empty for an invalid
    // RUT, whose reason is the RUT check's to give.
    std::string describe(const Finding& finding) const;

private:
    enum class Shape : std::uint8_t { undecided, whole, csv, jsonl };

    void read_line(std::string_view line, std::vector<Finding>& findings);
    void read_row(std::string_view line, std::vector<Finding>& findings);

    ColumnChoice column_;
    Shape shape_;
    std::size_t csv_index_ = 0;
    std::uint64_t line_ = 0;
    bool started_ = false;
    bool stopped_ = false;
    std::string scratch_;
};

}  // namespace tallador
