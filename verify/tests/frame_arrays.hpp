// What the tests of the frame kernels share: Arrow arrays of texts in each
// layout (offsets of 32 and 64 bits, views in place and out of line), NumPy
// 'U' items of code points, and the answers of a check of an Arrow array by
// a frame reader, one bool an item.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "utils/bulk/columns.hpp"
#include "utils/bulk/frames.hpp"
#include "utils/text/utf8.hpp"

namespace tallador::frame_test {

using arrow::ArrowArray;

inline std::vector<bool> unpack(const std::vector<std::uint8_t>& bits, std::int64_t length) {
    std::vector<bool> answers;
    for (std::int64_t i = 0; i < length; ++i) answers.push_back((bits[i >> 3] >> (i & 7) & 1) != 0);
    return answers;
}

// An array of `texts` whose item i is null where i + 1 is a multiple of
// `null_every`, in the offsets layouts or as views (in place up to 12
// bytes, else in one of two data buffers, at offsets below and above 16).
struct Texts {
    std::vector<std::uint8_t> validity;
    std::vector<std::int32_t> small{0};
    std::vector<std::int64_t> large{0};
    std::string data;
    std::vector<std::array<unsigned char, 16>> views;
    std::string buffers_data[2];
    std::vector<std::int64_t> sizes;
    const void* offsets_buffers[3]{};
    const void* large_buffers[3]{};
    const void* view_buffers[5]{};
    ArrowArray utf8{}, large_utf8{}, utf8_view{};

    Texts(const std::vector<std::string>& texts, std::size_t null_every) {
        validity.assign((texts.size() + 7) / 8, 0);
        std::int64_t nulls = 0;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const bool null = (i + 1) % null_every == 0;
            nulls += null;
            if (!null) validity[i >> 3] |= static_cast<std::uint8_t>(1u << (i & 7));
            data += null ? "" : texts[i];
            small.push_back(static_cast<std::int32_t>(data.size()));
            large.push_back(static_cast<std::int64_t>(data.size()));
            std::array<unsigned char, 16> view{};
            const auto length = static_cast<std::int32_t>(texts[i].size());
            std::memcpy(view.data(), &length, 4);
            if (length <= 12) {
                std::memcpy(view.data() + 4, texts[i].data(), texts[i].size());
            } else {
                const std::int32_t buffer = static_cast<std::int32_t>(i % 2);
                const auto offset = static_cast<std::int32_t>(buffers_data[buffer].size());
                buffers_data[buffer] += texts[i];
                std::memcpy(view.data() + 4, texts[i].data(), 4);
                std::memcpy(view.data() + 8, &buffer, 4);
                std::memcpy(view.data() + 12, &offset, 4);
            }
            views.push_back(view);
        }
        sizes = {static_cast<std::int64_t>(buffers_data[0].size()), static_cast<std::int64_t>(buffers_data[1].size())};
        const auto length = static_cast<std::int64_t>(texts.size());
        offsets_buffers[0] = large_buffers[0] = view_buffers[0] = validity.data();
        offsets_buffers[1] = small.data();
        large_buffers[1] = large.data();
        offsets_buffers[2] = large_buffers[2] = data.data();
        view_buffers[1] = views.data();
        view_buffers[2] = buffers_data[0].data();
        view_buffers[3] = buffers_data[1].data();
        view_buffers[4] = sizes.data();
        for (ArrowArray* array : {&utf8, &large_utf8, &utf8_view}) {
            array->length = length;
            array->null_count = nulls;
            array->n_buffers = 3;
        }
        utf8.buffers = offsets_buffers;
        large_utf8.buffers = large_buffers;
        utf8_view.buffers = view_buffers;
        utf8_view.n_buffers = 5;
    }
};

