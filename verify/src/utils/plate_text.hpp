// Vehicle plates as people write them: "BB-1234", "BB 1234", "BB·1234",
// "bcd12".  Text is UTF-8.
#pragma once

#include <string_view>

namespace tallador {

// Whether `text` is a plate: once compacted (blanks and the separators
// "-", " ", "·", "." removed, upper-cased) it fits a layout and has a
// numeric form.
bool is_valid_plate_text(std::string_view text) noexcept;

}  // namespace tallador
