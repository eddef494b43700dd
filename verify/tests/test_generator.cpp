// The RUT generator: its checks and messages in order, reproducibility, the
// prefix property, bounds, distinctness, full ranges, memory failures, the
// forms of its seen set, and batched draws (RutDraws) that stop checks and forks meet
// between rounds.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "run_in_child.hpp"
#include "utils/random/random_source.hpp"
#include "utils/rut/generator.hpp"
#include "utils/rut/seen_set.hpp"

namespace tallador {
namespace {

using Kind = GenerateError::Kind;
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();

RutList generated(std::int32_t n, std::int32_t min, std::int32_t max, std::optional<std::int64_t> seed) {
    auto outcome = generate_ruts(n, min, max, seed);
    EXPECT_TRUE(outcome.ok()) << n << " in " << min << ".." << max;
    if (!outcome.ok()) return {};
    return std::move(outcome).value();
}

std::vector<std::uint32_t> correlatives(const RutList& ruts) {
    std::vector<std::uint32_t> values;
    for (const DrawnRut& rut : ruts) values.push_back(rut.correlative);
    return values;
}

struct FailingCall {
    std::int32_t n, min, max;
    std::optional<std::int64_t> seed;
    Kind kind;
    std::int64_t first, second;
    const char* message;
};

// Each call breaks the rule of its row and, where it matters, later rules
// too, to show which check comes first.
const FailingCall kFailingCalls[] = {
    {0, 1, 10, std::nullopt, Kind::InvalidInput, 0, 0, "`n` must be greater than zero: '0' was given."},
    {-3, -1, -1, std::nullopt, Kind::InvalidInput, 0, 0, "`n` must be greater than zero: '-3' was given."},
    {kMin32, 5, 1, -1, Kind::InvalidInput, 0, 0, "`n` must be greater than zero: '-2147483648' was given."},
    {3, -1, 10, std::nullopt, Kind::InvalidInput, 0, 0, "`min` and `max` must be non-negative: min='-1', max='10'."},
    {3, 5, -2, -1, Kind::InvalidInput, 0, 0, "`min` and `max` must be non-negative: min='5', max='-2'."},
    {3, kMin32, kMin32, std::nullopt, Kind::InvalidInput, 0, 0,
     "`min` and `max` must be non-negative: min='-2147483648', max='-2147483648'."},
    {3, 1, 10, -5, Kind::InvalidInput, 0, 0, "`seed` must be non-negative: '-5' was given."},
    {3, 10, 1, -5, Kind::InvalidInput, 0, 0, "`seed` must be non-negative: '-5' was given."},
    {100, 10, 1, std::numeric_limits<std::int64_t>::min(), Kind::InvalidInput, 0, 0,
     "`seed` must be non-negative: '-9223372036854775808' was given."},
    {3, 10, 1, std::nullopt, Kind::InvalidRange, 10, 1, "Invalid range: `min` '10' must be less than `max` '1'."},
    {1, 5, 5, std::nullopt, Kind::InvalidRange, 5, 5, "Invalid range: `min` '5' must be less than `max` '5'."},
    {kMax32, kMax32, 0, 7, Kind::InvalidRange, kMax32, 0,
     "Invalid range: `min` '2147483647' must be less than `max` '0'."},
    {11, 1, 10, std::nullopt, Kind::InsufficientRange, 11, 10,
     "Range too small to generate '11' unique RUTs: only '10' available."},
    {kMax32, 1, kMax32 - 1, 0, Kind::InsufficientRange, kMax32, kMax32 - 1,
     "Range too small to generate '2147483647' unique RUTs: only '2147483646' available."},
};

TEST(GenerateRuts, ChecksArgumentsInOrderWithTheirMessages) {
    for (const FailingCall& call : kFailingCalls) {
        SCOPED_TRACE(call.message);
        const auto outcome = generate_ruts(call.n, call.min, call.max, call.seed);
        ASSERT_FALSE(outcome.ok());
        const GenerateError& error = outcome.error();
        EXPECT_EQ(error.kind, call.kind);
        if (call.kind == Kind::InvalidRange) {
            EXPECT_EQ(error.min, call.first);
            EXPECT_EQ(error.max, call.second);
        } else if (call.kind == Kind::InsufficientRange) {
            EXPECT_EQ(error.wanted, call.first);
            EXPECT_EQ(error.available, call.second);
        }
        EXPECT_EQ(error.message(), call.message);
    }
}

TEST(GenerateRuts, UnexpectedGenerationCarriesTheVerifierMessage) {
    GenerateError error{};
    error.kind = Kind::UnexpectedGeneration;
    error.cause = VerifierError{VerifierError::Kind::UnexpectedComputation, {}};
    EXPECT_EQ(error.message(), "Unexpected error during RUT generation: Unexpected verifier computation.");
}

TEST(GenerateRuts, TheSameCallWithoutSeedSucceeds) { EXPECT_EQ(generated(3, 1, 10, std::nullopt).size(), 3u); }

// The expansion of a seed and the mapping of words are fixed, so a seed
// gives these lists on every platform and in every release: one over a
// large range (a word a draw), one over a small one (half a word a draw).
TEST(GenerateRuts, SeedGivesAFixedList) {
    using Pairs = std::vector<std::pair<std::uint32_t, char>>;
    const auto pairs_of = [](const RutList& ruts) {
        Pairs pairs;
        for (const DrawnRut& rut : ruts) pairs.emplace_back(rut.correlative, rut.verifier);
        return pairs;
    };
    EXPECT_EQ(pairs_of(generated(5, 0, kMax32, 1)),
              (Pairs{{877218697, '6'}, {268840648, '2'}, {1926798520, '3'}, {418459784, '0'}, {59864792, '5'}}));
    EXPECT_EQ(pairs_of(generated(5, 0, 999, 1)), (Pairs{{590, '8'}, {408, '1'}, {365, '4'}, {125, '2'}, {224, '0'}}));
}

TEST(GenerateRuts, EqualArgumentsGiveEqualLists) {
    for (const std::int64_t seed : {std::int64_t{0}, std::int64_t{42}, std::numeric_limits<std::int64_t>::max()}) {
        EXPECT_EQ(correlatives(generated(50, 0, kMax32, seed)), correlatives(generated(50, 0, kMax32, seed)));
        EXPECT_EQ(correlatives(generated(50, 3, 60, seed)), correlatives(generated(50, 3, 60, seed)));
    }
    EXPECT_NE(correlatives(generated(50, 0, kMax32, 1)), correlatives(generated(50, 0, kMax32, 2)));
}

// The list for a smaller n is the start of the list for a larger one, also
// where many draws are repeats that the larger call must skip the same way.
TEST(GenerateRuts, ShorterListIsPrefixOfLongerOne) {
    struct Case {
        std::int32_t shorter, longer, min, max;
    };
    for (const Case c :
         {Case{3, 5, 0, kMax32}, Case{3, 5, 1, 10}, Case{100, 3000, 0, 2999}, Case{17, 1000, 1000, 1000000}}) {
        const std::vector<std::uint32_t> shorter = correlatives(generated(c.shorter, c.min, c.max, 9));
        const std::vector<std::uint32_t> longer = correlatives(generated(c.longer, c.min, c.max, 9));
        ASSERT_EQ(shorter.size(), static_cast<std::size_t>(c.shorter));
        EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), longer.begin())) << c.min << ".." << c.max;
    }
}

