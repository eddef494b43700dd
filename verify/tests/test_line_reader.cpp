// The line readers of the command line: UTF-8 checks, the blank rule, the
// rows of CSV and JSON lines, the bound on a line's length, and the lines of
// whole inputs fed in blocks of every size.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <string>
#include <string_view>
#include <vector>

#include "run_in_child.hpp"
#include "utils/lines/fd_reader.hpp"
#include "utils/lines/line_reader.hpp"
#include "utils/plate/written.hpp"
#include "utils/text/blanks.hpp"
#include "utils/text/clean.hpp"
#include "utils/text/white_space.hpp"

namespace tallador {
namespace {

// Checks the text helpers first, then drives two line readers through one harness, and last runs
// them over real pipes. In the harness, `read_all` keeps the bytes a reader has not consumed and
// offers them again with the next block, while `expect_read` repeats that for block sizes from one
// byte up, so a finding may not depend on where the input was cut. A final read marked as the end
// settles an unended last line. The pipe tests replace that loop with `read_fd_lines`, whose stop
// check collects the findings, ends the reading or feeds the pipe. Line numbers count from 1 and
// include blank lines.
constexpr std::size_t npos = std::string_view::npos;

TEST(Utf8ErrorAt, FindsTheFirstBadByte) {
    // The expected offset is that of the first byte of the bad sequence, not of the byte where
    // decoding gives up: "abcdefgh\xE2\x80" gives 8, the lead byte, although what is missing would
    // stand at 10.
    const std::pair<std::string_view, std::size_t> cases[] = {
        {"", npos},
        {"12.345.678-5 and more than eight bytes", npos},
        {"caf\xC3\xA9", npos},
        {"\xE2\x80\x90\xF0\x9F\x98\x80", npos},  // U+2010, U+1F600
        {"\xF4\x8F\xBF\xBF", npos},              // U+10FFFF
        {"caf\xE9", 3},                          // Latin-1
        {"12345678-5 \xFF", 11},                 // after a word of ASCII
        {"\xC0\xAF", 0},                         // overlong "/"
        {"\xE0\x9F\xBF", 0},                     // overlong three-byte form
        {"\xF0\x8F\xBF\xBF", 0},                 // overlong four-byte form
        {"ab\xED\xA0\x80", 2},                   // a surrogate
        {"\xF4\x90\x80\x80", 0},                 // above U+10FFFF
        {"\xC3", 0},                             // cut short
        {"abcdefgh\xE2\x80", 8},                 // cut short after a word
        {"\x80", 0},                             // a lone continuation byte
    };
    for (const auto& [text, at] : cases) EXPECT_EQ(utf8_error_at(text), at) << text;
}

// The strict decoder takes exactly what the encoder writes for a scalar
// value: at the start of every sequence of two and three bytes, and of
// four-byte ones at each lead byte, a character is well-formed if and only
// if it decodes to a code point that encodes back to the same bytes.
TEST(WellFormedWidth, AcceptsExactlyTheEncodingsOfScalarValues) {
    // A failed ASSERT inside the lambda returns from the lambda only, so the loops below go on and
    // may report further sequences.
    const auto check = [](std::string_view bytes) {
        const Decoded decoded = decode_at(bytes, 0);
        char again[4] = {};
        // The range and surrogate tests come before the encoding, and `&&` stops there, so
        // `encode_code_point` is called only for scalar values, whose encodings fit the four bytes
        // of `again`.
        const bool scalar = decoded.code != kNoCharacter && decoded.code <= 0x10FFFF && !is_surrogate(decoded.code);
        const bool round_trip = scalar && encode_code_point(decoded.code, again) == decoded.width &&
                                std::string_view(again, decoded.width) == bytes.substr(0, decoded.width);
        // A width of 0 is the answer for a sequence that is not well-formed. An overlong form
        // shows why the round trip decides: the bytes C0 AF may decode to "/", but "/" encodes
        // back to the single byte 2F.
        ASSERT_EQ(well_formed_width(bytes, 0), round_trip ? decoded.width : 0)
            << std::hex << static_cast<std::uint32_t>(decoded.code);
    };
    // Leads start at 0x80, as ASCII bytes stand alone. Two bytes after a lead of three or four are
    // a cut-short sequence and must give 0, so the same loops cover truncation too.
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        for (unsigned second = 0; second <= 0xFF; ++second) {
            // These arrays have no terminating zero, and a zero is among the bytes tried, so the
            // length is passed along with each of them.
            const char two[] = {static_cast<char>(lead), static_cast<char>(second)};
            check({two, 2});
            for (unsigned third = 0; third <= 0xFF; ++third) {
                const char three[] = {static_cast<char>(lead), static_cast<char>(second), static_cast<char>(third)};
                check({three, 3});
                const char four[] = {static_cast<char>(lead), static_cast<char>(second), static_cast<char>(third),
                                     '\x80'};
                // The fourth byte stays at 0x80, a valid continuation, which keeps the run to 16 ×
                // 65,536 four-byte sequences. The limits on four-byte forms, overlong below F0 90
                // and too high above F4 8F, already show in the second byte.
                if (lead >= 0xF0) check({four, 4});
            }
        }
    }
}

// The trim, the blank lines and the plate's compact form read one table:
// every code point above U+007F is removed by each of them, or by none
// (the plate's "\u00b7" aside).
TEST(WideWhiteSpace, EveryReaderRemovesTheSameCharacters) {
    for (char32_t code = 0x80; code <= 0x10FFFF; ++code) {
        // Surrogates are no scalar values and have no UTF-8 form, so there is no text to build for
        // them.
        if (is_surrogate(code)) continue;
        std::string form;
        append_utf8(form, code);
        const bool space = is_wide_white_space(code);
        // A string of one character trims to nothing exactly when that character is white space,
        // which turns the trim into a yes-or-no test of membership.
        ASSERT_EQ(unicode_trim(form).empty(), space) << static_cast<std::uint32_t>(code);
        ASSERT_EQ(is_blank_line(form), space) << static_cast<std::uint32_t>(code);
        // The letters on both sides put the character inside the plate, where trimming the ends
        // would not reach it. U+00B7 is expected to vanish here though it is not white space.
        ASSERT_EQ(compact_plate("A" + form + "B") == "AB", space || code == 0xB7) << static_cast<std::uint32_t>(code);
    }
}

// The blanks of str.isspace() are White_Space, which the cleaning trims,
// and the four separators U+001C..U+001F.
TEST(Blanks, AreTheTrimsWhiteSpaceAndTheFourSeparators) {
    for (char32_t code = 0; code <= 0x10FFFF; ++code) {
        if (is_surrogate(code)) continue;
        std::string form;
        append_utf8(form, code);
        // The loop starts at 0, unlike that of the test above, so the ASCII blanks and these four
        // separators are covered as well.
        const bool separator = code >= 0x1C && code <= 0x1F;
        ASSERT_EQ(is_blank(code), unicode_trim(form).empty() || separator) << static_cast<std::uint32_t>(code);
        // The length is in bytes: 3 for U+3000, 1 for a space, and 0 when the text does not start
        // with a blank.
        ASSERT_EQ(blank_length(form), is_blank(code) ? form.size() : 0) << static_cast<std::uint32_t>(code);
    }
}

TEST(IsBlankLine, IsWhatStrStripLeavesEmpty) {
    const std::string_view blanks[] = {
        "\t",           "\n",           "\v",           "\f",           "\r",
        "\x1C",         "\x1D",         "\x1E",         "\x1F",         " ",
        "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
        "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
        "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
        "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
    };
    std::string all;
    for (const std::string_view blank : blanks) {
        EXPECT_TRUE(is_blank_line(blank)) << blank;
        // The joined string checks that the scan steps over blanks of one, two and three bytes in
        // a single line.
        all += blank;
    }
    EXPECT_TRUE(is_blank_line(all));
    EXPECT_TRUE(is_blank_line(""));
    // The NUL needs its explicit length, since a view made from the plain literal would be empty
    // and therefore blank. The "6" after "\xC2\xA0" is a literal of its own because a hex escape
    // takes in all hex digits that follow it.
    const std::string_view kept[] = {
        "6-k",
        " 6-k ",
        "\x1B",
        std::string_view("\0", 1),
        "\x7F",
        "\xE2\x80\x8B",  // U+200B is not blank to str.strip
        "\xE1\xA0\x8E",
        "\xEF\xBB\xBF",
        "\xC2\xA0"
        "6",
        " \xFF",
        "\xE3\x80",
        "\xC2",  // U+180E, U+FEFF, bad bytes
    };
    for (const std::string_view text : kept) EXPECT_FALSE(is_blank_line(text)) << text;
}

TEST(LeadingCharacters, CutsBetweenCharacters) {
    EXPECT_EQ(leading_characters("12345678-5", 4), "1234");
    EXPECT_EQ(leading_characters("12", 4), "12");
    // The count is in characters, not bytes: three characters here take 2 + 1 + 3 = 6 bytes.
    EXPECT_EQ(leading_characters("\xC3\xA9t\xE2\x80\x90"
                                 "5",
                                 3),
              "\xC3\xA9t\xE2\x80\x90");
    EXPECT_EQ(leading_characters("\xF0\x9F\x98\x80"
                                 "a",
                                 1),
              "\xF0\x9F\x98\x80");
    EXPECT_EQ(leading_characters("\xE9\xE9\xE9", 2), "\xE9\xE9");  // a bad byte is one character
    // A sequence cut short is not kept together either: its lead byte alone counts as the one
    // character.
    EXPECT_EQ(leading_characters("\xE2\x80", 1), "\xE2");
}

// The findings of `reader` reading `input` fed in blocks of `block` bytes,
// as a pipe may deliver it; the unended rest it leaves is never longer than
// its bound allows.
template <class Reader>
std::vector<Finding> read_all(Reader reader, std::string_view input, std::size_t block) {
    // The reader arrives by value, so each run starts with fresh state and the caller's reader
    // stays untouched.
    std::vector<Finding> findings;
    std::string held;
    for (std::size_t at = 0; at < input.size(); at += block) {
        held.append(input.substr(at, block));
        // `read` returns how many bytes at the front it is done with. Only those are dropped, and
        // the rest is seen again with the next block in front of it.
        held.erase(0, reader.read(held, false, findings));
        // The extra byte leaves room for a "\r" after a line of exactly the bound, which cannot be
        // judged until the next byte shows whether a "\n" follows.
        if (held.size() > reader.max_line() + 1) ADD_FAILURE() << "held " << held.size() << " bytes";
    }
    // Without this last call a final line with no "\n" would stay in `held` and go unreported.
    reader.read(held, true, findings);
    return findings;
}

// `text` is only a view. A string built inside the call to `expect_read` lives until that call
// ends, but a named vector of these must view literals or strings that outlive it.
struct Expected {
    std::uint64_t line;
    Finding::Kind kind;
    std::string_view text;
};

// The findings of `reader` on `input` fed whole and in blocks of every size.
template <class Reader>
void expect_read(const Reader& reader, std::string_view input, const std::vector<Expected>& expected) {
    // The upper limit of size + 1 makes the loop run once even for an empty input.
    for (std::size_t block = 1; block <= input.size() + 1; ++block) {
        const std::vector<Finding> found = read_all(reader, input, block);
        // This must be fatal, as the loop below indexes `expected` by the positions in `found`. It
        // leaves this function only, and the calling test goes on.
        ASSERT_EQ(found.size(), expected.size()) << "block " << block << ": " << input;
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].line, expected[i].line) << "block " << block;
            EXPECT_EQ(found[i].kind, expected[i].kind) << "block " << block;
            EXPECT_EQ(found[i].text, expected[i].text) << "block " << block;
        }
    }
}

