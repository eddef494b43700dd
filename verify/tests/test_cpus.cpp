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

// The macro must expand to a string literal, since it is joined to "/cgroup" at compile time. Each
// folder below this one stands in for a cgroup mount root.
const std::string kFixtures = TALLADOR_TEST_FIXTURES "/cgroup";

TEST(ParseCpuMax, QuotaInWholeProcessorsRoundedUp) {
    // The limit is quota over period, rounded up: 150000 / 100000 = 1.5 gives 2, and a quota of 1
    // still gives 1, never 0. "max" means no limit, and so does malformed text: a missing period,
    // a zero period, a negative quota or a third field.
    const std::pair<std::string_view, std::optional<std::size_t>> cases[] = {
        {"200000 100000\n", 2},       {"150000 100000", 2},
        {"50000 100000\n", 1},        {"1 100000", 1},
        {"400000 100000", 4},         {"max 100000\n", std::nullopt},
        {"", std::nullopt},           {"100000", std::nullopt},
        {"abc 100000", std::nullopt}, {"100000 0", std::nullopt},
        {"-5 100000", std::nullopt},  {"100000 100000 7", std::nullopt},
    };
    for (const auto& [text, limit] : cases) EXPECT_EQ(parse_cpu_max(text), limit) << text;
}

TEST(ParseCgroupPath, TheUnifiedHierarchyLine) {
    // Only the line starting with "0::" counts, wherever it stands, and its path comes back
    // without the newline. A line naming the cpu controller under another hierarchy number does
    // not replace it.
    EXPECT_EQ(parse_cgroup_path("0::/user.slice/session-1.scope\n"), "/user.slice/session-1.scope");
    EXPECT_EQ(parse_cgroup_path("12:cpu,cpuacct:/docker/abc\n0::/docker/abc\n"), "/docker/abc");
    EXPECT_EQ(parse_cgroup_path("0::/\n"), "/");
    EXPECT_EQ(parse_cgroup_path("12:cpu,cpuacct:/docker/abc\n"), std::nullopt);
    EXPECT_EQ(parse_cgroup_path(""), std::nullopt);
}

TEST(CgroupCpuLimit, TheTightestLimitOfTheGroupAndItsAncestors) {
    // Asking at the root alone already gives 2, so no group below it may report more, whatever its
    // own folder holds.
    EXPECT_EQ(cgroup_cpu_limit(kFixtures + "/limited", "/service.slice/app.scope"), 2);
    EXPECT_EQ(cgroup_cpu_limit(kFixtures + "/limited", "/service.slice"), 2);
    EXPECT_EQ(cgroup_cpu_limit(kFixtures + "/limited", "/"), 2);
    EXPECT_EQ(cgroup_cpu_limit(kFixtures + "/unlimited", "/user.slice"), std::nullopt);
    EXPECT_EQ(cgroup_cpu_limit(kFixtures + "/missing", "/a/b"), std::nullopt);
}

TEST(UsableCpus, AtLeastOneAndNoMoreThanTheAffinityMask) {
    cpu_set_t set;
    // An ASSERT, because the set is uninitialised if the call fails and the count below would read
    // it. Pid 0 means the calling thread.
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    const std::size_t cpus = usable_cpus();
    EXPECT_GE(cpus, 1u);
    // An upper bound instead of an equality, since a cgroup quota can lower the count below the
    // mask's.
    EXPECT_LE(cpus, static_cast<std::size_t>(CPU_COUNT(&set)));
}

TEST(ParseThreadSetting, ADecimalCountFromOneBlanksAroundItOrNothing) {
    using Kind = ThreadSetting::Kind;
    const ThreadSetting unset{}, refused{Kind::refused};
    const auto count = [](std::size_t n) { return ThreadSetting{Kind::count, n}; };
    // Blank text counts as unset, not as refused, and a number too large for size_t saturates at
    // SIZE_MAX. The two columns differ only for well-formed comma lists: "2,3" is refused as a
    // plain setting, while a nested one takes its first entry, 2. One bad entry, as in "2,0",
    // spoils the whole list.
    const struct {
        const char* value;
        ThreadSetting plain, nested;
    } cases[] = {
        {nullptr, unset, unset},
        {"", unset, unset},
        {" \t", unset, unset},
        {"3", count(3), count(3)},
        {" 5 ", count(5), count(5)},
        {"007", count(7), count(7)},
        {"99999999999999999999999", count(SIZE_MAX), count(SIZE_MAX)},
        {"0", refused, refused},
        {"-1", refused, refused},
        {"+2", refused, refused},
        {"abc", refused, refused},
        {"2x", refused, refused},
        {"2 3", refused, refused},
        {"2,3", refused, count(2)},
        {" 4 , 1 ", refused, count(4)},
        {"2,", refused, refused},
        {",2", refused, refused},
        {"2,0", refused, refused},
        {"2,x", refused, refused},
    };
    for (const auto& c : cases) {
        // Building a std::string from a null pointer is undefined, so the absent case gets a label
        // for the failure message.
        const std::string shown = c.value != nullptr ? c.value : "(absent)";
        EXPECT_EQ(parse_thread_setting(c.value, false), c.plain) << shown;
        EXPECT_EQ(parse_thread_setting(c.value, true), c.nested) << shown;
    }
}

