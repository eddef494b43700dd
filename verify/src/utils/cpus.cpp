/*
 * Settles how many threads a piece of work may use: the count asked for, else the first count
 * found in the environment's variables, else the automatic one, cut in the end to the processors
 * this process can use. That last number is the smaller of the scheduling affinity and the cgroup
 * quota, the tightest one from the process's own cgroup up to the root. The quota is cached until
 * a fork, while affinity is asked for on each call. Refused variables gather per thread in
 * thread_limit until take_refused_thread_settings collects them.
 */
#include "utils/cpus.hpp"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <utility>

#include "utils/random/fork_gate.hpp"

namespace tallador {
namespace {

// The whole text must be the number: "12x", "-1", "0", an empty text and one too large all give
// nullopt.
std::optional<std::size_t> parse_positive(std::string_view text) noexcept {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value == 0) return std::nullopt;
    return value;
}

std::string_view trimmed(std::string_view text) noexcept {
    const auto first = text.find_first_not_of(" \t\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

// Closes the descriptor it holds, whatever leaves the scope.
struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

// A small file whole, or nullopt if it cannot be read.  Plain read(2): a
// std::ifstream would link the C++ runtime's streams and locales into the
// module, a third of its size, for dlopen to map at every import.
std::optional<std::string> read_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // Takes over only a descriptor that opened, since the destructor closes it unconditionally; it
    // also covers an append that throws.
    const FdCloser closer{fd};
    std::string text;
    char block[4096];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got == 0) return text;
        if (got > 0) {
            text.append(block, static_cast<std::size_t>(got));
        } else if (errno != EINTR) {
            return std::nullopt;
        }
    }
}

// The cgroup quota, read once per process image: a forked child reads it again.
struct QuotaCache {
    // Starts at the largest value so that the first call finds a mismatch and reads the files.
    std::atomic<std::uint64_t> read_in_fork{~std::uint64_t{0}};
    std::atomic<std::size_t> limit{0};  // 0: no limit
};
QuotaCache quota_cache;

std::size_t cgroup_quota() noexcept {
    watch_forks();
    const std::uint64_t forks = fork_count();
    // The acquire pairs with the release store below: a thread that sees its fork count here also
    // sees the limit stored before it. Threads that arrive together may each read the files.
    if (quota_cache.read_in_fork.load(std::memory_order_acquire) != forks) {
        std::size_t limit = 0;
        try {
            if (const auto text = read_file("/proc/self/cgroup")) {
                if (const auto path = parse_cgroup_path(*text))
                    limit = cgroup_cpu_limit("/sys/fs/cgroup", *path).value_or(0);
            }
        } catch (...) {  // no memory to read two small files: no limit known
        }
        quota_cache.limit.store(limit, std::memory_order_relaxed);
        quota_cache.read_in_fork.store(forks, std::memory_order_release);
    }
    return quota_cache.limit.load(std::memory_order_relaxed);
}

std::size_t affinity_cpus() noexcept {
    cpu_set_t set;
    // Pid 0 is the calling thread. A failed call counts as one processor.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
}

}  // namespace

// Rounds quota over period up to whole processors: "150000 100000" gives (150000 + 99999) / 100000
// = 2. A quota of "max" gives nullopt, as does a malformed text.
std::optional<std::size_t> parse_cpu_max(std::string_view text) noexcept {
    text = trimmed(text);
    const auto space = text.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view quota = text.substr(0, space);
    const auto period = parse_positive(trimmed(text.substr(space + 1)));
    if (!period || quota == "max") return std::nullopt;
    const auto microseconds = parse_positive(quota);
    if (!microseconds) return std::nullopt;
    return std::max<std::size_t>(1, (*microseconds + *period - 1) / *period);
}

// Finds the "0::" line, cgroup v2's entry. The result is a view into `text`, which must outlive
// it.
std::optional<std::string_view> parse_cgroup_path(std::string_view text) noexcept {
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (line.starts_with("0::")) return line.substr(3);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return std::nullopt;
}

