// Plate cleaning, layout classification, normalisation, the numeric form,
// the two lookups, the reading of a digit string, the error messages, and
// every form of a plate at once.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/plate/numeric.hpp"
#include "utils/plate/plate.hpp"
#include "utils/rut/verifier.hpp"
#include "utils/text/clean.hpp"

namespace tallador {
namespace {

using namespace std::literals;
using Kind = PpuError::Kind;

// Encodes one code point in one, two or three bytes, so it fits only code points below 0x10000,
// which covers both tables below. For example 0x00A0 gives C2 A0 and 0x3000 gives E3 80 80. Zero
// gives a string of one NUL byte, not an empty string.
std::string utf8(char32_t code_point) {
    std::string out;
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        // There is no four-byte branch: a code point from 0x10000 up would lose its high bits in
        // the cast to char. A larger entry in the tables needs that branch first.
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
    return out;
}

// Every character with the White_Space property, and characters that look
// like blanks or are invisible but do not have it.
constexpr char32_t kWhiteSpace[] = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};
// Trimming must stop at each of these. The zero at the end also works as an entry because the
// tests build their texts as std::string, which keeps a NUL byte and its length.
constexpr char32_t kNotWhiteSpace[] = {0x200B, 0xFEFF, 0x180E, 0x001C, 0x001F, 0x2060, 0x0000};

// Compares the kind and the finished message, which also covers whatever the message quotes. The
// value type is a template parameter so that the same check serves strings, numbers, arrays and
// whole sets of forms.
template <class T>
void expect_error(const Outcome<T, PpuError>& outcome, Kind kind, std::string_view message) {
    // Must come before error() is read. A failed ASSERT returns from this helper only, so the
    // caller carries on with its next row.
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().kind, kind);
    EXPECT_EQ(outcome.error().message(), message);
}

// A plate text and the expected result: the value when `kind` is empty, the
// error kind and its message otherwise.
template <class T>
struct Case {
    // Only a view: the rows point at string literals, which outlive the tables. Inputs with a NUL
    // byte inside need the sv suffix, because a plain literal would be cut at that byte.
    std::string_view input;
    T value;
    // The defaults let a row for a valid plate give just its input and value. A row with a kind
    // still has to fill the value's place, but that value is not compared.
    std::optional<Kind> kind = std::nullopt;
    std::string_view message = {};
};

// Runs one operation over a table and compares each outcome with its row. T cannot be deduced from
// a braced list, so callers that write their rows in place name it, as in
// check_cases<std::string>.
template <class T, class Operation>
void check_cases(const std::vector<Case<T>>& cases, Operation operation) {
    for (const Case<T>& c : cases) {
        SCOPED_TRACE("input '" + std::string(c.input) + "'");
        const auto outcome = operation(c.input);
        if (c.kind) {
            expect_error(outcome, *c.kind, c.message);
        } else {
            // Guards the value() below. A failure here leaves check_cases, so the remaining rows
            // go unchecked, while a failure in expect_error lets the loop go on. The trace above
            // names the input in both cases.
            ASSERT_TRUE(outcome.ok()) << outcome.error().message();
            EXPECT_EQ(outcome.value(), c.value);
        }
    }
}

// Builds a failing row of the normalisation table. Both arguments are kept as views, so they must
// be literals or otherwise outlive the table.
Case<std::string> unknown_format(std::string_view input, std::string_view message) {
    return {input, {}, Kind::UnknownFormat, message};
}

// These strings are more than labels: the classification tests below spell a text as a pattern of
// L and N and compare it with format_name, so they rest on this exact spelling.
TEST(PlateFormatName, NamesTheFourLayouts) {
    EXPECT_EQ(format_name(PpuFormat::LLLNN), "LLLNN");
    EXPECT_EQ(format_name(PpuFormat::LLLNNN), "LLLNNN");
    EXPECT_EQ(format_name(PpuFormat::LLLLNN), "LLLLNN");
    EXPECT_EQ(format_name(PpuFormat::LLNNNN), "LLNNNN");
}

