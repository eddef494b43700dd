// Google Benchmark cases for the batch loops: an Arrow string array and
// NumPy-style UCS-4 items of 100 000 written RUTs, checked by the RUT rule
// and by a check that accepts everything, whose time is the loop's own; and
// 100 000 written plates by each frame kernel and by the plain reading.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "utils/bulk/columns.hpp"
#include "utils/plate/written.hpp"

namespace {

// Times the array checks on generated texts, as Arrow string buffers and as fixed-width items of
// 32-bit code points. The generators use no outside randomness, so every case and kernel of one
// kind of text sees the same data. The cases named OneThread take a frame kernel as their argument
// and are skipped where it is not available; the others go through the general entry points, with
// a rule or with a check that does almost nothing. Each loop hands its output to DoNotOptimize, so
// the work is not discarded, and reports items per second.
constexpr std::size_t kCount = 100'000;

// Looks only at the length and reads no character; it is true for all the generated texts because
// none is empty.
bool accept_all(std::string_view text) noexcept { return !text.empty(); }

// Written RUTs, dotted and plain, one in four with a wrong verifier.
std::vector<std::string> written_ruts() {
    std::vector<std::string> texts;
    std::uint32_t number = 12'345'678;
    for (std::size_t i = 0; i < kCount; ++i, number += 7919) {
        // The range is 1 000 000 to 90 999 999, so there are always seven or eight digits, enough
        // for both dots below.
        std::string digits = std::to_string(number % 90'000'000 + 1'000'000);
        // The second position uses the size after the first insertion: 13345678 becomes 13345.678,
        // nine characters, and the next dot goes in at 9 - 7 = 2, giving 13.345.678.
        if (i % 2 == 0) digits.insert(digits.size() - 3, ".").insert(digits.size() - 7, ".");
        texts.push_back(digits + "-" + std::string(1, "0123456789K"[i % 11]));
    }
    return texts;
}

// Written plates of the four layouts as bench/bulk.py mixes them: with no
// separator, "-", " ", "·" or ".", three in ten lower-case, one in ten
// without a numeric form or a layout.
std::vector<std::string> written_plates() {
    constexpr std::string_view kLetters = "BCDFGHJKLPRSTVWXYZ";
    // The middle dot is one code point but two bytes in UTF-8, so these texts are not all ASCII
    // and their byte and point counts can differ.
    constexpr std::string_view kSeparators[] = {"", "-", " ", "\u00b7", "."};
    // Each pair is a count of letters and a count of digits: {3, 2} gives a plate such as BCD12.
    constexpr std::size_t kLayouts[][2] = {{3, 2}, {3, 3}, {4, 2}, {2, 4}};
    std::vector<std::string> texts;
    std::uint32_t state = 12345;
    const auto draw = [&state](std::uint32_t below) {
        // The product wraps at 32 bits, which is well defined for unsigned values. The low bits of
        // such a generator repeat quickly, so the shift drops eight of them before the remainder
        // is taken. Every draw advances the state, so adding or moving one changes all the plates
        // after it.
        state = state * 1103515245u + 12345u;
        return (state >> 8) % below;
    };
    for (std::size_t i = 0; i < kCount; ++i) {
        const auto [letters, digits] = kLayouts[draw(4)];
        std::string head, tail;
        for (std::size_t k = 0; k < letters; ++k) head += kLetters[draw(static_cast<std::uint32_t>(kLetters.size()))];
        for (std::size_t k = 0; k < digits; ++k) tail += static_cast<char>('0' + draw(10));
        // One plate in twenty gets letters outside kLetters. The draw below is made only for the
        // other nineteen, of which one gets an extra digit: 19/20 * 1/19 is again one in twenty,
        // so one in ten is altered in all.
        if (draw(20) == 0) head = letters > 2 ? "A" + head.substr(1) : "QQ";
        else if (draw(19) == 0) tail += '1';
        std::string text = head + std::string(kSeparators[draw(5)]) + tail;
        if (draw(10) < 3) {
            // Only the bytes A to Z change, so the two bytes of the middle dot stay whole.
            for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        }
        texts.push_back(text);
    }
    return texts;
}

// Owns a string array in the Arrow layout: text i lies in data from offsets[i] to offsets[i + 1],
// so there is one offset more than there are texts. The first buffer stays null, which in Arrow
// means that no item is null. The array points into this object's own members, so an instance must
// stay where it was built; a copy would still point at the original.
struct Utf8Array {
    std::vector<std::int32_t> offsets{0};
    std::string data;
    const void* buffers[3]{};
    tallador::arrow::ArrowArray array{};

