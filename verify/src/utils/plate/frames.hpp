// Written plates checked 32 at a time by the frame kernels: each text is
// seen through a frame of 16 bytes that ends with it (utils/frames/block.hpp).
// A frame is tallied, not compacted: each byte is classed (a digit, a
// letter, a removed blank or separator) by two lookups, one by each of its
// nibbles, and the tally counts the letters and the digits, notes a letter
// after a digit and a letter without a digit, and keeps the last two
// letters.  The compact form fits a layout just when the counts are a
// layout's and no letter follows a digit; it has a numeric form just when,
// besides, no letter lacks a digit or, in the layout read by digraph, the
// two letters have a code.  The classes and tables come from the plate's own
// rules (written.hpp, plate.hpp, numeric.hpp, tables.hpp) and are tied to
// them by static_assert.  A frame holding anything else (a byte of no
// class, a character beyond ASCII but "·", U+0085 and U+00A0) is left to
// is_valid_plate_text, which stays the reference.
//
// Frames hold UTF-8 texts, or, made from UCS-4 items, each point narrowed
// to a byte, 0xFF for any above it (point frames, where those three
// characters are a byte each).  The kernels are the portable one
// (frames.cpp) and the AVX2 one (frames_avx2.cpp); the frame entry
// (utils/bulk/frames.hpp) alone picks among them and calls them.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "utils/frames/block.hpp"
#include "utils/plate/written.hpp"

