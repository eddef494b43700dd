// Draws and fork().  A round of draws keeps the draws' state in registers
// (generator.cpp); a child forked by another thread meanwhile would copy
// the draws without it.  So every round runs inside a DrawRound, and
// fork() (through pthread_atfork) waits until no round of another thread
// runs, holding back the rounds that would start meanwhile.  A round is
// at most kDrawsPerStopCheck draws, so a fork waits milliseconds at most.
// The same handlers count forks, for state that must tell a child from
// its parent: the thread generator, a stream's busy flag.
#pragma once

#include <cstdint>

namespace tallador {

// Registers the fork handlers, once per process; the error of
// pthread_atfork, or 0.  Forks made before it are not counted.
int watch_forks() noexcept;

// The forks this process descends from since watch_forks().
std::uint64_t fork_count() noexcept;

// Marks one round of draws, which no fork() may copy half done.  Its
// constructor waits while another thread is forking.
class DrawRound {
public:
    DrawRound() noexcept;
    DrawRound(const DrawRound&) = delete;
    DrawRound& operator=(const DrawRound&) = delete;
    ~DrawRound();
};

}  // namespace tallador
