// Fuzz target: the verbs over columns (utils/bulk/transforms.hpp and
// numbers.hpp) against the plain reading of one value.  The input is split
// at newlines into texts; each text's hyphen form, verifier and number are
// checked against append_rut_form's canonical and hyphen forms, and its
// plate verifier and numeric form against plate_text_forms.  The input's
// bytes are also read as int64 numbers, whose verifiers and pairs with the
// texts are checked against compute_verifier and validate_verifier.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "invariants.hpp"
#include "utils/bulk/numbers.hpp"
#include "utils/bulk/transforms.hpp"
#include "utils/plate/written.hpp"
#include "utils/rut/forms.hpp"
#include "utils/rut/verifier.hpp"
#include "utils/text/clean.hpp"

namespace {

using namespace tallador;

// Returns views into text, which must outlive them. There is one more line than there are
// newlines: "a\n" gives "a" and an empty line, and an empty input gives one empty line.
std::vector<std::optional<std::string_view>> lines_of(std::string_view text) {
    std::vector<std::optional<std::string_view>> lines;
    for (std::size_t start = 0; start <= text.size();) {
        // With no newline left, find returns npos and min turns it into the end of the text; start
        // then passes the size and the loop ends.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        lines.emplace_back(line == "\x01" ? std::nullopt : std::optional(line));  // a lone \x01 stands for a null
        start = end + 1;
    }
    return lines;
}

// The form is evaluated even when valid is false, so callers guard it with a condition of their
// own. Taking the last character of an empty canonical form, for one, would throw.
std::optional<std::string> plain(bool valid, const std::string& form) {
    return valid ? std::optional(form) : std::nullopt;
}

// Copies the item into a string so that it compares directly with what plain returns.
std::optional<std::string> item_of(const TextColumn& column, std::size_t index) {
    const std::optional<std::string_view> item = column.item(static_cast<std::int64_t>(index));
    return item ? std::optional<std::string>(*item) : std::nullopt;
}

void check_texts(const std::vector<std::optional<std::string_view>>& texts) {
    const TextSource source = text_source(texts);
    const TextColumn hyphens = transform_texts(source, kHyphenRut, 1);
    const TextColumn verifiers = transform_texts(source, kRutVerifier, 1);
    const TextColumn plate_verifiers = transform_texts(source, kPlateVerifier, 1);
    const NumberColumn numbers = read_numbers(source, rut_number_of, 1);
    const NumberColumn numerics = read_numbers(source, plate_numeric_of, 1);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto at = static_cast<std::int64_t>(i);
        // A null text must give a null in all five columns, never an empty string or a zero.
        if (!texts[i]) {
            FUZZ_CHECK(!hyphens.item(at) && !verifiers.item(at) && !plate_verifiers.item(at) && !numbers.item(at) &&
                       !numerics.item(at));
            continue;
        }
        const std::string_view text = *texts[i];
        std::string scratch, canonical, hyphen;
        const bool valid = append_rut_form(text, RutForm::canonical, scratch, canonical);
        // Both forms must agree on whether the text is a RUT, so `valid` can stand for either
        // below.
        FUZZ_CHECK(append_rut_form(text, RutForm::hyphen, scratch, hyphen) == valid);
        FUZZ_CHECK(item_of(hyphens, i) == plain(valid, hyphen));
        // The canonical form ends in the verifier. From "123456785" the verifier is "5" and the
        // number, checked below, is 12345678.
        FUZZ_CHECK(item_of(verifiers, i) == plain(valid, valid ? canonical.substr(canonical.size() - 1) : ""));
        FUZZ_CHECK(numbers.item(at).has_value() == valid);
        // std::to_string writes no leading zeros, so this also requires the canonical form to have
        // none.
        if (valid) FUZZ_CHECK(std::to_string(*numbers.item(at)) == canonical.substr(0, canonical.size() - 1));
        // The RUT checks above hold for any bytes; the plate columns are compared only where the
        // text is valid UTF-8.
        if (!fuzz::valid_utf8(text)) continue;
        const auto forms = plate_text_forms(text);
        FUZZ_CHECK(item_of(plate_verifiers, i) ==
                   plain(forms.ok(), forms.ok() ? std::string(1, forms.value().verifier) : ""));
        FUZZ_CHECK(numerics.item(at) ==
                   (forms.ok() ? std::optional<std::int64_t>(forms.value().numeric) : std::nullopt));
    }
}

void check_numbers(std::string_view bytes, const std::vector<std::optional<std::string_view>>& texts) {
    // Up to seven bytes at the end that do not fill a number are dropped.
    std::vector<std::int64_t> values(bytes.size() / 8);
    // Copied rather than cast, because the input need not be aligned for int64. An empty input is
    // skipped, as its pointer may be null.
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * 8);
    // The remainder keeps its sign, so the even positions cover negatives, zero and numbers just
    // beyond the largest as well as valid ones. The odd positions keep the full int64 range.
    for (std::size_t i = 0; i < values.size(); i += 2) values[i] %= 2 * kMostRutNumber;  // many of them RUTs' numbers
    // One number per text, as join_ruts pairs them by position. Where the values run out the
    // number stays null, and surplus values are not used.
    std::vector<std::optional<std::int64_t>> numbers(texts.size());
    for (std::size_t i = 0; i < numbers.size() && i < values.size(); ++i) numbers[i] = values[i];
    const TextColumn digits = rut_check_digits(number_source(numbers), 1);
    const TextColumn joined = join_ruts(number_source(numbers), text_source(texts), 1);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // The range is tested before the casts to uint32 below, which would otherwise wrap a
        // negative or very large value into a plausible number.
        const bool rut = numbers[i] && *numbers[i] >= 1 && *numbers[i] <= kMostRutNumber;
        const char verifier = rut ? compute_verifier(static_cast<std::uint32_t>(*numbers[i])) : '\0';
        FUZZ_CHECK(item_of(digits, i) == plain(rut, std::string(1, verifier)));
        bool pairs = rut && texts[i].has_value();
        if (pairs) {
            const auto checked = validate_verifier(static_cast<std::uint32_t>(*numbers[i]), *texts[i]);
            // A text that is refused as a verifier and one that is merely the wrong verifier both
            // give null.
            pairs = checked.ok() && checked.value();
        }
        // The expected text ends in the computed verifier, not in the text as written: 12345678
        // paired with "5" gives "123456785".
        FUZZ_CHECK(item_of(joined, i) == plain(pairs, pairs ? std::to_string(*numbers[i]) + verifier : ""));
    }
}

}  // namespace

// The same bytes serve as texts and as numbers, so one input exercises both kinds of column and
// their pairing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const std::vector<std::optional<std::string_view>> texts = lines_of(text);
    check_texts(texts);
    check_numbers(text, texts);
    return 0;
}