// Distinct values within the bounds, each with its verifier, seeded or not.
TEST(GenerateRuts, DrawsDistinctValuesInBoundsWithTheirVerifiers) {
    struct Case {
        std::int32_t n, min, max;
    };
    for (const Case c : {Case{1, 0, 1}, Case{500, 0, kMax32}, Case{900, 100, 1099}, Case{2000, 0, 200000},
                         Case{64, kMax32 - 100, kMax32}}) {
        for (const std::optional<std::int64_t> seed : {std::optional<std::int64_t>{3}, std::optional<std::int64_t>{}}) {
            const RutList ruts = generated(c.n, c.min, c.max, seed);
            ASSERT_EQ(ruts.size(), static_cast<std::size_t>(c.n));
            std::set<std::uint32_t> distinct;
            for (const DrawnRut& rut : ruts) {
                ASSERT_GE(rut.correlative, static_cast<std::uint32_t>(c.min));
                ASSERT_LE(rut.correlative, static_cast<std::uint32_t>(c.max));
                ASSERT_EQ(rut.verifier, compute_verifier(rut.correlative));
                distinct.insert(rut.correlative);
            }
            EXPECT_EQ(distinct.size(), ruts.size()) << c.min << ".." << c.max;
        }
    }
}

// n equal to the count: every value of the range once, both ends included.
TEST(GenerateRuts, FullRangeGivesEveryValueOnce) {
    struct Case {
        std::int32_t min, max;
    };
    for (const Case c : {Case{1, 10}, Case{0, 1}, Case{kMax32 - 1, kMax32}, Case{5000, 6023}}) {
        const std::int32_t count = c.max - c.min + 1;
        for (const std::optional<std::int64_t> seed :
             {std::optional<std::int64_t>{11}, std::optional<std::int64_t>{}}) {
            std::vector<std::uint32_t> values = correlatives(generated(count, c.min, c.max, seed));
            std::sort(values.begin(), values.end());
            std::vector<std::uint32_t> all(static_cast<std::size_t>(count));
            for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint32_t>(c.min) + i;
            EXPECT_EQ(values, all) << c.min << ".." << c.max;
        }
    }
}

