/*
 * Checks how downlink update frames become timing samples, per-frame counters and a summary of one
 * pass. The sampler remembers the last update that carried a tick and gives the gaps from it to
 * the next one, so the order of calls matters. The counters sort frames by kind and add up their
 * contents, and the summary reduces the samples of a pass to extremes. The small builders at the
 * top produce frames with known counts.
 */
#include "zorv_client/diag/net_timing.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace zorv_client {
namespace {

using namespace std::chrono_literals;
using namespace zorv_protocol;

const MonoInstant origin = MonoInstant{} + 1000s;
const WallTime epoch_plus = WallTime{} + 1'700'000'000'000ms;

UpdateDownlinkFrame tick_frame(std::uint32_t tick, std::size_t aircraft, std::size_t events) {
    SessionReplicatedUpdate u;
    u.tick = tick;
    u.aircraft.resize(aircraft);
    u.events.resize(events);
    u.signaling.identity.resize(1);
    LifecycleSignal crash;
    crash.value = AircraftCrashedEvent{};
    LifecycleSignal spawn;
    spawn.value = AircraftSpawnedEvent{};
    // Three lifecycle signals, two of them crashes, and two combat signals, one of them damage.
    // The uneven mix lets the tests tell the totals from the narrower crash and damage counts.
    u.signaling.lifecycle = {crash, spawn, crash};
    CombatSignal damage;
    damage.value = DamageAppliedEvent{};
    CombatSignal fired;
    fired.value = WeaponFiredSignal{};
    u.signaling.combat = {fired, damage};
    return {u};
}
UpdateDownlinkFrame movement_frame(std::uint32_t tick, std::size_t aircraft) {
    SessionMovementUpdate m;
    m.tick = tick;
    m.aircraft.resize(aircraft);
    m.events.resize(2);
    return {m};
}
UpdateDownlinkFrame snapshot_frame() { return {SessionSnapshot{}}; }

// Moves the steady and the wall clock by the same offsets, so 10 ms gives both origin + 10 ms and
// 1,700,000,000,010 ms of Unix time.
UpdateStamps at(std::chrono::milliseconds received, std::chrono::milliseconds drained) {
    return {origin + received, epoch_plus + received, origin + drained, epoch_plus + drained};
}

TEST(NetTimingSampler, SamplesRelateEachUpdateToThePreviousOne) {
    NetTimingSampler sampler(origin);
    auto first = sampler.observe_update_frame(tick_frame(100, 2, 1), at(10ms, 12ms), 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->tick_gap, std::nullopt);
    EXPECT_EQ(first->network_receive_gap, std::nullopt);
    EXPECT_EQ(first->main_drain_gap, std::nullopt);
    // Measured to the moment of draining, 12 ms, not to the receipt at 10 ms.
    EXPECT_EQ(first->since_origin, 12ms);
    EXPECT_EQ(first->main_drain_delay, 2ms);
    EXPECT_EQ(first->network_receive_unix_ms, 1'700'000'000'010u);
    EXPECT_EQ(first->main_drain_unix_ms, 1'700'000'000'012u);
    EXPECT_EQ(first->server_tick, 100u);
    EXPECT_EQ(first->frame_update_index, 1u);
    EXPECT_EQ(first->aircraft, 2u);
    EXPECT_EQ(first->authoritative_events, 1u);
    EXPECT_EQ(first->identity_signals, 1u);
    EXPECT_EQ(first->lifecycle_signals, 3u);
    EXPECT_EQ(first->combat_signals, 2u);
    EXPECT_TRUE(first->full_aircraft_state);

    // A snapshot gives nothing and changes nothing.
    EXPECT_FALSE(sampler.observe_update_frame(snapshot_frame(), at(20ms, 30ms), 2));

    auto second = sampler.observe_update_frame(movement_frame(99, 0), at(26ms, 30ms), 3);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->tick_gap, -1);
    // Counted from the first update: 26 - 10 = 16 ms, and 30 - 12 = 18 ms for draining. Had the
    // snapshot been remembered, these would be 6 ms and 0 ms.
    EXPECT_EQ(second->network_receive_gap, 16ms);
    EXPECT_EQ(second->main_drain_gap, 18ms);
    // The index is the caller's position in the pass, handed through as given; the skipped
    // snapshot leaves a hole at 2.
    EXPECT_EQ(second->frame_update_index, 3u);
    EXPECT_EQ(second->aircraft, 0u);
    EXPECT_EQ(second->authoritative_events, 2u);
    EXPECT_EQ(second->identity_signals + second->lifecycle_signals + second->combat_signals, 0u);
    EXPECT_FALSE(second->full_aircraft_state);

