// Distinct draws: a draw's number is its scaled word unless that was taken,
// numbers never repeat until the range is used up, equal words give equal
// numbers, and a word drawn again starts the drawing over; and the growing
// set under them.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "utils/random/distinct_draws.hpp"

namespace tallador {
namespace {

constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();

// Words of draws, as random.getrandbits(64) makes them.
std::vector<std::uint64_t> words(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 generator(seed);
    std::vector<std::uint64_t> drawn(n);
    for (std::uint64_t& word : drawn) word = generator();
    return drawn;
}

std::vector<std::uint32_t> taken(DistinctDraws& draws, const std::vector<std::uint64_t>& drawn) {
    std::vector<std::uint32_t> numbers;
    for (const std::uint64_t word : drawn) numbers.push_back(draws.take(word).value());
    return numbers;
}

TEST(DistinctDraws, AFreshDrawIsItsWordScaledOntoTheRange) {
    struct Case {
        std::uint32_t low, high;
        std::uint64_t word;
        std::uint32_t number;
    };
    const Case cases[] = {
        {1, 10, 0, 1},
        {1, 10, kTop, 10},
        {1, 10, kTop / 2 + 1, 6},
        {1'000'000, 25'000'000, kTop / 4 + 1, 7'000'000},
        {5, 5, kTop, 5},
        {0, std::numeric_limits<std::uint32_t>::max(), kTop, std::numeric_limits<std::uint32_t>::max()},
        {0, std::numeric_limits<std::uint32_t>::max(), 0, 0},
    };
    for (const Case& c : cases) {
        DistinctDraws draws(c.low, c.high);
        EXPECT_EQ(draws.take(c.word), c.number) << c.low << ".." << c.high << " word " << c.word;
        EXPECT_EQ(draws.taken(), 1u);
    }
}

TEST(DistinctDraws, NumbersNeverRepeatAndEndWithTheRange) {
    DistinctDraws draws(17, 66);
    const std::vector<std::uint64_t> drawn = words(50, 3);
    const std::vector<std::uint32_t> numbers = taken(draws, drawn);
    const std::set<std::uint32_t> distinct(numbers.begin(), numbers.end());
    EXPECT_EQ(distinct.size(), 50u);
    EXPECT_EQ(*distinct.begin(), 17u);
    EXPECT_EQ(*distinct.rbegin(), 66u);
    EXPECT_EQ(draws.take(words(51, 3).back()), std::nullopt);  // a new word, and nothing left
    EXPECT_EQ(draws.taken(), 50u);
}

TEST(DistinctDraws, ATakenNumberMovesOnlyTheDrawThatMeetsIt) {
    // Two words with the same first number: the second gets another one,
    // and the draws after it keep their own first numbers.
    const std::uint64_t first = kTop / 2 + 1;
    const std::uint64_t same_number = first + 1'000;
    const std::uint64_t later = kTop / 8;
    DistinctDraws draws(1, 1'000);
    DistinctDraws alone(1, 1'000);
    EXPECT_EQ(draws.take(first), 501u);
    const std::uint32_t moved = draws.take(same_number).value();
    EXPECT_NE(moved, 501u);
    EXPECT_EQ(draws.take(later), alone.take(later));
    DistinctDraws again(1, 1'000);
    again.take(first);
    EXPECT_EQ(again.take(same_number), moved);  // the candidates come from the word alone
}

TEST(DistinctDraws, EqualWordsGiveEqualNumbers) {
    const std::vector<std::uint64_t> drawn = words(20'000, 9);
    DistinctDraws one(1, 30'000);
    DistinctDraws other(1, 30'000);
    EXPECT_EQ(taken(one, drawn), taken(other, drawn));
}

TEST(DistinctDraws, AWordDrawnAgainStartsTheDrawingOver) {
    const std::vector<std::uint64_t> drawn = words(200, 5);
    DistinctDraws draws(1, 300);
    const std::vector<std::uint32_t> before = taken(draws, drawn);
    const std::vector<std::uint32_t> after = taken(draws, drawn);  // the generator re-seeded
    EXPECT_EQ(after, before);
    EXPECT_EQ(draws.taken(), 200u);
    // From the middle of the draws too: what follows is the drawing from there.
    const std::vector<std::uint64_t> tail(drawn.begin() + 150, drawn.end());
    DistinctDraws from_tail(1, 300);
    const std::vector<std::uint32_t> expected = taken(from_tail, tail);
    EXPECT_EQ(taken(draws, tail), expected);
    EXPECT_EQ(draws.taken(), 50u);
}

TEST(DistinctDraws, AUsedUpRangeStartsOverAtAWordDrawnBefore) {
    const std::vector<std::uint64_t> drawn = words(10, 7);
    DistinctDraws draws(1, 10);
    const std::vector<std::uint32_t> numbers = taken(draws, drawn);
    EXPECT_EQ(draws.take(kTop / 3), std::nullopt);
    EXPECT_EQ(draws.take(drawn[0]), numbers[0]);
    EXPECT_EQ(draws.taken(), 1u);
}

TEST(GrowingSet, InsertsFindsGrowsAndClears) {
    GrowingSet set;
    for (std::uint64_t key = 0; key < 10'000; ++key) EXPECT_TRUE(set.insert(key * 0x10001));
    EXPECT_EQ(set.size(), 10'000u);
    for (std::uint64_t key = 0; key < 10'000; ++key) {
        EXPECT_TRUE(set.contains(key * 0x10001));
        EXPECT_FALSE(set.insert(key * 0x10001));
    }
    EXPECT_FALSE(set.contains(3));
    EXPECT_TRUE(set.insert(kTop - 1));
    EXPECT_FALSE(set.contains(kTop));
    EXPECT_TRUE(set.insert(kTop));  // the key that marks a free slot is a key too
    EXPECT_TRUE(set.contains(kTop));
    EXPECT_FALSE(set.insert(kTop));
    EXPECT_EQ(set.size(), 10'002u);
    set.clear();
    EXPECT_FALSE(set.contains(kTop));
    EXPECT_EQ(set.size(), 0u);
    EXPECT_FALSE(set.contains(0x10001));
    EXPECT_TRUE(set.insert(0x10001));
}

}  // namespace
}  // namespace tallador
