// Vehicle plate (PPU) text: the four plate layouts, the classification of a
// text into one of them, the normalised six-character plate, and the closed
// set of plate errors with their messages.
//
// A plate is cleaned (trimmed, ASCII upper-cased) before it is looked at.
// The hot paths do not build the cleaned copy: they trim to a view and test
// letters in either case, and upper-case only the bytes they write out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "utils/outcome.hpp"
#include "utils/text/clean.hpp"

namespace tallador {

// The plate layouts: L an ASCII letter, N an ASCII digit.
enum class PpuFormat : std::uint8_t { LLLNN, LLLNNN, LLLLNN, LLNNNN };
inline constexpr std::size_t kPpuFormatCount = static_cast<std::size_t>(PpuFormat::LLNNNN) + 1;

constexpr std::string_view format_name(PpuFormat format) noexcept {
    switch (format) {
        case PpuFormat::LLLNN: return "LLLNN";
        case PpuFormat::LLLNNN: return "LLLNNN";
        case PpuFormat::LLLLNN: return "LLLLNN";
        case PpuFormat::LLNNNN: break;
    }
    return "LLNNNN";
}

struct PpuError {
    enum class Kind {
        UnknownFormat,
        InvalidLength,
        UnknownLetter,
        EmptyLetter,
        UnknownDigraph,
        EmptyDigraph,
        ParsingError,
    };

    Kind kind;
    std::string text;          // the cleaned plate, letter or digraph, or the parse failure
    std::size_t expected = 0;  // InvalidLength: the length required
    std::size_t found = 0;     // InvalidLength: the length given, in bytes

    std::string message() const;
};

// UnknownFormat for a trimmed text that fits no layout: it carries the
// cleaned text, the trimmed one upper-cased.  Cold, so that callers keep
// their error paths out of the way of the common one.
[[gnu::cold]] PpuError unknown_format(std::string_view trimmed);

constexpr bool is_ascii_letter(char c) noexcept {
    const int lower = c | 0x20;  // folds "A".."Z" onto "a".."z" and nothing else onto them
    return lower >= 'a' && lower <= 'z';
}

constexpr bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The layout of an already trimmed text whose letters may be in either case:
// upper-casing maps letters to letters and nothing else onto them, so the
// answer is that for the cleaned text, without building it.  Bytes are
// tested one by one, so no byte of a non-ASCII character is letter or digit.
constexpr std::optional<PpuFormat> classify_trimmed(std::string_view text) noexcept {
    const auto letter = [text](std::size_t i) { return is_ascii_letter(text[i]); };
    const auto digit = [text](std::size_t i) { return is_ascii_digit(text[i]); };
    if (text.size() == 5) {
        if (letter(0) && letter(1) && letter(2) && digit(3) && digit(4)) return PpuFormat::LLLNN;
        return std::nullopt;
    }
    if (text.size() != 6 || !letter(0) || !letter(1)) return std::nullopt;
    if (letter(2) && digit(3) && digit(4) && digit(5)) return PpuFormat::LLLNNN;
    if (letter(2) && letter(3) && digit(4) && digit(5)) return PpuFormat::LLLLNN;
    if (digit(2) && digit(3) && digit(4) && digit(5)) return PpuFormat::LLNNNN;
    return std::nullopt;
}

// The layout of a plate text, which is cleaned first; none if it fits no layout.
inline std::optional<PpuFormat> classify_ppu(std::string_view text) noexcept {
    return classify_trimmed(unicode_trim(text));
}

// The number of letters a plate of layout `format` begins with.
constexpr std::size_t leading_letters(PpuFormat format) noexcept {
    switch (format) {
        case PpuFormat::LLLNN:
        case PpuFormat::LLLNNN: return 3;
        case PpuFormat::LLLLNN: return 4;
        case PpuFormat::LLNNNN: break;
    }
    return 2;
}

// The layout of the normalised plate of a text of layout `format`.
constexpr PpuFormat normalized_format(PpuFormat format) noexcept {
    return format == PpuFormat::LLLNN ? PpuFormat::LLLNNN : format;
}

// The normalised plate of a trimmed text of layout `format`: upper-cased,
// and a "LLLNN" text widened by a "0" between its letters and its digits.
// The layout says which bytes are ASCII letters, and those are upper-cased
// by clearing their 0x20 bit; the digits are copied.
constexpr std::array<char, 6> normalized_plate(std::string_view trimmed, PpuFormat format) noexcept {
    const auto upper = [](char letter) { return static_cast<char>(letter & ~0x20); };
    if (format == PpuFormat::LLLNN) {
        return {upper(trimmed[0]), upper(trimmed[1]), upper(trimmed[2]), '0', trimmed[3], trimmed[4]};
    }
    // Six bytes: two letters, two letters or digits, two digits.
    const std::size_t letters = leading_letters(format);
    return {upper(trimmed[0]),
            upper(trimmed[1]),
            letters > 2 ? upper(trimmed[2]) : trimmed[2],
            letters > 3 ? upper(trimmed[3]) : trimmed[3],
            trimmed[4],
            trimmed[5]};
}

// The normalised six-character plate of a text in a fixed-size array, for
// callers that copy the six bytes elsewhere anyway, or UnknownFormat
// carrying the cleaned text.  Inline, so that the call frame's path is the
// trim, the classification and six byte copies.
inline Outcome<std::array<char, 6>, PpuError> normalize_ppu_array(std::string_view text) {
    const std::string_view trimmed = unicode_trim(text);
    const std::optional<PpuFormat> format = classify_trimmed(trimmed);
    if (!format) return unknown_format(trimmed);
    return normalized_plate(trimmed, *format);
}

// Normalisation as an operation of its own, for callers that keep the plate:
// the normalised plate as an owned string, or UnknownFormat.
inline Outcome<std::string, PpuError> normalize_ppu(std::string_view text) {
    Outcome<std::array<char, 6>, PpuError> plate = normalize_ppu_array(text);
    if (!plate) return std::move(plate).error();
    return std::string(plate.value().data(), plate.value().size());
}

}  // namespace tallador
