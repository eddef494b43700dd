// The RUT check digit ("verifier") and the validation of a typed verifier.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "utils/outcome.hpp"
#include "utils/text/clean.hpp"

namespace tallador {

// The modulus-11 rule, the one statement of it that every fast path below
// and in written.hpp is built from at compile time: the digit `rank`
// places from the last (0) weighs 2, 3, ..., 7, then 2 again; the check
// digit of a weighted sum is '0' for a remainder of 0, 'K' for 1, and
// 11 - r for a remainder r.
inline constexpr std::size_t kWeightCycle = 6;

constexpr std::uint32_t verifier_weight(std::size_t rank) noexcept {
    return static_cast<std::uint32_t>(rank % kWeightCycle + 2);
}

constexpr char verifier_of_sum(std::uint64_t weighted_sum) noexcept {
    const auto r = static_cast<std::uint32_t>(weighted_sum % 11);
    return r == 0 ? '0' : r == 1 ? 'K' : static_cast<char>('0' + (11 - r));
}

namespace detail {

// A ten-digit number is read as three groups: digits 0-3, 4-7 and 8-9
// from the last.  Each table holds, for every value of its group, the
// weighted sum of its digits modulo 11.
template <std::size_t values>
struct GroupResidues {
    std::uint8_t residue[values];
};

template <std::size_t values>
constexpr GroupResidues<values> group_residues(std::size_t first_rank) {
    GroupResidues<values> table{};
    for (std::uint32_t group = 0; group < values; ++group) {
        std::uint32_t sum = 0;
        std::uint32_t rest = group;
        for (std::size_t rank = first_rank; rest != 0; ++rank, rest /= 10) sum += rest % 10 * verifier_weight(rank);
        table.residue[group] = static_cast<std::uint8_t>(sum % 11);
    }
    return table;
}

inline constexpr auto kLowDigits = group_residues<10000>(0);
inline constexpr auto kMiddleDigits = group_residues<10000>(4);
inline constexpr auto kHighDigits = group_residues<43>(8);  // 2^32 - 1 starts with 42

// The check digit by the sum of the three residues (each at most 10):
// indexing by the sum saves the last modulus and the branches.
inline constexpr std::size_t kMostResidueSum = 3 * 10;
inline constexpr std::array<char, kMostResidueSum + 1> kVerifierBySum = [] {
    std::array<char, kMostResidueSum + 1> table{};
    for (std::uint32_t sum = 0; sum < table.size(); ++sum) table[sum] = verifier_of_sum(sum);
    return table;
}();

}  // namespace detail

// The check digit of `digits` by the rule above: two divisions by
// constants and four table reads.
constexpr char compute_verifier(std::uint32_t digits) noexcept {
    using namespace detail;
    return kVerifierBySum[kLowDigits.residue[digits % 10000] + kMiddleDigits.residue[digits / 10000 % 10000] +
                          kHighDigits.residue[digits / 100000000]];
}

struct VerifierError {
    enum class Kind { EmptyVerifier, InvalidVerifier, UnexpectedComputation };

    Kind kind;
    std::string text;  // InvalidVerifier: the trimmed, upper-cased verifier

    std::string message() const;
};

namespace detail {

constexpr bool is_verifier_character(char c) noexcept { return (c >= '0' && c <= '9') || c == 'K'; }

// EmptyVerifier or InvalidVerifier for a trimmed text that is no verifier.
[[gnu::cold]] Outcome<bool, VerifierError> verifier_error(std::string_view trimmed);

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
