// The line reader of `validate`: UTF-8 checks, CSV and JSON fields, and the
// lines of whole inputs fed in blocks of every size.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "utils/line_reader.hpp"

namespace tallador {
namespace {

constexpr std::size_t npos = std::string_view::npos;

TEST(Utf8ErrorAt, FindsTheFirstBadByte) {
    const std::pair<std::string_view, std::size_t> cases[] = {
        {"", npos},
        {"12.345.678-5 and more than eight bytes", npos},
        {"caf\xC3\xA9", npos},
        {"\xE2\x80\x90\xF0\x9F\x98\x80", npos},        // U+2010, U+1F600
        {"\xF4\x8F\xBF\xBF", npos},                    // U+10FFFF
        {"caf\xE9", 3},                                // Latin-1
        {"12345678-5 \xFF", 11},                       // after a word of ASCII
        {"\xC0\xAF", 0},                               // overlong "/"
        {"\xE0\x9F\xBF", 0},                           // overlong three-byte form
        {"\xF0\x8F\xBF\xBF", 0},                       // overlong four-byte form
        {"ab\xED\xA0\x80", 2},                         // a surrogate
        {"\xF4\x90\x80\x80", 0},                       // above U+10FFFF
        {"\xC3", 0},                                   // cut short
        {"abcdefgh\xE2\x80", 8},                       // cut short after a word
        {"\x80", 0},                                   // a lone continuation byte
    };
    for (const auto& [text, at] : cases) EXPECT_EQ(utf8_error_at(text), at) << text;
}

struct FieldCase {
    std::string_view row;
    std::size_t index;
    FieldRead read;
    std::string_view field;
};

TEST(CsvField, ReadsPlainAndQuotedFields) {
    const FieldCase cases[] = {
        {"12345678-5,12345678,5", 0, FieldRead::found, "12345678-5"},
        {"12345678-5,12345678,5", 2, FieldRead::found, "5"},
        {"12345678-5,12345678,5", 3, FieldRead::missing, ""},
        {"a,,c", 1, FieldRead::found, ""},
        {"a,", 1, FieldRead::found, ""},
        {"\"12.345,678-5\",x", 0, FieldRead::found, "12.345,678-5"},
        {"\"say \"\"k\"\"\",x", 0, FieldRead::found, "say \"k\""},
        {"\"a\",\"b\"", 1, FieldRead::found, "b"},
        {"\"open,x", 0, FieldRead::malformed, ""},
        {"\"a\"b,x", 0, FieldRead::malformed, ""},
        {"\"open,x", 1, FieldRead::malformed, ""},
    };
    std::string scratch;
    for (const auto& c : cases) {
        std::string_view field;
        EXPECT_EQ(csv_field(c.row, c.index, scratch, field), c.read) << c.row << " " << c.index;
        if (c.read == FieldRead::found) {
            EXPECT_EQ(field, c.field) << c.row;
        }
    }
}

TEST(CsvColumnOf, FindsTheNamedHeaderField) {
    std::string scratch;
    EXPECT_EQ(csv_column_of("rut,correlative,verifier", "rut", scratch), 0u);
    EXPECT_EQ(csv_column_of("rut,correlative,verifier", "verifier", scratch), 2u);
    EXPECT_EQ(csv_column_of("\"a,b\",\"rut\"", "rut", scratch), 1u);
    EXPECT_EQ(csv_column_of("rut,correlative", "Rut", scratch), npos);
    EXPECT_EQ(csv_column_of("", "rut", scratch), npos);
}

struct JsonCase {
    std::string_view row;
    ColumnChoice column;
    FieldRead read;
    std::string_view field;
};

TEST(JsonField, ReadsAMemberByKeyOrPlace) {
    const JsonCase cases[] = {
        {R"({"rut": "12345678-5", "correlative": 12345678, "verifier": "5"})", {0, "rut"}, FieldRead::found, "12345678-5"},
        {R"({"rut": "12345678-5", "correlative": 12345678, "verifier": "5"})", {0, "correlative"}, FieldRead::found, "12345678"},
        {R"({"rut": "12345678-5", "correlative": 12345678, "verifier": "5"})", {3, ""}, FieldRead::found, "5"},
        {R"({"rut": "12345678-5"})", {2, ""}, FieldRead::missing, ""},
        {R"({"a": {"rut": "x", "b": [1, "]}"]}, "rut": "6-k"})", {0, "rut"}, FieldRead::found, "6-k"},
        {R"( { "r\u0075t" : "12\u002e345.678\u20105" } )", {0, "rut"}, FieldRead::found, "12.345.678\xE2\x80\x90" "5"},
        {R"({"rut": "\ud83d\ude00\"\\"})", {0, "rut"}, FieldRead::found, "\xF0\x9F\x98\x80\"\\"},
        {R"({"rut": null})", {0, "rut"}, FieldRead::found, "null"},
        {R"({"rut": ["12345678-5"]})", {0, "rut"}, FieldRead::not_text, ""},
        {R"({})", {0, "rut"}, FieldRead::missing, ""},
        {R"({"other": 1})", {0, "rut"}, FieldRead::missing, ""},
        {R"(["rut"])", {0, "rut"}, FieldRead::malformed, ""},
        {R"({"rut" "x"})", {0, "rut"}, FieldRead::malformed, ""},
        {R"({"rut": "open)", {0, "rut"}, FieldRead::malformed, ""},
        {R"({"rut": "\ud83d"})", {0, "rut"}, FieldRead::malformed, ""},
        {R"({"rut": "\x"})", {0, "rut"}, FieldRead::malformed, ""},
        {R"({"a": 1 "rut": 2})", {0, "rut"}, FieldRead::malformed, ""},
    };
    std::string scratch;
    for (const auto& c : cases) {
        std::string_view field;
        EXPECT_EQ(json_field(c.row, c.column, scratch, field), c.read) << c.row;
        if (c.read == FieldRead::found) {
            EXPECT_EQ(field, c.field) << c.row;
        }
    }
}

