// normalize's loop: each valid RUT of a text rewritten in a form, every
// other byte kept, whatever blocks the text comes in, and the same on the
// fast path as on the plain one.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "utils/lines/normalizer.hpp"
#include "utils/rut/forms.hpp"

namespace tallador {
namespace {

using Kind = Finding::Kind;

struct Expected {
    std::uint64_t line;
    Kind kind;
    std::string_view text;
};

// One input with all that must come of it. The views own nothing, so a string built in place for
// `output` lasts only until the end of the statement that holds the call. An empty column choice
// takes whole lines, `{0, "rut"}` picks by name, `{1, ""}` by number from 1, and a third value
// sets the delimiter.
struct Case {
    std::string_view input;
    ColumnChoice column;
    RutForm form;
    std::string_view output;
    std::vector<Expected> findings;
};

// The output and findings of a normalizer fed `input` in blocks of `block`
// bytes, as a pipe may deliver it.
std::string normalize_all(RutLineNormalizer normalizer, std::string_view input, std::size_t block,
                          std::vector<Finding>& findings) {
    std::string out;
    // Bytes given to the normalizer but not yet consumed, such as the start of a line whose end
    // lies in a later block.
    std::string held;
    // `block` must be above 0, or the loop would not advance. substr cuts the last block to what
    // is left of the input.
    for (std::size_t at = 0; at < input.size(); at += block) {
        held.append(input.substr(at, block));
        // read returns how many bytes of `held` it has dealt with. Only those are dropped, so the
        // rest is offered again with the next block in front of new bytes.
        held.erase(0, normalizer.read(held, false, findings, out));
        // Whatever the length of a line, no more than the longest allowed one and one byte may
        // wait here; else an endless line would fill the memory.
        if (held.size() > normalizer.max_line() + 1) ADD_FAILURE() << "held " << held.size() << " bytes";
    }
    // The flag tells that no more bytes come, so that a last line without "\n" is read and written
    // as well.
    normalizer.read(held, true, findings, out);
    return out;
}

// Runs a case in blocks of 1 byte up to one more than the input, on both paths. Small blocks split
// "\r\n", UTF-8 sequences and the RUTs themselves; the largest bring all at once. The 14 bytes of
// "rut\n123456785\n" make 15 block sizes and so 30 runs.
void expect_normalized(const Case& c, std::size_t max_line = kMaxLineBytes) {
    for (std::size_t block = 1; block <= c.input.size() + 1; ++block) {
        for (const NormalizerPath path : {NormalizerPath::usual_first, NormalizerPath::plain}) {
            std::vector<Finding> found;
            // A new normalizer for each run, since it carries the header and the line count from
            // one read to the next.
            EXPECT_EQ(normalize_all(RutLineNormalizer(c.column, c.form, max_line, path), c.input, block, found),
                      c.output)
                << "block " << block << (path == NormalizerPath::plain ? ", plain: " : ": ") << c.input;
            // An ASSERT, because the loop below indexes both lists by the same `i`. A wrong count
            // leaves this function, and with it the case's remaining block sizes, but not the test
            // that called it.
            ASSERT_EQ(found.size(), c.findings.size()) << "block " << block << ": " << c.input;
            for (std::size_t i = 0; i < found.size(); ++i) {
                EXPECT_EQ(found[i].line, c.findings[i].line) << "block " << block;
                EXPECT_EQ(found[i].kind, c.findings[i].kind) << "block " << block;
                EXPECT_EQ(found[i].text, c.findings[i].text) << "block " << block;
            }
        }
    }
}

// Names match exactly: another case or an empty name gives no form, not a default one.
TEST(RutForm, IsNamed) {
    EXPECT_EQ(rut_form_named("canonical"), RutForm::canonical);
    EXPECT_EQ(rut_form_named("dotted"), RutForm::dotted);
    EXPECT_EQ(rut_form_named("hyphen"), RutForm::hyphen);
    EXPECT_EQ(rut_form_named("Dotted"), std::nullopt);
    EXPECT_EQ(rut_form_named(""), std::nullopt);
}

// `out` starts as "x" to show that the form is appended and that earlier content stays.
TEST(AppendRutForm, WritesEachFormFromTheCanonicalOne) {
    struct FormCase {
        std::string_view text;
        std::string_view canonical, dotted, hyphen;
    };
    // Leading zeros, blanks, a "CL" prefix and the Unicode hyphen U+2010 all vanish in the forms.
    // The literal with that hyphen is cut in two because "\x90" followed by 5 would be read as one
    // longer hex escape.
    const FormCase cases[] = {
        {"12.345.678-5", "123456785", "12.345.678-5", "12345678-5"},
        {" 012.345.678-5 ", "123456785", "12.345.678-5", "12345678-5"},
        {"CL 12 345 678\xE2\x80\x90"
         "5",
         "123456785", "12.345.678-5", "12345678-5"},
        {"72041-0", "720410", "72.041-0", "72041-0"},
        {"6-k", "6K", "6-K", "6-K"},
        {"100.000.000-7", "1000000007", "100.000.000-7", "100000000-7"},
    };
    for (const FormCase& c : cases) {
        for (const auto& [form, expected] :
             {std::pair{RutForm::canonical, c.canonical}, std::pair{RutForm::dotted, c.dotted},
              std::pair{RutForm::hyphen, c.hyphen}}) {
            std::string scratch;
            std::string out = "x";
            EXPECT_TRUE(append_rut_form(c.text, form, scratch, out)) << c.text;
            EXPECT_EQ(out, "x" + std::string(expected)) << c.text;
        }
    }
    // In turn a wrong verifier (12.345.678 has 5), no text, two verifiers, too many digits and a
    // letter among the digits. Each must leave `out` as it was, without a half-written form.
    for (const std::string_view invalid : {"12.345.678-4", "", "6-kk", "1234567890123-5", "12a-5"}) {
        std::string scratch;
        std::string out = "x";
        EXPECT_FALSE(append_rut_form(invalid, RutForm::dotted, scratch, out)) << invalid;
        EXPECT_EQ(out, "x") << invalid;
    }
}

TEST(RutLineNormalizer, RewritesWholeLinesAndKeepsEveryOtherByte) {
    expect_normalized({"\xEF\xBB\xBF"
                       "12.345.678-5\r\n\r\n   \n6-k\n7-K\n012.345.678-5\n12345678-4",
                       {},
                       RutForm::canonical,
                       "\xEF\xBB\xBF"
                       "123456785\r\n\r\n   \n6K\n7-K\n123456785\n12345678-4",
                       {{5, Kind::invalid_rut, "7-K"}, {7, Kind::invalid_rut, "12345678-4"}}});
    expect_normalized({"123456785\n72041-0\n", {}, RutForm::dotted, "12.345.678-5\n72.041-0\n", {}});
    // The blanks around 6K are replaced along with it: the form takes the place of the whole text
    // of the line, up to its line end.
    expect_normalized({"12.345.678-5\n 6K \n", {}, RutForm::hyphen, "12345678-5\n6-K\n", {}});
}

// The field loses its quotes when the new form needs none, while the quoted name with a comma
// keeps its own. A row that is too short or has an open quote is reported and written as it came,
// and the rows after it are still read.
TEST(RutLineNormalizer, RewritesOneCsvColumnAndKeepsTheRestOfTheRow) {
    expect_normalized(
        {"name,rut,n\r\n\"P\xC3\xA9rez, J\",\"12.345.678-5\",1\nx,12345678-4,2\ny\n\"open,\n",
         {0, "rut"},
         RutForm::dotted,
         "name,rut,n\r\n\"P\xC3\xA9rez, J\",12.345.678-5,1\nx,12345678-4,2\ny\n\"open,\n",
         {{3, Kind::invalid_rut, "12345678-4"}, {4, Kind::no_field, "y"}, {5, Kind::malformed, "\"open,"}}});
    // A column picked by number still has a header line: "rut" is written unchanged and not
    // reported as an invalid RUT.
    expect_normalized({"rut\n123456785\n", {1, ""}, RutForm::hyphen, "rut\n12345678-5\n", {}});
}

TEST(RutLineNormalizer, RewritesAJsonMemberAsAString) {
    expect_normalized({"{\"rut\": \"012.345.678-5\", \"n\": 1}\n{\"n\": 2, \"rut\":123456785}\n"
                       "{\"rut\": \"1-1\"}\n{\"rut\": [1]}\n{\"rut\": \"12\\u002e345.678-5\"}\n",
                       {0, "rut"},
                       RutForm::canonical,
                       "{\"rut\": \"123456785\", \"n\": 1}\n{\"n\": 2, \"rut\":\"123456785\"}\n"
                       "{\"rut\": \"1-1\"}\n{\"rut\": [1]}\n{\"rut\": \"123456785\"}\n",
                       {{3, Kind::invalid_rut, "1-1"}, {4, Kind::not_text, "{\"rut\": [1]}"}}});
}

TEST(RutLineNormalizer, WritesARowThatIsNoRecordOrObjectAsItCame) {
    expect_normalized({"id,rut,note\n1,12.345.678-5,\"two\nlines\"\n2,,x\n3,6-k,\"a\"b\n",
                       {0, "rut"},
                       RutForm::canonical,
                       "id,rut,note\n1,12.345.678-5,\"two\nlines\"\n2,,x\n3,6-k,\"a\"b\n",
                       {{2, Kind::malformed, "1,12.345.678-5,\"two"},
                        {3, Kind::no_field, "lines\""},
                        {4, Kind::missing_value, "2,,x"},
                        {5, Kind::malformed, "3,6-k,\"a\"b"}}});
    // An object without its closing brace, or with text after it, is malformed though its RUT can
    // be read. null counts as a missing value and a fraction as no text.
    expect_normalized({"{\"rut\": \"12345678-5\"\n{\"rut\": null}\n{\"rut\": 12345678.5}\n{\"rut\": \"6-k\"} x\n",
                       {0, "rut"},
                       RutForm::canonical,
                       "{\"rut\": \"12345678-5\"\n{\"rut\": null}\n{\"rut\": 12345678.5}\n{\"rut\": \"6-k\"} x\n",
                       {{1, Kind::malformed, "{\"rut\": \"12345678-5\""},
                        {2, Kind::missing_value, "{\"rut\": null}"},
                        {3, Kind::not_text, "{\"rut\": 12345678.5}"},
                        {4, Kind::malformed, "{\"rut\": \"6-k\"} x"}}});
}

// Only the last member of that name counts. A bad first one brings no finding when the last is
// valid, and a valid first one stays unwritten when the last is bad.
TEST(RutLineNormalizer, RewritesTheLastOfADuplicatedKey) {
    expect_normalized({"{\"rut\": \"bad\", \"rut\": \"6-k\"}\n{\"rut\": \"6-k\", \"rut\": \"bad\"}\n",
                       {0, "rut"},
                       RutForm::canonical,
                       "{\"rut\": \"bad\", \"rut\": \"6K\"}\n{\"rut\": \"6-k\", \"rut\": \"bad\"}\n",
                       {{2, Kind::invalid_rut, "bad"}}});
}

// Quotes depend on the form written, not on those that were there. With ';' found from the header,
// a dotted form needs none.
TEST(RutLineNormalizer, QuotesAFormThatHoldsTheDelimiter) {
    expect_normalized(
        {"nombre;rut\nAna;\"12.345.678-5\"\n", {0, "rut"}, RutForm::dotted, "nombre;rut\nAna;12.345.678-5\n", {}});
    // With '.' as delimiter 12.345.678-5 must be quoted or it would split into three fields. 6-K
    // has no dot even in dotted form, so its quotes go.
    expect_normalized({"rut.n\n12345678-5.1\n\"6.k\".2\n",
                       {0, "rut", '.'},
                       RutForm::dotted,
                       "rut.n\n\"12.345.678-5\".1\n6-K.2\n",
                       {}});
    // The same field and delimiter in two forms: the hyphen form holds the '-' and is quoted, the
    // canonical one below is not.
    expect_normalized(
        {"rut-n\n\"12.345.678-5\"-1\n", {0, "rut", '-'}, RutForm::hyphen, "rut-n\n\"12345678-5\"-1\n", {}});
    expect_normalized({"rut-n\n\"12.345.678-5\"-1\n", {0, "rut", '-'}, RutForm::canonical, "rut-n\n123456785-1\n", {}});
}

// The fast path's own cases: every usual layout and length, in every form,
// beside the lines it must leave to the plain path (a leading zero, a line
// end with "\r", blanks, a wrong verifier, other layouts) and the last line
// of an input, which ends without "\n".
TEST(RutLineNormalizer, RewritesTheUsualLayoutsAsThePlainPathDoes) {
    const std::string_view lines =
        "123456-0\n1.234.567-4\n12.345.678-5\n100.000.000-7\n123.456.789-2\n1234567-4\n12345678-5\n"
        "123456789-2\n12345674\n123456785\n1234567892\n7635477-4\n76354771-k\n76354771K\n"
        "0.123.456-0\n012345678-5\n0123456785\n12345678-5\r\n 12345678-5\n\n12.345.678-4\n1234567890123-5\n"
        "12.34.5678-5\n12345678--5\n6-k\n12345678-5";
    const std::string_view canonical =
        "1234560\n12345674\n123456785\n1000000007\n1234567892\n12345674\n123456785\n"
        "1234567892\n12345674\n123456785\n1234567892\n76354774\n76354771K\n76354771K\n"
        "1234560\n123456785\n123456785\n123456785\r\n123456785\n\n12.345.678-4\n1234567890123-5\n"
        "123456785\n123456785\n6K\n123456785";
    // Here the output can outgrow the input: the 9 bytes of 123456785 become the 12 of
    // 12.345.678-5.
    const std::string_view dotted =
        "123.456-0\n1.234.567-4\n12.345.678-5\n100.000.000-7\n123.456.789-2\n1.234.567-4\n12.345.678-5\n"
        "123.456.789-2\n1.234.567-4\n12.345.678-5\n123.456.789-2\n7.635.477-4\n76.354.771-K\n76.354.771-K\n"
        "123.456-0\n12.345.678-5\n12.345.678-5\n12.345.678-5\r\n12.345.678-5\n\n12.345.678-4\n1234567890123-5\n"
        "12.345.678-5\n12.345.678-5\n6-K\n12.345.678-5";
    const std::string_view hyphen =
        "123456-0\n1234567-4\n12345678-5\n100000000-7\n123456789-2\n1234567-4\n12345678-5\n"
        "123456789-2\n1234567-4\n12345678-5\n123456789-2\n7635477-4\n76354771-K\n76354771-K\n"
        "123456-0\n12345678-5\n12345678-5\n12345678-5\r\n12345678-5\n\n12.345.678-4\n1234567890123-5\n"
        "12345678-5\n12345678-5\n6-K\n12345678-5";
    const std::vector<Expected> findings = {{21, Kind::invalid_rut, "12.345.678-4"},
                                            {22, Kind::invalid_rut, "1234567890123-5"}};
    expect_normalized({lines, {}, RutForm::canonical, canonical, findings});
    expect_normalized({lines, {}, RutForm::dotted, dotted, findings});
    expect_normalized({lines, {}, RutForm::hyphen, hyphen, findings});
}

TEST(RutLineNormalizer, RewritesUsualFieldsAsThePlainPathDoes) {
    // The field first, in the middle and last; quoted; a row after one left as it was.
    const std::string_view rows = "rut;n\n12.345.678-5;1\n\"7635477-4\";2\nx;3\n76354771k;4\n";
    expect_normalized({rows,
                       {0, "rut"},
                       RutForm::hyphen,
                       "rut;n\n12345678-5;1\n7635477-4;2\nx;3\n76354771-K;4\n",
                       {{4, Kind::invalid_rut, "x"}}});
    // The quotes of "2,3" must stay, since that field is not the chosen one and holds the
    // delimiter.
    const std::string_view middle = "a,rut,b\n1,12.345.678-5,2\n1,123456785,\"2,3\"\n";
    expect_normalized({middle, {0, "rut"}, RutForm::dotted, "a,rut,b\n1,12.345.678-5,2\n1,12.345.678-5,\"2,3\"\n", {}});
    expect_normalized(
        {"n|rut\n1|12345678-5\n2|0123456785", {2, "", '|'}, RutForm::canonical, "n|rut\n1|123456785\n2|123456785", {}});
    // A delimiter that the form holds: quoted where the form holds it.
    expect_normalized(
        {"rut-n\n123456785-1\n\"6-k\"-2\n", {0, "rut", '-'}, RutForm::canonical, "rut-n\n123456785-1\n6K-2\n", {}});
    // Both directions in one case: 1-9 is too short for a dot and loses its quotes, 123456785
    // gains dots and with them quotes.
    expect_normalized({"rut.n\n\"1-9\".1\n123456785.2\n",
                       {0, "rut", '.'},
                       RutForm::dotted,
                       "rut.n\n1-9.1\n\"12.345.678-5\".2\n",
                       {}});
    // 1234567 has the verifier 4, so the last line is reported and stays.
    expect_normalized({"{\"rut\": \"12.345.678-5\"}\n{\"rut\": 123456785, \"n\": 1}\n{\"rut\": \"1234567-5\"}\n",
                       {0, "rut"},
                       RutForm::hyphen,
                       "{\"rut\": \"12345678-5\"}\n{\"rut\": \"12345678-5\", \"n\": 1}\n{\"rut\": \"1234567-5\"}\n",
                       {{3, Kind::invalid_rut, "1234567-5"}}});
}

// With a limit of 20 bytes the line of 30 ones is too long. It must still come out whole, though
// no more than 21 bytes may be held, so it has to pass in pieces. Its finding shows just its
// start, and 6-k on the next line is rewritten as usual.
TEST(RutLineNormalizer, WritesLinesItCannotReadAsTheyCame) {
    const std::string input = "caf\xE9\n" + std::string(30, '1') + "\n6-k\n";
    expect_normalized({input,
                       {},
                       RutForm::canonical,
                       "caf\xE9\n" + std::string(30, '1') + "\n6K\n",
                       {{1, Kind::not_utf8, "caf\xE9"}, {2, Kind::too_long, "11111..."}}},
                      20);
}

// Without the column there is nothing to rewrite, so neither the header nor the rows after it are
// written.
TEST(RutLineNormalizer, StopsWritingWhenTheHeaderLacksTheColumn) {
    expect_normalized({"a,b\n12345678-5\n", {0, "rut"}, RutForm::canonical, "", {{1, Kind::no_header_column, "a,b"}}});
    // Lines before the header are passed on first: the blank one, and the one that is not UTF-8,
    // which is reported and not taken for the header. Writing ends at "a,b", the first line that
    // can be a header.
    expect_normalized({"\r\ncaf\xE9\na,b\n12345678-5\n",
                       {0, "rut"},
                       RutForm::canonical,
                       "\r\ncaf\xE9\n",
                       {{2, Kind::not_utf8, "caf\xE9"}, {3, Kind::no_header_column, "a,b"}}});
}

}  // namespace
}  // namespace tallador
