// Speed of the RUT generator's domain: the ChaCha block function, the word
// sources, the uniform mapping, the seen sets, and whole generate_ruts calls
// over a sparse range (n values from 0..2^31-1) and a full one (n values
// from 0..n-1, about n ln n draws).  Each case prints the time per unit it
// works on (ns_per_word, ns_per_value, ns_per_draw); the generate cases also
// print the memory the call holds above its result list (bytes_per_value:
// the intermediate list of 8-byte entries plus the seen set).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>

#include "utils/random/chacha.hpp"
#include "utils/random/random_source.hpp"
#include "utils/rut/generator.hpp"
#include "utils/rut/seen_set.hpp"
#include "utils/rut/verifier.hpp"

namespace tallador {
namespace {

constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

benchmark::Counter per(double units) {
    return benchmark::Counter(units, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ChaChaBlocks(benchmark::State& state) {
    ChaChaState input = chacha_input({1, 2, 3, 4, 5, 6, 7, 8}, 0, 0);
    ChaChaBatch out{};
    for (auto _ : state) {
        chacha_blocks(input, static_cast<int>(state.range(0)), out);
        input[12] += kChaChaBatchBlocks;
        benchmark::DoNotOptimize(out);
    }
    state.counters["ns_per_word"] = per(kChaChaBatchWords);
}
BENCHMARK(BM_ChaChaBlocks)->Arg(8)->Arg(12)->Arg(20);

template <class Source>
void words_of(benchmark::State& state, Source& source) {
    constexpr int kWords = 4096;
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (int i = 0; i < kWords; ++i) sum += source.next_word();
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_word"] = per(kWords);
}

void BM_SeededSourceWord(benchmark::State& state) {
    SeededSource source(1);
    words_of(state, source);
}
BENCHMARK(BM_SeededSourceWord);

void BM_ThreadSourceWord(benchmark::State& state) {
    ThreadSource source;
    words_of(state, source);
}
BENCHMARK(BM_ThreadSourceWord);

// Bound 2^31 never rejects; 3 * 2^30 rejects a quarter of the words.
void BM_UniformBelow(benchmark::State& state) {
    constexpr int kDraws = 4096;
    SeededSource source(1);
    const UniformBelow below(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (int i = 0; i < kDraws; ++i) sum += below.draw(source);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_draw"] = per(kDraws);
}
BENCHMARK(BM_UniformBelow)->Arg(std::int64_t{1} << 31)->Arg(std::int64_t{3} << 30);

void BM_VerifierOfRandomCorrelatives(benchmark::State& state) {
    constexpr int kValues = 4096;
    SeededSource source(1);
    std::uint32_t values[kValues];
    for (std::uint32_t& value : values) value = source.next_word() >> 1;
    for (auto _ : state) {
        unsigned sum = 0;
        for (const std::uint32_t value : values) sum += static_cast<unsigned char>(compute_verifier(value));
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_value"] = per(kValues);
}
BENCHMARK(BM_VerifierOfRandomCorrelatives);

// One million insertions of random values from 0..63999999, where both
// forms take 8 MB: which is faster at equal size.
template <class Set>
void insert_million(benchmark::State& state, Set make()) {
    constexpr int kValues = 1000000;
    for (auto _ : state) {
        Set set = make();
        SeededSource source(1);
        const UniformBelow below(64000000);
        int fresh = 0;
        for (int i = 0; i < kValues; ++i) fresh += set.insert(below.draw(source));
        benchmark::DoNotOptimize(fresh);
    }
    state.counters["ns_per_value"] = per(kValues);
}

void BM_SeenSetBitmap(benchmark::State& state) {
    insert_million<BitmapSet>(state, [] { return BitmapSet(0, 63999999); });
}
BENCHMARK(BM_SeenSetBitmap)->Unit(benchmark::kMillisecond);

void BM_SeenSetTable(benchmark::State& state) {
    insert_million<TableSet>(state, [] { return TableSet(1000000); });
}
BENCHMARK(BM_SeenSetTable)->Unit(benchmark::kMillisecond);

void generate(benchmark::State& state, std::int32_t max, std::optional<std::int64_t> seed) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        auto outcome = generate_ruts(n, 0, max, seed);
        if (!outcome.ok()) state.SkipWithError("generate_ruts failed");
        benchmark::DoNotOptimize(outcome.value().begin());
    }
    const auto high = static_cast<std::uint32_t>(max);
    const std::size_t set_bytes = seen_set_bytes(0, high, n);
    state.counters["ns_per_value"] = per(n);
    state.counters["bytes_per_value"] = static_cast<double>(n * sizeof(DrawnRut) + set_bytes) / n;
}

void BM_GenerateSparse(benchmark::State& state) { generate(state, kMax32, 1); }
BENCHMARK(BM_GenerateSparse)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_GenerateFull(benchmark::State& state) { generate(state, static_cast<std::int32_t>(state.range(0)) - 1, 1); }
BENCHMARK(BM_GenerateFull)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_GenerateSparseUnseeded(benchmark::State& state) { generate(state, kMax32, std::nullopt); }
BENCHMARK(BM_GenerateSparseUnseeded)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tallador