// In a `column`, {} takes the whole line, a nonzero first member picks a field by its position
// counted from 1, a name after 0 picks it by header or key, and a third member sets the delimiter.
void expect_findings(std::string_view input, ColumnChoice column, const std::vector<Expected>& expected) {
    expect_read(RutLineReader(column), input, expected);
}

using Kind = Finding::Kind;

TEST(RutLineReader, SkipsTheByteOrderMarkAndBlankLinesAndReadsCrLf) {
    expect_findings("\xEF\xBB\xBF"
                    "12345678-5\r\n\r\n   \n6-k\r\n7-K\r\n12345678-4",
                    {}, {{5, Kind::invalid_rut, "7-K"}, {6, Kind::invalid_rut, "12345678-4"}});
}

TEST(RutLineReader, AByteOrderMarkLaterIsPartOfTheLine) {
    expect_findings("6-k\n\xEF\xBB\xBF"
                    "6-k\n",
                    {},
                    {{2, Kind::invalid_rut,
                      "\xEF\xBB\xBF"
                      "6-k"}});
}

TEST(RutLineReader, ALineThatIsNotUtf8IsFoundAndReadingGoesOn) {
    const std::string input = "12345678-5\ncaf\xE9\n7-K\n";
    expect_findings(input, {}, {{2, Kind::not_utf8, "caf\xE9"}, {3, Kind::invalid_rut, "7-K"}});
    RutLineReader reader({});
    std::vector<Finding> findings;
    reader.read(input, true, findings);
    // `at` is a byte offset from 0, while the description counts columns from 1, hence 3 here and
    // 4 in the words below.
    EXPECT_EQ(findings[0].at, 3u);
    EXPECT_EQ(reader.describe(findings[0]), "the line is not UTF-8: byte 0xE9 at column 4 does not decode");
    EXPECT_EQ(reader.lines(), 3u);
}

