// Cleaning of user text, shared by the RUT and plate operations: a trim of
// every Unicode White_Space character at both ends, then ASCII upper-casing.
// Text is UTF-8; lengths are bytes.  Nothing else is removed or replaced.
#pragma once

#include <string>
#include <string_view>

namespace tallador {

// The text without the White_Space characters at either end:
// U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F and U+3000.  A view into `text`.
std::string_view unicode_trim(std::string_view text) noexcept;

constexpr char ascii_upper(char c) noexcept {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// A copy of `text` with "a".."z" turned into "A".."Z"; every other byte,
// those of non-ASCII characters included, is kept.
std::string ascii_upper_copy(std::string_view text);

// Trim, then upper-case: the cleaned text that messages show.
std::string clean_text(std::string_view text);

}  // namespace tallador
