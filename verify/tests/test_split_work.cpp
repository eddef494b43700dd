// The split of work among threads: every item in exactly one part, the
// bounds on the grain, the part count under the caller's cap and by where
// the items lie, and each part on a thread of its own but the first, on
// the calling thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "utils/split_work.hpp"

namespace tallador {
namespace {

// What one split did: the number of times each item was visited, the parts
// seen and the threads they ran on.
struct Visits {
    // Sized once by the constructor: an atomic can be neither copied nor moved, so this vector
    // cannot grow later.
    std::vector<std::atomic<int>> items;
    // Guards the sets, the bounds and the thread id below; the item counters are atomic and need
    // no lock.
    std::mutex lock;
    std::set<std::size_t> parts;
    std::set<std::thread::id> threads;
    std::vector<std::size_t> bounds;
    std::thread::id first_part_thread;

    explicit Visits(std::size_t count) : items(count) {}
};

void split(Visits& visits, std::size_t count, std::size_t grain, std::optional<std::size_t> threads) {
    split_work(count, grain, threads, ItemHome::buffer,
               [&visits](std::size_t part, std::size_t begin, std::size_t end) {
                   // Relaxed order is enough for a plain count; the test reads the counters after
                   // split_work has returned.
                   for (std::size_t i = begin; i < end; ++i) visits.items[i].fetch_add(1, std::memory_order_relaxed);
                   // Taken after the item loop, so the parts can still overlap while they visit
                   // their items.
                   const std::lock_guard hold(visits.lock);
                   visits.parts.insert(part);
                   visits.threads.insert(std::this_thread::get_id());
                   visits.bounds.push_back(begin);
                   if (part == 0) visits.first_part_thread = std::this_thread::get_id();
               });
}

TEST(SplitWork, EveryItemOnceInPartsOnTheGrainUnderTheCap) {
    // The two middle counts straddle the first split: 2 * kItemsPerPart - 1 still makes one part.
    const std::size_t counts[] = {0, 1, 2 * kItemsPerPart - 1, 2 * kItemsPerPart, 9 * kItemsPerPart + 5};
    const std::optional<std::size_t> caps[] = {std::nullopt, 1, 2, kAutomaticThreads + 3, 1000};
    for (const std::size_t count : counts) {
        for (const std::optional<std::size_t> threads : caps) {
            Visits visits(count);
            split(visits, count, 8, threads);
            const std::size_t parts = part_count(count, threads, ItemHome::buffer);
            for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(visits.items[i].load(), 1) << count << " " << i;
            EXPECT_EQ(visits.parts.size(), parts) << count;
            // Distinct indexes, as many as there are parts, with parts - 1 the largest, must be
            // exactly 0 to parts - 1. Zero items must still give one call, or the set would have
            // no last element to read.
            EXPECT_EQ(*visits.parts.rbegin(), parts - 1) << count;
            // An upper bound only, since a thread id may be used again once its thread has ended.
            EXPECT_LE(visits.threads.size(), parts) << count;
            EXPECT_EQ(visits.first_part_thread, std::this_thread::get_id()) << count;
            // An empty part may begin at the very end, and count itself need not be a multiple of
            // 8.
            for (const std::size_t bound : visits.bounds) EXPECT_TRUE(bound % 8 == 0 || bound == count) << bound;
        }
    }
}

TEST(PartCount, APartHoldsEnoughItemsAndTheCallersCapHolds) {
    const std::size_t cpus = usable_cpus();
    const struct {
        std::size_t count;
        std::optional<std::size_t> threads;
        std::size_t parts;
    } cases[] = {
        {0, std::nullopt, 1},
        {2 * kItemsPerPart - 1, 1000, 1},
        {100 * kItemsPerPart, 1, 1},
        {100 * kItemsPerPart, 2, std::min<std::size_t>(2, cpus)},
        {100 * kItemsPerPart, 7, std::min<std::size_t>(7, cpus)},
        {3 * kItemsPerPart, 1000, std::min<std::size_t>(3, cpus)},
        {100 * kItemsPerPart, 1000, std::min<std::size_t>(100, cpus)},
    };
    // The expected count is the smallest of the full shares of kItemsPerPart, the cap and the
    // usable CPUs, but at least 1. Taking the CPUs into the expected value keeps the test valid on
    // a machine with few of them.
    for (const auto& c : cases)
        EXPECT_EQ(part_count(c.count, c.threads, ItemHome::buffer), c.parts) << c.count << " " << c.threads.value_or(0);
}

TEST(PartCount, ObjectsAreSplitOnlyInPartsOfTheirOwnMinimum) {
    const std::size_t cpus = usable_cpus();
    EXPECT_GT(kObjectsPerPart, kItemsPerPart);
    EXPECT_EQ(part_count(2 * kObjectsPerPart - 1, 1000, ItemHome::objects), 1u);
    // The same count that makes one part of objects reaches the cap or the CPUs as buffer items,
    // so only the home of the items makes the difference.
    EXPECT_EQ(part_count(2 * kObjectsPerPart - 1, 1000, ItemHome::buffer), std::min<std::size_t>(1000, cpus));
    EXPECT_EQ(part_count(2 * kObjectsPerPart, 1000, ItemHome::objects), std::min<std::size_t>(2, cpus));
    EXPECT_EQ(part_count(3 * kObjectsPerPart, 1000, ItemHome::objects), std::min<std::size_t>(3, cpus));
    EXPECT_EQ(part_count(100 * kObjectsPerPart, 1, ItemHome::objects), 1u);
}

}  // namespace
}  // namespace tallador
