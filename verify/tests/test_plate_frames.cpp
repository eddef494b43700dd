// The plate checks of whole arrays through the frame kernels, each kernel
// against is_valid_plate_text item by item: every layout with every letter
// in each of its places, in either case, every digraph and every digit;
// each separator and blank that the compact form removes (ASCII, "·",
// U+00A0 and U+0085, and the wide blanks that no frame decides) in every
// place; look-alikes that it keeps; stray bytes and broken UTF-8; letters
// after digits; lengths at the edges of the layouts and of the frame.  In
// Arrow arrays of each layout, sliced and with nulls, NumPy 'U' items of
// every width (read as point frames) and blocks framed by hand: the AVX2
// kernel decides as the portable one, every frame of nothing but letters,
// digits and removed characters is decided, and each decides rightly.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "frame_arrays.hpp"
#include "utils/bulk/columns.hpp"
#include "utils/bulk/frames.hpp"
#include "utils/plate/frames.hpp"
#include "utils/plate/written.hpp"

namespace tallador {
namespace {

using arrow::ArrowArray;
using namespace frame_test;

std::vector<FrameKernel> available_kernels() { return frame_test::available_kernels(TextKind::plate); }

FrameReader plate_frames(FrameKernel kernel) { return FrameReader(TextKind::plate, kernel); }

bool plate_by_call(std::string_view text) noexcept { return is_valid_plate_text(text); }

// The removed characters that a frame reads: the ASCII ones and those of
// two UTF-8 bytes.
constexpr std::string_view kFramedSeparators[] = {"-",  ".",  " ",      "\t",     "\n",    "\v",
                                                  "\f", "\r", "\u00b7", "\u00a0", "\u0085"};
// The removed characters that no frame reads: left to the plain reading.
constexpr std::string_view kWideBlanks[] = {"\u1680", "\u2000", "\u200a", "\u2028",
                                            "\u2029", "\u202f", "\u205f", "\u3000"};
// Characters that look like a separator, a blank or a plate's own, which
// the compact form keeps; and stray bytes.
constexpr std::string_view kKept[] = {
    "\u2010",   "\u2011",   "\u2013", "\u2212", "\uff0d", "\u2027", "\u0387", "\u30fb", "\u00b8",
    "\u02d1",   "\uff0e",   "\u200b", "\u00ad", "\ufeff", "\u00a1", "\u00bf", "\u00d7", "\u00f1",
    "\u00ff",   "\u00c0",   "\uff22", "\uff11", "_",      "/",      "@",      "`",      "[",
    "{",        "~",        "\x7f",   "#",      ",",      "+",      "\xc2",   "\xb7",   "\xc2\xc2\xb7",
    "\xc3\xb7", "\xe2\x80", "\xff",   "\x80",   "\xa0",
};

// A plate of layout `format`: letters from `letters`, digits from "1234".
std::string plate_of(PpuFormat format, std::string_view letters = "BCDF") {
    const std::size_t count = leading_letters(format);
    return std::string(letters.substr(0, count)) + std::string("1234").substr(0, format_name(format).size() - count);
}

std::string with_at(std::string text, std::size_t at, std::string_view inserted) { return text.insert(at, inserted); }

// The cases: every layout with every letter and digit in each of its
// places; every digraph; every separator, blank and kept character in
// every place; the order and the lengths of the layouts; and sizes around
// the frame's 16 bytes.
std::vector<std::string> cases() {
    std::vector<std::string> texts;
    for (std::size_t at = 0; at < kPpuFormatCount; ++at) {
        const auto format = static_cast<PpuFormat>(at);
        const std::string plate = plate_of(format);
        for (std::size_t place = 0; place < plate.size(); ++place) {
            const bool letter = place < leading_letters(format);
            for (char c = letter ? 'A' : '0'; c <= (letter ? 'Z' : '9'); ++c) {
                std::string text = plate;
                text[place] = c;
                texts.push_back(text);
                text[place] = static_cast<char>(c | 0x20);  // a digit's bit 5 is set already
                if (letter) texts.push_back(text);
            }
        }
        for (std::size_t place = 0; place <= plate.size(); ++place) {
            for (const std::string_view separator : kFramedSeparators) {
                texts.push_back(with_at(plate, place, separator));
                texts.push_back(with_at(with_at(plate, place, separator), 0, separator));
            }
            for (const std::string_view blank : kWideBlanks) texts.push_back(with_at(plate, place, blank));
            for (const std::string_view kept : kKept) texts.push_back(with_at(plate, place, kept));
            texts.push_back(with_at(plate, place, std::string_view("\0", 1)));
        }
    }
    for (char first = 'A'; first <= 'Z'; ++first) {
        for (char second = 'A'; second <= 'Z'; ++second) texts.push_back(std::string{first, second} + "1234");
        texts.push_back(std::string{static_cast<char>(first | 0x20), 'b'} + "-1234");
    }
    // Letters after digits, and every size of compact form around the layouts'.
    for (const char* text : {"1234BB", "B1B234", "BB1234B", "BBB12B", "1BBB12", "12BCD", "BC1D12", "BCDF1B"})
        texts.emplace_back(text);
    const std::string longest = "BCDFG12345678";
    for (std::size_t size = 0; size <= longest.size(); ++size) {
        for (std::size_t letters = 0; letters <= size && letters <= 5; ++letters) {
            texts.push_back(longest.substr(0, letters) + longest.substr(5, size - letters));
        }
    }
    // Sizes at the frame's edge: separators around a plate up to 18 bytes,
    // "·" across byte 0, a lead byte at the end.
    for (std::size_t padding = 0; padding <= 12; ++padding) {
        texts.push_back(std::string(padding, '-') + "BB1234");
        texts.push_back("bcd12" + std::string(padding, ' '));
        texts.push_back(std::string(padding / 2, '.') + "BB\u00b71234" + std::string(padding - padding / 2, '.'));
        texts.push_back(std::string(padding, '-') + "\u00b7BB1234");
        texts.push_back("BB1234" + std::string(padding, '-') + "\xc2");
    }
    texts.emplace_back("");
    texts.emplace_back("B\u00b7B\u00b71\u00b72\u00b73\u00b74");   // 16 bytes
    texts.emplace_back("B\u00b7B\u00b71\u00b72\u00b73\u00b74 ");  // 17: unframed
    return texts;
}

std::vector<bool> reference(const std::vector<std::string>& texts, std::size_t null_every) {
    std::vector<bool> answers;
    for (std::size_t i = 0; i < texts.size(); ++i)
        answers.push_back((i + 1) % null_every != 0 && is_valid_plate_text(texts[i]));
    return answers;
}

// Whether a frame should decide `text`: at most 16 bytes of ASCII letters,
// digits and removed characters, and of the removed ones beyond ASCII that
// a frame reads.
bool framed_reading(std::string_view text) {
    if (text.size() > 16) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (!is_ascii_letter(text[i]) && !is_ascii_digit(text[i]) && !detail::is_removed_ascii(text[i]))
                return false;
            continue;
        }
        if (byte != detail::kRemovedPointLead || i + 1 == text.size() ||
            !detail::is_removed_point(static_cast<unsigned char>(text[i + 1]))) {
            return false;
        }
        ++i;
    }
    return true;
}

