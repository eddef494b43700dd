// Columns of numbers: the sources (pre-read items, int64 buffers, Arrow
// integer arrays of every width with their offset and nulls), the numbers
// read from texts, the verifiers of RUT numbers and the joined pairs, each
// split among threads when long, and the export of an int64 column.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "utils/bulk/numbers.hpp"
#include "utils/rut/verifier.hpp"
#include "utils/split_work.hpp"

namespace tallador {
namespace {

using Numbers = std::vector<std::optional<std::int64_t>>;
using Texts = std::vector<std::optional<std::string_view>>;
using Forms = std::vector<std::optional<std::string>>;

// Copies each item into a string of its own, so the result can be compared with literals and does
// not depend on the column's memory.
Forms items_of(const TextColumn& column) {
    Forms items;
    for (std::int64_t i = 0; i < column.length; ++i) {
        const std::optional<std::string_view> item = column.item(i);
        items.push_back(item ? std::optional<std::string>(*item) : std::nullopt);
    }
    return items;
}

// Reads through the source's own function, which gets `items` back with each index. The items
// behind the source must therefore live until this returns.
Numbers read_all(const NumberSource& source) {
    Numbers numbers;
    for (std::size_t i = 0; i < source.count; ++i) numbers.push_back(source.read(source.items, i));
    return numbers;
}

// The plain reading: the verifier of a RUT's number by the rule, as a text.
std::optional<std::string> check_digit_of(std::optional<std::int64_t> number) {
    // The range is tested before the cast to 32 bits, which would otherwise wrap: 4294967297 would
    // turn into 1 and get the verifier 9.
    if (!number || *number < 1 || *number > kMostRutNumber) return std::nullopt;
    return std::string(1, compute_verifier(static_cast<std::uint32_t>(*number)));
}

TEST(RutCheckDigits, TheVerifierOfEachRutNumberAndNullForAnyOther) {
    // The digits, from the last on, are weighted 2 to 7 and again from 2; 11 less the sum's
    // remainder by 11 is the verifier, with 10 written K and 11 written 0. For 6 the sum is 12,
    // the remainder 1, so K. For 72041 it is 66, the remainder 0, so 0.
    const Numbers numbers = {12345678,
                             6,
                             72041,
                             1,
                             kMostRutNumber,
                             kMostRutNumber + 1,
                             0,
                             -1,
                             std::nullopt,
                             std::numeric_limits<std::int64_t>::min(),
                             std::numeric_limits<std::int64_t>::max()};
    const TextColumn column = rut_check_digits(number_source(numbers), std::nullopt);
    EXPECT_EQ(items_of(column), (Forms{"5", "K", "0", "9", "6", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                       std::nullopt, std::nullopt}));
    // The null count must agree with the items: one past the largest number, 0, -1, the missing
    // one and both int64 limits.
    EXPECT_EQ(column.null_count, 6);
}

TEST(JoinRuts, APairIsItsCanonicalFormWhereTheVerifierIsTheNumbers) {
    // Read pairwise with `verifiers`: 6 joins with k in either case and with blanks around it,
    // Unicode ones included, but not with "kk", an empty text or null. 0 and 1000000000 lie just
    // outside the range of RUT numbers, so no verifier can make them join.
    const Numbers numbers = {12345678, 12345678, 6, 6, 6, 6, 6, 6, 0, std::nullopt, 1000000000, 100000000};
    const Texts verifiers = {"5", "4", "k", " K\t", "\u00a0k\u2003", "kk", "", std::nullopt, "0", "1", "0", "7"};
    const TextColumn column = join_ruts(number_source(numbers), text_source(verifiers), std::nullopt);
    EXPECT_EQ(items_of(column), (Forms{"123456785", std::nullopt, "6K", "6K", "6K", std::nullopt, std::nullopt,
                                       std::nullopt, std::nullopt, std::nullopt, std::nullopt, "1000000007"}));
}

// The source does not judge the numbers: -1 comes through, and it is left to those who use them to
// refuse it.
TEST(NumberSources, AnInt64BufferIsReadAsItLies) {
    const std::int64_t values[] = {5, -1, 12345678};
    const Int64Items items{values, 3};
    EXPECT_EQ(read_all(int64_source(items)), (Numbers{5, -1, 12345678}));
}

// An Arrow array of `Value`s: `values` from item `offset` on, each null
// where `nulls` has its bit.
template <class Value>
struct IntegerArray {
    // All values, those before the offset too. The array's buffers point into these vectors and
    // into `buffers`, so a copy of this struct would still point into the first one.
    std::vector<Value> values;
    std::vector<std::uint8_t> validity;
    const void* buffers[2];
    arrow::ArrowArray array;

