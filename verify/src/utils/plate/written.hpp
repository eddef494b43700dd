// Vehicle plates as people write them: "BB-1234", "BB 1234", "BB·1234",
// "bb.1234", "bcd12".  Text is UTF-8.
//
// A written plate is read through its compact form: every blank (a
// White_Space character) and the separators "-", "·" (U+00B7) and "." are
// removed wherever they are, and the ASCII letters upper-cased; every other
// character is kept as it is.  The compact form is then a plate of
// rs_verify's layouts, or not.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "utils/outcome.hpp"
#include "utils/plate/numeric.hpp"
#include "utils/plate/plate.hpp"
#include "utils/text/clean.hpp"
#include "utils/text/white_space.hpp"

namespace tallador {

namespace detail {

// The ASCII bytes that the compact form removes: the blanks, "-" and ".".
constexpr bool is_removed_ascii(char c) noexcept { return c == '-' || c == '.' || is_ascii_space(c); }

// The one separator beyond ASCII, "·".
inline constexpr char32_t kMiddleDot = 0x00B7;

// Whether the compact form removes the character `code` above U+007F.
constexpr bool is_removed_wide(char32_t code) noexcept { return code == kMiddleDot || is_wide_white_space(code); }

}  // namespace detail

// The compact form of a written plate.
std::string compact_plate(std::string_view text);

// The normalised six-character plate of the compact form of `text`, or
// UnknownFormat carrying the compact form.
Outcome<std::array<char, 6>, PpuError> normalize_plate_text(std::string_view text);

// Every form of the plate that `text` compacts to, or UnknownFormat
// (carrying the compact form), UnknownLetter or UnknownDigraph.
Outcome<PlateForms, PpuError> plate_text_forms(std::string_view text);

// Whether `text` is a plate: its compact form fits a layout and has a
// numeric form.  Allocation-free.
bool is_valid_plate_text(std::string_view text) noexcept;

}  // namespace tallador
