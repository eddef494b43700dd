/*
 * Classifies and normalises plate text and words the errors a plate can give. Each operation trims
 * its input once and classifies that view, so the layout found and the bytes read by it belong to
 * the same text. When no layout fits, the error carries its own upper-cased copy of the trimmed
 * text.
 */
#include "plate.hpp"

namespace tallador {

PpuError unknown_format(std::string_view trimmed) {
    return PpuError{PpuError::Kind::UnknownFormat, ascii_upper_copy(trimmed)};
}

std::string PpuError::message() const {
    switch (kind) {
        case Kind::UnknownFormat:
            return "PPU does not match any known format: '" + text + "'.";
        case Kind::InvalidLength:
            return "Expected length '" + std::to_string(expected) + "', but got '" +
                   std::to_string(found) + "' ('" + text + "').";
        case Kind::UnknownLetter:
            return "Unknown letter: '" + text + "'.";
        case Kind::EmptyLetter:
            return "Letter cannot be empty.";
        case Kind::UnknownDigraph:
            return "Unknown digraph: '" + text + "'.";
        case Kind::EmptyDigraph:
            return "Digraph cannot be empty.";
        case Kind::ParsingError:
            break;
    }
    // ParsingError breaks out of the switch to reach this line, where its description follows the
    // prefix.
    return "Unexpected parsing error: " + text;
}

std::optional<PpuFormat> classify_ppu(std::string_view text) noexcept {
    return classify_trimmed(unicode_trim(text));
}

Outcome<std::array<char, 6>, PpuError> normalize_ppu_fixed(std::string_view text) {
    const std::string_view trimmed = unicode_trim(text);
    const std::optional<PpuFormat> format = classify_trimmed(trimmed);
    if (!format) return unknown_format(trimmed);
    // The test above makes this dereference valid; "abc12" comes out as ABC012.
    return normalized_plate(trimmed, *format);
}

Outcome<std::string, PpuError> normalize_ppu(std::string_view text) {
    const std::string_view trimmed = unicode_trim(text);
    const std::optional<PpuFormat> format = classify_trimmed(trimmed);
    if (!format) return unknown_format(trimmed);
    const std::array<char, 6> plate = normalized_plate(trimmed, *format);
    // The array has no terminating NUL, so the length must go with the pointer.
    return std::string(plate.data(), plate.size());
}

}  // namespace tallador
