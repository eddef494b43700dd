// Written RUTs, as people type them: "12.345.678-5", "12345678-5",
// "12 345 678-5", "CL12345678-5", "12345678‐5" (a Unicode hyphen).
//
// A text is read through its compact form, the one python-stdnum's
// stdnum.cl.rut gives:
//   1. look-alike characters are replaced by ASCII (rut_look_alikes.hpp),
//   2. " ", "-" and "." are removed,
//   3. the text is upper-cased,
//   4. blanks (str.isspace) are stripped from both ends,
//   5. a leading "CL" is dropped.
// The compact form's last character is the verifier and the rest the
// correlative number: one to nine ASCII digits.  Text is UTF-8; lengths of
// compact forms are counted in characters, as Python counts them.
//
// Step 3 upper-cases ASCII letters only; the frame applies str.upper to the
// rare compact form that keeps a non-ASCII character.  That order gives the
// same text: no character's upper case is or holds a blank, and none begins
// with "C" or "L", so steps 4 and 5 cut the same characters either way.  No
// character outside ASCII has an upper case made of digits or "K" either, so
// whether a text is valid never depends on it.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "utils/byte_order.hpp"
#include "utils/outcome.hpp"
#include "utils/rut/verifier.hpp"
#include "utils/text/utf8.hpp"

