/*
 * Cuts blocks of text into lines and records a finding for each line whose RUT is not valid or
 * cannot be reached. read hands each complete line to read_line, which checks the encoding, skips
 * blank lines and either tests the whole line or passes it to read_row. There the first line that
 * is not blank settles between CSV and JSON lines, and csv_field or json_field then picks one
 * field per row. A field may be a view into the shared scratch_, valid only until that string is
 * used again, so findings copy their text. describe puts a finding into words afterwards.
 */
#include "line_reader.hpp"

#include <cstring>
#include <string_view>

#include "rut_text.hpp"
#include "text.hpp"

namespace tallador {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The top bit of each of eight bytes. ASCII bytes have it clear, so the test holds in either byte
// order.
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

bool is_continuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

// The length of the well-formed character at `p` (before `end`), or 0.
std::size_t utf8_character(const unsigned char* p, const unsigned char* end) noexcept {
    const unsigned char lead = *p;
    const std::size_t left = static_cast<std::size_t>(end - p);
    if (lead < 0xC2) return 0;  // a continuation byte, or an overlong two-byte form
    // The number of bytes left is tested before any later byte is touched, here and below, so a
    // character cut off by the end of the text counts as an error.
    if (lead < 0xE0) return left >= 2 && is_continuation(p[1]) ? 2 : 0;
    if (lead < 0xF0) {
        if (left < 3 || !is_continuation(p[1]) || !is_continuation(p[2])) return 0;
        if (lead == 0xE0 && p[1] < 0xA0) return 0;  // overlong
        if (lead == 0xED && p[1] >= 0xA0) return 0;  // a surrogate
        return 3;
    }
    if (lead > 0xF4 || left < 4 || !is_continuation(p[1]) || !is_continuation(p[2]) || !is_continuation(p[3])) {
        return 0;
    }
    if (lead == 0xF0 && p[1] < 0x90) return 0;  // overlong
    if (lead == 0xF4 && p[1] >= 0x90) return 0;  // above U+10FFFF
    return 4;
}

}  // namespace

// Gives the offset where the bad character starts, not the byte that breaks it: for the bytes 61
// E2 28 A1 it is 1, the place of E2. An empty text has no error.
std::size_t utf8_error_at(std::string_view text) noexcept {
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = begin + text.size();
    const auto* p = begin;
    while (p != end) {
        // Eight ASCII bytes at a time: the usual line has no other kind.
        if (end - p >= 8) {
            std::uint64_t word;
            // Copied because `p` may stand at any address, aligned or not.
            std::memcpy(&word, p, sizeof word);
            if ((word & kHighBits) == 0) {
                p += 8;
                continue;
            }
        }
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const std::size_t length = utf8_character(p, end);
        if (length == 0) return static_cast<std::size_t>(p - begin);
        p += length;
    }
    return std::string_view::npos;
}

// CSV ---------------------------------------------------------------------

namespace {

// Reads the field that starts at `p`; leaves `p` at the comma after it or at
// `end`.  False for a quote that is not closed, or text after a closing one.
bool next_csv_field(const char*& p, const char* end, std::string& scratch, std::string_view& field) {
    // A field that does not open with a quote runs to the next comma, and quotes inside it are
    // plain text. At a comma or at the end the field is empty, which is still a field.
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
        // No further quote, so the field is never closed. This also covers a quote that is the
        // last character of the row, where the search has zero bytes to look at.
        if (quote == nullptr) return false;
        scratch.append(p, quote);
        p = quote + 1;
        // Two quotes in a row stand for one, and the field goes on: "a""b" in quotes is gathered
        // as a, then a quote, then b.
        if (p != end && *p == '"') {
            scratch.push_back('"');
            ++p;
            continue;
        }
        // Unlike an unquoted field, this is a view into `scratch`; reading another quoted field
        // overwrites it.
        field = scratch;
        return p == end || *p == ',';
    }
}

}  // namespace

// `index` counts from 0. In the row a,,c index 1 finds an empty field and index 3 is missing. A
// row that ends in a comma has an empty last field, because the comma is stepped over before the
// end is tested again. Fields after the wanted one are not read, so a bad quote there goes
// unreported.
FieldRead csv_field(std::string_view row, std::size_t index, std::string& scratch, std::string_view& field) {
    const char* p = row.data();
    const char* end = p + row.size();
    for (std::size_t at = 0;; ++at) {
        if (!next_csv_field(p, end, scratch, field)) return FieldRead::malformed;
        if (at == index) return FieldRead::found;
        if (p == end) return FieldRead::missing;
        ++p;  // the comma
    }
}

// The name must match exactly, blanks and case included, and the first of several equal names
// wins. A header with a broken quote gives npos just like one without the name.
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

