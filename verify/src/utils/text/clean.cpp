#include "utils/text/clean.hpp"

namespace tallador {
namespace {

// Byte length of the White_Space character that starts at `s[i]`, or 0.
// The multi-byte ones are U+0085, U+00A0 (two bytes), and U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 (three bytes).
std::size_t space_at(std::string_view s, std::size_t i) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const std::size_t left = s.size() - i;
    if (detail::is_ascii_space(s[i])) return 1;
    if (left >= 2 && byte(0) == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;
    if (left < 3) return 0;
    const unsigned char b0 = byte(0), b1 = byte(1), b2 = byte(2);
    if (b0 == 0xE1) return (b1 == 0x9A && b2 == 0x80) ? 3 : 0;
    if (b0 == 0xE3) return (b1 == 0x80 && b2 == 0x80) ? 3 : 0;
    if (b0 != 0xE2) return 0;
    if (b1 == 0x80) {
        const bool space = (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF;
        return space ? 3 : 0;
    }
    return (b1 == 0x81 && b2 == 0x9F) ? 3 : 0;
}

// Byte length of the White_Space character that ends `s`, or 0.
std::size_t space_before_end(std::string_view s) noexcept {
    const std::size_t n = s.size();
    if (n == 0) return 0;
    if (detail::is_ascii_space(s[n - 1])) return 1;
    for (std::size_t width : {std::size_t{2}, std::size_t{3}}) {
        if (n >= width && space_at(s, n - width) == width) return width;
    }
    return 0;
}

}  // namespace

std::string_view detail::trim_any_space(std::string_view text) noexcept {
    std::size_t width;
    while (!text.empty() && (width = space_at(text, 0)) != 0) text.remove_prefix(width);
    while ((width = space_before_end(text)) != 0) text.remove_suffix(width);
    return text;
}

std::string ascii_upper_copy(std::string_view text) {
    std::string copy(text);
    for (char& c : copy) c = ascii_upper(c);
    return copy;
}

std::string clean_text(std::string_view text) {
    return ascii_upper_copy(unicode_trim(text));
}

}  // namespace tallador