namespace tallador {

namespace detail {

// The weights of the number's digits from the last one (verifier_weight); a
// tenth digit makes the compact form too long.
inline constexpr auto kWeights = [] {
    std::array<std::uint8_t, 9> weights{};
    for (std::size_t rank = 0; rank < weights.size(); ++rank)
        weights[rank] = static_cast<std::uint8_t>(verifier_weight(rank));
    return weights;
}();

// The verifier by the weighted sum of at most nine digits (at most 9 * 36),
// with no modulus to take.
inline constexpr auto kVerifierByWeightedSum = [] {
    std::array<char, 9 * 36 + 1> table{};
    for (std::size_t sum = 0; sum < table.size(); ++sum) table[sum] = verifier_of_sum(sum);
    return table;
}();

// The verifier that a last byte stands for ("k" for "K"), or '\0': one read
// where the tests of a digit, "K" and "k" took five instructions.
inline constexpr auto kVerifierOfByte = [] {
    std::array<char, 256> table{};
    for (char c = '0'; c <= '9'; ++c) table[static_cast<unsigned char>(c)] = c;
    table['K'] = table['k'] = 'K';
    return table;
}();

constexpr unsigned digit_value(char c) noexcept {
    return static_cast<unsigned char>(c) - unsigned{'0'};  // below 10 for a digit only
}

// The reading of the usual ways of writing a RUT of 6 to 9 digits as
// whole words.  The text of 8 to 13 bytes is seen through a frame of 16
// bytes that ends with it (two little-endian 8-byte loads: the last 8 bytes,
// and the first ones shifted into place), so the verifier is at byte 15 and
// each layout puts the number's digits at fixed bytes:
//   dotted   "12.345.678-5"   "-" at 14, "." at 10 and 6
//   hyphen   "12345678-5"     "-" at 14
//   plain    "123456785"
// For a layout and a length, word_layout gives the bytes that must be
// digits and each digit's weight; the weighted sum is then three
// multiplications (the digits of the high word's even and odd bytes in
// 16-bit lanes, and the low word's at most four in bytes, against the
// weights in reverse, so the top lane gathers the sum).
enum class Layout : std::uint8_t { dotted, hyphen, plain };

inline constexpr std::size_t kShortestWord = 8;
inline constexpr std::size_t kLongestWord = 13;
inline constexpr std::uint64_t kZeros = 0x3030303030303030;  // eight "0"

struct WordLayout {
    std::uint64_t digits[2];     // 0xFF at the bytes of digits, low and high word
    std::uint64_t low_weights;   // the low word's weights, reversed in bytes
    std::uint64_t even_weights;  // the high word's weights of even and odd bytes, reversed in 16-bit lanes
    std::uint64_t odd_weights;
    bool fits;  // the layout has this length
};

constexpr bool is_layout_separator(Layout layout, int byte) {
    return (layout != Layout::plain && byte == 14) || (layout == Layout::dotted && (byte == 10 || byte == 6));
}

// The rank of the digit at frame byte `byte` of `layout` at `length`, from
// the last digit (0), or -1 where there is no digit.
constexpr int rank_at(Layout layout, std::size_t length, int byte) {
    if (byte >= 15 || byte < 16 - static_cast<int>(length) || is_layout_separator(layout, byte)) return -1;
    int rank = 0;
    for (int b = 14; b > byte; --b) rank += !is_layout_separator(layout, b);
    return rank;
}

constexpr WordLayout word_layout(Layout layout, std::size_t length) {
    WordLayout result{};
    for (int byte = 0; byte < 16; ++byte) {
        const int rank = rank_at(layout, length, byte);
        if (rank < 0) continue;
        if (rank > 8) return result;  // ten digits: the layout does not have this length
        const int word = byte / 8, lane = byte % 8;
        result.digits[word] |= std::uint64_t{0xFF} << (8 * lane);
        const std::uint64_t weight = kWeights[rank];
        if (word == 0) {
            // A digit in byte k meets the weight in byte 7 - k, and their product lands in byte 7.
            result.low_weights |= weight << (8 * (7 - lane));
        } else {
            // A digit in 16-bit lane k meets the weight in lane 3 - k, and their product lands in lane 3.
            (lane % 2 == 0 ? result.even_weights : result.odd_weights) |= weight << (16 * (3 - lane / 2));
        }
    }
    // The dotted layout has a digit before its first dot.
    result.fits = layout != Layout::dotted || length >= 11;
    return result;
}

// The digit values at the bytes of `mask` (0xFF bytes) of `word`, and in
// `stray` a high bit set in a byte of the mask that holds no digit.  A byte
// xor "0" is below 10 for a digit only: adding 0x76 sets its high bit from
// 10 on, and from 0x80 on it is set already (a carry out of such a byte
// spoils only a byte above it, and the word is refused all the same).
constexpr std::uint64_t digit_values(std::uint64_t word, std::uint64_t mask, std::uint64_t& stray) noexcept {
    const std::uint64_t values = (word ^ kZeros) & mask;
    stray |= (values | (values + (mask & 0x7676767676767676))) & 0x8080808080808080;
    return values;
}

// The weighted sum of the digit values of `digits` (a byte each), in
// 16-bit lanes: a byte of the product could not hold the sum of seven.
constexpr std::uint32_t weighted_sum(std::uint64_t digits, std::uint64_t even_weights,
                                     std::uint64_t odd_weights) noexcept {
    constexpr std::uint64_t kEven = 0x00FF00FF00FF00FF;
    return static_cast<std::uint32_t>(((digits & kEven) * even_weights) >> 48) +
           static_cast<std::uint32_t>((((digits >> 8) & kEven) * odd_weights) >> 48);
}

// The same for the low word, which holds at most four digits: every byte
// of the product sums at most four products of at most 9 * 7, so none
// carries, and one multiplication does.
constexpr std::uint32_t low_weighted_sum(std::uint64_t digits, std::uint64_t weights) noexcept {
    return static_cast<std::uint32_t>((digits * weights) >> 56);
}

// The weighted sum of the number's digits of a text of `size` bytes in
// `layout`, or -1 if the text is not in that layout.  One instance for each
// layout and length, so the masks, the weights and the shift are constants
// of the code.
template <Layout layout, std::size_t size>
[[gnu::always_inline]] inline int layout_sum(const char* p) noexcept {
    constexpr WordLayout word = word_layout(layout, size);
    if constexpr (!word.fits) {
        return -1;
    } else {
        const std::uint64_t high = load_little_endian(p + size - 8);
        const std::uint64_t low = size > 8 ? load_little_endian(p) << (8 * (16 - size) % 64) : 0;
        std::uint64_t stray = 0;
        const std::uint64_t high_digits = digit_values(high, word.digits[1], stray);
        const std::uint64_t low_digits = digit_values(low, word.digits[0], stray);
        if (stray != 0) return -1;
        static_assert(std::popcount(word.digits[0]) <= 4 * 8);
        return static_cast<int>(weighted_sum(high_digits, word.even_weights, word.odd_weights) +
                                low_weighted_sum(low_digits, word.low_weights));
    }
}

template <Layout layout>
[[gnu::always_inline]] inline int layout_sum(const char* p, std::size_t size) noexcept {
    switch (size) {
        case 8: return layout_sum<layout, 8>(p);
        case 9: return layout_sum<layout, 9>(p);
        case 10: return layout_sum<layout, 10>(p);
        case 11: return layout_sum<layout, 11>(p);
        case 12: return layout_sum<layout, 12>(p);
        case 13: return layout_sum<layout, 13>(p);
        default: return -1;
    }
}

// A text of 8 to 13 bytes as read in its usual layout: the weighted sum of
// its number's digits (-1 if it is in none), the layout and the verifier
// its last byte stands for.
struct UsualReading {
    int sum;
    Layout layout;
    char verifier;