TEST(RutLineReader, ReadsACsvColumnByNameOrNumberAfterItsHeader) {
    const std::string_view input = "rut,correlative,verifier\r\n12345678-5,12345678,5\n7-K,7,K\n\"6-k\",6,K\n8\n";
    // The text of an `invalid_rut` is the field with its quotes removed, whereas the kinds that
    // concern the row as a whole, such as `no_field`, carry the line. The last row, "8", has a
    // first field but no second, so its kind depends on the column asked for.
    const std::vector<Expected> by_rut = {{3, Kind::invalid_rut, "7-K"}, {5, Kind::invalid_rut, "8"}};
    expect_findings(input, {0, "rut"}, by_rut);
    expect_findings(input, {1, ""}, by_rut);
    expect_findings(input, {2, ""},
                    {{2, Kind::invalid_rut, "12345678"},
                     {3, Kind::invalid_rut, "7"},
                     {4, Kind::invalid_rut, "6"},
                     {5, Kind::no_field, "8"}});
}

// Column names are matched by case, so "RUT" does not find "rut". The row with the bad "7-K"
// yields no finding, because reading ends at the header.
TEST(RutLineReader, StopsWhenTheHeaderLacksTheColumn) {
    RutLineReader reader({0, "RUT"});
    std::vector<Finding> findings;
    reader.read("rut,verifier\n7-K,K\n", true, findings);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, Kind::no_header_column);
    EXPECT_TRUE(reader.stopped());
    EXPECT_EQ(reader.describe(findings[0]), "the header does not name the column 'RUT'");
}