TEST(GenerateRuts, VerifiersOfKnownNumbers) {
    RutList ruts = generated(10, 1, 10, 4);
    std::sort(ruts.begin(), ruts.end(), [](auto a, auto b) { return a.correlative < b.correlative; });
    std::string verifiers;
    for (const DrawnRut& rut : ruts) verifiers += rut.verifier;
    EXPECT_EQ(verifiers, "97531K8648");  // 1 -> '9', 6 -> 'K', 10 -> '8'
}

// The first value drawn under each of many seeds is uniform over a small
// range: the seeds' streams are not correlated at their start.
TEST(GenerateRuts, FirstDrawIsUniformAcrossSeeds) {
    constexpr int kSeeds = 20000, kValues = 10;
    int counts[kValues] = {};
    for (int seed = 0; seed < kSeeds; ++seed) ++counts[generated(1, 0, kValues - 1, seed)[0].correlative];
    const double expected = double{kSeeds} / kValues;
    double statistic = 0;
    for (const int count : counts) statistic += (count - expected) * (count - expected) / expected;
    EXPECT_LT(statistic, 27.88);  // upper 0.1% point of chi-square with 9 degrees of freedom
}

TEST(GenerateRuts, UnseededCallsDiffer) {
    EXPECT_NE(correlatives(generated(20, 0, kMax32, std::nullopt)),
              correlatives(generated(20, 0, kMax32, std::nullopt)));
}

using test_support::mapped_bytes;
using test_support::run_in_child;

std::string outcome_of(std::int32_t n, std::int32_t min, std::int32_t max) {
    try {
        const auto outcome = generate_ruts(n, min, max, 1);
        return outcome.ok() ? "ok" : outcome.error().message();
    } catch (const std::bad_alloc&) {
        return "bad_alloc";
    }
}

// Under a lowered address-space limit: the largest request passes every
// check (its count, 2^31, does not overflow) and fails for want of memory;
// a request whose list (320 MB) fits but whose seen set (320 MB more) does
// not fails too and unmaps its list again; a small request still succeeds.
TEST(GenerateRuts, MissingMemoryIsBadAllocAndLeavesNothingMapped) {
#if TALLADOR_HAS_ASAN
    GTEST_SKIP() << "the address sanitizer aborts when its own mappings hit the limit";
#endif
    const std::string report = run_in_child([] {
        constexpr std::size_t kHeadroom = std::size_t{512} << 20;
        const rlim_t limit = mapped_bytes() + kHeadroom;
        const rlimit bounds{limit, limit};
        if (setrlimit(RLIMIT_AS, &bounds) != 0) return std::string("no limit");
        std::vector<std::string> steps{outcome_of(kMax32, 0, kMax32)};
        const std::size_t before = mapped_bytes();
        steps.push_back(outcome_of(40000000, 0, kMax32));
        const std::size_t after = mapped_bytes();
        steps.push_back(after <= before + (std::size_t{4} << 20) ? "unmapped" : "still mapped");
        steps.push_back(outcome_of(1000, 0, kMax32));
        std::string report;
        for (const std::string& step : steps) report.append(report.empty() ? "" : " ").append(step);
        return report;
    });
    EXPECT_EQ(report, "bad_alloc bad_alloc unmapped ok");
}