    bool valid() const noexcept {
        return sum > 0 &&
               kVerifierByWeightedSum[static_cast<std::size_t>(sum)] == verifier;  // a sum of 0: the number 0
    }
};

[[gnu::always_inline]] inline UsualReading read_usual(const char* p, std::size_t size) noexcept {
    const char verifier = kVerifierOfByte[static_cast<unsigned char>(p[size - 1])];
    if (verifier == '\0') return {-1, Layout::plain, verifier};
    if (p[size - 2] != '-') return {layout_sum<Layout::plain>(p, size), Layout::plain, verifier};
    if (size >= 11 && p[size - 6] == '.' && p[size - 10] == '.') {
        return {layout_sum<Layout::dotted>(p, size), Layout::dotted, verifier};
    }
    return {layout_sum<Layout::hyphen>(p, size), Layout::hyphen, verifier};
}

// 1 if the text of 8 to 13 bytes is valid in one of the layouts, 0 if it
// is not, -1 if it is in none of them.
[[gnu::always_inline]] inline int read_usual_layout(const char* p, std::size_t size) noexcept {
    const UsualReading reading = read_usual(p, size);
    return reading.sum < 0 ? -1 : reading.valid();
}

// The compact form of a text of `size` bytes read in its usual layout: its
// number's digits, where the layout puts them, and the verifier.  Returns
// its size, at most 10.
[[gnu::always_inline]] inline std::size_t usual_compact_into(const char* p, std::size_t size,
                                                             const UsualReading& reading, char* out) noexcept {
    // Copies of fixed sizes, which need no call: 6 to 9 digits as two
    // overlapping words or halves, a dotted head of 1 to 3 as 4 bytes that
    // the groups after it overwrite.
    std::size_t digits = size - 1;
    switch (reading.layout) {
        case Layout::hyphen: --digits; [[fallthrough]];
        case Layout::plain:
            if (digits >= 8) {
                std::memcpy(out, p, 8);
                std::memcpy(out + digits - 8, p + digits - 8, 8);
            } else {
                std::memcpy(out, p, 4);
                std::memcpy(out + digits - 4, p + digits - 4, 4);
            }
            break;
        case Layout::dotted: {
            const std::size_t head = size - 10;  // "12.345.678-5": the digits before the first dot
            std::memcpy(out, p, 4);
            std::memcpy(out + head, p + head + 1, 3);
            std::memcpy(out + head + 3, p + head + 5, 3);
            digits = head + 6;
            break;
        }
    }
    out[digits] = reading.verifier;
    return digits + 1;
}

// The weights of eight digits in a word, the last at byte 7, in 16-bit
// lanes as weighted_sum takes them: byte b has rank 7 - b, and its weight
// meets it in lane 3 - b / 2.
struct WordWeights {
    std::uint64_t even;
    std::uint64_t odd;
};

inline constexpr WordWeights kEightDigitWeights = [] {
    WordWeights weights{};
    for (int byte = 0; byte < 8; ++byte) {
        (byte % 2 == 0 ? weights.even : weights.odd) |= std::uint64_t{kWeights[7 - byte]} << (16 * (3 - byte / 2));
    }
    return weights;
}();

// The verifier of eight or nine ASCII digits, or '\0' if one is not a
// digit: the last eight as one word.
inline char check_digit_by_words(std::string_view digits) noexcept {
    std::uint64_t stray = 0;
    const std::uint64_t values =
        digit_values(load_little_endian(digits.data() + digits.size() - 8), ~std::uint64_t{0}, stray);
    std::uint32_t sum = weighted_sum(values, kEightDigitWeights.even, kEightDigitWeights.odd);
    if (digits.size() == 9) {
        const unsigned first = digit_value(digits[0]);
        stray |= first >= 10;
        sum += first * kWeights[8];
    }
    return stray != 0 ? '\0' : kVerifierByWeightedSum[sum];
}

// The reading of any other text, out of line.
bool is_valid_rut_text_by_bytes(std::string_view text) noexcept;

}  // namespace detail

struct RutError {
    enum class Kind { InvalidFormat, InvalidLength, InvalidChecksum };

