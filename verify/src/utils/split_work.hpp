// Work over many items shared among threads: split_work(count, grain,
// threads, home, work) calls work(part, begin, end) on parts of [0, count)
// that together cover it once, numbered from 0 below part_count(count,
// threads, home), the first part on the calling thread.  A part holds at
// least items_per_part(home) items, as many as make it worth a thread where
// the items lie; its bounds are multiples of `grain` (the items of a bitmap
// byte stay in one part).  `threads` caps the threads used, the
// calling one included (nullopt: automatic, see thread_limit).  Should a
// thread fail to start, its part is done on the calling thread.  `work` is
// copied into each thread; it must not throw.  A caller that keeps
// something per part takes part_count itself and hands it to split_parts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <thread>
#include <vector>

#include "utils/cpus.hpp"

namespace tallador {

// Where the items of the work lie: in memory of the process's own (an
// Arrow array, a NumPy buffer, a column), or in the interpreter's objects,
// read in place (a list's strs).
enum class ItemHome { buffer, objects };

// A part of a buffer is worth a thread once it takes a few hundred
// microseconds: below that, starting and joining the thread costs a
// noticeable share of it.
inline constexpr std::size_t kItemsPerPart = std::size_t{1} << 15;

// Objects that another thread read are left in its core's caches, and the
// calling thread's next pass over them (Python's, which writes their
// reference counts) fetches each back from there: below some 8 Mi objects,
// far past the caches of the cores, that costs more than the threads saved
// (bench/README.md, bench/split.py).
inline constexpr std::size_t kObjectsPerPart = std::size_t{1} << 22;

constexpr std::size_t items_per_part(ItemHome home) noexcept {
    return home == ItemHome::objects ? kObjectsPerPart : kItemsPerPart;
}

// How many parts `count` items that lie in `home` are split into: as many
// as hold items_per_part(home) items each, at most thread_limit(threads).
// A count too small to split, or one thread asked for, costs no system call.
inline std::size_t part_count(std::size_t count, std::optional<std::size_t> threads, ItemHome home) noexcept {
    const std::size_t wanted = count / items_per_part(home);
    if (wanted < 2 || threads == 1) return 1;
    return std::min(wanted, thread_limit(threads));
}

// split_work with `parts` parts (a part_count), so that a caller may size
// what it keeps per part first.
template <class Work>
void split_parts(std::size_t parts, std::size_t count, std::size_t grain, const Work& work) noexcept {
    if (parts <= 1) {
        work(std::size_t{0}, std::size_t{0}, count);
        return;
    }
    const std::size_t step = (count / parts + grain - 1) / grain * grain;
    std::vector<std::thread> started;
    try {
        started.reserve(parts - 1);
    } catch (...) {  // no memory: each thread is then tried as it comes
    }
    for (std::size_t part = 1; part < parts; ++part) {
        const std::size_t begin = std::min(count, part * step);
        const std::size_t end = part + 1 == parts ? count : std::min(count, begin + step);
        try {
            // Each thread runs a copy of `work`: through a reference, the
            // values it holds would be read from the caller's frame, a cache
            // line the calling thread keeps writing while it does its own
            // part, and reloaded after every byte that the work stores (a
            // byte may alias anything; bench/README.md).
            started.emplace_back([work, part, begin, end] { work(part, begin, end); });
        } catch (...) {  // no thread (std::system_error, or no memory for one): the part is done here
            work(part, begin, end);
        }
    }
    work(std::size_t{0}, std::size_t{0}, std::min(count, step));
    for (std::thread& thread : started) thread.join();
}

template <class Work>
void split_work(std::size_t count, std::size_t grain, std::optional<std::size_t> threads, ItemHome home,
                const Work& work) noexcept {
    split_parts(part_count(count, threads, home), count, grain, work);
}

}  // namespace tallador
