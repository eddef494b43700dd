// The RUT check digit ("verifier") and the validation of a typed verifier.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "outcome.hpp"

namespace tallador {

// Modulus-11 check digit of `digits`: weights 2..7 cycling from the least
// significant digit; remainder 0 gives '0', 1 gives 'K', r gives 11 - r.
constexpr char compute_verifier(std::uint32_t digits) noexcept {
    std::uint32_t sum = 0;
    std::uint32_t weight = 2;
    do {
        sum += (digits % 10) * weight;
        digits /= 10;
        weight = weight == 7 ? 2 : weight + 1;
    } while (digits != 0);
    const std::uint32_t r = sum % 11;
    if (r == 0) return '0';
    if (r == 1) return 'K';
    return static_cast<char>('0' + (11 - r));
}

struct VerifierError {
    enum class Kind { EmptyVerifier, InvalidVerifier, UnexpectedComputation };

    Kind kind;
    std::string text;  // InvalidVerifier: the trimmed, upper-cased verifier

    std::string message() const;
};

// Whether `verifier` (trimmed, ASCII upper-cased) is the verifier of `digits`.
Outcome<bool, VerifierError> validate_verifier(std::uint32_t digits, std::string_view verifier);

}  // namespace tallador
