/*
 * Checks the wording of a thread count beside the cores it had, and the core counts found for the
 * running process.
 */
#include "bench/machine_cores.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace zorv_bench {
namespace {

// A core count of 0 means unknown and is left out. The noun follows the last number printed: "1 of
// 8 cores", but "1 core" alone.
TEST(MachineCores, ThreadCountsNameTheCoresTheyHad) {
    const struct {
        std::size_t threads;
        MachineCores cores;
        const char* text;
    } cases[] = {
        {4, {8, 1}, "4 render threads on 1 of 8 cores"},
        {1, {8, 8}, "1 render thread on 8 of 8 cores"},
        {4, {2, 2}, "4 render threads on 2 of 2 cores"},
        // The machine's count unknown, or the mask's.
        {4, {0, 2}, "4 render threads on 2 cores"},
        {1, {0, 1}, "1 render thread on 1 core"},
        {4, {8, 0}, "4 render threads on 8 cores"},
        {4, {0, 0}, "4 render threads on unknown cores"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(threads_on_cores(c.threads, "render thread", c.cores), c.text)
            << c.cores.machine << " " << c.cores.usable;
}

TEST(MachineCores, ThisProcessMayRunOnSomeOfTheMachinesCores) {
    const MachineCores cores = MachineCores::of_this_process();
    // Passing needs a known machine count: hardware_concurrency may return 0, and usable cannot be
    // both at least 1 and at most 0.
    EXPECT_EQ(cores.machine, std::thread::hardware_concurrency());
    EXPECT_GE(cores.usable, 1u);
    EXPECT_LE(cores.usable, cores.machine);
}

}  // namespace
}  // namespace zorv_bench
