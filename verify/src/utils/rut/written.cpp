#include "utils/rut/written.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "utils/rut/look_alikes.hpp"
#include "utils/rut/verifier.hpp"
#include "utils/text/blanks.hpp"
#include "utils/text/clean.hpp"
#include "utils/text/utf8.hpp"

namespace tallador {
namespace {

// ---- characters ------------------------------------------------------------

constexpr bool is_separator(char c) noexcept { return c == ' ' || c == '-' || c == '.'; }

// ---- the reader behind is_valid_rut_text -----------------------------------

// What a character of the text is to the compact form.
constexpr char kRemoved = ' ';   // a separator or its look-alike: removed
constexpr char kBlank = '\t';    // stripped at the ends, fatal between
constexpr char kForeign = '\0';  // kept, and never part of a RUT

constexpr char token_of_ascii(char c) noexcept {
    if (is_separator(c)) return kRemoved;
    if (is_blank_ascii(c)) return kBlank;
    return ascii_upper(c);
}

char token_of(char32_t code) noexcept {
    if (code < 0x80) return token_of_ascii(static_cast<char>(code));
    if (const char ascii = rut_look_alike(code); ascii != '\0') return token_of_ascii(ascii);
    return is_blank(code) ? kBlank : kForeign;
}

// Reads the characters of a text one by one, as their tokens, and says at
// the end whether the compact form is a valid RUT, without building it.
class RutReader {
public:
    // False as soon as the text cannot be a valid RUT.
    bool feed(char token) noexcept {
        if (token == kRemoved) return true;
        if (token == kBlank) {
            gap_ = started_;
            return true;
        }
        if (gap_) return false;  // a blank inside the compact form
        if (!started_) {
            started_ = true;
            if (token == 'C') return after_c_ = true;
        } else if (after_c_) {
            after_c_ = false;
            return token == 'L';  // "CL" is dropped; any other "C" is no digit
        }
        if (saw_k_) return false;                      // "K" ends the RUT
        if (token == '0' && count_ == 0) return true;  // a leading zero counts for nothing
        if (++count_ > 10) return false;
        if (token == 'K') return saw_k_ = true;
        if (token < '0' || token > '9') return false;
        value_ = value_ * 10 + static_cast<std::uint64_t>(token - '0');
        return true;
    }

    bool valid() const noexcept {
        if (after_c_ || count_ < 2) return false;
        const std::uint64_t number = saw_k_ ? value_ : value_ / 10;  // at most nine digits
        const char verifier = saw_k_ ? 'K' : static_cast<char>('0' + value_ % 10);
        return compute_verifier(static_cast<std::uint32_t>(number)) == verifier;
    }

private:
    std::uint64_t value_ = 0;  // the digits read, the verifier's included
    unsigned count_ = 0;       // characters of the compact form after "CL" and the leading zeros
    bool started_ = false;     // a character of the compact form was read
    bool gap_ = false;         // a blank came after it
    bool after_c_ = false;     // the first character was "C"
    bool saw_k_ = false;
};

// ---- the compact form ------------------------------------------------------

// Width of the blank that ends `text`, or 0.  Step 4 meets no separator
// nor look-alike, which steps 1 and 2 removed.
std::size_t trailing_blank(std::string_view text) noexcept {
    if (text.empty()) return 0;
    if (is_blank_ascii(text.back())) return 1;
    for (std::size_t width : {std::size_t{2}, std::size_t{3}}) {
        if (text.size() >= width && blank_length(text.substr(text.size() - width)) == width) return width;
    }
    return 0;
}

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    return out.append("'").append(text).append("'");
}

}  // namespace

char rut_look_alike(char32_t code) noexcept {
    const auto* end = detail::kLookAlikes.end();
    const auto* found = std::lower_bound(detail::kLookAlikes.begin(), end, code,
                                         [](const detail::LookAlike& entry, char32_t key) { return entry.code < key; });
    return found != end && found->code == code ? found->ascii : '\0';
}

