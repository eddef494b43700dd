#include "utils/lines/line_reader.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "utils/rut/written.hpp"
#include "utils/text/clean.hpp"
#include "utils/text/white_space.hpp"

namespace tallador {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

// Blanks ------------------------------------------------------------------

namespace {

// The blanks of one byte: U+0009..U+000D and U+001C..U+0020.
bool is_narrow_blank(char c) noexcept {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x09 && byte <= 0x0D) || (byte >= 0x1C && byte <= 0x20);
}

// The length of the blank character that `text` starts with, or 0.
std::size_t blank_length(std::string_view text) noexcept {
    if (text.empty()) return 0;
    if (detail::is_ascii_byte(text.front())) return is_narrow_blank(text.front()) ? 1 : 0;
    return wide_white_space_at(text, 0);
}

}  // namespace

[[gnu::cold]] bool detail::blanks_only(std::string_view line) noexcept {
    while (!line.empty()) {
        const std::size_t length = blank_length(line);
        if (length == 0) return false;
        line.remove_prefix(length);
    }
    return true;
}

// Lines --------------------------------------------------------------------

bool LineSplitter::next(std::string_view block, bool last, std::size_t& used, Line& line) {
    for (;;) {
        if (state_ != State::lines) [[unlikely]] {
            const Resumed resumed = resume(block, last, used, line);
            if (resumed != Resumed::in_lines) return resumed == Resumed::taken;
        }
        if (used == block.size()) return false;
        const char* start = block.data() + used;
        const std::size_t left = block.size() - used;
        const char* newline = newlines_.find(start, block.data() + block.size());
        if (newline == nullptr && !last) {
            if (left <= max_line_ + 1) return false;  // it may still end within the bound
            begin_long_line(std::string_view(start, left));
            continue;
        }
        const std::size_t length = newline == nullptr ? left : static_cast<std::size_t>(newline - start);
        used += newline == nullptr ? length : length + 1;
        std::string_view text(start, length);
        if (text.ends_with('\r')) text.remove_suffix(1);
        if (take_line(text, line)) return true;
    }
}

// Out of the usual state: at the start of the input, where a byte-order
// mark may come, or within an over-long line.
[[gnu::cold]] LineSplitter::Resumed LineSplitter::resume(std::string_view block, bool last, std::size_t& used,
                                                         Line& line) {
    const std::string_view rest = block.substr(used);
    switch (state_) {
        case State::start:
            if (rest.size() < kByteOrderMark.size() && !last && kByteOrderMark.starts_with(rest)) return Resumed::wait;
            if (rest.starts_with(kByteOrderMark)) used += kByteOrderMark.size();
            break;
        case State::long_skipped: {
            const std::size_t newline = rest.find('\n');
            used = newline == std::string_view::npos ? block.size() : used + newline + 1;
            if (newline == std::string_view::npos) return Resumed::wait;
            break;
        }
        case State::long_blank:
            if (skip_blanks(block, last, used, line)) return Resumed::taken;
            if (state_ == State::long_blank) return Resumed::wait;
            return Resumed::in_lines;
        case State::lines:
            break;
    }
    state_ = State::lines;
    return Resumed::in_lines;
}

std::string_view LineSplitter::echo(std::string_view line) {
    // A quarter of the bound holds that many characters whatever they are,
    // so the echo does not depend on how much of the line came at once.
    echo_.assign(leading_characters(line, std::min(kEchoCharacters, max_line_ / 4)));
    echo_ += "...";
    return echo_;
}

bool LineSplitter::take_line(std::string_view text, Line& line) {
    ++line_;
    if (is_blank_line(text)) return false;
    line.number = line_;
    line.kind = Line::Kind::text;
    line.text = text;
    const bool checked = text.data() + text.size() <= utf8_until_;
    if (text.size() > max_line_ || (!checked && utf8_error_at(text) != std::string_view::npos)) [[unlikely]] {
        unreadable(line);
    }
    return true;
}

// A line too long, or one that is not UTF-8.
[[gnu::cold]] void LineSplitter::unreadable(Line& line) {
    if (line.text.size() > max_line_) {
        line = {line_, Line::Kind::too_long, echo(line.text)};
        return;
    }
    line.kind = Line::Kind::not_utf8;
    line.at = utf8_error_at(line.text);
}

[[gnu::cold]] void LineSplitter::begin_long_line(std::string_view held) {
    ++line_;
    echo(held);
    state_ = State::long_blank;
}

