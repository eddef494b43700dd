#include "utils/bulk/columns.hpp"

#include <cstring>
#include <limits>

#include "utils/split_work.hpp"

namespace tallador {

namespace {

// The UTF-8 form of a UCS-4 item of `width` points, padding dropped, into
// `text` (room for 4 * width bytes).  An ASCII item, the common one, is
// narrowed in one branch-free pass that the compiler vectorises (bench/README.md).
std::optional<std::size_t> item_text(const std::uint32_t* item, std::size_t width, char* text) noexcept {
    std::uint32_t any = 0;
    for (std::size_t k = 0; k < width; ++k) {
        text[k] = static_cast<char>(item[k]);
        any |= item[k];
    }
    std::size_t used = width;
    if (any < 0x80) [[likely]] {
        while (used != 0 && text[used - 1] == '\0') --used;
        return used;
    }
    while (used != 0 && item[used - 1] == 0) --used;
    return encode_utf8(item, used, text);
}

// Items [begin, end) by one call of `read` each, through item_text.
template <class Read>
void check_ucs4_range(const std::uint32_t* items, std::size_t width, Read read, std::uint8_t* out, char* text,
                      std::size_t begin, std::size_t end) noexcept {
    for (std::size_t i = begin; i < end; ++i) {
        const std::optional<std::size_t> size = item_text(items + i * width, width, text);
        out[i] = size && read(std::string_view(text, *size));
    }
}

// The kernel loads a block's items in one burst and then works on them
// alone; the hardware's own prefetching does not keep that fed from memory,
// so the block two ahead is asked for (bench/README.md has the figures).
constexpr std::size_t kUcs4BlocksAhead = 2;

void prefetch_bytes(const void* start, std::size_t size) noexcept {
    for (std::size_t line = 0; line < size; line += 64) __builtin_prefetch(static_cast<const char*>(start) + line);
}

// Items [begin, end) of at most 16 points by the frame reader, those that
// no frame decides by `read`.
template <class Read>
void check_ucs4_frames_range(FrameReader frames, const std::uint32_t* items, std::size_t count, std::size_t width,
                             Read read, std::uint8_t* out, std::size_t begin, std::size_t end) noexcept {
    // An item that starts at or before `last_whole` has 16 points in the array after its start.
    const std::size_t last_whole = count * width >= 16 ? (count * width - 16) / width : 0;
    const bool any_whole = count * width >= 16;
    const auto answer = [=](std::size_t i) {
        char text[4 * 16];
        const std::optional<std::size_t> size = item_text(items + i * width, width, text);
        return size && read(std::string_view(text, *size));
    };
    const auto emit = [out](std::size_t base, std::size_t n, std::uint32_t valid) {
        write_answer_bytes(valid, n, out + base);
    };
    // Whole blocks as they lie; the last few items as below.
    if (any_whole) {
        for (; end - begin >= kFramesPerBlock && begin + kFramesPerBlock - 1 <= last_whole; begin += kFramesPerBlock) {
            if (begin + (kUcs4BlocksAhead + 1) * kFramesPerBlock <= count) {
                prefetch_bytes(items + (begin + kUcs4BlocksAhead * kFramesPerBlock) * width,
                               4 * width * kFramesPerBlock);
            }
            emit(begin, kFramesPerBlock,
                 settle_frame_answers(frames.check_ucs4(items + begin * width, width), begin, kFramesPerBlock, answer));
        }
    }
    check_frame_blocks(
        frames, begin, end,
        [=](std::size_t i, unsigned char* frame) {
            return ucs4_frame(items + i * width, width, any_whole && i <= last_whole, frame);
        },
        answer, emit);
}

// Items of at most 16 points by `frames` when a reader is given, any
// others one `read` call each.
template <class Read>
void check_ucs4(std::optional<FrameReader> frames, const std::uint32_t* items, std::size_t count, std::size_t width,
                Read read, std::uint8_t* out, char* scratch, std::size_t parts) noexcept {
    if (width > 16) frames.reset();
    split_parts(parts, count, 1, [=](std::size_t part, std::size_t begin, std::size_t end) {
        if constexpr (kReadsFrames<Read>) {
            if (frames) return check_ucs4_frames_range(*frames, items, count, width, read, out, begin, end);
        }
        // Short items are encoded on the part's own stack: parts of one
        // shared block would write into the same cache lines.
        char short_text[4 * kShortUcs4Item];
        char* const text = width <= kShortUcs4Item ? short_text : scratch + part * 4 * width;
        check_ucs4_range(items, width, read, out, text, begin, end);
    });
}

}  // namespace

void check_ucs4_items(const std::uint32_t* items, std::size_t count, std::size_t width, TextCheck check,
                      std::uint8_t* out, char* scratch, std::size_t parts) noexcept {
    check.visit(
        [=](auto read) { check_ucs4(widest_frame_reader_of(read), items, count, width, read, out, scratch, parts); });
}

void check_ucs4_items_with(FrameReader frames, const std::uint32_t* items, std::size_t count, std::size_t width,
                           std::uint8_t* out, char* scratch, std::size_t parts) noexcept {
    visit_kind(frames.kind(), [&](auto read) { check_ucs4(frames, items, count, width, read, out, scratch, parts); });
}

std::optional<ArrowText> arrow_text_layout(std::string_view format) noexcept {
    if (format == "u") return ArrowText::utf8;
    if (format == "U") return ArrowText::large_utf8;
    if (format == "vu") return ArrowText::utf8_view;
    return std::nullopt;
}

namespace {

// The bytes of one offset (or view) of a layout: offset + length of them
// (one more for an offsets layout) must be addressable, which also keeps
// every index and the answers' bitmap size far from overflowing.
std::int64_t unit_size(ArrowText layout) noexcept {
    switch (layout) {
        case ArrowText::utf8: return 4;
        case ArrowText::large_utf8: return 8;
        case ArrowText::utf8_view: return 16;
    }
    return 16;
}

std::string negative(const char* what, std::int64_t value) {
    return std::string("the Arrow array's ") + what + " is negative (" + std::to_string(value) + ")";
}

}  // namespace

std::string arrow_text_fault(const arrow::ArrowArray& array, ArrowText layout) {
    if (array.length < 0) return negative("length", array.length);
    if (array.offset < 0) return negative("offset", array.offset);
    if (array.null_count < -1) return negative("null count", array.null_count);  // -1: not counted
    const bool views = layout == ArrowText::utf8_view;
    const std::int64_t most = std::numeric_limits<std::ptrdiff_t>::max() / unit_size(layout) - 1;
    if (array.length > most || array.offset > most - array.length) {
        return "the Arrow array's length (" + std::to_string(array.length) + ") and offset (" +
               std::to_string(array.offset) + ") are more items than its " + (views ? "views" : "offsets") +
               " could hold in memory";
    }
    if (array.buffers == nullptr) return "the Arrow array has no buffers";
    // string_view has its views, then any number of data buffers, then
    // the buffer of their sizes; the others a validity, offsets and data.
    if (views ? array.n_buffers < 3 : array.n_buffers != 3) {
        return "the Arrow array has " + std::to_string(array.n_buffers) + " buffers, not " +
               (views ? "at least 3" : "the 3") + " of its type";
    }
    if (array.length != 0 && array.buffers[1] == nullptr) {
        return std::string("the Arrow array lacks its ") + (views ? "views" : "offsets") + " buffer";
    }
    return {};
}

namespace {

// Whether item `index` (the array's offset already added) is not null.
bool present(const std::uint8_t* validity, std::int64_t index) noexcept {
    return validity == nullptr || (validity[index >> 3] >> (index & 7) & 1) != 0;
}

// The validity bits of the 16 items from `index` on, all in the array.
std::uint32_t present_bits(const std::uint8_t* validity, std::int64_t index) noexcept {
    if (validity == nullptr) return 0xFFFF;
    const std::uint8_t* at = validity + (index >> 3);
    const auto shift = static_cast<unsigned>(index & 7);
    const std::uint32_t word = at[0] | std::uint32_t{at[1]} << 8 | (shift != 0 ? std::uint32_t{at[2]} << 16 : 0);
    return word >> shift & 0xFFFF;
}

// Item `index` of an offsets layout.  A missing data buffer holds only
// empty items.
template <class Offset>
std::string_view offsets_item(const arrow::ArrowArray& array, std::int64_t index) noexcept {
    const auto* offsets = static_cast<const Offset*>(array.buffers[1]);
    const auto* data = static_cast<const char*>(array.buffers[2]);
    const Offset begin = offsets[index];
    const Offset end = offsets[index + 1];
    if (data == nullptr || end < begin) return {};
    return std::string_view(data + begin, static_cast<std::size_t>(end - begin));
}

// Item `index` of a string_view array: a 16-byte view holding its length,
// then either up to 12 bytes in place or a prefix, a buffer and an offset.
std::optional<std::string_view> view_item(const arrow::ArrowArray& array, std::int64_t index) noexcept {
    const auto* view = static_cast<const unsigned char*>(array.buffers[1]) + 16 * index;
    std::int32_t length;
    std::memcpy(&length, view, sizeof length);
    if (length < 0) return std::nullopt;
    if (length <= 12)
        return std::string_view(reinterpret_cast<const char*>(view + 4), static_cast<std::size_t>(length));
    std::int32_t buffer;
    std::int32_t offset;
    std::memcpy(&buffer, view + 8, sizeof buffer);
    std::memcpy(&offset, view + 12, sizeof offset);
    if (buffer < 0 || offset < 0 || buffer >= array.n_buffers - 3) return std::nullopt;
    const auto* data = static_cast<const char*>(array.buffers[2 + buffer]);
    if (data == nullptr) return std::nullopt;
    return std::string_view(data + offset, static_cast<std::size_t>(length));
}

// The answers for the items of a part [begin, end), eight to a byte:
// `begin` is a multiple of 8, so every part writes bytes of its own.
template <class Answer>
void write_bits(std::int64_t begin, std::int64_t end, std::uint8_t* bits, Answer answer) noexcept {
    for (std::int64_t base = begin; base < end; base += 8) {
        const std::int64_t stop = end - base < 8 ? end - base : 8;
        unsigned byte = 0;
        for (std::int64_t k = 0; k < stop; ++k) byte |= static_cast<unsigned>(answer(base + k)) << k;
        bits[base >> 3] = static_cast<std::uint8_t>(byte);
    }
}

// Writes `answers` of the frame kernel's blocks into the bitmap: a block
// starts at a multiple of 8, so its answers are whole bytes but the last.
void write_block_bits(std::uint8_t* bits, std::size_t base, std::size_t n, std::uint32_t valid) noexcept {
    for (std::size_t byte = 0; byte * 8 < n; ++byte)
        bits[(base >> 3) + byte] = static_cast<std::uint8_t>(valid >> 8 * byte);
}

// A frame of 16 bytes ending at `end` of a text of `size` bytes (at most
// 16), of which the `before` bytes in front may be read as well.
std::uint8_t frame_of(const char* end, std::size_t size, std::int64_t before, unsigned char* frame) noexcept {
    if (before + static_cast<std::int64_t>(size) >= 16) {
        std::memcpy(frame, end - 16, 16);
    } else {
        std::memset(frame, 0, 16);
        std::memcpy(frame + 16 - size, end - size, size);
    }
    return static_cast<std::uint8_t>(size);
}

std::uint8_t no_frame(unsigned char* frame, std::uint8_t size) noexcept {
    std::memset(frame, 0, 16);
    return size;
}

// Items [begin, end) of an array from `offset` on, into `bits`, by the
// frame reader: whole blocks through in_place(index), its reading of the
// block's items in the array's buffers (deciding none where it cannot read
// them there), the rest and the blocks it left wholly undecided through the
// gathered block, by frame(i, bytes); plain(i) answers an item that no
// frame decides.
template <class InPlace, class Frame, class Plain>
void check_blocks_in_place(std::int64_t offset, const std::uint8_t* validity, FrameReader frames, std::int64_t begin,
                           std::int64_t end, std::uint8_t* bits, InPlace&& in_place, Frame&& frame,
                           Plain&& plain) noexcept {
    const auto answer = [&plain](std::size_t i) { return plain(static_cast<std::int64_t>(i)); };
    const auto emit = [bits](std::size_t base, std::size_t n, std::uint32_t valid) {
        write_block_bits(bits, base, n, valid);
    };
    auto first = static_cast<std::size_t>(begin);
    const auto last = static_cast<std::size_t>(end);
    for (; last - first >= kFramesPerBlock; first += kFramesPerBlock) {
        const std::int64_t index = offset + static_cast<std::int64_t>(first);
        const FrameAnswers framed = in_place(index);
        if (framed.decided == 0) {
            check_frame_blocks(frames, first, first + kFramesPerBlock, frame, answer, emit);
            continue;
        }
        // A null item is decided: not valid.
        const std::uint32_t here = present_bits(validity, index) | present_bits(validity, index + 16) << 16;
        emit(first, kFramesPerBlock,
             settle_frame_answers({framed.valid & here, framed.decided | ~here}, first, kFramesPerBlock, answer));
    }
    check_frame_blocks(frames, first, last, frame, answer, emit);
}

template <class Offset, class Read>
void check_offsets_range(const arrow::ArrowArray& array, std::optional<FrameReader> frames, Read read,
                         std::uint8_t* bits, std::int64_t begin, std::int64_t end) noexcept {
    const auto* validity = array.null_count == 0 ? nullptr : static_cast<const std::uint8_t*>(array.buffers[0]);
    const auto answer = [array, validity, read](std::int64_t i) {
        const std::int64_t index = array.offset + i;
        return present(validity, index) && read(offsets_item<Offset>(array, index));
    };
    if constexpr (!kReadsFrames<Read>) {
        write_bits(begin, end, bits, answer);
    } else {
        const auto* offsets = static_cast<const Offset*>(array.buffers[1]);
        const auto* data = static_cast<const char*>(array.buffers[2]);
        const auto frame = [array, validity, offsets, data](std::size_t i, unsigned char* frame) {
            const std::int64_t index = array.offset + static_cast<std::int64_t>(i);
            const Offset first = offsets[index];
            const Offset last = offsets[index + 1];
            if (!present(validity, index) || data == nullptr || last < first) return no_frame(frame, 0);
            const auto size = static_cast<std::uint64_t>(last - first);
            if (size > 16) return no_frame(frame, kUnframed);
            return frame_of(data + last, size, static_cast<std::int64_t>(first), frame);
        };
        // The first bytes of the data, and offsets that fall, are not read in place.
        const auto in_place = [data, offsets, frames](std::int64_t index) {
            return data == nullptr ? FrameAnswers{0, 0} : frames->check_offsets(data, offsets + index);
        };
        // `frames` is present for a kind with frame kernels.
        check_blocks_in_place(array.offset, validity, *frames, begin, end, bits, in_place, frame, answer);
    }
}

template <class Read>
void check_view_range(const arrow::ArrowArray& array, std::optional<FrameReader> frames, Read read, std::uint8_t* bits,
                      std::int64_t begin, std::int64_t end) noexcept {
    const auto* validity = array.null_count == 0 ? nullptr : static_cast<const std::uint8_t*>(array.buffers[0]);
    const auto answer = [array, validity, read](std::int64_t i) {
        const std::int64_t index = array.offset + i;
        if (!present(validity, index)) return false;
        const std::optional<std::string_view> item = view_item(array, index);
        return item && read(*item);
    };
    if constexpr (!kReadsFrames<Read>) {
        write_bits(begin, end, bits, answer);
    } else {
        const auto* views = static_cast<const unsigned char*>(array.buffers[1]);
        const auto frame = [array, validity, views](std::size_t i, unsigned char* frame) {
            const std::int64_t index = array.offset + static_cast<std::int64_t>(i);
            if (!present(validity, index)) return no_frame(frame, 0);
            const unsigned char* view = views + 16 * index;
            std::int32_t length;
            std::memcpy(&length, view, sizeof length);
            if (length < 0 || length > 16) return no_frame(frame, kUnframed);
            const auto size = static_cast<std::size_t>(length);
            // In place, the bytes in front are the view's own and those of the views before it.
            if (length <= 12)
                return frame_of(reinterpret_cast<const char*>(view + 4 + size), size, 4 + 16 * index, frame);
            std::int32_t buffer;
            std::int32_t offset;
            std::memcpy(&buffer, view + 8, sizeof buffer);
            std::memcpy(&offset, view + 12, sizeof offset);
            if (buffer < 0 || offset < 0 || buffer >= array.n_buffers - 3) return no_frame(frame, kUnframed);
            const auto* data = static_cast<const char*>(array.buffers[2 + buffer]);
            if (data == nullptr) return no_frame(frame, kUnframed);
            return frame_of(data + offset + size, size, offset, frame);
        };
        const auto in_place = [views, frames](std::int64_t index) { return frames->check_views(views + 16 * index); };
        // `frames` is present for a kind with frame kernels.
        check_blocks_in_place(array.offset, validity, *frames, begin, end, bits, in_place, frame, answer);
    }
}

// Items [begin, end) of `array`, `begin` a multiple of 8.
template <class Read>
void check_range(const arrow::ArrowArray& array, ArrowText layout, std::optional<FrameReader> frames, Read read,
                 std::uint8_t* bits, std::int64_t begin, std::int64_t end) noexcept {
    switch (layout) {
        case ArrowText::utf8: return check_offsets_range<std::int32_t>(array, frames, read, bits, begin, end);
        case ArrowText::large_utf8: return check_offsets_range<std::int64_t>(array, frames, read, bits, begin, end);
        case ArrowText::utf8_view: return check_view_range(array, frames, read, bits, begin, end);
    }
}

// Where a part's bound `at`, counted over all the arrays, falls in the
// array whose items begin at `start`: rounded up to a multiple of 8 of the
// array, so the two parts that share a bound split each array at the same
// byte of its bitmap, and clamped to the array.
std::int64_t bound_in_array(std::int64_t at, std::int64_t start, std::int64_t length) noexcept {
    if (at <= start) return 0;
    const std::int64_t rounded = (at - start + 7) / 8 * 8;
    return rounded < length ? rounded : length;
}

}  // namespace

namespace {

// Every item of the arrays: by the frame reader when one is given, else
// one `read` call each.
template <class Read>
void check_arrays(std::span<const arrow::ArrowArray* const> arrays, ArrowText layout, std::optional<FrameReader> frames,
                  Read read, std::uint8_t* const* bits, std::optional<std::size_t> threads) noexcept {
    std::int64_t total = 0;
    for (const arrow::ArrowArray* array : arrays) total += array->length;
    split_work(static_cast<std::size_t>(total), 8, threads, ItemHome::buffer,
               [arrays, layout, frames, read, bits](std::size_t, std::size_t begin, std::size_t end) {
                   std::int64_t start = 0;
                   for (std::size_t k = 0; k < arrays.size() && start < static_cast<std::int64_t>(end); ++k) {
                       const std::int64_t length = arrays[k]->length;
                       const std::int64_t first = bound_in_array(static_cast<std::int64_t>(begin), start, length);
                       const std::int64_t last = bound_in_array(static_cast<std::int64_t>(end), start, length);
                       if (first < last) check_range(*arrays[k], layout, frames, read, bits[k], first, last);
                       start += length;
                   }
               });
}

}  // namespace

void check_arrow_text(const arrow::ArrowArray& array, ArrowText layout, TextCheck check, std::uint8_t* bits,
                      std::optional<std::size_t> threads) noexcept {
    const arrow::ArrowArray* arrays[] = {&array};
    check_arrow_texts(arrays, layout, check, &bits, threads);
}

void check_arrow_texts(std::span<const arrow::ArrowArray* const> arrays, ArrowText layout, TextCheck check,
                       std::uint8_t* const* bits, std::optional<std::size_t> threads) noexcept {
    check.visit([=](auto read) { check_arrays(arrays, layout, widest_frame_reader_of(read), read, bits, threads); });
}

void check_arrow_text_with(FrameReader frames, const arrow::ArrowArray& array, ArrowText layout, std::uint8_t* bits,
                           std::optional<std::size_t> threads) noexcept {
    const arrow::ArrowArray* arrays[] = {&array};
    visit_kind(frames.kind(), [&](auto read) { check_arrays(arrays, layout, frames, read, &bits, threads); });
}

std::optional<std::string_view> arrow_text_item(const arrow::ArrowArray& array, ArrowText layout,
                                                std::int64_t index) noexcept {
    const std::int64_t at = array.offset + index;
    if (array.null_count != 0 && !present(static_cast<const std::uint8_t*>(array.buffers[0]), at)) return std::nullopt;
    switch (layout) {
        case ArrowText::utf8: return offsets_item<std::int32_t>(array, at);
        case ArrowText::large_utf8: return offsets_item<std::int64_t>(array, at);
        case ArrowText::utf8_view: return view_item(array, at);
    }
    return std::nullopt;
}

}  // namespace tallador