TEST(PlateFrames, ArrowArraysAnswerAsThePlainReading) {
    const std::vector<std::string> texts = cases();
    for (const std::size_t null_every : {std::size_t{1'000'000}, std::size_t{5}}) {
        const Texts arrays(texts, null_every);
        const std::vector<bool> expected = reference(texts, null_every);
        for (const FrameKernel kernel : available_kernels()) {
            SCOPED_TRACE(static_cast<int>(kernel));
            EXPECT_EQ(check_with(plate_frames(kernel), arrays.utf8, ArrowText::utf8), expected);
            EXPECT_EQ(check_with(plate_frames(kernel), arrays.large_utf8, ArrowText::large_utf8), expected);
            EXPECT_EQ(check_with(plate_frames(kernel), arrays.utf8_view, ArrowText::utf8_view), expected);
        }
    }
}

TEST(PlateFrames, SlicesStartingAnywhereInABlock) {
    const std::vector<std::string> texts = cases();
    const Texts arrays(texts, 3);
    const std::vector<bool> expected = reference(texts, 3);
    for (const FrameKernel kernel : available_kernels()) {
        for (std::int64_t offset = 0; offset <= static_cast<std::int64_t>(kFramesPerBlock) + 1; offset += 3) {
            for (const auto& [whole, layout] :
                 {std::pair{arrays.utf8, ArrowText::utf8}, std::pair{arrays.large_utf8, ArrowText::large_utf8},
                  std::pair{arrays.utf8_view, ArrowText::utf8_view}}) {
                ArrowArray array = whole;
                array.offset = offset;
                array.length = static_cast<std::int64_t>(texts.size()) - offset - offset % 5;
                const std::vector<bool> want(expected.begin() + offset, expected.begin() + offset + array.length);
                EXPECT_EQ(check_with(plate_frames(kernel), array, layout), want)
                    << static_cast<int>(kernel) << " " << offset;
            }
        }
    }
}

