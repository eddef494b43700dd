// Many texts rewritten into an Arrow string array: the forms of one text
// (canonical, dotted and hyphen RUTs, compact RUTs, the verifiers of RUTs
// and plates, normalised plates, and the numbers they stand for), the loop
// over a source with nulls, split among threads when long, the finish of
// unfinished items, and the export through the Arrow C data interface.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "utils/bulk/transforms.hpp"
#include "utils/plate/written.hpp"
#include "utils/rut/forms.hpp"
#include "utils/rut/written.hpp"

namespace tallador {
namespace {

using Texts = std::vector<std::optional<std::string_view>>;

// The items of `column`, nulls as nullopt, as strings.
std::vector<std::optional<std::string>> items_of(const TextColumn& column) {
    std::vector<std::optional<std::string>> items;
    for (std::int64_t i = 0; i < column.length; ++i) {
        const std::optional<std::string_view> item = column.item(i);
        // Copied into strings because the views may not outlive the column, which in form_of is a
        // temporary.
        items.push_back(item ? std::optional<std::string>(*item) : std::nullopt);
    }
    return items;
}

std::optional<std::string> form_of(TextTransform transform, std::string_view text) {
    const Texts texts = {text};
    // Runs the whole column path on a column of one item, so the cases below also go through the
    // loop and its handling of nulls.
    return items_of(transform_texts(text_source(texts), transform, std::nullopt))[0];
}

// Both forms are nullptr together, since a text that is no RUT has neither.
struct FormCase {
    const char* text;
    const char* canonical;  // nullptr: not a RUT
    const char* dotted;
};

TEST(RutForms, CanonicalAndDottedOfEveryWayOfWriting) {
    // The verifier is a sum modulo 11, the digits weighted 2 to 7 from the right and over again.
    // 12345678 sums to 138, remainder 6, and 11 - 6 gives 5. For 6 the sum is 12, remainder 1, and
    // the resulting 10 is written K. 72041 sums to 66, remainder 0, which is written 0.
    const FormCase cases[] = {
        {"12.345.678-5", "123456785", "12.345.678-5"},
        {"12345678-5", "123456785", "12.345.678-5"},
        {"012.345.678-5", "123456785", "12.345.678-5"},  // a zero-padded field: one stored form
        {" CL 12 345 678-5 ", "123456785", "12.345.678-5"},
        {"6-k", "6K", "6-K"},
        {"72041-0", "720410", "72.041-0"},
        {"0720410", "720410", "72.041-0"},
        {"100.000.000-7", "1000000007", "100.000.000-7"},
        {"12.345.678‐5", "123456785", "12.345.678-5"},  // a Unicode hyphen
        {"12.345.678-4", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"K", nullptr, nullptr},
        {"1234567890-1", nullptr, nullptr},
        {"ñ12345678-5", nullptr, nullptr},
    };
    for (const FormCase& c : cases) {
        // Turns the nullptr of the table into the nullopt that stands for a null item.
        const auto expect = [](const char* form) { return form ? std::optional<std::string>(form) : std::nullopt; };
        EXPECT_EQ(form_of(kCanonicalRut, c.text), expect(c.canonical)) << c.text;
        EXPECT_EQ(form_of(kDottedRut, c.text), expect(c.dotted)) << c.text;
    }
}

TEST(RutForms, CanonicalIsWhatCheckCompactRutAccepts) {
    // The samples include numbers of nothing but zeros and a padded one, where dropping zeros and
    // judging the verifier could disagree.
    for (const char* text : {"12.345.678-5", "6-K", "0-0", "000-0", "00123456785", "12.345.678-4", "1-9"}) {
        const std::string compact = compact_rut(text);
        const bool accepted = static_cast<bool>(check_compact_rut(compact));
        const std::optional<std::string> canonical = form_of(kCanonicalRut, text);
        // A canonical form must exist exactly when the checker accepts the compact text, so the
        // two cannot drift apart unnoticed.
        EXPECT_EQ(canonical.has_value(), accepted) << text;
        if (canonical) {
            EXPECT_EQ(*canonical, canonical_of_compact(compact)) << text;
        }
    }
}

TEST(RutForms, CompactIsStdnumsOfAnyText) {
    // 5 is the right verifier of this number, yet the K stays: compacting cleans the text and does
    // not judge it.
    EXPECT_EQ(form_of(kCompactRut, " cl 12.345.678-k "), "12345678K");
    EXPECT_EQ(form_of(kCompactRut, "not a rut"), "NOTARUT");
    // An empty text gives an empty item and not a null, unlike the canonical and dotted forms.
    EXPECT_EQ(form_of(kCompactRut, ""), "");
}

TEST(RutForms, ACompactFormOutsideAsciiIsLeftToFinish) {
    const Texts texts = {"12-5", "ñu-1", std::nullopt, "x", "é"};
    const TextColumn column = transform_texts(text_source(texts), kCompactRut, std::nullopt);
    // The indexes of the items with letters outside ASCII. The null at 2 is not among them, as it
    // has nothing to finish.
    EXPECT_EQ(column.later, (std::vector<std::int64_t>{1, 4}));
    EXPECT_EQ(column.item(1), "ñU1");  // ASCII upper-cased, the rest for str.upper
    // Each replacement names its item by the index in the column, as listed in later.
    const std::pair<std::int64_t, std::string> finished[] = {{1, "ÑU1"}, {4, "É"}};
    const TextColumn done = replace_texts(column, finished, std::nullopt);
    // The items that were not named keep their text and place, and the null stays a null.
    EXPECT_EQ(items_of(done), (std::vector<std::optional<std::string>>{"125", "ÑU1", std::nullopt, "X", "É"}));
    EXPECT_TRUE(done.later.empty());
    EXPECT_EQ(done.null_count, 1);
}

TEST(PlateForms, NormalizedPlateOfAValidPlateOnly) {
    // Three letters with two digits get a zero before the digits, while the four-digit plates
    // below stay as long as they are.
    EXPECT_EQ(form_of(kNormalizedPlate, "bcd-12"), "BCD012");
    EXPECT_EQ(form_of(kNormalizedPlate, "BB·1234"), "BB1234");
    EXPECT_EQ(form_of(kNormalizedPlate, " bb 12 34 "), "BB1234");
    EXPECT_EQ(form_of(kNormalizedPlate, "AB-123"), std::nullopt);   // no layout
    EXPECT_EQ(form_of(kNormalizedPlate, "AEI-123"), std::nullopt);  // a letter of no plate
    EXPECT_EQ(form_of(kNormalizedPlate, ""), std::nullopt);
}

TEST(RutForms, HyphenAndVerifierAreTheCommandLinesFormsOfTheCanonicalForm) {
    const char* const texts[] = {"12.345.678-5",
                                 "012.345.678-5",
                                 " CL 12 345 678-5 ",
                                 "6-k",
                                 "0720410",
                                 "100.000.000-7",
                                 "12.345.678-4",
                                 "",
                                 "K",
                                 "1234567890-1",
                                 "ñ12345678-5",
                                 "-"};
    for (const char* text : texts) {
        std::string scratch, hyphen, canonical;
        const bool valid = append_rut_form(text, RutForm::hyphen, scratch, hyphen);
        // Both forms must agree on whether the text is a RUT, since the one flag decides all the
        // expectations below.
        ASSERT_EQ(append_rut_form(text, RutForm::canonical, scratch, canonical), valid) << text;
        // The form passed in is ignored when the text is not valid, so whatever it holds then does
        // not matter.
        const auto expect = [valid](std::string form) { return valid ? std::optional(form) : std::nullopt; };
        EXPECT_EQ(form_of(kHyphenRut, text), expect(hyphen)) << text;
        // The verifier is the last character: "123456785" has 9, so substr(8) gives "5". The
        // argument is built even for an invalid text, and the test for empty keeps size() - 1 from
        // wrapping round.
        EXPECT_EQ(form_of(kRutVerifier, text), expect(canonical.substr(canonical.empty() ? 0 : canonical.size() - 1)))
            << text;
        char scratch_number[64];
        const std::optional<std::int64_t> number = rut_number_of(text, scratch_number);
        EXPECT_EQ(number.has_value(), valid) << text;
        if (number) {
            // The number is the canonical form without its last character: "1000000007" stands for
            // 100000000.
            EXPECT_EQ(std::to_string(*number), canonical.substr(0, canonical.size() - 1)) << text;
        }
    }
}

TEST(PlateForms, VerifierAndNumericOfAPlateWithANumericFormOnly) {
    const char* const texts[] = {"bb-1234", "bcd12", "BB·1234", "AEI-123", "AB-123", "", "QQ1234", "BCDF12"};
    for (const char* text : texts) {
        const auto forms = plate_text_forms(text);
        char scratch[64];
        const std::optional<std::int64_t> numeric = plate_numeric_of(text, scratch);
        const std::optional<std::string> verifier = form_of(kPlateVerifier, text);
        // These two stop the test on a mismatch, because the block below dereferences both values
        // once forms holds.
        ASSERT_EQ(numeric.has_value(), static_cast<bool>(forms)) << text;
        ASSERT_EQ(verifier.has_value(), static_cast<bool>(forms)) << text;
        if (forms) {
            EXPECT_EQ(*numeric, forms.value().numeric) << text;
            EXPECT_EQ(*verifier, std::string(1, forms.value().verifier)) << text;
        }
    }
    // One fixed answer beside the comparisons, which would also pass if both sides were wrong in
    // the same way.
    EXPECT_EQ(form_of(kPlateVerifier, "bb-1234"), "2");
}

// ---- the loop -------------------------------------------------------------

TEST(TransformTexts, NullsAndInvalidItemsAreNullAndTheRestKeepTheirPlace) {
    const Texts texts = {"12.345.678-5", std::nullopt, "12.345.678-4", "6-K", "", "1-9"};
    const TextColumn column = transform_texts(text_source(texts), kDottedRut, std::nullopt);
    EXPECT_EQ(column.length, 6);
    // One null comes from the source; the wrong verifier at 2 and the empty text at 4 add the
    // other two.
    EXPECT_EQ(column.null_count, 3);
    EXPECT_FALSE(column.large);
    EXPECT_EQ(items_of(column), (std::vector<std::optional<std::string>>{"12.345.678-5", std::nullopt, std::nullopt,
                                                                         "6-K", std::nullopt, "1-9"}));
}

TEST(TransformTexts, NothingGivesAnEmptyColumn) {
    const TextColumn column = transform_texts(text_source({}), kCanonicalRut, std::nullopt);
    EXPECT_EQ(column.length, 0);
    EXPECT_EQ(column.null_count, 0);
}

TEST(TransformTexts, ALongColumnSplitAmongThreadsIsJoinedInOrder) {
    // Enough items for more parts than the automatic count, each one's form
    // telling its index apart; every thread cap gives the same column.
    constexpr std::size_t kParts = kAutomaticThreads + 3;
    // A full share for each of kParts parts, and 13 items more.
    const std::size_t count = kParts * kItemsPerPart + 13;
    // Owns the strings that texts views. It has its full size from the start, since growth would
    // move short strings and leave their views dangling.
    std::vector<std::string> written(count);
    Texts texts(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string number = std::to_string(1000 + i);
        // Item 0 becomes "1000-6": the 1 has weight 5, and 11 - 5 is 6. Each seventh item is no
        // RUT, so nulls made by the transform lie among those of the source.
        written[i] = i % 7 == 3 ? "x" : number + "-" + rut_check_digit(number).value();
        texts[i] = i % 11 == 5 ? std::nullopt : std::optional<std::string_view>(written[i]);
    }
    // No cap, a single thread, and more threads than the automatic count; the expectations below
    // are the same for all three.
    for (const std::optional<std::size_t> threads :
         {std::optional<std::size_t>{}, std::optional<std::size_t>{1}, std::optional<std::size_t>{kParts}}) {
        const TextColumn column = transform_texts(text_source(texts), kCanonicalRut, threads);
        std::int64_t nulls = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // An item can be null for both reasons, as 38 is, and must still be counted once.
            const bool null = i % 7 == 3 || i % 11 == 5;
            nulls += null;
            const std::optional<std::string_view> item = column.item(static_cast<std::int64_t>(i));
            ASSERT_EQ(item.has_value(), !null) << i;
            if (item) {
                // These numbers have no leading zeros, so their compact form is also the canonical
                // one.
                ASSERT_EQ(*item, compact_rut(written[i])) << i;
            }
        }
        // The total for the whole column, which a split run has to gather from its parts.
        EXPECT_EQ(column.null_count, nulls) << threads.value_or(0);
    }
}

// ---- Arrow ------------------------------------------------------------------

TEST(TransformTexts, AnArrowArrayIsReadWithItsOffsetAndNulls) {
    const std::string data = "xx12.345.678-56-K12.345.678-4";
    // Item 0 is "xx", which the array's offset of 1 skips. The slice is then 2 to 14, 14 to 17,
    // the empty 17 to 17, and 17 to 29.
    const std::int32_t offsets[] = {0, 2, 14, 17, 17, 29};
    // Bits count from the start of the buffers, not of the slice: the cleared bit 3 belongs to
    // item 2 of the slice.
    const std::uint8_t validity[] = {0b10111};  // the empty item is null
    const void* buffers[] = {validity, offsets, data.data()};
    // No release callback, because the buffers are locals of this test and nobody has to free
    // them.
    const arrow::ArrowArray array{.length = 4,
                                  .null_count = 1,
                                  .offset = 1,
                                  .n_buffers = 3,
                                  .n_children = 0,
                                  .buffers = buffers,
                                  .children = nullptr,
                                  .dictionary = nullptr,
                                  .release = nullptr,
                                  .private_data = nullptr};
    ASSERT_EQ(arrow_text_fault(array, ArrowText::utf8), "");
    // Holds a pointer to array, so array must stay alive until the transform is done.
    const ArrowTextItems items{&array, ArrowText::utf8};
    const TextColumn column = transform_texts(arrow_text_source(items), kCanonicalRut, std::nullopt);
    // The last two nulls have different causes: the third is null in the source, the fourth has a
    // wrong verifier.
    EXPECT_EQ(items_of(column),
              (std::vector<std::optional<std::string>>{"123456785", "6K", std::nullopt, std::nullopt}));
}

TEST(ExportTextColumn, TheArrayOwnsItsBuffersUntilReleased) {
    const Texts texts = {"6-K", std::nullopt, "1-9"};
    TextColumn column = transform_texts(text_source(texts), kDottedRut, std::nullopt);
    // Read before the export, which takes the column by move.
    const arrow::ArrowSchema schema = text_column_schema(column);
    EXPECT_STREQ(schema.format, "u");
    arrow::ArrowArray array = export_text_column(std::move(column));
    EXPECT_EQ(array.length, 3);
    EXPECT_EQ(array.null_count, 1);
    ASSERT_EQ(arrow_text_fault(array, ArrowText::utf8), "");
    EXPECT_EQ(arrow_text_item(array, ArrowText::utf8, 0), "6-K");
    EXPECT_EQ(arrow_text_item(array, ArrowText::utf8, 1), std::nullopt);
    EXPECT_EQ(arrow_text_item(array, ArrowText::utf8, 2), "1-9");
    ASSERT_NE(array.release, nullptr);
    // Release goes through the array's own pointer, and whoever receives an exported array has to
    // call it when done with the buffers.
    array.release(&array);
    // In the C data interface a null release marks an array as already released, so a consumer can
    // tell not to release it again.
    EXPECT_EQ(array.release, nullptr);
}

TEST(ExportTextColumn, AColumnWithoutNullsHasNoValidityBuffer) {
    const Texts texts = {"6-K"};
    arrow::ArrowArray array = export_text_column(transform_texts(text_source(texts), kDottedRut, std::nullopt));
    // A missing validity buffer tells the reader that each item is present. It is looked at before
    // the release, after which the buffers may no longer be read.
    EXPECT_EQ(array.buffers[0], nullptr);
    array.release(&array);
}

}  // namespace
}  // namespace tallador
