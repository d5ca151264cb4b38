#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "zorv_client/view3d/context/render_threads.hpp"

namespace zorv_client::view3d {
namespace {

TEST(RenderThreads, TheDefaultLeavesOneCoreAndTakesAtMostFour) {
    struct Case {
        std::size_t cores;
        std::size_t threads;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {8, 4}, {64, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cores);
        EXPECT_EQ(default_render_threads(c.cores), c.threads);
    }
}

TEST(RenderThreads, TheVariableWinsWhenItIsACountFromOne) {
    struct Case {
        std::optional<std::string> value;
        std::size_t threads;  // on a machine of 8 cores
    };
    const Case cases[] = {
        {std::nullopt, 4},
        {"1", 1},
        {"2", 2},
        {"+3", 3},
        {"7", 7},
        {"64", 64},
        {"65", 64},
        {"18446744073709551615", 64},
        // Not a count from 1: the default.
        {"0", 4},
        {"", 4},
        {" 2", 4},
        {"2 ", 4},
        {"-1", 4},
        {"two", 4},
        {"18446744073709551616", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("<unset>"));
        std::map<std::string, std::string, std::less<>> variables;
        if (c.value) variables["ZORV_RENDER_THREADS"] = *c.value;
        EXPECT_EQ(render_thread_count(Environment::from_map(variables), 8), c.threads);
    }
}

#if defined(__linux__)
// The default follows the cores the process may run on (a client started
// under taskset, or in a container limited to some cores), not the
// machine's: two of them give one render thread. The test thread's own
// mask stands for the process's.
TEST(RenderThreads, TheDefaultCountsTheCoresTheProcessMayRunOn) {
    cpu_set_t saved;
    CPU_ZERO(&saved);
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &saved)) allowed.push_back(cpu);
    EXPECT_EQ(usable_cores(), allowed.size());
    if (allowed.size() < 3) GTEST_SKIP() << "the test may run on fewer than 3 cores";
    struct Restore {
        const cpu_set_t& mask;
        ~Restore() { sched_setaffinity(0, sizeof mask, &mask); }
    } restore{saved};
    for (const std::size_t cores : {std::size_t{2}, std::size_t{3}}) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (std::size_t i = 0; i < cores; ++i) CPU_SET(allowed[i], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(usable_cores(), cores);
        EXPECT_EQ(render_thread_count(Environment::from_map({})), cores - 1);
        EXPECT_EQ(render_thread_count(Environment::from_map({{"ZORV_RENDER_THREADS", "4"}})), 4u);
    }
}
#endif

}  // namespace
}  // namespace zorv_client::view3d
