/*
 * Runs the ground stage, the crash routine and the telemetry capture one call at a time on
 * hand-built aircraft, with no simulation state around them. The functions change the aircraft in
 * place and, except for the capture, append to a caller-owned event vector, so the tests check
 * both the record and the order of the events. Lengths are in millimetres, and expected values sit
 * on the exact boundary wherever a comparison decides the outcome. With the default basis the nose
 * points along +x and the right wing along -y.
 */
#include "zorv_core/ground.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tests/zorv_core/printers.hpp"
#include "zorv_core/state.hpp"

namespace zorv_core {
namespace {

// The contact mask starts non-zero so that a test can tell a stage that clears it from one that
// leaves it alone.
CoreAircraftState level_aircraft(std::int32_t z) {
    CoreAircraftState a;
    a.alive = true;
    a.aircraft_id = 7;
    a.position = {0, 0, z};
    a.fuel_remaining = 100'000;
    a.ground_contact_probe_mask = 0b011;
    return a;
}

const FlightTuning& standard() { return flight_tuning_for(0, 0); }

// The pointers refer into `events`, so the vector must outlive the result and must not grow while
// the result is in use.
template <class T>
std::vector<const T*> events_of(const std::vector<CoreEvent>& events) {
    std::vector<const T*> out;
    for (const CoreEvent& e : events) {
        if (const T* p = e.get_if<T>()) out.push_back(p);
    }
    return out;
}

// The comparison is inclusive: a probe at 0 over ground at 0 strikes, a probe at 1 does not.
TEST(GroundStage, ProbeExactlyAtGroundHeightStrikes) {
    const WorldTerrain flat;
    // Level: the nose probe sits at the origin's height.
    CoreAircraftState a = level_aircraft(0);
    // Every input that a crash resets gets a non-default value first, otherwise the zero and false
    // checks below would pass without any reset.
    a.throttle_command = 40'000;
    a.ignition_on = true;
    a.controls = {1, 2, 3, 4};
    a.fire_primary = true;
    std::vector<CoreEvent> events;
    run_ground_stage(a, flat, standard(), 5, events);

    // The order matters to consumers: the strike, then the telemetry that quotes it as the cause,
    // then the crash itself.
    ASSERT_EQ(events.size(), 3u);
    const auto* strike = events[0].get_if<CoreEvent::StructuralStrike>();
    ASSERT_NE(strike, nullptr);
    EXPECT_EQ(strike->sections, std::vector<DamageSection>{DamageSection::LowerFront});
    // The nose probe lies 1,600 mm ahead of the origin, which is +x here.
    EXPECT_EQ(strike->impact_point, (Vec3{1'600, 0, 0}));
    EXPECT_EQ(strike->aircraft_id, 7u);
    EXPECT_TRUE(strike->fatal);
    EXPECT_EQ(strike->source, StrikeSource::Terrain);
    const auto* telemetry = events[1].get_if<CoreEvent::CrashTelemetry>();
    ASSERT_NE(telemetry, nullptr);
    const auto* cause = std::get_if<CrashCause::StructureStrike>(&telemetry->telemetry.cause.value);
    ASSERT_NE(cause, nullptr);
    EXPECT_EQ(cause->sections, strike->sections);
    EXPECT_EQ(cause->first_contact, strike->impact_point);
    // Captured after the damage, before the controls were cleared.
    EXPECT_TRUE(telemetry->telemetry.fatal);
    EXPECT_EQ(telemetry->telemetry.throttle_command, 40'000);
    EXPECT_EQ(telemetry->telemetry.structural_integrity_milli, 0);
    EXPECT_EQ(events[2], CoreEvent(CoreEvent::AircraftCrashed{7}));

    EXPECT_EQ(damage_level(a.damage, DamageSection::LowerFront), 3u);
    EXPECT_TRUE(a.fatal);
    EXPECT_TRUE(a.crashed);
    EXPECT_EQ(a.smoke_milli, 1'000);
    EXPECT_EQ(a.throttle_command, 0);
    EXPECT_FALSE(a.ignition_on);
    EXPECT_EQ(a.controls, CoreControls{});
    EXPECT_FALSE(a.fire_primary);
    EXPECT_EQ(a.ground_state, 2);
    // The destroyed lower front collapses the main gear: it rests 220 mm
    // lower on its main wheels.
    EXPECT_EQ(a.position.z, 1'500);
    EXPECT_EQ(a.height_above_ground_mm, 1'500);

    // One millimetre higher nothing strikes; the gear carries the aircraft.
    CoreAircraftState b = level_aircraft(1);
    std::vector<CoreEvent> none;
    run_ground_stage(b, flat, standard(), 5, none);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(b.crashed);
    EXPECT_EQ(b.ground_state, 2);
}

TEST(GroundStage, EveryStrikingProbeIsListedInProbeOrder) {
    const WorldTerrain flat;
    CoreAircraftState a = level_aircraft(-1'200);  // wing tips exactly at the ground
    std::vector<CoreEvent> events;
    run_ground_stage(a, flat, standard(), 1, events);
    const auto strikes = events_of<CoreEvent::StructuralStrike>(events);
    // Four probes touch in the same call, yet they share a single event.
    ASSERT_EQ(strikes.size(), 1u);
    EXPECT_EQ(strikes[0]->sections, (std::vector<DamageSection>{DamageSection::RightWing, DamageSection::LeftWing,
                                                                DamageSection::LowerFront, DamageSection::Elevator}));
    // The impact point belongs to the first section listed, the right wing tip: 100 mm ahead,
    // 4,200 mm to the right (-y), and -1,200 + 1,200 = 0 in height.
    EXPECT_EQ(strikes[0]->impact_point, (Vec3{100, -4'200, 0}));
    for (DamageSection s : strikes[0]->sections) EXPECT_EQ(damage_level(a.damage, s), damage_max_level(s));
    EXPECT_EQ(damage_level(a.damage, DamageSection::Front), 0u);
}

TEST(GroundStage, HighAboveTheGroundNothingHappens) {
    const WorldTerrain flat;
    CoreAircraftState a = level_aircraft(4'000);
    a.velocity = {0, 0, -100};
    std::vector<CoreEvent> events;
    run_ground_stage(a, flat, standard(), 1, events);
    EXPECT_TRUE(events.empty());
    // Even without contact the stage rewrites the ground state, the mask and the height; only the
    // motion is left untouched.
    EXPECT_EQ(a.ground_state, 0);
    EXPECT_EQ(a.ground_contact_probe_mask, 0);
    EXPECT_EQ(a.height_above_ground_mm, 4'000);
    EXPECT_EQ(a.velocity, (Vec3{0, 0, -100}));
}

TEST(CrashOnGround, RestsOnTheMainWheelsOnce) {
    const WorldTerrain flat;
    CoreAircraftState a = level_aircraft(300);
    a.velocity = {5, 6, 7};
    a.angular_velocity = {8, 9, 10};
    std::vector<CoreEvent> events;
    // The id 99 differs from the aircraft's own 7, which shows that the supplied cause event is
    // passed on unchanged and that the crash event after it takes its id from the record.
    crash_aircraft_on_ground(a, flat, standard(), CoreEvent::AircraftCrashed{99}, events);
    EXPECT_EQ(events, (std::vector<CoreEvent>{CoreEvent::AircraftCrashed{99}, CoreEvent::AircraftCrashed{7}}));
    // The origin is raised from 300 to the resting height over ground at 0.
    EXPECT_EQ(a.position.z, 1'280);
    EXPECT_EQ(a.ground_contact_probe_mask, 0b011);
    EXPECT_EQ(a.velocity, Vec3{});
    EXPECT_EQ(a.angular_velocity, AngularVelocity{});
    EXPECT_TRUE(a.crashed);
    EXPECT_EQ(a.ground_state, 2);
    EXPECT_EQ(a.height_above_ground_mm, 1'280);

    // A crashed aircraft is skipped, so a repeated call adds neither the cause nor a second crash
    // event.
    crash_aircraft_on_ground(a, flat, standard(), CoreEvent::AircraftCrashed{99}, events);
    EXPECT_EQ(events.size(), 2u);

    // Above the resting height it stays where it is; a collapsed gear rests
    // 220 mm lower.
    CoreAircraftState high = level_aircraft(5'000);
    set_damage_level(high.damage, DamageSection::LowerFront, 3);
    crash_aircraft_on_ground(high, flat, standard(), CoreEvent::AircraftCrashed{1}, events);
    EXPECT_EQ(high.position.z, 5'000);
    EXPECT_EQ(high.height_above_ground_mm, 5'000);
    CoreAircraftState collapsed = level_aircraft(0);
    set_damage_level(collapsed.damage, DamageSection::LowerFront, 3);
    crash_aircraft_on_ground(collapsed, flat, standard(), CoreEvent::AircraftCrashed{1}, events);
    // 1,280 + 220 = 1,500.
    EXPECT_EQ(collapsed.position.z, 1'500);
}

TEST(CrashTelemetry, CaptureReadsTheAircraft) {
    WorldTerrain t;
    t.height_samples = {2'000};
    CoreAircraftState a = level_aircraft(500);
    a.velocity = {3'000, 4'000, 0};
    // Only the basis is turned and `attitude` keeps its default, so the body velocity below has to
    // come from the basis vectors.
    a.basis = AircraftBasis::from_attitude({0, 0, 90'000});  // nose along +y
    set_damage_level(a.damage, DamageSection::RightWing, 18);
    a.smoke_milli = 7;
    const AircraftCrashTelemetry c = AircraftCrashTelemetry::capture(a, t, CrashCause{CrashCause::Ground{}});
    EXPECT_TRUE(std::holds_alternative<CrashCause::Ground>(c.cause.value));
    EXPECT_EQ(c.terrain_height_mm, 2'000);
    // 500 - 2,000: the height is signed and goes negative below the terrain.
    EXPECT_EQ(c.height_above_terrain_mm, -1'500);
    // The length of (3,000, 4,000, 0).
    EXPECT_EQ(c.speed_mm_s, 5'000);
    EXPECT_EQ(c.body_velocity, (Vec3{3'000, 4'000, 0}));  // right is +x, forward +y
    EXPECT_EQ(c.structural_integrity_milli, 1'000 - 581);
    EXPECT_EQ(c.smoke_milli, 7);
    EXPECT_EQ(c.aircraft_id, 7u);
}

}  // namespace
}  // namespace zorv_core
