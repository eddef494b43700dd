// The numeric form of a plate: its letters replaced by digits from
// LETTER_TABLE or, in the layout "LLNNNN", its two leading letters by a
// three-digit code from DIGRAPH_TABLE, and the digit string read as a number.
// Also the two table lookups as operations of their own, and every form of a
// plate at once, with the plate's verifier, for the Ppu value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "utils/outcome.hpp"
#include "utils/plate/plate.hpp"
#include "utils/plate/tables.hpp"

namespace tallador {

// The digit of a one-byte letter, either case, as a one-character string.
// Errors: EmptyLetter, InvalidLength, UnknownLetter.
Outcome<std::string, PpuError> letter_to_digit(std::string_view letter);

// The code of a two-byte digraph, either case, as three digits with leading
// zeros.  Errors: EmptyDigraph, InvalidLength, UnknownDigraph.
Outcome<std::string, PpuError> digraph_to_code(std::string_view digraph);

// The reading of a numeric form's digit string as an operation of its own,
// the one that gives ParsingError its descriptions: `digits` as an unsigned
// 32-bit decimal number; ParsingError if it is empty, holds a byte other
// than "0".."9", or exceeds 4294967295.  ppu_to_numeric does not build the
// digit string (it reads each layout in place), so it never fails this way.
Outcome<std::uint32_t, PpuError> read_decimal_u32(std::string_view digits);

namespace detail {

// No numeric form has more than seven digits, so this is none of them.
inline constexpr std::uint32_t kNoNumericForm = 0xFFFFFFFF;

// The number that the `count` decimal digits at `p` spell.  Each digit is
// scaled on its own, so the products do not wait on one another.
template <std::size_t count>
constexpr std::uint32_t digits_value(const char* p) noexcept {
    std::uint32_t value = 0;
    std::uint32_t scale = 1;
    for (std::size_t i = count; i-- > 0; scale *= 10) value += static_cast<std::uint32_t>(p[i] - '0') * scale;
    return value;
}

// The number that the digits of the `count` letters at `p` spell, or
// kNoNumericForm if one of the letters has no digit.
template <std::size_t count>
constexpr std::uint32_t letters_value(const char* p) noexcept {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char digit = letter_digit(p[i]);
        if (digit == '\0') return kNoNumericForm;
        value = value * 10 + static_cast<std::uint32_t>(digit - '0');
    }
    return value;
}

// The numeric form of `plate`, a trimmed text of layout `format` with its
// letters in either case, or kNoNumericForm if its digraph or one of its
// letters has no digits.  The layout tells which bytes are letters and
// which digits, so each layout is read with its own fixed steps.
constexpr std::uint32_t numeric_value(std::string_view plate, PpuFormat format) noexcept {
    const char* p = plate.data();
    std::uint32_t head = 0;
    switch (format) {
        case PpuFormat::LLLNN:
            head = letters_value<3>(p);
            return head == kNoNumericForm ? head : head * 100 + digits_value<2>(p + 3);
        case PpuFormat::LLLNNN:
            head = letters_value<3>(p);
            return head == kNoNumericForm ? head : head * 1000 + digits_value<3>(p + 3);
        case PpuFormat::LLLLNN:
            head = letters_value<4>(p);
            return head == kNoNumericForm ? head : head * 100 + digits_value<2>(p + 4);
        case PpuFormat::LLNNNN: break;
    }
    head = digraph_code(p[0], p[1]);
    return head == 0 ? kNoNumericForm : head * 10000 + digits_value<4>(p + 2);
}

// The UnknownDigraph or UnknownLetter error of a plate without a numeric
// form: the digraph, or the first letter without a digit, upper-cased.
[[gnu::cold]] PpuError numeric_form_error(std::string_view plate, PpuFormat format);

}  // namespace detail

// The numeric form of a plate text, which is cleaned first.  A "LLLNN" text
// is converted as written, five digits, not widened as normalisation does.
// Errors: UnknownFormat, UnknownLetter, UnknownDigraph.  Inline, so that the
// call frame's path is the trim, the classification and the table reads.
inline Outcome<std::uint32_t, PpuError> ppu_to_numeric(std::string_view text) {
    const std::string_view trimmed = unicode_trim(text);
    const std::optional<PpuFormat> format = classify_trimmed(trimmed);
    if (!format) return unknown_format(trimmed);
    const std::uint32_t value = detail::numeric_value(trimmed, *format);
    if (value == detail::kNoNumericForm) return detail::numeric_form_error(trimmed, *format);
    return value;
}

struct PlateForms {
    std::array<char, 6> normalized;  // the normalised plate
    std::uint32_t numeric;           // numeric form of the normalised plate
    char verifier;                   // compute_verifier of `numeric`
    PpuFormat format;                // layout of the text as given
};

// Every form of a plate text but the text itself.
// Errors: UnknownFormat, UnknownLetter, UnknownDigraph.
Outcome<PlateForms, PpuError> plate_forms(std::string_view raw);

}  // namespace tallador