// The same column choice as for CSV is used; the input itself tells the format. The blank first
// line does not settle it, and once an object has been read, "not json" is a malformed line rather
// than a CSV row.
TEST(RutLineReader, ReadsAJsonLinesMember) {
    const std::string_view input =
        "\n{\"rut\": \"12345678-5\", \"correlative\": 12345678}\n{\"rut\": \"7-K\"}\n{\"ru\": 1}\nnot json\n"
        "{\"rut\": [1]}\n";
    expect_findings(input, {0, "rut"},
                    {{3, Kind::invalid_rut, "7-K"},
                     {4, Kind::no_field, "{\"ru\": 1}"},
                     {5, Kind::malformed, "not json"},
                     {6, Kind::not_text, "{\"rut\": [1]}"}});
    RutLineReader reader({0, "rut"});
    std::vector<Finding> findings;
    reader.read(input, true, findings);
    EXPECT_EQ(reader.describe(findings[1]), "the object has no key 'rut'");
    EXPECT_EQ(reader.describe(findings[2]), "the line is not a JSON object");
}

// The reasons of the findings of `input`, read whole by a reader of `column`.
std::vector<std::string> reasons(std::string_view input, ColumnChoice column) {
    // The reader that read the input must also describe its findings, since the wording draws on
    // its column and on the format it met: "column 'rut'" for CSV, "key 'rut'" for JSON.
    RutLineReader reader(column);
    std::vector<Finding> findings;
    reader.read(input, true, findings);
    std::vector<std::string> words;
    for (const Finding& finding : findings) words.push_back(reader.describe(finding));
    return words;
}

