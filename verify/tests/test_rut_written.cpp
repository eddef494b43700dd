// Written RUTs: the compact form, its check, its written form, the check
// digit of a digit string, and the allocation-free validity test, which
// must agree with the compact form's check on every text.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/rut/verifier.hpp"
#include "utils/rut/written.hpp"

namespace tallador {
namespace {

// What the check of the compact form says: "" for valid, else the kind.
std::string verdict(std::string_view text) {
    // The text goes through compact_rut first, so the verdict covers the cleaning and the check
    // together, as a caller with raw text would meet them.
    const auto checked = check_compact_rut(compact_rut(text));
    if (checked) return "";
    switch (checked.error().kind) {
        case RutError::Kind::InvalidFormat: return "format";
        case RutError::Kind::InvalidLength: return "length";
        case RutError::Kind::InvalidChecksum: break;
    }
    return "checksum";
}

// A text and what it should become. Later tests reuse the pair with a compact form as the input
// and a written form as the result.
struct CompactCase {
    std::string_view text;
    std::string_view compact;
};

TEST(CompactRut, RemovesSeparatorsLookAlikesBlanksAndThePrefix) {
    // Literals such as "\x1c" are split from the digits after them because a \x escape takes in
    // every hexadecimal digit that follows. The order of the steps shows in " C.L 1-9": without
    // its separators it is CL19, and only then does the prefix go, leaving 19.
    const CompactCase cases[] = {
        {"12.345.678-5", "123456785"},
        {"12 345 678-5", "123456785"},
        {"12.345.678 - 5", "123456785"},
        {"CL12345678-5", "123456785"},
        {"cl12345678-k", "12345678K"},
        {" C.L 1-9", "19"},  // separators go before the prefix is looked for
        {"\tCL1", "1"},      // blanks are stripped before it
        {"CL\t1", "\t1"},    // and not again after it
        {"CLCL1", "CL1"},    // one prefix only
        {"\x1c"
         "12\x1f",
         "12"},                                        // str.isspace blanks beyond C's
        {"1\t2", "1\t2"},                              // a blank between stays
        {"12345678\u20105", "123456785"},              // U+2010 hyphen
        {"12\u2212345\u00b7678\u00a05", "123456785"},  // minus sign, middle dot, no-break space
        {"\u3000\uff11\uff12\U0001D7D1-5", "1235"},    // ideographic space, fullwidth and mathematical digits
        {"\u2028"
         "19\u0085",
         "19"},  // blanks the cleaning keeps, stripped
        {"`a", "'A"},
        {"\u00f1", "\u00f1"},  // kept, and (here) not upper-cased
        {"", ""},
        {"CL", ""},
    };
    for (const auto& [text, compact] : cases) EXPECT_EQ(compact_rut(text), compact) << text;
}

TEST(RutLookAlike, MapsTheTableAndNothingElse) {
    // The function maps one code point to its ASCII counterpart, and '\0' means that it has none.
    // Ordinary letters such as 0x41 get '\0' too, so a caller has to keep the original character
    // in that case.
    EXPECT_EQ(rut_look_alike(0x2010), '-');
    EXPECT_EQ(rut_look_alike(0x00A0), ' ');
    EXPECT_EQ(rut_look_alike(0xFF19), '9');
    EXPECT_EQ(rut_look_alike(0x60), '\'');
    EXPECT_EQ(rut_look_alike(0x1D7FF), '9');  // the last entry
    EXPECT_EQ(rut_look_alike(0x41), '\0');
    EXPECT_EQ(rut_look_alike(0x2028), '\0');
    EXPECT_EQ(rut_look_alike(0x10FFFF), '\0');
}

TEST(EndsInCheckCharacter, AHyphenThenOneCheckCharacterBlanksAside) {
    // This looks at the end of the raw text alone, so "-5" passes with no number in front. The
    // hyphen is required: 1234567K fails although K could be a verifier, and 12-34 fails because
    // two characters follow the hyphen.
    const std::pair<std::string_view, bool> cases[] = {
        {"12.345.678-5", true},
        {"6-k", true},
        {"6 - K ", true},
        {"12345678\u2010"
         "5",
         true},
        {"12345678-\uff15", true},
        {"-5", true},
        {"12345678", false},
        {"12.345.678", false},
        {"12345678-", false},
        {"12-34", false},
        {"1234567K", false},
        {"6-x", false},
        {"", false},
        {" ", false},
        {"6-\u00e9", false},
        {"6.5", false},
    };
    for (const auto& [text, ends] : cases) EXPECT_EQ(ends_in_check_character(text), ends) << text;
}

TEST(CanonicalOfCompact, DropsTheLeadingZerosOfTheNumberOnly) {
    // The last character is the verifier and is never counted among the zeros: 000720410 is the
    // number 00072041 with verifier 0, which leaves 720410. Zeros inside or at the end of the
    // number stay, as in 100000000K.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"123456785", "123456785"},
        {"0123456785", "123456785"},
        {"00123456785", "123456785"},
        {"000720410", "720410"},
        {"19", "19"},
        {"019", "19"},
        {"0000000019", "19"},
        {"100000000K", "100000000K"},
    };
    for (const auto& [compact, canonical] : cases) EXPECT_EQ(canonical_of_compact(compact), canonical) << compact;
}

TEST(CheckCompactRut, KindsInTheirOrder) {
    // The number 0 is refused as a format error even where its check digit matches, as in 0-0.
    // Leading zeros are dropped before the length is judged, so 0000000000000-5 is a format error
    // and not a length one, while a lone 0 has no verifier and fails on length.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"12.345.678-5", ""},
        {"1-9", ""},  // one digit
        {"72041-0", ""},
        {"100.000.000-7", ""},  // nine digits
        {"012.345.678-5", ""},  // nine with a leading zero
        {"0012345678-5", ""},   // leading zeros do not count toward the nine
        {"000000000000000000001-9", ""},
        {"0-0", "format"},  // the number 0
        {"000-0", "format"},
        {"00", "format"},
        {"0K", "format"},
        {"0000000000000-5", "format"},
        {"0", "length"},
        {"001.000.000.000-0", "length"},  // ten digits after the zeros
        {"6-k", ""},
        {"CL 12.345.678-5", ""},
        {"12.345.678-4", "checksum"},
        {"12345678-K", "checksum"},
        {"1234567\u00f1", "checksum"},  // a foreign verifier
        {"1", "length"},
        {"", "length"},
        {"1.000.000.000-0", "length"},  // ten digits
        {"12a45678-5", "format"},
        {"K-5", "format"},
        {"1\t2", "format"},
        {"\u0661\u0662\u0663-4", "format"},  // digits of another script are not read
        {"C5", "format"},
    };
    for (const auto& [text, kind] : cases) EXPECT_EQ(verdict(text), kind) << text;
}

