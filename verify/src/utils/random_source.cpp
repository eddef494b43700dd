#include "random_source.hpp"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "fault.hpp"

namespace tallador {
namespace {

constexpr std::uint64_t splitmix64_next(std::uint64_t& state) noexcept {
    state += 0x9e3779b97f4a7c15;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
}

constexpr ChaChaKey key_from_seed(std::uint64_t seed) noexcept {
    ChaChaKey key{};
    for (std::size_t i = 0; i < key.size(); i += 2) {
        const std::uint64_t word = splitmix64_next(seed);
        key[i] = static_cast<std::uint32_t>(word);
        key[i + 1] = static_cast<std::uint32_t>(word >> 32);
    }
    return key;
}

// The thread generator.  Trivially destructible and constant-initialised,
// so the thread_local needs neither an initialisation guard nor an exit hook.
struct ThreadGenerator {
    ChaCha12Stream stream;
    std::uint64_t fork_generation = 0;  // of the process when it was keyed
    bool keyed = false;
};

constinit thread_local ThreadGenerator thread_generator;

// Bumped in the child after every fork(); a generator keyed under another
// value is a copy of the parent's and must not be used.
std::atomic<std::uint64_t> fork_generation{0};

void count_fork_in_child() noexcept {
    fork_generation.fetch_add(1, std::memory_order_relaxed);
}

constexpr const char* kInitialiseFailed = "The thread's random generator could not be initialised: ";
constexpr const char* kRekeyFailed = "The thread's random generator could not be re-keyed: ";

[[noreturn]] void fail(const char* what, int error) {
    throw SystemFault(std::string(what) + std::strerror(error), error);
}

// Registers the fork handler once per process, before any generator is keyed.
void watch_forks(const char* what) {
    static const int status = pthread_atfork(nullptr, nullptr, count_fork_in_child);
    if (status != 0) fail(what, status);
}

// 32 bytes of getrandom(2), as eight little-endian key words.  The system
// call is made directly: a C library may serve getrandom() from a user-space
// cache, and the kernel's answer (or its error) is what keys a generator.
ChaChaKey key_from_system(const char* what) {
    unsigned char bytes[32];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        const long got = syscall(SYS_getrandom, bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            fail(what, errno);
        }
        filled += static_cast<std::size_t>(got);
    }
    ChaChaKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        const unsigned char* b = bytes + 4 * i;
        key[i] = b[0] | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
                 (std::uint32_t{b[3]} << 24);
    }
    explicit_bzero(bytes, sizeof bytes);
    return key;
}

void key_thread_generator(ThreadGenerator& generator, const char* what) {
    watch_forks(what);
    const std::uint64_t generation = fork_generation.load(std::memory_order_relaxed);
    generator.stream.rekey(key_from_system(what));
    generator.fork_generation = generation;
    generator.keyed = true;
}

}  // namespace

SeededSource::SeededSource(std::uint64_t seed) noexcept : stream_(key_from_seed(seed)) {}

ThreadSource::ThreadSource() : stream_(thread_generator.stream) {
    ThreadGenerator& generator = thread_generator;
    if (!generator.keyed) {
        key_thread_generator(generator, kInitialiseFailed);
    } else if (generator.fork_generation != fork_generation.load(std::memory_order_relaxed)) {
        key_thread_generator(generator, kRekeyFailed);
    }
}

void ThreadSource::rekey_if_due(ChaCha12Stream& stream) {
    if (stream.blocks_computed() >= kRekeyAfterBlocks) key_thread_generator(thread_generator, kRekeyFailed);
}

}  // namespace tallador
