// The adaptive presentation delay: which gaps it keeps, its target from the
// 99th percentile, and how the delay rises and falls.
#include "zorv_client/state/presentation/adaptive_presentation_delay.hpp"

#include <gtest/gtest.h>

namespace zorv_client::presentation {
namespace {

using namespace std::chrono_literals;
using state::Duration;

const Instant kStart = Instant{} + 1000s;

// `count` arrivals `gap` apart, the first one `gap` after `from`; the last
// arrival's instant.
Instant arrivals(AdaptivePresentationDelay& d, Instant from, Duration gap, int count) {
    Instant at = from;
    for (int i = 0; i < count; ++i) {
        at += gap;
        d.observe_update_arrival(at);
    }
    return at;
}

TEST(AdaptiveDelay, InitialDelayIsClamped) {
    const struct {
        std::uint32_t initial;
        std::uint32_t want;
    } cases[] = {{83, 83}, {500, 116}, {0, 33}, {33, 33}, {116, 116}};
    for (const auto& c : cases) {
        AdaptivePresentationDelay d(c.initial);
        EXPECT_EQ(d.current_delay_ms, c.want);
        EXPECT_EQ(d.target_delay_ms, c.want);
        EXPECT_EQ(d.delay_ms_for_frame(kStart), c.want);  // no gaps: unchanged
    }
    EXPECT_EQ(AdaptivePresentationDelay::echo_line(500),
              "presentation_delay adaptive=1 initial_ms=500 floor_ms=33 ceiling_ms=116\n");
}

TEST(AdaptiveDelay, WhichGapsAreKept) {
    AdaptivePresentationDelay d(83);
    d.observe_update_arrival(kStart);
    EXPECT_TRUE(d.arrival_gaps.empty());
    d.observe_update_arrival(kStart + 16'999'999ns);
    ASSERT_EQ(d.arrival_gaps.size(), 1u);
    EXPECT_EQ(d.arrival_gaps.back().second, 16u);
    const Instant second = kStart + 16'999'999ns;
    d.observe_update_arrival(second + 1s);
    EXPECT_EQ(d.arrival_gaps.size(), 2u);
    EXPECT_EQ(d.arrival_gaps.back().second, 1'000u);
    d.observe_update_arrival(second + 2s + 1ns);
    EXPECT_EQ(d.arrival_gaps.size(), 2u);  // 1.000000001 s: not kept
    EXPECT_EQ(d.last_arrival, second + 2s + 1ns);
    // Out of order arrivals count as a zero gap.
    d.observe_update_arrival(second + 2s);
    EXPECT_EQ(d.arrival_gaps.back().second, 0u);
}

TEST(AdaptiveDelay, TenSecondWindow) {
    AdaptivePresentationDelay d(83);
    d.observe_update_arrival(kStart);
    d.observe_update_arrival(kStart + 10ms);  // closes the first gap
    d.observe_update_arrival(kStart + 500ms);
    ASSERT_EQ(d.arrival_gaps.size(), 2u);
    d.last_arrival = kStart + 10s + 10ms - 20ms;
    d.observe_update_arrival(kStart + 10s + 10ms);  // exactly 10 s after the first entry
    EXPECT_EQ(d.arrival_gaps.size(), 3u);
    d.observe_update_arrival(kStart + 10s + 10ms + 1ns);
    EXPECT_EQ(d.arrival_gaps.size(), 3u);
    EXPECT_EQ(d.arrival_gaps.front().first, kStart + 500ms);
}

TEST(AdaptiveDelay, TargetIsThe99thPercentilePlusHeadroom) {
    const struct {
        int count;
        Duration gap;
        std::uint32_t want;
    } cases[] = {
        {29, 60ms, 83},    // too few gaps: unchanged
        {30, 60ms, 77},
        {30, 16ms, 33},    // the floor
        {30, 200ms, 116},  // the ceiling
    };
    for (const auto& c : cases) {
        AdaptivePresentationDelay d(83);
        d.observe_update_arrival(kStart);
        const Instant last = arrivals(d, kStart, c.gap, c.count);
        d.delay_ms_for_frame(last);
        EXPECT_EQ(d.target_delay_ms, c.want) << c.count << " " << c.gap.count();
    }
    // One long gap among a hundred: index 98 of the sorted gaps.
    AdaptivePresentationDelay d(83);
    d.observe_update_arrival(kStart);
    Instant last = arrivals(d, kStart, 20ms, 98);
    last = arrivals(d, last, 90ms, 2);
    d.delay_ms_for_frame(last);
    EXPECT_EQ(d.target_delay_ms, 107u);
}

TEST(AdaptiveDelay, FallsSlowlyAndRisesAtOnce) {
    AdaptivePresentationDelay d(83);
    d.observe_update_arrival(kStart);
    Instant now = arrivals(d, kStart, 16ms, 30);
    EXPECT_EQ(d.delay_ms_for_frame(now), 66u);
    // Held for five seconds after a change, even with fresh gaps.
    now = arrivals(d, now, 16ms, 250);  // 4 s
    EXPECT_EQ(d.delay_ms_for_frame(now), 66u);
    now = arrivals(d, now, 16ms, 62);  // 4.992 s after the change
    EXPECT_EQ(d.delay_ms_for_frame(now), 66u);
    now = arrivals(d, now, 16ms, 1);
    EXPECT_EQ(d.delay_ms_for_frame(now), 49u);
    now = arrivals(d, now, 16ms, 313);
    EXPECT_EQ(d.delay_ms_for_frame(now), 33u);
    // Irregular arrivals: 60 ms gaps fill the 99th percentile and the delay
    // rises at the next evaluation, then holds.
    now = arrivals(d, now, 60ms, 30);
    EXPECT_EQ(d.delay_ms_for_frame(now), 77u);
    EXPECT_EQ(d.last_change, now);
    now = arrivals(d, now, 16ms, 200);  // the 60 ms gaps age out of the window only later
    EXPECT_EQ(d.delay_ms_for_frame(now), 77u);
}

TEST(AdaptiveDelay, EvaluatesAtMostEvery250Ms) {
    AdaptivePresentationDelay d(83);
    d.observe_update_arrival(kStart);
    const Instant now = arrivals(d, kStart, 100ms, 30);
    EXPECT_EQ(d.delay_ms_for_frame(now), 116u);
    EXPECT_EQ(d.last_evaluation, now);
    // New gaps within 250 ms are not looked at.
    AdaptivePresentationDelay calm(116);
    calm.observe_update_arrival(kStart);
    const Instant evaluated = arrivals(calm, kStart, 16ms, 29);
    calm.delay_ms_for_frame(evaluated);  // 29 gaps: the target stays
    arrivals(calm, evaluated, 16ms, 1);
    EXPECT_EQ(calm.delay_ms_for_frame(evaluated + 249'999'999ns), 116u);
    EXPECT_EQ(calm.target_delay_ms, 116u);
    EXPECT_EQ(calm.last_evaluation, evaluated);
    EXPECT_EQ(calm.delay_ms_for_frame(evaluated + 250ms), 99u);
    EXPECT_EQ(calm.target_delay_ms, 33u);
}

}  // namespace
}  // namespace zorv_client::presentation