    // Bit i of `nulls` belongs to values[i], counted from the start and not from the offset. As it
    // has 32 bits, it serves for at most 32 values. `validity` may use values.size() because
    // members are initialized in the order they are declared.
    IntegerArray(std::vector<Value> items, std::uint32_t nulls, std::int64_t offset)
        : values(std::move(items)), validity((values.size() + 7) / 8 + 1, 0xFF) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Arrow keeps one bit per item, lowest bit first, and 0 means null. Item 9 is bit 1 of
            // byte 1, which goes from 0xFF to 0xFD.
            if (nulls >> i & 1) validity[i >> 3] &= static_cast<std::uint8_t>(~(1u << (i & 7)));
        }
        // An array without nulls may leave out its validity buffer, so both ways of saying "no
        // nulls" and "some" reach the reader.
        buffers[0] = nulls != 0 ? validity.data() : nullptr;
        buffers[1] = values.data();
        // The length leaves out the items before the offset: ten values at offset 2 give 8. A null
        // count of -1 means "not counted", so a reader has to look at the bits. There is no
        // release function, as the vectors free the memory themselves.
        array = {.length = static_cast<std::int64_t>(values.size()) - offset,
                 .null_count = nulls != 0 ? -1 : 0,
                 .offset = offset,
                 .n_buffers = 2,
                 .n_children = 0,
                 .buffers = buffers,
                 .children = nullptr,
                 .dictionary = nullptr,
                 .release = nullptr,
                 .private_data = nullptr};
    }
};

// Follows the order a caller needs: the layout from the format, then the check of the array, and
// only then the reading, which goes through the array's raw pointers.
template <class Value>
Numbers read_arrow(const IntegerArray<Value>& integers, const char* format) {
    const std::optional<ArrowInteger> layout = arrow_integer_layout(format);
    EXPECT_TRUE(layout.has_value()) << format;
    EXPECT_EQ(arrow_integer_fault(integers.array, *layout), "");
    const ArrowIntegerItems items{&integers.array, *layout};
    return read_all(arrow_integer_source(items));
}

TEST(NumberSources, ArrowIntegersOfEveryWidthWithTheirOffsetAndNulls) {
    // The offset moves the validity bits along with the values: bit 2 marks the 6, which is the
    // second item read from offset 1.
    EXPECT_EQ(read_arrow(IntegerArray<std::int8_t>({9, -5, 6, 127}, 0b0100, 1), "c"), (Numbers{-5, std::nullopt, 127}));
    EXPECT_EQ(read_arrow(IntegerArray<std::uint8_t>({9, 255, 6}, 0, 0), "C"), (Numbers{9, 255, 6}));
    EXPECT_EQ(read_arrow(IntegerArray<std::int16_t>({-32768, 7}, 0b01, 0), "s"), (Numbers{std::nullopt, 7}));
    EXPECT_EQ(read_arrow(IntegerArray<std::uint16_t>({65535}, 0, 0), "S"), (Numbers{65535}));
    EXPECT_EQ(read_arrow(IntegerArray<std::int32_t>({1, 12345678}, 0, 1), "i"), (Numbers{12345678}));
    EXPECT_EQ(read_arrow(IntegerArray<std::uint32_t>({4294967295u}, 0, 0), "I"), (Numbers{4294967295}));
    // Ten values, so that the null, bit 9, lies in the second validity byte and is found only if
    // the offset is added before the byte is chosen.
    EXPECT_EQ(read_arrow(IntegerArray<std::int64_t>({-7, 6, 8, 9, 10, 11, 12, 13, 14, 15}, 0b1000000000, 2), "l"),
              (Numbers{8, 9, 10, 11, 12, 13, 14, std::nullopt}));
    // A uint64 above the int64 range is no RUT's number: it reads as -1.
    EXPECT_EQ(read_arrow(IntegerArray<std::uint64_t>({std::numeric_limits<std::uint64_t>::max(), 6}, 0, 0), "L"),
              (Numbers{-1, 6}));
}

TEST(NumberSources, OtherFormatsAndUnreadableArraysAreRefused) {
    // Text, float64, boolean and date formats, and "ll", which shows that the whole format must
    // match and not just its first letter.
    for (const char* format : {"", "u", "g", "ll", "b", "tdD"})
        EXPECT_EQ(arrow_integer_layout(format), std::nullopt) << format;
    IntegerArray<std::int64_t> integers({1, 2}, 0, 0);
    const ArrowInteger layout{8, true};
    // One fault at a time: each field is put right before the next is broken, so that every
    // message comes from its own check.
    integers.array.n_buffers = 3;
    EXPECT_EQ(arrow_integer_fault(integers.array, layout), "the Arrow array has 3 buffers, not the 2 of its type");
    integers.array.n_buffers = 2;
    integers.array.length = -1;
    EXPECT_EQ(arrow_integer_fault(integers.array, layout), "the Arrow array's length is negative (-1)");
    // Not negative, so it passes the check before; but at 8 bytes each, about 2^62 items need
    // about 2^65 bytes, more than 64 bits can count.
    integers.array.length = std::numeric_limits<std::int64_t>::max() / 2;
    EXPECT_NE(arrow_integer_fault(integers.array, layout).find("more items than its values could hold"),
              std::string::npos);
    integers.array.length = 2;
    // array.buffers points at this member, so the array sees the change.
    integers.buffers[1] = nullptr;
    EXPECT_EQ(arrow_integer_fault(integers.array, layout), "the Arrow array lacks its values buffer");
}

