#include "utils/bulk/numpy_strings.hpp"

#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "utils/bulk/frames.hpp"
#include "utils/split_work.hpp"

namespace tallador::numpy {

namespace {

// NumPy's own limit on dimensions (NPY_MAXDIMS).
constexpr std::size_t kMaxDimensions = 64;

// A walk over the items in C order from a flat index: the multi-index is
// found once by division, then stepped like an odometer.
class ItemWalk {
public:
    ItemWalk(const StridedItems& items, std::size_t flat) noexcept : items_(items) {
        for (std::size_t d = items.shape.size(); d-- > 0;) {
            const auto length = static_cast<std::size_t>(items.shape[d]);
            index_[d] = static_cast<std::ptrdiff_t>(flat % length);
            flat /= length;
            at_ += index_[d] * items.strides[d];
        }
    }
    std::ptrdiff_t offset() const noexcept { return at_; }
    const char* item() const noexcept { return items_.data + at_; }
    void next() noexcept {
        for (std::size_t d = items_.shape.size(); d-- > 0;) {
            at_ += items_.strides[d];
            if (++index_[d] < items_.shape[d]) return;
            at_ -= index_[d] * items_.strides[d];
            index_[d] = 0;
        }
    }

private:
    StridedItems items_;
    std::array<std::ptrdiff_t, kMaxDimensions> index_{};
    std::ptrdiff_t at_ = 0;
};

std::optional<std::string_view> unpacked(const char* item, LoadString load, StringAllocator* allocator) noexcept {
    StaticString text{};
    if (load(allocator, reinterpret_cast<const PackedString*>(item), &text) != 0) return std::nullopt;
    return std::string_view(text.buf, text.size);
}

template <class Read>
bool check_one(const char* item, LoadString load, StringAllocator* allocator, Read read) noexcept {
    const std::optional<std::string_view> text = unpacked(item, load, allocator);
    return text && read(*text);
}

// The one stride of an array whose items follow each other evenly in C
// order (every 1-D array, and any C-contiguous one), else nullopt.  A
// dimension of length 1 has no say in where the items lie.
std::optional<std::ptrdiff_t> even_stride(const StridedItems& items) noexcept {
    std::optional<std::ptrdiff_t> inner;  // of the innermost dimension seen so far
    std::ptrdiff_t span = 0;              // its stride times its length
    for (std::size_t d = items.shape.size(); d-- > 0;) {
        if (items.shape[d] == 1) continue;
        if (inner && items.strides[d] != span) return std::nullopt;
        if (!inner) inner = items.strides[d];
        span = items.strides[d] * items.shape[d];
    }
    return inner.value_or(0);
}

// Items by the frame reader, each unpacked into its frame; one that no
// frame decides (missing, unreadable, longer) is read again by check_one.
template <class Item, class Read>
void check_packed_frames(FrameReader frames, std::size_t count, Item&& item, LoadString load,
                         StringAllocator* allocator, Read read, std::uint8_t* out,
                         std::optional<std::size_t> threads) noexcept {
    split_work(count, 1, threads, ItemHome::buffer, [=](std::size_t, std::size_t begin, std::size_t end) {
        check_frame_blocks(
            frames, begin, end,
            [=](std::size_t i, unsigned char* frame) {
                StaticString text{};
                if (load(allocator, reinterpret_cast<const PackedString*>(item(i)), &text) != 0) {
                    std::memset(frame, 0, 16);
                    return kUnframed;
                }
                return text_frame(text.buf, text.size, frame);
            },
            [=](std::size_t i) { return check_one(item(i), load, allocator, read); },
            [out](std::size_t base, std::size_t n, std::uint32_t valid) { write_answer_bytes(valid, n, out + base); });
    });
}

// The items by `read`; those of an even stride through the frame reader of
// its kind, where it has one.
template <class Read>
void check_packed(const PackedStrings& strings, std::size_t count, Read read, std::uint8_t* out,
                  std::optional<std::size_t> threads) noexcept {
    const auto [items, load, allocator] = strings;
    if (const std::optional<std::ptrdiff_t> even = even_stride(items)) {
        const std::ptrdiff_t stride = *even;
        const auto item = [=](std::size_t i) { return items.data + static_cast<std::ptrdiff_t>(i) * stride; };
        if constexpr (kReadsFrames<Read>) {
            // Present for a kind with frame kernels.
            check_packed_frames(*widest_frame_reader_of(read), count, item, load, allocator, read, out, threads);
        } else {
            split_work(count, 1, threads, ItemHome::buffer, [=](std::size_t, std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) out[i] = check_one(item(i), load, allocator, read);
            });
        }
        return;
    }
    split_work(count, 1, threads, ItemHome::buffer, [=](std::size_t, std::size_t begin, std::size_t end) {
        ItemWalk walk(items, begin);
        for (std::size_t i = begin; i < end; ++i, walk.next()) out[i] = check_one(walk.item(), load, allocator, read);
    });
}

}  // namespace

std::size_t item_count(const StridedItems& items) noexcept {
    std::size_t count = 1;
    for (const std::ptrdiff_t length : items.shape) count *= static_cast<std::size_t>(length);
    return count;
}

void check_packed_strings(const PackedStrings& strings, TextCheck check, std::uint8_t* out,
                          std::optional<std::size_t> threads) noexcept {
    const std::size_t count = item_count(strings.items);
    if (count == 0) return;  // a dimension of length 0: nothing to read, and no index to find by division
    if (strings.items.shape.size() > kMaxDimensions) {  // more than NumPy makes: nothing read
        std::memset(out, 0, count);
        return;
    }
    check.visit([&](auto read) { check_packed(strings, count, read, out, threads); });
}

namespace {

std::optional<std::string_view> read_packed_string(const void* source, std::size_t index) noexcept {
    const auto& strings = *static_cast<const PackedStrings*>(source);
    const std::optional<std::ptrdiff_t> even = even_stride(strings.items);
    const std::ptrdiff_t offset =
        even ? static_cast<std::ptrdiff_t>(index) * *even : ItemWalk(strings.items, index).offset();
    return unpacked(strings.items.data + offset, strings.load, strings.allocator);
}

}  // namespace

TextSource packed_string_source(const PackedStrings& strings) noexcept {
    const std::size_t count = strings.items.shape.size() > kMaxDimensions ? 0 : item_count(strings.items);
    return {.items = &strings, .read = &read_packed_string, .count = count};
}

}  // namespace tallador::numpy
