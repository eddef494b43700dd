// What the fuzz targets of the frame kernels share: texts as well-formed
// Arrow string, large_string and string_view arrays (some items null, views
// in place and out of line, a slice offset) and as NumPy 'U' items of any
// width, each read by every kernel of a kind and checked against the kind's
// plain reading item by item; each whole block read in place by the AVX2
// kernel ('U' rows, Arrow offsets and views) must also decide as the
// portable kernel's reading of it.  Every buffer is allocated at its exact
// size, so a read past an item is caught.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "invariants.hpp"
#include "utils/bulk/columns.hpp"
#include "utils/bulk/frames.hpp"

namespace tallador::fuzz {

using arrow::ArrowArray;

// A kind of text with its plain reading, the reference of its kernels.
struct FramedKind {
    TextKind kind;
    bool (*plain)(std::string_view) noexcept;

    std::vector<FrameKernel> kernels() const {
        std::vector<FrameKernel> available;
        for (const FrameKernel kernel : {FrameKernel::Portable, FrameKernel::Avx2}) {
            if (frame_kernel_available(kind, kernel)) available.push_back(kernel);
        }
        return available;
    }
    FrameReader frames(FrameKernel kernel) const { return FrameReader(kind, kernel); }
    bool avx2_here() const { return frame_kernel_available(kind, FrameKernel::Avx2); }
};

// The AVX2 kernel's reading of a block in place decides as the portable
// kernel's reading of it, and answers alike where it decides.
inline void check_in_place(FrameAnswers in_registers, FrameAnswers portable) {
    FUZZ_CHECK(in_registers.decided == portable.decided);
    FUZZ_CHECK((in_registers.valid & in_registers.decided) == (portable.valid & portable.decided));
}

inline bool bit(const std::vector<std::uint8_t>& bits, std::int64_t i) { return (bits[i >> 3] >> (i & 7) & 1) != 0; }

// Checks `array` (items from `offset` on) with each kernel against `expected`.
inline void check_array(const FramedKind& kind, const ArrowArray& array, ArrowText layout,
                        const std::vector<bool>& expected) {
    FUZZ_CHECK(arrow_text_fault(array, layout).empty());
    for (const FrameKernel kernel : kind.kernels()) {
        std::vector<std::uint8_t> bits(static_cast<std::size_t>((array.length + 7) / 8));
        check_arrow_text_with(kind.frames(kernel), array, layout, bits.data(), std::nullopt);
        for (std::int64_t i = 0; i < array.length; ++i) FUZZ_CHECK(bit(bits, i) == expected[array.offset + i]);
    }
}

inline void check_arrow(const FramedKind& kind, const std::vector<std::string_view>& texts, std::uint8_t nulls,
                        std::int64_t offset) {
    const auto count = static_cast<std::int64_t>(texts.size());
    std::vector<std::uint8_t> validity((texts.size() + 7) / 8);
    std::vector<bool> expected;
    std::vector<std::int32_t> small{0};
    std::vector<std::int64_t> large{0};
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const bool present = (nulls >> (i % 8) & 1) == 0;
        if (present) validity[i >> 3] |= static_cast<std::uint8_t>(1u << (i & 7));
        expected.push_back(present && kind.plain(texts[i]));
        joined += texts[i];
        small.push_back(static_cast<std::int32_t>(joined.size()));
        large.push_back(static_cast<std::int64_t>(joined.size()));
    }
    const std::vector<char> data(joined.begin(), joined.end());  // exactly its size
    const void* small_buffers[3] = {validity.data(), small.data(), data.data()};
    const void* large_buffers[3] = {validity.data(), large.data(), data.data()};
    ArrowArray array{};
    array.length = count - offset;
    array.offset = offset;
    array.null_count = -1;
    array.n_buffers = 3;
    array.buffers = small_buffers;
    check_array(kind, array, ArrowText::utf8, expected);
    array.buffers = large_buffers;
    check_array(kind, array, ArrowText::large_utf8, expected);
    for (std::size_t base = 0; kind.avx2_here() && base + kFramesPerBlock <= texts.size(); base += kFramesPerBlock) {
        check_in_place(kind.frames(FrameKernel::Avx2).check_offsets(data.data(), small.data() + base),
                       kind.frames(FrameKernel::Portable).check_offsets(data.data(), small.data() + base));
        check_in_place(kind.frames(FrameKernel::Avx2).check_offsets(data.data(), large.data() + base),
                       kind.frames(FrameKernel::Portable).check_offsets(data.data(), large.data() + base));
    }