TEST(CheckCompactRut, CountsCharactersNotBytes) {
    // Counted in bytes, this would exceed the ten places of a RUT and be reported as a length
    // error.
    EXPECT_EQ(verdict("\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1"), "format");  // six characters, twelve bytes
}

TEST(CheckCompactRut, MessagesSayWhatWasWrong) {
    // Messages quote the compact form or its number, never the raw text. The length message counts
    // what is left after the leading zeros, and mentions them only when there were some:
    // 0012345678901 has 13 characters but is reported with 11.
    EXPECT_EQ(check_compact_rut("123456784").error().message, "the check character of 12345678 is '5', not '4'");
    EXPECT_EQ(check_compact_rut("1").error().message,
              "a RUT is 1 to 9 digits and a check character, but '1' has 1 character");
    EXPECT_EQ(check_compact_rut("12A5").error().message, "the number of a RUT is made of digits, but '12A5' holds 'A'");
    EXPECT_EQ(check_compact_rut("000").error().message, "a RUT's number is at least 1, but the number of '000' is 0");
    EXPECT_EQ(check_compact_rut("0012345678901").error().message,
              "a RUT is 1 to 9 digits and a check character, but '0012345678901' has 11 characters after its "
              "leading zeros");
}

TEST(WrittenCompact, TheCanonicalFormOfAValidRutThatStdnumRefuses) {
    // stdnum takes eight or nine characters, so a valid RUT of that size keeps its zeros, as
    // 000720410 does. A valid one of another size loses them: 0019 is too short as it stands and
    // becomes 19. Whatever fails the check comes back unchanged, which lets the function be
    // applied to unchecked text.
    const CompactCase cases[] = {
        {"0123456785", "123456785"},  // ten characters: stdnum refuses it
        {"00123456785", "123456785"},
        {"000720410", "000720410"},  // nine: stdnum's own reading stays
        {"01234567", "01234567"},    // eight, not valid: as it is
        {"0019", "19"},
        {"0123456784", "0123456784"},  // not valid: as it is
        {"00", "00"},
        {"", ""},
    };
    for (const auto& [compact, written] : cases) EXPECT_EQ(written_compact(compact), written) << compact;
}

