// The RUT generator: n distinct correlatives drawn uniformly from [min, max],
// each with its verifier, in the order in which they were first drawn.
//
// With a seed the list is reproducible (the same arguments give the same
// list on every platform and in every run), and the list for a smaller n is
// the beginning of the list for a larger one.  Without a seed the draws come
// from the calling thread's generator (random_source.hpp).  RutDraws hands
// out the same list in batches, for streams too long to hold.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "utils/outcome.hpp"
#include "utils/random/random_source.hpp"
#include "utils/rut/seen_set.hpp"
#include "utils/rut/verifier.hpp"
#include "utils/stop_check.hpp"

namespace tallador {

struct DrawnRut {
    std::uint32_t correlative;
    char verifier;
};

// The RUTs of one request, in drawing order.  The generator writes every
// entry itself, so the array is not zeroed first (bench/README.md).
class RutList {
public:
    RutList() noexcept = default;
    // Room for n entries, unwritten; throws std::bad_alloc.
    explicit RutList(std::size_t n) : items_(std::make_unique_for_overwrite<DrawnRut[]>(n)), size_(n) {}

    std::size_t size() const noexcept { return size_; }
    DrawnRut& operator[](std::size_t i) noexcept { return items_[i]; }
    const DrawnRut& operator[](std::size_t i) const noexcept { return items_[i]; }
    DrawnRut* begin() noexcept { return items_.get(); }
    DrawnRut* end() noexcept { return items_.get() + size_; }
    const DrawnRut* begin() const noexcept { return items_.get(); }
    const DrawnRut* end() const noexcept { return items_.get() + size_; }
    std::span<DrawnRut> entries() noexcept { return {items_.get(), size_}; }

    // Keeps the first `n` entries only (n at most size()).
    void truncate(std::size_t n) noexcept { size_ = n; }

private:
    std::unique_ptr<DrawnRut[]> items_;
    std::size_t size_ = 0;
};

struct GenerateError {
    enum class Kind { InvalidRange, InvalidInput, InsufficientRange, UnexpectedGeneration };

    Kind kind;
    std::int64_t min = 0;  // InvalidRange: the range's ends as given
    std::int64_t max = 0;
    std::int64_t wanted = 0;  // InsufficientRange: n, and the values the range holds
    std::int64_t available = 0;
    std::string text;       // InvalidInput: its composed message
    VerifierError cause{};  // UnexpectedGeneration

    std::string message() const;
};

// A request that passed the checks: n values from low to high, n at most
// high - low + 1.
struct RutRequest {
    std::uint32_t low;
    std::uint32_t high;
    std::size_t n;
    std::optional<std::uint64_t> seed;
};

// Checks the arguments in this order, failing with the first that does not
// hold: n > 0; min and max non-negative; the seed, when given, non-negative;
// min < max; n at most max - min + 1.  Touches no generator.
Outcome<RutRequest, GenerateError> check_rut_request(std::int32_t n, std::int32_t min, std::int32_t max,
                                                     std::optional<std::int64_t> seed);

// The numbers of a RUT, from the least to the greatest: the streams of
// tallador.rut draw only RUTs that its validate accepts.
inline constexpr std::int64_t kLeastRutNumber = 1;
inline constexpr std::int64_t kGreatestRutNumber = 999'999'999;

// An argument of a stream refused: its parameter and what it must be
// ("at most 999999999, the greatest number of a RUT").
struct StreamArgumentError {
    std::string_view parameter;
    std::string requirement;
};

// Checks the arguments of a stream of RUTs, failing with the first that
// does not hold: n at least 1; min at least kLeastRutNumber; max at most
// kGreatestRutNumber; the seed, when given, at least 0; max greater than
// min; n at most max - min + 1.  Values beyond 64 bits may come clamped to
// them: every limit lies inside.
Outcome<RutRequest, StreamArgumentError> check_stream_request(std::int64_t n, std::int64_t min, std::int64_t max,
                                                              std::optional<std::int64_t> seed);

// The draws of one round, after which the stop check is asked: 4096 draws
// take well under 10 ms even when every one misses the caches and faults in
// a fresh page of the seen set (about 2 us at worst).
inline constexpr std::size_t kDrawsPerStopCheck = std::size_t{1} << 12;

// The draws of one request, in batches: the RUTs that generate_ruts lists
// for the request, in the same order, however the batches are cut.  It holds
// the seen set, the mapping of words onto the range and, with a seed, its
// own stream; without one, each batch draws from the generator of the
// thread that calls draw().
//
// A draw runs in rounds of at most kDrawsPerStopCheck draws.  Between
// rounds it holds all of its state (its place in the stream
// included), so the stop check may run code that draws from the same
// thread's generator, and a fork() of another thread finds it whole.
class RutDraws {
public:
    // Sizes the seen set for the request; throws std::bad_alloc, and
    // SystemFault when forks cannot be watched (fork_gate.hpp).
    explicit RutDraws(const RutRequest& request);

    // The RUTs not drawn yet.
    std::size_t left() const noexcept { return left_; }

    // Writes the next RUTs, with their verifiers, to the start of `out`:
    // out.size() of them, or left() if fewer, unless `stop`, asked after
    // each round, answers true first.  Returns how many were written;
    // those are drawn for good.  `progress`, when given, is set to that
    // count after every round, so that it stays true however the draw
    // ends (a throw, a fork).  Without a seed, may throw SystemFault (no
    // entropy from the system).
    std::size_t draw(std::span<DrawnRut> out, StopCheck stop = {}, std::size_t* progress = nullptr);

    // The set's bytes, beside the RUTs the caller holds.
    std::size_t set_bytes() const noexcept;

    // Draws made ahead of their insertion, so that the cache misses of a
    // large set overlap through prefetches (see generator.cpp).
    static constexpr std::size_t kAhead = 16;

private:
    using SeenSet = std::variant<ByteMapSet, BitmapSet, TableSet>;
    using Mapping = std::variant<UniformBelow, HalfWordUniformBelow>;

    // Values drawn but not yet inserted: values[next] to values[kAhead - 1].
    struct Ahead {
        std::uint32_t values[kAhead];
        std::size_t next = kAhead;
    };

    template <class Set, class Uniform>
    std::size_t draw_round(Set& seen, Uniform& uniform, DrawnRut* out, std::size_t want);

    std::uint32_t low_;
    std::size_t left_;
    SeenSet seen_;
    Mapping mapping_;
    bool prefetch_;
    Ahead ahead_{};
    std::optional<SeededSource> seeded_;
};

// The n RUTs of the request, each drawn uniformly and distinct from those
// before it, in drawing order: check_rut_request, then one RutDraws's draw.
// When `stop` answers true, returns the RUTs drawn until then (fewer than
// n).  May throw std::bad_alloc (room for n values) and, without a seed,
// SystemFault (no entropy from the system).
Outcome<RutList, GenerateError> generate_ruts(std::int32_t n, std::int32_t min, std::int32_t max,
                                              std::optional<std::int64_t> seed, StopCheck stop = {});

}  // namespace tallador