// Leading zeros and dots do not change the number, so the first two texts give the same one. The
// three nulls are the missing text, the wrong verifier and the empty text.
TEST(ReadNumbers, TheNumberOfEachValidRutAndNullForAnyOtherText) {
    const Texts texts = {"12.345.678-5", "012.345.678-5", "6-k", std::nullopt, "12.345.678-4", "", "100.000.000-7"};
    const NumberColumn column = read_numbers(text_source(texts), rut_number_of, std::nullopt);
    EXPECT_EQ(column.length, 7);
    EXPECT_EQ(column.null_count, 3);
    Numbers numbers;
    for (std::int64_t i = 0; i < column.length; ++i) numbers.push_back(column.item(i));
    EXPECT_EQ(numbers, (Numbers{12345678, 12345678, 6, std::nullopt, std::nullopt, std::nullopt, 100000000}));
}

TEST(ReadNumbers, ALongColumnSplitAmongThreadsKeepsEveryRowInPlace) {
    constexpr std::size_t kParts = kAutomaticThreads + 2;
    // Enough rows for more parts than the automatic number of threads, and 5 more so that they do
    // not divide evenly.
    const std::size_t count = kParts * kItemsPerPart + 5;
    std::vector<std::string> written(count);
    Texts texts(count);
    Numbers numbers(count);
    // The periods 5, 9 and 13 share no factor, so bad verifiers, missing texts and missing numbers
    // meet in every combination. Each row has its own number, so a row put in the wrong place
    // shows: row 0 is "1000-6", row 2 "1002-x".
    for (std::size_t i = 0; i < count; ++i) {
        const auto number = static_cast<std::int64_t>(1000 + i);
        written[i] = std::to_string(number) + (i % 5 == 2 ? "-x" : "-" + *check_digit_of(number));
        // A view into `written`, which got its full size beforehand: were it to grow, its strings
        // would move and the short ones would leave these views dangling.
        texts[i] = i % 9 == 4 ? std::nullopt : std::optional<std::string_view>(written[i]);
        numbers[i] = i % 13 == 6 ? std::nullopt : std::optional<std::int64_t>(number);
    }
    // The automatic number, a single thread as the unsplit case, and more threads than the
    // automatic number; all must give the same rows.
    for (const std::optional<std::size_t> threads :
         {std::optional<std::size_t>{}, std::optional<std::size_t>{1}, std::optional<std::size_t>{kParts}}) {
        const NumberColumn read = read_numbers(text_source(texts), rut_number_of, threads);
        const TextColumn digits = rut_check_digits(number_source(numbers), threads);
        const TextColumn joined = join_ruts(number_source(numbers), text_source(texts), threads);
        for (std::size_t i = 0; i < count; ++i) {
            const auto at = static_cast<std::int64_t>(i);
            // Row 2 fails by its "-x" and row 4 by its missing text; rows 0, 1 and 3 are valid.
            const bool valid = i % 5 != 2 && i % 9 != 4;
            ASSERT_EQ(read.item(at), valid ? std::optional<std::int64_t>(1000 + at) : std::nullopt) << i;
            const std::optional<std::string_view> digit = digits.item(at);
            ASSERT_EQ(digit ? std::optional<std::string>(*digit) : std::nullopt, check_digit_of(numbers[i])) << i;
            // A written RUT's text is no verifier: no pair joins.
            ASSERT_EQ(joined.item(at), std::nullopt) << i;
        }
    }
}

TEST(ExportNumberColumn, TheArrayOwnsItsBuffersUntilReleased) {
    const Texts texts = {"6-K", std::nullopt, "1-9"};
    NumberColumn column = read_numbers(text_source(texts), rut_number_of, std::nullopt);
    const arrow::ArrowSchema schema = number_column_schema();
    EXPECT_STREQ(schema.format, "l");
    // The column is moved from here on; its values belong to the array and are read through it
    // alone.
    arrow::ArrowArray array = export_number_column(std::move(column));
    EXPECT_EQ(array.length, 3);
    EXPECT_EQ(array.null_count, 1);
    ASSERT_EQ(arrow_integer_fault(array, ArrowInteger{8, true}), "");
    // Read back through the same source as any Arrow array, and before the release, after which
    // its buffers may no longer be touched.
    const ArrowIntegerItems items{&array, ArrowInteger{8, true}};
    EXPECT_EQ(read_all(arrow_integer_source(items)), (Numbers{6, std::nullopt, 1}));
    ASSERT_NE(array.release, nullptr);
    // By Arrow's C interface a release frees what the array owns and sets its own pointer to null,
    // which marks the array as released and keeps a holder from freeing it twice.
    array.release(&array);
    EXPECT_EQ(array.release, nullptr);
    arrow::ArrowArray full = export_number_column(read_numbers(text_source(Texts{"6-K"}), rut_number_of, std::nullopt));
    EXPECT_EQ(full.buffers[0], nullptr);  // no nulls, no validity buffer
    full.release(&full);
}

}  // namespace
}  // namespace tallador