TEST(CheckCompactRut, ErrorsCarryTheFactsOfTheirMessage) {
    // The error is copied out because the result it comes from is a temporary that ends with this
    // statement, and three fields are read afterwards.
    const RutError checksum = check_compact_rut("1234567\u00d1").error();
    EXPECT_EQ(checksum.number, 1234567u);
    EXPECT_EQ(checksum.expected, '4');
    // The offending character is held as text, not as a char, since it may take several bytes in
    // UTF-8.
    EXPECT_EQ(checksum.given, "\u00d1");
    EXPECT_EQ(check_compact_rut("12345678901").error().length, 11u);
    EXPECT_EQ(check_compact_rut("\u00f1").error().length, 1u);
    EXPECT_EQ(check_compact_rut("").error().length, 0u);
    EXPECT_EQ(check_compact_rut("12\u00f15").error().character, "\u00f1");
    EXPECT_EQ(rut_check_digit("1\u00f1").error().character, "\u00f1");
}

TEST(IsValidRutText, AgreesWithTheCheckOfTheCompactForm) {
    // Only agreement is demanded, so the table can hold texts whose verdict is not obvious: bytes
    // that are not UTF-8, a sequence cut short, an encoded surrogate, blanks on either side of the
    // prefix. A blank before CL is stripped, while a tab after it stays and spoils the number.
    const std::string_view texts[] = {
        "12.345.678-5",
        "12.345.678-4",
        "123456785",
        "CL12345678-5",
        "cl 12345678-5",
        "C L12345678-5",
        "CL\t12345678-5",
        "\tCL12345678-5",
        "12345678\t-5",
        "12345678-5\t",
        "\x1f"
        "12345678-5",
        "12345678-5\u2028",
        "\u0085"
        "12345678-5",
        "12345678\u2028"
        "5",
        "1\u20109",
        "\uff11\uff19",
        "1-9",
        "9",
        "K",
        "19K",
        "1K9",
        "CLK",
        "C",
        "CL",
        "",
        "   ",
        "6K",
        "6k",
        "6-K\u00a0",
        "C19",
        "1.000.000.000-0",
        "100.000.000-7",
        "0000000000",
        "000000000-0",
        "\xff"
        "19",
        "19\xe2\x80",
        "\xed\xa0\x80"
        "19",
        "1\0"
        "9",
        "0012345678-5",
        "00.012.345.678-5",
        "0000000000000000019",
        "0-0",
        "00",
        "000000000000-0",
        "000000000-0",
        "00000000-0",
        "00.000.000-0",
        "0001000000000-0",
        "CL0019",
        "0CL19",
        "\t00 19",
    };
    for (const std::string_view text : texts) EXPECT_EQ(is_valid_rut_text(text), verdict(text).empty()) << text;
}