TEST(RutLineReader, ReadsEachLineAsACsvRecordOfItsOwn) {
    const std::string_view input = "id,rut,note\n1,12.345.678-5,\"two\nlines\"\n2,,x\n3,6-k,\"a\"b\n4,\"\",\"\"\n";
    expect_findings(input, {0, "rut"},
                    {{2, Kind::malformed, "1,12.345.678-5,\"two"},
                     {3, Kind::no_field, "lines\""},
                     {4, Kind::missing_value, "2,,x"},
                     {5, Kind::malformed, "3,6-k,\"a\"b"},
                     {6, Kind::missing_value, "4,\"\",\"\""}});
    EXPECT_EQ(reasons(input, {0, "rut"}),
              (std::vector<std::string>{"the row is not a CSV record: a quoted field is not closed on its line",
                                        "the row has no column 'rut'", "missing value",
                                        "the row is not a CSV record: text follows the closing quote of a field",
                                        "missing value"}));
}

TEST(RutLineReader, ReadsTheCsvDelimiterThatTheHeaderTellsOrTheOneChosen) {
    const std::string_view semicolons = "nombre;rut\nAna;12.345.678-5\n\"P\xC3\xA9rez; J\";7-K\n";
    const std::vector<Expected> found = {{3, Kind::invalid_rut, "7-K"}};
    expect_findings(semicolons, {0, "rut"}, found);
    expect_findings(semicolons, {2, ""}, found);
    expect_findings(semicolons, {0, "rut", ';'}, found);
    expect_findings("nombre\trut\nAna\t12.345.678-5\nLuis\t7-K\n", {0, "rut"}, found);
    expect_findings("rut|n\n6-k|1\n7-K|2\n", {1, "", '|'}, found);
    // With a comma chosen, the header is one field named "nombre;rut", so the column is not found.
    expect_findings(semicolons, {0, "rut", ','}, {{1, Kind::no_header_column, "nombre;rut"}});
}

// Nine objects give eight reasons: the last one repeats its key, and both values are valid, the
// second being 12345678-5 as a plain number without the hyphen. Numbers are echoed as they were
// written, so 1e3 does not become 1000.
TEST(RutLineReader, NamesWhatAJsonMemberHoldsWhenItIsNoRut) {
    const std::string_view input =
        "{\"rut\": null}\n{\"rut\": \"\"}\n{\"rut\": 12345678.5}\n{\"rut\":-5}\n{\"rut\": true}\n"
        "{\"rut\": {\"n\": 1}}\n{\"rut\": [1]}\n{\"rut\": \"6-k\"\n{\"rut\": \"6-k\", \"rut\": 123456785}\n";
    EXPECT_EQ(
        reasons(input, {0, "rut"}),
        (std::vector<std::string>{"missing value", "missing value",
                                  "the key 'rut' holds 12345678.5, a number not written in digits alone",
                                  "the key 'rut' holds -5, a number not written in digits alone",
                                  "the key 'rut' holds true, not a RUT", "the key 'rut' holds an object, not a RUT",
                                  "the key 'rut' holds an array, not a RUT", "the line is not a JSON object"}));
    EXPECT_EQ(reasons("{\"n\": 1, \"rut\": 1e3}\n", {2, ""}),
              std::vector<std::string>{"the member 2 holds 1e3, a number not written in digits alone"});
}

