// The pass over NumPy's packed strings, with a stand-in for NumPy's unpacking
// function: an item here is the index of its text in a table, so a fault in
// walking the items (strides of any sign, dimensions of length 1, a
// broadcast stride of 0) shows as the answer of a wrong text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "utils/bulk/numpy_strings.hpp"
#include "utils/rut/written.hpp"

namespace tallador::numpy {
namespace {

// Index kMissing is a missing item, kUnreadable one that cannot be read.
constexpr std::int64_t kMissing = -1;
constexpr std::int64_t kUnreadable = -2;
const std::vector<std::string_view> kTexts = {"yes", "no", "yes", "", "a much longer text that says yes"};
const std::vector<std::string_view> kRuts = {
    "12.345.678-5", "12345678-5",    "123456785",   "12.345.678-K", "1-9",         "",
    "0-0",          "12.345.678-5 ", "7.654.321-6", "76354771K",    "1.234.567-4", "a text longer than any frame",
    "12.345.678-4"};
const std::vector<std::string_view>* table = &kTexts;  // the texts the stand-in reads

int load_from_table(StringAllocator*, const PackedString* packed, StaticString* text) {
    const auto index = *reinterpret_cast<const std::int64_t*>(packed);
    if (index == kMissing) return 1;
    if (index == kUnreadable) return -1;
    text->size = (*table)[static_cast<std::size_t>(index)].size();
    text->buf = (*table)[static_cast<std::size_t>(index)].data();
    return 0;
}

bool says_yes(std::string_view text) noexcept { return text.ends_with("yes"); }

std::vector<std::uint8_t> answers(const std::vector<std::int64_t>& items, std::vector<std::ptrdiff_t> shape,
                                  std::vector<std::ptrdiff_t> strides, std::ptrdiff_t first = 0) {
    const StridedItems walk{
        .data = reinterpret_cast<const char*>(items.data()) + first * 8, .shape = shape, .strides = strides};
    std::vector<std::uint8_t> out(item_count(walk), 7);
    check_packed_strings({.items = walk, .load = &load_from_table, .allocator = nullptr}, TextCheck(says_yes),
                         out.data());
    return out;
}

using Bytes = std::vector<std::uint8_t>;

TEST(PackedStrings, MissingAndUnreadableItemsAreNotValid) {
    EXPECT_EQ(answers({0, kMissing, 4, kUnreadable, 1, 2}, {6}, {8}), (Bytes{1, 0, 1, 0, 0, 1}));
}

TEST(PackedStrings, EveryLayoutIsWalkedInCOrder) {
    const std::vector<std::int64_t> items = {0, 1, 2, 3, 4, 1};                     // yes no yes "" yes no
    EXPECT_EQ(answers(items, {2, 3}, {24, 8}), (Bytes{1, 0, 1, 0, 1, 0}));          // C-contiguous
    EXPECT_EQ(answers(items, {3, 2}, {8, 24}), (Bytes{1, 0, 0, 1, 1, 0}));          // transposed
    EXPECT_EQ(answers(items, {6}, {-8}, 5), (Bytes{0, 1, 0, 1, 0, 1}));             // reversed
    EXPECT_EQ(answers(items, {2, 2}, {24, 16}), (Bytes{1, 1, 0, 0}));               // strided rows
    EXPECT_EQ(answers(items, {2, 1, 3}, {24, 999, 8}), (Bytes{1, 0, 1, 0, 1, 0}));  // a dimension of length 1
    EXPECT_EQ(answers(items, {3, 2}, {0, 8}), (Bytes{1, 0, 1, 0, 1, 0}));           // broadcast rows
    EXPECT_EQ(answers(items, {}, {}, 4), (Bytes{1}));                               // 0-D
    EXPECT_EQ(answers(items, {2, 0}, {8, 8}), Bytes{});                             // empty
}

TEST(PackedStrings, APassSplitAmongThreadsWalksEachPartFromItsOwnStart) {
    // 3 x 40000 items seen through a transposed view: the parts start mid-row.
    std::vector<std::int64_t> items(120'000);
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i] = static_cast<std::int64_t>(i % 3 == 0 ? 0 : i % 5 == 0 ? kMissing : 1);
    const Bytes out = answers(items, {40'000, 3}, {8, 40'000 * 8});
    for (std::size_t row = 0; row < 40'000; ++row) {
        for (std::size_t column = 0; column < 3; ++column) {
            const std::size_t source = column * 40'000 + row;
            ASSERT_EQ(out[row * 3 + column], source % 3 == 0) << row << ' ' << column;
        }
    }
}

TEST(PackedStrings, RutsGoThroughTheFrameKernelAsTheTextCheckAnswers) {
    // Several blocks and a tail, with missing, unreadable, empty and long items among them.
    table = &kRuts;
    std::vector<std::int64_t> items(150);
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i] = i % 17 == 5 ? kMissing : i % 19 == 7 ? kUnreadable : static_cast<std::int64_t>(i % kRuts.size());
    }
    std::vector<std::uint8_t> out(items.size(), 7);
    const std::vector<std::ptrdiff_t> shape{static_cast<std::ptrdiff_t>(items.size())}, strides{8};
    const StridedItems walk{.data = reinterpret_cast<const char*>(items.data()), .shape = shape, .strides = strides};
    check_packed_strings({.items = walk, .load = &load_from_table, .allocator = nullptr}, TextKind::rut, out.data(), 1);
    table = &kTexts;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const bool valid = items[i] >= 0 && is_valid_rut_text(kRuts[static_cast<std::size_t>(items[i])]);
        EXPECT_EQ(out[i], valid) << i;
    }
}

}  // namespace
}  // namespace tallador::numpy
