// Writing short texts of known pieces into a buffer, for representations
// that are made often (repr(Ppu)).
//
//   decimal_text(value)  a number's decimal digits, written once and kept
//                        (decimal.hpp)
//   TextWriter           writes pieces one after another: literals, single
//                        characters, fixed arrays, padded pieces and texts
//   ByteCounter          takes the same pieces and adds up the most bytes
//                        that TextWriter can touch for them, so that a
//                        buffer's bound is computed, at compile time, by the
//                        very code that writes into it
//
// A piece's bytes are copied with their length known at compile time where
// the piece has one, so that no piece but a free text goes through a
// general copy routine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "utils/write/decimal.hpp"

namespace tallador {

// A piece kept padded to a fixed width: its first `length` bytes count.
// It is copied whole, so the bytes past its length land where the next
// piece overwrites them (or in the slack that ByteCounter counts for them).
template <std::size_t N>
struct Padded {
    const std::array<char, N>& bytes;
    std::size_t length;
};

class TextWriter {
public:
    explicit TextWriter(char* out) noexcept : out_(out) {}

    char* end() const noexcept { return out_; }

    template <std::size_t N>
    TextWriter& operator<<(const char (&literal)[N]) noexcept {
        std::memcpy(out_, literal, N - 1);
        out_ += N - 1;
        return *this;
    }
    TextWriter& operator<<(char c) noexcept {
        *out_++ = c;
        return *this;
    }
    template <std::size_t N>
    TextWriter& operator<<(const std::array<char, N>& piece) noexcept {
        std::memcpy(out_, piece.data(), N);
        out_ += N;
        return *this;
    }
    template <std::size_t N>
    TextWriter& operator<<(Padded<N> piece) noexcept {
        std::memcpy(out_, piece.bytes.data(), N);
        out_ += piece.length;
        return *this;
    }
    // Texts of 4 to 16 bytes, as plates mostly are, are copied as two
    // overlapping words, inline; others through memcpy.
    TextWriter& operator<<(std::string_view text) noexcept {
        const std::size_t size = text.size();
        if (size >= 8 && size <= 16) {
            copy_overlapping<8>(text.data(), size);
        } else if (size >= 4 && size < 8) {
            copy_overlapping<4>(text.data(), size);
        } else {
            std::memcpy(out_, text.data(), size);
        }
        out_ += size;
        return *this;
    }

private:
    // The first and the last `word` bytes of the `size` bytes at `in`
    // (word <= size <= 2 word), which together cover all of them.
    template <std::size_t word>
    void copy_overlapping(const char* in, std::size_t size) noexcept {
        char head[word];
        char tail[word];
        std::memcpy(head, in, word);
        std::memcpy(tail, in + size - word, word);
        std::memcpy(out_, head, word);
        std::memcpy(out_ + size - word, tail, word);
    }

    char* out_;
};

// The most bytes that TextWriter touches for the same pieces: a padded
// piece counts whole, a text by its size.
class ByteCounter {
public:
    constexpr std::size_t count() const noexcept { return count_; }

    template <std::size_t N>
    constexpr ByteCounter& operator<<(const char (&)[N]) noexcept {
        count_ += N - 1;
        return *this;
    }
    constexpr ByteCounter& operator<<(char) noexcept {
        count_ += 1;
        return *this;
    }
    template <std::size_t N>
    constexpr ByteCounter& operator<<(const std::array<char, N>&) noexcept {
        count_ += N;
        return *this;
    }
    template <std::size_t N>
    constexpr ByteCounter& operator<<(Padded<N>) noexcept {
        count_ += N;
        return *this;
    }
    constexpr ByteCounter& operator<<(std::string_view text) noexcept {
        count_ += text.size();
        return *this;
    }

private:
    std::size_t count_ = 0;
};

}  // namespace tallador
