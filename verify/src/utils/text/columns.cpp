#include "utils/text/columns.hpp"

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

}  // namespace

void check_ucs4_items(const std::uint32_t* items, std::size_t count, std::size_t width, TextCheck check,
                      std::uint8_t* out, char* scratch, std::size_t parts) noexcept {
    split_parts(parts, count, 1, [=](std::size_t part, std::size_t begin, std::size_t end) {
        // Short items are encoded on the part's own stack: parts of one
        // shared block would write into the same cache lines.
        char short_text[4 * kShortUcs4Item];
        char* const text = width <= kShortUcs4Item ? short_text : scratch + part * 4 * width;
        for (std::size_t i = begin; i < end; ++i) {
            const std::optional<std::size_t> size = item_text(items + i * width, width, text);
            out[i] = size && check(std::string_view(text, *size));
        }
    });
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
    if (length <= 12) return std::string_view(reinterpret_cast<const char*>(view + 4), static_cast<std::size_t>(length));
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

template <class Offset>
void check_offsets_range(const arrow::ArrowArray& array, TextCheck check, std::uint8_t* bits, std::int64_t begin,
                         std::int64_t end) noexcept {
    const auto* validity = array.null_count == 0 ? nullptr : static_cast<const std::uint8_t*>(array.buffers[0]);
    write_bits(begin, end, bits, [array, validity, check](std::int64_t i) {
        const std::int64_t index = array.offset + i;
        return present(validity, index) && check(offsets_item<Offset>(array, index));
    });
}

void check_view_range(const arrow::ArrowArray& array, TextCheck check, std::uint8_t* bits, std::int64_t begin,
                      std::int64_t end) noexcept {
    const auto* validity = array.null_count == 0 ? nullptr : static_cast<const std::uint8_t*>(array.buffers[0]);
    write_bits(begin, end, bits, [array, validity, check](std::int64_t i) {
        const std::int64_t index = array.offset + i;
        if (!present(validity, index)) return false;
        const std::optional<std::string_view> item = view_item(array, index);
        return item && check(*item);
    });
}

// Items [begin, end) of `array`, `begin` a multiple of 8.
void check_range(const arrow::ArrowArray& array, ArrowText layout, TextCheck check, std::uint8_t* bits,
                 std::int64_t begin, std::int64_t end) noexcept {
    switch (layout) {
        case ArrowText::utf8: return check_offsets_range<std::int32_t>(array, check, bits, begin, end);
        case ArrowText::large_utf8: return check_offsets_range<std::int64_t>(array, check, bits, begin, end);
        case ArrowText::utf8_view: return check_view_range(array, check, bits, begin, end);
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

void check_arrow_text(const arrow::ArrowArray& array, ArrowText layout, TextCheck check, std::uint8_t* bits,
                      std::optional<std::size_t> threads) noexcept {
    const arrow::ArrowArray* arrays[] = {&array};
    check_arrow_texts(arrays, layout, check, &bits, threads);
}

void check_arrow_texts(std::span<const arrow::ArrowArray* const> arrays, ArrowText layout, TextCheck check,
                       std::uint8_t* const* bits, std::optional<std::size_t> threads) noexcept {
    std::int64_t total = 0;
    for (const arrow::ArrowArray* array : arrays) total += array->length;
    split_work(static_cast<std::size_t>(total), 8, threads, [arrays, layout, check, bits](std::size_t, std::size_t begin, std::size_t end) {
        std::int64_t start = 0;
        for (std::size_t k = 0; k < arrays.size() && start < static_cast<std::int64_t>(end); ++k) {
            const std::int64_t length = arrays[k]->length;
            const std::int64_t first = bound_in_array(static_cast<std::int64_t>(begin), start, length);
            const std::int64_t last = bound_in_array(static_cast<std::int64_t>(end), start, length);
            if (first < last) check_range(*arrays[k], layout, check, bits[k], first, last);
            start += length;
        }
    });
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
