// Numbers in decimal, written two digits at a time from the last one: the
// one decimal writer of the domain (rows, repr(Ppu)).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tallador {

// The number of decimal digits of `value`, counted by comparisons, which
// do not wait on one another as a chain of divisions would.
constexpr std::size_t decimal_digits(std::uint32_t value) noexcept {
    constexpr std::uint32_t kPowers[] = {10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    std::size_t digits = 1;
    for (const std::uint32_t power : kPowers) digits += value >= power;
    return digits;
}

// "00" to "99", for writing a number two digits at a time.
inline constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Writes the two digits of `pair` (below 100) at `out`.
inline void write_digit_pair(char* out, std::uint32_t pair) noexcept { std::memcpy(out, &kDigitPairs[2 * pair], 2); }

// Writes the decimal digits of `value` so that they end at `end`; returns their start.
inline char* decimal_ending_at(char* end, std::uint32_t value) noexcept {
    for (; value >= 100; value /= 100) {
        end -= 2;
        write_digit_pair(end, value % 100);
    }
    if (value >= 10) {
        end -= 2;
        write_digit_pair(end, value);
    } else {
        *--end = static_cast<char>('0' + value);
    }
    return end;
}

// A number in decimal: its digits, then padding, and their count.
struct DecimalText {
    std::array<char, 10> digits;
    std::uint8_t length;
};

// Writes `value` in decimal into `text` where it lies, the padding left as
// it was: a copy of a DecimalText made on the stack would load its bytes
// wider than they were stored, which the processor cannot forward
// (bench/README.md, "Ppu and the store buffer").
inline void write_decimal_text(DecimalText& text, std::uint32_t value) noexcept {
    text.length = static_cast<std::uint8_t>(decimal_digits(value));
    decimal_ending_at(text.digits.data() + text.length, value);
}

// `value` in decimal.
inline DecimalText decimal_text(std::uint32_t value) noexcept {
    DecimalText text{};
    write_decimal_text(text, value);
    return text;
}

}  // namespace tallador
