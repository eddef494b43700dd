#include "utils/lines/json_row.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "utils/text/utf8.hpp"

namespace tallador {

namespace {

// Python's json refuses an integer of more digits: int_max_str_digits's default.
constexpr std::size_t kMaxIntegerDigits = 4300;

// Distinct keys looked for one by one up to this many; beyond, in a hash set.
constexpr std::size_t kKeysSearchedInTurn = 16;

// The readers below take the position where a piece starts and give the
// one after it, or null when the line is no JSON there.
using Pos = const char*;

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

Pos skip_blanks(Pos p, Pos end) noexcept {
    // Most pieces follow none or one space: a byte above " " ends the blanks at one test.
    while (p != end && static_cast<unsigned char>(*p) <= ' ' && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) {
        ++p;
    }
    return p;
}

Pos skip_word(Pos p, Pos end, std::string_view word) noexcept {
    if (static_cast<std::size_t>(end - p) < word.size() || std::memcmp(p, word.data(), word.size()) != 0)
        return nullptr;
    return p + word.size();
}

Pos skip_digits(Pos p, Pos end) noexcept {
    while (p != end && is_digit(*p)) ++p;
    return p;
}

// A number, or NaN, Infinity or -Infinity; `plain` says it is written in
// digits alone.
Pos skip_number(Pos p, Pos end, bool& plain) noexcept {
    plain = false;
    const bool minus = p != end && *p == '-';
    p += minus;
    if (p == end || !is_digit(*p)) {
        if (Pos word = skip_word(p, end, "Infinity"); word != nullptr) return word;
        return minus ? nullptr : skip_word(p, end, "NaN");
    }
    const Pos first = p;
    p = *p == '0' ? p + 1 : skip_digits(p, end);
    const auto integer_digits = static_cast<std::size_t>(p - first);
    bool integer = true;
    if (p != end && *p == '.') {
        const Pos fraction = p + 1;
        p = skip_digits(fraction, end);
        if (p == fraction) return nullptr;
        integer = false;
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != end && (*p == '+' || *p == '-')) ++p;
        const Pos exponent = p;
        p = skip_digits(exponent, end);
        if (p == exponent) return nullptr;
        integer = false;
    }
    if (integer && integer_digits > kMaxIntegerDigits) return nullptr;
    plain = integer && !minus;
    return p;
}

// The bytes that end the plain run of a string: a quote, a backslash, or a
// control character, which a string may not hold.
constexpr auto kStringStops = [] {
    std::array<bool, 256> stops{};
    for (std::size_t c = 0; c < 0x20; ++c) stops[c] = true;
    stops['"'] = stops['\\'] = true;
    return stops;
}();

Pos string_stop(Pos p, Pos end) noexcept {
    while (p != end && !kStringStops[static_cast<unsigned char>(*p)]) ++p;
    return p;
}

// The value of four hex digits at `p`, or -1.
int hex4(Pos p) noexcept {
    int code = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        const int digit = is_digit(c)            ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return -1;
        code = code << 4 | digit;
    }
    return code;
}

// The escape after a backslash at `p`, its code point (or byte) into `code`.
// A high surrogate joins the low one escaped right after it; any other
// surrogate stays alone, as json.loads leaves it.
Pos skip_escape(Pos p, Pos end, char32_t& code) noexcept {
    if (end - p < 2) return nullptr;
    constexpr std::string_view kFrom = "\"\\/bfnrt", kTo = "\"\\/\b\f\n\r\t";
    if (const std::size_t simple = kFrom.find(p[1]); simple != std::string_view::npos) {
        code = static_cast<unsigned char>(kTo[simple]);
        return p + 2;
    }
    if (p[1] != 'u' || end - p < 6) return nullptr;
    const int unit = hex4(p + 2);
    if (unit < 0) return nullptr;
    code = static_cast<char32_t>(unit);
    p += 6;
    if (code >= 0xD800 && code < 0xDC00 && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
        if (const int low = hex4(p + 2); low >= 0xDC00 && low < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
            p += 6;
        }
    }
    return p;
}

// A string from its opening quote at `p`.  Its text is the view between its
// quotes, unless `escaped`: it then holds a backslash, and unescape() gives it.
Pos skip_string(Pos p, Pos end, bool& escaped) noexcept {
    escaped = false;
    for (p = string_stop(p + 1, end); p != end; p = string_stop(p, end)) {
        if (*p == '"') return p + 1;
        if (*p != '\\') return nullptr;
        escaped = true;
        char32_t code = 0;
        p = skip_escape(p, end, code);
        if (p == nullptr) return nullptr;
    }
    return nullptr;
}

// The text of the string from `open` (its opening quote) to `close` (after
// its closing quote), which skip_string took, unescaped into `out`.
std::string_view unescape(Pos open, Pos close, std::string& out) {
    out.clear();
    for (Pos p = open + 1; p != close - 1;) {
        if (*p != '\\') {
            out.push_back(*p++);
            continue;
        }
        char32_t code = 0;
        p = skip_escape(p, close, code);
        append_utf8(out, code);
    }
    return out;
}

// A value that is no object nor array.
Pos skip_scalar(Pos p, Pos end) noexcept {
    bool ignored = false;
    switch (p == end ? '\0' : *p) {
        case '"': return skip_string(p, end, ignored);
        case 't': return skip_word(p, end, "true");
        case 'f': return skip_word(p, end, "false");
        case 'n': return skip_word(p, end, "null");
        default: return skip_number(p, end, ignored);
    }
}

