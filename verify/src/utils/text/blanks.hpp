// The blanks of Python's str.isspace(), which str.strip() removes and the
// readers of user text skip: Unicode's White_Space (clean.hpp's ASCII ones
// and white_space.hpp's wide ones) and the four information separators
// U+001C..U+001F, which Python counts as blanks and White_Space leaves out.
// The cleaning's trim keeps to White_Space alone.
#pragma once

#include <cstddef>
#include <string_view>

#include "utils/text/clean.hpp"
#include "utils/text/white_space.hpp"

namespace tallador {

constexpr bool is_blank_ascii(char c) noexcept {
    return detail::is_ascii_space(c) || static_cast<unsigned char>(c - '\x1C') <= '\x1F' - '\x1C';
}

constexpr bool is_blank(char32_t code) noexcept {
    return code < 0x80 ? is_blank_ascii(static_cast<char>(code)) : is_wide_white_space(code);
}

// The length of the blank character that `text` starts with, or 0.
constexpr std::size_t blank_length(std::string_view text) noexcept {
    if (text.empty()) return 0;
    if (detail::is_ascii_byte(text.front())) return is_blank_ascii(text.front()) ? 1 : 0;
    return wide_white_space_at(text, 0);
}

}  // namespace tallador
