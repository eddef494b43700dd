#include "utils/random/random_source.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "utils/fault.hpp"
#include "utils/random/fork_gate.hpp"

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
    std::uint64_t forks = 0;  // fork_count() when it was keyed
    bool keyed = false;
};

constinit thread_local ThreadGenerator thread_generator;

constexpr const char* kInitialiseFailed = "The thread's random generator could not be initialised: ";
constexpr const char* kRekeyFailed = "The thread's random generator could not be re-keyed: ";

[[noreturn]] void fail(const char* what, int error) {
    throw SystemFault(std::string(what) + std::strerror(error), error);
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
        key[i] = b[0] | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
    }
    explicit_bzero(bytes, sizeof bytes);
    return key;
}

// Forks are watched before any generator is keyed: one keyed before a
// fork() is a copy of the parent's in the child and must not be used there.
void key_thread_generator(ThreadGenerator& generator, const char* what) {
    if (const int status = watch_forks(); status != 0) fail(what, status);
    const std::uint64_t forks = fork_count();
    generator.stream.rekey(key_from_system(what));
    generator.forks = forks;
    generator.keyed = true;
}

}  // namespace

SeededSource::SeededSource(std::uint64_t seed) noexcept : stream_(key_from_seed(seed)) {}

ThreadSource::ThreadSource() : stream_(thread_generator.stream) {
    ThreadGenerator& generator = thread_generator;
    if (!generator.keyed) {
        key_thread_generator(generator, kInitialiseFailed);
    } else if (generator.forks != fork_count()) {
        key_thread_generator(generator, kRekeyFailed);
    }
}

void ThreadSource::rekey_if_due(ChaCha12Stream& stream) {
    if (stream.blocks_computed() >= kRekeyAfterBlocks) key_thread_generator(thread_generator, kRekeyFailed);
}

}  // namespace tallador
