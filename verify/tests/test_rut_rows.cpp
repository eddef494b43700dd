// Rows of generated RUTs: each format byte for byte, the dotted groups at
// their edges, and the bound on a row's length.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "utils/random/random_source.hpp"
#include "utils/write/rut_rows.hpp"

namespace tallador {
namespace {

// Renders the drawn RUTs in one style by giving write_rows a buffer of kMaxRowBytes per row and
// cutting it at the returned end, which leaves no padding in the text. The tests compare that text
// with rows written out by hand or built by reference_row. A row longer than the bound could run
// past the buffer.
std::string rows_of(std::vector<DrawnRut> ruts, RowStyle style) {
    std::string text(ruts.size() * kMaxRowBytes, '\0');
    char* end = write_rows(text.data(), ruts, style);
    text.resize(static_cast<std::size_t>(end - text.data()));
    return text;
}

struct RowCase {
    DrawnRut rut;
    RowStyle style;
    const char* text;
};

// The dotted flag changes the RUT column only: 5507222 gives 5.507.222-1 in front, while the
// correlative beside it stays 5507222.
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
    {{1020304, '9'},
     {RowFormat::Jsonl, true},
     "{\"rut\": \"1.020.304-9\", \"correlative\": 1020304, \"verifier\": \"9\"}\n"},
};

TEST(RutRows, EachFormatByteForByte) {
    for (const RowCase& c : kRowCases) {
        EXPECT_EQ(rows_of({c.rut}, c.style), c.text);
    }
}

TEST(RutRows, RowsFollowOneAnother) {
    // The second row begins right after the first newline, although the buffer holds kMaxRowBytes
    // for each: 8 bytes, then 10.
    EXPECT_EQ(rows_of({{1, '9'}, {10, '8'}}, {RowFormat::Csv, false}), "1-9,1,9\n10-8,10,8\n");
}

TEST(RutRows, TheLongestRowFitsTheBound) {
    // Ten digits are the most a 32-bit number has, and JSON with dots is the widest style, so this
    // row comes to 71 bytes. Equality keeps the bound exact, neither short nor wasteful.
    const std::string longest = rows_of({{2147483647, 'K'}}, {RowFormat::Jsonl, true});
    EXPECT_EQ(longest.size(), kMaxRowBytes);
}

TEST(RutRows, FormatsByName) {
    EXPECT_EQ(row_format_named("plain"), RowFormat::Plain);
    EXPECT_EQ(row_format_named("csv"), RowFormat::Csv);
    EXPECT_EQ(row_format_named("jsonl"), RowFormat::Jsonl);
    // Names match by exact case, and an unknown or empty one gives no format instead of a default.
    EXPECT_EQ(row_format_named("CSV"), std::nullopt);
    EXPECT_EQ(row_format_named(""), std::nullopt);
    EXPECT_EQ(row_header(RowFormat::Csv), "rut,correlative,verifier\n");
    EXPECT_EQ(row_header(RowFormat::Jsonl), "");
}

// The rows as plain string code writes them: the digits of std::to_string,
// with a dot inserted before each group of three from the right.
std::string reference_row(DrawnRut rut, RowStyle style) {
    std::string digits = std::to_string(rut.correlative);
    std::string rut_text = digits;
    if (style.dotted) {
        // Going from the right keeps the positions still to come unmoved: 1020304 becomes
        // 1020.304, then 1.020.304. Three digits or fewer never enter the loop.
        for (std::size_t at = digits.size(); at > 3; at -= 3) rut_text.insert(at - 3, ".");
    }
    // The std::string is needed, since a bare literal plus a char would be pointer arithmetic.
    rut_text += std::string("-") + rut.verifier;
    switch (style.format) {
        case RowFormat::Plain: return rut_text + "\n";
        case RowFormat::Csv: return rut_text + "," + digits + "," + rut.verifier + "\n";
        case RowFormat::Jsonl: break;
    }
    return "{\"rut\": \"" + rut_text + "\", \"correlative\": " + digits + ", \"verifier\": \"" + rut.verifier + "\"}\n";
}

// Every digit count and every edge of a group of three, and random values,
// in every style, against the reference.
TEST(RutRows, AgreeWithAPlainFormatterAtEveryEdge) {
    std::vector<std::uint32_t> values{0, 2147483647, 4294967295u};
    // The power is 64 bits wide because the last multiplication reaches 10000000000, beyond 32
    // bits.
    for (std::uint64_t power = 10; power <= 1000000000; power *= 10) {
        for (const std::uint64_t value : {power - 1, power, power + 1})
            values.push_back(static_cast<std::uint32_t>(value));
    }
    SeededSource source(3);
    // Shifting by 0 to 30 bits in turn brings in short numbers as often as long ones.
    for (int i = 0; i < 20000; ++i) values.push_back(source.next_word() >> (i % 31));
    for (const RowFormat format : {RowFormat::Plain, RowFormat::Csv, RowFormat::Jsonl}) {
        for (const bool dotted : {false, true}) {
            std::vector<DrawnRut> ruts;
            std::string expected;
            for (const std::uint32_t value : values) {
                // The verifier need not be the true check digit, as the rows show whichever one
                // they are given; the remainder, 0 to 10, stays within the eleven characters.
                const DrawnRut rut{value, "0123456789K"[value % 11]};
                ruts.push_back(rut);
                expected += reference_row(rut, {format, dotted});
            }
            ASSERT_EQ(rows_of(ruts, {format, dotted}), expected) << static_cast<int>(format) << dotted;
        }
    }
}

}  // namespace
}  // namespace tallador