// Within a line past the bound whose characters have all been blank: takes
// blanks up to the line's end (a blank line after all) or to a character
// that is not blank (then the line is handed on as too long, and its rest
// skipped).  A blank cut short by the end of the block waits for the next.
[[gnu::cold]] bool LineSplitter::skip_blanks(std::string_view block, bool last, std::size_t& used, Line& line) {
    while (used < block.size()) {
        const std::string_view rest = block.substr(used);
        if (rest.front() == '\n') {
            ++used;
            state_ = State::lines;
            return false;
        }
        if (const std::size_t length = blank_length(rest); length != 0) {
            used += length;
            continue;
        }
        if (!last && may_begin_wide_white_space(rest)) return false;
        state_ = State::long_skipped;
        line = {line_, Line::Kind::too_long, echo_};
        return true;
    }
    if (last) state_ = State::lines;
    return false;
}

// CSV ---------------------------------------------------------------------

namespace {

// Reads the field that starts at `p`; leaves `p` at the comma after it or at
// `end`.  False for a quote that is not closed, or text after a closing one.
bool next_csv_field(const char*& p, const char* end, std::string& scratch, std::string_view& field) {
    if (p == end || *p != '"') {
        const char* start = p;
        while (p != end && *p != ',') ++p;
        field = std::string_view(start, static_cast<std::size_t>(p - start));
        return true;
    }
    ++p;
    scratch.clear();
    for (;;) {
        const char* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
        if (quote == nullptr) return false;
        scratch.append(p, quote);
        p = quote + 1;
        if (p != end && *p == '"') {
            scratch.push_back('"');
            ++p;
            continue;
        }
        field = scratch;
        return p == end || *p == ',';
    }
}

}  // namespace

FieldRead csv_field(std::string_view row, std::size_t index, std::string& scratch, std::string_view& field) {
    std::string_view raw;
    return csv_field(row, index, scratch, field, raw);
}

FieldRead csv_field(std::string_view row, std::size_t index, std::string& scratch, std::string_view& field,
                    std::string_view& raw) {
    const char* p = row.data();
    const char* end = p + row.size();
    for (std::size_t at = 0;; ++at) {
        const char* start = p;
        if (!next_csv_field(p, end, scratch, field)) return FieldRead::malformed;
        raw = std::string_view(start, static_cast<std::size_t>(p - start));
        if (at == index) return FieldRead::found;
        if (p == end) return FieldRead::missing;
        ++p;  // the comma
    }
}

std::size_t csv_column_of(std::string_view header, std::string_view name, std::string& scratch) {
    const char* p = header.data();
    const char* end = p + header.size();
    std::string_view field;
    for (std::size_t at = 0;; ++at) {
        if (!next_csv_field(p, end, scratch, field)) return std::string_view::npos;
        if (field == name) return at;
        if (p == end) return std::string_view::npos;
        ++p;
    }
}

// JSON --------------------------------------------------------------------

namespace {

class JsonCursor {
public:
    JsonCursor(std::string_view text) noexcept : p_(text.data()), end_(text.data() + text.size()) {}

    void skip_blanks() noexcept {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n')) ++p_;
    }

    // Takes `c` (after blanks) when it comes next.
    bool take(char c) noexcept {
        skip_blanks();
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }

    const char* position() const noexcept { return p_; }

    bool at(char c) noexcept {
        skip_blanks();
        return p_ != end_ && *p_ == c;
    }

    // A string, unescaped: a view into the text, or into `scratch` when it
    // held an escape.
    bool string(std::string& scratch, std::string_view& value) {
        if (!take('"')) return false;
        const char* start = p_;
        while (p_ != end_ && *p_ != '"' && *p_ != '\\') {
            if (static_cast<unsigned char>(*p_) < 0x20) return false;
            ++p_;
        }
        if (p_ == end_) return false;
        if (*p_ == '"') {
            value = std::string_view(start, static_cast<std::size_t>(p_++ - start));
            return true;
        }
        scratch.assign(start, p_);
        return escaped_rest(scratch, value);
    }

    // A number, true, false or null, as written.
    bool token(std::string_view& value) noexcept {
        skip_blanks();
        const char* start = p_;
        while (p_ != end_ && (std::strchr("+-.eE", *p_) != nullptr || (*p_ >= '0' && *p_ <= '9') ||
                              (*p_ >= 'a' && *p_ <= 'z'))) {
            ++p_;
        }
        value = std::string_view(start, static_cast<std::size_t>(p_ - start));
        return !value.empty();
    }