// A quota on a parent binds its children too, so each level is read: "/a/b", then "/a", then "/".
// A level without a readable limit is passed over.
std::optional<std::size_t> cgroup_cpu_limit(std::string_view root, std::string_view path) {
    std::optional<std::size_t> tightest;
    std::string folder(path);
    for (;;) {
        if (const auto text = read_file(std::string(root) + folder + (folder.ends_with('/') ? "" : "/") + "cpu.max")) {
            if (const auto limit = parse_cpu_max(*text)) tightest = std::min(tightest.value_or(*limit), *limit);
        }
        const auto slash = folder.find_last_of('/');
        if (folder.empty() || folder == "/" || slash == std::string::npos) return tightest;
        // Keeps the slash when it is the first character, so the root is still read before the
        // loop ends.
        folder.resize(slash == 0 ? 1 : slash);
    }
}

std::size_t usable_cpus() noexcept {
    const std::size_t cpus = affinity_cpus();
    const std::size_t quota = cgroup_quota();
    // 0 stands for no limit, so it must not enter the minimum.
    return quota == 0 ? cpus : std::min(cpus, quota);
}

namespace {

constexpr std::string_view kBlanks = " \t\n\v\f\r";

std::string_view without_blanks(std::string_view text) noexcept {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A decimal integer of at least 1, blanks around it allowed; SIZE_MAX for one beyond it.
std::optional<std::size_t> parse_count(std::string_view text) noexcept {
    text = without_blanks(text);
    // With only digits left, from_chars can fail only by overflow; signs and inner blanks are
    // refused here.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) return SIZE_MAX;
    if (value == 0) return std::nullopt;
    return value;
}

// The refused variables that thread_limit met on this thread.
thread_local unsigned refused_here = 0;

}  // namespace

// Nested, "4,2" gives 4, but "4,x" and "4," are refused; not nested, any comma is refused.
ThreadSetting parse_thread_setting(const char* value, bool nested) noexcept {
    if (value == nullptr || without_blanks(value).empty()) return {};
    std::string_view text(value);
    std::optional<std::size_t> first;
    for (bool more = true; more;) {  // each item of a nested list must be a count
        const auto comma = nested ? text.find(',') : std::string_view::npos;
        more = comma != std::string_view::npos;
        const auto count = parse_count(text.substr(0, comma));
        if (!count) return {ThreadSetting::Kind::refused};
        if (!first) first = count;
        if (more) text.remove_prefix(comma + 1);
    }
    return {ThreadSetting::Kind::count, *first};
}

ThreadSetting thread_setting(std::size_t which) noexcept {
    // The names are literals, so their views end in a NUL, as getenv needs.
    return parse_thread_setting(std::getenv(kThreadVariables[which].data()), which == kNestedThreadVariable);
}

// Stops at the first count, so variables after it are not looked at; bit `which` marks each one
// refused before it.
EnvironmentThreads threads_from_environment() noexcept {
    EnvironmentThreads found;
    for (std::size_t which = 0; which < kThreadVariables.size(); ++which) {
        const ThreadSetting setting = thread_setting(which);
        if (setting.kind == ThreadSetting::Kind::count) {
            found.count = setting.count;
            break;
        }
        if (setting.kind == ThreadSetting::Kind::refused) found.refused |= 1u << which;
    }
    return found;
}

// Clears as it returns, and sees only the calling thread's refusals.
unsigned take_refused_thread_settings() noexcept { return std::exchange(refused_here, 0u); }

std::size_t thread_limit(std::optional<std::size_t> asked) noexcept {
    // One thread needs neither the environment nor the processor count, so both are skipped.
    if (asked == 1) return 1;
    std::size_t wanted = kAutomaticThreads;
    if (asked) {
        wanted = *asked;
    } else {
        const EnvironmentThreads environment = threads_from_environment();
        refused_here |= environment.refused;
        wanted = environment.count.value_or(kAutomaticThreads);
    }
    // Asking for 8 with 4 usable gives 4; asking for 0 gives 1.
    return std::max<std::size_t>(1, std::min(wanted, usable_cpus()));
}

}  // namespace tallador
