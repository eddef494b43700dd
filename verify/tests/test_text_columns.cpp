// Checks of many texts as they lie in array buffers: UTF-8 from code units,
// NumPy-style UCS-4 items, and Arrow string, large_string and string_view
// arrays, with offsets and nulls.  The check is a stand-in that accepts the
// texts of `kAccepted`, so a fault in reading the buffers shows as a wrong
// answer for a known text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "utils/bulk/columns.hpp"
#include "utils/plate/written.hpp"
#include "utils/rut/written.hpp"

namespace tallador {
namespace {

using arrow::ArrowArray;

// The empty text is accepted so that it can be told from a null, which answers false.
const std::set<std::string_view> kAccepted = {"yes", "ñandú", "a long accepted text", ""};

bool accepted(std::string_view text) noexcept { return kAccepted.contains(text); }

// ---- UTF-8 from code units --------------------------------------------

TEST(EncodeUtf8, EveryLengthOfSequence) {
    // The points sit on both sides of each change of length: 0x7F and 0x80, 0x7FF and 0x800,
    // 0xFFFF and 0x10000, up to the last code point, 0x10FFFF.
    const std::uint32_t points[] = {0x41, 0x7F, 0x80, 0xF1, 0x7FF, 0x800, 0x2010, 0xFFFF, 0x10000, 0x10FFFF};
    // Four bytes is the longest UTF-8 sequence, so this holds the worst case; these ten points
    // take 25 of the 40 bytes.
    char out[4 * std::size(points)];
    const auto size = encode_utf8(points, std::size(points), out);
    ASSERT_TRUE(size);
    EXPECT_EQ(std::string(out, *size), "A\x7F\u0080\u00F1\u07FF\u0800\u2010\uFFFF\U00010000\U0010FFFF");
}

TEST(EncodeUtf8, RefusesWhatIsNoScalarValue) {
    // Both ends of the high and the low surrogates, the first value past Unicode, and the largest
    // unit.
    for (const std::uint32_t bad : {0xD800u, 0xDBFFu, 0xDC00u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu}) {
        // The bad unit stands between good ones, so the refusal must come even after output has
        // begun and with more input to follow.
        const std::uint32_t points[] = {'1', bad, '2'};
        char out[12];
        EXPECT_FALSE(encode_utf8(points, 3, out)) << std::hex << bad;
    }
    const std::uint16_t lone[] = {'x', 0xDC80};
    char out[8];
    EXPECT_FALSE(encode_utf8(lone, 2, out));
}

TEST(EncodeUtf8, OneByteUnitsAreLatin1) {
    // A byte's value is its code point here, so 0xF1 has to become the two bytes C3 B1 instead of
    // being copied as it is.
    const std::uint8_t units[] = {'n', 0xF1, 0xFF};
    char out[12];
    const auto size = encode_utf8(units, 3, out);
    ASSERT_TRUE(size);
    EXPECT_EQ(std::string(out, *size), "n\u00F1\u00FF");
}

// ---- UCS-4 items --------------------------------------------------------

// Items of `width` code points, each text padded with NULs, as NumPy lays
// out an array of dtype 'U<width>'.
std::vector<std::uint32_t> ucs4_items(const std::vector<std::u32string>& texts, std::size_t width) {
    // Zeros everywhere first, so what a text does not fill is already its padding.
    std::vector<std::uint32_t> items(texts.size() * width, 0);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // No text may be longer than width: the excess would run into the next item, or past the
        // end for the last one.
        for (std::size_t k = 0; k < texts[i].size(); ++k) items[i * width + k] = texts[i][k];
    }
    return items;
}

TEST(CheckUcs4Items, PaddingIsDroppedAndEverythingElseKept) {
    // The fifth text gets its length explicitly, because a plain literal would end at the inner
    // NUL. That NUL is followed by a character, so it is content and not padding, and the item
    // must not pass as "yes".
    const std::vector<std::u32string> texts = {
        U"yes", U"ye", U"", U"ñandú", std::u32string(U"yes\0x", 5), U"yes ", U"a long accepted text", U"\U0001F600",
    };
    // Exactly the length of "a long accepted text", so that item has no NUL after it and its end
    // must come from the width.
    const std::size_t width = 20;
    const auto items = ucs4_items(texts, width);
    // Filled with 7, which is no answer, so an item that is skipped shows up in the comparison.
    std::vector<std::uint8_t> out(texts.size(), 7);
    // Room for one item at four UTF-8 bytes for each code point.
    std::string scratch(4 * width, '\0');
    check_ucs4_items(items.data(), texts.size(), width, TextCheck(accepted), out.data(), scratch.data(), 1);
    // The empty item is all padding and reads as "", which is accepted. "yes " keeps its space and
    // fails, as does the emoji.
    EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 0, 1, 1, 0, 0, 1, 0}));
}