TEST(RutLineReader, SkipsLinesOfSeparatorsAndOtherBlanksAsStrStripDoes) {
    expect_findings("\x1C\x1D\x1E\x1F\n\xC2\x85\r\n\xC2\xA0\xE3\x80\x80\n7-K\n\xE2\x80\x8B\n", {},
                    {{4, Kind::invalid_rut, "7-K"}, {5, Kind::invalid_rut, "\xE2\x80\x8B"}});
    // In CSV too, a row of blanks is skipped rather than reported as a missing value.
    expect_findings("rut\n\x1F\n7-K\n", {0, "rut"}, {{3, Kind::invalid_rut, "7-K"}});
}

// A bound of 160 bytes shows the first 40 characters of a longer line.
constexpr std::size_t kBound = 160;

TEST(RutLineReader, ReportsALineBeyondTheBoundByItsStartAndGoesOn) {
    const std::string ones(200, '1');
    // The last line ends in "7-K" and has no line end. What follows the bound belongs to the same
    // over-long line and must not surface as a finding of its own.
    const std::string input = "7-K\n" + ones + "\r\n6-k\n" + ones + "7-K";
    const std::string echo = std::string(40, '1') + "...";
    expect_read(RutLineReader({}, kBound), input,
                {{1, Kind::invalid_rut, "7-K"}, {2, Kind::too_long, echo}, {4, Kind::too_long, echo}});
    RutLineReader reader({}, kBound);
    std::vector<Finding> findings;
    reader.read(input, true, findings);
    EXPECT_EQ(reader.describe(findings[1]), "the line is too long: more than 160 bytes");
    EXPECT_EQ(reader.lines(), 4u);
}

TEST(RutLineReader, TakesALineOfExactlyTheBound) {
    // The bound counts the text without its line end: 160 bytes and "\r\n" are still read and
    // judged as a RUT, while 161 bytes are too long.
    const std::string at_bound(kBound, '1');
    expect_read(RutLineReader({}, kBound), at_bound + "\r\n" + at_bound + "1\n6-k\n",
                {{1, Kind::invalid_rut, at_bound}, {2, Kind::too_long, std::string(40, '1') + "..."}});
}

TEST(RutLineReader, ALongLineOfBlanksIsBlankAndOneWithMoreIsTooLong) {
    std::string blanks;
    // One round is 5 characters in 8 bytes, so 30 rounds make 240 bytes, beyond the bound. The
    // echo needs 40 characters, which is 8 rounds.
    for (int i = 0; i < 30; ++i) blanks += " \xE3\x80\x80\t\xC2\xA0\x1C";  // wide blanks across the blocks
    std::string echo;
    for (int i = 0; i < 8; ++i) echo += " \xE3\x80\x80\t\xC2\xA0\x1C";
    echo += "...";
    // Blankness has to be followed past the bound, to the end of the line: the "x" comes only
    // after 240 bytes. The last line ends in a cut-short U+3000, which is not a blank, so that
    // line is too long as well.
    expect_read(RutLineReader({}, kBound), blanks + "\n7-K\n" + blanks + "x" + blanks + "\n6-k\n" + blanks + "\xE3\x80",
                {{2, Kind::invalid_rut, "7-K"}, {3, Kind::too_long, echo}, {5, Kind::too_long, echo}});
    expect_read(RutLineReader({}, kBound), blanks, {});
}

