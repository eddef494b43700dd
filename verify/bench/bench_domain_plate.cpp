// Google Benchmark cases for the plate and check-digit domain: the RUT check
// digit and its validation, the cleaning of a text, the classification of a
// plate, its normalisation and its numeric form, and every form at once as
// the Ppu constructor asks for them.  Each case runs over a small table of
// inputs, one benchmark per input, labelled with the input.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "utils/plate/numeric.hpp"
#include "utils/plate/plate.hpp"
#include "utils/rut/verifier.hpp"
#include "utils/text/clean.hpp"

namespace {

using namespace std::string_view_literals;

constexpr std::array<std::uint32_t, 4> kNumbers{1, 12345678, 99999999, 4294967295u};

// Plates of the four layouts, trimmed or not, in either case, and two that
// fit no layout (one long enough to be walked to its end).
constexpr std::array kPlates{
    "BB1234"sv, " bcd12"sv, "BCDF12"sv, " BB1234 "sv, "\u3000bcd123\u00a0"sv, "AB-123"sv, "BCDF1X"sv,
};

constexpr std::array kTexts{"5"sv, " bb1234 "sv, "\u2003 BCDF12\t\u3000"sv, "AB-123 and more text"sv};

template <class Table>
std::string_view pick(benchmark::State& state, const Table& table) {
    const auto text = table[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(std::string(text));
    return text;
}

template <class Table>
void over(benchmark::internal::Benchmark* bench, const Table& table) {
    for (std::size_t i = 0; i < table.size(); ++i) bench->Arg(static_cast<std::int64_t>(i));
}

void BM_ComputeVerifier(benchmark::State& state) {
    std::uint32_t digits = kNumbers[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(std::to_string(digits));
    for (auto _ : state) {
        benchmark::DoNotOptimize(digits);
        benchmark::DoNotOptimize(tallador::compute_verifier(digits));
    }
}
BENCHMARK(BM_ComputeVerifier)->Apply([](auto* b) { over(b, kNumbers); });

void BM_ValidateVerifier(benchmark::State& state) {
    constexpr std::array kVerifiers{"5"sv, " k "sv, "10"sv};
    std::string_view verifier = pick(state, kVerifiers);
    std::uint32_t digits = 12345678;
    for (auto _ : state) {
        benchmark::DoNotOptimize(digits);
        benchmark::DoNotOptimize(verifier);
        auto valid = tallador::validate_verifier(digits, verifier);
        benchmark::DoNotOptimize(valid);
    }
}
BENCHMARK(BM_ValidateVerifier)->DenseRange(0, 2);

void BM_UnicodeTrim(benchmark::State& state) {
    std::string_view text = pick(state, kTexts);
    for (auto _ : state) {
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(tallador::unicode_trim(text));
    }
}
BENCHMARK(BM_UnicodeTrim)->Apply([](auto* b) { over(b, kTexts); });

void BM_CleanText(benchmark::State& state) {
    std::string_view text = pick(state, kTexts);
    for (auto _ : state) {
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(tallador::clean_text(text));
    }
}
BENCHMARK(BM_CleanText)->Apply([](auto* b) { over(b, kTexts); });

void BM_ClassifyPpu(benchmark::State& state) {
    std::string_view plate = pick(state, kPlates);
    for (auto _ : state) {
        benchmark::DoNotOptimize(plate);
        benchmark::DoNotOptimize(tallador::classify_ppu(plate));
    }
}
BENCHMARK(BM_ClassifyPpu)->Apply([](auto* b) { over(b, kPlates); });

void BM_NormalizePpu(benchmark::State& state) {
    std::string_view plate = pick(state, kPlates);
    for (auto _ : state) {
        benchmark::DoNotOptimize(plate);
        auto normalized = tallador::normalize_ppu(plate);
        benchmark::DoNotOptimize(normalized);
    }
}
BENCHMARK(BM_NormalizePpu)->Apply([](auto* b) { over(b, kPlates); });

void BM_PpuToNumeric(benchmark::State& state) {
    std::string_view plate = pick(state, kPlates);
    for (auto _ : state) {
        benchmark::DoNotOptimize(plate);
        auto numeric = tallador::ppu_to_numeric(plate);
        benchmark::DoNotOptimize(numeric);
    }
}
BENCHMARK(BM_PpuToNumeric)->Apply([](auto* b) { over(b, kPlates); });

void BM_PlateForms(benchmark::State& state) {
    std::string_view plate = pick(state, kPlates);
    for (auto _ : state) {
        benchmark::DoNotOptimize(plate);
        auto forms = tallador::plate_forms(plate);
        benchmark::DoNotOptimize(forms);
    }
}
BENCHMARK(BM_PlateForms)->Apply([](auto* b) { over(b, kPlates); });

}  // namespace
