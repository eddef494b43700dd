// Work over many items shared among a few threads: split_work(count, grain,
// work) calls work(part, begin, end) on parts of [0, count) that together
// cover it once, numbered from 0 below part_count(count), the first part
// on the calling thread.  A part holds at least
// kItemsPerPart items; its bounds are multiples of `grain` (the items of a
// bitmap byte stay in one part).  Should a thread fail to start, its part
// is done on the calling thread.  `work` is copied into each thread; it
// must not throw.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <thread>

#include "utils/cpus.hpp"

namespace tallador {

// A part is worth a thread once it takes a few hundred microseconds: below
// that, starting and joining the thread costs a noticeable share of it.
inline constexpr std::size_t kItemsPerPart = std::size_t{1} << 15;
// Few threads: the work is a pass over memory that a few cores saturate,
// and the machine is shared with the caller's own threads.
inline constexpr std::size_t kMaxParts = 4;

// How many parts `count` items are split into: at most the thread count
// set in the environment, else kMaxParts, and never more than the processors
// this process may use.  A count too small to split costs no system call.
inline std::size_t part_count(std::size_t count) noexcept {
    const std::size_t wanted = count / kItemsPerPart;
    if (wanted < 2) return 1;
    const std::size_t limit = std::min({threads_from_environment().value_or(kMaxParts), kMaxParts, usable_cpus()});
    return std::clamp<std::size_t>(wanted, 1, limit);
}

template <class Work>
void split_work(std::size_t count, std::size_t grain, Work&& work) noexcept {
    const std::size_t parts = part_count(count);
    if (parts == 1) {
        work(std::size_t{0}, std::size_t{0}, count);
        return;
    }
    const std::size_t step = (count / parts + grain - 1) / grain * grain;
    std::array<std::optional<std::thread>, kMaxParts> threads;
    for (std::size_t part = 1; part < parts; ++part) {
        const std::size_t begin = std::min(count, part * step);
        const std::size_t end = part + 1 == parts ? count : std::min(count, begin + step);
        try {
            // Each thread runs a copy of `work`: through a reference, the
            // values it holds would be read from the caller's frame, a cache
            // line the calling thread keeps writing while it does its own
            // part, and reloaded after every byte that the work stores (a
            // byte may alias anything; bench/README.md).
            threads[part].emplace([work, part, begin, end] { work(part, begin, end); });
        } catch (...) {  // no thread (std::system_error, or no memory for one): the part is done here
            work(part, begin, end);
        }
    }
    work(std::size_t{0}, std::size_t{0}, std::min(count, step));
    for (auto& thread : threads) {
        if (thread) thread->join();
    }
}

}  // namespace tallador