    Kind kind;
    std::string message;
    // The facts of the message, for a message in another language.
    std::size_t length = 0;    // InvalidLength: characters of the compact form after its leading zeros
    std::string character{};   // InvalidFormat: the first character out of place (UTF-8), empty for the number 0
    std::uint32_t number = 0;  // InvalidChecksum: the number,
    char expected = '\0';      // its check character,
    std::string given{};       // and the one given (UTF-8)
};

// The ASCII character that look-alike character `code` is replaced by, or
// '\0' if the cleaning keeps it.
char rut_look_alike(char32_t code) noexcept;

// Whether `text` ends in a check character after a hyphen, blanks aside
// and look-alikes read as the cleaning reads them ("12.345.678-5",
// "6 - k"): a whole RUT, whose compact form would read its check
// character as one more digit of the number.
bool ends_in_check_character(std::string_view text) noexcept;

// Whether `text` is a valid written RUT: its compact form is one to nine
// ASCII digits, after any number of leading zeros, of a number of at least
// 1, and their verifier.  Allocation-free.  Always inline, so
// that a call of the usual layouts is a few word operations with no call
// (bench/README.md).
[[gnu::always_inline]] inline bool is_valid_rut_text(std::string_view text) noexcept {
    if (text.size() - detail::kShortestWord <= detail::kLongestWord - detail::kShortestWord) [[likely]] {
        if (const int valid = detail::read_usual_layout(text.data(), text.size()); valid >= 0) return valid != 0;
    }
    return detail::is_valid_rut_text_by_bytes(text);
}

// The compact form of a text in one of the usual layouts of at most nine
// digits ("12.345.678-5", "12345678-5", "123456785", a verifier "k" or "K"),
// as compact_rut_into writes it, into `out`, which has room for 10 bytes,
// and whether it is a valid RUT; a size of 0 for any other text.  Inline
// and allocation-free: the fast path of the str -> str calls.
struct UsualCompact {
    std::size_t size;
    bool valid;
};

[[gnu::always_inline]] inline UsualCompact usual_compact_rut_into(std::string_view text, char* out) noexcept {
    if (text.size() - detail::kShortestWord <= detail::kLongestWord - detail::kShortestWord) [[likely]] {
        const detail::UsualReading reading = detail::read_usual(text.data(), text.size());
        if (reading.sum >= 0)
            return {detail::usual_compact_into(text.data(), text.size(), reading, out), reading.valid()};
    }
    return {0, false};
}

// The compact form of `text` (steps 1 to 5, ASCII upper-casing), written
// into `out`, which has room for text.size() bytes: the form is never
// longer than the text.  Returns the view of `out` that holds it.
std::string_view compact_rut_into(std::string_view text, char* out) noexcept;

// The same as a string.
std::string compact_rut(std::string_view text);

// Whether the compact form `compact` is a valid RUT by tallador's rule: two
// to ten characters once the number's leading zeros are set aside (fixed-width
// files pad it with them), all ASCII digits but the last, which is the
// verifier of the number they spell, a number of at least 1.  Errors, tested
// in this order: InvalidLength, InvalidFormat (a non-digit, then the number
// 0), InvalidChecksum.
Outcome<bool, RutError> check_compact_rut(std::string_view compact);

// The canonical form of a compact form that check_compact_rut accepts: the
// number without its leading zeros, then the verifier ("0123456785" gives
// "123456785"), so that every spelling of one RUT is stored alike.
constexpr std::string_view canonical_of_compact(std::string_view compact) noexcept {
    const std::size_t first = compact.find_first_not_of('0');
    return compact.substr(first < compact.size() - 1 ? first : compact.size() - 1);
}

// The compact form that the written form of a text is made of: the
// canonical form of a valid RUT whose compact form is not the 8 or 9
// characters that python-stdnum's validate takes ("0123456785" gives
// "123456785"), otherwise the compact form itself, as stdnum writes it.
std::string_view written_compact(std::string_view compact) noexcept;

// Where the written form puts its dots in a number of `digits` characters:
// after the first `head` and after the first `middle`, so that the last two
// groups are of three and all that is left stays whole in front, as stdnum
// writes it (no dot where a count is 0).
struct DotGroups {
    std::size_t head;
    std::size_t middle;
};

constexpr DotGroups dot_groups(std::size_t digits) noexcept {
    return {digits > 6 ? digits - 6 : 0, digits > 3 ? digits - 3 : 0};
}

// The written form of a compact form: the number grouped by dots in threes
// from the right (all that is left of the last two groups stays in front,
// as stdnum writes it), a hyphen, and the verifier: "12.345.678-5",
// "72.041-0", "-5" for a single character.  InvalidLength if it is empty.
Outcome<std::string, RutError> format_compact_rut(std::string_view compact);

// The size of the written form of a compact form of `size` ASCII
// characters, at least one: its dots, a hyphen and the verifier.
constexpr std::size_t written_ascii_size(std::size_t size) noexcept {
    const DotGroups dots = dot_groups(size - 1);
    return size + 1 + (dots.head != 0) + (dots.middle != 0);
}

// The same for a compact form of ASCII characters, at least one, written
// into `out`, which has room for written_ascii_size(compact.size()) bytes.
// Returns the size written, that one.
std::size_t format_compact_ascii_into(std::string_view compact, char* out) noexcept;

// The verifier of at most nine ASCII digits (none gives "0"), as
// rut_check_digit gives it, or '\0' for any other text: one table read a
// digit, with no modulus and no error to make.
[[gnu::always_inline]] inline char short_check_digit(std::string_view digits) noexcept {
    if (digits.size() > detail::kWeights.size()) return '\0';
    if (digits.size() >= 8) [[likely]]
        return detail::check_digit_by_words(digits);
    unsigned sum = 0;
    bool stray = false;
    for (std::size_t rank = 0; rank < digits.size(); ++rank) {
        const unsigned digit = detail::digit_value(digits[digits.size() - 1 - rank]);
        stray |= digit >= 10;
        sum += digit * detail::kWeights[rank];
    }
    return stray ? '\0' : detail::kVerifierByWeightedSum[sum];
}

// The verifier of a number given as ASCII digits, any number of them (none
// gives "0"), or InvalidFormat naming the first character that is not one.
Outcome<char, RutError> rut_check_digit(std::string_view digits);

}  // namespace tallador
