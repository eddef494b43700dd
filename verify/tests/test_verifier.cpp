// The check digit, the trim and the validation of a typed verifier.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "utils/rut/verifier.hpp"
#include "utils/rut/written.hpp"
#include "utils/text/clean.hpp"

namespace tallador {
namespace {

// The rule digit by digit, as written down for people.
char verifier_by_hand(std::uint32_t digits) {
    // Runs from the rightmost digit with weights 2 to 7, then 2 again. For 12345678:
    // 16+21+24+25+24+21+4+3 = 138, 138 % 11 = 6, and 11 - 6 gives '5'.
    std::uint32_t sum = 0;
    std::uint32_t weight = 2;
    do {
        sum += digits % 10 * weight;
        digits /= 10;
        weight = weight == 7 ? 2 : weight + 1;
    } while (digits != 0);
    const std::uint32_t r = sum % 11;
    // 11 - r has no single digit for two remainders: r = 0 would give 11 and becomes '0', r = 1
    // would give 10 and becomes 'K', as for the number 6 (6 * 2 = 12).
    return r == 0 ? '0' : r == 1 ? 'K' : static_cast<char>('0' + 11 - r);
}

TEST(ComputeVerifier, KnownValues) {
    // Also holds compute_verifier to being usable in a constant expression; otherwise the test
    // does not compile.
    static_assert(compute_verifier(12345678) == '5');
    const std::pair<std::uint32_t, char> cases[] = {
        {0, '0'}, {1, '9'}, {6, 'K'}, {10, '8'}, {12345678, '5'}, {4294967295u, '0'}, {72041, '0'}, {100000000, '7'},
    };
    for (const auto& [digits, verifier] : cases) EXPECT_EQ(compute_verifier(digits), verifier) << digits;
}

TEST(ComputeVerifier, AgreesWithTheRuleByHand) {
    // The counter is 64 bits wide because a 32-bit one would wrap past 0xFFFFFFFF and never end
    // the loop. ASSERT stops at the first mismatch instead of reporting thousands.
    for (std::uint64_t digits = 0; digits <= 0xFFFFFFFFull; digits += 65521) {
        ASSERT_EQ(compute_verifier(static_cast<std::uint32_t>(digits)),
                  verifier_by_hand(static_cast<std::uint32_t>(digits)));
    }
    for (std::uint32_t digits = 0; digits < 200000; ++digits)
        ASSERT_EQ(compute_verifier(digits), verifier_by_hand(digits));
}

// Every fast path of the rule, the word layouts, the loop over bytes from
// the right, the general reader, the compact check and the digit string's
// check digit, against the rule by hand, for each of the eleven verifiers.
TEST(ModulusEleven, EveryPathAgreesWithTheRuleByHand) {
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t n = 0; n < 2000; ++n) numbers.push_back(n);
    // Grows by about 7/3 a step (2000, 4683, ...), so a few numbers cover each length up to nine
    // digits. n * 7 can pass 32 bits, hence the 64-bit type.
    for (std::uint64_t n = 2000; n < 1000000000; n = n * 7 / 3 + 17) numbers.push_back(static_cast<std::uint32_t>(n));
    numbers.push_back(999999999);
    for (const std::uint32_t number : numbers) {
        const char expected = verifier_by_hand(number);
        const std::string digits = std::to_string(number);
        ASSERT_EQ(compute_verifier(number), expected) << number;
        ASSERT_EQ(rut_check_digit(digits).value(), expected) << number;
        // Tries the ten wrong verifiers as well, so a path that accepts too much fails just like
        // one that rejects the right character.
        for (const char verifier : std::string_view("0123456789K")) {
            const bool right = verifier == expected && number != 0;  // the number 0 is no RUT
            // For the number 1 and '9' these are "1-9", "19", " 1 9" and "CL1-9".
            for (const std::string& text : {digits + "-" + verifier, digits + verifier, " " + digits + " " + verifier,
                                            "CL" + digits + "-" + verifier}) {
                ASSERT_EQ(is_valid_rut_text(text), right) << text;
            }
            ASSERT_EQ(check_compact_rut(digits + verifier).ok(), right) << digits << verifier;
        }
    }
}

TEST(UnicodeTrim, RemovesEveryWhiteSpaceCharacterAtBothEnds) {
    // The Unicode White_Space characters in UTF-8, one to three bytes each, so trimming from the
    // right has to step over whole sequences.
    const std::string spaces =
        "\t\n\v\f\r \xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x81\xE2\x80\x82\xE2\x80\x83\xE2\x80\x84"
        "\xE2\x80\x85\xE2\x80\x86\xE2\x80\x87\xE2\x80\x88\xE2\x80\x89\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9"
        "\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80";
    EXPECT_EQ(unicode_trim(spaces + "a b" + spaces), "a b");
    EXPECT_EQ(unicode_trim(spaces), "");
    EXPECT_EQ(unicode_trim(""), "");
}

TEST(UnicodeTrim, KeepsLookAlikesAndNonAscii) {
    // Zero-width characters and the control 0x1C are not White_Space, so they stay. Literals are
    // split before "a" because a hex escape would take it as another digit.
    const char* kept[] = {"\xE2\x80\x8B"
                          "a",
                          "a\xEF\xBB\xBF",
                          "\xE1\xA0\x8E"
                          "a",
                          "\xC3\xA9",
                          "\x1C"
                          "a",
                          "\x00"
                          "a"};
    for (const char* text : kept) EXPECT_EQ(unicode_trim(text), std::string_view(text)) << text;
    // The explicit length keeps the NUL in the view; only the trailing space goes.
    EXPECT_EQ(unicode_trim(std::string_view("\0a ", 3)), std::string_view("\0a", 2));
    EXPECT_EQ(ascii_upper_copy("\xC3\xA9z\xC3\x9F"), "\xC3\xA9Z\xC3\x9F");
}

TEST(ValidateVerifier, ResultsAndErrors) {
    EXPECT_TRUE(validate_verifier(12345678, " 5\n").value());
    // A well-formed but wrong verifier is a false value, not an error.
    EXPECT_FALSE(validate_verifier(12345678, "4").value());
    EXPECT_TRUE(validate_verifier(6, "k").value());
    const auto empty = validate_verifier(1, " \t\xE3\x80\x80");
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().message(), "Verifier cannot be empty.");
    // Typed text and the text shown in the message, which is already trimmed and upper-cased: " x
    // " shows as "X". The accented letter is one character but two bytes, and is rejected
    // unchanged.
    const std::pair<const char*, const char*> invalid[] = {
        {"10", "10"}, {" x ", "X"}, {"\xC3\xA9", "\xC3\xA9"}, {"K5", "K5"}};
    for (const auto& [typed, shown] : invalid) {
        const auto result = validate_verifier(1, typed);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message(),
                  std::string("Verifier must be single '0'..'9' or 'K', but '") + shown + "' was given.");
    }
    // Built directly, so the message is checked without a computation having to fail.
    const VerifierError unexpected{VerifierError::Kind::UnexpectedComputation, {}};
    EXPECT_EQ(unexpected.message(), "Unexpected verifier computation.");
}

}  // namespace
}  // namespace tallador
