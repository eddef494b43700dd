#include "utils/text/clean.hpp"

#include "utils/text/white_space.hpp"

namespace tallador {
namespace {

// Byte length of the White_Space character that starts at `s[i]`, or 0.
std::size_t space_at(std::string_view s, std::size_t i) noexcept {
    return detail::is_ascii_space(s[i]) ? 1 : wide_white_space_at(s, i);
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

std::string clean_text(std::string_view text) { return ascii_upper_copy(unicode_trim(text)); }

}  // namespace tallador
