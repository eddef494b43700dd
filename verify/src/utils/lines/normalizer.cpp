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
    while (!rows_.stopped() && lines_.next(block, last, used, line)) rewrite(line, findings);
    if (!rows_.stopped()) out.append(copied_, block.data() + used);
    return used;
}

void RutLineNormalizer::rewrite(const Line& line, std::vector<Finding>& findings) {
    if (line.kind != Line::Kind::text) [[unlikely]] {
        // Its bytes go out as they came, with the rest of the block.
        const Finding::Kind kind = line.kind == Line::Kind::not_utf8 ? Finding::Kind::not_utf8 : Finding::Kind::too_long;
        findings.push_back({line.number, kind, std::string(line.text), line.at});
        return;
    }
    if (rows_.shape() == RowShape::Shape::whole) [[likely]] {
        replace(line.text, line.text, line.number, findings);  // what rows_.read() finds of a whole line
        return;
    }
    const Field field = rows_.read(line.text);
    if (field.read == FieldRead::found) {
        replace(field.raw, field.value, line.number, findings);
    } else if (field.read != FieldRead::header) {
        // The line goes out as it came; before a header without the column,
        // what came before it, so that the output does not depend on the blocks.
        if (rows_.stopped()) out_->append(copied_, line.text.data());
        findings.push_back(RowShape::finding(line.number, line.text, field));
    }
}

// Whether the form written from `start` on holds the delimiter, and needs
// quotes: a form is made of digits, "K", "." and "-", and a delimiter is no
// letter nor digit.
bool RutLineNormalizer::holds_delimiter(const std::string& out, std::size_t start) const noexcept {
    const char delimiter = rows_.delimiter();
    return (delimiter == '.' || delimiter == '-') && out.find(delimiter, start) != std::string::npos;
}

// The line's field, when it is a valid RUT, replaced by its form: the
// bytes before it go out as they came.  `raw` is the field as written and
// `value` what it holds (unquoted, unescaped).
void RutLineNormalizer::replace(std::string_view raw, std::string_view value, std::uint64_t line,
                                std::vector<Finding>& findings) {
    std::string& out = *out_;
    const std::size_t before = out.size();
    out.append(copied_, raw.data());
    const bool json = rows_.shape() == RowShape::Shape::jsonl;
    if (json) out += '"';
    const std::size_t start = out.size();
    if (!append_rut_form(value, form_, compact_, out)) [[unlikely]] {
        out.resize(before);  // the field stays, and goes out with the bytes after it
        findings.push_back({line, Finding::Kind::invalid_rut, std::string(value)});
        return;
    }
    if (json) {
        out += '"';
    } else if (rows_.shape() == RowShape::Shape::csv && holds_delimiter(out, start)) [[unlikely]] {
        out.insert(start, 1, '"');
        out += '"';
    }
    copied_ = raw.data() + raw.size();
}

}  // namespace tallador
