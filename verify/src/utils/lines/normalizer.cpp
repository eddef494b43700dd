#include "utils/lines/normalizer.hpp"

#include <cstring>

#include "utils/text/clean.hpp"

namespace tallador {

namespace {

// Bytes gathered on the stack and appended to the output a run at a time,
// so that the short copies of the fast path cost no call and no test of
// the string's capacity each.
class StagedOutput {
public:
    // The most bytes room() gives; a copy of up to kShortCopy bytes is made in place.
    static constexpr std::size_t kRoom = 64;
    static constexpr std::size_t kShortCopy = 16;

    // `end` is where the bytes that append() may be given end: a short copy
    // reads kShortCopy bytes where that many lie before it.
    StagedOutput(std::string& out, const char* end) noexcept : out_(out), end_(end) {}

    // Where the next kRoom bytes may be written; commit() keeps them.
    [[gnu::always_inline]] char* room() {
        if (at_ + kRoom > sizeof(buffer_)) [[unlikely]]
            flush();
        return buffer_ + at_;
    }
    void commit(std::size_t size) noexcept { at_ += size; }

    [[gnu::always_inline]] void append(const char* from, std::size_t size) {
        if (size <= kShortCopy && end_ - from >= static_cast<std::ptrdiff_t>(kShortCopy)) [[likely]] {
            std::memcpy(room(), from, kShortCopy);
            at_ += size;
            return;
        }
        append_rest(from, size);
    }

    void flush() {
        out_.append(buffer_, at_);
        at_ = 0;
    }

private:
    [[gnu::noinline]] void append_rest(const char* from, std::size_t size) {
        flush();
        out_.append(from, size);
    }

    std::string& out_;
    const char* end_;
    std::size_t at_ = 0;
    char buffer_[4096];
};

}  // namespace

std::size_t RutLineNormalizer::read(std::string_view block, bool last, std::vector<Finding>& findings,
                                    std::string& out) {
    copied_ = block.data();
    out_ = &out;
    lines_.begin(block);
    std::size_t used = 0;
    Line line;
    while (!rows_.stopped()) {
        pass_usual(block, used);
        if (!lines_.next(block, last, used, line)) break;
        rewrite(line, findings);
    }
    if (!rows_.stopped()) out.append(copied_, block.data() + used);
    return used;
}

// Whether the fast path leaves every line to the plain one: asked to, or a
// CSV form that may hold the delimiter, and so need quotes, which the plain
// path decides.
bool RutLineNormalizer::declines_usual() const noexcept {
    if (path_ == NormalizerPath::plain || !rows_.decided()) return true;
    const char delimiter = rows_.delimiter();
    return rows_.shape() == RowShape::Shape::csv && form_ != RutForm::canonical &&
           (delimiter == '.' || delimiter == '-');
}

// The usual lines from `used` on, each rewritten as replace() would, by
// one loop for each form and shape, whose tests are then constants.
void RutLineNormalizer::pass_usual(std::string_view block, std::size_t& used) {
    if (declines_usual()) return;
    const auto by_shape = [&]<RutForm form>() {
        switch (rows_.shape()) {
            case RowShape::Shape::whole: return pass_usual_as<form, RowShape::Shape::whole>(block, used);
            case RowShape::Shape::csv: return pass_usual_as<form, RowShape::Shape::csv>(block, used);
            case RowShape::Shape::jsonl: return pass_usual_as<form, RowShape::Shape::jsonl>(block, used);
            case RowShape::Shape::undecided: return;
        }
    };
    switch (form_) {
        case RutForm::canonical: return by_shape.template operator()<RutForm::canonical>();
        case RutForm::dotted: return by_shape.template operator()<RutForm::dotted>();
        case RutForm::hyphen: return by_shape.template operator()<RutForm::hyphen>();
    }
}

// The bytes before the value as they came, then the form (in quotes for
// JSON).  A whole line goes out with its newline, so that the next one has
// no bytes before it to copy.
template <RutForm form, RowShape::Shape shape>
void RutLineNormalizer::pass_usual_as(std::string_view block, std::size_t& used) {
    StagedOutput staged(*out_, block.data() + block.size());
    constexpr bool json = shape == RowShape::Shape::jsonl;
    constexpr bool whole = shape == RowShape::Shape::whole;
    const auto write = [&](std::string_view raw, std::string_view value) __attribute__((always_inline)) {
        char written[kRutFormRoom];
        const std::size_t size = usual_rut_form_into(value, form, written);
        if (size == 0) return false;
        if (copied_ != raw.data()) staged.append(copied_, static_cast<std::size_t>(raw.data() - copied_));
        char* to = staged.room();
        if constexpr (json) to[0] = '"';
        std::memcpy(to + json, written, 16);
        if constexpr (json) to[1 + size] = '"';
        if constexpr (whole) to[size] = '\n';  // pass_usual hands on lines ended by "\n" alone
        staged.commit(size + 2 * json + whole);
        copied_ = raw.data() + raw.size() + whole;
        return true;
    };
    lines_.pass_usual(block, used, [&](std::string_view text) __attribute__((always_inline)) {
        if constexpr (whole) {
            return write(text, text);
        } else {
            const Field field = rows_.read(text);
            return field.read == FieldRead::found && write(field.raw, field.value);
        }
    });
    staged.flush();
}

void RutLineNormalizer::rewrite(const Line& line, std::vector<Finding>& findings) {
    if (line.kind != Line::Kind::text) [[unlikely]] {
        // Its bytes go out as they came, with the rest of the block.
        const Finding::Kind kind =
            line.kind == Line::Kind::not_utf8 ? Finding::Kind::not_utf8 : Finding::Kind::too_long;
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
