/*
 * Maps a form's name to its enumerator and rewrites RUTs one at a time: a text is compacted into
 * the caller's scratch, checked, cut to its canonical form and only then appended.
 */
#include "utils/rut/forms.hpp"

#include <algorithm>

#include "utils/rut/written.hpp"

namespace tallador {

std::optional<RutForm> rut_form_named(std::string_view name) noexcept {
    if (name == "canonical") return RutForm::canonical;
    if (name == "dotted") return RutForm::dotted;
    if (name == "hyphen") return RutForm::hyphen;
    return std::nullopt;
}

bool append_rut_form(std::string_view text, RutForm form, std::string& scratch, std::string& out) {
    // Grows to at least double and never shrinks, so a scratch passed from call to call is soon
    // resized no more.
    if (scratch.size() < text.size()) scratch.resize(std::max(text.size(), 2 * scratch.size()));
    const std::string_view compact = compact_rut_into(text, scratch.data());
    if (!check_compact_rut(compact)) return false;
    const std::string_view canonical = canonical_of_compact(compact);
    switch (form) {
        case RutForm::canonical:
            out.append(canonical);
            return true;
        case RutForm::dotted: {
            char written[kMostRutFormBytes + 3];
            out.append(written, format_compact_ascii_into(canonical, written));
            return true;
        }
        case RutForm::hyphen:
            // The verifier is the last character: 123456785 becomes 12345678, "-", 5.
            out.append(canonical.substr(0, canonical.size() - 1)).append("-").append(canonical.substr(canonical.size() - 1));
            return true;
    }
    return false;
}

}  // namespace tallador