    // Skips any value, nested objects and arrays included.
    bool skip_value(std::string& scratch) {
        std::string_view ignored;
        if (at('"')) return string(scratch, ignored);
        if (!at('{') && !at('[')) return token(ignored);
        std::size_t depth = 0;
        do {
            skip_blanks();
            if (p_ == end_) return false;
            if (*p_ == '"') {
                if (!string(scratch, ignored)) return false;
                continue;
            }
            if (*p_ == '{' || *p_ == '[') ++depth;
            if (*p_ == '}' || *p_ == ']') --depth;
            ++p_;
        } while (depth != 0);
        return true;
    }

private:
    bool hex4(std::uint32_t& code) noexcept {
        if (end_ - p_ < 4) return false;
        code = 0;
        for (int i = 0; i < 4; ++i, ++p_) {
            const char c = ascii_upper(*p_);
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0) return false;
            code = code << 4 | static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    // The rest of a string from a backslash, into `out`.
    bool escaped_rest(std::string& out, std::string_view& value) {
        while (p_ != end_) {
            const char c = *p_++;
            if (c == '"') {
                value = out;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (p_ == end_) return false;
            const char e = *p_++;
            constexpr std::string_view kFrom = "\"\\/bfnrt", kTo = "\"\\/\b\f\n\r\t";
            if (const std::size_t simple = kFrom.find(e); simple != std::string_view::npos) {
                out.push_back(kTo[simple]);
                continue;
            }
            std::uint32_t code = 0;
            if (e != 'u' || !hex4(code)) return false;
            if (code >= 0xD800 && code < 0xDC00) {  // a high surrogate needs its low half
                std::uint32_t low = 0;
                if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                p_ += 2;
                if (!hex4(low) || low < 0xDC00 || low >= 0xE000) return false;
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else if (code >= 0xDC00 && code < 0xE000) {
                return false;
            }
            append_utf8(out, code);
        }
        return false;
    }

    const char* p_;
    const char* end_;
};

}  // namespace

FieldRead json_field(std::string_view row, const ColumnChoice& column, std::string& scratch, std::string_view& field) {
    std::string_view raw;
    return json_field(row, column, scratch, field, raw);
}

FieldRead json_field(std::string_view row, const ColumnChoice& column, std::string& scratch, std::string_view& field,
                     std::string_view& raw) {
    JsonCursor cursor(row);
    if (!cursor.take('{')) return FieldRead::malformed;
    if (cursor.take('}')) return FieldRead::missing;
    for (std::size_t member = 1;; ++member) {
        std::string_view key;
        if (!cursor.string(scratch, key) || !cursor.take(':')) return FieldRead::malformed;
        const bool wanted = column.name.empty() ? member == column.number : key == column.name;
        if (wanted) {
            if (cursor.at('{') || cursor.at('[')) return FieldRead::not_text;
            cursor.skip_blanks();
            const char* start = cursor.position();
            const bool read = cursor.at('"') ? cursor.string(scratch, field) : cursor.token(field);
            raw = std::string_view(start, static_cast<std::size_t>(cursor.position() - start));
            return read ? FieldRead::found : FieldRead::malformed;
        }
        if (!cursor.skip_value(scratch)) return FieldRead::malformed;
        if (cursor.take('}')) return FieldRead::missing;
        if (!cursor.take(',')) return FieldRead::malformed;
    }
}

// Findings ----------------------------------------------------------------

namespace {

std::string column_words(const ColumnChoice& column, bool json) {
    if (!column.name.empty()) return (json ? "key '" : "column '") + std::string(column.name) + "'";
    return (json ? "member " : "column ") + std::to_string(column.number);
}

}  // namespace

std::string describe_finding(const Finding& finding, const ColumnChoice& column, bool json, std::size_t max_line) {
    switch (finding.kind) {
        case Finding::Kind::invalid_rut:
        case Finding::Kind::text:
            return {};
        case Finding::Kind::not_utf8: {
            static constexpr char kHex[] = "0123456789ABCDEF";
            const auto byte = static_cast<unsigned char>(finding.text[finding.at]);
            return std::string("the line is not UTF-8: byte 0x") + kHex[byte >> 4] + kHex[byte & 15] + " at column " +
                   std::to_string(finding.at + 1) + " does not decode";
        }
        case Finding::Kind::too_long:
            return "the line is too long: more than " + std::to_string(max_line) + " bytes";
        case Finding::Kind::no_field:
            return (json ? "the object has no " : "the row has no ") + column_words(column, json);
        case Finding::Kind::malformed:
            return json ? "the line is not a JSON object" : "the row is not a CSV record: a quoted field is not closed";
        case Finding::Kind::not_text:
            return "the " + column_words(column, true) + " holds an object or an array, not a RUT";
        case Finding::Kind::no_header_column:
            return "the header does not name the " + column_words(column, false);
    }
    return {};
}

// The readers -------------------------------------------------------------

namespace {

// The finding of a line that is not UTF-8 or too long.
[[gnu::cold]] void add_unreadable(const Line& line, std::vector<Finding>& findings) {
    const Finding::Kind kind = line.kind == Line::Kind::not_utf8 ? Finding::Kind::not_utf8 : Finding::Kind::too_long;
    findings.push_back({line.number, kind, std::string(line.text), line.at});
}

}  // namespace

std::size_t RutLineReader::read(std::string_view block, bool last, std::vector<Finding>& findings) {
    lines_.begin(block);
    std::size_t used = 0;
    Line line;
    while (!stopped_) {
        pass_valid(block, used);
        if (!lines_.next(block, last, used, line)) break;
        read_line(line, findings);
    }
    return used;
}

// Passes over the lines that hold a valid RUT where the shape says, which
// need no finding: what read_row would find in them, without a Line each.
void RutLineReader::pass_valid(std::string_view block, std::size_t& used) {
    switch (shape_) {
        case Shape::whole:
            lines_.pass_usual(block, used, [](std::string_view text) { return is_valid_rut_text(text); });
            return;
        case Shape::csv:
            lines_.pass_usual(block, used, [this](std::string_view text) {
                std::string_view field;
                return csv_field(text, csv_index_, scratch_, field) == FieldRead::found && is_valid_rut_text(field);
            });
            return;
        case Shape::jsonl:
            lines_.pass_usual(block, used, [this](std::string_view text) {
                std::string_view field;
                return json_field(text, column_, scratch_, field) == FieldRead::found && is_valid_rut_text(field);
            });
            return;
        case Shape::undecided:
            return;
    }
}

void RutLineReader::read_line(const Line& line, std::vector<Finding>& findings) {
    if (line.kind != Line::Kind::text) [[unlikely]] {
        add_unreadable(line, findings);
        return;
    }
    if (shape_ == Shape::whole) [[likely]] {
        if (!is_valid_rut_text(line.text)) {
            findings.push_back({line.number, Finding::Kind::invalid_rut, std::string(line.text)});
        }
        return;
    }
    read_row(line.text, line.number, findings);
}

// A line of the whole-line, CSV or JSON-lines shape, the first one deciding.
void RutLineReader::read_row(std::string_view line, std::uint64_t number, std::vector<Finding>& findings) {
    if (shape_ == Shape::undecided) {
        if (unicode_trim(line).front() != '{') {
            shape_ = Shape::csv;
            csv_index_ = column_.name.empty() ? column_.number - 1 : csv_column_of(line, column_.name, scratch_);
            if (csv_index_ == std::string_view::npos) {
                findings.push_back({number, Finding::Kind::no_header_column, std::string(line)});
                stopped_ = true;
            }
            return;  // the header
        }
        shape_ = Shape::jsonl;
    }
    std::string_view field;
    const FieldRead read = shape_ == Shape::csv ? csv_field(line, csv_index_, scratch_, field)
                                                : json_field(line, column_, scratch_, field);
    switch (read) {
        case FieldRead::found:
            if (!is_valid_rut_text(field)) findings.push_back({number, Finding::Kind::invalid_rut, std::string(field)});
            return;
        case FieldRead::missing:
            findings.push_back({number, Finding::Kind::no_field, std::string(line)});
            return;
        case FieldRead::malformed:
            findings.push_back({number, Finding::Kind::malformed, std::string(line)});
            return;
        case FieldRead::not_text:
            findings.push_back({number, Finding::Kind::not_text, std::string(line)});
            return;
    }
}

std::size_t TextLineReader::read(std::string_view block, bool last, std::vector<Finding>& findings) {
    lines_.begin(block);
    std::size_t used = 0;
    Line line;
    while (lines_.next(block, last, used, line)) {
        if (line.kind == Line::Kind::text) {
            findings.push_back({line.number, Finding::Kind::text, std::string(line.text)});
        } else {
            add_unreadable(line, findings);
        }
    }
    return used;
}

}  // namespace tallador
