// The history of one aircraft: what it keeps, how often it is updated, and
// where it is drawn at a fractional tick and in one frame's presentation step.
#include "zorv_client/state/presentation/presentation_history.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zorv_client::presentation {
namespace {

using namespace std::chrono_literals;
using zorv_protocol::AircraftSnapshot;
using zorv_protocol::FixedVec3;

AircraftPresentationSample sample(std::uint32_t tick, FixedVec3 position = {}, FixedVec3 velocity = {}) {
    AircraftSnapshot a;
    a.aircraft_id = "r1";
    a.is_spawned = true;
    a.position = position;
    a.linear_velocity = velocity;
    return AircraftPresentationSample::from_record(a, tick);
}

AircraftHistory history_of(std::initializer_list<std::uint32_t> ticks) {
    AircraftHistory h;
    for (std::uint32_t t : ticks) h.push(sample(t));
    return h;
}

std::vector<std::uint32_t> ticks_of(const AircraftHistory& h) {
    std::vector<std::uint32_t> out;
    for (const auto& s : h.samples) out.push_back(s.tick);
    return out;
}

TEST(AircraftHistory, KeepsStrictlyNewerSamplesUpTo32) {
    AircraftHistory h;
    EXPECT_FALSE(h.push(sample(10)));
    EXPECT_FALSE(h.push(sample(12)));
    EXPECT_TRUE(h.push(sample(12)));
    EXPECT_TRUE(h.push(sample(11)));
    EXPECT_EQ(ticks_of(h), (std::vector<std::uint32_t>{10, 12}));

    AircraftHistory full;
    for (std::uint32_t t = 1; t <= 40; ++t) full.push(sample(t));
    ASSERT_EQ(full.samples.size(), 32u);
    EXPECT_EQ(full.samples.front().tick, 9u);
    EXPECT_EQ(full.samples.back().tick, 40u);
}

TEST(AircraftHistory, SemanticResets) {
    AircraftHistory h;
    h.push(sample(1));
    AircraftPresentationSample smoke = sample(2);
    smoke.status.smoke_present = true;
    h.push(smoke);
    EXPECT_FALSE(h.semantic_reset_tick);
    AircraftPresentationSample gone = sample(3);
    gone.is_spawned = false;
    h.push(gone);
    EXPECT_EQ(h.semantic_reset_tick, 3u);
    h.push(sample(4));  // back: another reset
    EXPECT_EQ(h.semantic_reset_tick, 4u);
}

TEST(AircraftHistory, ObservedInterval) {
    const struct {
        AircraftHistory h;
        std::optional<std::uint32_t> interval;
    } cases[] = {
        {history_of({}), std::nullopt},
        {history_of({7}), std::nullopt},
        {history_of({10, 15}), 5},
        {history_of({0, 1, 2, 11}), 1},   // 1, 1, 9
        {history_of({0, 2, 8}), 6},       // 2, 6: the upper median
        {history_of({0, 3, 4, 10, 12}), 3},  // 3, 1, 6, 2
    };
    for (const auto& c : cases) EXPECT_EQ(c.h.observed_interval_ticks(), c.interval);
}

TEST(AircraftHistory, LevelOfDetailTiersAndDelays) {
    EXPECT_EQ(tier_for_interval(std::nullopt), PresentationLodTier::near);
    EXPECT_EQ(tier_for_interval(3), PresentationLodTier::near);
    EXPECT_EQ(tier_for_interval(4), PresentationLodTier::medium);
    EXPECT_EQ(tier_for_interval(8), PresentationLodTier::medium);
    EXPECT_EQ(tier_for_interval(9), PresentationLodTier::far);
    const struct {
        std::optional<std::uint32_t> interval;
        std::uint32_t base;
        std::uint32_t want;
    } cases[] = {
        {std::nullopt, 5, 5}, {2, 5, 5}, {5, 5, 8}, {4, 7, 7}, {6, 20, 18}, {8, 5, 12},
        {12, 5, 24},          {30, 5, 45}, {9, 50, 45}, {UINT32_MAX, 5, 45},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desired_delay_ticks(c.interval, c.base), c.want) << c.interval.value_or(0) << " " << c.base;
    }
    EXPECT_EQ(max_extrapolation_ticks(50ms), 3u);
    EXPECT_EQ(max_extrapolation_ticks(0ms), 0u);
    EXPECT_EQ(max_extrapolation_ticks(16'666'667ns), 2u);
    EXPECT_EQ(max_extrapolation_ticks(Duration::max()), UINT32_MAX);
    EXPECT_EQ(delay_ms_to_ticks(83), 5u);
    EXPECT_EQ(delay_ms_to_ticks(17), 1u);
}