// The byte map for a cache-sized range it holds in no more than the table's
// bytes, else the smaller of bitmap and table; never above 8 bytes a value.
TEST(SeenSet, ChoosesTheFormForTheRequest) {
    struct Case {
        std::uint32_t low, high;
        std::size_t expected;
        SeenSetForm form;
    };
    const Case cases[] = {
        {1, 10, 10, SeenSetForm::ByteMap},
        {0, 999, 1000, SeenSetForm::ByteMap},
        {0, 7999, 1000, SeenSetForm::ByteMap},  // 8000 bytes either way
        {0, 8000, 1000, SeenSetForm::Bitmap},
        {0, (1 << 18) - 1, 1 << 18, SeenSetForm::ByteMap},
        {0, 1 << 18, (1 << 18) + 1, SeenSetForm::Bitmap},
        {0, 2147483647, 1000000, SeenSetForm::Table},
        {0, 2147483647, 2147483647, SeenSetForm::Bitmap},
        {0, 63999999, 1000000, SeenSetForm::Bitmap},  // 8 MB either way
        {0, 64000031, 1000000, SeenSetForm::Table},
        {1000, 1000000, 17, SeenSetForm::Table},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose_seen_set(c.low, c.high, c.expected), c.form) << c.low << ".." << c.high;
        EXPECT_LE(seen_set_bytes(c.low, c.high, c.expected), std::max<std::size_t>(8 * c.expected, 4));
    }
}

// Every form against std::set over a stream with many repeats, with the
// ends of the range and, for the table, 0 and the all-ones value included.
template <class Set>
void expect_behaves_as_a_set(Set& set, std::uint32_t low, std::uint32_t high, std::size_t distinct_limit) {
    std::set<std::uint32_t> reference;
    SeededSource source(low ^ high);
    const auto offer = [&](std::uint32_t value) {
        if (reference.size() == distinct_limit && !reference.count(value)) return;
        ASSERT_EQ(set.insert(value), reference.insert(value).second) << value;
    };
    offer(low);
    offer(high);
    offer(low);
    offer(high);
    const std::uint32_t span = high - low;
    for (int i = 0; i < 20000; ++i) {
        const std::uint32_t word = source.next_word();
        offer(span == 0xffffffff ? word : low + word % (span + 1));
    }
    for (const std::uint32_t value : std::set<std::uint32_t>(reference)) offer(value);
}

TEST(SeenSet, MapsBehaveAsSets) {
    struct Case {
        std::uint32_t low, high;
    };
    for (const Case c : {Case{0, 31}, Case{5, 37}, Case{1, 10}, Case{1000, 50000}, Case{2147483000, 2147483647}}) {
        SCOPED_TRACE(testing::Message() << c.low << ".." << c.high);
        BitmapSet bitmap(c.low, c.high);
        expect_behaves_as_a_set(bitmap, c.low, c.high, std::numeric_limits<std::size_t>::max());
        ByteMapSet byte_map(c.low, c.high);
        expect_behaves_as_a_set(byte_map, c.low, c.high, std::numeric_limits<std::size_t>::max());
    }
}

TEST(SeenSet, TableBehavesAsASet) {
    struct Case {
        std::uint32_t low, high;
        std::size_t expected;
    };
    for (const Case c :
         {Case{0, 0xffffffff, 5000}, Case{0, 100, 101}, Case{0, 2147483647, 1}, Case{1 << 20, 1 << 21, 3000}}) {
        SCOPED_TRACE(testing::Message() << c.low << ".." << c.high << " for " << c.expected);
        TableSet set(c.expected);
        expect_behaves_as_a_set(set, c.low, c.high, c.expected);
    }
}

// Values with equal low bits, the pattern a weak hash would pile up, fill
// the table to its limit and are all found again.
TEST(SeenSet, TableHoldsStructuredValuesAtFullLoad) {
    constexpr std::size_t kExpected = 4096;
    TableSet set(kExpected);
    for (std::uint32_t i = 0; i < kExpected; ++i) ASSERT_TRUE(set.insert(i << 19)) << i;
    for (std::uint32_t i = 0; i < kExpected; ++i) ASSERT_FALSE(set.insert(i << 19)) << i;
}

// The draws's batches, however they are cut, are generate_ruts' list, for
// each form of the seen set and each mapping (a byte map and half-words; a
// table; a bitmap with draws made ahead of their insertion), seeded and not.
TEST(RutDraws, BatchesGiveTheListOfGenerateRuts) {
    struct Case {
        std::int32_t n, min, max;
    };
    for (const Case c : {Case{1000, 0, 999}, Case{3000, 17, 5000}, Case{5000, 0, kMax32}, Case{100000, 0, kMax32}}) {
        const RutList whole = generated(c.n, c.min, c.max, 11);
        for (const std::size_t cut : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{100000}}) {
            SCOPED_TRACE(testing::Message() << c.n << " in " << c.min << ".." << c.max << " by " << cut);
            RutDraws draws(check_rut_request(c.n, c.min, c.max, 11).value());
            std::vector<DrawnRut> batch(cut);
            std::size_t at = 0;
            while (draws.left() != 0) {
                const std::size_t got = draws.draw(batch);
                ASSERT_EQ(got, std::min(cut, whole.size() - at));
                for (std::size_t i = 0; i < got; ++i, ++at) {
                    ASSERT_EQ(batch[i].correlative, whole[at].correlative) << at;
                    ASSERT_EQ(batch[i].verifier, whole[at].verifier) << at;
                }
            }
            EXPECT_EQ(at, whole.size());
            EXPECT_EQ(draws.draw(batch), 0u);
        }
    }
}

