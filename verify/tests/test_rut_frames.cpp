// The RUT checks of whole arrays through the frame kernels, each kernel
// against is_valid_rut_text item by item: every layout at every size around
// the frame's 16 bytes, the verifier "k", texts that no frame decides
// (non-ASCII, blanks, "CL", too long), nulls, slices that start a block
// mid-bitmap, string_view texts in place and out of line (12 and 13 bytes),
// and NumPy 'U' items of every width up to the frame's and past it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "frame_arrays.hpp"
#include "utils/bulk/columns.hpp"
#include "utils/bulk/frames.hpp"
#include "utils/rut/verifier.hpp"
#include "utils/rut/written.hpp"

namespace tallador {
namespace {

using arrow::ArrowArray;
using namespace frame_test;

std::vector<FrameKernel> available_kernels() { return frame_test::available_kernels(TextKind::rut); }

FrameReader rut_frames(FrameKernel kernel) { return FrameReader(TextKind::rut, kernel); }

bool rut_by_call(std::string_view text) noexcept { return is_valid_rut_text(text); }

// "12.345.678" from "12345678".
std::string dotted(const std::string& digits) {
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return out;
}

// Written RUTs of 1 to 10 digits in each layout, with their verifier, a
// wrong one and "k"; then every prefix of them, so that each layout is seen
// at every size; then texts that only the byte reading decides.
std::vector<std::string> cases() {
    std::vector<std::string> whole;
    std::string digits;
    for (int count = 1; count <= 10; ++count) {
        digits += static_cast<char>('0' + (count * 7) % 10);
        const std::string number = digits.front() == '0' ? "1" + digits.substr(1) : digits;
        const char right = compute_verifier(static_cast<std::uint32_t>(std::stoull(number.substr(0, 9))));
        for (const char verifier : {right, right == '0' ? '1' : '0', 'k', 'K'}) {
            whole.push_back(number + verifier);
            whole.push_back(number + "-" + verifier);
            whole.push_back(dotted(number) + "-" + verifier);
            whole.push_back("0" + dotted(number) + "-" + verifier);
        }
    }
    std::vector<std::string> texts;
    for (const std::string& text : whole) {
        for (std::size_t size = 0; size <= text.size(); ++size) texts.push_back(text.substr(0, size));
    }
    for (const char* odd : {"1.000.005-K",
                            "10.000.013-k",
                            "0000000000012345678-5",
                            "12.345.678-5 ",
                            " 12.345.678-5",
                            "CL12345678-5",
                            "12345678\u20105",
                            "12.345.678\u20105",
                            "1234567\u00f1-5",
                            "12.345.678--5",
                            "12..345.678-5",
                            "12.345.6785",
                            "12345.678-5",
                            "0-0",
                            "00000000-0",
                            "1-9",
                            "-5",
                            ".",
                            "-",
                            "12.345.678-",
                            "12.345.678-55",
                            "\xff\xfe",
                            "12.345.678-\xc3",
                            "1\t2345678-5"}) {
        texts.emplace_back(odd);
    }
    return texts;
}

std::vector<bool> reference(const std::vector<std::string>& texts, std::size_t null_every) {
    std::vector<bool> answers;
    for (std::size_t i = 0; i < texts.size(); ++i)
        answers.push_back((i + 1) % null_every != 0 && is_valid_rut_text(texts[i]));
    return answers;
}

std::vector<bool> check_with(FrameKernel kernel, const ArrowArray& array, ArrowText layout) {
    return frame_test::check_with(rut_frames(kernel), array, layout);
}

TEST(RutFrames, ArrowArraysAnswerAsTheTextCheck) {
    const std::vector<std::string> texts = cases();
    for (const std::size_t null_every : {std::size_t{1'000'000}, std::size_t{5}}) {
        const Texts arrays(texts, null_every);
        const std::vector<bool> expected = reference(texts, null_every);
        for (const FrameKernel kernel : available_kernels()) {
            SCOPED_TRACE(static_cast<int>(kernel));
            EXPECT_EQ(check_with(kernel, arrays.utf8, ArrowText::utf8), expected);
            EXPECT_EQ(check_with(kernel, arrays.large_utf8, ArrowText::large_utf8), expected);
            EXPECT_EQ(check_with(kernel, arrays.utf8_view, ArrowText::utf8_view), expected);
        }
    }
}

TEST(RutFrames, SlicesStartingAnywhereInABlock) {
    const std::vector<std::string> texts = cases();
    const Texts arrays(texts, 3);
    const std::vector<bool> expected = reference(texts, 3);
    for (const FrameKernel kernel : available_kernels()) {
        for (std::int64_t offset = 0; offset <= static_cast<std::int64_t>(kFramesPerBlock) + 1; ++offset) {
            for (ArrowArray array : {arrays.utf8, arrays.large_utf8, arrays.utf8_view}) {
                array.offset = offset;
                array.length = static_cast<std::int64_t>(texts.size()) - offset - offset % 5;
                const ArrowText layout = array.buffers == arrays.utf8.buffers         ? ArrowText::utf8
                                         : array.buffers == arrays.large_utf8.buffers ? ArrowText::large_utf8
                                                                                      : ArrowText::utf8_view;
                const std::vector<bool> want(expected.begin() + offset, expected.begin() + offset + array.length);
                EXPECT_EQ(check_with(kernel, array, layout), want) << static_cast<int>(kernel) << " " << offset;
            }
        }
    }
}

// Offsets that fall inside a block, and texts at the very start of the
// data: the blocks that cannot be framed in place answer as the others.
TEST(RutFrames, OffsetsThatFallAnswerAsTheirItems) {
    const std::vector<std::string> texts = cases();
    const Texts arrays(texts, 7);
    for (const std::size_t fall : {std::size_t{1}, std::size_t{20}, std::size_t{37}}) {
        std::vector<std::int32_t> small = arrays.small;
        std::vector<std::int64_t> large = arrays.large;
        small[fall] = small[fall - 1] - 3 < 0 ? 0 : small[fall - 1] - 3;
        large[fall] = small[fall];
        ArrowArray utf8 = arrays.utf8;
        ArrowArray large_utf8 = arrays.large_utf8;
        const void* small_buffers[3] = {arrays.utf8.buffers[0], small.data(), arrays.utf8.buffers[2]};
        const void* large_buffers[3] = {arrays.large_utf8.buffers[0], large.data(), arrays.large_utf8.buffers[2]};
        utf8.buffers = small_buffers;
        large_utf8.buffers = large_buffers;
        for (const auto& [array, layout] :
             {std::pair{utf8, ArrowText::utf8}, std::pair{large_utf8, ArrowText::large_utf8}}) {
            std::vector<bool> expected;
            for (std::int64_t i = 0; i < array.length; ++i) {
                const std::optional<std::string_view> text = arrow_text_item(array, layout, i);
                expected.push_back(text && is_valid_rut_text(*text));
            }
            for (const FrameKernel kernel : available_kernels()) {
                EXPECT_EQ(check_with(kernel, array, layout), expected) << static_cast<int>(kernel) << " " << fall;
            }
        }
    }
}

TEST(RutFrames, ViewsInPlaceAndOutOfLineAtTwelveAndThirteenBytes) {
    // The first items sit at the start of their buffers, where a frame
    // cannot be read from in front of them.
    const std::vector<std::string> texts = {
        "12.345.678-5", "012.345.678-5", "12.345.678-4", "012.345.678-4",
        "1-9",          "00012345678-5", "123456785",    "0000000000000000012345678-5"};
    const Texts arrays(texts, 1'000'000);
    for (const FrameKernel kernel : available_kernels()) {
        EXPECT_EQ(check_with(kernel, arrays.utf8_view, ArrowText::utf8_view),
                  (std::vector<bool>{true, true, false, false, true, true, true, true}));
    }
}

TEST(RutFrames, UcsItemsOfEveryWidth) {
    std::vector<std::u32string> all;
    for (const std::string& text : cases()) all.push_back(points_of(text));
    all.push_back(std::u32string(U"12.345.678-5\0", 13));
    all.push_back(std::u32string(U"12\0.345.678-5", 13));
    all.push_back(U"12.345.678-5\U0001F600");
    all.push_back(U"12.345.678-" + std::u32string(1, char32_t{0x80000000}));
    all.push_back(std::u32string(1, char32_t{0xFFFFFFFF}) + U"12.345.678-5");
    expect_ucs4_items_of_every_width(TextKind::rut, all, TextCheck(rut_by_call));
}

TEST(RutFrames, KernelsAgreeOnEveryLayoutIndex) {
    // Each size with each separator pattern, valid and not, through both kernels.
    FrameBlock block{};
    for (std::size_t size = 0; size <= kUnframed; ++size) {
        for (unsigned pattern = 0; pattern < 16; ++pattern) {
            const std::size_t k = pattern;
            std::memset(block.frames[k], '7', 16);
            if (pattern & 1) block.frames[k][14] = '-';
            if (pattern & 2) block.frames[k][10] = '.';
            if (pattern & 4) block.frames[k][6] = '.';
            if (pattern & 8) block.frames[k][15] = 'k';
            block.sizes[k] = static_cast<std::uint8_t>(size);
        }
        const FrameAnswers portable = rut_frames(FrameKernel::Portable).check(block);
        for (std::size_t k = 0; k < kFramesPerBlock; ++k) {
            const std::string text(reinterpret_cast<const char*>(block.frames[k]) + 16 -
                                       std::min<std::size_t>(size, 16),
                                   std::min<std::size_t>(size, 16));
            if ((portable.decided >> k & 1) != 0) {
                EXPECT_EQ((portable.valid >> k & 1) != 0, is_valid_rut_text(text)) << text;
            }
        }
        for (const FrameKernel kernel : available_kernels()) {
            const FrameAnswers answers = rut_frames(kernel).check(block);
            EXPECT_EQ(answers.decided, portable.decided) << size;
            EXPECT_EQ(answers.valid & answers.decided, portable.valid & portable.decided) << size;
        }
    }
}

// The portable kernel's answers of 32 texts of at most 16 bytes framed by
// hand, each at the end of zeros.
FrameAnswers gathered_answers(const std::vector<std::string>& texts) {
    FrameBlock block{};
    for (std::size_t k = 0; k < kFramesPerBlock; ++k) {
        std::memcpy(block.frames[k] + 16 - texts[k].size(), texts[k].data(), texts[k].size());
        block.sizes[k] = static_cast<std::uint8_t>(texts[k].size());
    }
    return rut_frames(FrameKernel::Portable).check(block);
}

// The portable kernel frames UCS-4 items as their bytes framed by hand, on
// either byte order: a frame shifted the wrong way decides nothing, and the
// plain reading of the items it leaves would hide that.
TEST(RutFrames, UcsItemsAreFramedAsTheirBytes) {
    std::vector<std::string> framed;
    for (const std::string& text : cases()) {
        if (text.size() <= 16) framed.push_back(text);
    }
    for (std::size_t base = 0; base < framed.size(); base += kFramesPerBlock) {
        std::vector<std::string> texts;
        std::vector<std::u32string> points;
        for (std::size_t k = 0; k < kFramesPerBlock; ++k) {
            texts.push_back(framed[(base + k) % framed.size()]);
            points.push_back(points_of(texts.back()));
        }
        std::vector<std::uint32_t> items = ucs4_items(points, 16);
        items.resize(items.size() + 16, 0);
        const FrameAnswers by_hand = gathered_answers(texts);
        const FrameAnswers answers = rut_frames(FrameKernel::Portable).check_ucs4(items.data(), 16);
        EXPECT_EQ(answers.decided, by_hand.decided) << "block at " << base;
        EXPECT_EQ(answers.valid & answers.decided, by_hand.valid & by_hand.decided) << "block at " << base;
    }
}

TEST(RutFrames, InPlaceReadingsDecideAsTheGatheredBlock) {
    // Each reading in place (Arrow offsets and views, 'U' rows) of each
    // kernel decides all that a block framed by hand decides, and rightly:
    // a framing fault would otherwise hide behind the plain reading of what
    // it leaves.
    std::vector<std::string> usual;
    for (const std::string& text : cases()) {
        if (text.size() <= 12) usual.push_back(text);
    }
    for (std::size_t base = 0; base < usual.size(); base += kFramesPerBlock) {
        std::vector<std::string> texts;
        for (std::size_t k = 0; k < kFramesPerBlock; ++k) texts.push_back(usual[(base + k) % usual.size()]);
        const std::uint32_t decided_by_hand = gathered_answers(texts).decided;
        const auto expect_same = [&texts, decided_by_hand](FrameAnswers answers, const char* reading) {
            EXPECT_EQ(decided_by_hand & ~answers.decided, 0u) << reading << " left some undecided";
            for (std::size_t k = 0; k < kFramesPerBlock; ++k) {
                if ((answers.decided >> k & 1) == 0) continue;
                EXPECT_EQ((answers.valid >> k & 1) != 0, is_valid_rut_text(texts[k])) << reading << ": " << texts[k];
            }
        };
        std::vector<std::string> padded{std::string(16, ' ')};  // the offsets' reading needs 16 bytes in front
        padded.insert(padded.end(), texts.begin(), texts.end());
        const Texts arrays(padded, 1'000'000);
        std::vector<std::u32string> points;
        for (const std::string& text : texts) points.push_back(points_of(text));
        std::vector<std::uint32_t> items = ucs4_items(points, 12);
        items.resize(items.size() + 16, 0);
        for (const FrameKernel kernel : available_kernels()) {
            SCOPED_TRACE(static_cast<int>(kernel));
            const FrameReader frames = rut_frames(kernel);
            expect_same(frames.check_offsets(arrays.data.data(), arrays.small.data() + 1), "offsets");
            expect_same(frames.check_offsets(arrays.data.data(), arrays.large.data() + 1), "large offsets");
            expect_same(frames.check_views(arrays.views[1].data()), "views");
            expect_same(frames.check_ucs4(items.data(), 12), "'U' rows");
        }
    }
}

// The readings of Arrow offsets in place decide nothing where a text
// cannot be read there: a first text with fewer than 16 bytes in front of
// its end, or offsets that fall.
TEST(RutFrames, InPlaceOffsetsDecideNothingWhereTheyCannotBeRead) {
    const std::vector<std::string> ruts(kFramesPerBlock, "12.345.678-5");
    const Texts bare(ruts, 1'000'000);
    std::vector<std::string> padded{std::string(16, ' ')};
    padded.insert(padded.end(), ruts.begin(), ruts.end());
    const Texts arrays(padded, 1'000'000);
    std::vector<std::int32_t> small = arrays.small;
    std::vector<std::int64_t> large = arrays.large;
    small[21] = small[20] - 1;
    large[21] = large[20] - 1;
    for (const FrameKernel kernel : available_kernels()) {
        SCOPED_TRACE(static_cast<int>(kernel));
        const FrameReader frames = rut_frames(kernel);
        EXPECT_EQ(frames.check_offsets(arrays.data.data(), arrays.small.data() + 1).decided, ~std::uint32_t{0});
        EXPECT_EQ(frames.check_offsets(bare.data.data(), bare.small.data()).decided, 0u);
        EXPECT_EQ(frames.check_offsets(bare.data.data(), bare.large.data()).decided, 0u);
        EXPECT_EQ(frames.check_offsets(arrays.data.data(), small.data() + 1).decided, 0u);
        EXPECT_EQ(frames.check_offsets(arrays.data.data(), large.data() + 1).decided, 0u);
    }
}

// Every kind has its portable kernel, and a reader by the widest one
// available; a reader made for a kernel that is not available decides
// nothing, so its items go to the plain reading.
TEST(FrameReaders, AKernelThatIsNotAvailableDecidesNothing) {
    FrameBlock block{};
    for (std::size_t k = 0; k < kFramesPerBlock; ++k) {
        std::memcpy(block.frames[k] + 4, "12.345.678-5", 12);
        block.sizes[k] = 12;
    }
    for (const TextKind kind : kTextKinds) {
        EXPECT_TRUE(has_frame_kernels(kind));
        EXPECT_TRUE(frame_kernel_available(kind, FrameKernel::Portable));
        ASSERT_TRUE(widest_frame_reader(kind));
        EXPECT_EQ(widest_frame_reader(kind)->check(block).decided,
                  ~std::uint32_t{0});  // a RUT's bytes are a plate's classes
        for (const FrameKernel kernel : {FrameKernel::Portable, FrameKernel::Avx2}) {
            if (!frame_kernel_available(kind, kernel)) {
                EXPECT_EQ(FrameReader(kind, kernel).check(block).decided, 0u);
            }
        }
    }
}

}  // namespace
}  // namespace tallador
