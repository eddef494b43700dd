/*
 * Scans UTF-8 text for its first malformed byte and converts between character counts and byte
 * offsets. The error scans and the cut from the front decode through well_formed_width. The count
 * and the walk from the end only tell continuation bytes from others, so they give true character
 * positions only for well-formed text.
 */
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

std::size_t utf8_block_error_at(std::string_view block) noexcept {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    const char* const begin = block.data();
    const char* p = begin;
    for (; begin + block.size() - p >= 32; p += 32) {
        std::uint64_t words[4];
        std::memcpy(words, p, sizeof words);
        if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0) break;
    }
    const std::size_t at = static_cast<std::size_t>(p - begin);
    // Only ASCII precedes `at`, so the cut splits no character; npos must pass through without
    // `at` added.
    const std::size_t rest = utf8_error_at(block.substr(at));
    return rest == std::string_view::npos ? rest : at + rest;
}

std::string_view leading_characters(std::string_view text, std::size_t characters) noexcept {
    std::size_t i = 0;
    for (std::size_t taken = 0; taken < characters && i != text.size(); ++taken) {
        const std::size_t width = static_cast<unsigned char>(text[i]) < 0x80 ? 1 : well_formed_width(text, i);
        // A malformed byte still advances by one, so the loop ends.
        i += width == 0 ? 1 : width;
    }
    return text.substr(0, i);
}

std::size_t character_count(std::string_view text) noexcept {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !is_continuation(c); }));
}

// Steps back over lead bytes: in "añb" (4 bytes), from_end 2 gives 1, where "ñ" starts; 0 gives
// the size.
std::size_t offset_from_end(std::string_view text, std::size_t from_end) noexcept {
    std::size_t i = text.size();
    while (from_end > 0 && i > 0) {
        --i;
        if (!is_continuation(text[i])) --from_end;
    }
    return i;
}

}  // namespace tallador
