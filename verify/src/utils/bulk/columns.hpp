// Many texts checked in one pass, as they lie in the buffers of an array:
// fixed-width UCS-4 items (NumPy's 'U' arrays), Arrow string arrays, and
// the code units of one string of any width.  What a text is checked for is
// a TextCheck (text_kind.hpp): the loops are compiled for a kind's plain
// reading, and texts of up to 16 bytes go 32 at a time through the kind's
// frame readings (frames.hpp) where it has them.
// The loops call nothing of the interpreter, so they may run with it let
// go; a large array is split among threads (split_work.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "utils/bulk/arrow_c.hpp"
#include "utils/bulk/frames.hpp"
#include "utils/bulk/text_kind.hpp"
#include "utils/split_work.hpp"
#include "utils/text/utf8.hpp"

namespace tallador {

// Checks `count` items of `width` UCS-4 code points each, in native byte
// order, as NumPy lays out a 'U' array: trailing NULs are padding.  out[i]
// becomes 1 or 0.  The work is split into `parts` parts (a part_count of
// `count`).  Items wider than kShortUcs4Item are encoded into `scratch`,
// which then has room for 4 * width bytes for each part; it is not read
// otherwise.
inline constexpr std::size_t kShortUcs4Item = 64;
void check_ucs4_items(const std::uint32_t* items, std::size_t count, std::size_t width, TextCheck check,
                      std::uint8_t* out, char* scratch, std::size_t parts) noexcept;

// check_ucs4_items for the kind of `frames`, by that reader for items of at
// most 16 points: its answers are those of the widest reader, which
// check_ucs4_items picks for the kind.
void check_ucs4_items_with(FrameReader frames, const std::uint32_t* items, std::size_t count, std::size_t width,
                           std::uint8_t* out, char* scratch, std::size_t parts) noexcept;

// The Arrow string layouts read: "u" (string, 32-bit offsets), "U"
// (large_string, 64-bit offsets) and "vu" (string_view, 16-byte views).
enum class ArrowText { utf8, large_utf8, utf8_view };

// The layout of an Arrow format string, or nullopt for any other type.
std::optional<ArrowText> arrow_text_layout(std::string_view format) noexcept;

// What keeps `array` from being read in `layout`, as an error message, or
// an empty string when nothing does: a negative count, a length and offset
// whose offsets (or views) could not lie in memory, a missing buffer.
// These are the facts that reading relies on; the offsets and views
// themselves are trusted, as Arrow libraries trust one another's.
std::string arrow_text_fault(const arrow::ArrowArray& array, ArrowText layout);

// Checks every item of an `array` without a fault; a null item is not valid.
// The answers are written as a bitmap, least significant bit first, into
// `bits`, which has room for (length + 7) / 8 bytes.  `threads` caps the
// threads used (split_work.hpp), here and below.
void check_arrow_text(const arrow::ArrowArray& array, ArrowText layout, TextCheck check, std::uint8_t* bits,
                      std::optional<std::size_t> threads) noexcept;

// The same for each of the `arrays` (none with a fault) (the chunks of a stream),
// into bits[k] for arrays[k]: their items are shared among the threads as
// one run, so that many short chunks are split as one long array is.
void check_arrow_texts(std::span<const arrow::ArrowArray* const> arrays, ArrowText layout, TextCheck check,
                       std::uint8_t* const* bits, std::optional<std::size_t> threads) noexcept;

// check_arrow_text for the kind of `frames`, by that reader, as
// check_arrow_texts does with the widest one.
void check_arrow_text_with(FrameReader frames, const arrow::ArrowArray& array, ArrowText layout, std::uint8_t* bits,
                           std::optional<std::size_t> threads) noexcept;

// Item `index` of an `array` without a fault: its text, or nullopt for a
// null item and for a view that points at no buffer.
std::optional<std::string_view> arrow_text_item(const arrow::ArrowArray& array, ArrowText layout,
                                                std::int64_t index) noexcept;

}  // namespace tallador
