// Rows of generated RUTs: each format byte for byte, the dotted groups at
// their edges, and the bound on a row's length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utils/rut_rows.hpp"

namespace tallador {
namespace {

std::string rows_of(std::vector<GeneratedRut> ruts, RowStyle style) {
    std::string text(ruts.size() * kMaxRowBytes, '\0');
    char* end = write_rows(text.data(), ruts, style);
    text.resize(static_cast<std::size_t>(end - text.data()));
    return text;
}

struct RowCase {
    GeneratedRut rut;
    RowStyle style;
    const char* text;
};

const RowCase kRowCases[] = {
    {{12345678, '5'}, {RowFormat::Plain, false}, "12345678-5\n"},
    {{12345678, '5'}, {RowFormat::Plain, true}, "12.345.678-5\n"},
    {{0, '0'}, {RowFormat::Plain, true}, "0-0\n"},
    {{7, '8'}, {RowFormat::Plain, false}, "7-8\n"},
    {{999, '6'}, {RowFormat::Plain, true}, "999-6\n"},
    {{1000, '3'}, {RowFormat::Plain, true}, "1.000-3\n"},
    {{1000000, '2'}, {RowFormat::Plain, true}, "1.000.000-2\n"},
    {{100000007, 'K'}, {RowFormat::Plain, true}, "100.000.007-K\n"},
    {{2147483647, '4'}, {RowFormat::Plain, true}, "2.147.483.647-4\n"},
    {{12345678, '5'}, {RowFormat::Csv, false}, "12345678-5,12345678,5\n"},
    {{5507222, '1'}, {RowFormat::Csv, true}, "5.507.222-1,5507222,1\n"},
    {{6, 'K'}, {RowFormat::Jsonl, false}, "{\"rut\": \"6-K\", \"correlative\": 6, \"verifier\": \"K\"}\n"},
    {{1020304, '9'}, {RowFormat::Jsonl, true},
     "{\"rut\": \"1.020.304-9\", \"correlative\": 1020304, \"verifier\": \"9\"}\n"},
};

TEST(RutRows, EachFormatByteForByte) {
    for (const RowCase& c : kRowCases) {
        EXPECT_EQ(rows_of({c.rut}, c.style), c.text);
    }
}

TEST(RutRows, RowsFollowOneAnother) {
    EXPECT_EQ(rows_of({{1, '9'}, {10, '8'}}, {RowFormat::Csv, false}), "1-9,1,9\n10-8,10,8\n");
}

TEST(RutRows, TheLongestRowFitsTheBound) {
    const std::string longest = rows_of({{2147483647, 'K'}}, {RowFormat::Jsonl, true});
    EXPECT_EQ(longest.size(), kMaxRowBytes);
}

TEST(RutRows, FormatsByName) {
    EXPECT_EQ(row_format_named("plain"), RowFormat::Plain);
    EXPECT_EQ(row_format_named("csv"), RowFormat::Csv);
    EXPECT_EQ(row_format_named("jsonl"), RowFormat::Jsonl);
    EXPECT_EQ(row_format_named("CSV"), std::nullopt);
    EXPECT_EQ(row_format_named(""), std::nullopt);
    EXPECT_EQ(row_header(RowFormat::Csv), "rut,correlative,verifier\n");
    EXPECT_EQ(row_header(RowFormat::Jsonl), "");
}

}  // namespace
}  // namespace tallador
