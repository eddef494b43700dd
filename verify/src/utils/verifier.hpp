// The RUT check digit ("verifier") and the validation of a typed verifier.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "outcome.hpp"

namespace tallador {

namespace detail {

// Weighted sums of two decimal digits, "tens ones", with the weights of
// their positions: (3, 2), (5, 4) and (7, 6).  The weights 2..7 cycle every
// six digits, so a ten-digit number is five pairs weighted 23, 45, 67, 23, 45.
struct PairWeights {
    std::uint8_t sums[100];
};

constexpr PairWeights pair_weights(std::uint32_t ones_weight) {
    PairWeights table{};
    for (std::uint32_t pair = 0; pair < 100; ++pair) {
        table.sums[pair] = static_cast<std::uint8_t>((pair % 10) * ones_weight + (pair / 10) * (ones_weight + 1));
    }
    return table;
}

inline constexpr PairWeights kPair23 = pair_weights(2);
inline constexpr PairWeights kPair45 = pair_weights(4);
inline constexpr PairWeights kPair67 = pair_weights(6);

}  // namespace detail

// Modulus-11 check digit of `digits`: weights 2..7 cycling from the least
// significant digit; remainder 0 gives '0', 1 gives 'K', r gives 11 - r.
// Leading zeros weigh nothing, so the number is read as five digit pairs.
constexpr char compute_verifier(std::uint32_t digits) noexcept {
    using namespace detail;
    const std::uint32_t sum = kPair23.sums[digits % 100] + kPair45.sums[digits / 100 % 100] +
                              kPair67.sums[digits / 10000 % 100] + kPair23.sums[digits / 1000000 % 100] +
                              kPair45.sums[digits / 100000000];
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