// The answers of `read` over 32 texts of at most 16 bytes, framed by hand
// at the end of zeros.
FrameAnswers gathered_answers(const std::vector<std::string>& texts, FrameAnswers (*read)(const FrameBlock&) noexcept) {
    FrameBlock block{};
    for (std::size_t k = 0; k < kFramesPerBlock; ++k) {
        std::memcpy(block.frames[k] + 16 - texts[k].size(), texts[k].data(), texts[k].size());
        block.sizes[k] = static_cast<std::uint8_t>(texts[k].size());
    }
    return read(block);
}

// Each kernel's reading of a block gathered by hand decides just the
// frames of framed_reading, each rightly, and alike.
TEST(PlateFrames, KernelsDecideEveryFramedTextAndRightly) {
    std::vector<std::string> framed;
    for (const std::string& text : cases()) {
        if (text.size() <= 16) framed.push_back(text);
    }
    for (std::size_t base = 0; base < framed.size(); base += kFramesPerBlock) {
        std::vector<std::string> texts;
        std::uint32_t readable = 0;
        for (std::size_t k = 0; k < kFramesPerBlock; ++k) {
            texts.push_back(framed[(base + k) % framed.size()]);
            readable |= std::uint32_t{framed_reading(texts.back())} << k;
        }
        const FrameAnswers portable = gathered_answers(texts, check_plate_frames_portable);
        EXPECT_EQ(portable.decided, readable) << "block at " << base;
        for (std::size_t k = 0; k < kFramesPerBlock; ++k) {
            if ((portable.decided >> k & 1) == 0) continue;
            EXPECT_EQ((portable.valid >> k & 1) != 0, is_valid_plate_text(texts[k])) << texts[k];
        }
        for (const FrameKernel kernel : available_kernels()) {
            FrameBlock block{};
            for (std::size_t k = 0; k < kFramesPerBlock; ++k)
                block.sizes[k] = text_frame(texts[k].data(), texts[k].size(), block.frames[k]);
            const FrameAnswers answers = plate_frames(kernel).check(block);
            EXPECT_EQ(answers.decided, portable.decided) << static_cast<int>(kernel) << " block at " << base;
            EXPECT_EQ(answers.valid & answers.decided, portable.valid & portable.decided) << static_cast<int>(kernel);
        }
    }
}

// Frames with other bytes in front of the text, as the Arrow offsets'
// rows hold other texts there: only the text's own bytes count.
TEST(PlateFrames, BytesInFrontOfTheTextAreNotRead) {
    const std::string_view plates[] = {"BB1234",
                                       "bcd-12",
                                       "B\u00b7B1234",
                                       "\u00b7BB1234",
                                       "\xb7"
                                       "BB1234",
                                       "QQ1234",
                                       "BCDF12",
                                       "BB-1234",
                                       "",
                                       "1",
                                       "-",
                                       "BCDF12345678-  \u00b7"};
    for (const int front : {int{'B'}, int{'1'}, 0xC2, int{'_'}, 0}) {
        FrameBlock block{};
        std::vector<std::string_view> texts;
        for (std::size_t k = 0; k < kFramesPerBlock; ++k) {
            texts.push_back(plates[k % std::size(plates)]);
            std::memset(block.frames[k], front, 16);
            std::memcpy(block.frames[k] + 16 - texts[k].size(), texts[k].data(), texts[k].size());
            block.sizes[k] = static_cast<std::uint8_t>(texts[k].size());
        }
        for (const FrameKernel kernel : available_kernels()) {
            const FrameAnswers answers = plate_frames(kernel).check(block);
            for (std::size_t k = 0; k < kFramesPerBlock; ++k) {
                EXPECT_EQ((answers.decided >> k & 1) != 0, framed_reading(texts[k]))
                    << static_cast<int>(kernel) << " " << texts[k];
                if ((answers.decided >> k & 1) == 0) continue;
                EXPECT_EQ((answers.valid >> k & 1) != 0, is_valid_plate_text(texts[k]))
                    << static_cast<int>(kernel) << " " << texts[k];
            }
        }
    }
}

// The code points that 'U' items hold beyond the cases' own: each removed
// one, a point frame's 0xFF and what it stands for, and units that are no
// character.
std::vector<std::u32string> ucs4_cases() {
    std::vector<std::u32string> all;
    for (const std::string& text : cases()) all.push_back(points_of(text));
    for (const char32_t odd : {char32_t{0xFF}, char32_t{0x100}, char32_t{0x178}, char32_t{0x2000}, char32_t{0xD800},
                               char32_t{0x10FFFF}, char32_t{0x110000}, char32_t{0x80000000}, char32_t{0xFFFFFFFF}}) {
        all.push_back(U"BB" + std::u32string(1, odd) + U"1234");
        all.push_back(std::u32string(1, odd) + U"bcd12");
    }
    all.push_back(std::u32string(U"BB1234\0", 7));
    all.push_back(std::u32string(U"BB\0"
                                 U"1234",
                                 7));
    all.push_back(U"\u00b7\u00a0\u0085BCD\u00b7\u00a0\u0085"
                  U"12\u00b7\u00a0\u0085");
    return all;
}

