// The search of a text for a byte, eight at a time: the CSV reader's scans
// of short fields, where a call of memchr costs more than the search.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace tallador {

// The high bit of each byte of `word` that is zero, and no other bit: no
// carry crosses from one byte to the next, so every mark is exact.
constexpr std::uint64_t zero_bytes(std::uint64_t word) noexcept {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    return ~(((word & kLow7) + kLow7) | word | kLow7);
}

// The first `c` in [p, end), or `end`.
inline const char* find_byte(const char* p, const char* end, char c) noexcept {
    const std::uint64_t pattern = 0x0101010101010101ull * static_cast<unsigned char>(c);
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (const std::uint64_t marked = zero_bytes(word ^ pattern); marked != 0) {
            const int bit =
                std::endian::native == std::endian::little ? std::countr_zero(marked) : std::countl_zero(marked);
            return p + bit / 8;
        }
    }
    while (p != end && *p != c) ++p;
    return p;
}

}  // namespace tallador
