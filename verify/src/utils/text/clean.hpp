// Cleaning of user text, shared by the RUT and plate operations: a trim of
// every Unicode White_Space character at both ends, then ASCII upper-casing.
// Text is UTF-8; lengths are bytes.  Nothing else is removed or replaced.
#pragma once

#include <string>
#include <string_view>

namespace tallador {

namespace detail {

constexpr bool is_ascii_space(char c) noexcept {
    return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

constexpr bool is_ascii_byte(char c) noexcept { return static_cast<unsigned char>(c) < 0x80; }

// A byte above the blank and below 0x80: neither a space nor part of one.
constexpr bool is_printable_ascii(char c) noexcept { return static_cast<unsigned char>(c - '!') < 0x80 - '!'; }

// The general trim, for a text with a non-ASCII byte at one of its ends.
std::string_view trim_any_space(std::string_view text) noexcept;

}  // namespace detail

// The text without the White_Space characters at either end:
// U+0009..U+000D, U+0020 and those of white_space.hpp.  A view into `text`.
//
// Inline, as every operation on user text begins with it.  The ASCII blanks
// are stripped here; the multi-byte spaces are made of bytes 0x80 and above
// only, so they are looked for only when such a byte is left at an end.
inline std::string_view unicode_trim(std::string_view text) noexcept {
    // The common case, a text with nothing to trim, costs two byte tests.
    if (!text.empty() && detail::is_printable_ascii(text.front()) && detail::is_printable_ascii(text.back())) {
        return text;
    }
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin != end && detail::is_ascii_space(*begin)) ++begin;
    while (begin != end && detail::is_ascii_space(end[-1])) --end;
    const std::string_view trimmed(begin, static_cast<std::size_t>(end - begin));
    if (begin == end || (detail::is_ascii_byte(*begin) && detail::is_ascii_byte(end[-1]))) return trimmed;
    return detail::trim_any_space(trimmed);
}

constexpr char ascii_upper(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A copy of `text` with "a".."z" turned into "A".."Z"; every other byte,
// those of non-ASCII characters included, is kept.
std::string ascii_upper_copy(std::string_view text);

// The cleaning of a text as an operation of its own: trim, then upper-case,
// into an owned string.  The hot paths never make it (they trim to a view);
// it is the text that error messages show, and the reference that the tests
// and fuzz targets hold the hot paths to.
std::string clean_text(std::string_view text);

}  // namespace tallador
