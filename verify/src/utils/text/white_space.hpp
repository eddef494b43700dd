// The White_Space characters of Unicode above U+007F, the one table of them
// that the trim, the plate's compact form and the blank lines read.  The
// ASCII ones, U+0009..U+000D and U+0020, are tested byte by byte where they
// are needed (clean.hpp).
#pragma once

#include <cstddef>
#include <string_view>

#include "utils/text/utf8.hpp"

namespace tallador {

inline constexpr char32_t kWideWhiteSpace[] = {
    0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
    0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

constexpr bool is_wide_white_space(char32_t code) noexcept {
    for (const char32_t space : kWideWhiteSpace) {
        if (code == space) return true;
    }
    return false;
}

// Width of the White_Space character above U+007F whose well-formed UTF-8
// form begins at text[i] (i < size), or 0.
constexpr std::size_t wide_white_space_at(std::string_view text, std::size_t i) noexcept {
    const std::size_t width = well_formed_width(text, i);
    return width > 1 && is_wide_white_space(decode_at(text, i).code) ? width : 0;
}

// Whether `text` is the UTF-8 form of such a character cut short.
constexpr bool may_begin_wide_white_space(std::string_view text) noexcept {
    for (const char32_t space : kWideWhiteSpace) {
        char form[4] = {};
        const std::size_t width = encode_code_point(space, form);
        if (text.size() < width && std::string_view(form, width).starts_with(text)) return true;
    }
    return false;
}

}  // namespace tallador
