// The fields of CSV and JSON rows: one record a line, the delimiter a
// header tells, and JSON objects read as Python's json.loads reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "utils/lines/csv_row.hpp"
#include "utils/lines/json_row.hpp"
#include "utils/text/byte_search.hpp"

namespace tallador {
namespace {

// Tries the search for a single byte, then the reading of one field from a CSV row and of one
// member from a JSON object. Both row readers answer with a Field: read tells the outcome, value
// the decoded text, raw the same stretch undecoded and at an offset in the row. A break anywhere
// makes the row malformed, even when the field asked for lies before it. For CSV, csv_column first
// settles from the header the delimiter and the zero-based index that csv_field takes.
constexpr std::size_t npos = std::string_view::npos;

// The search by words finds what a byte-by-byte search finds, at every
// offset and length, among bytes that differ from the one sought by one bit.
TEST(FindByte, FindsWhatAPlainSearchFinds) {
    for (const char sought : {',', ';', '"', '\0', '\x80', '\xFF'}) {
        std::string text(40, static_cast<char>(sought ^ 1));
        for (std::size_t at = 0; at < text.size(); ++at) {
            text[at] = sought;
            // Starts reach one past the sought byte, where a search must find nothing; the three
            // ends put the byte just outside the range, last in it, or somewhere within.
            for (std::size_t from = 0; from <= at + 1 && from < text.size(); ++from) {
                for (const std::size_t end : {at, at + 1, text.size()}) {
                    // When from is at + 1, the first end lies before the start, which is no valid
                    // range for either search.
                    if (end < from) continue;
                    const char* plain = std::find(text.data() + from, text.data() + end, sought);
                    // The pointers themselves are compared, so a search that finds nothing must
                    // return the end, as std::find does.
                    ASSERT_EQ(find_byte(text.data() + from, text.data() + end, sought), plain) << at << " " << from;
                }
            }
            // From here on this byte differs in its top bit alone. The text thus holds the sought
            // byte once per round, with top-bit neighbours before it and low-bit neighbours behind
            // it.
            text[at] = static_cast<char>(sought ^ 0x80);
        }
    }
}

struct CsvCase {
    std::string_view row;
    std::size_t index;
    char delimiter;
    FieldRead read;
    std::string_view value;  // found: the value; malformed: the text from where the record breaks off
};

// The outcome malformed wins over the others: a row with an unclosed quote in its second field
// gives it for index 0, which reads well, and for index 5, which would otherwise be missing.
TEST(CsvField, ReadsOneRecordALine) {
    const CsvCase cases[] = {
        {"12345678-5,12345678,5", 0, ',', FieldRead::found, "12345678-5"},
        {"12345678-5,12345678,5", 2, ',', FieldRead::found, "5"},
        {"12345678-5,12345678,5", 3, ',', FieldRead::missing, ""},
        {"\"12.345,678-5\",x", 0, ',', FieldRead::found, "12.345,678-5"},
        {"\"say \"\"k\"\"\",x", 0, ',', FieldRead::found, "say \"k\""},
        {"\"a\",\"b\"", 1, ',', FieldRead::found, "b"},
        {"x\"y,z", 0, ',', FieldRead::found, "x\"y"},  // a quote inside a field that does not start with one
        {" \"a,b", 1, ',', FieldRead::found, "b"},
        // a field left empty is a missing value
        {"a,,c", 1, ',', FieldRead::empty, ""},
        {"a,", 1, ',', FieldRead::empty, ""},
        {"a,\"\",c", 1, ',', FieldRead::empty, ""},
        // a record that breaks off, in the field read or in any other
        {"\"open,x", 0, ',', FieldRead::malformed, "\"open,x"},
        {"\"open,x", 1, ',', FieldRead::malformed, "\"open,x"},
        {"\"a\"b,x", 0, ',', FieldRead::malformed, "b,x"},
        {"12345678-5,\"two", 0, ',', FieldRead::malformed, "\"two"},
        {"12345678-5,x,\"a\"b", 0, ',', FieldRead::malformed, "b"},
        {"1,12345678-5,\"note", 1, ',', FieldRead::malformed, "\"note"},
        {"\"a\",\"b", 5, ',', FieldRead::malformed, "\"b"},
        // other delimiters
        {"nombre;12.345.678-5", 1, ';', FieldRead::found, "12.345.678-5"},
        {"\"P\xC3\xA9rez; J\";6-k", 1, ';', FieldRead::found, "6-k"},
        {"\"P\xC3\xA9rez; J\";6-k", 0, ';', FieldRead::found, "P\xC3\xA9rez; J"},
        {"a,b;c", 1, ';', FieldRead::found, "c"},
        {"a,b;c", 2, ';', FieldRead::missing, ""},
        {"a\t6-k", 1, '\t', FieldRead::found, "6-k"},
        {"\"a\tb\"\t6-k\t\"", 1, '\t', FieldRead::malformed, "\""},
    };
    // One buffer serves all the calls, so each result is checked before the next call can write
    // over it.
    std::string scratch;
    for (const CsvCase& c : cases) {
        const Field field = csv_field(c.row, c.index, c.delimiter, scratch);
        EXPECT_EQ(field.read, c.read) << c.row << " " << c.index;
        if (c.read == FieldRead::found) {
            EXPECT_EQ(field.value, c.value) << c.row;
        }
        if (c.read == FieldRead::malformed) {
            // Here at marks where the record breaks off: in "a"b,x the closing quote is at offset
            // 2 and the stray b at 3, which leaves b,x.
            EXPECT_EQ(c.row.substr(field.at), c.value) << c.row;
        }
    }
}

// The quotes that value drops are kept in raw, so the field in the first row is five characters
// long, not three, and an empty quoted field is still two quotes.
TEST(CsvField, RawIsTheFieldAsItLiesInTheRow) {
    std::string scratch;
    EXPECT_EQ(csv_field("a,\"6-k\",b", 1, ',', scratch).raw, "\"6-k\"");
    EXPECT_EQ(csv_field("a;6-k;b", 1, ';', scratch).raw, "6-k");
    EXPECT_EQ(csv_field("a,\"\"", 1, ',', scratch).raw, "\"\"");
}

// Names are compared without their enclosing quotes but with their case, so "Rut" does not find
// rut. The header must be whole: in rut,"open the first field matches, yet the broken second one
// turns the answer into npos.
TEST(CsvColumnOf, FindsTheNamedFieldOfAWholeHeader) {
    std::string scratch;
    EXPECT_EQ(csv_column_of("rut,correlative,verifier", "rut", ',', scratch), 0u);
    EXPECT_EQ(csv_column_of("rut,correlative,verifier", "verifier", ',', scratch), 2u);
    EXPECT_EQ(csv_column_of("\"a,b\",\"rut\"", "rut", ',', scratch), 1u);
    EXPECT_EQ(csv_column_of("rut,correlative", "Rut", ',', scratch), npos);
    EXPECT_EQ(csv_column_of("", "rut", ',', scratch), npos);
    EXPECT_EQ(csv_column_of("rut,\"open", "rut", ',', scratch), npos);
    EXPECT_EQ(csv_column_of("a;rut", "rut", ';', scratch), 1u);
}

struct HeaderCase {
    std::string_view header;
    // A number of 0 leaves the choice to the name; otherwise the number counts from one, so {2,
    // ""} gives index 1. The third member is a chosen delimiter, and cases without it let the
    // header tell.
    ColumnChoice column;
    char delimiter;
    std::size_t index;
};

// By number, a,b;c gives ',' but "a,b";c gives ';', because a comma inside quotes separates
// nothing. Where the header settles nothing, ',' stands: n;x has no rut and yields npos, while abc
// with number 2 yields index 1 though it has one field. An index other than npos may therefore lie
// past the header's fields.
TEST(CsvColumn, TheHeaderTellsTheDelimiterWhenNoneIsChosen) {
    const HeaderCase cases[] = {
        {"rut,n", {0, "rut"}, ',', 0},
        {"rut", {0, "rut"}, ',', 0},
        {"nombre;rut", {0, "rut"}, ';', 1},
        {"Nombre, apellido;RUT", {0, "RUT"}, ';', 1},  // a comma within a name of a ';' header
        {"a\trut", {0, "rut"}, '\t', 1},
        {"n;x", {0, "rut"}, ',', npos},
        {"a;b", {2, ""}, ';', 1},
        {"a,b;c", {2, ""}, ',', 1},
        {"\"a,b\";c", {2, ""}, ';', 1},
        {"a\tb", {1, ""}, '\t', 0},
        {"abc", {2, ""}, ',', 1},
        // a chosen delimiter is kept
        {"rut,n", {0, "rut", ';'}, ';', npos},
        {"a;rut", {0, "rut", ';'}, ';', 1},
        {"a,b", {2, "", '|'}, '|', 1},
    };
    std::string scratch;
    for (const HeaderCase& c : cases) {
        const CsvColumn column = csv_column(c.header, c.column, scratch);
        EXPECT_EQ(column.delimiter, c.delimiter) << c.header;
        EXPECT_EQ(column.index, c.index) << c.header;
    }
}

// The row is an owned string because some rows are put together at run time; value is a view, so
// the text behind it must outlive the table.
struct JsonCase {
    std::string row;
    ColumnChoice column;
    FieldRead read;
    std::string_view value;
};

const ColumnChoice kRut{0, "rut"};

TEST(JsonRowReader, ReadsAMemberAsJsonLoadsDoes) {
    // An expected value below is a view of this string, so it must live as long as the table. 4300
    // digits are still read; one more makes the row malformed, even in a negative number of a
    // member not asked for.
    const std::string digits(4300, '1');
    const JsonCase cases[] = {
        {R"({"rut": "12345678-5", "correlative": 12345678, "verifier": "5"})", kRut, FieldRead::found, "12345678-5"},
        {R"({"rut": "12345678-5", "correlative": 12345678, "verifier": "5"})",
         {0, "correlative"},
         FieldRead::found,
         "12345678"},
        {R"({"rut": "12345678-5", "correlative": 12345678, "verifier": "5"})", {3, ""}, FieldRead::found, "5"},
        {R"({"rut": "12345678-5"})", {2, ""}, FieldRead::missing, ""},
        {R"({"a": {"rut": "x", "b": [1, "]}"]}, "rut": "6-k"})", kRut, FieldRead::found, "6-k"},
        {R"( { "r\u0075t" : "12\u002e345.678\u20105" } )", kRut, FieldRead::found,
         "12.345.678\xE2\x80\x90"
         "5"},
        {R"({"rut": "\ud83d\ude00\"\\\/\b\f\n\r\t"})", kRut, FieldRead::found, "\xF0\x9F\x98\x80\"\\/\b\f\n\r\t"},
        {R"({})", kRut, FieldRead::missing, ""},
        {R"({"other": 1})", kRut, FieldRead::missing, ""},
        {"{\"rut\": \"6-k\"} \t\r\n", kRut, FieldRead::found, "6-k"},
        // the last of a duplicated key
        {R"({"rut": "12.345.678-5", "rut": "bad"})", kRut, FieldRead::found, "bad"},
        {R"({"rut": "bad", "n": 1, "r\u0075t": "6-k"})", kRut, FieldRead::found, "6-k"},
        // a lone surrogate escape is kept as json.loads keeps it
        {R"({"rut": "\ud800"})", kRut, FieldRead::found, "\xED\xA0\x80"},
        {R"({"rut": "\ud800\u0041"})", kRut, FieldRead::found,
         "\xED\xA0\x80"
         "A"},
        {R"({"rut": "\udc00\ud800"})", kRut, FieldRead::found, "\xED\xB0\x80\xED\xA0\x80"},
        {R"({"rut": "\uD83D\uDE00"})", kRut, FieldRead::found, "\xF0\x9F\x98\x80"},
        // a missing value
        {R"({"rut": null})", kRut, FieldRead::empty, ""},
        {R"({"rut": ""})", kRut, FieldRead::empty, ""},
        // numbers: digits alone are text, any other number is not
        {R"({"rut": 123456785})", kRut, FieldRead::found, "123456785"},
        {R"({"rut":0})", kRut, FieldRead::found, "0"},
        {"{\"rut\": " + digits + "}", kRut, FieldRead::found, digits},
        {R"({"rut": -123456785})", kRut, FieldRead::not_text, ""},
        {R"({"rut": -0})", kRut, FieldRead::not_text, ""},
        {R"({"rut": 12345678.5})", kRut, FieldRead::not_text, ""},
        {R"({"rut": 1e3})", kRut, FieldRead::not_text, ""},
        {R"({"rut": 1E+3})", kRut, FieldRead::not_text, ""},
        {R"({"rut": NaN})", kRut, FieldRead::not_text, ""},
        {R"({"rut": -Infinity})", kRut, FieldRead::not_text, ""},
        {R"({"rut": true})", kRut, FieldRead::not_text, ""},
        {R"({"rut": ["12345678-5"]})", kRut, FieldRead::not_text, ""},
        {R"({"rut": {"n": 1}})", kRut, FieldRead::not_text, ""},
        // what json.loads refuses, wherever it lies
        {R"({"rut": "12345678-5")", kRut, FieldRead::malformed, ""},
        {R"({"rut": "6-k"} x)", kRut, FieldRead::malformed, ""},
        {R"({"rut": "6-k"}{})", kRut, FieldRead::malformed, ""},
        {"{\"rut\": \"6-k\"}\f", kRut, FieldRead::malformed, ""},
        {"\xC2\xA0{\"rut\": \"6-k\"}", kRut, FieldRead::malformed, ""},
        {R"(["rut"])", kRut, FieldRead::malformed, ""},
        {R"({"rut" "x"})", kRut, FieldRead::malformed, ""},
        {R"({"rut": "open)", kRut, FieldRead::malformed, ""},
        {R"({"rut": "\x"})", kRut, FieldRead::malformed, ""},
        {R"({"rut": "\u12G4"})", kRut, FieldRead::malformed, ""},
        {R"({"rut": "\ud800\u12G4"})", kRut, FieldRead::malformed, ""},
        {"{\"rut\": \"6-k\", \"a\": \"\t\"}", kRut, FieldRead::malformed, ""},
        {R"({"a": 1 "rut": 2})", kRut, FieldRead::malformed, ""},
        {R"({"rut": "6-k", "a": tru})", kRut, FieldRead::malformed, ""},
        {R"({"rut": "6-k", "a": nul})", kRut, FieldRead::malformed, ""},
        {R"({"rut": "6-k", "a": [1,]})", kRut, FieldRead::malformed, ""},
        {R"({"rut": "6-k", "a": {"b": 1,}})", kRut, FieldRead::malformed, ""},
        {R"({"rut": "6-k", "a": [1}})", kRut, FieldRead::malformed, ""},
        {R"({"rut": "6-k",})", kRut, FieldRead::malformed, ""},
        {R"({,})", kRut, FieldRead::malformed, ""},
        {R"({"rut": 01})", kRut, FieldRead::malformed, ""},
        {R"({"rut": 1.})", kRut, FieldRead::malformed, ""},
        {R"({"rut": .5})", kRut, FieldRead::malformed, ""},
        {R"({"rut": 1e})", kRut, FieldRead::malformed, ""},
        {R"({"rut": -})", kRut, FieldRead::malformed, ""},
        {R"({"rut": -NaN})", kRut, FieldRead::malformed, ""},
        {R"({"rut": +1})", kRut, FieldRead::malformed, ""},
        {"{\"rut\": " + digits + "1}", kRut, FieldRead::malformed, ""},
        {"{\"rut\": \"6-k\", \"n\": -" + digits + "1}", kRut, FieldRead::malformed, ""},
    };
    // One reader takes all the rows in turn, so what a malformed row leaves behind must not change
    // the answer for the next.
    JsonRowReader reader;
    for (const JsonCase& c : cases) {
        const Field field = reader.read(c.row, c.column);
        EXPECT_EQ(field.read, c.read) << c.row;
        if (c.read == FieldRead::found) {
            EXPECT_EQ(field.value, c.value) << c.row;
        }
    }
}

