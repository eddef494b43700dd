#include "utils/rut/verifier.hpp"

#include "utils/text/clean.hpp"

namespace tallador {

std::string VerifierError::message() const {
    switch (kind) {
        case Kind::EmptyVerifier: return "Verifier cannot be empty.";
        case Kind::InvalidVerifier: return "Verifier must be single '0'..'9' or 'K', but '" + text + "' was given.";
        case Kind::UnexpectedComputation: break;
    }
    return "Unexpected verifier computation.";
}

Outcome<bool, VerifierError> detail::verifier_error(std::string_view trimmed) {
    if (trimmed.empty()) return VerifierError{VerifierError::Kind::EmptyVerifier, {}};
    // Typing " 1x " is thus reported as '1X'.
    return VerifierError{VerifierError::Kind::InvalidVerifier, ascii_upper_copy(trimmed)};
}

}  // namespace tallador