TEST(PlateFrames, UcsItemsOfEveryWidthAsPointFrames) {
    expect_ucs4_items_of_every_width(TextKind::plate, ucs4_cases(), TextCheck(plate_by_call));
}

// Point frames read "·", U+00A0 and U+0085 as one byte each and decide
// every item of letters, digits and removed points: a frame narrowed or
// shifted the wrong way (on either byte order) would be left to the plain
// reading, which would hide it.
TEST(PlateFrames, PointFramesDecideTheRemovedPoints) {
    const std::u32string items[] = {U"BB\u00b71234",
                                    U"\u00a0bcd12\u0085",
                                    U"BB\u00b7\u00b7"
                                    U"1234",
                                    U"QQ\u00a0"
                                    U"1234",
                                    U"b\u00b7c\u00b7d\u00b7f\u00b712",
                                    U"BB1234",
                                    U"AEI\u0085"
                                    U"123",
                                    U"BB\u00b712345"};
    std::vector<std::u32string> texts;
    for (std::size_t k = 0; k < kFramesPerBlock; ++k) texts.push_back(items[k % std::size(items)]);
    std::vector<std::uint32_t> points = ucs4_items(texts, 12);
    points.resize(points.size() + 16, 0);
    for (const FrameKernel kernel : available_kernels()) {
        const FrameAnswers answers = plate_frames(kernel).check_ucs4(points.data(), 12);
        EXPECT_EQ(answers.decided, ~std::uint32_t{0}) << static_cast<int>(kernel);
        for (std::size_t k = 0; k < kFramesPerBlock; ++k) {
            std::string text;
            for (const char32_t point : texts[k]) append_utf8(text, point);
            EXPECT_EQ((answers.valid >> k & 1) != 0, is_valid_plate_text(text)) << text;
        }
    }
}

TEST(PlateFrames, InPlaceReadingsDecideAsTheGatheredBlock) {
    std::vector<std::string> usual;
    for (const std::string& text : cases()) {
        if (text.size() <= 12) usual.push_back(text);
    }
    for (std::size_t base = 0; base < usual.size(); base += kFramesPerBlock) {
        std::vector<std::string> texts;
        for (std::size_t k = 0; k < kFramesPerBlock; ++k) texts.push_back(usual[(base + k) % usual.size()]);
        const std::uint32_t decided_by_hand = gathered_answers(texts, check_plate_frames_portable).decided;
        const auto expect_same = [&texts, decided_by_hand](FrameAnswers answers, const char* reading) {
            EXPECT_EQ(decided_by_hand & ~answers.decided, 0u) << reading << " left some undecided";
            for (std::size_t k = 0; k < kFramesPerBlock; ++k) {
                if ((answers.decided >> k & 1) == 0) continue;
                EXPECT_EQ((answers.valid >> k & 1) != 0, is_valid_plate_text(texts[k])) << reading << ": " << texts[k];
            }
        };
        std::vector<std::string> padded{std::string(16, 'B')};  // 16 bytes in front, letters that must not count
        padded.insert(padded.end(), texts.begin(), texts.end());
        const Texts arrays(padded, 1'000'000);
        for (const FrameKernel kernel : available_kernels()) {
            SCOPED_TRACE(static_cast<int>(kernel));
            const FrameReader frames = plate_frames(kernel);
            expect_same(frames.check_offsets(arrays.data.data(), arrays.small.data() + 1), "offsets");
            expect_same(frames.check_offsets(arrays.data.data(), arrays.large.data() + 1), "large offsets");
            expect_same(frames.check_views(arrays.views[1].data()), "views");
        }
    }
}

// A text's frame from its own bytes, at every size: zeros, then the text
// at the end; a longer text unframed.
TEST(TextFrame, EverySizeEndsAtTheFrameEnd) {
    const std::string text = "0123456789abcdefgh";
    for (std::size_t size = 0; size <= text.size(); ++size) {
        const std::string own = text.substr(0, size);  // only its own bytes lie in the string's buffer
        unsigned char frame[16];
        std::memset(frame, 0x55, sizeof frame);
        const std::uint8_t framed = text_frame(own.data(), own.size(), frame);
        if (size > 16) {
            EXPECT_EQ(framed, kUnframed);
            continue;
        }
        EXPECT_EQ(framed, size);
        unsigned char expected[16] = {};
        std::memcpy(expected + 16 - size, own.data(), size);
        EXPECT_EQ(std::memcmp(frame, expected, 16), 0) << size;
    }
}

}  // namespace
}  // namespace tallador
