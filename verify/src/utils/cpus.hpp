// How many processors this process may use: the CPUs of its affinity mask,
// bounded by its cgroup's CPU quota (cpu.max), and how many threads a batch
// call may use: the caller's count, else the environment's, else a few.  The
// machine's own count is never used: under taskset or a container quota it
// overstates what runs.
#pragma once

#include <array>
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

// The environment variables that may set a thread count, in the order they
// are read; the second may hold OpenMP's nested form, "2,3".
inline constexpr std::array<std::string_view, 2> kThreadVariables{"TALLADOR_NUM_THREADS", "OMP_NUM_THREADS"};
inline constexpr std::size_t kNestedThreadVariable = 1;

// What a variable's value says.
struct ThreadSetting {
    enum class Kind { unset, count, refused };
    Kind kind = Kind::unset;
    std::size_t count = 0;  // of a count: at least 1, SIZE_MAX for one beyond it

    friend bool operator==(const ThreadSetting&, const ThreadSetting&) = default;
};

// `value` (null: the variable is absent) as a setting: unset when empty or
// blank; a count when a decimal integer of at least 1, blanks around it
// allowed, or when `nested`, a list of them separated by commas, whose
// first is taken; refused otherwise.
ThreadSetting parse_thread_setting(const char* value, bool nested) noexcept;

// The setting of kThreadVariables[which], as the environment holds it now.
ThreadSetting thread_setting(std::size_t which) noexcept;

// What the environment says: the count of the first variable that holds
// one (nullopt: none does), and the variables read that hold something
// else, bit `which` for kThreadVariables[which]; a refused variable falls
// through to the next.
struct EnvironmentThreads {
    std::optional<std::size_t> count;
    unsigned refused = 0;
};
EnvironmentThreads threads_from_environment() noexcept;

// The variables that thread_limit found refused on this thread since the
// last call (bits as in EnvironmentThreads), which it forgets: for the
// frame to warn of them once the call that read them is attached again.
unsigned take_refused_thread_settings() noexcept;

// The threads a batch call uses when neither its caller nor the environment
// names a count: the work is a pass over memory that a few cores saturate,
// and the machine is shared with the caller's own threads.
inline constexpr std::size_t kAutomaticThreads = 4;

// The most threads a batch call may use: `asked` (nullopt: automatic, that is
// threads_from_environment(), else kAutomaticThreads, noting the variables
// refused for take_refused_thread_settings), never more than usable_cpus();
// at least 1.  One asked for costs no system call.
std::size_t thread_limit(std::optional<std::size_t> asked) noexcept;

}  // namespace tallador
