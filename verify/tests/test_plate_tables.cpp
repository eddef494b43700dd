// The letter and digraph tables of the plate numeric form: their content as
// a whole, and every entry and every missing combination through the lookups
// and the conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

#include "utils/plate/numeric.hpp"
#include "utils/plate/tables.hpp"

namespace tallador {
namespace {

// Checks the letter and digraph tables as plain data, then through the lookups and ppu_to_numeric,
// which must give the same codes. The alphabet yields 26 * 26 = 676 pairs; taking away the 94
// missing ones leaves the 582 codes the digraph table must hold, so the list and the table check
// each other. The tests share only constants and two small helpers and can run in any order. An
// entry's position is its code minus one, a rule that the first test checks and SampledCodes
// builds on.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The 94 two-letter combinations that have no code.
constexpr std::string_view kMissingDigraphs[] = {
    "AO", "AQ", "BQ", "CQ", "DQ", "EI", "EM", "EO", "EQ", "EW", "FI", "FM", "FO", "FQ", "FW", "GG", "GI", "GM", "GO",
    "GQ", "GW", "HI", "HM", "HO", "HQ", "HW", "II", "IM", "IQ", "JI", "JM", "JQ", "KI", "KM", "KO", "KQ", "LI", "LM",
    "LO", "LQ", "MI", "MM", "MO", "MQ", "MW", "NI", "NM", "NO", "NQ", "OI", "OM", "OQ", "PI", "PM", "PO", "PQ", "PR",
    "QI", "QM", "QQ", "RI", "RM", "RO", "RQ", "SI", "SM", "SO", "SQ", "TI", "TM", "TO", "TQ", "UI", "UM", "UO", "UQ",
    "VI", "VM", "VO", "VQ", "VW", "WI", "WM", "WO", "WQ", "XI", "XO", "YI", "YM", "YO", "YQ", "ZM", "ZO", "ZQ",
};

// Shifts each character by 'a' - 'A' without looking at it, so the text must be capitals A to Z
// alone; a digit would come out as another character. That is why callers append a plate's digits
// after the call.
std::string lower(std::string_view text) {
    std::string copy(text);
    for (char& c : copy) c = static_cast<char>(c - 'A' + 'a');
    return copy;
}

// Pads with zeros to three places: 15 gives 0, then 15 / 10 % 10 = 1, then 5, so "015". A code
// above 999 would make the first character something other than a digit.
std::string three_digits(unsigned code) {
    return {static_cast<char>('0' + code / 100), static_cast<char>('0' + code / 10 % 10),
            static_cast<char>('0' + code % 10)};
}

TEST(DigraphTable, HasCodesOneTo582InOrderEachDigraphOnce) {
    ASSERT_EQ(DIGRAPH_TABLE.size(), 582u);
    std::set<std::string_view> seen;
    for (std::size_t i = 0; i < DIGRAPH_TABLE.size(); ++i) {
        const DigraphCode& entry = DIGRAPH_TABLE[i];
        SCOPED_TRACE(entry.digraph);
        EXPECT_EQ(entry.code, i + 1);
        ASSERT_EQ(entry.digraph.size(), 2u);
        EXPECT_NE(kAlphabet.find(entry.digraph[0]), std::string_view::npos);
        EXPECT_NE(kAlphabet.find(entry.digraph[1]), std::string_view::npos);
        EXPECT_TRUE(seen.insert(entry.digraph).second) << "twice";
    }
}

TEST(DigraphTable, LacksExactlyTheNinetyFourCombinations) {
    const std::set<std::string_view> missing(std::begin(kMissingDigraphs), std::end(kMissingDigraphs));
    // The set merges equal entries, so a pair listed twice above would show as a smaller size.
    ASSERT_EQ(missing.size(), 94u);
    // The loop below only sets the list against the table; these named pairs also catch a mistake
    // made alike in both.
    for (const std::string_view named : {"AO", "EI", "GG", "MM", "PR", "QQ", "XO"}) {
        EXPECT_EQ(missing.count(named), 1u) << named;
    }
    for (const char first : kAlphabet) {
        for (const char second : kAlphabet) {
            const std::string digraph{first, second};
            const auto same = [&](const DigraphCode& e) { return e.digraph == digraph; };
            const bool listed = std::any_of(DIGRAPH_TABLE.begin(), DIGRAPH_TABLE.end(), same);
            // The two bools must differ: a pair is either in the table or in the list, not in both
            // and not in neither. "AA" gives true and false, "AO" false and true.
            EXPECT_NE(listed, missing.count(digraph) == 1) << digraph;
        }
    }
}

TEST(DigraphTable, EveryLetterOccursFirstAndSecond) {
    for (const char letter : kAlphabet) {
        const auto first = [&](const DigraphCode& e) { return e.digraph[0] == letter; };
        const auto second = [&](const DigraphCode& e) { return e.digraph[1] == letter; };
        EXPECT_TRUE(std::any_of(DIGRAPH_TABLE.begin(), DIGRAPH_TABLE.end(), first)) << letter;
        EXPECT_TRUE(std::any_of(DIGRAPH_TABLE.begin(), DIGRAPH_TABLE.end(), second)) << letter;
    }
}

// Codes across the table, the places where its order departs from the
// alphabetical run included.
TEST(DigraphTable, SampledCodes) {
    struct Case {
        std::string_view digraph;
        unsigned code;
    };
    // "JA" at 375 comes after "XM" at 361, and "MZ" at 465 after "ZW" at 454, so a code cannot be
    // worked out from the alphabetical place of its letters.
    constexpr Case cases[] = {
        {"AA", 1},   {"BC", 15},  {"HZ", 265}, {"DA", 140}, {"KA", 161}, {"NX", 243}, {"XM", 361},
        {"JA", 375}, {"JF", 411}, {"JL", 424}, {"JJ", 447}, {"ZW", 454}, {"MZ", 465}, {"JT", 472},
        {"MA", 479}, {"IA", 493}, {"QA", 516}, {"OA", 539}, {"AD", 562}, {"BB", 568}, {"DW", 582},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DIGRAPH_TABLE[c.code - 1].digraph, c.digraph);
        EXPECT_EQ(digraph_code(c.digraph[0], c.digraph[1]), c.code) << c.digraph;
    }
}

TEST(DigraphTable, EveryEntryThroughTheLookupAndTheConversion) {
    for (const DigraphCode& entry : DIGRAPH_TABLE) {
        SCOPED_TRACE(entry.digraph);
        for (const std::string& digraph : {std::string(entry.digraph), lower(entry.digraph)}) {
            const auto code = digraph_to_code(digraph);
            ASSERT_TRUE(code.ok());
            EXPECT_EQ(code.value(), three_digits(entry.code));
        }
        // The lowest and the highest number behind the digraph: "BB", code 568, must span 5680000
        // to 5689999, so the four digits do not run into the code.
        const auto low = ppu_to_numeric(std::string(entry.digraph) + "0000");
        const auto high = ppu_to_numeric(lower(entry.digraph) + "9999");
        ASSERT_TRUE(low.ok() && high.ok());
        EXPECT_EQ(low.value(), entry.code * 10000u);
        EXPECT_EQ(high.value(), entry.code * 10000u + 9999u);
    }
}

TEST(DigraphTable, EveryMissingCombinationIsAnUnknownDigraph) {
    for (const std::string_view digraph : kMissingDigraphs) {
        SCOPED_TRACE(digraph);
        // Zero can stand for "no code" because the table's codes begin at 1.
        EXPECT_EQ(digraph_code(digraph[0], digraph[1]), 0);
        for (const auto& outcome : {digraph_to_code(lower(digraph)), digraph_to_code(digraph)}) {
            ASSERT_FALSE(outcome.ok());
            EXPECT_EQ(outcome.error().kind, PpuError::Kind::UnknownDigraph);
            EXPECT_EQ(outcome.error().text, digraph);
        }
        const auto numeric = ppu_to_numeric(lower(digraph) + "1234");
        ASSERT_FALSE(numeric.ok());
        EXPECT_EQ(numeric.error().message(), "Unknown digraph: '" + std::string(digraph) + "'.");
    }
}

TEST(LetterTable, EighteenLettersDigitsTwoToNineTwiceZeroAndOneOnce) {
    ASSERT_EQ(LETTER_TABLE.size(), 18u);
    std::set<char> letters;
    int uses[10] = {};
    for (const LetterDigit& entry : LETTER_TABLE) {
        EXPECT_TRUE(letters.insert(entry.letter).second) << entry.letter;
        ASSERT_TRUE(entry.digit >= '0' && entry.digit <= '9');
        ++uses[entry.digit - '0'];
    }
    // Digits 0 and 1 once and 2 to 9 twice make 2 + 16 = 18, the size of the table.
    for (int digit = 0; digit <= 9; ++digit) EXPECT_EQ(uses[digit], digit <= 1 ? 1 : 2) << digit;
    for (const char without : std::string_view("AEIMNOQU")) EXPECT_EQ(letters.count(without), 0u);
    EXPECT_EQ(letter_digit('P'), '0');
    EXPECT_EQ(letter_digit('B'), '1');
    EXPECT_EQ(letter_digit('z'), '9');
}

TEST(LetterTable, EveryLetterThroughTheLookupAndTheConversion) {
    for (const char letter : kAlphabet) {
        SCOPED_TRACE(letter);
        const auto entry = std::find_if(LETTER_TABLE.begin(), LETTER_TABLE.end(),
                                        [&](const LetterDigit& e) { return e.letter == letter; });
        const std::string upper(1, letter);
        for (const std::string& text : {upper, lower(upper)}) {
            const auto digit = letter_to_digit(text);
            // Two digits stay two digits in this conversion: "BBB12" must give 11112, and "PPP12",
            // read as 00012, just 12.
            const auto numeric = ppu_to_numeric(text + text + text + "12");
            if (entry == LETTER_TABLE.end()) {
                ASSERT_FALSE(digit.ok() || numeric.ok());
                EXPECT_EQ(digit.error().message(), "Unknown letter: '" + upper + "'.");
                EXPECT_EQ(numeric.error().message(), "Unknown letter: '" + upper + "'.");
                // There is no entry for this letter, so the checks below, which dereference it,
                // must be passed over.
                continue;
            }
            ASSERT_TRUE(digit.ok() && numeric.ok());
            EXPECT_EQ(digit.value(), std::string(1, entry->digit));
            EXPECT_EQ(numeric.value(), std::stoul(std::string(3, entry->digit) + "12"));
        }
    }
}

}  // namespace
}  // namespace tallador
