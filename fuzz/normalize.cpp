// Fuzz target: the normalisation of a plate, and every form of a plate at
// once (what the Ppu constructor builds).
#include <optional>
#include <string>

#include "invariants.hpp"
#include "utils/plate/numeric.hpp"
#include "utils/plate/plate.hpp"
#include "utils/rut/verifier.hpp"
#include "utils/text/clean.hpp"

namespace {

using namespace tallador;
using Kind = PpuError::Kind;

// Holds every input to agreement between normalize_ppu and the library's other plate functions. A
// text that normalises goes to check_normalized, which compares the plate with the cleaned text,
// normalises it again and requires plate_forms to give what the separate calls give, or to fail as
// ppu_to_numeric fails. A refused text goes to check_unknown_format, which requires the same
// refusal, quoting the cleaned text, from plate_forms too. Nothing is kept from one input to the
// next.
void check_normalized(std::string_view text, const std::string& plate) {
    const std::string cleaned = clean_text(text);
    FUZZ_CHECK(cleaned.size() <= fuzz::kPlateLength);
    FUZZ_CHECK(plate.size() == fuzz::kPlateLength);
    const std::optional<PpuFormat> format = classify_ppu(plate);
    FUZZ_CHECK(format && *format != PpuFormat::LLLNN);
    FUZZ_CHECK(format == normalized_format(*classify_ppu(text)));
    if (cleaned.size() == fuzz::kPlateLength) FUZZ_CHECK(plate == cleaned);
    // A five-character plate gains a zero after its letters: BCD12 becomes BCD012.
    if (cleaned.size() == 5) FUZZ_CHECK(plate == cleaned.substr(0, 3) + "0" + cleaned.substr(3));

    const auto again = normalize_ppu(plate);
    FUZZ_CHECK(again.ok() && again.value() == plate);

    // Its numeric form exists, unless a letter or the digraph has none.
    const auto numeric = ppu_to_numeric(plate);
    if (!numeric) {
        const Kind kind = numeric.error().kind;
        FUZZ_CHECK(kind == Kind::UnknownLetter || kind == Kind::UnknownDigraph);
    }

    const auto forms = plate_forms(text);
    FUZZ_CHECK(forms.ok() == numeric.ok());
    if (!forms) {
        FUZZ_CHECK(forms.error().kind == numeric.error().kind);
        FUZZ_CHECK(forms.error().message() == numeric.error().message());
        return;
    }
    FUZZ_CHECK(std::string_view(forms.value().normalized.data(), 6) == plate);
    FUZZ_CHECK(forms.value().numeric == numeric.value());
    FUZZ_CHECK(forms.value().verifier == compute_verifier(numeric.value()));
    // The format is that of the text as given, not of the normalised plate, so a five-character
    // text still reports LLLNN here.
    FUZZ_CHECK(forms.value().format == *classify_ppu(text));
}

void check_unknown_format(std::string_view text, const PpuError& error) {
    FUZZ_CHECK(error.kind == Kind::UnknownFormat);
    FUZZ_CHECK(!classify_ppu(text));
    FUZZ_CHECK(error.text == clean_text(text));
    const std::string message = error.message();
    FUZZ_CHECK(message == "PPU does not match any known format: '" + clean_text(text) + "'.");
    // The message quotes the input, so it must be valid UTF-8 only when the input is.
    if (fuzz::valid_utf8(text)) FUZZ_CHECK(fuzz::valid_utf8(message));
    const auto forms = plate_forms(text);
    FUZZ_CHECK(!forms && forms.error().kind == Kind::UnknownFormat && forms.error().message() == message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const auto normalized = normalize_ppu(text);
    if (normalized) {
        check_normalized(text, normalized.value());
    } else {
        check_unknown_format(text, normalized.error());
    }
    return 0;
}
