// The RUT generator: n distinct correlatives drawn uniformly from [min, max],
// each with its verifier, in the order in which they were first drawn.
//
// With a seed the list is reproducible (the same arguments give the same
// list on every platform and in every run), and the list for a smaller n is
// the beginning of the list for a larger one.  Without a seed the draws come
// from the calling thread's generator (random_source.hpp).
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "outcome.hpp"
#include "verifier.hpp"

namespace tallador {

struct GeneratedRut {
    std::uint32_t correlative;
    char verifier;
};

// An allocator that leaves elements default-initialised, that is, for
// GeneratedRut, unwritten, when a vector is sized: the generator writes
// every entry itself, and zeroing them first cost as much as the draws.
// Construction with arguments is left to std::allocator_traits.
template <class T>
struct UnwrittenAllocator : std::allocator<T> {
    UnwrittenAllocator() noexcept = default;
    template <class U>
    UnwrittenAllocator(const UnwrittenAllocator<U>&) noexcept {}

    template <class U>
    void construct(U* place) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(place)) U;
    }
};

using GeneratedRuts = std::vector<GeneratedRut, UnwrittenAllocator<GeneratedRut>>;

struct GenerateError {
    enum class Kind { InvalidRange, InvalidInput, InsufficientRange, UnexpectedGeneration };

    Kind kind;
    std::int64_t first = 0;   // InvalidRange: min; InsufficientRange: n
    std::int64_t second = 0;  // InvalidRange: max; InsufficientRange: available count
    std::string text;         // InvalidInput: its composed message
    VerifierError cause{};    // UnexpectedGeneration

    std::string message() const;
};

// Checks the arguments in this order, failing with the first that does not
// hold: n > 0; min and max non-negative; the seed, when given, non-negative;
// min < max; n at most max - min + 1.  Only then is a generator touched.
// May throw std::bad_alloc (room for n values) and, without a seed,
// SystemFault (no entropy from the system).
Outcome<GeneratedRuts, GenerateError> generate_ruts(std::int32_t n, std::int32_t min, std::int32_t max,
                                                    std::optional<std::int64_t> seed);

}  // namespace tallador