TEST(PlateErrorMessage, EveryKind) {
    struct MessageCase {
        PpuError error;
        std::string_view message;
    };
    // For InvalidLength the two numbers are the expected length, then the length received. The row
    // with 'X' and 1234567 shows that the message prints the stored number and does not measure
    // the text. The two Empty kinds print a fixed sentence without any quoted text.
    const MessageCase cases[] = {
        {{Kind::UnknownFormat, "AB-123"}, "PPU does not match any known format: 'AB-123'."},
        {{Kind::UnknownFormat, ""}, "PPU does not match any known format: ''."},
        {{Kind::InvalidLength, "BC", 1, 2}, "Expected length '1', but got '2' ('BC')."},
        {{Kind::InvalidLength, "ABC", 2, 3}, "Expected length '2', but got '3' ('ABC')."},
        {{Kind::InvalidLength, "X", 2, 1234567}, "Expected length '2', but got '1234567' ('X')."},
        {{Kind::UnknownLetter, "A"}, "Unknown letter: 'A'."},
        {{Kind::EmptyLetter, {}}, "Letter cannot be empty."},
        {{Kind::UnknownDigraph, "QQ"}, "Unknown digraph: 'QQ'."},
        {{Kind::EmptyDigraph, {}}, "Digraph cannot be empty."},
        {{Kind::ParsingError, "invalid digit found in string"},
         "Unexpected parsing error: invalid digit found in string"},
    };
    for (const MessageCase& c : cases) EXPECT_EQ(c.error.message(), c.message);
}

TEST(PlateClassify, LayoutsOfRawText) {
    struct ClassifyCase {
        std::string_view input;
        std::optional<PpuFormat> format;
    };
    // The rejected rows include texts of a valid length with letters and digits in the wrong
    // places. "ñBC12" is six bytes long, since ñ takes two, so its length alone would let it pass
    // as a six-character layout. The sv suffix keeps the NUL byte in the last row.
    const ClassifyCase cases[] = {
        {"BCD12", PpuFormat::LLLNN},   {" bcd12\t", PpuFormat::LLLNN},
        {"BCD123", PpuFormat::LLLNNN}, {"aei123", PpuFormat::LLLNNN},
        {"bcdf12", PpuFormat::LLLLNN}, {"QQ1234", PpuFormat::LLNNNN},
        {"zZ0000", PpuFormat::LLNNNN}, {"", std::nullopt},
        {"   ", std::nullopt},         {"abc1", std::nullopt},
        {"ABCDE", std::nullopt},       {"12345", std::nullopt},
        {"ABCDEF", std::nullopt},      {"123456", std::nullopt},
        {"B1C234", std::nullopt},      {"ABCD1E", std::nullopt},
        {"12BCD3", std::nullopt},      {"AB1CD2", std::nullopt},
        {"ABC1D2", std::nullopt},      {"ABCDE1", std::nullopt},
        {"ABC1234", std::nullopt},     {"ñBC12", std::nullopt},
        {"AB-123", std::nullopt},      {"BC\0D12"sv, std::nullopt},
    };
    for (const ClassifyCase& c : cases) {
        SCOPED_TRACE("input '" + std::string(c.input) + "'");
        EXPECT_EQ(classify_ppu(c.input), c.format);
        // Classification trims and ignores case by itself, so cleaning the text first must not
        // change the answer: " bcd12\t" and "BCD12" are both LLLNN.
        EXPECT_EQ(classify_ppu(clean_text(c.input)), c.format);
    }
}

// The letter and digit tests on every byte agree with their definition on
// the upper-cased byte, at the edges of the ASCII ranges too.
TEST(PlateClassify, LetterAndDigitOnEveryByte) {
    // The counter is an int because an eight-bit type could never reach 256 and the loop would not
    // end. Where char is signed, bytes from 0x80 up become negative in c and fall outside both
    // ranges.
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const char upper = ascii_upper(c);
        EXPECT_EQ(is_ascii_letter(c), upper >= 'A' && upper <= 'Z') << byte;
        EXPECT_EQ(is_ascii_digit(c), c >= '0' && c <= '9') << byte;
    }
}

