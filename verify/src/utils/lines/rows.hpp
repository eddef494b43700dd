// How the lines of an input hold their RUTs, the one reading of rows that
// `validate` (RutLineReader) and `normalize` (RutLineNormalizer) share: the
// whole line, or one field of CSV rows (csv_row.hpp) or of JSON objects
// (json_row.hpp), the first non-blank line deciding which: a line that
// starts with "{" begins JSON objects; any other is the header of CSV rows,
// which names the columns and, when no delimiter is chosen, tells it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "utils/lines/column.hpp"
#include "utils/lines/csv_row.hpp"
#include "utils/lines/finding.hpp"
#include "utils/lines/json_row.hpp"
#include "utils/rut/written.hpp"

namespace tallador {

class RowShape {
public:
    enum class Shape : std::uint8_t { undecided, whole, csv, jsonl };

    explicit RowShape(ColumnChoice column) noexcept
        : column_(column), shape_(column.whole_line() ? Shape::whole : Shape::undecided) {}

    // Reads a non-blank UTF-8 line: the first one of rows decides the shape.
    // A CSV header that does not name the column (unnamed) stops the shape,
    // which reads no more.  A whole line is found as it is.
    Field read(std::string_view line) {
        if (shape_ != Shape::undecided) [[likely]]
            return field_of(line);
        return decide(line);
    }

    // Whether read(line) gives a value that is a valid RUT, which needs no
    // finding: the lines that a reader passes over on its fast path, once
    // the shape is decided.
    bool usual(std::string_view line) {
        const Field field = read(line);
        return field.read == FieldRead::found && is_valid_rut_text(field.value);
    }

    // The finding of a line whose read() found no value nor the header.
    static Finding finding(std::uint64_t number, std::string_view line, const Field& field);

    Shape shape() const noexcept { return shape_; }
    bool decided() const noexcept { return shape_ != Shape::undecided; }
    bool stopped() const noexcept { return stopped_; }
    const ColumnChoice& column() const noexcept { return column_; }

    // The delimiter of CSV rows, once the header has told it.
    char delimiter() const noexcept { return delimiter_; }

    std::string describe(const Finding& finding, std::size_t max_line) const {
        return describe_finding(finding, column_, shape_ == Shape::jsonl, max_line);
    }

private:
    // The field of a line once the shape is decided.  Inline, as the fast path reads every line through it.
    Field field_of(std::string_view line) {
        if (shape_ == Shape::csv) return csv_field(line, csv_index_, delimiter_, scratch_);
        if (shape_ == Shape::jsonl) return json_.read(line, column_);
        return {FieldRead::found, line, line};
    }
    Field decide(std::string_view line);

    ColumnChoice column_;
    Shape shape_;
    bool stopped_ = false;
    char delimiter_ = ',';
    std::size_t csv_index_ = 0;
    std::string scratch_;
    JsonRowReader json_;
};

}  // namespace tallador