TEST(FractionalTickSampling, EndsAndExactTicks) {
    AircraftHistory h;
    AircraftPresentationSample first = sample(10, {0, 0, 0}, {600, 0, 0});
    first.aircraft.orientation = first.aircraft.orientation_basis();
    h.push(first);
    AircraftPresentationSample second = sample(16, {6'000, 0, 0}, {60'000, 0, 0});
    second.aircraft.orientation = second.aircraft.orientation_basis();
    h.push(second);
    EXPECT_FALSE(AircraftHistory{}.sample_at_fractional_tick(3, 10.0));
    EXPECT_EQ(h.sample_at_fractional_tick(3, 2.0), first.aircraft);
    EXPECT_EQ(h.sample_at_fractional_tick(3, 10.0), first.aircraft);
    EXPECT_EQ(h.sample_at_fractional_tick(3, 16.0), second.aircraft);  // orientation included
    // Ten ticks past the newest with three allowed: moved exactly 3 ticks.
    const auto beyond = h.sample_at_fractional_tick(3, 26.0);
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->position.x, 6'000 + 3'000);
    EXPECT_FALSE(beyond->orientation);
}

TEST(FractionalTickSampling, HermitePositionAndLinearVelocities) {
    AircraftHistory still;
    still.push(sample(0, {500, -500, 9'000}));
    still.push(sample(6, {500, -500, 9'000}));
    for (double t = 0.5; t < 6.0; t += 0.5) {
        EXPECT_EQ(still.sample_at_fractional_tick(3, t)->position, (FixedVec3{500, -500, 9'000})) << t;
    }

    // Constant velocity of 60 m/s: 1,000 mm a tick, drawn on the straight line.
    AircraftHistory cruising;
    cruising.push(sample(0, {0, 0, 0}, {60'000, 0, 0}));
    cruising.push(sample(4, {4'000, 0, 0}, {60'000, 0, 0}));
    for (double t = 0.25; t < 4.0; t += 0.25) {
        const auto s = cruising.sample_at_fractional_tick(3, t);
        EXPECT_EQ(s->position.x, static_cast<std::int32_t>(t * 1'000)) << t;
        EXPECT_EQ(s->linear_velocity.x, 60'000);
    }

    // Velocities that disagree with the step overshoot no more than the step.
    AircraftHistory wild;
    wild.push(sample(0, {0, 0, 0}, {6'000'000, 0, 0}));
    wild.push(sample(1, {100, 0, 0}, {6'000'000, 0, 0}));
    for (double t = 0.1; t < 1.0; t += 0.1) {
        const std::int32_t x = wild.sample_at_fractional_tick(3, t)->position.x;
        EXPECT_GE(x, -100) << t;
        EXPECT_LE(x, 200) << t;
    }

    AircraftHistory speeding;
    speeding.push(sample(0, {0, 0, 0}, {0, 10'000, 0}));
    speeding.push(sample(2, {0, 0, 0}, {0, 20'000, -7}));
    const auto half = speeding.sample_at_fractional_tick(3, 1.0);
    EXPECT_EQ(half->linear_velocity, (FixedVec3{0, 15'000, -3}));  // truncated toward zero
}

TEST(FractionalTickSampling, AttitudeTakesTheShortWayAndIsNotWrapped) {
    AircraftHistory h;
    AircraftPresentationSample a = sample(0);
    a.attitude = a.aircraft.attitude = {0, 0, 359'000};
    AircraftPresentationSample b = sample(2);
    b.attitude = b.aircraft.attitude = {0, -10'000, 1'000};
    h.push(a);
    h.push(b);
    const auto half = h.sample_at_fractional_tick(3, 1.0);
    EXPECT_EQ(half->attitude.yaw, 360'000);
    EXPECT_EQ(half->attitude.roll, -5'000);
}

TEST(FractionalTickSampling, NoBlendAcrossALifeChange) {
    AircraftHistory h;
    AircraftPresentationSample dead = sample(0, {0, 0, 0});
    dead.is_spawned = dead.aircraft.is_spawned = false;
    h.push(dead);
    h.push(sample(4, {4'000, 0, 0}));
    for (double t : {0.5, 2.0, 3.999}) EXPECT_EQ(h.sample_at_fractional_tick(3, t), dead.aircraft) << t;
    EXPECT_EQ(h.sample_at_fractional_tick(3, 4.0)->position.x, 4'000);
}

TEST(FractionalTickSampling, OrientationOnlyBetweenTwoExplicitBases) {
    constexpr std::int32_t M = 1'000'000;
    const zorv_protocol::AircraftOrientationBasis a{{0, -M, 0}, {M, 0, 0}, {0, 0, M}};
    const zorv_protocol::AircraftOrientationBasis b{{M, 0, 0}, {0, M, 0}, {0, 0, M}};
    EXPECT_EQ(interpolate_orientation_basis(a, b, 0.5),
              (zorv_protocol::AircraftOrientationBasis{{M / 2, -M / 2, 0}, {M / 2, M / 2, 0}, {0, 0, M}}));
    EXPECT_EQ(interpolate_orientation_basis(a, b, 0.0), a);

    AircraftHistory both;
    AircraftPresentationSample p = sample(0);
    p.aircraft.orientation = a;
    AircraftPresentationSample n = sample(2);
    n.aircraft.orientation = b;
    both.push(p);
    both.push(n);
    EXPECT_EQ(both.sample_at_fractional_tick(3, 1.0)->orientation, interpolate_orientation_basis(a, b, 0.5));
    AircraftHistory one;
    one.push(p);
    one.push(sample(2));
    EXPECT_FALSE(one.sample_at_fractional_tick(3, 1.0)->orientation);
}

TEST(Extrapolation, WholeAndFractionalTicks) {
    AircraftPresentationSample s = sample(0, {0, 100, 0}, {60'000, -7, 0});
    s.angular_velocity = s.aircraft.angular_velocity = {0, 0, 90'000};
    s.aircraft.orientation = s.aircraft.orientation_basis();
    const struct {
        double ticks;
        std::int32_t x;
        std::int32_t y;
        std::int32_t yaw;
    } cases[] = {
        {0.0, 0, 100, 0},
        {-1.0, 0, 100, 0},
        {1.0, 1'000, 100, 1'499},     // µs = 16,666
        {3.0, 3'000, 100, 4'500},     // µs = 50,000
        {0.5, 499, 100, 749},         // 8,333,333 ns: 8,333 µs

        {2.5, 2'499, 100, 3'749},     // 41,666,667 ns: 41,666 µs
    };
    for (const auto& c : cases) {
        const AircraftSnapshot e = sample_with_extrapolation(s, c.ticks);
        EXPECT_EQ(e.position.x, c.x) << c.ticks;
        EXPECT_EQ(e.position.y, c.y) << c.ticks;
        EXPECT_EQ(e.attitude.yaw, c.yaw) << c.ticks;
        EXPECT_EQ(e.orientation.has_value(), c.ticks <= 0.0) << c.ticks;
        EXPECT_EQ(e.linear_velocity, s.linear_velocity);
    }
}

// ------------------------------------------------------- presentation step

RemoteAircraftPresentationConfig dynamic() { return {}; }

RemoteAircraftPresentationConfig fixed_delay() {
    RemoteAircraftPresentationConfig c;
    c.dynamic_lod = false;
    return c;
}

TEST(PresentRemoteHistory, PresentedDelayMovesOneTickAFrame) {
    AircraftHistory h;
    for (std::uint32_t t = 0; t <= 120; t += 6) h.push(sample(t, {static_cast<std::int32_t>(t) * 100, 0, 0}));
    h.presented_delay_ticks = 5;  // interval 6: medium, desired 9
    std::vector<std::uint32_t> delays;
    for (int frame = 0; frame < 6; ++frame) {
        present_remote_history(h, 120, 115, 16ms, dynamic());
        delays.push_back(*h.presented_delay_ticks);
    }
    EXPECT_EQ(delays, (std::vector<std::uint32_t>{6, 7, 8, 9, 9, 9}));
}

TEST(PresentRemoteHistory, StaleAircraftAreHiddenOnlyWithDynamicDetail) {
    for (const std::uint32_t age : {600u, 601u}) {
        AircraftHistory h = history_of({90, 100});
        const auto shown = present_remote_history(h, 100 + age, 95 + age, 16ms, dynamic());
        EXPECT_EQ(shown.has_value(), age == 600) << age;
        EXPECT_EQ(h.presented_delay_ticks.has_value(), age == 600) << age;
        EXPECT_EQ(h.presented_target_tick.has_value(), age == 600) << age;

        AircraftHistory fixed = history_of({90, 100});
        EXPECT_TRUE(present_remote_history(fixed, 100 + age, 95 + age, 16ms, fixed_delay())) << age;
        EXPECT_FALSE(fixed.presented_target_tick);
    }
}

TEST(PresentRemoteHistory, TargetFollowsRealTimeAndCatchesUpGently) {
    AircraftHistory h;
    for (std::uint32_t t = 0; t <= 100; ++t) h.push(sample(t, {static_cast<std::int32_t>(t) * 1'000, 0, 0}));
    present_remote_history(h, 100, 95, 16ms, dynamic());
    EXPECT_EQ(h.presented_target_tick, 95.0);
    // Ten ticks behind: advances by the frame time plus at most 5 %.
    h.presented_target_tick = 85.0;
    present_remote_history(h, 100, 95, 10ms, dynamic());
    EXPECT_DOUBLE_EQ(*h.presented_target_tick, 85.0 + 0.6 * 1.05);
    // Ahead of the desired target: slows by at most 5 %.
    h.presented_target_tick = 96.0;
    present_remote_history(h, 100, 95, 10ms, dynamic());
    EXPECT_DOUBLE_EQ(*h.presented_target_tick, 96.0 + 0.6 * 0.98);
    // Never more than 15 ticks in one frame.
    h.presented_target_tick = 70.0;
    present_remote_history(h, 100, 95, 1s, dynamic());
    EXPECT_DOUBLE_EQ(*h.presented_target_tick, 70.0 + 15.0 * 1.05);
    // More than 30 ticks off: jumps.
    h.presented_target_tick = 60.0;
    present_remote_history(h, 100, 95, 16ms, dynamic());
    EXPECT_EQ(h.presented_target_tick, 95.0);
    // Never past the newest tick + extrapolation + 2 while the desired
    // target lies before that.
    h.presented_target_tick = 104.0;
    present_remote_history(h, 106, 101, 100ms, dynamic());
    EXPECT_EQ(h.presented_target_tick, 105.0);
}

TEST(PresentRemoteHistory, ExtrapolatesUpToItsLimitThenHolds) {
    AircraftHistory h;
    h.push(sample(0, {0, 0, 0}, {60'000, 0, 0}));
    h.push(sample(1, {1'000, 0, 0}, {60'000, 0, 0}));
    const struct {
        std::uint32_t latest;
        bool extrapolation;
        std::int32_t x;
    } cases[] = {
        {6, true, 1'000},   // target 1: the newest sample
        {8, true, 3'000},   // 2 ticks past
        {9, true, 4'000},   // 3 ticks past: the limit
        {10, true, 1'000},  // 4 ticks past: held
        {8, false, 1'000},
    };
    for (const auto& c : cases) {
        AircraftHistory fresh = h;
        RemoteAircraftPresentationConfig config;
        config.extrapolation = c.extrapolation;
        const auto shown = present_remote_history(fresh, c.latest, c.latest - 5, 16ms, config);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->position.x, c.x) << c.latest;
    }
}

}  // namespace
}  // namespace zorv_client::presentation