// A member by number is the key in the order of json.loads's dict: a
// duplicated key where it first came, with its last value.
TEST(JsonRowReader, NumbersTheDistinctKeysInTheOrderTheyFirstCame) {
    JsonRowReader reader;
    const std::string_view row = R"({"a": 1, "rut": "bad", "\u0061": "6-k", "b": "7"})";
    EXPECT_EQ(reader.read(row, {1, ""}).value, "6-k");
    EXPECT_EQ(reader.read(row, {2, ""}).value, "bad");
    EXPECT_EQ(reader.read(row, {3, ""}).value, "7");
    EXPECT_EQ(reader.read(row, {4, ""}).read, FieldRead::missing);
    // past the keys searched in turn, the same in a hash set
    std::string many = "{";
    // Eighty members but forty distinct keys: number 30 is k29, whose second value is 1-29, and
    // the key last is number 41, where counting members would make it 81.
    for (int round = 0; round < 2; ++round) {
        for (int key = 0; key < 40; ++key)
            many += "\"k" + std::to_string(key) + "\": \"" + std::to_string(round) + "-" + std::to_string(key) + "\", ";
    }
    many += "\"last\": \"x\"}";
    EXPECT_EQ(reader.read(many, {30, ""}).value, "1-29");
    EXPECT_EQ(reader.read(many, {41, ""}).value, "x");
    EXPECT_EQ(reader.read(many, {42, ""}).read, FieldRead::missing);
}

