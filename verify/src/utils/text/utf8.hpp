// UTF-8, the one encoding of the domain's text: the encoder, the decoders
// (lenient for reading user text, strict for checking it) and the counts
// that depend on where characters begin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace tallador {

constexpr bool is_continuation(char byte) noexcept { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

constexpr bool is_surrogate(char32_t code) noexcept { return code >= 0xD800 && code <= 0xDFFF; }

// Writes the UTF-8 form of `code` (at most U+10FFFF; a surrogate as three
// bytes, as Python's "surrogatepass" writes it) at `out`; returns its width.
constexpr std::size_t encode_code_point(char32_t code, char* out) noexcept {
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | code >> 6);
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<char>(0xE0 | code >> 12);
        out[1] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | code >> 18);
    out[1] = static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

// Appends the UTF-8 form of `code` to `out`, as encode_code_point writes it.
inline void append_utf8(std::string& out, char32_t code) {
    char bytes[4];
    out.append(bytes, encode_code_point(code, bytes));
}

// The UTF-8 form of `count` code points, written to `out`, which has room
// for 4 * count bytes: its length, or nullopt when a unit is no Unicode
// scalar value (a surrogate, or above U+10FFFF), which no valid text holds.
template <class Unit>
std::optional<std::size_t> encode_utf8(const Unit* units, std::size_t count, char* out) noexcept {
    char* next = out;
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t point = units[i];
        if (point < 0x80) [[likely]] {
            *next++ = static_cast<char>(point);
            continue;
        }
        if (is_surrogate(point) || point > 0x10FFFF) return std::nullopt;
        next += encode_code_point(point, next);
    }
    return static_cast<std::size_t>(next - out);
}

inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;  // a byte that begins no sequence

struct Decoded {
    char32_t code;
    std::size_t width;
};

// The character whose UTF-8 form begins at text[i] (i < size).  Leniently:
// surrogates, overlong forms and points above U+10FFFF are read as
// characters, and a byte that begins no complete sequence is read alone
// as kNoCharacter.
constexpr Decoded decode_at(std::string_view text, std::size_t i) noexcept {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) return {lead, 1};
    const std::size_t width = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (width == 0 || lead > 0xF4 || text.size() - i < width) return {kNoCharacter, 1};
    char32_t code = lead & (0x7F >> width);
    for (std::size_t k = 1; k < width; ++k) {
        if (!is_continuation(text[i + k])) return {kNoCharacter, 1};
        code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    return {code, width};
}

// The width of the well-formed character at text[i] (i < size), or 0 where
// none begins: what decode_at reads, less the overlong forms, the
// surrogates and the points above U+10FFFF.
constexpr std::size_t well_formed_width(std::string_view text, std::size_t i) noexcept {
    constexpr char32_t kLeastOfWidth[] = {0, 0, 0x80, 0x800, 0x10000};
    const Decoded decoded = decode_at(text, i);
    if (decoded.code == kNoCharacter || decoded.code < kLeastOfWidth[decoded.width] || decoded.code > 0x10FFFF ||
        is_surrogate(decoded.code)) {
        return 0;
    }
    return decoded.width;
}

namespace detail {

// utf8_error_at from text[at] on, where a byte above 0x7F is.
std::size_t utf8_error_from(std::string_view text, std::size_t at) noexcept;

}  // namespace detail

// The byte offset of the first byte of `text` that is not part of a well-formed
// UTF-8 character (overlong forms, surrogates and code points above U+10FFFF
// included), or npos when the whole text is UTF-8.  Inline up to the first
// byte above 0x7F, as every line the command line reads is checked and the
// usual one has none.
inline std::size_t utf8_error_at(std::string_view text) noexcept {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if ((word & kHighBits) != 0) break;
    }
    for (; p != end; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80)
            return detail::utf8_error_from(text, static_cast<std::size_t>(p - begin));
    }
    return std::string_view::npos;
}

// utf8_error_at for a whole block of lines, as the command line checks each
// block once: the same answer, 32 bytes a step up to the first byte above
// 0x7F, from where utf8_error_at's own scan goes on.
std::size_t utf8_block_error_at(std::string_view block) noexcept;

// The first `characters` characters of `text`, cut between two characters (a
// byte that is not part of a well-formed one counts as one).
std::string_view leading_characters(std::string_view text, std::size_t characters) noexcept;

// Characters in `text`, as Python counts them in the str it came from.
std::size_t character_count(std::string_view text) noexcept;

// Byte offset of the start of the `from_end`-th character from the end
// (1 is the last), or 0 if there are fewer.
std::size_t offset_from_end(std::string_view text, std::size_t from_end) noexcept;

}  // namespace tallador
