#include "utils/rut/generator.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "utils/fault.hpp"
#include "utils/random/fork_gate.hpp"

namespace tallador {
namespace {

using Kind = GenerateError::Kind;

GenerateError invalid_range(std::int64_t min, std::int64_t max) {
    GenerateError error{};
    error.kind = Kind::InvalidRange;
    error.min = min;
    error.max = max;
    return error;
}

GenerateError insufficient_range(std::int64_t wanted, std::int64_t available) {
    GenerateError error{};
    error.kind = Kind::InsufficientRange;
    error.wanted = wanted;
    error.available = available;
    return error;
}

GenerateError invalid_input(std::string text) {
    GenerateError error{};
    error.kind = Kind::InvalidInput;
    error.text = std::move(text);
    return error;
}

// Sets up to this size stay in the core's own cache, where prefetching
// costs more than it saves.  A larger set takes its values kAhead draws
// ahead of their insertion, so that the misses of those insertions overlap
// through prefetches.  What is drawn does not depend on the set, so drawing
// ahead changes nothing in the result; draws left over when the request is
// complete are dropped (without a seed, they are simply words of the
// thread's stream that nobody uses).
constexpr std::size_t kPrefetchAbove = std::size_t{256} << 10;

// The one place where a request's policies are chosen.  The seen set: the
// fastest form no larger than the table (seen_set.hpp).
std::variant<ByteMapSet, BitmapSet, TableSet> seen_set_for(const RutRequest& request) {
    switch (choose_seen_set(request.low, request.high, request.n)) {
        case SeenSetForm::ByteMap: return ByteMapSet(request.low, request.high);
        case SeenSetForm::Bitmap: return BitmapSet(request.low, request.high);
        case SeenSetForm::Table: break;
    }
    return TableSet(request.n);
}

// The mapping of words depends on the range alone, never on the set, so
// that the list for a smaller n stays the start of that for a larger one.
// A small range takes its draws from half-words (HalfWordUniformBelow): a
// full range needs about ln n + 0.58 draws a value, and the words are most
// of their cost.
std::variant<UniformBelow, HalfWordUniformBelow> mapping_for(const RutRequest& request) {
    const std::uint32_t count = request.high - request.low + 1;
    if (HalfWordUniformBelow::fits(count)) return HalfWordUniformBelow(count);
    return UniformBelow(count);
}

// One round: fills out[0..want) with values new to `seen`, drawn as `low`
// plus `offset` of words of `source`, in drawing order, for at most
// kDrawsPerStopCheck draws; returns how many.  Every draw is written to the
// next free entry, which only a new value keeps (a repeat is overwritten by
// the next draw), so whether a draw is new steers no branch: over a full
// range that answer is a coin toss the processor would often mispredict.
// The caller passes locals only, so the loop keeps its state in registers.
template <bool prefetch, class Reader, class Uniform, class Set, class Ahead>
std::size_t draw_distinct(Reader& source, std::uint32_t low, Uniform& offset, Set& seen, Ahead& ahead, DrawnRut* out,
                          std::size_t want) {
    std::size_t kept = 0;
    // Writes `value` to the next free entry, keeps it if new; true once `want` are kept.
    const auto keep = [&](std::uint32_t value) {
        out[kept].correlative = value;
        kept += seen.insert(value) ? 1 : 0;
        return kept == want;
    };
    if constexpr (prefetch) {
        for (std::size_t batch = 0; batch < kDrawsPerStopCheck / std::size(ahead.values); ++batch) {
            while (ahead.next < std::size(ahead.values)) {
                if (keep(ahead.values[ahead.next++])) return kept;
            }
            for (std::uint32_t& value : ahead.values) {
                value = low + offset.draw(source);
                seen.prefetch(value);
            }
            ahead.next = 0;
        }
    } else {
        for (std::size_t draws = kDrawsPerStopCheck; draws != 0; --draws) {
            if (keep(low + offset.draw(source))) return kept;
        }
    }
    return kept;
}

// Moves a draws's member into a local for the loop and back afterwards,
// also when the loop throws: a local whose address reaches no opaque call
// stays in registers, where a member would be reloaded after every store.
template <class T>
class Borrowed {
public:
    explicit Borrowed(T& home) : home_(home), local_(std::move(home)) {}
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
    ~Borrowed() { home_ = std::move(local_); }