// The usual layouts are read as whole words: every length they take, each
// digit wrong in turn, a separator in place of a digit and the other way.
TEST(IsValidRutText, UsualLayoutsAtEveryLength) {
    // The numbers run from one digit to nine and include both ends of the nine-digit range,
    // 100000000 and 999999999.
    for (std::uint32_t number : {1u, 123456u, 1234567u, 12345678u, 123456789u, 100000000u, 999999999u, 7654321u}) {
        const std::string digits = std::to_string(number);
        const char verifier = compute_verifier(number);
        std::string dotted;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            // A dot goes before a digit when the digits left, itself included, are a multiple of
            // three. For 12345678 that is at i = 2 and i = 5, giving 12.345.678. The test for i =
            // 0 keeps 123456 from starting with a dot.
            if (i != 0 && (digits.size() - i) % 3 == 0) dotted += '.';
            dotted += digits[i];
        }
        // The bodies with zeros in front push some numbers past the usual lengths, where both
        // readings still have to drop the zeros and agree.
        for (const std::string& body : {digits + "-", digits, dotted + "-", "0" + digits + "-", "0" + digits,
                                        "000" + digits + "-", "00." + dotted + "-"}) {
            std::string text = body + verifier;
            EXPECT_EQ(is_valid_rut_text(text), verdict(text).empty()) << text;
            for (std::size_t i = 0; i < text.size(); ++i) {
                // Each position is overwritten in a fresh copy, so exactly one place differs from
                // the good text. The '\0' survives because the string carries its own length.
                for (const char replacement : {'0', '5', '9', '.', '-', 'K', 'a', '\t', '\0'}) {
                    std::string changed = text;
                    changed[i] = replacement;
                    // ASSERT ends the test at the first disagreement, since one fault could
                    // otherwise repeat across thousands of variants.
                    ASSERT_EQ(is_valid_rut_text(changed), verdict(changed).empty()) << changed;
                }
            }
        }
    }
}

// The compact form read from the word layouts is the general one, and so is
// its verdict, at every length they take and one beyond; texts out of them
// are left to the general reading.
TEST(UsualCompactRut, AgreesWithTheGeneralCompactForm) {
    std::vector<std::string> texts = {"12.345.678-k", "12345678k",     "1234567-K",      "0000000-0",
                                      "00.000.000-0", "123.456.789-0", "1234.567.890-1", "12.345.6781-5",
                                      "12345678 5",   "CL12345678",    "12.345.678-5\t", " 2.345.678-5",
                                      "12.345.678.5", "1-2.345.6789"};
    for (std::uint32_t number : {1234567u, 12345678u, 123456789u, 100000000u, 7654321u}) {
        const std::string digits = std::to_string(number);
        const std::string verifier(1, compute_verifier(number));
        std::string dotted;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            if (i != 0 && (digits.size() - i) % 3 == 0) dotted += '.';
            dotted += digits[i];
        }
        // A 9 put in front makes a different number under the old verifier: 12.345.678 becomes
        // 912.345.678, and 123456789 grows to ten digits, one beyond the layouts.
        for (const std::string& text :
             {digits + verifier, digits + "-" + verifier, dotted + "-" + verifier, "0" + digits + verifier,
              "00" + digits + "-" + verifier, "9" + dotted + "-" + verifier}) {
            texts.push_back(text);
            // The same body with another last character: 0, or 1 where the verifier already is 0,
            // so the replacement always differs from it.
            texts.push_back(text.substr(0, text.size() - 1) + (verifier == "0" ? "1" : "0"));
        }
    }
    for (const std::string& text : texts) {
        // Nine digits and a verifier fill the ten places exactly; there is no room for a
        // terminator, which is why the result is read with its size.
        char out[10];
        const UsualCompact read = usual_compact_rut_into(text, out);
        // Size 0 means that the layout was not recognised, which says nothing about validity. The
        // two loops below pin down which texts must be read and which must not, so this skip
        // cannot empty the test unnoticed.
        if (read.size == 0) continue;
        EXPECT_EQ(std::string_view(out, read.size), compact_rut(text)) << text;
        EXPECT_EQ(read.valid, verdict(text).empty()) << text;
    }
    for (const std::string_view text : {"1234567-8", "12.345.678-5", "123456789-5", "12.345.678-k"}) {
        char out[10];
        EXPECT_NE(usual_compact_rut_into(text, out).size, 0u) << text;
    }
    // Each of these is just off a usual layout: a group of four, ten digits, a blank for the
    // hyphen, a tab for a digit, or a missing verifier.
    for (const std::string_view text :
         {"1234567", "1.234.5678-5", "1234567890-1", "12.345.678 5", "\t2345678-5", "123.456.7890-1", "12345678-"}) {
        char out[16];
        EXPECT_EQ(usual_compact_rut_into(text, out).size, 0u) << text;
    }
}