// Every text of five or six bytes over an upper and a lower letter, a digit
// and a non-letter whose upper-case bit looks like a letter's ('@' is 'A' - 1).
TEST(PlateClassify, AgreesWithTheLayoutPatterns) {
    constexpr std::string_view symbols = "Bb5@";
    // Accepts upper-case letters only, so it must be given cleaned text; a 'b' left as it is would
    // become '?'. None of the four symbols is a blank, so cleaning cannot shorten a text either.
    const auto pattern_of = [](std::string_view cleaned) {
        std::string pattern;
        for (const char c : cleaned) {
            pattern += (c >= 'A' && c <= 'Z') ? 'L' : (c >= '0' && c <= '9') ? 'N' : '?';
        }
        return pattern;
    };
    for (const std::size_t length : {std::size_t{5}, std::size_t{6}}) {
        std::size_t combinations = 1;
        // Four symbols give 4^5 = 1024 texts of five bytes and 4^6 = 4096 of six, few enough to
        // try them all.
        for (std::size_t i = 0; i < length; ++i) combinations *= symbols.size();
        for (std::size_t n = 0; n < combinations; ++n) {
            std::string text;
            // Reads n as a number in base 4, lowest digit first, so each n gives a different text.
            // For length 5, n = 6 has the digits 2, 1, 0, 0, 0 and gives "5bBBB".
            for (std::size_t i = 0, rest = n; i < length; ++i, rest /= symbols.size()) {
                text += symbols[rest % symbols.size()];
            }
            const std::string pattern = pattern_of(clean_text(text));
            const std::optional<PpuFormat> format = classify_ppu(text);
            // Checked in both directions: a layout that is found must spell the text's pattern,
            // and when none is found the pattern must be none of the four names. The second half
            // catches valid plates that are wrongly refused.
            if (format) {
                EXPECT_EQ(pattern, format_name(*format)) << text;
            } else {
                for (const std::string_view name : {"LLLNN", "LLLNNN", "LLLLNN", "LLNNNN"}) {
                    EXPECT_NE(pattern, name) << text;
                }
            }
        }
    }
}

// Each byte value at each place of a plate of every layout: the layout found
// and the normalised plate agree with a byte-by-byte reading of the text.
TEST(PlateClassify, EveryByteAtEveryPlace) {
    // The slow reference reading: it spells the whole text as a pattern and looks for an equal
    // name. Comparing whole strings checks the length as well. It relies on is_ascii_letter and
    // is_ascii_digit, which LetterAndDigitOnEveryByte checks separately.
    const auto layout_of = [](std::string_view text) -> std::optional<PpuFormat> {
        std::string pattern;
        for (const char c : text) pattern += is_ascii_letter(c) ? 'L' : is_ascii_digit(c) ? 'N' : '?';
        for (const PpuFormat format : {PpuFormat::LLLNN, PpuFormat::LLLNNN, PpuFormat::LLLLNN, PpuFormat::LLNNNN}) {
            if (pattern == format_name(format)) return format;
        }
        return std::nullopt;
    };
    // One sample for each layout, in mixed case. Their 23 places times 256 byte values make 5888
    // texts.
    for (const std::string_view sample : {"bCd12", "BcD123", "bCdF12", "Bb1234"}) {
        for (std::size_t place = 0; place < sample.size(); ++place) {
            for (int byte = 0; byte < 256; ++byte) {
                std::string text(sample);
                text[place] = static_cast<char>(byte);
                // Uses classify_trimmed because classify_ppu would drop a blank written at either
                // end. "BcD123" with its last byte turned into a space would then be read as
                // "BcD12", a valid LLLNN, while layout_of sees six bytes with a '?' and finds no
                // layout.
                const std::optional<PpuFormat> format = classify_trimmed(text);
                ASSERT_EQ(format, layout_of(text)) << text << " byte " << byte;
                if (!format) continue;
                std::string expected = ascii_upper_copy(text);
                // The five-character layout gets a zero before its two digits: "bCd12" becomes
                // "BCD12", then "BCD012". The test looks at the layout found and not at the
                // sample's, since the changed byte can turn one layout into another, as a letter
                // in place 3 of "BcD123" does.
                if (*format == PpuFormat::LLLNN) expected.insert(3, "0");
                const std::array<char, 6> plate = normalized_plate(text, *format);
                // The array holds exactly six characters with no terminator, so the view needs its
                // size.
                EXPECT_EQ(std::string_view(plate.data(), plate.size()), expected) << text;
            }
        }
    }
}

