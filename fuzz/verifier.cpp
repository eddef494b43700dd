// Fuzz target: the RUT check digit and the validation of a typed verifier.
// The first four bytes of the input (fewer if it is shorter) are the number,
// little-endian; the rest is the verifier text.
#include <string>

#include "invariants.hpp"
#include "utils/rut/verifier.hpp"
#include "utils/rut/written.hpp"
#include "utils/text/clean.hpp"

namespace {

using namespace tallador;
using Kind = VerifierError::Kind;

constexpr bool is_ascii_digit_or_k(char c) noexcept { return (c >= '0' && c <= '9') || c == 'K'; }

// The modulus-11 rule over the decimal digits as written.
char reference_verifier(std::uint32_t number) {
    const std::string digits = std::to_string(number);
    unsigned sum = 0, weight = 2;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        sum += static_cast<unsigned>(*it - '0') * weight;
        weight = weight == 7 ? 2 : weight + 1;
    }
    const unsigned r = sum % 11;
    return r == 0 ? '0' : r == 1 ? 'K' : static_cast<char>('0' + 11 - r);
}

void check_validation(std::uint32_t number, std::string_view typed) {
    const char verifier = compute_verifier(number);
    const auto valid = validate_verifier(number, typed);
    const std::string_view trimmed = unicode_trim(typed);
    if (valid) {
        FUZZ_CHECK(trimmed.size() == 1);
        const char c = ascii_upper(trimmed[0]);
        FUZZ_CHECK(is_ascii_digit_or_k(c));
        FUZZ_CHECK(valid.value() == (c == verifier));
        return;
    }
    const VerifierError& error = valid.error();
    const std::string message = error.message();
    if (fuzz::valid_utf8(typed)) FUZZ_CHECK(fuzz::valid_utf8(message));
    if (trimmed.empty()) {
        FUZZ_CHECK(error.kind == Kind::EmptyVerifier && message == "Verifier cannot be empty.");
        return;
    }
    FUZZ_CHECK(error.kind == Kind::InvalidVerifier);
    FUZZ_CHECK(trimmed.size() != 1 || !is_ascii_digit_or_k(ascii_upper(trimmed[0])));
    FUZZ_CHECK(error.text == clean_text(typed));
    FUZZ_CHECK(message == "Verifier must be single '0'..'9' or 'K', but '" + clean_text(typed) + "' was given.");
}

// The other paths built from the rule: the digit string's check digit, and
// the reading of written RUTs (the word layouts, the loop over bytes, the
// general reader) for numbers of at most nine digits.
void check_fast_paths(std::uint32_t number, char verifier) {
    const std::string digits = std::to_string(number);
    FUZZ_CHECK(rut_check_digit(digits).value() == verifier);
    if (digits.size() > 9) return;
    if (number == 0) {  // the number 0 is no RUT, whatever its verifier
        FUZZ_CHECK(!is_valid_rut_text(digits + "-" + verifier));
        FUZZ_CHECK(!check_compact_rut(digits + verifier).ok());
        return;
    }
    const char wrong = verifier == 'K' ? '0' : verifier == '9' ? 'K' : static_cast<char>(verifier + 1);
    for (const std::string& body : {digits + "-", digits, " " + digits + " ", "CL" + digits + "-"}) {
        FUZZ_CHECK(is_valid_rut_text(body + verifier));
        FUZZ_CHECK(!is_valid_rut_text(body + wrong));
    }
    FUZZ_CHECK(check_compact_rut(digits + verifier).ok());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint32_t number = 0;
    const std::size_t number_bytes = size < 4 ? size : 4;
    for (std::size_t i = 0; i < number_bytes; ++i) number |= std::uint32_t{data[i]} << (8 * i);
    const std::string_view typed = fuzz::as_text(data + number_bytes, size - number_bytes);

    const char verifier = compute_verifier(number);
    FUZZ_CHECK(verifier == reference_verifier(number));
    check_fast_paths(number, verifier);
    check_validation(number, typed);
    // The computed verifier validates, in either case and between blanks.
    const std::string own(1, verifier);
    FUZZ_CHECK(validate_verifier(number, own).value());
    const std::string lower(1, verifier == 'K' ? 'k' : verifier);
    FUZZ_CHECK(validate_verifier(number, " " + lower + "\t").value());
    return 0;
}
