// The search for line ends in a block, 64 bytes at a time: a mask of the
// newlines of the next 64 bytes is made once (SSE2 compares on x86-64) and
// each line end is then a bit of it, where a memchr call per line would
// start its search over for every short line.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tallador {

class NewlineSearch {
public:
    // Forgets the block searched last: the next find() may be in another.
    void restart() noexcept { window_ = nullptr; }

    // The first "\n" in [from, end), or null.  Within one block, between two
    // restart() calls, `end` stays the same and `from` never goes back.
    const char* find(const char* from, const char* end) noexcept {
        if (window_ == nullptr || from >= window_ + kWidth || from < window_) load(from, end);
        std::uint64_t ahead = mask_ & (~std::uint64_t{0} << (from - window_));
        while (ahead == 0) {
            if (window_ + kWidth >= end) return nullptr;
            load(window_ + kWidth, end);
            ahead = mask_;
        }
        return window_ + std::countr_zero(ahead);
    }

private:
    static constexpr std::size_t kWidth = 64;

    void load(const char* at, const char* end) noexcept {
        window_ = at;
        mask_ = static_cast<std::size_t>(end - at) >= kWidth ? full_mask(at) : tail_mask(at, end);
    }

    static std::uint64_t full_mask(const char* at) noexcept {
#if defined(__SSE2__)
        const __m128i newline = _mm_set1_epi8('\n');
        std::uint64_t mask = 0;
        for (int i = 0; i < 4; ++i) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
            const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline)));
            mask |= std::uint64_t{bits} << (16 * i);
        }
        return mask;
#else
        return tail_mask(at, at + kWidth);
#endif
    }

    static std::uint64_t tail_mask(const char* at, const char* end) noexcept {
        std::uint64_t mask = 0;
        for (std::size_t i = 0; at + i < end; ++i) mask |= std::uint64_t{at[i] == '\n'} << i;
        return mask;
    }

    const char* window_ = nullptr;
    std::uint64_t mask_ = 0;
};

}  // namespace tallador
