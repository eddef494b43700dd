// The decimal writer and the text writer: what they write, and that
// ByteCounter bounds every byte that the writer touches.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "utils/write/text_writer.hpp"

namespace tallador {
namespace {

// Both sides of every change of length, and the ends of the range.
constexpr std::uint32_t kNumbers[] = {
    0,       1,        9,        10,        11,        99,         100,        101,        999,
    1000,    9999,     10000,    99999,     100000,    123012,     999999,     1000000,    5681234,
    9999999, 10000000, 99999999, 100000000, 999999999, 1000000000, 4000000000, 4294967295,
};

TEST(DecimalText, WritesEveryNumberAsToString) {
    for (const std::uint32_t value : kNumbers) {
        const DecimalText text = decimal_text(value);
        EXPECT_EQ(std::string(text.digits.data(), text.length), std::to_string(value)) << value;
        EXPECT_EQ(decimal_digits(value), std::to_string(value).size()) << value;
    }
}

// Writes `pieces` with a TextWriter into a buffer filled with '#', and
// checks that no byte past the count of a ByteCounter over the same pieces
// was touched; returns the text written.
template <class... Pieces>
std::string write_checked(const Pieces&... pieces) {
    ByteCounter counter;
    (counter << ... << pieces);
    std::vector<char> buffer(counter.count() + 32, '#');
    TextWriter writer(buffer.data());
    (writer << ... << pieces);
    const auto written = static_cast<std::size_t>(writer.end() - buffer.data());
    EXPECT_LE(written, counter.count());
    for (std::size_t i = counter.count(); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], '#') << "byte " << i;
    return std::string(buffer.data(), written);
}

// Texts of every size through the three copy widths (under 4, two words of
// 4, two words of 8) and past them, between literals.
TEST(TextWriter, WritesTextsOfEverySizeExactly) {
    std::string source;
    for (std::size_t size = 0; size <= 40; ++size) {
        const std::string_view text(source);
        EXPECT_EQ(write_checked("<", text, ">"), "<" + source + ">") << size;
        EXPECT_EQ(write_checked(text), source) << size;
        source.push_back(static_cast<char>('a' + size % 26));
    }
}

TEST(TextWriter, PaddedPiecesCountWholeAndShowTheirLength) {
    const std::array<char, 8> name{'L', 'L', 'N', 'N', 'N', 'N', 'x', 'x'};
    EXPECT_EQ(write_checked("[", Padded<8>{name, 6}, "]"), "[LLNNNN]");
    // Last, its padding lands in the counted slack.
    EXPECT_EQ(write_checked('(', Padded<8>{name, 2}), "(LL");
    EXPECT_EQ(write_checked(Padded<8>{name, 0}), "");
    const DecimalText numeric = decimal_text(123012);
    EXPECT_EQ(write_checked("n='", Padded<10>{numeric.digits, numeric.length}, "'"), "n='123012'");
}

TEST(TextWriter, ArraysAndCharactersAreCopiedWhole) {
    const std::array<char, 6> plate{'B', 'C', 'D', '0', '1', '2'};
    EXPECT_EQ(write_checked(plate, '-', '3'), "BCD012-3");
    ByteCounter counter;
    counter << "abc" << plate << '-' << std::string_view("xy");
    EXPECT_EQ(counter.count(), 3u + 6u + 1u + 2u);
}

}  // namespace
}  // namespace tallador
