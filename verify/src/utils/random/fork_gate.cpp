#include "utils/random/fork_gate.hpp"

#include <pthread.h>

#include <atomic>

namespace tallador {
namespace {

std::atomic<std::uint64_t> forks{0};
std::atomic<std::uint32_t> rounds{0};   // rounds running now, in all threads
std::atomic<std::uint32_t> forking{0};  // threads inside fork()

void leave_round() noexcept {
    if (rounds.fetch_sub(1) == 1 && forking.load() != 0) rounds.notify_all();
}

// Sequentially consistent on both sides: a round that starts either sees
// the fork coming or is seen by it.
void before_fork() noexcept {
    forking.fetch_add(1);
    for (std::uint32_t running = rounds.load(); running != 0; running = rounds.load()) rounds.wait(running);
}

void after_fork_in_parent() noexcept {
    if (forking.fetch_sub(1) == 1) forking.notify_all();
}

// Only the forking thread lives on, and it ran no round.
void after_fork_in_child() noexcept {
    rounds.store(0);
    forking.store(0);
    forks.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

int watch_forks() noexcept {
    static const int status = pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
    return status;
}

std::uint64_t fork_count() noexcept { return forks.load(std::memory_order_relaxed); }

DrawRound::DrawRound() noexcept {
    for (;;) {
        rounds.fetch_add(1);
        const std::uint32_t waiting = forking.load();
        if (waiting == 0) return;
        leave_round();
        forking.wait(waiting);
    }
}

DrawRound::~DrawRound() { leave_round(); }

}  // namespace tallador