TEST(CheckUcs4Items, ASurrogateIsNotValid) {
    // Two items of width 4: "yes" followed by a surrogate, then "yes" with one NUL of padding. The
    // second shows that a refused item does not spoil the next.
    std::vector<std::uint32_t> items = {'y', 'e', 's', 0xD800, 'y', 'e', 's', 0};
    std::uint8_t out[2];
    std::string scratch(16, '\0');
    check_ucs4_items(items.data(), 2, 4, TextCheck(accepted), out, scratch.data(), 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 1);
}

// ---- Arrow arrays -------------------------------------------------------

// The answers of a bitmap, one bool per item.
std::vector<bool> unpack(const std::vector<std::uint8_t>& bits, std::int64_t length) {
    std::vector<bool> answers;
    // Arrow bitmaps run from the lowest bit up: item 9 is bit 1 of byte 1. The shift binds tighter
    // than the &, so the mask applies to the shifted byte.
    for (std::int64_t i = 0; i < length; ++i) answers.push_back((bits[i >> 3] >> (i & 7) & 1) != 0);
    return answers;
}

std::vector<bool> check(const ArrowArray& array, ArrowText layout) {
    // The reader relies on the counts and buffers this looks at, so a badly built test array is
    // reported here under its own message.
    EXPECT_EQ(arrow_text_fault(array, layout), "");
    // Rounded up to whole bytes, so 10 items take 2. The pattern 0xAA mixes ones and zeros, so an
    // answer left unwritten can show where true or false was due.
    std::vector<std::uint8_t> bits(static_cast<std::size_t>((array.length + 7) / 8), 0xAA);
    check_arrow_text(array, layout, TextCheck(accepted), bits.data(), std::nullopt);
    return unpack(bits, array.length);
}

// An Arrow array of texts with offsets of type Offset; a null text is
// written as a cleared validity bit over an empty slot.
template <class Offset>
struct OffsetsArray {
    // Starts with 0 because n texts need n + 1 offsets: item i lies between offsets i and i + 1.
    std::vector<Offset> offsets{0};
    std::string data;
    std::vector<std::uint8_t> validity;
    // These point into the members above, and array points at this table, so a copied or moved
    // object would still refer to the old one. Keep each instance where it was built.
    const void* buffers[3]{};
    ArrowArray array{};

    explicit OffsetsArray(const std::vector<const char*>& texts) {
        // All bits start cleared, which means null; the loop sets those of the texts that are
        // present.
        validity.assign((texts.size() + 7) / 8, 0);
        std::int64_t nulls = 0;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (texts[i] != nullptr) {
                data += texts[i];
                validity[i >> 3] |= static_cast<std::uint8_t>(1u << (i & 7));
            } else {
                ++nulls;
            }
            // The end of this item and the start of the next. "yes", "no" and a null give 0, 3, 5,
            // 5: the null has the same empty range as an empty text, and only its validity bit
            // tells them apart.
            offsets.push_back(static_cast<Offset>(data.size()));
        }
        // Taken after the loop, since growth of the vectors and the string may move their storage.
        buffers[0] = validity.data();
        buffers[1] = offsets.data();
        buffers[2] = data.data();
        array.length = static_cast<std::int64_t>(texts.size());
        array.null_count = nulls;
        array.n_buffers = 3;
        array.buffers = buffers;
    }
};

// Ten items, so that the bitmaps run into a second byte, whose first item is a null.
const std::vector<const char*> kTexts = {"yes", "no",    nullptr, "ñandú", "", "yes ", "a long accepted text",
                                         "yes", nullptr, "yes"};
// A null answers false, just like a text that is not accepted.
const std::vector<bool> kAnswers = {true, false, false, true, true, false, true, true, false, true};

TEST(CheckArrowText, StringAndLargeString) {
    OffsetsArray<std::int32_t> small(kTexts);
    EXPECT_EQ(check(small.array, ArrowText::utf8), kAnswers);
    OffsetsArray<std::int64_t> large(kTexts);
    EXPECT_EQ(check(large.array, ArrowText::large_utf8), kAnswers);
}