    T& operator*() noexcept { return local_; }

private:
    T& home_;
    T local_;
};

}  // namespace

std::string GenerateError::message() const {
    switch (kind) {
        case Kind::InvalidRange:
            return "Invalid range: `min` '" + std::to_string(min) + "' must be less than `max` '" +
                   std::to_string(max) + "'.";
        case Kind::InvalidInput: return text;
        case Kind::InsufficientRange:
            return "Range too small to generate '" + std::to_string(wanted) + "' unique RUTs: only '" +
                   std::to_string(available) + "' available.";
        case Kind::UnexpectedGeneration: break;
    }
    return "Unexpected error during RUT generation: " + cause.message();
}

Outcome<RutRequest, GenerateError> check_rut_request(std::int32_t n, std::int32_t min, std::int32_t max,
                                                     std::optional<std::int64_t> seed) {
    if (n <= 0) {
        return invalid_input("`n` must be greater than zero: '" + std::to_string(n) + "' was given.");
    }
    if (min < 0 || max < 0) {
        return invalid_input("`min` and `max` must be non-negative: min='" + std::to_string(min) + "', max='" +
                             std::to_string(max) + "'.");
    }
    if (seed && *seed < 0) {
        return invalid_input("`seed` must be non-negative: '" + std::to_string(*seed) + "' was given.");
    }
    if (min >= max) return invalid_range(min, max);
    const std::int64_t available = std::int64_t{max} - min + 1;
    if (n > available) return insufficient_range(n, available);
    RutRequest request{static_cast<std::uint32_t>(min), static_cast<std::uint32_t>(max), static_cast<std::size_t>(n),
                       std::nullopt};
    if (seed) request.seed = static_cast<std::uint64_t>(*seed);
    return request;
}

Outcome<RutRequest, StreamArgumentError> check_stream_request(std::int64_t n, std::int64_t min, std::int64_t max,
                                                              std::optional<std::int64_t> seed) {
    const std::string least = std::to_string(kLeastRutNumber), greatest = std::to_string(kGreatestRutNumber);
    if (n < 1) return StreamArgumentError{"n", "at least 1"};
    if (min < kLeastRutNumber) return StreamArgumentError{"min", "at least " + least + ", the least number of a RUT"};
    if (max > kGreatestRutNumber) {
        return StreamArgumentError{"max", "at most " + greatest + ", the greatest number of a RUT"};
    }
    if (seed && *seed < 0) return StreamArgumentError{"seed", "at least 0"};
    if (max <= min) return StreamArgumentError{"max", "greater than min (" + std::to_string(min) + ")"};
    if (n > max - min + 1)
        return StreamArgumentError{"n", "at most max - min + 1 (" + std::to_string(max - min + 1) + ")"};
    // Within these limits every value fits generate's, which then accepts them.
    auto request = check_rut_request(static_cast<std::int32_t>(n), static_cast<std::int32_t>(min),
                                     static_cast<std::int32_t>(max), seed);
    if (!request) return StreamArgumentError{"n", request.error().message()};
    return request.value();
}

RutDraws::RutDraws(const RutRequest& request)
    : low_(request.low),
      left_(request.n),
      seen_(seen_set_for(request)),
      mapping_(mapping_for(request)),
      prefetch_(std::visit([](const auto& seen) { return seen.bytes() > kPrefetchAbove; }, seen_)) {
    if (const int status = watch_forks(); status != 0) {
        throw SystemFault(std::string("The draws could not be guarded against fork(): ") + std::strerror(status),
                          status);
    }
    if (request.seed) seeded_.emplace(*request.seed);
}

std::size_t RutDraws::set_bytes() const noexcept {
    return std::visit([](const auto& seen) { return seen.bytes(); }, seen_);
}

template <class Set, class Uniform>
std::size_t RutDraws::draw_round(Set& seen, Uniform& uniform, DrawnRut* out, std::size_t want) {
    Borrowed<Set> set(seen);
    Borrowed<Uniform> mapping(uniform);
    Borrowed<Ahead> ahead(ahead_);
    const auto loop = [&](auto& source) {
        return prefetch_ ? draw_distinct<true>(source, low_, *mapping, *set, *ahead, out, want)
                         : draw_distinct<false>(source, low_, *mapping, *set, *ahead, out, want);
    };
    if (seeded_) {
        auto source = seeded_->reader();
        return loop(source);
    }
    ThreadSource owner;
    auto source = owner.reader();
    return loop(source);
}

std::size_t RutDraws::draw(std::span<DrawnRut> out, StopCheck stop, std::size_t* progress) {
    const std::size_t want = std::min(out.size(), left_);
    std::size_t kept = 0;
    while (kept < want) {
        {
            DrawRound round;
            const std::size_t got = std::visit(
                [&](auto& seen, auto& uniform) { return draw_round(seen, uniform, out.data() + kept, want - kept); },
                seen_, mapping_);
            // Verifiers only for the values kept, in a pass of their own.
            for (DrawnRut& rut : out.subspan(kept, got)) rut.verifier = compute_verifier(rut.correlative);
            left_ -= got;
            kept += got;
            if (progress != nullptr) *progress = kept;
        }
        // Between rounds: the stop check may run code that draws.
        if (kept < want && stop()) break;
    }
    return kept;
}

Outcome<RutList, GenerateError> generate_ruts(std::int32_t n, std::int32_t min, std::int32_t max,
                                              std::optional<std::int64_t> seed, StopCheck stop) {
    auto request = check_rut_request(n, min, max, seed);
    if (!request) return std::move(request).error();
    RutList result(request.value().n);
    {
        RutDraws draws(request.value());
        result.truncate(draws.draw(result.entries(), stop));
    }
    return result;
}

}  // namespace tallador
