// The RUT check digit ("verifier") and the validation of a typed verifier.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "outcome.hpp"
#include "text.hpp"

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

constexpr std::uint32_t largest_sum(const PairWeights& table, std::uint32_t last_pair) {
    std::uint32_t largest = 0;
    for (std::uint32_t pair = 0; pair <= last_pair; ++pair) largest = std::max<std::uint32_t>(largest, table.sums[pair]);
    return largest;
}

// The largest weighted sum of a 32-bit number; its top pair is at most 42.
inline constexpr std::uint32_t kMaxWeightedSum = 2 * largest_sum(kPair23, 99) + largest_sum(kPair45, 99) +
                                                 largest_sum(kPair67, 99) + largest_sum(kPair45, 42);

// The check digit by weighted sum: remainder 0 gives '0', 1 gives 'K', r
// gives 11 - r.  Indexing by the sum saves the modulus and the branches.
inline constexpr std::array<char, kMaxWeightedSum + 1> kVerifierBySum = [] {
    std::array<char, kMaxWeightedSum + 1> table{};
    for (std::uint32_t sum = 0; sum <= kMaxWeightedSum; ++sum) {
        const std::uint32_t r = sum % 11;
        table[sum] = r == 0 ? '0' : r == 1 ? 'K' : static_cast<char>('0' + (11 - r));
    }
    return table;
}();

}  // namespace detail

// Modulus-11 check digit of `digits`: weights 2..7 cycling from the least
// significant digit; remainder 0 gives '0', 1 gives 'K', r gives 11 - r.
// Leading zeros weigh nothing, so the number is read as five digit pairs.
constexpr char compute_verifier(std::uint32_t digits) noexcept {
    using namespace detail;
    const std::uint32_t sum = kPair23.sums[digits % 100] + kPair45.sums[digits / 100 % 100] +
                              kPair67.sums[digits / 10000 % 100] + kPair23.sums[digits / 1000000 % 100] +
                              kPair45.sums[digits / 100000000];
    return kVerifierBySum[sum];
}

struct VerifierError {
    enum class Kind { EmptyVerifier, InvalidVerifier, UnexpectedComputation };

    Kind kind;
    std::string text;  // InvalidVerifier: the trimmed, upper-cased verifier

    std::string message() const;
};

namespace detail {

constexpr bool is_verifier_character(char c) noexcept {
    return (c >= '0' && c <= '9') || c == 'K';
}

// EmptyVerifier or InvalidVerifier for a trimmed text that is no verifier.
Outcome<bool, VerifierError> verifier_error(std::string_view trimmed);

}  // namespace detail

// Whether `verifier` (trimmed, ASCII upper-cased) is the verifier of `digits`.
// Inline, so the call frame's one-character case is a trim, a test and the
// check digit; the error path stays out of line.
inline Outcome<bool, VerifierError> validate_verifier(std::uint32_t digits, std::string_view verifier) {
    const std::string_view trimmed = unicode_trim(verifier);
    const char typed = trimmed.size() == 1 ? ascii_upper(trimmed[0]) : '\0';
    if (!detail::is_verifier_character(typed)) return detail::verifier_error(trimmed);
    return compute_verifier(digits) == typed;
}

}  // namespace tallador
