// Written RUTs, as people type them: "12.345.678-5", "12345678-5",
// "12 345 678-5", "CL12345678-5", "12345678‐5" (a Unicode hyphen).
//
// A text is read through its compact form, the one python-stdnum's
// stdnum.cl.rut gives:
//   1. look-alike characters are replaced by ASCII (rut_look_alikes.hpp),
//   2. " ", "-" and "." are removed,
//   3. the text is upper-cased,
//   4. blanks (str.isspace) are stripped from both ends,
//   5. a leading "CL" is dropped.
// The compact form's last character is the verifier and the rest the
// correlative number: one to nine ASCII digits.  Text is UTF-8; lengths of
// compact forms are counted in characters, as Python counts them.
//
// Step 3 upper-cases ASCII letters only; the frame applies str.upper to the
// rare compact form that keeps a non-ASCII character.  That order gives the
// same text: no character's upper case is or holds a blank, and none begins
// with "C" or "L", so steps 4 and 5 cut the same characters either way.  No
// character outside ASCII has an upper case made of digits or "K" either, so
// whether a text is valid never depends on it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "outcome.hpp"

namespace tallador {

struct RutError {
    enum class Kind { InvalidFormat, InvalidLength, InvalidChecksum };

    Kind kind;
    std::string message;
};

// The ASCII character that look-alike character `code` is replaced by, or
// '\0' if the cleaning keeps it.
char rut_look_alike(char32_t code) noexcept;

// Whether `text` is a valid written RUT: its compact form is one to nine
// ASCII digits and their verifier.  Allocation-free; an ASCII text is read
// in one pass over its bytes.
bool is_valid_rut_text(std::string_view text) noexcept;

// The compact form of `text` (steps 1 to 5, ASCII upper-casing), written
// into `out`, which has room for text.size() bytes: the form is never
// longer than the text.  Returns the view of `out` that holds it.
std::string_view compact_rut_into(std::string_view text, char* out) noexcept;

// The same as a string.
std::string compact_rut(std::string_view text);

// Whether the compact form `compact` is a valid RUT by tallador's rule: two
// to ten characters, all ASCII digits but the last, which is the verifier
// of the number they spell.  Errors, tested in this order: InvalidLength,
// InvalidFormat, InvalidChecksum.
Outcome<bool, RutError> check_compact_rut(std::string_view compact);

// The written form of a compact form: the number grouped by dots in threes
// from the right (all that is left of the last two groups stays in front,
// as stdnum writes it), a hyphen, and the verifier: "12.345.678-5",
// "72.041-0", "-5" for a single character.  InvalidLength if it is empty.
Outcome<std::string, RutError> format_compact_rut(std::string_view compact);

// The verifier of a number given as ASCII digits, any number of them (none
// gives "0"), or InvalidFormat naming the first character that is not one.
Outcome<char, RutError> rut_check_digit(std::string_view digits);

// Appends the UTF-8 form of `code` to `out` (a surrogate as three bytes, as
// Python's "surrogatepass" writes it).
void append_utf8(std::string& out, char32_t code);

}  // namespace tallador
