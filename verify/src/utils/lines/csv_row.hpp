// CSV rows as the command line reads them: each line is one record, its
// fields separated by one delimiter.  A field that starts with a double
// quote is quoted: it may hold the delimiter and doubled quotes, and closes
// on its line, followed by the delimiter or the line's end; a quote within
// a field that does not start with one is a character of it, as Python's
// csv module reads it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "utils/lines/column.hpp"

namespace tallador {

// Field `index` (0-based) of the record `row`: found, empty, missing, or
// malformed when any field of the row breaks off (a quoted field that does
// not close on the line, or text after its closing quote), `at` then the
// offset of that quote or that text.  `value` is a view into `row`, or into
// `scratch` when unquoting changed it.
Field csv_field(std::string_view row, std::size_t index, char delimiter, std::string& scratch);

// The 0-based index of the first field of `header` equal to `name`; npos
// when none is, or when the header is no record.
std::size_t csv_column_of(std::string_view header, std::string_view name, char delimiter, std::string& scratch);

// The delimiters a header may tell when none is chosen, in the order they are tried.
inline constexpr char kHeaderDelimiters[] = {',', ';', '\t'};

// The delimiter of the rows under `header` and the 0-based index of the
// column (npos: the header does not name it).  Without a chosen delimiter,
// the header tells: the first of kHeaderDelimiters with which a header field
// is the column's name or, for a column number, with which the header is a
// record of more than one field; "," when none is.
struct CsvColumn {
    char delimiter;
    std::size_t index;
};
CsvColumn csv_column(std::string_view header, const ColumnChoice& column, std::string& scratch);

}  // namespace tallador