// A key at `p` and its colon, with the blanks after them; `key_end` is
// where the key's string ends, as skip_string gives it.
Pos skip_key(Pos p, Pos end, bool& escaped, Pos& key_end) noexcept {
    if (p == end || *p != '"') return nullptr;
    key_end = skip_string(p, end, escaped);
    if (key_end == nullptr) return nullptr;
    p = skip_blanks(key_end, end);
    if (p == end || *p != ':') return nullptr;
    return skip_blanks(p + 1, end);
}

// Any value, within objects and arrays of any depth; `open` holds the ones
// it is within, so that no depth costs the stack.
Pos skip_value(Pos p, Pos end, std::string& open) {
    open.clear();
    bool escaped = false;
    Pos key_end = nullptr;
    for (;;) {
        if (p != end && (*p == '{' || *p == '[')) {
            const char opened = *p;
            p = skip_blanks(p + 1, end);
            if (p == end || *p != (opened == '{' ? '}' : ']')) {
                open.push_back(opened);
                if (opened == '{' && (p = skip_key(p, end, escaped, key_end)) == nullptr) return nullptr;
                continue;  // to its first value
            }
            ++p;  // an empty one, a whole value
        } else if ((p = skip_scalar(p, end)) == nullptr) {
            return nullptr;
        }
        // After a whole value: the objects and arrays it ends, up to a comma.
        for (;;) {
            if (open.empty()) return p;
            p = skip_blanks(p, end);
            if (p == end) return nullptr;
            if (*p == ',') {
                p = skip_blanks(p + 1, end);
                if (open.back() == '{' && (p = skip_key(p, end, escaped, key_end)) == nullptr) return nullptr;
                break;  // to the next value
            }
            if (*p != (open.back() == '{' ? '}' : ']')) return nullptr;
            ++p;
            open.pop_back();
        }
    }
}

Field malformed() noexcept {
    Field field;
    field.read = FieldRead::malformed;
    return field;
}

}  // namespace

Field JsonRowReader::read(std::string_view row, const ColumnChoice& column) {
    if (column.name.empty()) {
        keys_.clear();
        kept_.clear();
        kept_.reserve(row.size());
        hashed_ = false;
        target_known_ = false;
    }
    const Pos end = row.data() + row.size();
    Pos p = skip_blanks(row.data(), end);
    if (p == end || *p != '{') return malformed();
    p = skip_blanks(p + 1, end);
    Field field;
    if (p != end && *p == '}') {
        ++p;
    } else {
        for (;;) {
            bool escaped = false;
            Pos key_end = nullptr;
            const Pos value = skip_key(p, end, escaped, key_end);
            if (value == nullptr) return malformed();
            const std::string_view key = escaped ? unescape(p, key_end, key_)
                                                 : std::string_view(p + 1, static_cast<std::size_t>(key_end - p - 2));
            p = value;
            const bool wanted =
                column.name.empty() ? wanted_by_number(key, escaped, column.number) : key == column.name;
            p = wanted ? read_value(p, end, row, field) : skip_value(p, end, open_);
            if (p == nullptr) return malformed();
            p = skip_blanks(p, end);
            if (p != end && *p == '}') {
                ++p;
                break;
            }
            if (p == end || *p != ',') return malformed();
            p = skip_blanks(p + 1, end);
        }
    }
    return skip_blanks(p, end) == end ? field : malformed();
}

const char* JsonRowReader::read_value(const char* p, const char* end, std::string_view row, Field& field) {
    field = {};
    field.at = static_cast<std::size_t>(p - row.data());
    Pos after = nullptr;
    switch (p == end ? '\0' : *p) {
        case '"': {
            bool escaped = false;
            after = skip_string(p, end, escaped);
            if (after == nullptr) return nullptr;
            field.value =
                escaped ? unescape(p, after, value_) : std::string_view(p + 1, static_cast<std::size_t>(after - p - 2));
            field.read = field.value.empty() ? FieldRead::empty : FieldRead::found;
            break;
        }
        case 'n':
            after = skip_word(p, end, "null");
            field.read = FieldRead::empty;
            break;
        case '{':
        case '[':
        case 't':
        case 'f':
            after = skip_value(p, end, open_);
            field.read = FieldRead::not_text;
            break;
        default: {
            bool plain = false;
            after = skip_number(p, end, plain);
            field.read = plain ? FieldRead::found : FieldRead::not_text;
            if (after != nullptr) field.value = std::string_view(p, static_cast<std::size_t>(after - p));
        }
    }
    if (after != nullptr) field.raw = std::string_view(p, static_cast<std::size_t>(after - p));
    return after;
}

bool JsonRowReader::wanted_by_number(std::string_view key, bool escaped, std::size_t number) {
    if (target_known_) return key == target_;
    if (!is_new_key(key)) return false;
    if (escaped) {  // key_ is overwritten by the next escaped key
        const std::size_t at = kept_.size();
        kept_.append(key);
        key = std::string_view(kept_).substr(at);
    }
    keys_.push_back(key);
    if (hashed_) key_set_.insert(key);
    if (keys_.size() != number) return false;
    target_ = key;
    target_known_ = true;
    return true;
}

bool JsonRowReader::is_new_key(std::string_view key) {
    if (keys_.size() < kKeysSearchedInTurn) return std::find(keys_.begin(), keys_.end(), key) == keys_.end();
    if (!hashed_) {
        key_set_.clear();
        key_set_.insert(keys_.begin(), keys_.end());
        hashed_ = true;
    }
    return !key_set_.contains(key);
}

}  // namespace tallador
