// Written RUTs, as people type them: "12.345.678-5", "12345678-5",
// "12 345 678-5", "CL12345678-5", "12345678‐5" (a Unicode hyphen).
//
// A text is read as its compact form (separators and blanks removed,
// upper-cased, a leading "CL" dropped), whose last character is the
// verifier and the rest the correlative number.  Text is UTF-8.
#pragma once

#include <string_view>

namespace tallador {

// Whether `text` is a valid written RUT: its compact form is one to nine
// digits and their verifier.
bool is_valid_rut_text(std::string_view text) noexcept;

}  // namespace tallador
