// The usable processors: the cgroup cpu.max parser and the walk up the
// cgroup tree, over fixture folders laid out as /sys/fs/cgroup is.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "utils/cpus.hpp"

namespace tallador {
namespace {

// Checks how a thread count is settled, from raw text up to the final cap. The first tests feed
// literal strings to the two parsers, the next walks fixture folders below this path, and the rest
// ask the running machine. Expectations there are bounds or are computed from usable_cpus(), so
// they hold on any processor count. The last two tests change the environment of the whole process
// and put it back at their end.
const std::string kFixtures = TALLADOR_TEST_FIXTURES "/cgroup";

TEST(ParseCpuMax, QuotaInWholeProcessorsRoundedUp) {
    // The quota is divided by the period and rounded up: 150000 / 100000 is 1.5 and gives 2, while
    // 1 / 100000 still gives 1, so a limit is never zero. "max" and malformed text both give
    // nullopt.
    const std::pair<std::string_view, std::optional<std::size_t>> cases[] = {
        {"200000 100000\n", 2}, {"150000 100000", 2}, {"50000 100000\n", 1}, {"1 100000", 1},
        {"400000 100000", 4},   {"max 100000\n", std::nullopt},            {"", std::nullopt},
        {"100000", std::nullopt}, {"abc 100000", std::nullopt},            {"100000 0", std::nullopt},
        {"-5 100000", std::nullopt}, {"100000 100000 7", std::nullopt},
    };
    for (const auto& [text, limit] : cases) EXPECT_EQ(parse_cpu_max(text), limit) << text;
}

TEST(ParseCgroupPath, TheUnifiedHierarchyLine) {
    EXPECT_EQ(parse_cgroup_path("0::/user.slice/session-1.scope\n"), "/user.slice/session-1.scope");
    // The line naming controllers is skipped; the path comes from the "0::" line, and without one
    // the result is nullopt.
    EXPECT_EQ(parse_cgroup_path("12:cpu,cpuacct:/docker/abc\n0::/docker/abc\n"), "/docker/abc");
    EXPECT_EQ(parse_cgroup_path("0::/\n"), "/");
    EXPECT_EQ(parse_cgroup_path("12:cpu,cpuacct:/docker/abc\n"), std::nullopt);
    EXPECT_EQ(parse_cgroup_path(""), std::nullopt);
}

TEST(CgroupCpuLimit, TheTightestLimitOfTheGroupAndItsAncestors) {
    EXPECT_EQ(cgroup_cpu_limit(kFixtures + "/limited", "/service.slice/app.scope"), 2);
    EXPECT_EQ(cgroup_cpu_limit(kFixtures + "/limited", "/service.slice"), 2);
    // The root folder's own limit counts too, so it also bounds both groups asked about above.
    EXPECT_EQ(cgroup_cpu_limit(kFixtures + "/limited", "/"), 2);
    EXPECT_EQ(cgroup_cpu_limit(kFixtures + "/unlimited", "/user.slice"), std::nullopt);
    EXPECT_EQ(cgroup_cpu_limit(kFixtures + "/missing", "/a/b"), std::nullopt);
}

TEST(UsableCpus, AtLeastOneAndNoMoreThanTheAffinityMask) {
    cpu_set_t set;
    // ASSERT, since `set` holds nothing readable if the call fails; pid 0 means the calling
    // thread.
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    const std::size_t cpus = usable_cpus();
    EXPECT_GE(cpus, 1u);
    EXPECT_LE(cpus, static_cast<std::size_t>(CPU_COUNT(&set)));
}

TEST(ThreadsFromEnvironment, TalladorFirstThenOpenMpPositiveIntegersOnly) {
    // Read before the first change; nullptr records a variable that was unset, as distinct from an
    // empty one.
    const std::pair<const char*, const char*> saved[] = {{"TALLADOR_NUM_THREADS", std::getenv("TALLADOR_NUM_THREADS")},
                                                         {"OMP_NUM_THREADS", std::getenv("OMP_NUM_THREADS")}};
    const auto set = [](const char* name, const char* value) {
        if (value != nullptr) ::setenv(name, value, 1); else ::unsetenv(name);
    };
    // An unusable first variable falls through to the second: "0" with "2" gives 2. Blanks around
    // a number are accepted.
    const struct {
        const char* tallador;
        const char* omp;
        std::optional<std::size_t> threads;
    } cases[] = {
        {nullptr, nullptr, std::nullopt}, {"3", "8", 3}, {nullptr, "2", 2}, {"0", "2", 2},
        {"x", nullptr, std::nullopt},     {" 5 ", nullptr, 5}, {"-1", "-1", std::nullopt},
    };
    for (const auto& c : cases) {
        set("TALLADOR_NUM_THREADS", c.tallador);
        set("OMP_NUM_THREADS", c.omp);
        // EXPECT lets the loop run on to the restore below, and "-" stands in because a null char
        // pointer must not be streamed.
        EXPECT_EQ(threads_from_environment(), c.threads) << (c.tallador ? c.tallador : "-") << " " << (c.omp ? c.omp : "-");
    }
    for (const auto& [name, value] : saved) set(name, value);
}

TEST(ThreadLimit, TheCallersCountElseTheEnvironmentsElseAFewNeverMoreThanTheUsableCpus) {
    const std::pair<const char*, const char*> saved[] = {{"TALLADOR_NUM_THREADS", std::getenv("TALLADOR_NUM_THREADS")},
                                                         {"OMP_NUM_THREADS", std::getenv("OMP_NUM_THREADS")}};
    const auto set = [](const char* name, const char* value) {
        if (value != nullptr) ::setenv(name, value, 1); else ::unsetenv(name);
    };
    const std::size_t cpus = usable_cpus();
    // A caller's count beats the environment whether lower (1 against "3") or higher (6 against
    // "3").
    const struct {
        const char* tallador;
        const char* omp;
        std::optional<std::size_t> asked;
        std::size_t wanted;  // before the cap of the usable CPUs
    } cases[] = {
        {nullptr, nullptr, std::nullopt, kAutomaticThreads}, {"3", "8", std::nullopt, 3}, {nullptr, "2", std::nullopt, 2},
        {"1000", nullptr, std::nullopt, 1000},               {"x", nullptr, std::nullopt, kAutomaticThreads},
        {"3", "8", 1, 1},                                     {"3", nullptr, 6, 6},
        {nullptr, nullptr, 1000, 1000},                       {nullptr, nullptr, 2, 2},
    };
    for (const auto& c : cases) {
        set("TALLADOR_NUM_THREADS", c.tallador);
        set("OMP_NUM_THREADS", c.omp);
        // With 4 usable processors, a wanted 1000 becomes 4 and a wanted 3 stays 3. The message
        // shows 0 where the caller gave no count.
        EXPECT_EQ(thread_limit(c.asked), std::min(c.wanted, cpus)) << c.asked.value_or(0) << " " << c.wanted;
    }
    for (const auto& [name, value] : saved) set(name, value);
}

}  // namespace
}  // namespace tallador
