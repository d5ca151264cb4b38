// How far the live tests' limits widen for the load beside the client
// (cpu_contention.hpp): the widening for each share of the processor lost,
// and the share lost each second from samples laid out by hand, a tenth of
// a second apart, on a machine of four cores.
#include "support/cpu_contention.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace zorv_client {
namespace {

using testing::CpuSample;
using testing::Load;
using testing::ThreadState;

TEST(CpuContention, TheWideningIsAsManyTimesAsTheClientHadLessOfTheProcessorThreeAtMost) {
    struct Case {
        double lost;
        double widening;
    };
    const Case cases[] = {
        {0, 1},
        {-0.25, 1},
        {std::numeric_limits<double>::quiet_NaN(), 1},
        {0.25, 4.0 / 3},
        {0.5, 2},
        {0.6, 2.5},
        {2.0 / 3, 3},
        {0.9, 3},
        {1, 3},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(testing::widening(c.lost), c.widening) << "lost " << c.lost;
}

// A thread over a tenth of a second: the core it ends on, the ticks of the
// ten it ran, the milliseconds it waited for a core, and whether it is
// running or waiting at the end.
struct Tenth {
    pid_t tid;
    int cpu;
    std::uint64_t ticks;
    std::uint64_t waited_ms = 0;
    bool runnable = false;
};

// Samples a tenth of a second apart on four cores, each one after the
// tenth given.
class Timeline {
public:
    Timeline() { samples_.push_back({0, std::vector<testing::CoreTicks>(4), {}, {}}); }

    // `tenths` tenths alike: each core busy for the ticks given of ten,
    // the client's threads and those beside it as given.
    Timeline& add(int tenths, const std::vector<std::uint64_t>& busy, const std::vector<Tenth>& client,
                  const std::vector<Tenth>& beside = {}) {
        for (int i = 0; i < tenths; ++i) {
            CpuSample next = samples_.back();
            ++tenth_;
            next.at = tenth_ / 10.0;
            for (std::size_t core = 0; core < next.cores.size(); ++core) {
                next.cores[core].busy += core < busy.size() ? busy[core] : 0;
                next.cores[core].total += 10;
            }
            step(next.client, client);
            step(next.beside, beside);
            samples_.push_back(next);
        }
        return *this;
    }

    Load load(std::size_t seconds) const { return Load{testing::lost_shares(samples_, seconds)}; }

private:
    static void step(std::vector<ThreadState>& threads, const std::vector<Tenth>& tenths) {
        for (const Tenth& t : tenths) {
            auto found = std::ranges::find(threads, t.tid, &ThreadState::tid);
            if (found == threads.end()) found = threads.insert(threads.end(), ThreadState{t.tid});
            found->cpu = t.cpu;
            found->runnable = t.runnable;
            found->ticks += t.ticks;
            found->ran_ns += t.ticks * 10'000'000;
            found->waited_ns += t.waited_ms * 1'000'000;
        }
    }

    std::vector<CpuSample> samples_;
    int tenth_ = 0;
};

TEST(CpuContention, TheClientLosesOnlyWhatOtherProgramsTookOfTheCoresItRanOnAndWhatItWaitedFor) {
    struct Case {
        std::string name;
        Timeline second;
        double lost;
    };
    const Case cases[] = {
        // The machine is three quarters busy, but not where the client is.
        {"other programs busy on the cores the client never comes to",
         Timeline().add(10, {10, 10, 10, 10}, {{1, 0, 10}}), 0},
        {"another program takes half of the client's core",
         Timeline().add(10, {10}, {{1, 0, 5, 50, true}}), 0.5},
        // A build at idle priority: the core is busy, the client never waits.
        {"a program that gives way fills the client's core",
         Timeline().add(10, {10}, {{1, 0, 5}}), 0},
        {"the client's own server shares its core", Timeline().add(10, {10}, {{1, 0, 5, 50}}, {{2, 0, 5}}), 0},
        {"the client waits on a core other programs hold",
         Timeline().add(10, {10}, {{1, 0, 1, 90, true}}), 0.9},
        // Its other threads sleep on a core that is busy all the time.
        {"a sleeping thread's core does not count", Timeline().add(10, {10, 0, 10}, {{1, 0, 10}, {2, 2, 0}}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Load load = c.second.load(1);
        ASSERT_EQ(load.lost_by_second.size(), 1u);
        EXPECT_NEAR(load.lost_by_second[0], c.lost, 1e-9);
    }
}

// Nineteen quiet seconds and one in which another program took half of the
// client's core: the limits widen twice over, as in that second, where the
// share of the whole watch (a fortieth) would widen them by 2.6%.
TEST(CpuContention, TheWorstSecondCountsInFull) {
    Timeline watch;
    watch.add(120, {5}, {{1, 0, 5}}).add(10, {10}, {{1, 0, 5, 50, true}}).add(70, {5}, {{1, 0, 5}});
    const Load load = watch.load(20);
    ASSERT_EQ(load.lost_by_second.size(), 20u);
    EXPECT_EQ(load.worst_second(), 12u);
    EXPECT_DOUBLE_EQ(load.worst_share(), 0.5);
    EXPECT_DOUBLE_EQ(load.widening(), 2);
    for (std::size_t second = 0; second < 20; ++second) {
        if (second == 12) continue;
        EXPECT_EQ(load.lost_by_second[second], 0) << "second " << second;
    }
}

// A watch that ends early leaves its last seconds without a share.
TEST(CpuContention, SecondsNotWatchedLoseNothing) {
    Timeline watch;
    watch.add(15, {10}, {{1, 0, 5, 50, true}});
    const Load load = watch.load(3);
    EXPECT_EQ(load.lost_by_second, (std::vector<double>{0.5, 0.5, 0}));
    EXPECT_EQ(Load{}.widening(), 1);
    EXPECT_FALSE(Load{}.worst_second());
}

}  // namespace
}  // namespace zorv_client