bool ends_in_check_character(std::string_view text) noexcept {
    char before = '\0';
    char last = '\0';  // the last two characters but blanks, as ASCII ('\0': one kept as it is)
    for (std::size_t i = 0; i < text.size();) {
        const Decoded decoded = decode_at(text, i);
        i += decoded.width;
        const char ascii = decoded.code < 0x80 ? static_cast<char>(decoded.code) : rut_look_alike(decoded.code);
        if (ascii == ' ' || is_blank(decoded.code)) continue;
        before = last;
        last = ascii;
    }
    return before == '-' && detail::kVerifierOfByte[static_cast<unsigned char>(last)] != '\0';
}

namespace {

// The general reading: blanks, the "CL" prefix and characters outside ASCII.
bool read_rut_text(std::string_view text) noexcept {
    RutReader reader;
    for (std::size_t i = 0; i < text.size();) {
        const Decoded decoded = decode_at(text, i);
        if (!reader.feed(token_of(decoded.code))) return false;
        i += decoded.width;
    }
    return reader.valid();
}

}  // namespace

namespace {

using detail::digit_value;
using detail::kVerifierByWeightedSum;
using detail::kWeights;

}  // namespace

bool detail::is_valid_rut_text_by_bytes(std::string_view text) noexcept {
    // A text of digits and separators, the last of them a digit or "K", is
    // read from the right, so each digit's weight is known when it is read,
    // with one addition a digit; one that holds any other character by the
    // general reader, whose state costs more a byte (bench/README.md).
    const char* const begin = text.data();
    const char* p = begin + text.size();
    while (p != begin && is_separator(p[-1])) --p;
    if (p == begin) return false;
    const char verifier = ascii_upper(*--p);
    if (digit_value(verifier) >= 10 && verifier != 'K') return read_rut_text(text);
    std::uint32_t sum = 0;
    std::size_t digits = 0;
    while (p != begin) {
        const char c = *--p;
        if (const unsigned digit = digit_value(c); digit < 10) {
            if (digits < 9) sum += digit * kWeights[digits++];
            else if (digit != 0) return false;  // beyond nine digits only leading zeros may come
        } else if (!is_separator(c)) {
            return read_rut_text(text);
        }
    }
    return sum != 0 && kVerifierByWeightedSum[sum] == verifier;  // a sum of 0: no digit, or the number 0
}

namespace {

// What an ASCII character becomes in the compact form, separators aside.
constexpr auto kAsciiCompact = [] {
    std::array<char, 128> table{};
    for (std::size_t c = 0; c < table.size(); ++c) table[c] = ascii_upper(c == '`' ? '\'' : static_cast<char>(c));
    return table;
}();

}  // namespace

std::string_view compact_rut_into(std::string_view text, char* out) noexcept {
    // ASCII first, by a loop that writes every byte and moves on past the
    // kept ones: no branch on whether a byte is a separator.
    std::size_t size = 0;
    std::size_t ascii_end = 0;
    for (; ascii_end < text.size(); ++ascii_end) {
        const char c = text[ascii_end];
        if (static_cast<unsigned char>(c) >= 0x80) break;
        out[size] = kAsciiCompact[static_cast<unsigned char>(c)];
        size += !is_separator(c);
    }
    for (std::size_t i = ascii_end; i < text.size();) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) < 0x80) {
            if (!is_separator(c)) out[size++] = ascii_upper(c == '`' ? '\'' : c);
            ++i;
            continue;
        }
        const Decoded decoded = decode_at(text, i);
        if (const char look_alike = rut_look_alike(decoded.code); look_alike != '\0') {
            if (!is_separator(look_alike)) out[size++] = look_alike;  // no look-alike stands for a lower-case letter
        } else {
            std::copy_n(text.data() + i, decoded.width, out + size);
            size += decoded.width;
        }
        i += decoded.width;
    }
    std::string_view compact(out, size);
    // Most texts have a digit or a letter at each end: two byte tests.
    if (compact.empty() || !detail::is_printable_ascii(compact.front()) ||
        !detail::is_printable_ascii(compact.back())) {
        for (std::size_t width; (width = blank_length(compact)) != 0;) compact.remove_prefix(width);
        for (std::size_t width; (width = trailing_blank(compact)) != 0;) compact.remove_suffix(width);
    }
    if (compact.starts_with("CL")) compact.remove_prefix(2);
    return compact;
}