    // A stamp from before the previous one, and a wall clock before 1970.
    auto third = sampler.observe_update_frame(tick_frame(101, 1, 0),
                                              {origin + 20ms, WallTime{} - 5s, origin + 25ms, WallTime{} - 1ms}, 1);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->tick_gap, 2);
    // Receipt at 20 ms lies before the previous 26 ms, and draining at 25 ms before 30 ms, so both
    // gaps are held at zero. Tick gaps, by contrast, keep their sign, as the -1 above shows.
    EXPECT_EQ(third->network_receive_gap, 0ns);
    EXPECT_EQ(third->main_drain_gap, 0ns);
    EXPECT_EQ(third->network_receive_unix_ms, 0u);
    EXPECT_EQ(third->main_drain_unix_ms, 0u);
}

TEST(FrameNetworkStats, CountsByFrameKindAndSaturates) {
    FrameNetworkStats stats;
    stats.observe_update_frame(snapshot_frame());
    stats.observe_update_frame(movement_frame(1, 3));
    stats.observe_update_frame(tick_frame(2, 1, 4));
    FrameNetworkStats want;
    want.update_frames = 3;
    want.snapshot_frames = 1;
    // Movement updates count as tick frames along with full ones. Events add up over both, 2 + 4 =
    // 6, while the signals come from the full update alone.
    want.tick_frames = 2;
    want.authoritative_events = 6;
    want.identity_signals = 1;
    want.lifecycle_signals = 3;
    want.combat_signals = 2;
    want.lifecycle_crashes = 2;
    want.damage_signals = 1;
    EXPECT_EQ(stats, want);

    stats.update_frames = std::numeric_limits<std::uint32_t>::max();
    stats.observe_update_frame(snapshot_frame());
    EXPECT_EQ(stats.update_frames, std::numeric_limits<std::uint32_t>::max());
    std::uint32_t counter = 5;
    // The addend is 64 bits wide and must not be narrowed first: its low 32 bits are all ones, so
    // 5 plus those would wrap to 4.
    add_saturating(counter, std::numeric_limits<std::uint64_t>::max() / 2);
    EXPECT_EQ(counter, std::numeric_limits<std::uint32_t>::max());
}

TEST(FrameServerUpdateTiming, SummarisesThePassOrClearsIt) {
    NetTimingTickSample a;
    a.server_tick = 50;
    a.main_drain_delay = 3ms;
    a.main_drain_gap = 10ms;
    NetTimingTickSample b;
    b.server_tick = 47;
    b.main_drain_delay = 1ms;
    b.network_receive_gap = 16ms;
    b.main_drain_gap = 4ms;
    const NetTimingTickSample samples[] = {a, b};

    FrameServerUpdateTiming summary;
    frame_server_update_timing(summary, samples);
    EXPECT_EQ(summary.samples, 2u);
    EXPECT_EQ(summary.min_tick, 47u);
    EXPECT_EQ(summary.max_tick, 50u);
    EXPECT_EQ(summary.tick_span, 3u);
    EXPECT_EQ(summary.max_main_drain_delay, 3ms);
    EXPECT_EQ(summary.max_network_receive_gap, 16ms);
    EXPECT_EQ(summary.max_main_drain_gap, 10ms);

    // The summary is reused, so it has to be rebuilt: the 16 ms network gap came from b and must
    // not survive into a pass with a alone.
    frame_server_update_timing(summary, std::span<const NetTimingTickSample>(samples, 1));
    EXPECT_EQ(summary.tick_span, 0u);
    EXPECT_EQ(summary.max_network_receive_gap, std::nullopt);

    frame_server_update_timing(summary, {});
    EXPECT_EQ(summary, FrameServerUpdateTiming{});
}

}  // namespace
}  // namespace zorv_client
