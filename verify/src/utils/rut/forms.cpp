/*
 * Turns a form's name into its enumerator and appends a RUT rewritten in a chosen form, trying the
 * fast word reading first and the compact form after it.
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
    char written[kRutFormRoom];
    // A size of 0 does not yet mean invalid: the text may only be in an unusual layout, so the
    // slower path decides.
    if (const std::size_t size = usual_rut_form_into(text, form, written); size != 0) [[likely]] {
        out.append(written, size);
        return true;
    }
    // Growing at least twofold keeps reallocations few when one scratch serves many texts.
    if (scratch.size() < text.size()) scratch.resize(std::max(text.size(), 2 * scratch.size()));
    const std::string_view compact = compact_rut_into(text, scratch.data());
    if (!check_compact_rut(compact)) return false;
    const std::string_view canonical = canonical_of_compact(compact);  // at most ten characters
    char held[kRutFormRoom] = {};                                      // the room that the copies of fixed sizes read
    std::copy(canonical.begin(), canonical.end(), held);
    out.append(written, write_rut_form({held, canonical.size()}, form, written));
    return true;
}

}  // namespace tallador
