// Words of text bytes in little-endian order on every processor: the word
// readings of text (written RUTs, their frames, the answer bytes) count
// byte k of a text as bits 8k to 8k + 7 of a word, so a big-endian
// processor swaps the bytes at each load and store, and a little-endian one
// does nothing.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace tallador {

// `word` between the host's order and little-endian, either way.
constexpr std::uint64_t little_endian(std::uint64_t word) noexcept {
    if constexpr (std::endian::native == std::endian::big) return __builtin_bswap64(word);
    return word;
}

// The eight bytes at `p` as a word, byte k at bits 8k to 8k + 7.
inline std::uint64_t load_little_endian(const void* p) noexcept {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return little_endian(word);
}

// The four bytes at `p` as a word, byte k at bits 8k to 8k + 7.
inline std::uint32_t load_little_endian_32(const void* p) noexcept {
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) return __builtin_bswap32(word);
    return word;
}

// Writes `word` at `p`, bits 8k to 8k + 7 as byte k.
inline void store_little_endian(void* p, std::uint64_t word) noexcept {
    word = little_endian(word);
    std::memcpy(p, &word, sizeof word);
}

}  // namespace tallador