// Shared by several tests, so a new row is also run through the fixed-size form, the repeat of
// normalisation and the comparison with plate_forms. Messages quote the cleaned text: blanks are
// gone from the ends, and only ASCII letters are upper-cased, so "ñbc12" is quoted as 'ñBC12'.
// Letters need not have a digit here: AEI123 and QQ1234 both normalise.
const std::vector<Case<std::string>>& normalize_cases() {
    static const std::vector<Case<std::string>> cases = {
        {"bcd12", "BCD012"},
        {"BCD012", "BCD012"},
        {" hjkl23\t", "HJKL23"},
        {"bb1234", "BB1234"},
        {"\u00A0BCD123\u3000", "BCD123"},
        {"AEI123", "AEI123"},
        {"QQ1234", "QQ1234"},
        {"xyZ99", "XYZ099"},
        {"pppp00", "PPPP00"},
        unknown_format("AB-123", "PPU does not match any known format: 'AB-123'."),
        unknown_format("BCD 12", "PPU does not match any known format: 'BCD 12'."),
        unknown_format("BB.1234", "PPU does not match any known format: 'BB.1234'."),
        unknown_format("BBB1234", "PPU does not match any known format: 'BBB1234'."),
        unknown_format("", "PPU does not match any known format: ''."),
        unknown_format(" \t\r\n\u3000\u2028 ", "PPU does not match any known format: ''."),
        unknown_format("ñBC123", "PPU does not match any known format: 'ñBC123'."),
        unknown_format("ñbc12", "PPU does not match any known format: 'ñBC12'."),
        unknown_format("àbc123", "PPU does not match any known format: 'àBC123'."),
        unknown_format("bcé12", "PPU does not match any known format: 'BCé12'."),
        unknown_format("ＢＣＤ１２３", "PPU does not match any known format: 'ＢＣＤ１２３'."),
        unknown_format("B1C234", "PPU does not match any known format: 'B1C234'."),
        unknown_format("ABCD1E", "PPU does not match any known format: 'ABCD1E'."),
        unknown_format("12BCD3", "PPU does not match any known format: '12BCD3'."),
        unknown_format("abc1", "PPU does not match any known format: 'ABC1'."),
        unknown_format("ABCDEFG", "PPU does not match any known format: 'ABCDEFG'."),
        unknown_format("  bcd-12 ", "PPU does not match any known format: 'BCD-12'."),
        unknown_format("bc\0d12"sv, "PPU does not match any known format: 'BC\0D12'."sv),
        unknown_format("bcd12\0"sv, "PPU does not match any known format: 'BCD12\0'."sv),
    };
    return cases;
}

TEST(PlateNormalize, Cases) {
    check_cases(normalize_cases(), [](std::string_view text) { return normalize_ppu(text); });
}

TEST(PlateNormalize, FixedSizeFormGivesTheSameResults) {
    for (const Case<std::string>& c : normalize_cases()) {
        SCOPED_TRACE("input '" + std::string(c.input) + "'");
        const auto plate = normalize_ppu_array(c.input);
        if (c.kind) {
            expect_error(plate, *c.kind, c.message);
            // An error outcome has no plate to compare, so the row ends here.
            continue;
        }
        ASSERT_TRUE(plate.ok());
        EXPECT_EQ(std::string_view(plate.value().data(), plate.value().size()), c.value);
    }
}

TEST(PlateNormalize, NormalisedPlateIsASixCharacterPlateThatNormalisesToItself) {
    for (const Case<std::string>& c : normalize_cases()) {
        if (c.kind) continue;
        SCOPED_TRACE(c.value);
        const std::optional<PpuFormat> format = classify_ppu(c.value);
        ASSERT_TRUE(format.has_value());
        // Normalising pads the five-character layout to six, so LLLNN cannot come back: "BCD012"
        // is read as LLLNNN. Code that needs the layout as written must classify the raw text.
        EXPECT_NE(*format, PpuFormat::LLLNN);
        EXPECT_EQ(normalize_ppu(c.value).value(), c.value);
    }
}

TEST(PlateNormalize, TrimsEveryWhiteSpaceCharacterAtBothEnds) {
    for (const char32_t space : kWhiteSpace) {
        const std::string blank = utf8(space);
        // Traces the code point as a number, because the character itself would be invisible in
        // the output.
        SCOPED_TRACE(static_cast<unsigned>(space));
        // A single blank at either end, repeated blanks, and blanks mixed with ASCII ones. The
        // last two make sure that trimming goes on after the first character it removes and can
        // switch between one-byte and longer blanks.
        const std::string texts[] = {blank + "bcd12", "bcd12" + blank, blank + blank + "bcd12" + blank,
                                     blank + " bcd12\t" + blank};
        for (const std::string& text : texts) {
            const auto normalized = normalize_ppu(text);
            ASSERT_TRUE(normalized.ok());
            EXPECT_EQ(normalized.value(), "BCD012");
        }
        // Inside the plate the same blank is not removed: the text is refused, and the message
        // quotes the blank unchanged.
        expect_error(normalize_ppu("BCD" + blank + "12"), Kind::UnknownFormat,
                     "PPU does not match any known format: 'BCD" + blank + "12'.");
    }
}

