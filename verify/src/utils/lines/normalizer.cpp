#include "utils/lines/normalizer.hpp"

#include "utils/text/clean.hpp"

namespace tallador {

std::size_t RutLineNormalizer::read(std::string_view block, bool last, std::vector<Finding>& findings,
                                    std::string& out) {
    copied_ = block.data();
    out_ = &out;
    lines_.begin(block);
    std::size_t used = 0;
    Line line;
    while (!stopped_ && lines_.next(block, last, used, line)) rewrite(line, findings);
    if (!stopped_) out.append(copied_, block.data() + used);
    return used;
}

void RutLineNormalizer::rewrite(const Line& line, std::vector<Finding>& findings) {
    if (line.kind != Line::Kind::text) [[unlikely]] {
        // Its bytes go out as they came, with the rest of the block.
        const Finding::Kind kind = line.kind == Line::Kind::not_utf8 ? Finding::Kind::not_utf8 : Finding::Kind::too_long;
        findings.push_back({line.number, kind, std::string(line.text), line.at});
        return;
    }
    if (shape_ == Shape::whole) [[likely]] {
        replace(line.text, line.text, line.number, findings);
        return;
    }
    rewrite_row(line, findings);
}

// The line's field, when it is a valid RUT, replaced by its form: the
// bytes before it go out as they came.  `raw` is the field as written and
// `value` what it holds (unquoted, unescaped).
void RutLineNormalizer::replace(std::string_view raw, std::string_view value, std::uint64_t line,
                                std::vector<Finding>& findings) {
    std::string& out = *out_;
    const std::size_t before = out.size();
    out.append(copied_, raw.data());
    if (shape_ == Shape::jsonl) out += '"';
    if (!append_rut_form(value, form_, compact_, out)) [[unlikely]] {
        out.resize(before);  // the field stays, and goes out with the bytes after it
        findings.push_back({line, Finding::Kind::invalid_rut, std::string(value)});
        return;
    }
    if (shape_ == Shape::jsonl) out += '"';
    copied_ = raw.data() + raw.size();
}

// A line of CSV or JSON-lines rows, the first one deciding which.
void RutLineNormalizer::rewrite_row(const Line& line, std::vector<Finding>& findings) {
    if (shape_ == Shape::undecided) {
        if (unicode_trim(line.text).front() != '{') {
            shape_ = Shape::csv;
            csv_index_ = column_.name.empty() ? column_.number - 1 : csv_column_of(line.text, column_.name, scratch_);
            if (csv_index_ == std::string_view::npos) {
                // What came before the header goes out, so the output does not depend on the blocks.
                out_->append(copied_, line.text.data());
                findings.push_back({line.number, Finding::Kind::no_header_column, std::string(line.text)});
                stopped_ = true;
            }
            return;  // the header
        }
        shape_ = Shape::jsonl;
    }
    std::string_view field;
    std::string_view raw;
    const FieldRead read = shape_ == Shape::csv ? csv_field(line.text, csv_index_, scratch_, field, raw)
                                                : json_field(line.text, column_, scratch_, field, raw);
    switch (read) {
        case FieldRead::found:
            replace(raw, field, line.number, findings);
            return;
        case FieldRead::missing:
            findings.push_back({line.number, Finding::Kind::no_field, std::string(line.text)});
            return;
        case FieldRead::malformed:
            findings.push_back({line.number, Finding::Kind::malformed, std::string(line.text)});
            return;
        case FieldRead::not_text:
            findings.push_back({line.number, Finding::Kind::not_text, std::string(line.text)});
            return;
    }
}

}  // namespace tallador