// Walks forward over one line, without copying it, so the line must outlive the cursor. The
// methods answer false when the text is not what they expect. A failed take has passed only
// blanks, so another character can be tried next; after a failed string, the cursor may stand
// anywhere inside it, and the line has to be given up.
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

    // Looks without taking, so that the caller can choose how to read the value.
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
            // JSON allows control characters in a string only as escapes.
            if (static_cast<unsigned char>(*p_) < 0x20) return false;
            ++p_;
        }
        if (p_ == end_) return false;
        if (*p_ == '"') {
            // The length is taken up to the closing quote, and the cursor then steps past it.
            value = std::string_view(start, static_cast<std::size_t>(p_++ - start));
            return true;
        }
        // Saves what came before the first backslash; the cursor still stands on that backslash,
        // where escaped_rest takes over.
        scratch.assign(start, p_);
        return escaped_rest(scratch, value);
    }

    // A number, true, false or null, as written.
    bool token(std::string_view& value) noexcept {
        skip_blanks();
        const char* start = p_;
        // Gathers the characters without checking that they form a number or a known word. A
        // comma, a brace or a blank ends the run, and an empty run fails, so a key with no value
        // after its colon is malformed.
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
        // The first pass meets the opening bracket and raises this to 1, so it cannot fall below
        // zero. For {"a":[1]} it goes 1, 2, 1, 0.
        std::size_t depth = 0;
        do {
            skip_blanks();
            if (p_ == end_) return false;
            if (*p_ == '"') {
                // Strings are read whole so that a bracket inside one is not counted. The continue
                // goes to the loop's condition, which holds here because a string is met only at
                // depth 1 or more.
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
    // Expects a code up to 0x10FFFF that is not a surrogate, which escaped_rest ensures. 0xE9
    // takes two bytes: 0xC0 | 3 is C3 and 0x80 | 0x29 is A9.
    static void append_utf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | code >> 6));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | code >> 12));
            out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | code >> 18));
            out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    // Reads exactly four digits of either case, each one moving the earlier ones up by four bits:
    // 00e9 gives 0xE9.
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
            // The two texts are matched by position: n is at index 5 of the first, and the line
            // feed at index 5 of the second.
            constexpr std::string_view kFrom = "\"\\/bfnrt", kTo = "\"\\/\b\f\n\r\t";
            if (const std::size_t simple = kFrom.find(e); simple != std::string_view::npos) {
                out.push_back(kTo[simple]);
                continue;
            }
            std::uint32_t code = 0;
            // The digits are read only after a u; any other letter here is no JSON escape.
            if (e != 'u' || !hex4(code)) return false;
            if (code >= 0xD800 && code < 0xDC00) {  // a high surrogate needs its low half
                std::uint32_t low = 0;
                if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                p_ += 2;
                if (!hex4(low) || low < 0xDC00 || low >= 0xE000) return false;
                // Each half carries ten bits: for D83D and DE00 this is 0x10000 + 0xF400 + 0x200 =
                // 0x1F600.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else if (code >= 0xDC00 && code < 0xE000) {
                // A low half with no high half before it is no character and has no UTF-8 form.
                return false;
            }
            append_utf8(out, code);
        }
        // The text ended before the closing quote.
        return false;
    }

    const char* p_;
    const char* end_;
};

}  // namespace

// Stops at the wanted member: the first of several equal keys wins, and what follows its value is
// not checked. Members are counted from 1 when the column has no name.
FieldRead json_field(std::string_view row, const ColumnChoice& column, std::string& scratch, std::string_view& field) {
    JsonCursor cursor(row);
    if (!cursor.take('{')) return FieldRead::malformed;
    // An empty object is tested apart, since the loop begins each round by demanding a key.
    if (cursor.take('}')) return FieldRead::missing;
    for (std::size_t member = 1;; ++member) {
        std::string_view key;
        if (!cursor.string(scratch, key) || !cursor.take(':')) return FieldRead::malformed;
        // Must be settled before the value is read, because `key` may be a view into `scratch`,
        // which the value may overwrite.
        const bool wanted = column.name.empty() ? member == column.number : key == column.name;
        if (wanted) {
            if (cursor.at('{') || cursor.at('[')) return FieldRead::not_text;
            // A bare number is handed on as its digits, and true, false or null as that word, to
            // be judged like any other text.
            const bool read = cursor.at('"') ? cursor.string(scratch, field) : cursor.token(field);
            return read ? FieldRead::found : FieldRead::malformed;
        }
        if (!cursor.skip_value(scratch)) return FieldRead::malformed;
        if (cursor.take('}')) return FieldRead::missing;
        if (!cursor.take(',')) return FieldRead::malformed;
    }
}

// Findings ----------------------------------------------------------------

namespace {

// Gives "key 'rut'" or "member 2" for JSON, and "column 'rut'" or "column 2" for CSV.
std::string column_words(const ColumnChoice& column, bool json) {
    if (!column.name.empty()) return (json ? "key '" : "column '") + std::string(column.name) + "'";
    return (json ? "member " : "column ") + std::to_string(column.number);
}

}  // namespace