TEST(RutLineReader, ShowsAnOverLongLineThatIsNotUtf8AsItsFirstCharacters) {
    const std::string input = "caf\xE9 " + std::string(200, 'x') + "\n";
    // The length outranks the bad byte: the kind is `too_long`, not `not_utf8`. The bad byte
    // counts as one character, so 5 + 35 make the 40 shown.
    expect_read(RutLineReader({}, kBound), input, {{1, Kind::too_long, "caf\xE9 " + std::string(35, 'x') + "..."}});
}

// Only blank lines are dropped. The spaces around "1a" stay, as this reader hands text on without
// trimming, and a finding of kind `text` has an empty description because it reports no fault.
TEST(TextLineReader, HandsOnEveryNonBlankLineAsItIs) {
    const std::string input = "\xEF\xBB\xBF"
                              "12345678\r\n\n\x1E \n 1a \ncaf\xE9\n" +
                              std::string(170, 'b') + "\nbcd12";
    expect_read(TextLineReader(kBound), input,
                {{1, Kind::text, "12345678"},
                 {4, Kind::text, " 1a "},
                 {5, Kind::not_utf8, "caf\xE9"},
                 {6, Kind::too_long, std::string(40, 'b') + "..."},
                 {7, Kind::text, "bcd12"}});
    TextLineReader reader(kBound);
    std::vector<Finding> findings;
    reader.read(input, true, findings);
    EXPECT_EQ(reader.describe(findings[0]), "");
    EXPECT_EQ(reader.describe(findings[2]), "the line is not UTF-8: byte 0xE9 at column 4 does not decode");
    EXPECT_EQ(reader.describe(findings[3]), "the line is too long: more than 160 bytes");
    EXPECT_EQ(reader.lines(), 7u);
}

// read_fd_lines --------------------------------------------------------------

// A pipe whose write end has taken `text` and is closed, or left open.
struct Pipe {
    int ends[2] = {-1, -1};

    explicit Pipe(std::string_view text, bool close_writer = true) {
        EXPECT_EQ(pipe(ends), 0);
        // The text is written before anything reads, so it has to fit the pipe's buffer; a longer
        // one would block here.
        EXPECT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        if (close_writer) close_write_end();
    }
    ~Pipe() {
        close(ends[0]);
        close_write_end();
    }
    void close_write_end() {
        if (ends[1] >= 0) close(ends[1]);
        // The -1 marks the end as closed, so the destructor does not close the number again after
        // it may have gone to another descriptor.
        ends[1] = -1;
    }
};

// The findings as "line:text", taken block by block by the stop check.
struct Collected {
    // Must point to the same vector that is passed to `read_fd_lines`, and is not owned.
    std::vector<Finding>* findings = nullptr;
    std::vector<std::string> seen;
    std::size_t blocks = 0;
    std::size_t stop_at = 0;  // the block whose check answers true, or 0

    // Static with a `void*`, because `StopCheck` is built from a plain function pointer and the
    // object to hand it.
    static bool after_block(void* self) {
        auto& collected = *static_cast<Collected*>(self);
        for (const Finding& f : *collected.findings) collected.seen.push_back(std::to_string(f.line) + ":" + f.text);
        // Emptying the vector between blocks shows that the reader only appends to it and does not
        // rely on earlier findings still being there.
        collected.findings->clear();
        // The count is raised before the comparison, so the first block is 1 and a `stop_at` of 0
        // is never met.
        return ++collected.blocks == collected.stop_at;
    }
};

constexpr std::string_view kInput = "\xEF\xBB\xBF"
                                    "one\r\n\n  \ntwo\nbad\xFF\nthree";