TEST(PlateNormalize, KeepsLookAlikesThatAreNotWhiteSpace) {
    for (const char32_t look_alike : kNotWhiteSpace) {
        const std::string kept = utf8(look_alike);
        SCOPED_TRACE(static_cast<unsigned>(look_alike));
        // The ordinary space outside the look-alike is still trimmed, and trimming then stops at
        // the look-alike, which therefore shows up in the message. The next check does the same at
        // the other end with a tab.
        expect_error(normalize_ppu(" " + kept + "bcd12"), Kind::UnknownFormat,
                     "PPU does not match any known format: '" + kept + "BCD12'.");
        expect_error(normalize_ppu("bcd12" + kept + "\t"), Kind::UnknownFormat,
                     "PPU does not match any known format: 'BCD12" + kept + "'.");
    }
}

TEST(PlateNormalize, LongTextIsReportedWholeAndCleaned) {
    // The ñ sits just before the trailing blanks, so the expected message shows three things at
    // once: nothing is cut off, both ends are trimmed, and a two-byte letter at the end stays
    // whole.
    const std::string long_text = "\u3000 " + std::string(10000, 'x') + "ñ \n";
    expect_error(normalize_ppu(long_text), Kind::UnknownFormat,
                 "PPU does not match any known format: '" + std::string(10000, 'X') + "ñ'.");
}

// In LLNNNN the pair of letters has a three-digit code: BB is 568, so BB1234 gives 5681234, and AA
// is 001, so AA1000 gives 11000. In the other layouts each letter gives one digit: BCD123 gives
// 123123. BCD12 is read without padding and gives 12312, whereas its normalised form BCD012 gives
// 123012. When several letters are unknown the first from the left is reported, as in BAE123.
const std::vector<Case<std::uint32_t>>& numeric_cases() {
    static const std::vector<Case<std::uint32_t>> cases = {
        {"BB1234", 5681234},
        {" bb1234 ", 5681234},
        {"XM1234", 3611234},
        {"DW9999", 5829999},
        {"AA1000", 11000},
        {"aa0000", 10000},
        {"BC1234", 151234},
        {"PP0000", 2350000},
        {"BCD123", 123123},
        {"bcdf12", 123412},
        {"PBC123", 12123},
        {"PPPP00", 0},
        {"ppp00", 0},
        {"BCD12", 12312},
        {"\u3000zzzz99\u00A0", 999999},
        {"AEI123", 0, Kind::UnknownLetter, "Unknown letter: 'A'."},
        {"BCE123", 0, Kind::UnknownLetter, "Unknown letter: 'E'."},
        {"BAE123", 0, Kind::UnknownLetter, "Unknown letter: 'A'."},
        {"bcq12", 0, Kind::UnknownLetter, "Unknown letter: 'Q'."},
        {"bcdu12", 0, Kind::UnknownLetter, "Unknown letter: 'U'."},
        {"QQ1234", 0, Kind::UnknownDigraph, "Unknown digraph: 'QQ'."},
        {"MM1234", 0, Kind::UnknownDigraph, "Unknown digraph: 'MM'."},
        {"PR1234", 0, Kind::UnknownDigraph, "Unknown digraph: 'PR'."},
        {" xo0000", 0, Kind::UnknownDigraph, "Unknown digraph: 'XO'."},
        {"AB-123", 0, Kind::UnknownFormat, "PPU does not match any known format: 'AB-123'."},
        {"", 0, Kind::UnknownFormat, "PPU does not match any known format: ''."},
        {"ñBC123", 0, Kind::UnknownFormat, "PPU does not match any known format: 'ñBC123'."},
    };
    return cases;
}

TEST(PpuToNumeric, Cases) {
    check_cases(numeric_cases(), [](std::string_view text) { return ppu_to_numeric(text); });
}

