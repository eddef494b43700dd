// Written plates: the compact form, its normalised plate and its forms, and
// the allocation-free validity test, which must agree with the forms.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "utils/plate/written.hpp"

namespace tallador {
namespace {

// Follows a written plate from its compact form, through the six normalised characters, to its
// numeric form and verifier, with the errors met on the way. The compact form loses blanks and
// separators and gets ASCII capitals, while an underscore or a non-ASCII letter stays in it. The
// last test holds is_valid_plate_text to whether plate_text_forms succeeds.
TEST(CompactPlate, RemovesBlanksAndSeparatorsAnywhere) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"BB-1234", "BB1234"},
        {"bb 1234", "BB1234"},
        {"BB\u00b71234", "BB1234"},
        {"BB.12.34", "BB1234"},
        {" b-c\td\u00a012\u3000", "BCD12"},
        {"BB\u20281234\u0085", "BB1234"},
        {"BB_1234", "BB_1234"},
        {"\u00f1bc123", "\u00f1BC123"},  // kept as it is
        {"", ""},
    };
    for (const auto& [text, compact] : cases) EXPECT_EQ(compact_plate(text), compact) << text;
}

TEST(NormalizePlateText, TheNormalisedPlateOfTheCompactForm) {
    // Exactly six characters are copied, so no terminator is needed; the two-digit number is
    // padded from 12 to 012.
    EXPECT_EQ(std::string(normalize_plate_text("bcd-12").value().data(), 6), "BCD012");
    EXPECT_EQ(std::string(normalize_plate_text("AEI 123").value().data(), 6), "AEI123");  // a layout, no numeric form
    const auto refused = normalize_plate_text("AB-12-3");
    EXPECT_EQ(refused.error().message(), "PPU does not match any known format: 'AB123'.");
}

TEST(PlateTextForms, FormsAndErrors) {
    const auto forms = plate_text_forms("bb-1234");
    ASSERT_TRUE(forms);
    // The code of BB is 568, so the form is 568 * 10000 + 1234.
    EXPECT_EQ(forms.value().numeric, 5681234u);
    EXPECT_EQ(forms.value().verifier, '2');
    EXPECT_EQ(plate_text_forms("bcd 12").value().numeric, 123012u);
    // The layout fits, as the normalising test shows, but A has no digit; the error names the
    // first such letter.
    EXPECT_EQ(plate_text_forms("AEI-123").error().message(), "Unknown letter: 'A'.");
    EXPECT_EQ(plate_text_forms("QQ-1234").error().message(), "Unknown digraph: 'QQ'.");
    EXPECT_EQ(plate_text_forms("BBB-1234").error().kind, PpuError::Kind::UnknownFormat);
}

TEST(IsValidPlateText, AgreesWithTheForms) {
    const std::string_view texts[] = {
        "BB-1234", "bb 1234", "BB\u00b71234", "bcd12",         "BCD012", "hjkl23", "AEI123",      "QQ1234",
        "AB-123",  "BBB1234", "BB12345",      "B-B-1-2-3-4-5", "",       "  ",     "\u00f1BC123", "BB1234\xff",
        "BB\xc2",  "1234BB",  "BB 12 34 ",    "---BB1234---",
    };
    for (const std::string_view text : texts) {
        EXPECT_EQ(is_valid_plate_text(text), plate_text_forms(text).ok()) << text;
    }
}

}  // namespace
}  // namespace tallador
