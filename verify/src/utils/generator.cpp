#include "generator.hpp"

#include <utility>

#include "random_source.hpp"
#include "seen_set.hpp"

namespace tallador {
namespace {

using Kind = GenerateError::Kind;

GenerateError failure(Kind kind, std::int64_t first, std::int64_t second) {
    GenerateError error{};
    error.kind = kind;
    error.first = first;
    error.second = second;
    return error;
}

GenerateError invalid_input(std::string text) {
    GenerateError error{};
    error.kind = Kind::InvalidInput;
    error.text = std::move(text);
    return error;
}

// For a set too large for the caches, values are drawn in batches of this
// many before any is inserted, so that the misses of a batch's insertions
// overlap through prefetches.  What is drawn does not depend on the set, so
// drawing ahead changes nothing in the result.  Draws left in the last batch
// are dropped (without a seed, they are simply words of the thread's stream
// that nobody uses).
constexpr std::size_t kBatch = 16;

// Sets up to this size stay in the core's own cache, where prefetching
// costs more than it saves.
constexpr std::size_t kPrefetchAbove = std::size_t{256} << 10;

// Fills `result` with distinct values from `low` to `low + count - 1`,
// keeping first occurrences in drawing order.  Every draw is written to the
// next free entry, which only a new value keeps (a repeat is overwritten by
// the next draw), so whether a draw is new steers no branch: over a full
// range that answer is a coin toss the processor would often mispredict.
template <bool prefetch, class Uniform, RandomSource Source, class Set>
void draw_distinct(Source& source, std::uint32_t low, Uniform offset, Set& seen,
                   GeneratedRuts& result) {
    GeneratedRut* const out = result.data();
    const std::size_t n = result.size();
    std::size_t kept = 0;
    // Writes `value` to the next free entry, keeps it if new; true once n are kept.
    const auto keep = [&](std::uint32_t value) {
        out[kept].correlative = value;
        kept += seen.insert(value) ? 1 : 0;
        return kept == n;
    };
    if constexpr (prefetch) {
        std::uint32_t batch[kBatch];
        for (;;) {
            for (std::uint32_t& value : batch) {
                value = low + offset.draw(source);
                seen.prefetch(value);
            }
            for (const std::uint32_t value : batch) {
                if (keep(value)) return;
            }
        }
    } else {
        for (;;) {
            if (keep(low + offset.draw(source))) return;
        }
    }
}

template <class Uniform, RandomSource Source, class Set>
void draw_with(Source& source, std::uint32_t low, Uniform offset, Set& seen, GeneratedRuts& result) {
    if (seen.bytes() > kPrefetchAbove) {
        draw_distinct<true>(source, low, offset, seen, result);
    } else {
        draw_distinct<false>(source, low, offset, seen, result);
    }
}

// The mapping of words depends on the range alone, never on the set, so
// that the list for a smaller n stays the start of that for a larger one.
// A small range takes its draws from half-words (HalfWordUniformBelow): a
// full range needs about ln n + 0.58 draws a value, and the words are most
// of their cost.
template <RandomSource Source, class Set>
void draw_into(Source& source, std::uint32_t low, std::uint32_t count, Set& seen,
               GeneratedRuts& result) {
    if (HalfWordUniformBelow::fits(count)) {
        draw_with(source, low, HalfWordUniformBelow(count), seen, result);
    } else {
        draw_with(source, low, UniformBelow(count), seen, result);
    }
}

template <class Owner>
GeneratedRuts draw_ruts(Owner& owner, std::uint32_t low, std::uint32_t high, std::size_t n) {
    GeneratedRuts result(n);
    auto source = owner.reader();
    const std::uint32_t count = high - low + 1;
    switch (choose_seen_set(low, high, n)) {
        case SeenSetForm::ByteMap: {
            ByteMapSet seen(low, high);
            draw_into(source, low, count, seen, result);
            break;
        }
        case SeenSetForm::Bitmap: {
            BitmapSet seen(low, high);
            draw_into(source, low, count, seen, result);
            break;
        }
        case SeenSetForm::Table: {
            TableSet seen(n);
            draw_into(source, low, count, seen, result);
            break;
        }
    }
    // Verifiers only for the values kept, in a pass of their own.
    for (GeneratedRut& rut : result) rut.verifier = compute_verifier(rut.correlative);
    return result;
}

}  // namespace

std::string GenerateError::message() const {
    switch (kind) {
        case Kind::InvalidRange:
            return "Invalid range: `min` '" + std::to_string(first) + "' must be less than `max` '" +
                   std::to_string(second) + "'.";
        case Kind::InvalidInput:
            return text;
        case Kind::InsufficientRange:
            return "Range too small to generate '" + std::to_string(first) + "' unique RUTs: only '" +
                   std::to_string(second) + "' available.";
        case Kind::UnexpectedGeneration:
            break;
    }
    return "Unexpected error during RUT generation: " + cause.message();
}

Outcome<GeneratedRuts, GenerateError> generate_ruts(std::int32_t n, std::int32_t min, std::int32_t max,
                                                    std::optional<std::int64_t> seed) {
    if (n <= 0) {
        return invalid_input("`n` must be greater than zero: '" + std::to_string(n) + "' was given.");
    }
    if (min < 0 || max < 0) {
        return invalid_input("`min` and `max` must be non-negative: min='" + std::to_string(min) +
                             "', max='" + std::to_string(max) + "'.");
    }
    if (seed && *seed < 0) {
        return invalid_input("`seed` must be non-negative: '" + std::to_string(*seed) + "' was given.");
    }
    if (min >= max) return failure(Kind::InvalidRange, min, max);
    const std::int64_t available = std::int64_t{max} - min + 1;
    if (n > available) return failure(Kind::InsufficientRange, n, available);

    const auto low = static_cast<std::uint32_t>(min);
    const auto high = static_cast<std::uint32_t>(max);
    const auto wanted = static_cast<std::size_t>(n);
    if (seed) {
        SeededSource owner(static_cast<std::uint64_t>(*seed));
        return draw_ruts(owner, low, high, wanted);
    }
    ThreadSource owner;
    return draw_ruts(owner, low, high, wanted);
}

}  // namespace tallador
