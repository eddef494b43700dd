/*
 * Fixes the shape on the first row, which for JSON is already data and for CSV only the header,
 * and maps failed reads to findings.
 */
#include "utils/lines/rows.hpp"

#include "utils/lines/csv_row.hpp"
#include "utils/text/clean.hpp"

namespace tallador {

Finding RowShape::finding(std::uint64_t number, std::string_view line, const Field& field) {
    Finding::Kind kind = Finding::Kind::malformed;
    switch (field.read) {
        case FieldRead::empty: kind = Finding::Kind::missing_value; break;
        case FieldRead::missing: kind = Finding::Kind::no_field; break;
        case FieldRead::not_text: kind = Finding::Kind::not_text; break;
        case FieldRead::unnamed: kind = Finding::Kind::no_header_column; break;
        case FieldRead::found:
        case FieldRead::header:
        case FieldRead::malformed: break;
    }
    return {number, kind, std::string(line), field.at};
}

Field RowShape::decide(std::string_view line) {
    // Needs a non-blank line, so that the trimmed text has a front; blanks before the brace do not
    // matter.
    if (unicode_trim(line).front() == '{') {
        shape_ = Shape::jsonl;
        return json_.read(line, column_);
    }
    shape_ = Shape::csv;
    const CsvColumn column = csv_column(line, column_, scratch_);
    delimiter_ = column.delimiter;
    csv_index_ = column.index;
    Field header;
    header.read = FieldRead::header;
    if (csv_index_ == std::string_view::npos) {
        header.read = FieldRead::unnamed;
        // The shape is already csv, so a later read() would go on with the npos index: callers
        // test stopped() first.
        stopped_ = true;
    }
    return header;
}

}  // namespace tallador