namespace tallador {

// The portable kernel, a frame at a time: frames of UTF-8 texts, and point
// frames (utils/frames/framing.hpp's ucs4_point_frame).
FrameAnswers check_plate_frames_portable(const FrameBlock& block) noexcept;
FrameAnswers check_plate_points_portable(const FrameBlock& block) noexcept;

// The AVX2 kernel's readings, gathered and in place ('U' items as point
// rows; utils/frames/rows_avx2.hpp says what each reads), built where
// TALLADOR_X86_KERNELS is defined and called only once the processor has
// been found to have AVX2.
FrameAnswers check_plate_frames_avx2(const FrameBlock& block) noexcept;
FrameAnswers check_plate_ucs4_avx2(const std::uint32_t* items, std::size_t width) noexcept;
FrameAnswers check_plate_offsets_avx2(const char* data, const std::int32_t* offsets) noexcept;
FrameAnswers check_plate_offsets_avx2(const char* data, const std::int64_t* offsets) noexcept;
FrameAnswers check_plate_views_avx2(const unsigned char* views) noexcept;

namespace detail {

// The classes of a frame's bytes, a bit each.  Each class is a set of bytes
// that their two nibbles decide apart (every byte of some low nibbles and
// some high ones), so that a lookup by each nibble and an "and" class a
// byte.  The letters are not such a set: kLettersRow takes the four rows of
// the ASCII table that hold them, and kNotLetter the bytes of those rows
// that are no letters.
enum PlateByteClass : std::uint8_t {
    kNotLetterEven = 0x01,     // in the letters' rows, no letter, high nibble 4 or 6: "@", "`"
    kNotLetterOdd = 0x02,      // the same, high nibble 5 or 7: "[".."_", "{"..DEL
    kNoDigitEven = 0x04,       // a letter without a digit, high nibble 4 or 6: A E I M N O, either case
    kDigit = 0x08,             // "0".."9"
    kNoDigitOdd = 0x10,        // the same, high nibble 5 or 7: Q U, either case
    kRemovedControl = 0x20,    // the blanks tab..carriage return
    kRemovedPrintable = 0x40,  // " ", "-", "."
    kLettersRow = 0x80,        // 0x40..0x7F: every letter, and the kNotLetter bytes
};
inline constexpr std::uint8_t kNotLetter = kNotLetterEven | kNotLetterOdd;
inline constexpr std::uint8_t kNoDigit = kNoDigitEven | kNoDigitOdd;
// The vector kernel blends by the letters' bit, the top one, and counts
// letters and digits with one shift: 16 a letter, 1 a digit.
static_assert(kLettersRow == 0x80 && kLettersRow >> 3 == 16 && kDigit >> 3 == 1);
inline constexpr std::uint8_t kCounted = (kLettersRow | kDigit) >> 3;

constexpr std::uint8_t plate_byte_class(unsigned char byte) noexcept {
    const char c = static_cast<char>(byte);
    const bool even = (byte >> 4) % 2 == 0;
    const bool letters_row = byte >= 0x40 && byte < 0x80;
    std::uint8_t classes = 0;
    if (is_ascii_digit(c)) classes |= kDigit;
    if (letters_row) classes |= kLettersRow;
    if (letters_row && !is_ascii_letter(c)) classes |= even ? kNotLetterEven : kNotLetterOdd;
    if (is_ascii_letter(c) && letter_digit(c) == '\0') classes |= even ? kNoDigitEven : kNoDigitOdd;
    if (byte < 0x80 && is_removed_ascii(c)) classes |= byte < 0x20 ? kRemovedControl : kRemovedPrintable;
    return static_cast<std::uint8_t>(classes);
}

inline constexpr auto kPlateByteClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (std::size_t byte = 0; byte < classes.size(); ++byte)
        classes[byte] = plate_byte_class(static_cast<unsigned char>(byte));
    return classes;
}();

// Each class by low and by high nibble: a byte's classes are the "and" of
// its two entries.
struct NibbleClasses {
    std::uint8_t low[16];
    std::uint8_t high[16];
};

inline constexpr NibbleClasses kPlateNibbleClasses = [] {
    NibbleClasses nibbles{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
        nibbles.low[byte % 16] |= kPlateByteClasses[byte];
        nibbles.high[byte / 16] |= kPlateByteClasses[byte];
    }
    return nibbles;
}();

static_assert([] {
    for (std::size_t byte = 0; byte < 256; ++byte) {
        if ((kPlateNibbleClasses.low[byte % 16] & kPlateNibbleClasses.high[byte / 16]) != kPlateByteClasses[byte])
            return false;
    }
    return true;
}());

// The characters beyond ASCII that the compact form removes and a frame
// reads: those below U+0100, a byte each in a point frame, and in UTF-8
// kRemovedPointLead then that byte.
inline constexpr unsigned char kRemovedPointLead = 0xC2;

constexpr bool is_removed_point(unsigned char byte) noexcept { return byte >= 0x80 && is_removed_wide(byte); }

static_assert([] {
    for (unsigned point = 0x80; point < 0x100; ++point) {
        char form[4] = {};
        if (!is_removed_point(static_cast<unsigned char>(point))) continue;
        if (encode_code_point(point, form) != 2 || static_cast<unsigned char>(form[0]) != kRemovedPointLead ||
            static_cast<unsigned char>(form[1]) != point) {
            return false;
        }
    }
    return true;
}());

// The removed points by low nibble, for a vector lookup: each entry the
// removed point of that low nibble, or a byte of another low nibble.
inline constexpr auto kRemovedPointOfNibble = [] {
    std::array<std::uint8_t, 16> points{};
    for (std::size_t low = 0; low < points.size(); ++low) points[low] = static_cast<std::uint8_t>(low ^ 1);
    for (unsigned point = 0x80; point < 0x100; ++point) {
        if (is_removed_point(static_cast<unsigned char>(point))) points[point % 16] = static_cast<std::uint8_t>(point);
    }
    return points;
}();

static_assert([] {
    for (unsigned byte = 0; byte < 256; ++byte) {
        if ((kRemovedPointOfNibble[byte % 16] == byte) != is_removed_point(static_cast<unsigned char>(byte)))
            return false;
    }
    return true;
}());

// 16 a letter plus 1 a digit, each layout's: no count passes 16 bytes, and
// a wrap (16 letters) reads as no layout.
constexpr std::uint8_t layout_counts(PpuFormat format) noexcept {
    const std::size_t letters = leading_letters(format);
    return static_cast<std::uint8_t>(16 * letters + format_name(format).size() - letters);
}

inline constexpr auto kLayoutCounts = [] {
    std::array<std::uint8_t, kPpuFormatCount> counts{};
    for (std::size_t at = 0; at < counts.size(); ++at) counts[at] = layout_counts(static_cast<PpuFormat>(at));
    return counts;
}();

// Whether the letters of a layout are read as one digraph: a plate of "A"s,
// a letter with no digit but a digraph with a code, has a numeric form.
constexpr bool reads_digraph(PpuFormat format) noexcept {
    char plate[6] = {};
    const std::size_t size = format_name(format).size();
    for (std::size_t i = 0; i < size; ++i) plate[i] = i < leading_letters(format) ? 'A' : '1';
    return numeric_value(std::string_view(plate, size), format) != kNoNumericForm;
}
static_assert(letter_digit('A') == '\0' && digraph_code('A', 'A') != 0);

// The counts of the one layout read by digraph, of two letters, which are
// the two that a tally keeps.
inline constexpr std::uint8_t kDigraphCounts = [] {
    std::uint8_t counts = 0;
    for (std::size_t at = 0; at < kPpuFormatCount; ++at) {
        if (reads_digraph(static_cast<PpuFormat>(at))) counts = kLayoutCounts[at];
    }
    return counts;
}();
static_assert(kDigraphCounts == 16 * 2 + 4 && [] {
    int read_by_digraph = 0;
    for (std::size_t at = 0; at < kPpuFormatCount; ++at) read_by_digraph += reads_digraph(static_cast<PpuFormat>(at));
    return read_by_digraph == 1;
}());

// DIGRAPH_CODES as bits, for a vector lookup: bit s % 8 of
// kDigraphBits[s / 8][f] is set where the letters of letter_index f and s
// have a code.
inline constexpr auto kDigraphBits = [] {
    std::array<std::array<std::uint8_t, 32>, 4> bits{};
    for (std::size_t first = 0; first < 32; ++first) {
        for (std::size_t second = 0; second < 32; ++second) {
            if (DIGRAPH_CODES[first << 5 | second] != 0)
                bits[second / 8][first] |= static_cast<std::uint8_t>(1u << second % 8);
        }
    }
    return bits;
}();
static_assert([] {
    std::size_t codes = 0;
    for (const auto& group : kDigraphBits) {
        for (const std::uint8_t byte : group) codes += static_cast<std::size_t>(std::popcount(byte));
    }
    return codes == DIGRAPH_TABLE.size();
}());

// What a frame's bytes add up to.
struct PlateTally {
    std::uint8_t counts = 0;     // 16 a byte of the letters' rows plus 1 a digit
    std::uint8_t unclassed = 0;  // bytes of no class, those in front of the text included
    std::uint8_t removed = 0;    // bytes of removed characters beyond ASCII
    std::uint8_t classes = 0;    // every class met
    bool letter_after_digit = false;
    unsigned char first = 0;  // the last two bytes of the letters' rows, in order
    unsigned char second = 0;
};

// The tally of a frame of a text of `size` bytes (kUnframed: of its 16),
// UTF-8 or, where `Points`, a point frame.  The bytes in front of the text
// count as 0, as the vector kernel masks them.
template <bool Points>
constexpr PlateTally tally_plate_frame(const unsigned char* frame, std::size_t size) noexcept {
    PlateTally tally;
    const std::size_t start = size < 16 ? 16 - size : 0;
    tally.unclassed = static_cast<std::uint8_t>(start);
    unsigned char before = 0;
    for (std::size_t j = start; j < 16; ++j) {
        const unsigned char byte = frame[j];
        const std::uint8_t classes = kPlateByteClasses[byte];
        tally.letter_after_digit |= (classes & kLettersRow) != 0 && (tally.classes & kDigit) != 0;
        tally.classes |= classes;
        tally.counts = static_cast<std::uint8_t>(tally.counts + (classes >> 3 & kCounted));
        tally.unclassed += classes == 0;
        if ((classes & kLettersRow) != 0) {
            tally.first = tally.second;
            tally.second = byte;
        }
        const bool point = byte >= 0x80 && kRemovedPointOfNibble[byte % 16] == byte;  // is_removed_point, by one read
        tally.removed += Points ? point : 2 * (point && before == kRemovedPointLead);
        before = byte;
    }
    return tally;
}

struct PlateVerdict {
    bool decided;  // the frame holds nothing but letters, digits and removed characters
    bool valid;    // if so, whether its compact form is a plate with a numeric form
};

// Every byte of a decided frame is classed or of a removed character.
constexpr PlateVerdict plate_verdict(const PlateTally& tally, std::size_t size) noexcept {
    const bool decided =
        size <= 16 && tally.unclassed + size == std::size_t{16} + tally.removed && (tally.classes & kNotLetter) == 0;
    bool counted = false;
    for (const std::uint8_t counts : kLayoutCounts) counted |= tally.counts == counts;
    const bool numeric = tally.counts == kDigraphCounts
                             ? digraph_code(static_cast<char>(tally.first), static_cast<char>(tally.second)) != 0
                             : (tally.classes & kNoDigit) == 0;
    return {decided, counted && !tally.letter_after_digit && numeric};
}

// The verdict of a text of at most 16 bytes framed as a frame kernel sees it.
template <bool Points>
constexpr PlateVerdict plate_text_verdict(std::string_view text) noexcept {
    unsigned char frame[16] = {};
    for (std::size_t i = 0; i < text.size(); ++i) frame[16 - text.size() + i] = static_cast<unsigned char>(text[i]);
    return plate_verdict(tally_plate_frame<Points>(frame, text.size()), text.size());
}

// What the kernels rely on: every compact text of up to seven bytes of "B"
// (a letter with a digit), "a" (one without, lower-case) and "1" is decided
// as classify_trimmed and numeric_value read it; so are texts with removed
// characters and digraphs with and without a code.
constexpr bool tally_reads_as_the_layouts() {
    const auto expected = [](std::string_view compact) {
        const std::optional<PpuFormat> format = classify_trimmed(compact);
        return format && numeric_value(compact, *format) != kNoNumericForm;
    };
    constexpr char kBytes[] = {'B', 'a', '1'};
    for (std::size_t size = 0; size <= 7; ++size) {
        std::size_t texts = 1;
        for (std::size_t i = 0; i < size; ++i) texts *= size < 7 ? 3 : 2;
        for (std::size_t n = 0; n < texts; ++n) {
            char text[7] = {};
            for (std::size_t i = 0, rest = n; i < size; ++i, rest /= (size < 7 ? 3 : 2)) {
                text[i] = size < 7 ? kBytes[rest % 3] : (rest % 2 == 0 ? 'B' : '1');
            }
            const std::string_view compact(text, size);
            const PlateVerdict verdict = plate_text_verdict<false>(compact);
            if (!verdict.decided || verdict.valid != expected(compact)) return false;
        }
    }
    constexpr std::string_view kWritten[][2] = {
        {"BB-1234", "BB1234"},
        {"bb 12.34", "bb1234"},
        {"BB\xC2\xB7"
         "1234",
         "BB1234"},
        {"\tbcd\xC2\xA0"
         "12\r",
         "bcd12"},
        {"QQ-1234", "QQ1234"},
        {"xm1234", "xm1234"},
        {"MM 1234", "MM1234"},
        {"A-A-1-2-3-4", "AA1234"},
    };
    for (const auto& [written, compact] : kWritten) {
        const PlateVerdict verdict = plate_text_verdict<false>(written);
        if (!verdict.decided || verdict.valid != expected(compact)) return false;
    }
    return true;
}
static_assert(tally_reads_as_the_layouts());

}  // namespace detail

}  // namespace tallador