// Sets the two variables for the scope, and puts them back as they were.
class ThreadVariables {
public:
    ThreadVariables() {
        for (std::size_t i = 0; i < kThreadVariables.size(); ++i) {
            const char* value = std::getenv(kThreadVariables[i].data());
            // Copied into a string because a later setenv or unsetenv may invalidate getenv's
            // pointer. An absent variable stays nullopt, distinct from one set to empty text, so
            // the destructor can restore either state.
            saved_[i] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
        }
    }
    ~ThreadVariables() {
        for (std::size_t i = 0; i < kThreadVariables.size(); ++i) put(i, saved_[i] ? saved_[i]->c_str() : nullptr);
    }
    // A null argument removes that variable. Both are written on every call, so nothing carries
    // over from the previous case.
    void set(const char* tallador, const char* omp) {
        put(0, tallador);
        put(1, omp);
    }

private:
    static void put(std::size_t which, const char* value) {
        // The final 1 makes setenv overwrite; with 0 an existing value would stay.
        if (value != nullptr) ::setenv(kThreadVariables[which].data(), value, 1);
        else ::unsetenv(kThreadVariables[which].data());
    }
    std::optional<std::string> saved_[2];
};

TEST(ThreadsFromEnvironment, TalladorFirstThenOpenMpPastWhatIsRefused) {
    ThreadVariables variables;
    // The refused field is a bit mask: 1 for the first variable, 2 for the second, so two bad
    // values give 3. With "3" and "x" it stays 0, because the first variable already settles the
    // count.
    const struct {
        const char* tallador;
        const char* omp;
        std::optional<std::size_t> threads;
        unsigned refused;
    } cases[] = {
        {nullptr, nullptr, std::nullopt, 0},
        {"3", "8", 3, 0},
        {nullptr, "2", 2, 0},
        {"", "2", 2, 0},
        {"0", "2", 2, 1},
        {"x", nullptr, std::nullopt, 1},
        {" 5 ", nullptr, 5, 0},
        {"-1", "-1", std::nullopt, 3},
        {"3", "x", 3, 0},
        {"2x", "2,3", 2, 1},
        {nullptr, "4,2", 4, 0},
        {nullptr, "abc", std::nullopt, 2},
    };
    for (const auto& c : cases) {
        variables.set(c.tallador, c.omp);
        const EnvironmentThreads found = threads_from_environment();
        EXPECT_EQ(found.count, c.threads) << (c.tallador ? c.tallador : "-") << " " << (c.omp ? c.omp : "-");
        EXPECT_EQ(found.refused, c.refused) << (c.tallador ? c.tallador : "-") << " " << (c.omp ? c.omp : "-");
    }
}

TEST(ThreadLimit, TheCallersCountElseTheEnvironmentsElseAFewNeverMoreThanTheUsableCpus) {
    ThreadVariables variables;
    const std::size_t cpus = usable_cpus();
    // A count from the caller leaves the environment's bad values unnoted: "x" and "y" with 6
    // asked expect 0 refused.
    const struct {
        const char* tallador;
        const char* omp;
        std::optional<std::size_t> asked;
        std::size_t wanted;  // before the cap of the usable CPUs
        unsigned refused;    // what the limit notes for the frame to warn of
    } cases[] = {
        {nullptr, nullptr, std::nullopt, kAutomaticThreads, 0},
        {"3", "8", std::nullopt, 3, 0},
        {nullptr, "2", std::nullopt, 2, 0},
        {"1000", nullptr, std::nullopt, 1000, 0},
        {"x", nullptr, std::nullopt, kAutomaticThreads, 1},
        {"x", "2,3", std::nullopt, 2, 1},
        {"3", "8", 1, 1, 0},
        {"x", "y", 6, 6, 0},
        {nullptr, nullptr, 1000, 1000, 0},
        {nullptr, nullptr, 2, 2, 0},
    };
    // Drops whatever earlier calls in this process noted, so that the first case sees only its own
    // refusals.
    take_refused_thread_settings();
    for (const auto& c : cases) {
        variables.set(c.tallador, c.omp);
        // The cap depends on the machine: with 2 usable CPUs, a wanted 3 or 1000 both give 2.
        EXPECT_EQ(thread_limit(c.asked), std::min(c.wanted, cpus)) << c.asked.value_or(0) << " " << c.wanted;
        EXPECT_EQ(take_refused_thread_settings(), c.refused) << c.asked.value_or(0) << " " << c.wanted;
        // Taking the notes also clears them, so a second take finds none and the next case starts
        // from zero.
        EXPECT_EQ(take_refused_thread_settings(), 0u);
    }
}

}  // namespace
}  // namespace tallador