TEST(FormatCompactRut, GroupsInThrees) {
    // Formatting does not check the RUT; it splits off the last character and groups the rest,
    // with two dots at most. So a lone 5 becomes -5, and 1234567890 before its verifier becomes
    // 1234.567.890.
    const CompactCase cases[] = {
        {"123456785", "12.345.678-5"},
        {"12345678", "1.234.567-8"},
        {"1234567890", "123.456.789-0"},
        {"12345678901", "1234.567.890-1"},  // what is left in front stays whole
        {"720410", "72.041-0"},
        {"1234567", "123.456-7"},
        {"1234", "123-4"},
        {"19", "1-9"},
        {"5", "-5"},
        {"\u0661\u0662\u0663\u0664\u0665", "\u0661.\u0662\u0663\u0664-\u0665"},  // counted in characters
    };
    for (const auto& [compact, written] : cases) {
        EXPECT_EQ(format_compact_rut(compact).value(), written) << compact;
        // The ASCII writer is tried on ASCII rows only. front() is defined here because no row of
        // the table is empty.
        if (compact.front() & 0x80) continue;
        // The size is worked out before writing, so it must match exactly: nine characters take
        // twelve, with two dots and a hyphen. The writer has to return that same count.
        std::string out(written_ascii_size(compact.size()), '\0');
        EXPECT_EQ(format_compact_ascii_into(compact, out.data()), out.size()) << compact;
        EXPECT_EQ(out, written) << compact;
    }
    // The empty form stands apart from the table because it yields an error and has no value to
    // compare.
    EXPECT_EQ(format_compact_rut("").error().kind, RutError::Kind::InvalidLength);
}

TEST(RutCheckDigit, AnyNumberOfDigits) {
    // Digits are weighted 2 to 7 from the right, over and over, and the sum's remainder by 11 is
    // taken from 11; 10 is written K and 11 is written 0. For 6 the sum is 12, the remainder 1 and
    // the result 10, so K. No digits sum to 0 and give 0.
    const std::pair<std::string_view, char> cases[] = {
        {"", '0'},          {"1", '9'}, {"6", 'K'}, {"12345678", '5'}, {"012345678", '5'}, {"1234567890123", 'K'},
        {"100000000", '7'},
    };
    for (const auto& [digits, verifier] : cases) {
        EXPECT_EQ(rut_check_digit(digits).value(), verifier) << digits;
        // The short form gives up with '\0' beyond nine characters, leading zeros included, where
        // the general one goes on.
        EXPECT_EQ(short_check_digit(digits), digits.size() <= 9 ? verifier : '\0') << digits;
    }
    // The slash and the colon are the ASCII neighbours of 0 and 9, so they catch a digit range
    // that is one too wide.
    for (const std::string_view digits : {"12.3", "1234567a", "a", "12345678/", "12345678:", "1\u00f1"}) {
        EXPECT_EQ(short_check_digit(digits), '\0') << digits;
    }
    EXPECT_EQ(rut_check_digit("12.3").error().message,
              "the number must be given as digits only, but '.' is not a digit");
    EXPECT_EQ(rut_check_digit("1\u00f1").error().message,
              "the number must be given as digits only, but '\u00f1' is not a digit");
}

TEST(AppendUtf8, EveryWidth) {
    std::string out;
    for (const char32_t code : {U'a', U'\u00f1', U'\u2010', U'\U0001D7CE'}) append_utf8(out, code);
    // A surrogate cannot be written as a character literal, so it is passed as a number. It is
    // encoded like other three-byte codes, neither refused nor replaced.
    append_utf8(out, 0xD800);
    EXPECT_EQ(out, "a\u00f1\u2010\U0001D7CE\xed\xa0\x80");
}

}  // namespace
}  // namespace tallador