std::string compact_rut(std::string_view text) {
    std::string buffer(text.size(), '\0');
    return std::string(compact_rut_into(text, buffer.data()));
}

namespace {

// Whether a compact form is, leading zeros aside, two to ten ASCII
// characters, all digits but the last, which is their verifier: the quick
// test of a valid one.  The canonical form of the number 0 is its verifier
// alone, and so too short.
bool is_valid_compact(std::string_view compact) noexcept {
    const std::string_view canonical = compact.empty() ? compact : canonical_of_compact(compact);
    if (canonical.size() < 2 || canonical.size() > 10) return false;
    std::uint32_t sum = 0;
    for (std::size_t rank = 0; rank + 1 < canonical.size(); ++rank) {
        const unsigned digit = digit_value(canonical[canonical.size() - 2 - rank]);
        if (digit >= 10) return false;
        sum += digit * kWeights[rank];
    }
    return kVerifierByWeightedSum[sum] == canonical.back();
}

// The characters of a compact form of `length` characters that its length
// is judged by: the leading zeros do not count, but a number of zeros alone
// counts as one digit, so that "000-0" is refused as the number 0.
std::size_t counted_length(std::string_view compact, std::size_t length) noexcept {
    if (length < 2) return length;
    return std::max<std::size_t>(2, character_count(canonical_of_compact(compact)));
}

}  // namespace

Outcome<bool, RutError> check_compact_rut(std::string_view compact) {
    if (is_valid_compact(compact)) [[likely]]
        return true;
    const std::size_t all = character_count(compact);
    if (all == 0) return RutError{RutError::Kind::InvalidLength, "the text holds no RUT"};
    const std::size_t length = counted_length(compact, all);
    if (length < 2 || length > 10) {
        return RutError{.kind = RutError::Kind::InvalidLength,
                        .message = "a RUT is 1 to 9 digits and a check character, but " + quoted(compact) + " has " +
                                   std::to_string(length) + (length == 1 ? " character" : " characters") +
                                   (length == all ? "" : " after its leading zeros"),
                        .length = length};
    }
    const std::size_t last = offset_from_end(compact, 1);
    const std::string_view number = compact.substr(0, last);
    const std::string_view given = compact.substr(last);
    const auto* stray = std::find_if(number.begin(), number.end(), [](char c) { return c < '0' || c > '9'; });
    if (stray != number.end()) {
        const auto at = static_cast<std::size_t>(stray - number.begin());
        const std::string_view character = number.substr(at, decode_at(number, at).width);
        return RutError{.kind = RutError::Kind::InvalidFormat,
                        .message = "the number of a RUT is made of digits, but " + quoted(compact) + " holds " +
                                   quoted(character),
                        .character = std::string(character)};
    }
    std::uint32_t value = 0;  // at most nine digits after the zeros
    for (const char c : number) value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value == 0) {
        return RutError{.kind = RutError::Kind::InvalidFormat,
                        .message = "a RUT's number is at least 1, but the number of " + quoted(compact) + " is 0"};
    }
    const char verifier = compute_verifier(value);
    if (given.size() != 1 || given[0] != verifier) {
        return RutError{.kind = RutError::Kind::InvalidChecksum,
                        .message = "the check character of " + std::to_string(value) + " is " + quoted({&verifier, 1}) +
                                   ", not " + quoted(given),
                        .number = value,
                        .expected = verifier,
                        .given = std::string(given)};
    }
    return true;
}

