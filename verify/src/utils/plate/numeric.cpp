/*
 * Turns a raw plate text into its normalised text, number and verifier, and offers the letter,
 * digraph and decimal readings as separate operations that report failure as a PpuError.
 * plate_forms trims, classifies, normalises and then reads the number, each step relying on the
 * one before; numeric_form_error looks for the letters to blame only once no number has come out.
 */
#include "utils/plate/numeric.hpp"

#include "utils/plate/tables.hpp"
#include "utils/rut/verifier.hpp"
#include "utils/text/clean.hpp"

namespace tallador {
namespace {

PpuError invalid_length(std::string_view text, std::size_t expected) {
    return PpuError{PpuError::Kind::InvalidLength, ascii_upper_copy(text), expected, text.size()};
}

PpuError parsing_error(const char* description) { return PpuError{PpuError::Kind::ParsingError, description}; }

// A digraph code as three digits, leading zeros kept.
std::string code_digits(std::uint16_t code) {
    // Code 7 gives "007"; the top digit is not reduced, so a code must stay below 1000.
    return {static_cast<char>('0' + code / 100), static_cast<char>('0' + code / 10 % 10),
            static_cast<char>('0' + code % 10)};
}

}  // namespace

Outcome<std::string, PpuError> letter_to_digit(std::string_view letter) {
    if (letter.empty()) return PpuError{PpuError::Kind::EmptyLetter, {}};
    if (letter.size() != 1) return invalid_length(letter, 1);
    // A letter without a digit, such as "A", ends in the same error as a byte that is no letter.
    const char digit = is_ascii_letter(letter[0]) ? letter_digit(letter[0]) : '\0';
    if (digit == '\0') return PpuError{PpuError::Kind::UnknownLetter, ascii_upper_copy(letter)};
    return std::string(1, digit);
}

Outcome<std::string, PpuError> digraph_to_code(std::string_view digraph) {
    if (digraph.empty()) return PpuError{PpuError::Kind::EmptyDigraph, {}};
    if (digraph.size() != 2) return invalid_length(digraph, 2);
    const bool letters = is_ascii_letter(digraph[0]) && is_ascii_letter(digraph[1]);
    const std::uint16_t code = letters ? digraph_code(digraph[0], digraph[1]) : 0;
    if (code == 0) return PpuError{PpuError::Kind::UnknownDigraph, ascii_upper_copy(digraph)};
    return code_digits(code);
}

Outcome<std::uint32_t, PpuError> read_decimal_u32(std::string_view digits) {
    if (digits.empty()) return parsing_error("cannot parse integer from empty string");
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (!is_ascii_digit(c)) return parsing_error("invalid digit found in string");
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, so `value` enters the next step within 32 bits and the 64-bit
        // product cannot wrap.
        if (value > 4294967295u) return parsing_error("number too large to fit in target type");
    }
    return static_cast<std::uint32_t>(value);
}

PpuError detail::numeric_form_error(std::string_view plate, PpuFormat format) {
    if (format == PpuFormat::LLNNNN) {
        return PpuError{PpuError::Kind::UnknownDigraph, ascii_upper_copy(plate.substr(0, 2))};
    }
    // The scan stops at the last letter untested: some letter is known to lack a digit, so if the
    // earlier ones have theirs, it is that one. "BBA12" stops at position 2 and reports "A".
    std::size_t position = 0;
    while (position + 1 < leading_letters(format) && letter_digit(plate[position]) != '\0') ++position;
    return PpuError{PpuError::Kind::UnknownLetter, std::string(1, ascii_upper(plate[position]))};
}

Outcome<PlateForms, PpuError> plate_forms(std::string_view raw) {
    const std::string_view trimmed = unicode_trim(raw);
    // Classifying the raw text cleans it to this same trimmed text, so this one
    // classification is both the layout of `raw` and the one to normalise by.
    const std::optional<PpuFormat> format = classify_trimmed(trimmed);
    if (!format) return unknown_format(trimmed);
    const std::array<char, 6> normalized = normalized_plate(trimmed, *format);
    const std::string_view plate(normalized.data(), normalized.size());
    // Normalising widens a "LLLNN" text to six characters, so the number is read by the widened
    // plate's layout, while the result keeps the layout as given.
    const PpuFormat plate_format = normalized_format(*format);
    const std::uint32_t numeric = detail::numeric_value(plate, plate_format);
    if (numeric == detail::kNoNumericForm) return detail::numeric_form_error(plate, plate_format);
    // Made in place: a PlateForms made first was copied in by one 16-byte load of its
    // narrower stores, which the processor cannot forward (bench/README.md).
    return Outcome<PlateForms, PpuError>(std::in_place, normalized, numeric, compute_verifier(numeric), *format);
}

}  // namespace tallador