// A reader that called itself once per level could run out of stack at 100000 levels. The second
// row has one closing bracket too many, which spoils the whole row although rut itself reads well.
TEST(JsonRowReader, ReadsNestingAsDeepAsTheLineGoes) {
    JsonRowReader reader;
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_EQ(reader.read("{\"a\": " + deep + ", \"rut\": \"6-k\"}", kRut).value, "6-k");
    EXPECT_EQ(reader.read("{\"a\": " + deep + "], \"rut\": \"6-k\"}", kRut).read, FieldRead::malformed);
    EXPECT_EQ(reader.read("{\"rut\": " + deep + "}", kRut).read, FieldRead::not_text);
}

TEST(JsonRowReader, RawIsTheValueAsItLiesInTheRowAndAtWhereItStarts) {
    JsonRowReader reader;
    const std::string_view row = R"({"rut": "6-\u006b", "n": 12345678.5})";
    EXPECT_EQ(reader.read(row, kRut).raw, R"("6-\u006b")");
    // A number with a fraction is not_text as a value, yet raw and at are still filled in; at is
    // 25 here, the offset of its first digit.
    const Field number = reader.read(row, {0, "n"});
    EXPECT_EQ(number.raw, "12345678.5");
    EXPECT_EQ(row.substr(number.at, 4), "1234");
}

}  // namespace
}  // namespace tallador
