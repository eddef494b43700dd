// How many processors this process may use: the CPUs of its affinity mask,
// bounded by its cgroup's CPU quota (cpu.max), and how many threads a batch
// call may use: the caller's count, else the environment's, else a few.  The machine's own count is
// never used: under taskset or a container quota it overstates what runs.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tallador {

// The CPU limit of one cgroup v2 cpu.max text ("QUOTA PERIOD" or "max
// PERIOD"): the quota in whole processors, rounded up, at least 1; nullopt
// for no limit or a text that is not of that form.
std::optional<std::size_t> parse_cpu_max(std::string_view text) noexcept;

// The cgroup v2 path of this process in a /proc/self/cgroup text (the line
// "0::PATH"), or nullopt.
std::optional<std::string_view> parse_cgroup_path(std::string_view text) noexcept;

// The tightest cpu.max limit of the cgroup at `path` below `root` and of
// its ancestors, or nullopt when none is set (or nothing can be read).
std::optional<std::size_t> cgroup_cpu_limit(std::string_view root, std::string_view path);

// The processors this process may use now: its affinity mask, bounded by
// its cgroup's quota (read once, and again in a forked child); at least 1.
std::size_t usable_cpus() noexcept;

// A thread count set in the environment: TALLADOR_NUM_THREADS if it is a
// positive integer, else OMP_NUM_THREADS if it is one, else nullopt.
std::optional<std::size_t> threads_from_environment() noexcept;

// The threads a batch call uses when neither its caller nor the environment
// names a count: the work is a pass over memory that a few cores saturate,
// and the machine is shared with the caller's own threads.
inline constexpr std::size_t kAutomaticThreads = 4;

// The most threads a batch call may use: `asked` (nullopt: automatic, that is
// threads_from_environment(), else kAutomaticThreads), never more than
// usable_cpus(); at least 1.  One asked for costs no system call.
std::size_t thread_limit(std::optional<std::size_t> asked) noexcept;

}  // namespace tallador
