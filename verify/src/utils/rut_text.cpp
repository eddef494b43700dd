/*
 * Checks a written RUT in one pass over its bytes, without a copy.
 */
#include "rut_text.hpp"

#include <cstdint>

#include "verifier.hpp"

namespace tallador {

bool is_valid_rut_text(std::string_view text) noexcept {
    std::uint32_t number = 0;
    std::size_t digits = 0;
    char last = '\0';
    bool have_last = false;
    for (char c : text) {
        if (c == ' ' || c == '-' || c == '.') continue;
        const char upper = ascii_upper(c);
        // The verifier comes last, so a character joins the number only once another follows:
        // "12-5" leaves number 12 and last '5'.
        if (have_last) {
            if (last < '0' || last > '9' || digits == 9) return false;
            number = number * 10 + static_cast<std::uint32_t>(last - '0');
            ++digits;
        }
        last = upper;
        have_last = true;
    }
    return have_last && digits > 0 && compute_verifier(number) == last;
}

}  // namespace tallador