// A stop check is asked every kDrawsPerStopCheck draws; the RUTs drawn
// before it said stop are kept, and the next draw goes on from there.
TEST(RutDraws, StopsWhenAskedAndGoesOn) {
    const RutList whole = generated(100000, 0, kMax32, 5);
    struct Counter {
        int asked = 0;
        static bool stop(void* self) { return ++static_cast<Counter*>(self)->asked >= 2; }
    } counter;
    RutDraws draws(check_rut_request(100000, 0, kMax32, 5).value());
    std::vector<DrawnRut> batch(100000);
    const std::size_t first = draws.draw(batch, StopCheck(&Counter::stop, &counter));
    EXPECT_EQ(counter.asked, 2);
    EXPECT_GT(first, 0u);
    EXPECT_LE(first, 2 * kDrawsPerStopCheck);
    EXPECT_EQ(draws.left(), 100000 - first);
    const std::size_t second = draws.draw(std::span(batch).subspan(first));
    EXPECT_EQ(first + second, 100000u);
    for (std::size_t i = 0; i < batch.size(); ++i) ASSERT_EQ(batch[i].correlative, whole[i].correlative) << i;

    auto stopped = generate_ruts(100000, 0, kMax32, 5, StopCheck([](void*) { return true; }, nullptr));
    ASSERT_TRUE(stopped.ok());
    EXPECT_LE(stopped.value().size(), kDrawsPerStopCheck);
}

// A stop check that draws from the same thread's generator, as a signal
// handler may, gets words the draw has not used and will not use: an
// unseeded draw over 0..2^31-1 maps each word w to w >> 1.
TEST(RutDraws, AStopCheckThatDrawsGetsWordsOfItsOwn) {
    struct Drawing {
        std::vector<std::uint32_t> words;
        static bool stop(void* self) {
            ThreadSource source;
            for (int i = 0; i < 20; ++i) static_cast<Drawing*>(self)->words.push_back(source.next_word() >> 1);
            return false;
        }
    } inner;
    RutDraws draws(check_rut_request(200000, 0, kMax32, std::nullopt).value());
    std::vector<DrawnRut> out(200000);
    ASSERT_EQ(draws.draw(out, StopCheck(&Drawing::stop, &inner)), out.size());
    ASSERT_GT(inner.words.size(), 500u);
    std::set<std::uint32_t> drawn;
    for (const DrawnRut& rut : out) drawn.insert(rut.correlative);
    const auto shared = std::count_if(inner.words.begin(), inner.words.end(),
                                      [&](std::uint32_t value) { return drawn.contains(value); });
    EXPECT_LE(shared, 3);  // by chance: about 0.1
}

// A child forked while another thread is in the middle of a draw gets the
// draws whole, with the rows of that draw's rounds counted: over a full
// range it draws the rest, and the two parts are every value once.
TEST(RutDraws, AChildForkedDuringADrawGoesOnFromIt) {
    constexpr std::int32_t kCount = 1 << 22;
    RutDraws draws(check_rut_request(kCount, 0, kCount - 1, 3).value());
    std::vector<DrawnRut> out(kCount);
    std::size_t progress = 0;
    std::atomic<bool> started{false};
    std::thread drawing([&] {
        started = true;
        draws.draw(out, {}, &progress);
    });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string report = run_in_child([&] {
        alarm(60);  // a torn draws would look for values that are gone for ever
        const std::size_t at = progress;
        if (draws.left() != kCount - at) return "left " + std::to_string(draws.left()) + " after " + std::to_string(at);
        draws.draw(std::span(out).subspan(at));
        std::vector<std::uint32_t> values;
        for (const DrawnRut& rut : out) values.push_back(rut.correlative);
        std::sort(values.begin(), values.end());
        for (std::uint32_t i = 0; i < values.size(); ++i) {
            if (values[i] != i) return "value " + std::to_string(i) + " is missing";
        }
        return std::string("ok");
    });
    drawing.join();
    EXPECT_EQ(report, "ok");
}

}  // namespace
}  // namespace tallador
