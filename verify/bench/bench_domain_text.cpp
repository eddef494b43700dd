// Google Benchmark cases for written RUTs and plates: the validity tests
// that batch calls make once a value, the compact form and the check digit
// of a digit string.  One benchmark per input, labelled with the input.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "utils/plate/written.hpp"
#include "utils/rut/written.hpp"

namespace {

using namespace std::string_view_literals;

// The usual ways, a wrong verifier, the prefix and blanks, and a look-alike hyphen.
constexpr std::array kRuts{
    "12.345.678-5"sv, "123456785"sv, "12.345.678-4"sv, " CL 12 345 678-k "sv, "12345678\u20105"sv,
};
constexpr std::array kPlates{"BB1234"sv, "BB-1234"sv, " bcd 12 "sv, "BB\u00b71234"sv, "AB-123"sv};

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

void BM_IsValidRutText(benchmark::State& state) {
    std::string_view text = pick(state, kRuts);
    for (auto _ : state) {
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(tallador::is_valid_rut_text(text));
    }
}
BENCHMARK(BM_IsValidRutText)->Apply([](auto* b) { over(b, kRuts); });

// The same texts by the loop over bytes alone, which the word reading of the
// usual layouts spares.
void BM_IsValidRutTextByBytes(benchmark::State& state) {
    std::string_view text = pick(state, kRuts);
    for (auto _ : state) {
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(tallador::detail::is_valid_rut_text_by_bytes(text));
    }
}
BENCHMARK(BM_IsValidRutTextByBytes)->Apply([](auto* b) { over(b, kRuts); });

void BM_CompactRutInto(benchmark::State& state) {
    std::string_view text = pick(state, kRuts);
    std::array<char, 64> out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(tallador::compact_rut_into(text, out.data()));
    }
}
BENCHMARK(BM_CompactRutInto)->Apply([](auto* b) { over(b, kRuts); });

void BM_RutCheckDigit(benchmark::State& state) {
    std::string_view digits = "12345678";
    for (auto _ : state) {
        benchmark::DoNotOptimize(digits);
        auto verifier = tallador::rut_check_digit(digits);
        benchmark::DoNotOptimize(verifier);
    }
}
BENCHMARK(BM_RutCheckDigit);

void BM_IsValidPlateText(benchmark::State& state) {
    std::string_view text = pick(state, kPlates);
    for (auto _ : state) {
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(tallador::is_valid_plate_text(text));
    }
}
BENCHMARK(BM_IsValidPlateText)->Apply([](auto* b) { over(b, kPlates); });

}  // namespace
