// The numeric form of a plate: its letters replaced by digits from
// LETTER_TABLE or, in the layout "LLNNNN", its two leading letters by a
// three-digit code from DIGRAPH_TABLE, and the digit string read as a number.
// Also the two table lookups as operations of their own, and every form of a
// plate at once, with the plate's verifier, for the Ppu value.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "outcome.hpp"
#include "plate.hpp"

namespace tallador {

// The digit of a one-byte letter, either case, as a one-character string.
// Errors: EmptyLetter, InvalidLength, UnknownLetter.
Outcome<std::string, PpuError> letter_to_digit(std::string_view letter);

// The code of a two-byte digraph, either case, as three digits with leading
// zeros.  Errors: EmptyDigraph, InvalidLength, UnknownDigraph.
Outcome<std::string, PpuError> digraph_to_code(std::string_view digraph);

// `digits` read as an unsigned 32-bit decimal number; ParsingError if it is
// empty, holds a byte other than "0".."9", or exceeds 4294967295.
Outcome<std::uint32_t, PpuError> read_decimal_u32(std::string_view digits);

// The numeric form of a plate text, which is cleaned first.  A "LLLNN" text
// is converted as written, five digits, not widened as normalisation does.
// Errors: UnknownFormat, UnknownLetter, UnknownDigraph.
Outcome<std::uint32_t, PpuError> ppu_to_numeric(std::string_view text);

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