// The findings of reading `input` whole, and the same fed in blocks of every
// size from 1 byte up, as a pipe may deliver it.
std::vector<Finding> read_all(std::string_view input, ColumnChoice column, std::size_t block) {
    RutLineReader reader(column);
    std::vector<Finding> findings;
    std::string held;
    for (std::size_t at = 0; at < input.size(); at += block) {
        held.append(input.substr(at, block));
        held.erase(0, reader.read(held, false, findings));
    }
    reader.read(held, true, findings);
    return findings;
}

struct Expected {
    std::uint64_t line;
    Finding::Kind kind;
    std::string_view text;
};

void expect_findings(std::string_view input, ColumnChoice column, const std::vector<Expected>& expected) {
    for (std::size_t block = 1; block <= input.size() + 1; ++block) {
        const std::vector<Finding> found = read_all(input, column, block);
        ASSERT_EQ(found.size(), expected.size()) << "block " << block << ": " << input;
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].line, expected[i].line) << "block " << block;
            EXPECT_EQ(found[i].kind, expected[i].kind) << "block " << block;
            EXPECT_EQ(found[i].text, expected[i].text) << "block " << block;
        }
    }
}

using Kind = Finding::Kind;

TEST(RutLineReader, SkipsTheByteOrderMarkAndBlankLinesAndReadsCrLf) {
    expect_findings("\xEF\xBB\xBF" "12345678-5\r\n\r\n   \n6-k\r\n7-K\r\n12345678-4", {},
                    {{5, Kind::invalid_rut, "7-K"}, {6, Kind::invalid_rut, "12345678-4"}});
}

TEST(RutLineReader, AByteOrderMarkLaterIsPartOfTheLine) {
    expect_findings("6-k\n\xEF\xBB\xBF" "6-k\n", {}, {{2, Kind::invalid_rut, "\xEF\xBB\xBF" "6-k"}});
}

TEST(RutLineReader, ALineThatIsNotUtf8IsFoundAndReadingGoesOn) {
    const std::string input = "12345678-5\ncaf\xE9\n7-K\n";
    expect_findings(input, {}, {{2, Kind::not_utf8, "caf\xE9"}, {3, Kind::invalid_rut, "7-K"}});
    RutLineReader reader({});
    std::vector<Finding> findings;
    reader.read(input, true, findings);
    EXPECT_EQ(findings[0].at, 3u);
    EXPECT_EQ(reader.describe(findings[0]), "the line is not UTF-8: byte 0xE9 at column 4 does not decode");
    EXPECT_EQ(reader.lines(), 3u);
}

TEST(RutLineReader, ReadsACsvColumnByNameOrNumberAfterItsHeader) {
    const std::string_view input = "rut,correlative,verifier\r\n12345678-5,12345678,5\n7-K,7,K\n\"6-k\",6,K\n8\n";
    const std::vector<Expected> by_rut = {{3, Kind::invalid_rut, "7-K"}, {5, Kind::invalid_rut, "8"}};
    expect_findings(input, {0, "rut"}, by_rut);
    expect_findings(input, {1, ""}, by_rut);
    expect_findings(input, {2, ""}, {{2, Kind::invalid_rut, "12345678"}, {3, Kind::invalid_rut, "7"},
                                     {4, Kind::invalid_rut, "6"}, {5, Kind::no_field, "8"}});
}

TEST(RutLineReader, StopsWhenTheHeaderLacksTheColumn) {
    RutLineReader reader({0, "RUT"});
    std::vector<Finding> findings;
    reader.read("rut,verifier\n7-K,K\n", true, findings);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, Kind::no_header_column);
    EXPECT_TRUE(reader.stopped());
    EXPECT_EQ(reader.describe(findings[0]), "the header does not name the column 'RUT'");
}

TEST(RutLineReader, ReadsAJsonLinesMember) {
    const std::string_view input =
        "\n{\"rut\": \"12345678-5\", \"correlative\": 12345678}\n{\"rut\": \"7-K\"}\n{\"ru\": 1}\nnot json\n"
        "{\"rut\": [1]}\n";
    expect_findings(input, {0, "rut"}, {{3, Kind::invalid_rut, "7-K"}, {4, Kind::no_field, "{\"ru\": 1}"},
                                        {5, Kind::malformed, "not json"}, {6, Kind::not_text, "{\"rut\": [1]}"}});
    RutLineReader reader({0, "rut"});
    std::vector<Finding> findings;
    reader.read(input, true, findings);
    EXPECT_EQ(reader.describe(findings[1]), "the object has no key 'rut'");
    EXPECT_EQ(reader.describe(findings[2]), "the line is not a JSON object");
}

}  // namespace
}  // namespace tallador
