/*
 * Builds the error for a text that fits no layout, and words every error kind as a sentence,
 * reading the two lengths for InvalidLength alone.
 */
#include "utils/plate/plate.hpp"

namespace tallador {

PpuError unknown_format(std::string_view trimmed) {
    return PpuError{PpuError::Kind::UnknownFormat, ascii_upper_copy(trimmed)};
}

std::string PpuError::message() const {
    switch (kind) {
        case Kind::UnknownFormat: return "PPU does not match any known format: '" + text + "'.";
        case Kind::InvalidLength:
            // Lengths 1 and 2 with text "AB" give "Expected length '1', but got '2' ('AB').".
            return "Expected length '" + std::to_string(expected) + "', but got '" + std::to_string(found) + "' ('" +
                   text + "').";
        case Kind::UnknownLetter: return "Unknown letter: '" + text + "'.";
        case Kind::EmptyLetter: return "Letter cannot be empty.";
        case Kind::UnknownDigraph: return "Unknown digraph: '" + text + "'.";
        case Kind::EmptyDigraph: return "Digraph cannot be empty.";
        // Shares the return after the switch, which also catches a value outside the enumerators.
        case Kind::ParsingError: break;
    }
    return "Unexpected parsing error: " + text;
}

}  // namespace tallador