TEST(CheckArrowText, ASliceReadsFromItsOffset) {
    OffsetsArray<std::int32_t> texts(kTexts);
    // Each start from the first item to the last, across the byte border at 8. With offset 3 the
    // first item reads validity bit 3 while its answer goes to bit 0, so the two positions must be
    // kept apart.
    for (std::int64_t offset = 0; offset < 10; ++offset) {
        texts.array.offset = offset;
        texts.array.length = 10 - offset;
        EXPECT_EQ(check(texts.array, ArrowText::utf8), std::vector<bool>(kAnswers.begin() + offset, kAnswers.end()))
            << offset;
    }
}

TEST(CheckArrowText, NoValidityBufferMeansNoNulls) {
    OffsetsArray<std::int32_t> texts({"yes", "no", "yes"});
    // Arrow lets an array without nulls leave this buffer out, so the reader must not look into
    // it.
    texts.buffers[0] = nullptr;
    EXPECT_EQ(check(texts.array, ArrowText::utf8), (std::vector<bool>{true, false, true}));
}

// A string_view array: 16-byte views, the long texts in two data buffers.
struct ViewArray {
    // A view begins with a 4-byte length. Up to 12 bytes of text follow in place; a longer text
    // has its buffer index at byte 8 and its offset at byte 12.
    std::vector<std::array<unsigned char, 16>> views;
    std::string first{"--a long accepted text--"};
    std::string second{"xyesa long accepted text"};
    // The C data interface adds the sizes of the data buffers as a last buffer of view arrays.
    std::vector<std::int64_t> sizes{static_cast<std::int64_t>(first.size()), static_cast<std::int64_t>(second.size())};
    // Bit 3 is cleared, which makes item 3 a null although its view holds an accepted text.
    std::uint8_t validity[1] = {0b1111'0111};
    const void* buffers[5]{};
    ArrowArray array{};

    // The text may have at most 12 bytes; more would be copied past the end of the view.
    void add_inline(std::string_view text) {
        std::array<unsigned char, 16> view{};
        const auto length = static_cast<std::int32_t>(text.size());
        std::memcpy(view.data(), &length, 4);
        std::memcpy(view.data() + 4, text.data(), text.size());
        views.push_back(view);
    }
    // Bytes 4 to 7, the place of the text's prefix, stay zero, so an accepted answer has to come
    // from the data buffer.
    void add_out_of_line(std::int32_t length, std::int32_t buffer, std::int32_t offset) {
        std::array<unsigned char, 16> view{};
        std::memcpy(view.data(), &length, 4);
        std::memcpy(view.data() + 8, &buffer, 4);
        std::memcpy(view.data() + 12, &offset, 4);
        views.push_back(view);
    }

    ViewArray() {
        add_inline("yes");           // 0: in place
        // Twelve bytes is the most that fits in place, so this is the upper edge of the inline
        // form.
        add_inline("yes yes yes.");  // 1: twelve bytes in place, not accepted
        add_out_of_line(20, 0, 2);   // 2: "a long accepted text" in the first buffer
        add_inline("yes");           // 3: null
        add_out_of_line(20, 1, 4);   // 4: the same text in the second buffer
        // Data buffers start at buffers[2], so index 2 would land on the sizes in buffers[4]; the
        // item must answer false instead.
        add_out_of_line(20, 2, 0);   // 5: a buffer that does not exist
        // Thirteen bytes is the shortest text that must lie out of line. It begins with "yes", so
        // a reader that mistook its length could accept it.
        add_out_of_line(13, 1, 1);   // 6: "yesa long acc"
        add_inline("");              // 7: empty
        buffers[0] = validity;
        // Taken after the last view was added, because adding may move the vector's storage.
        buffers[1] = views.data();
        buffers[2] = first.data();
        buffers[3] = second.data();
        buffers[4] = sizes.data();
        array.length = static_cast<std::int64_t>(views.size());
        array.null_count = 1;
        array.n_buffers = 5;
        array.buffers = buffers;
    }
};

TEST(CheckArrowText, StringView) {
    ViewArray texts;
    EXPECT_EQ(check(texts.array, ArrowText::utf8_view),
              (std::vector<bool>{true, false, true, false, true, false, false, true}));
    // The slice covers items 2 to 4, so its middle item has to find the null at bit 3 of the
    // validity.
    texts.array.offset = 2;
    texts.array.length = 3;
    EXPECT_EQ(check(texts.array, ArrowText::utf8_view), (std::vector<bool>{true, false, true}));
}

// Arrays of lengths that put the threads' bounds anywhere in them, empty
// ones included: every answer lands in its own array's bitmap, once.
TEST(CheckArrowTexts, ManyArraysAsOneRun) {
    // The lengths add up to 200,004 items, and most are no multiple of 8, so many bitmaps end
    // inside a byte.
    const std::vector<std::size_t> lengths = {3, 0, 33'333, 70'001, 5, 0, 96'661, 1};
    std::vector<std::vector<const char*>> texts(lengths.size());
    std::size_t n = 0;
    for (std::size_t k = 0; k < lengths.size(); ++k) {
        // n runs on across the arrays, so an answer put into the wrong array is likely to differ.
        // The test for 3 comes first: 7 is a null, but 21 is "yes".
        for (std::size_t i = 0; i < lengths[k]; ++i, ++n)
            texts[k].push_back(n % 3 == 0 ? "yes" : n % 7 == 0 ? nullptr : "no");
    }
    // Held by pointer, because the addresses taken below must stay good while this vector grows.
    std::vector<std::unique_ptr<OffsetsArray<std::int64_t>>> arrays;
    std::vector<const ArrowArray*> views;
    std::vector<std::vector<std::uint8_t>> bits;
    std::vector<std::uint8_t*> outs;
    for (std::size_t k = 0; k < lengths.size(); ++k) {
        arrays.push_back(std::make_unique<OffsetsArray<std::int64_t>>(texts[k]));
        views.push_back(&arrays.back()->array);
        bits.emplace_back((lengths[k] + 7) / 8, 0xAA);
        // Growth of bits moves the inner vectors but not their heap storage, so this pointer stays
        // good. For an empty array it may be null, and nothing may be written there.
        outs.push_back(bits.back().data());
    }
    check_arrow_texts(views, ArrowText::large_utf8, TextCheck(accepted), outs.data(), std::nullopt);
    // Counts again from the start, so that n is the same running index as when the texts were
    // made.
    n = 0;
    for (std::size_t k = 0; k < lengths.size(); ++k) {
        const std::vector<bool> answers = unpack(bits[k], static_cast<std::int64_t>(lengths[k]));
        for (std::size_t i = 0; i < lengths[k]; ++i, ++n) ASSERT_EQ(answers[i], n % 3 == 0) << k << " " << i;
    }
}

// A kind named to the readings answers as its plain reading, through the
// kind's frame readings.
TEST(TextKinds, EachKindAnswersAsItsPlainReading) {
    const std::vector<std::string> some = {"12.345.678-5", "12345678-K", "12.345.678-4",  "BBCD12",
                                           "bb-cd-12",     "AB1234",     " BCDF12 ",      "",
                                           "ñandú",        "1-9",        "012.345.678-5", "BC·DF·12"};
    std::vector<std::string> texts;
    // 7 and 12 have no common factor, so each run of 12 texts holds every sample once, in mixed
    // order. The length gives three full blocks of frames and a rest of 5.
    for (std::size_t i = 0; i < 3 * kFramesPerBlock + 5; ++i) texts.push_back(some[(i * 7) % some.size()]);
    std::vector<const char*> pointers;
    std::vector<std::u32string> points;
    for (const std::string& text : texts) {
        // Points into the strings of texts, which must not change from here on.
        pointers.push_back(text.c_str());
        std::u32string units;
        // The loop moves by the width of each decoded sequence, not by one byte: "ñ" takes two
        // bytes and gives one code point.
        for (std::size_t i = 0; i < text.size();) {
            const Decoded decoded = decode_at(text, i);
            units += static_cast<char32_t>(decoded.code);
            i += decoded.width;
        }
        points.push_back(units);
    }
    // Wide enough for the longest sample, "012.345.678-5", with its 13 code points.
    const std::size_t width = 16;
    const std::vector<std::uint32_t> items = ucs4_items(points, width);
    OffsetsArray<std::int32_t> array(pointers);
    for (const auto& [kind, plain] :
         {std::pair{TextKind::rut, &is_valid_rut_text}, std::pair{TextKind::plate, &is_valid_plate_text}}) {
        std::vector<std::uint8_t> expected;
        // The expected answers come from the plain reading, one text at a time, so this test
        // compares two readings and does not itself pin which samples are valid.
        for (const std::string& text : texts) expected.push_back(plain(text));
        std::vector<std::uint8_t> out(texts.size(), 7);
        // A named kind is given no scratch buffer here, unlike the checks above that pass a
        // TextCheck.
        check_ucs4_items(items.data(), texts.size(), width, kind, out.data(), nullptr, 1);
        EXPECT_EQ(out, expected) << static_cast<int>(kind);
        std::vector<std::uint8_t> bits((texts.size() + 7) / 8);
        check_arrow_text(array.array, ArrowText::utf8, kind, bits.data(), std::nullopt);
        EXPECT_EQ(unpack(bits, array.array.length), std::vector<bool>(expected.begin(), expected.end()))
            << static_cast<int>(kind);
    }
}

TEST(ArrowTextLayout, Formats) {
    EXPECT_EQ(arrow_text_layout("u"), ArrowText::utf8);
    EXPECT_EQ(arrow_text_layout("U"), ArrowText::large_utf8);
    EXPECT_EQ(arrow_text_layout("vu"), ArrowText::utf8_view);
    // Binary, integer and list formats, the empty one, and "u" with something after it: the whole
    // string must match, not just its start.
    for (const char* other : {"", "z", "Z", "vz", "l", "uu", "+l", "u "})
        EXPECT_FALSE(arrow_text_layout(other)) << other;
}

// Each count that reading relies on, broken in turn, is named.
TEST(ArrowTextFault, NamesWhatKeepsAnArrayFromBeingRead) {
    constexpr std::int64_t kMost = INT64_MAX;
    struct Case {
        ArrowText layout;
        // Breaks one field of a sound array, so the message can be put down to that field alone.
        void (*spoil)(ArrowArray&);
        const char* fault;
    };
    // The size limits count bytes. For large_utf8, offset 2^60 - 2 and length 1 need 2^60 offsets
    // of 8 bytes, or 2^63 bytes, one more than INT64_MAX.
    const Case cases[] = {
        {ArrowText::utf8, [](ArrowArray& a) { a.length = -1; }, "the Arrow array's length is negative (-1)"},
        {ArrowText::utf8, [](ArrowArray& a) { a.offset = -8; }, "the Arrow array's offset is negative (-8)"},
        {ArrowText::utf8, [](ArrowArray& a) { a.null_count = -2; }, "the Arrow array's null count is negative (-2)"},
        {ArrowText::utf8, [](ArrowArray& a) { a.length = kMost; },
         "the Arrow array's length (9223372036854775807) and offset (0) are more items than its offsets could "
         "hold in memory"},
        {ArrowText::large_utf8, [](ArrowArray& a) { a.offset = kMost / 8 - 1; },
         "the Arrow array's length (1) and offset (1152921504606846974) are more items than its offsets could "
         "hold in memory"},
        {ArrowText::utf8_view, [](ArrowArray& a) { a.length = kMost - 7; },
         "the Arrow array's length (9223372036854775800) and offset (0) are more items than its views could "
         "hold in memory"},
        {ArrowText::utf8, [](ArrowArray& a) { a.buffers = nullptr; }, "the Arrow array has no buffers"},
        {ArrowText::utf8, [](ArrowArray& a) { a.n_buffers = 2; },
         "the Arrow array has 2 buffers, not the 3 of its type"},
        {ArrowText::utf8_view, [](ArrowArray& a) { a.n_buffers = 2; },
         "the Arrow array has 2 buffers, not at least 3 of its type"},
    };
    OffsetsArray<std::int32_t> texts({"yes"});
    for (const Case& c : cases) {
        // A shallow copy: the buffers stay shared with texts, and spoil changes the fields of the
        // copy alone.
        ArrowArray bad = texts.array;
        c.spoil(bad);
        EXPECT_EQ(arrow_text_fault(bad, c.layout), c.fault);
    }
    const void* no_offsets[] = {nullptr, nullptr, nullptr};
    ArrowArray bad = texts.array;
    bad.buffers = no_offsets;
    EXPECT_EQ(arrow_text_fault(bad, ArrowText::large_utf8), "the Arrow array lacks its offsets buffer");
    // With no items there is nothing to look up, so a missing offsets buffer is no fault.
    bad.length = 0;
    EXPECT_EQ(arrow_text_fault(bad, ArrowText::large_utf8), "");
    bad = texts.array;
    bad.null_count = -1;  // not counted
    EXPECT_EQ(arrow_text_fault(bad, ArrowText::utf8), "");
    bad.offset = 1;
    // With offset 1 this needs 2^61 - 1 offsets of 4 bytes, or 2^63 - 4 bytes, which still fits.
    // The buffers hold one text, so the check must judge the counts without reading that far.
    bad.length = kMost / 4 - 2;  // the last offsets that could be addressed
    EXPECT_EQ(arrow_text_fault(bad, ArrowText::utf8), "");
}

}  // namespace
}  // namespace tallador
