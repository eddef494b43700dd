#include "utils/text/utf8.hpp"

#include <algorithm>
#include <cstring>

namespace tallador {

std::size_t detail::utf8_error_from(std::string_view text, std::size_t at) noexcept {
    for (std::size_t i = at; i != text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t width = well_formed_width(text, i);
        if (width == 0) return i;
        i += width;
    }
    return std::string_view::npos;
}

std::string_view leading_characters(std::string_view text, std::size_t characters) noexcept {
    std::size_t i = 0;
    for (std::size_t taken = 0; taken < characters && i != text.size(); ++taken) {
        const std::size_t width = static_cast<unsigned char>(text[i]) < 0x80 ? 1 : well_formed_width(text, i);
        i += width == 0 ? 1 : width;
    }
    return text.substr(0, i);
}

std::size_t character_count(std::string_view text) noexcept {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !is_continuation(c); }));
}

std::size_t offset_from_end(std::string_view text, std::size_t from_end) noexcept {
    std::size_t i = text.size();
    while (from_end > 0 && i > 0) {
        --i;
        if (!is_continuation(text[i])) --from_end;
    }
    return i;
}

}  // namespace tallador
