#include <gtest/gtest.h>

#include <vector>

#include "tests/zorv_core/printers.hpp"
#include "zorv_core/ground.hpp"
#include "zorv_core/state.hpp"

namespace zorv_core {
namespace {

// A level aircraft whose main wheels are `depth` mm into flat ground.
class Gear : public ::testing::Test {
protected:
    void place(std::int32_t depth, Vec3 velocity, std::uint8_t previous_mask = 0b011) {
        a = CoreAircraftState{};
        a.alive = true;
        a.aircraft_id = 4;
        a.position = {0, 0, 1'280 - depth};
        a.velocity = velocity;
        a.ground_contact_probe_mask = previous_mask;
        previous = previous_mask;
    }
    void run(std::uint64_t tick_number = 10) {
        run_landing_gear(a, terrain, flight_tuning_for(0, 0), a.position.z, previous, tick_number, events);
    }

    WorldTerrain terrain;
    CoreAircraftState a;
    std::uint8_t previous = 0;
    std::vector<CoreEvent> events;
};

TEST_F(Gear, SpringAndDampingLiftASinkingAircraft) {
    place(10, {0, 0, -500});
    a.engine_power = 30'000;  // keeps the standstill rule out
    run();
    // N = 280 x 10 + 24 x 500 = 14,800 per main wheel; -500 + 29,600 / 60 = -7
    // is a small sink and absorbed.
    EXPECT_EQ(a.velocity.z, 0);
    EXPECT_EQ(a.position.z, 1'280);
    EXPECT_EQ(a.angular_velocity.pitch, 30);
    EXPECT_EQ(a.angular_velocity.roll, 0);
    EXPECT_EQ(a.ground_contact_probe_mask, 0b011);
    EXPECT_EQ(a.ground_state, 2);
    EXPECT_EQ(a.height_above_ground_mm, 1'280);
    EXPECT_TRUE(events.empty());
}

TEST_F(Gear, HardTouchdownDamagesThenCollapsesTheGear) {
    // Wheels at the surface sinking at 5,000 mm/s: damping alone gives
    // exactly 120,000 per main wheel.
    place(0, {0, 0, -5'000}, 0);
    run(77);
    EXPECT_EQ(damage_level(a.damage, DamageSection::LowerFront), 2u);
    EXPECT_EQ(a.gear_damage_tick, 77u);
    EXPECT_EQ(a.smoke_milli, 0);

    // The same force while the wheels already touched does nothing.
    const std::uint32_t damage = a.damage;
    place(0, {0, 0, -5'000}, 0b011);
    a.damage = damage;
    run();
    EXPECT_EQ(damage_level(a.damage, DamageSection::LowerFront), 2u);
    EXPECT_EQ(a.gear_damage_tick, std::nullopt);

    // Just below the threshold: no damage.
    place(0, {0, 0, -4'999}, 0);
    run();
    EXPECT_EQ(a.damage, 0u);

    // A second hard touchdown collapses the gear.
    place(0, {0, 0, -5'000}, 0);
    a.damage = damage;
    run(90);
    EXPECT_EQ(damage_level(a.damage, DamageSection::LowerFront), 3u);
    EXPECT_EQ(a.gear_damage_tick, 90u);
    const BodyOffset dropped = gear_contact_point(flight_tuning_for(0, 0), a.damage, 0);
    EXPECT_EQ(dropped, (BodyOffset{1'600, -1'500, 250}));
    EXPECT_EQ(gear_contact_point(flight_tuning_for(0, 0), a.damage, 2), (BodyOffset{0, -800, -1'400}));
}

TEST_F(Gear, RollingResistancePushesBothHorizontalComponents) {
    // Along +x with vy = 0: -45,000 on x and +45,000 on y (the server pushes a
    // component at rest toward +). Fuel 0: mass 1,000,000 g, 23 mm/s a tick.
    place(0, {2'000, 0, 0});
    run();
    EXPECT_EQ(a.velocity, (Vec3{1'977, 23, 0}));

    // At and above the split speed the weaker resistance applies.
    place(0, {3'000, 0, 0});
    run();
    EXPECT_EQ(a.velocity, (Vec3{2'993, 7, 0}));

    // A collapsed gear (main wheels 220 mm lower) drags 50 times harder:
    // 50 x 15,000 at 4,000 mm/s gives 390 mm/s a tick.
    place(0, {4'000, 0, 0});
    set_damage_level(a.damage, DamageSection::LowerFront, 3);
    a.position.z += 220;
    run();
    EXPECT_EQ(a.velocity, (Vec3{3'610, 390, 0}));
}

TEST_F(Gear, SideForceResistsSkidding) {
    // Sliding 2,000 mm/s toward the right wing (-y): each main wheel pushes
    // back with 113 x 1,000, 117 mm/s a tick; then rolling resistance.
    place(0, {0, -2'000, 0});
    run();
    EXPECT_EQ(a.velocity, (Vec3{23, -2'000 + 117 + 23, 0}));
}

TEST_F(Gear, StandstillBelowIdlePower) {
    place(0, {50, 0, 0});
    a.engine_power = 25'000;
    a.angular_velocity = {5, 5, 5};
    run();
    EXPECT_EQ(a.velocity, Vec3{});
    EXPECT_EQ(a.angular_velocity, AngularVelocity{});

    place(0, {50, 0, 0});
    a.engine_power = 30'000;
    run();
    EXPECT_EQ(a.velocity, (Vec3{27, 23, 0}));
}

TEST_F(Gear, FatalAircraftCrashesOnTouching) {
    place(0, {0, 0, -100});
    a.fatal = true;
    run();
    ASSERT_EQ(events.size(), 2u);
    const auto* telemetry = events[0].get_if<CoreEvent::CrashTelemetry>();
    ASSERT_NE(telemetry, nullptr);
    EXPECT_TRUE(std::holds_alternative<CrashCause::Ground>(telemetry->telemetry.cause.value));
    EXPECT_EQ(events[1], CoreEvent(CoreEvent::AircraftCrashed{4}));
    EXPECT_TRUE(a.crashed);

    // No gear point touching: the crash waits for the origin to reach the ground.
    CoreAircraftState inverted;
    inverted.alive = true;
    inverted.fatal = true;
    inverted.basis = AircraftBasis::from_attitude({0, -179'999, 0});
    for (std::int32_t h : {1, 0}) {
        inverted.position = {0, 0, h};
        std::vector<CoreEvent> out;
        run_landing_gear(inverted, terrain, flight_tuning_for(0, 0), h, 0, 1, out);
        EXPECT_EQ(out.size(), h <= 0 ? 2u : 0u) << h;
    }
}

TEST(GroundContact, AircraftOnItsGearStaysAtRest) {
    CoreState s(0);
    std::vector<CoreCommand> spawn{CoreCommand::SpawnAt{{{1'000, 2'000, 0}, {0, 0, 0}, {0, 0, 0}}, 1, 1}};
    s.apply_commands(spawn);
    const Vec3 start = s.aircraft[0].position;
    EXPECT_EQ(start, (Vec3{1'000, 2'000, 1'280}));
    for (int i = 0; i < 60; ++i) {
        const CoreTickReport r = s.advance_tick({});
        ASSERT_TRUE(r.events.empty()) << i;
        const CoreAircraftState& a = s.aircraft[0];
        ASSERT_EQ(a.position, start) << i;
        ASSERT_EQ(a.velocity, Vec3{}) << i;
        ASSERT_EQ(a.angular_velocity, AngularVelocity{}) << i;
        ASSERT_EQ(a.attitude, Attitude{}) << i;
        ASSERT_EQ(a.ground_state, 2) << i;
        ASSERT_EQ(a.ground_contact_probe_mask, 0b011) << i;
    }
}

TEST(GroundContact, FatalGliderCrashesWhenItsGearTouches) {
    CoreState s(0);
    std::vector<CoreCommand> spawn{CoreCommand::SpawnAt{{{0, 0, 3'000}, {0, 0, 0}, {20'000, 0, -1'000}}, 1, 1}};
    s.apply_commands(spawn);
    s.aircraft[0].fatal = true;
    bool crashed = false;
    for (int i = 0; i < 600 && !crashed; ++i) {
        const CoreTickReport r = s.advance_tick({});
        for (const CoreEvent& e : r.events) {
            if (const auto* t = e.get_if<CoreEvent::CrashTelemetry>()) {
                EXPECT_TRUE(std::holds_alternative<CrashCause::Ground>(t->telemetry.cause.value));
                crashed = true;
            }
        }
    }
    EXPECT_TRUE(crashed);
    EXPECT_TRUE(s.aircraft[0].crashed);
    EXPECT_NE(s.aircraft[0].ground_contact_probe_mask, 0);
}

}  // namespace
}  // namespace zorv_core