std::string_view written_compact(std::string_view compact) noexcept {
    const bool stdnum_length = compact.size() == 8 || compact.size() == 9;  // a valid one is ASCII
    return !stdnum_length && is_valid_compact(compact) ? canonical_of_compact(compact) : compact;
}

Outcome<std::string, RutError> format_compact_rut(std::string_view compact) {
    if (compact.empty()) return RutError{RutError::Kind::InvalidLength, "the text holds no RUT"};
    const std::size_t last = offset_from_end(compact, 1);
    const std::string_view number = compact.substr(0, last);
    const std::size_t characters = character_count(number);
    const DotGroups dots = dot_groups(characters);
    const std::size_t middle = offset_from_end(number, characters - dots.head);
    const std::size_t tail = offset_from_end(number, characters - dots.middle);
    std::string written;
    written.reserve(compact.size() + 3);
    for (const std::string_view group :
         {number.substr(0, middle), number.substr(middle, tail - middle), number.substr(tail)}) {
        if (group.empty()) continue;
        if (!written.empty()) written += '.';
        written += group;
    }
    return written.append("-").append(compact.substr(last));
}

std::size_t format_compact_ascii_into(std::string_view compact, char* out) noexcept {
    const std::size_t digits = compact.size() - 1;
    if (digits >= 7 && digits <= 9) [[likely]] {
        // Two dots: copies of fixed sizes, which need no call; the head of
        // 1 to 3 digits as 4 bytes that the dot and the groups overwrite.
        const std::size_t head = digits - 6;
        std::memcpy(out, compact.data(), 4);
        out[head] = '.';
        std::memcpy(out + head + 1, compact.data() + head, 3);
        out[head + 4] = '.';
        std::memcpy(out + head + 5, compact.data() + head + 3, 3);
        out[head + 8] = '-';
        out[head + 9] = compact[digits];
        return head + 10;
    }
    const DotGroups dots = dot_groups(digits);
    char* p = out;
    std::size_t from = 0;
    for (const std::size_t end : {dots.head, dots.middle, digits}) {
        if (end == from) continue;
        if (p != out) *p++ = '.';
        p = std::copy(compact.data() + from, compact.data() + end, p);
        from = end;
    }
    *p++ = '-';
    *p++ = compact.back();
    return static_cast<std::size_t>(p - out);
}

namespace {

// One cycle of the weights, by rank.
constexpr auto kCycleWeights = [] {
    std::array<std::uint8_t, kWeightCycle> weights{};
    for (std::size_t rank = 0; rank < weights.size(); ++rank)
        weights[rank] = static_cast<std::uint8_t>(verifier_weight(rank));
    return weights;
}();

}  // namespace

Outcome<char, RutError> rut_check_digit(std::string_view digits) {
    // A sum of 64 bits cannot overflow, so the modulus is taken once; the
    // rank is kept within one cycle, so that its weight is a table read.
    std::uint64_t sum = 0;
    for (std::size_t i = digits.size(), rank = 0; i-- > 0; rank = rank + 1 == kWeightCycle ? 0 : rank + 1) {
        const char c = digits[i];
        if (digit_value(c) >= 10) [[unlikely]] {
            const auto first = std::find_if(digits.begin(), digits.end(), [](char d) { return d < '0' || d > '9'; });
            const auto at = static_cast<std::size_t>(first - digits.begin());
            const std::string_view character = digits.substr(at, decode_at(digits, at).width);
            return RutError{.kind = RutError::Kind::InvalidFormat,
                            .message =
                                "the number must be given as digits only, but " + quoted(character) + " is not a digit",
                            .character = std::string(character)};
        }
        sum += digit_value(c) * kCycleWeights[rank];
    }
    return verifier_of_sum(sum);
}

}  // namespace tallador