    explicit Utf8Array(const std::vector<std::string>& texts = written_ruts()) {
        for (const std::string& text : texts) {
            data += text;
            offsets.push_back(static_cast<std::int32_t>(data.size()));
        }
        // The addresses are taken only after the loop, since appending can move both buffers.
        buffers[1] = offsets.data();
        buffers[2] = data.data();
        // The length is kCount whatever was passed in, so the constructor needs exactly kCount
        // texts.
        array.length = static_cast<std::int64_t>(kCount);
        array.n_buffers = 3;
        array.buffers = buffers;
    }
};

void arrow_case(benchmark::State& state, tallador::TextCheck check) {
    static const Utf8Array texts;
    // The result is one bit per text, rounded up to whole bytes: 12 500 bytes for 100 000 texts.
    std::vector<std::uint8_t> bits((kCount + 7) / 8);
    for (auto _ : state) {
        tallador::check_arrow_text(texts.array, tallador::ArrowText::utf8, check, bits.data(), std::nullopt);
        benchmark::DoNotOptimize(bits.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}

void ucs4_case(benchmark::State& state, tallador::TextCheck check) {
    // The longest text, dotted with eight digits, fills an item exactly: 13.345.678-9 has twelve
    // characters. Shorter ones keep zeros at the end, as NumPy pads its strings.
    constexpr std::size_t width = 12;
    std::vector<std::uint32_t> items(kCount * width, 0);
    const std::vector<std::string> texts = written_ruts();
    for (std::size_t i = 0; i < kCount; ++i) {
        for (std::size_t k = 0; k < texts[i].size(); ++k)
            items[i * width + k] = static_cast<unsigned char>(texts[i][k]);
    }
    std::vector<std::uint8_t> out(kCount);
    const std::size_t parts = tallador::part_count(kCount, std::nullopt, tallador::ItemHome::buffer);
    // A code point takes at most four bytes in UTF-8, so each part has room for one whole item, 48
    // bytes. The check must get the same number of parts that sized this buffer.
    std::string scratch(parts * 4 * width, '\0');
    for (auto _ : state) {
        tallador::check_ucs4_items(items.data(), kCount, width, check, out.data(), scratch.data(), parts);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}

// The RUT frame reader of the benchmark's kernel, or nullopt with the case skipped.
std::optional<tallador::FrameReader> rut_frames(benchmark::State& state) {
    // The kernel comes from the Arg given at registration.
    const auto kernel = static_cast<tallador::FrameKernel>(state.range(0));
    if (tallador::frame_kernel_available(tallador::TextKind::rut, kernel))
        return tallador::FrameReader(tallador::TextKind::rut, kernel);
    state.SkipWithError("kernel not available here");
    return std::nullopt;
}

// The RUT checks on one thread by each frame kernel, the gathering included.
void BM_ArrowRutsOneThread(benchmark::State& state) {
    static const Utf8Array texts;
    const std::optional<tallador::FrameReader> frames = rut_frames(state);
    // The reader has already marked the case as skipped, so returning before the loop is all that
    // is left to do.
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
        for (std::size_t k = 0; k < texts[i].size(); ++k)
            items[i * width + k] = static_cast<unsigned char>(texts[i][k]);
    }
    std::vector<std::uint8_t> out(kCount);
    for (auto _ : state) {
        tallador::check_ucs4_items_with(*frames, items.data(), kCount, width, out.data(), nullptr, 1);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}

// The plate checks on one thread by each frame kernel ('U' items of
// points), and by the plain reading alone.
std::optional<tallador::FrameReader> plate_frames(benchmark::State& state) {
    const auto kernel = static_cast<tallador::FrameKernel>(state.range(0));
    if (tallador::frame_kernel_available(tallador::TextKind::plate, kernel)) {
        return tallador::FrameReader(tallador::TextKind::plate, kernel);
    }
    state.SkipWithError("kernel not available here");
    return std::nullopt;
}

// Built once, on the first call, and shared by the frame cases and the plain reading, which
// therefore check the same bytes.
const Utf8Array& plate_array() {
    static const Utf8Array texts(written_plates());
    return texts;
}

// Nothing here cuts a text to the width, so the width must hold the longest plate in code points.
std::vector<std::uint32_t> plate_points(std::size_t width) {
    std::vector<std::uint32_t> items(kCount * width, 0);
    const std::vector<std::string> texts = written_plates();
    for (std::size_t i = 0; i < kCount; ++i) {
        std::size_t k = 0;
        // Two positions advance apart: k by one for each code point, at by the bytes it took. A
        // middle dot moves k by one and at by two.
        for (std::size_t at = 0; at < texts[i].size(); ++k) {
            const tallador::Decoded decoded = tallador::decode_at(texts[i], at);
            items[i * width + k] = decoded.code;
            at += decoded.width;
        }
    }
    return items;
}

void BM_ArrowPlatesOneThread(benchmark::State& state) {
    const std::optional<tallador::FrameReader> frames = plate_frames(state);
    if (!frames) return;
    std::vector<std::uint8_t> bits((kCount + 7) / 8);
    for (auto _ : state) {
        tallador::check_arrow_text_with(*frames, plate_array().array, tallador::ArrowText::utf8, bits.data(), 1);
        benchmark::DoNotOptimize(bits.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}

void BM_Ucs4PlatesOneThread(benchmark::State& state) {
    // The longest plate has eight points, six characters with a separator and an extra digit, so
    // every item ends in at least one zero.
    constexpr std::size_t width = 9;
    const std::optional<tallador::FrameReader> frames = plate_frames(state);
    if (!frames) return;
    const std::vector<std::uint32_t> items = plate_points(width);
    std::vector<std::uint8_t> out(kCount);
    for (auto _ : state) {
        tallador::check_ucs4_items_with(*frames, items.data(), kCount, width, out.data(), nullptr, 1);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}

bool plate_by_call(std::string_view text) noexcept { return tallador::is_valid_plate_text(text); }

void BM_ArrowPlatesPlainReading(benchmark::State& state) {
    std::vector<std::uint8_t> bits((kCount + 7) / 8);
    for (auto _ : state) {
        // The check is given as a function, not as a TextKind, so each text is read by a call; the
        // final 1 matches the one-thread frame cases, which makes the times comparable.
        tallador::check_arrow_text(plate_array().array, tallador::ArrowText::utf8, tallador::TextCheck(plate_by_call),
                                   bits.data(), 1);
        benchmark::DoNotOptimize(bits.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}

void BM_ArrowRuts(benchmark::State& state) { arrow_case(state, tallador::TextKind::rut); }
// Subtracting this time from that of BM_ArrowRuts leaves roughly the cost of the RUT rule itself.
void BM_ArrowLoopAlone(benchmark::State& state) { arrow_case(state, tallador::TextCheck(accept_all)); }
void BM_Ucs4Ruts(benchmark::State& state) { ucs4_case(state, tallador::TextKind::rut); }
void BM_Ucs4LoopAlone(benchmark::State& state) { ucs4_case(state, tallador::TextCheck(accept_all)); }
// Each Arg registers a separate run, whose value rut_frames or plate_frames reads back as the
// kernel.
BENCHMARK(BM_ArrowRutsOneThread)
    ->Arg(static_cast<int>(tallador::FrameKernel::Portable))
    ->Arg(static_cast<int>(tallador::FrameKernel::Avx2));
BENCHMARK(BM_Ucs4RutsOneThread)
    ->Arg(static_cast<int>(tallador::FrameKernel::Portable))
    ->Arg(static_cast<int>(tallador::FrameKernel::Avx2));
BENCHMARK(BM_ArrowPlatesOneThread)
    ->Arg(static_cast<int>(tallador::FrameKernel::Portable))
    ->Arg(static_cast<int>(tallador::FrameKernel::Avx2));
BENCHMARK(BM_Ucs4PlatesOneThread)
    ->Arg(static_cast<int>(tallador::FrameKernel::Portable))
    ->Arg(static_cast<int>(tallador::FrameKernel::Avx2));
BENCHMARK(BM_ArrowPlatesPlainReading);
// These cases never read state.range, so they are registered without an argument.
BENCHMARK(BM_ArrowRuts);
BENCHMARK(BM_ArrowLoopAlone);
BENCHMARK(BM_Ucs4Ruts);
BENCHMARK(BM_Ucs4LoopAlone);

}  // namespace