    // Views: in place up to 12 bytes, else out of line in the joined data.
    std::vector<std::array<unsigned char, 16>> views;
    std::int32_t at = 0;
    for (const std::string_view text : texts) {
        std::array<unsigned char, 16> view{};
        const auto length = static_cast<std::int32_t>(text.size());
        std::memcpy(view.data(), &length, 4);
        if (length <= 12) {
            std::memcpy(view.data() + 4, text.data(), text.size());
        } else {
            const std::int32_t buffer = 0;
            std::memcpy(view.data() + 4, text.data(), 4);
            std::memcpy(view.data() + 8, &buffer, 4);
            std::memcpy(view.data() + 12, &at, 4);
        }
        at += length;
        views.push_back(view);
    }
    const std::int64_t sizes[1] = {static_cast<std::int64_t>(data.size())};
    const void* view_buffers[4] = {validity.data(), views.data(), data.data(), sizes};
    array.n_buffers = 4;
    array.buffers = view_buffers;
    check_array(kind, array, ArrowText::utf8_view, expected);
    for (std::size_t base = 0; kind.avx2_here() && base + kFramesPerBlock <= views.size(); base += kFramesPerBlock) {
        check_in_place(kind.frames(FrameKernel::Avx2).check_views(views[base].data()),
                       kind.frames(FrameKernel::Portable).check_views(views[base].data()));
    }
}

// `count` items of `width` points: each kernel against one call an item,
// and each whole block framed in registers by the AVX2 kernel.
inline void check_ucs4(const FramedKind& kind, const std::vector<std::uint32_t>& points, std::size_t width) {
    const std::size_t count = points.size() / width;
    const std::vector<std::uint32_t> items(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(count * width));
    std::string scratch(4 * width, '\0');  // one part: a single thread
    std::vector<std::uint8_t> expected(count);
    check_ucs4_items(items.data(), count, width, TextCheck(kind.plain), expected.data(), scratch.data(), 1);
    for (const FrameKernel kernel : kind.kernels()) {
        std::vector<std::uint8_t> out(count);
        check_ucs4_items_with(kind.frames(kernel), items.data(), count, width, out.data(), scratch.data(), 1);
        FUZZ_CHECK(out == expected);
    }
    if (!kind.avx2_here() || width > 16) return;
    for (std::size_t base = 0; (base + kFramesPerBlock - 1) * width + 16 <= items.size(); base += kFramesPerBlock) {
        check_in_place(kind.frames(FrameKernel::Avx2).check_ucs4(items.data() + base * width, width),
                       kind.frames(FrameKernel::Portable).check_ucs4(items.data() + base * width, width));
    }
}

// The texts, the slice offset and the 'U' width of an input: byte 0 the
// null pattern, byte 1 the offset and the width, then texts, each a length
// byte (0 to 19) and that many bytes.
struct FramedInput {
    std::uint8_t nulls = 0;
    std::int64_t offset = 0;
    std::size_t width = 1;
    std::vector<std::string_view> texts;
};

inline FramedInput framed_input(const std::uint8_t* data, std::size_t size) {
    FramedInput input;
    input.nulls = data[0];
    const std::uint8_t shape = data[1];
    for (std::size_t i = 2; i < size;) {
        const std::size_t length = std::min<std::size_t>(data[i] % 20, size - i - 1);
        input.texts.push_back(as_text(data + i + 1, length));
        i += 1 + length;
    }
    input.offset = std::min<std::int64_t>(shape % 20, static_cast<std::int64_t>(input.texts.size()));
    input.width = shape / 20 % 12 + 1 + (shape >= 240 ? 8 : 0);  // 1 to 12, and some past 16
    return input;
}

// The texts' bytes as code points, `width` to an item.
inline std::vector<std::uint32_t> byte_points(const std::vector<std::string_view>& texts, std::size_t width) {
    std::vector<std::uint32_t> points;
    for (const std::string_view text : texts) {
        for (std::size_t k = 0; k < width; ++k)
            points.push_back(k < text.size() ? static_cast<unsigned char>(text[k]) : 0);
    }
    return points;
}

}  // namespace tallador::fuzz
