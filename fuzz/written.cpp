// Fuzz target: written RUTs and plates (utils/rut_text, utils/plate_text).
// The allocation-free validity tests must agree with the compact forms and
// their checks; the whole-word reading of the usual layouts with the reading
// byte by byte, and its compact form with the general one; the check digit
// of a few digits with that of any number; a valid RUT's compact form,
// written and read again, with itself, and its canonical form, valid with no
// leading zero; each form that normalize writes, from the words of a usual
// layout or through the compact form, with the canonical form's written by
// the general writer; the bulk rewritings' quick forms, wherever they
// decide, with their plain forms; and the plate test with the plate's forms.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "invariants.hpp"
#include "utils/bulk/transforms.hpp"
#include "utils/plate/written.hpp"
#include "utils/rut/forms.hpp"
#include "utils/rut/written.hpp"

namespace {

using namespace tallador;
using tallador::fuzz::as_text;

// The form of a valid RUT made by hand from its canonical form.
std::string form_of(std::string_view canonical, RutForm form) {
    const std::string digits(canonical.substr(0, canonical.size() - 1));
    switch (form) {
        case RutForm::canonical: return std::string(canonical);
        case RutForm::hyphen: return digits + "-" + canonical.back();
        case RutForm::dotted: return format_compact_rut(canonical).value();
    }
    return {};
}

// append_rut_form writes a form exactly for a valid text, that of its
// canonical form; the reading of a usual layout, when it gives one, the same.
void check_forms(std::string_view text, std::string_view compact, bool valid) {
    for (const RutForm form : {RutForm::canonical, RutForm::dotted, RutForm::hyphen}) {
        std::string scratch;
        std::string appended = "x";
        FUZZ_CHECK(append_rut_form(text, form, scratch, appended) == valid);
        const std::string expected = valid ? form_of(canonical_of_compact(compact), form) : "";
        FUZZ_CHECK(appended == "x" + expected);
        char usual[kRutFormRoom];
        if (const std::size_t size = usual_rut_form_into(text, form, usual); size != 0) {
            FUZZ_CHECK(valid && std::string_view(usual, size) == expected);
        }
    }
}

void check_rut(std::string_view text) {
    const bool valid = is_valid_rut_text(text);
    FUZZ_CHECK(valid == detail::is_valid_rut_text_by_bytes(text));  // for any bytes
    std::string buffer(text.size(), '\0');
    const std::string_view compact = compact_rut_into(text, buffer.data());
    FUZZ_CHECK(compact.size() <= text.size());
    const std::string kept(compact);
    FUZZ_CHECK(compact_rut(text) == kept);
    const Outcome<std::string, RutError> written = format_compact_rut(kept);
    FUZZ_CHECK(written.ok() == !kept.empty());
    char usual[10];
    if (const UsualCompact read = usual_compact_rut_into(text, usual); read.size != 0) {
        FUZZ_CHECK(std::string_view(usual, read.size) == kept && read.valid == valid);
    }
    if (const char verifier = short_check_digit(text); verifier != '\0') {
        FUZZ_CHECK(rut_check_digit(text).ok() && rut_check_digit(text).value() == verifier);
    } else {
        FUZZ_CHECK(text.size() > 9 || !rut_check_digit(text).ok());
    }
    if (!kept.empty() && fuzz::is_ascii(kept)) {
        std::string out(written_ascii_size(kept.size()), '\0');
        FUZZ_CHECK(format_compact_ascii_into(kept, out.data()) == out.size() && out == written.value());
    }
    if (!fuzz::valid_utf8(text)) return;  // such bytes need only be survived
    FUZZ_CHECK(fuzz::valid_utf8(kept));
    FUZZ_CHECK(valid == check_compact_rut(kept).ok());
    check_forms(text, kept, valid);
    FUZZ_CHECK(written_compact(kept) ==
               (valid && kept.size() != 8 && kept.size() != 9 ? canonical_of_compact(kept) : std::string_view(kept)));
    if (!valid) return;
    const std::string_view canonical = canonical_of_compact(kept);
    FUZZ_CHECK(canonical.size() >= 2 && canonical.size() <= 10 && canonical.front() != '0' && fuzz::is_ascii(kept));
    FUZZ_CHECK(check_compact_rut(canonical).ok() && kept.ends_with(canonical));
    FUZZ_CHECK(kept.find_first_not_of('0') == kept.size() - canonical.size());
    FUZZ_CHECK(rut_check_digit(std::string_view(kept).substr(0, kept.size() - 1)).value() == kept.back());
    FUZZ_CHECK(compact_rut(written.value()) == kept);
    FUZZ_CHECK(is_valid_rut_text(written.value()));
}

void check_quick_forms(std::string_view text) {
    for (const TextTransform* transform : {&kCanonicalRut, &kDottedRut, &kHyphenRut, &kRutVerifier, &kCompactRut}) {
        char quick[kQuickRoom];
        const QuickForm form = transform->quick(text, quick);
        if (form.kind == QuickForm::Kind::undecided) continue;
        std::string plain(std::max({transform->room, text.size(), kQuickRoom}), '\0');
        const Form expected = transform->apply(text, plain.data());
        if (form.kind == QuickForm::Kind::none) {
            FUZZ_CHECK(expected.kind == Form::Kind::none);
        } else {
            FUZZ_CHECK(expected.kind == Form::Kind::text && form.size <= kQuickRoom);
            FUZZ_CHECK(std::string_view(quick, form.size) == std::string_view(plain.data(), expected.size));
        }
    }
}

void check_plate(std::string_view text) {
    const bool valid = is_valid_plate_text(text);
    const std::string compact = compact_plate(text);
    FUZZ_CHECK(compact.size() <= text.size());
    if (!fuzz::valid_utf8(text)) return;
    FUZZ_CHECK(valid == plate_text_forms(text).ok());
    const auto normalized = normalize_plate_text(text);
    FUZZ_CHECK(normalized.ok() == classify_trimmed(compact).has_value());
    if (valid) FUZZ_CHECK(normalized.ok() && is_valid_plate_text({normalized.value().data(), 6}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = as_text(data, size);
    check_rut(text);
    check_quick_forms(text);
    check_plate(text);
    return 0;
}
