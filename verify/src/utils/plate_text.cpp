/*
 * Drops separators from a written plate, then accepts it if ppu_to_numeric can convert what
 * remains.
 */
#include "plate_text.hpp"

#include <string>

#include "plate_numeric.hpp"

namespace tallador {

bool is_valid_plate_text(std::string_view text) noexcept {
    std::string compact;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '-' || c == '.') continue;
        if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xB7') {  // U+00B7 middle dot
            // Together with the loop's own increment, this passes both bytes of the dot.
            ++i;
            continue;
        }
        compact.push_back(c);
    }
    return ppu_to_numeric(compact).ok();
}

}  // namespace tallador