// Items of `width` code points from UTF-8 texts that fit, NUL-padded.
inline std::vector<std::uint32_t> ucs4_items(const std::vector<std::u32string>& texts, std::size_t width) {
    std::vector<std::uint32_t> items(texts.size() * width, 0);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (std::size_t k = 0; k < texts[i].size(); ++k) items[i * width + k] = texts[i][k];
    }
    return items;
}

// The code points of a UTF-8 text (a byte that begins no character as the
// decoder reads it).
inline std::u32string points_of(const std::string& text) {
    std::u32string points;
    for (std::size_t i = 0; i < text.size();) {
        const Decoded decoded = decode_at(text, i);
        points += static_cast<char32_t>(decoded.code);
        i += decoded.width;
    }
    return points;
}

// The answers of `frames` over `array`, the bitmap first filled with
// a pattern that no answer leaves alone.
inline std::vector<bool> check_with(FrameReader frames, const ArrowArray& array, ArrowText layout) {
    EXPECT_EQ(arrow_text_fault(array, layout), "");
    std::vector<std::uint8_t> bits(static_cast<std::size_t>((array.length + 7) / 8), 0xAA);
    check_arrow_text_with(frames, array, layout, bits.data(), std::nullopt);
    return unpack(bits, array.length);
}

// The kernels of `kind` that this processor runs.
inline std::vector<FrameKernel> available_kernels(TextKind kind) {
    std::vector<FrameKernel> kernels;
    for (const FrameKernel kernel : {FrameKernel::Portable, FrameKernel::Avx2}) {
        if (frame_kernel_available(kind, kernel)) kernels.push_back(kernel);
    }
    return kernels;
}

// 'U' items of each width from 1 to 20, the texts of `all` that fit, in
// turns that shift each text's neighbours, for several whole blocks: every
// kernel of `kind` answers as the plain reading `plain` over the range, and
// over each whole block framed in registers as the portable point frames.
inline void expect_ucs4_items_of_every_width(TextKind kind, const std::vector<std::u32string>& all, TextCheck plain) {
    for (std::size_t width = 1; width <= 20; ++width) {
        std::vector<std::u32string> fitting;
        for (const std::u32string& text : all) {
            if (text.size() <= width) fitting.push_back(text);
        }
        std::vector<std::u32string> texts;
        for (std::size_t turn = 0; !fitting.empty() && texts.size() < 4 * kFramesPerBlock; ++turn) {
            for (std::size_t i = 0; i < fitting.size(); ++i)
                texts.push_back(fitting[(i * (turn + 1)) % fitting.size()]);
        }
        const auto items = ucs4_items(texts, width);
        std::vector<std::uint8_t> expected(texts.size());
        std::string scratch(4 * width, '\0');  // one part: a single thread
        check_ucs4_items(items.data(), texts.size(), width, plain, expected.data(), scratch.data(), 1);
        for (const FrameKernel kernel : available_kernels(kind)) {
            std::vector<std::uint8_t> out(texts.size(), 7);
            check_ucs4_items_with(FrameReader(kind, kernel), items.data(), texts.size(), width, out.data(),
                                  scratch.data(), 1);
            EXPECT_EQ(out, expected) << "width " << width << " kernel " << static_cast<int>(kernel);
        }
        const FrameReader portable(kind, FrameKernel::Portable);
        for (std::size_t base = 0; width <= 16 && (base + kFramesPerBlock - 1) * width + 16 <= items.size();
             base += kFramesPerBlock) {
            const FrameAnswers gathered = portable.check_ucs4(items.data() + base * width, width);
            for (const FrameKernel kernel : available_kernels(kind)) {
                const FrameAnswers answers = FrameReader(kind, kernel).check_ucs4(items.data() + base * width, width);
                EXPECT_EQ(answers.decided, gathered.decided) << "width " << width << " block at " << base;
                EXPECT_EQ(answers.valid & answers.decided, gathered.valid & gathered.decided) << "width " << width;
            }
        }
    }
}

}  // namespace tallador::frame_test