std::string RutLineReader::describe(const Finding& finding) const {
    const bool json = shape_ == Shape::jsonl;
    const ColumnChoice& column = column_;
    switch (finding.kind) {
        case Finding::Kind::invalid_rut:
            return {};
        case Finding::Kind::not_utf8: {
            static constexpr char kHex[] = "0123456789ABCDEF";
            // For this kind the finding holds the whole line, and `at` is the offset of the bad
            // byte within it. The column told to the user counts bytes from 1, not characters.
            const auto byte = static_cast<unsigned char>(finding.text[finding.at]);
            return std::string("the line is not UTF-8: byte 0x") + kHex[byte >> 4] + kHex[byte & 15] + " at column " +
                   std::to_string(finding.at + 1) + " does not decode";
        }
        case Finding::Kind::no_field:
            return (json ? "the object has no " : "the row has no ") + column_words(column, json);
        case Finding::Kind::malformed:
            return json ? "the line is not a JSON object" : "the row is not a CSV record: a quoted field is not closed";
        case Finding::Kind::not_text:
            // Only json_field reports this kind, hence the fixed true; the missing header column
            // below arises only for CSV.
            return "the " + column_words(column, true) + " holds an object or an array, not a RUT";
        case Finding::Kind::no_header_column:
            return "the header does not name the " + column_words(column, false);
    }
    return {};
}

// The reader --------------------------------------------------------------

std::size_t RutLineReader::read(std::string_view block, bool last, std::vector<Finding>& findings) {
    // Counts the bytes dealt with. The caller has to present the rest again at the front of the
    // next block: of "12" newline "34", when more is to come, 3 bytes are used and "34" waits for
    // its end.
    std::size_t used = 0;
    if (!started_) {
        if (block.size() < kByteOrderMark.size() && !last && kByteOrderMark.starts_with(block)) return 0;
        if (block.starts_with(kByteOrderMark)) used = kByteOrderMark.size();
        started_ = true;
    }
    // Once stopped_ is set, the rest of the block is left unread and later calls return 0, which
    // then does not mean that more text is needed.
    while (used < block.size() && !stopped_) {
        const char* start = block.data() + used;
        const std::size_t left = block.size() - used;
        const auto* newline = static_cast<const char*>(std::memchr(start, '\n', left));
        // Without `last`, an unfinished line is left for the next call; with it, the end of the
        // block ends the line.
        if (newline == nullptr && !last) break;
        const std::size_t length = newline == nullptr ? left : static_cast<std::size_t>(newline - start);
        std::string_view line(start, length);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Blank lines and the header are counted as well, so the number is the line's place in the
        // whole input.
        ++line_;
        read_line(line, findings);
        used += newline == nullptr ? length : length + 1;
    }
    return used;
}

void RutLineReader::read_line(std::string_view line, std::vector<Finding>& findings) {
    // Comes first so that the trimming and parsing below work on well-formed text only.
    if (const std::size_t bad = utf8_error_at(line); bad != std::string_view::npos) [[unlikely]] {
        findings.push_back({line_, Finding::Kind::not_utf8, std::string(line), bad});
        return;
    }
    // Skipped before the shape is decided, so blank lines ahead of a CSV header are not taken for
    // it.
    if (unicode_trim(line).empty()) return;
    if (shape_ == Shape::whole) [[likely]] {
        if (!is_valid_rut_text(line)) findings.push_back({line_, Finding::Kind::invalid_rut, std::string(line)});
        return;
    }
    read_row(line, findings);
}

// A line of the whole-line, CSV or JSON-lines shape, the first one deciding.
void RutLineReader::read_row(std::string_view line, std::vector<Finding>& findings) {
    if (shape_ == Shape::undecided) {
        // read_line has dropped blank lines, so the trimmed text has a first character.
        if (unicode_trim(line).front() != '{') {
            shape_ = Shape::csv;
            // The chosen number counts from 1, the index from 0. A number is not compared with the
            // header's width; one that is too large shows up as a missing field in each row.
            csv_index_ = column_.name.empty() ? column_.number - 1 : csv_column_of(line, column_.name, scratch_);
            if (csv_index_ == std::string_view::npos) {
                findings.push_back({line_, Finding::Kind::no_header_column, std::string(line)});
                // No row can be read without knowing the column, so one finding stands for the
                // whole input.
                stopped_ = true;
            }
            return;  // the header
        }
        // Unlike a CSV header, the first object is data, so it goes on to be read below.
        shape_ = Shape::jsonl;
    }
    std::string_view field;
    const FieldRead read = shape_ == Shape::csv ? csv_field(line, csv_index_, scratch_, field)
                                                : json_field(line, column_, scratch_, field);
    switch (read) {
        case FieldRead::found:
            // An invalid RUT is recorded as the field alone; the other kinds keep the whole line.
            if (!is_valid_rut_text(field)) findings.push_back({line_, Finding::Kind::invalid_rut, std::string(field)});
            return;
        case FieldRead::missing:
            findings.push_back({line_, Finding::Kind::no_field, std::string(line)});
            return;
        case FieldRead::malformed:
            findings.push_back({line_, Finding::Kind::malformed, std::string(line)});
            return;
        case FieldRead::not_text:
            findings.push_back({line_, Finding::Kind::not_text, std::string(line)});
            return;
    }
}

}  // namespace tallador