// This lookup ignores case but does not trim: " b" has length 2 and is refused. Length is counted
// in bytes, so a lone ñ also counts as 2. An empty text has its own error rather than a wrong
// length.
TEST(LetterToDigit, Cases) {
    check_cases<std::string>(
        {
            {"p", "0"},
            {"z", "9"},
            {"B", "1"},
            {"", {}, Kind::EmptyLetter, "Letter cannot be empty."},
            {"bc", {}, Kind::InvalidLength, "Expected length '1', but got '2' ('BC')."},
            {" b", {}, Kind::InvalidLength, "Expected length '1', but got '2' (' B')."},
            {"ñ", {}, Kind::InvalidLength, "Expected length '1', but got '2' ('ñ')."},
            {"abcdefghijklmnopqrstuvwxyz",
             {},
             Kind::InvalidLength,
             "Expected length '1', but got '26' ('ABCDEFGHIJKLMNOPQRSTUVWXYZ')."},
            {"a", {}, Kind::UnknownLetter, "Unknown letter: 'A'."},
            {"5", {}, Kind::UnknownLetter, "Unknown letter: '5'."},
            {"@", {}, Kind::UnknownLetter, "Unknown letter: '@'."},
            {" ", {}, Kind::UnknownLetter, "Unknown letter: ' '."},
        },
        [](std::string_view text) { return letter_to_digit(text); });
}

// Codes are text of three digits with their leading zeros, such as "001". Since length is counted
// in bytes, a lone ñ passes the length check and fails as an unknown digraph, while "bñ" has
// length 3. AA has a code although A has no digit of its own, so the two lookups are independent.
TEST(DigraphToCode, Cases) {
    check_cases<std::string>(
        {
            {"aa", "001"},
            {"dw", "582"},
            {"Bc", "015"},
            {"xM", "361"},
            {"pp", "235"},
            {"", {}, Kind::EmptyDigraph, "Digraph cannot be empty."},
            {"ABC", {}, Kind::InvalidLength, "Expected length '2', but got '3' ('ABC')."},
            {"a", {}, Kind::InvalidLength, "Expected length '2', but got '1' ('A')."},
            {"bñ", {}, Kind::InvalidLength, "Expected length '2', but got '3' ('Bñ')."},
            {"qq", {}, Kind::UnknownDigraph, "Unknown digraph: 'QQ'."},
            {"ñ", {}, Kind::UnknownDigraph, "Unknown digraph: 'ñ'."},
            {"a1", {}, Kind::UnknownDigraph, "Unknown digraph: 'A1'."},
            {"@A", {}, Kind::UnknownDigraph, "Unknown digraph: '@A'."},
            {"  ", {}, Kind::UnknownDigraph, "Unknown digraph: '  '."},
        },
        [](std::string_view text) { return digraph_to_code(text); });
}

// 4294967295 is the largest 32-bit value, and leading zeros do not count against it. One more must
// be refused and not wrap to 0; 99999999999 would wrap to 1215752191, which looks like an ordinary
// number. Signs, blanks and digits beyond ASCII are invalid, even where the rest is a number.
TEST(PlateReadDecimal, Cases) {
    constexpr std::string_view empty = "Unexpected parsing error: cannot parse integer from empty string";
    constexpr std::string_view invalid = "Unexpected parsing error: invalid digit found in string";
    constexpr std::string_view too_large = "Unexpected parsing error: number too large to fit in target type";
    check_cases<std::uint32_t>(
        {
            {"0", 0},
            {"0000000", 0},
            {"5829999", 5829999},
            {"4294967295", 4294967295u},
            {"000004294967295", 4294967295u},
            {"", 0, Kind::ParsingError, empty},
            {"4294967296", 0, Kind::ParsingError, too_large},
            {"99999999999", 0, Kind::ParsingError, too_large},
            {"12a", 0, Kind::ParsingError, invalid},
            {"-1", 0, Kind::ParsingError, invalid},
            {"+1", 0, Kind::ParsingError, invalid},
            {" 1", 0, Kind::ParsingError, invalid},
            {"1 ", 0, Kind::ParsingError, invalid},
            {"١", 0, Kind::ParsingError, invalid},
        },
        [](std::string_view text) { return read_decimal_u32(text); });
}

// The expected side of a comparison with PlateForms. It holds the plate as a view so that rows can
// use literals, which means the text behind it must live until the comparison is done.
struct Forms {
    std::string_view normalized;
    std::uint32_t numeric;
    char verifier;
    PpuFormat format;
    bool operator==(const PlateForms& forms) const {
        return normalized == std::string_view(forms.normalized.data(), forms.normalized.size()) &&
               numeric == forms.numeric && verifier == forms.verifier && format == forms.format;
    }
};