// Blocks of any size, down to one byte, give the lines of the whole input.
TEST(ReadFdLines, ReadsToTheEndInBlocksOfAnySize) {
    for (const std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{7}, kReadBlock}) {
        Pipe input(kInput);
        // A bound of 8 is above the longest line, "three" with 5 bytes, so none of the lines is
        // reported as too long.
        TextLineReader reader(8);
        std::vector<Finding> findings;
        Collected collected{&findings, {}, 0, 0};
        const FdRead result =
            read_fd_lines(input.ends[0], reader, findings, StopCheck(&Collected::after_block, &collected), block);
        EXPECT_TRUE(result.complete()) << block;
        EXPECT_EQ(collected.seen, (std::vector<std::string>{"1:one", "4:two", "5:bad\xFF", "6:three"})) << block;
        EXPECT_EQ(reader.lines(), 6u);
        // Even when one read takes in all 26 bytes, the check runs again at the end of the input.
        // "6:three" depends on that, since the line has no "\n" and is known to be complete only
        // then.
        EXPECT_GE(collected.blocks, block == kReadBlock ? 2u : kInput.size() / block);
    }
}

TEST(ReadFdLines, StopsWhenTheCheckSaysSo) {
    Pipe input(kInput);
    TextLineReader reader;
    std::vector<Finding> findings;
    // Two blocks of 4 bytes are the mark of 3 bytes and "one\r\n", exactly the first line, so
    // stopping at the second check leaves one finding.
    Collected collected{&findings, {}, 0, 2};
    const FdRead result =
        read_fd_lines(input.ends[0], reader, findings, StopCheck(&Collected::after_block, &collected), 4);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(collected.blocks, 2u);
    EXPECT_EQ(collected.seen, std::vector<std::string>{"1:one"});
}

TEST(ReadFdLines, ReportsTheErrnoOfAFailedRead) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Reading from a closed descriptor fails with EBADF. Nothing may open a descriptor before the
    // read, or the number could be in use again.
    close(ends[0]);
    close(ends[1]);
    RutLineReader reader(ColumnChoice{});
    std::vector<Finding> findings;
    const FdRead result = read_fd_lines(ends[0], reader, findings, StopCheck{});
    EXPECT_EQ(result.error, EBADF);
    EXPECT_FALSE(result.complete());
}

// A read interrupted by a signal asks the stop check and reads on: here the
// check, seeing the interruption, feeds the pipe and closes it.
TEST(ReadFdLines, ReadsOnAfterAnInterruptedRead) {
    const std::string outcome = test_support::run_in_child([] {
        struct sigaction action{};
        // The handler does nothing but has to be there, because the default action of SIGALRM ends
        // the process. Handler and timer belong to the whole process, which is why this runs in a
        // child and reports back as a string.
        action.sa_handler = [](int) {};
        sigaction(SIGALRM, &action, nullptr);  // no SA_RESTART: the read fails with EINTR
        // Empty but with its write end open, the pipe makes the read wait; with that end closed it
        // would report the end of input at once.
        Pipe input("", false);
        struct Feeder {
            Pipe* input;
            std::size_t checks = 0;
            static bool after_block(void* self) {
                auto& feeder = *static_cast<Feeder*>(self);
                // Only the first check writes and closes; later ones would find the write end
                // already gone. If the interrupted read were retried without asking the check,
                // nothing would ever feed the pipe and the read would wait on.
                if (feeder.checks++ == 0) {
                    // The 15 bytes are 11 for the first line and 4 for the second. "1-8" is the
                    // one finding, as the digit for 1 is 11 - 2 = 9.
                    const ssize_t put = write(feeder.input->ends[1], "12345678-5\n1-8\n", 15);
                    (void)put;
                    feeder.input->close_write_end();
                }
                return false;
            }
        } feeder{&input};
        itimerval timer{};
        timer.it_value.tv_usec = 20000;
        timer.it_interval.tv_usec = 20000;  // again, should the first come before the read waits
        setitimer(ITIMER_REAL, &timer, nullptr);
        RutLineReader reader(ColumnChoice{});
        std::vector<Finding> findings;
        const FdRead result = read_fd_lines(input.ends[0], reader, findings, StopCheck(&Feeder::after_block, &feeder));
        return std::string(result.complete() ? "complete" : "not complete") + " " + std::to_string(reader.lines()) +
               " lines, " + std::to_string(findings.size()) + " finding";
    });
    EXPECT_EQ(outcome, "complete 2 lines, 1 finding");
}

}  // namespace
}  // namespace tallador
