/*
 * Checks a typed verifier against the one computed from the number, and words the errors for input
 * that cannot be one.
 */
#include "verifier.hpp"

#include "text.hpp"

namespace tallador {

std::string VerifierError::message() const {
    switch (kind) {
        case Kind::EmptyVerifier:
            return "Verifier cannot be empty.";
        case Kind::InvalidVerifier:
            return "Verifier must be single '0'..'9' or 'K', but '" + text + "' was given.";
        case Kind::UnexpectedComputation:
            break;
    }
    return "Unexpected verifier computation.";
}

Outcome<bool, VerifierError> validate_verifier(std::uint32_t digits, std::string_view verifier) {
    const std::string_view trimmed = unicode_trim(verifier);
    if (trimmed.empty()) return VerifierError{VerifierError::Kind::EmptyVerifier, {}};
    // Any other length becomes '\0', which fails the test below and so is reported as invalid.
    const char typed = trimmed.size() == 1 ? ascii_upper(trimmed[0]) : '\0';
    if (!((typed >= '0' && typed <= '9') || typed == 'K')) {
        return VerifierError{VerifierError::Kind::InvalidVerifier, ascii_upper_copy(trimmed)};
    }
    // A well-formed mismatch is false, not an error: 12345678 sums to 138, remainder 6, so '5'
    // gives true and '4' false.
    return compute_verifier(digits) == typed;
}

}  // namespace tallador