// Makes a failed EXPECT_TRUE readable, since that would otherwise print only true or false. The
// sum starts with a std::string, so the verifier is appended as a character and not added as a
// number.
std::string describe(const PlateForms& forms) {
    return std::string(forms.normalized.data(), forms.normalized.size()) + " " + std::to_string(forms.numeric) + " " +
           forms.verifier + " " + std::string(format_name(forms.format));
}

TEST(PlateForms, Cases) {
    // "bcd12" and "BCD012" share text, number and verifier and differ only in format, which is the
    // layout as written. The verifiers agree with the modulo 11 rule, with weights 2 to 7 from the
    // right: 5680000 gives 8*6 + 6*7 + 5*2 = 100, remainder 1, and 11 - 1 = 10 is written 'K'.
    const std::vector<Case<Forms>> cases = {
        {"bcd12", {"BCD012", 123012, '3', PpuFormat::LLLNN}},
        {" BB1234 ", {"BB1234", 5681234, '2', PpuFormat::LLNNNN}},
        {"BCDF12", {"BCDF12", 123412, '9', PpuFormat::LLLLNN}},
        {"BB0000", {"BB0000", 5680000, 'K', PpuFormat::LLNNNN}},
        {"PPPP00", {"PPPP00", 0, '0', PpuFormat::LLLLNN}},
        {"BCD123", {"BCD123", 123123, '5', PpuFormat::LLLNNN}},
        {"BCD012", {"BCD012", 123012, '3', PpuFormat::LLLNNN}},
        {"aa1000", {"AA1000", 11000, '0', PpuFormat::LLNNNN}},
        {"\u2003dw9999\u205F", {"DW9999", 5829999, compute_verifier(5829999), PpuFormat::LLNNNN}},
        {"AB-123", {}, Kind::UnknownFormat, "PPU does not match any known format: 'AB-123'."},
        {"", {}, Kind::UnknownFormat, "PPU does not match any known format: ''."},
        {"aei123", {}, Kind::UnknownLetter, "Unknown letter: 'A'."},
        {"bcq12", {}, Kind::UnknownLetter, "Unknown letter: 'Q'."},
        {"QQ1234", {}, Kind::UnknownDigraph, "Unknown digraph: 'QQ'."},
    };
    for (const Case<Forms>& c : cases) {
        SCOPED_TRACE("input '" + std::string(c.input) + "'");
        const auto forms = plate_forms(c.input);
        if (c.kind) {
            expect_error(forms, *c.kind, c.message);
            continue;
        }
        ASSERT_TRUE(forms.ok()) << forms.error().message();
        EXPECT_TRUE(c.value == forms.value()) << describe(forms.value());
    }
}

// plate_forms is normalisation, classification of the raw text, conversion of
// the normalised plate and its verifier, done in one pass.
TEST(PlateForms, AgreesWithTheSeparateOperations) {
    std::vector<std::string_view> inputs;
    // Keeping views is sound because both tables are static and their inputs are literals.
    for (const auto& c : normalize_cases()) inputs.push_back(c.input);
    for (const auto& c : numeric_cases()) inputs.push_back(c.input);
    for (const std::string_view input : inputs) {
        SCOPED_TRACE("input '" + std::string(input) + "'");
        const auto forms = plate_forms(input);
        const auto normalized = normalize_ppu(input);
        if (!normalized.ok()) {
            ASSERT_FALSE(forms.ok());
            EXPECT_EQ(forms.error().message(), normalized.error().message());
            continue;
        }
        // Converts the normalised plate, not the input: for "bcd12" plate_forms must give 123012,
        // while the raw text would give 12312. This step can still fail after a good
        // normalisation, as with AEI123 or QQ1234, and plate_forms must then report the same
        // message.
        const auto numeric = ppu_to_numeric(normalized.value());
        if (!numeric.ok()) {
            ASSERT_FALSE(forms.ok());
            EXPECT_EQ(forms.error().message(), numeric.error().message());
            continue;
        }
        ASSERT_TRUE(forms.ok());
        // The layout comes from the raw input because normalising hides LLLNN. Dereferencing it
        // relies on the normalisation above having succeeded, which needs a known layout.
        const Forms expected{normalized.value(), numeric.value(), compute_verifier(numeric.value()),
                             *classify_ppu(input)};
        EXPECT_TRUE(expected == forms.value()) << describe(forms.value());
    }
}

}  // namespace
}  // namespace tallador
