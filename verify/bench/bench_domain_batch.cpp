// Google Benchmark cases for the batch loops: an Arrow string array and
// NumPy-style UCS-4 items of 100 000 written RUTs, checked by the RUT rule
// and by a check that accepts everything, whose time is the loop's own.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "utils/bulk/columns.hpp"

namespace {

constexpr std::size_t kCount = 100'000;

bool accept_all(std::string_view text) noexcept { return !text.empty(); }

// Written RUTs, dotted and plain, one in four with a wrong verifier.
std::vector<std::string> written_ruts() {
    std::vector<std::string> texts;
    std::uint32_t number = 12'345'678;
    for (std::size_t i = 0; i < kCount; ++i, number += 7919) {
        std::string digits = std::to_string(number % 90'000'000 + 1'000'000);
        if (i % 2 == 0) digits.insert(digits.size() - 3, ".").insert(digits.size() - 7, ".");
        texts.push_back(digits + "-" + std::string(1, "0123456789K"[i % 11]));
    }
    return texts;
}

struct Utf8Array {
    std::vector<std::int32_t> offsets{0};
    std::string data;
    const void* buffers[3]{};
    tallador::arrow::ArrowArray array{};

    Utf8Array() {
        for (const std::string& text : written_ruts()) {
            data += text;
            offsets.push_back(static_cast<std::int32_t>(data.size()));
        }
        buffers[1] = offsets.data();
        buffers[2] = data.data();
        array.length = static_cast<std::int64_t>(kCount);
        array.n_buffers = 3;
        array.buffers = buffers;
    }
};

void arrow_case(benchmark::State& state, tallador::TextCheck check) {
    static const Utf8Array texts;
    std::vector<std::uint8_t> bits((kCount + 7) / 8);
    for (auto _ : state) {
        tallador::check_arrow_text(texts.array, tallador::ArrowText::utf8, check, bits.data(), std::nullopt);
        benchmark::DoNotOptimize(bits.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}

void ucs4_case(benchmark::State& state, tallador::TextCheck check) {
    constexpr std::size_t width = 12;
    std::vector<std::uint32_t> items(kCount * width, 0);
    const std::vector<std::string> texts = written_ruts();
    for (std::size_t i = 0; i < kCount; ++i) {
        for (std::size_t k = 0; k < texts[i].size(); ++k) items[i * width + k] = static_cast<unsigned char>(texts[i][k]);
    }
    std::vector<std::uint8_t> out(kCount);
    const std::size_t parts = tallador::part_count(kCount, std::nullopt);
    std::string scratch(parts * 4 * width, '\0');
    for (auto _ : state) {
        tallador::check_ucs4_items(items.data(), kCount, width, check, out.data(), scratch.data(), parts);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}

// The RUT frame reader of the benchmark's kernel, or nullopt with the case skipped.
std::optional<tallador::FrameReader> rut_frames(benchmark::State& state) {
    const auto kernel = static_cast<tallador::FrameKernel>(state.range(0));
    if (tallador::frame_kernel_available(tallador::TextKind::rut, kernel)) return tallador::FrameReader(tallador::TextKind::rut, kernel);
    state.SkipWithError("kernel not available here");
    return std::nullopt;
}

// The RUT checks on one thread by each frame kernel, the gathering included.
void BM_ArrowRutsOneThread(benchmark::State& state) {
    static const Utf8Array texts;
    const std::optional<tallador::FrameReader> frames = rut_frames(state);
    if (!frames) return;
    std::vector<std::uint8_t> bits((kCount + 7) / 8);
    for (auto _ : state) {
        tallador::check_arrow_text_with(*frames, texts.array, tallador::ArrowText::utf8, bits.data(), 1);
        benchmark::DoNotOptimize(bits.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}

void BM_Ucs4RutsOneThread(benchmark::State& state) {
    constexpr std::size_t width = 12;
    const std::optional<tallador::FrameReader> frames = rut_frames(state);
    if (!frames) return;
    std::vector<std::uint32_t> items(kCount * width, 0);
    const std::vector<std::string> texts = written_ruts();
    for (std::size_t i = 0; i < kCount; ++i) {
        for (std::size_t k = 0; k < texts[i].size(); ++k) items[i * width + k] = static_cast<unsigned char>(texts[i][k]);
    }
    std::vector<std::uint8_t> out(kCount);
    for (auto _ : state) {
        tallador::check_ucs4_items_with(*frames, items.data(), kCount, width, out.data(), nullptr, 1);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}

void BM_ArrowRuts(benchmark::State& state) { arrow_case(state, tallador::TextKind::rut); }
void BM_ArrowLoopAlone(benchmark::State& state) { arrow_case(state, tallador::TextCheck(accept_all)); }
void BM_Ucs4Ruts(benchmark::State& state) { ucs4_case(state, tallador::TextKind::rut); }
void BM_Ucs4LoopAlone(benchmark::State& state) { ucs4_case(state, tallador::TextCheck(accept_all)); }
BENCHMARK(BM_ArrowRutsOneThread)->Arg(static_cast<int>(tallador::FrameKernel::Portable))->Arg(static_cast<int>(tallador::FrameKernel::Avx2));
BENCHMARK(BM_Ucs4RutsOneThread)->Arg(static_cast<int>(tallador::FrameKernel::Portable))->Arg(static_cast<int>(tallador::FrameKernel::Avx2));
BENCHMARK(BM_ArrowRuts);
BENCHMARK(BM_ArrowLoopAlone);
BENCHMARK(BM_Ucs4Ruts);
BENCHMARK(BM_Ucs4LoopAlone);

}  // namespace
