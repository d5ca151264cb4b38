/*
 * Checks the flight model from its tuning records up to a whole step of one aircraft. A record is
 * chosen by aircraft type and tuning mode, damage scales it into a live record, and the
 * aerodynamic function turns motion and controls into body forces and moments. The step tests then
 * start from a resting aircraft and compare its state after one or two ticks. There are 60 ticks
 * to a second, so a speed of 60 mm/s moves an aircraft 1 mm per tick. Expected values include
 * integer truncation, so the order of multiplications and divisions matters.
 */
#include "zorv_core/flight.hpp"

#include <gtest/gtest.h>

#include "tests/zorv_core/printers.hpp"
#include "zorv_core/damage.hpp"
#include "zorv_core/tuning.hpp"

namespace zorv_core {
namespace {

using namespace tuning;

// With 1,000 in the thrust and the whole lift-to-boost index range, a scaled field reads directly
// as the thousandths that remain. The loop relies on those fields being contiguous in the record.
FlightTuning unit_tuning() {
    FlightTuning t;
    t[kThrust] = 1'000;
    for (std::size_t f = kRightWingLift; f <= kGroundRunElevatorBoost; ++f) t[f] = 1'000;
    return t;
}

TEST(FlightTuning, RecordSelection) {
    EXPECT_EQ(flight_tuning_for(0, 0)[kThrust], 2'300);
    EXPECT_EQ(flight_tuning_for(0, 1)[kThrust], 1'950);
    EXPECT_EQ(flight_tuning_for(1, 0)[kMassKg], 1'300);
    // Comparing addresses proves that an out-of-range type falls back to the very record of type
    // 2, and an out-of-range mode to that of mode 1, not merely to equal values.
    EXPECT_EQ(&flight_tuning_for(7, 0), &flight_tuning_for(2, 0));
    EXPECT_EQ(&flight_tuning_for(2, 9), &flight_tuning_for(2, 1));
    EXPECT_EQ(flight_tuning_for(2, 1)[kAuthorityHighSpeedFloor], 420'000);
    EXPECT_EQ(flight_tuning_for(1, 1)[kElevatorTrim], 135);
    const FlightTuning& t = flight_tuning_for(0, 0);
    EXPECT_EQ(t[kGearPoint2 + 1], -800);
    EXPECT_EQ(t[kCollapsedGearDrop], 220);
    EXPECT_EQ(t[kAileron], 160'000'000);
    // Only fields 40, 42, 45, 46, 50 to 55 and 60 (and 0 for type 0) differ.
    for (std::uint8_t type = 0; type < 3; ++type) {
        for (std::size_t f = 0; f < FlightTuning::kFieldCount; ++f) {
            // A listed field is only skipped, so this loop does not demand that the two modes
            // differ there.
            const bool may_differ = f == 40 || f == 42 || f == 45 || f == 46 || (f >= 50 && f <= 55) || f == 60 ||
                                    (type == 0 && f == 0);
            if (!may_differ) {
                EXPECT_EQ(flight_tuning_for(type, 0)[f], flight_tuning_for(type, 1)[f]) << f;
            }
        }
    }
}

TEST(FlightTuning, DamageScalesTheLiveRecord) {
    const FlightTuning base = unit_tuning();
    // Front damage costs no thrust at level 8, then a seventh of it per level until nothing is
    // left at 15. The loss is what gets truncated: level 9 loses 1,000 / 7 = 142 and keeps 858,
    // level 10 loses 2,000 / 7 = 285 and keeps 715.
    const std::int32_t front_factors[] = {1'000, 858, 715, 572, 429, 286, 143, 0};
    for (std::uint32_t level = 8; level <= 15; ++level) {
        const FlightTuning live = mutate_live_tuning(base, with_damage_level(0, DamageSection::Front, level));
        EXPECT_EQ(live[kThrust], front_factors[level - 8]) << level;
        EXPECT_EQ(live[kRightWingLift], 1'000);
    }
    // The array always holds three fields, so sections that affect fewer repeat one of them.
    struct Case {
        DamageSection section;
        std::size_t fields[3];
    } wings[] = {
        {DamageSection::RightWing, {kRightWingLift, kRightWingDrag, kRightWingDrag}},
        {DamageSection::LeftWing, {kLeftWingLift, kLeftWingDrag, kLeftWingDrag}},
        {DamageSection::Rudder, {kRudder, kRudder, kRudder}},
        {DamageSection::Elevator, {kElevator, kElevatorTrim, kGroundRunElevatorBoost}},
    };
    for (const Case& c : wings) {
        // These sections have 31 levels and stay unharmed up to 17. The remaining 14 levels each
        // take a fourteenth, so 31 leaves 0.
        EXPECT_EQ(mutate_live_tuning(base, with_damage_level(0, c.section, 17))[c.fields[0]], 1'000);
        const FlightTuning live18 = mutate_live_tuning(base, with_damage_level(0, c.section, 18));
        for (std::size_t f : c.fields) EXPECT_EQ(live18[f], 929);  // 1,000 - 1,000 / 14
        const FlightTuning live31 = mutate_live_tuning(base, with_damage_level(0, c.section, 31));
        for (std::size_t f : c.fields) EXPECT_EQ(live31[f], 0);
        EXPECT_EQ(live31[kThrust], 1'000);
    }
    // CatastrophicFront works as a switch: level 15 clears thrust and the lift-to-boost range but
    // keeps damping and side drag, while level 14 leaves the whole record as it was.
    const FlightTuning wrecked =
        mutate_live_tuning(flight_tuning_for(0, 1), with_damage_level(0, DamageSection::CatastrophicFront, 15));
    for (std::size_t f = kRightWingLift; f <= kGroundRunElevatorBoost; ++f) EXPECT_EQ(wrecked[f], 0) << f;
    EXPECT_EQ(wrecked[kThrust], 0);
    EXPECT_EQ(wrecked[kWingDamping], 18'000);
    EXPECT_EQ(wrecked[kSideDrag], 1'000'000);
    EXPECT_EQ(mutate_live_tuning(flight_tuning_for(0, 1), with_damage_level(0, DamageSection::CatastrophicFront, 14)),
              flight_tuning_for(0, 1));
}

// The record has non-zero coefficients, so a zero result shows that without motion or control
// input no constant force slips in.
TEST(Aerodynamics, StillAirGivesNoForce) {
    const BodyForceAndMoment fm = aerodynamic_body_force_and_moment({0, 0, 0}, {0, 0, 0}, 0, {}, false, false, false,
                                                                    0, 0, flight_tuning_for(0, 0));
    EXPECT_EQ(fm, BodyForceAndMoment{});
}

TEST(Aerodynamics, FullRollInputShiftsEachWingByOneHundredSixty) {
    // Standard records: full authority, R = 1,000,000 for a full input, so the
    // wings' angle terms move by -160 (right) and +160 (left).
    const FlightTuning& t = flight_tuning_for(0, 0);
    const Vec3 cruise{0, 50'000, 0};  // af = 2,828
    const BodyForceAndMoment neutral =
        aerodynamic_body_force_and_moment(cruise, {0, 0, 0}, 0, {}, false, false, false, 0, 0, t);
    EXPECT_EQ(neutral.moment_roll, 0);
    const BodyForceAndMoment rolled = aerodynamic_body_force_and_moment(cruise, {0, 0, 0}, 0, {0, 50, 0, 0}, false,
                                                                        false, false, 0, 0, t);
    // Each wing's lift is N(160 x 2,828 x 1,700,000) = 769,216, opposite signs.
    EXPECT_EQ(rolled.moment_roll, -120LL * 2 * 769'216);
    EXPECT_EQ(rolled.force_up, neutral.force_up);
    // Inputs beyond 50 are clamped.
    const BodyForceAndMoment over = aerodynamic_body_force_and_moment(cruise, {0, 0, 0}, 0, {0, 900, 0, 0}, false,
                                                                      false, false, 0, 0, t);
    EXPECT_EQ(over, rolled);
}

TEST(Aerodynamics, ExtremeInputsStayDefined) {
    // Far outside anything a real aircraft reaches; the arithmetic wraps
    // instead of being undefined (the sanitizer build checks this).
    for (std::uint8_t mode : {0, 1}) {
        for (std::int32_t v : {kI32Min, kI32Max, -1, 17}) {
            (void)aerodynamic_body_force_and_moment({v, v, v}, {v, v, v}, v, {-32'768, 32'767, -32'768, 65'535}, true,
                                                    true, true, 255, 7, flight_tuning_for(0, mode));
        }
    }
    // No result is compared; reaching this line is the whole check.
    SUCCEED();
}

// The fuel matters to the expected speeds because it counts towards the mass: 100,000 here brings
// the total to 1,100,000 g.
CoreAircraftState resting_aircraft() {
    CoreAircraftState a;
    a.alive = true;
    a.fuel_remaining = 100'000;
    return a;
}

TEST(FlightStep, GravityPullsAStillAircraftDown) {
    CoreAircraftState a = resting_aircraft();
    // Position moves by the velocity from before gravity is added, so the first step changes only
    // the velocity. The second moves -200 / 60 = -3.33, truncated to -3. Using the new velocity
    // would already give -3 after the first step.
    step_aircraft_flight(a, 0);
    EXPECT_EQ(a.velocity, (Vec3{0, 0, -200}));
    EXPECT_EQ(a.position, (Vec3{0, 0, 0}));
    step_aircraft_flight(a, 0);
    EXPECT_EQ(a.position, (Vec3{0, 0, -3}));  // the old velocity moves it
}

TEST(FlightStep, ThrustFadesWithAltitude) {
    struct Case {
        std::int32_t z, vx;
    } cases[] = {
        {0, 108},          // 230,000 forward over 1,100,000 g
        {600'000, 108},    // no fade yet
        {1'350'000, 54},   // half way up the fade
        {2'099'999, 0},    // 2,300 x 1 / 150,000 = 0
        {2'100'000, 0},
    };
    // Thrust fades linearly from 600,000 mm to nothing at 2,100,000 mm. At 1,350,000 the factor is
    // 750,000 / 1,500,000, which halves the speed gain from 108 to 54.
    for (const Case& c : cases) {
        CoreAircraftState a = resting_aircraft();
        a.position.z = c.z;
        a.ignition_on = true;
        a.throttle_command = 100'000;
        a.engine_power = 100'000;
        step_aircraft_flight(a, 0);
        EXPECT_EQ(a.velocity.x, c.vx) << c.z;
        // The burn does not fade with the thrust: the remainder is the same at each altitude, even
        // where the thrust is 0.
        EXPECT_EQ(a.fuel_burn_remainder, 426);
    }
    // An engine at its idle of 25,000 gives no thrust.
    CoreAircraftState idle = resting_aircraft();
    idle.ignition_on = true;
    idle.engine_power = 25'000;
    step_aircraft_flight(idle, 0);
    EXPECT_EQ(idle.velocity.x, 0);
}

TEST(FlightStep, SpeedLimit) {
    // The length is 200,000, so the scale is 185,000 x 1,000,000 / 200,000 = 925,000 and 120,000
    // becomes 111,000. Scaling all components by one factor keeps the direction. A speed exactly
    // at the limit is left alone, and a zero vector must come back unchanged instead of causing a
    // division by zero.
    EXPECT_EQ(limit_speed({120'000, 160'000, 0}, 185'000), (Vec3{111'000, 148'000, 0}));
    EXPECT_EQ(limit_speed({185'000, 0, 0}, 185'000), (Vec3{185'000, 0, 0}));
    EXPECT_EQ(limit_speed({0, 0, 0}, 185'000), (Vec3{0, 0, 0}));
    // The speed is capped at the i32 maximum first: k = 185,000,000,000 / 2,147,483,647 = 86.
    EXPECT_EQ(limit_speed({kI32Min, kI32Min, kI32Min}, 185'000), (Vec3{-184'683, -184'683, -184'683}));
}

TEST(FlightStep, StagedKickIsAppliedOnceAndCleared) {
    CoreAircraftState a = resting_aircraft();
    a.staged_kick = {188'000, 0, -9'400, 150'400};
    a.kick_pending = true;
    step_aircraft_flight(a, 0);
    // The step consumes the kick, clearing the flag and the four values together, so a caller must
    // stage a new one to push again.
    EXPECT_FALSE(a.kick_pending);
    EXPECT_EQ(a.staged_kick, (std::array<std::int32_t, 4>{0, 0, 0, 0}));
    // F_up = 60 x 338,400 lifts; F_right = 60 x -9,400 pushes along right (-y).
    EXPECT_GT(a.velocity.z, -200);
    EXPECT_GT(a.velocity.y, 0);
    EXPECT_NE(a.angular_velocity.pitch, 0);
    EXPECT_NE(a.angular_velocity.yaw, 0);
    EXPECT_NE(a.angular_velocity.roll, 0);

    CoreAircraftState huge = resting_aircraft();
    huge.staged_kick = {kI32Max, kI32Max, kI32Min, kI32Min};
    huge.kick_pending = true;
    step_aircraft_flight(huge, 0);
    // Pitch and yaw rates stop at 120,000 millidegrees per second either way, which is 2,000 per
    // tick, however large the kick.
    EXPECT_EQ(huge.angular_velocity.pitch, 120'000);
    EXPECT_EQ(huge.angular_velocity.yaw, -120'000);
    EXPECT_EQ(huge.angular_velocity.roll, 0);
}

TEST(FlightStep, RotationFollowsTheRates) {
    CoreAircraftState a = resting_aircraft();
    a.angular_velocity = {0, 0, 60'000};  // 1,000 millidegrees of yaw per tick
    // Calling the rotation alone keeps forces from altering the rate, so one tick turns 60,000 /
    // 60 = 1,000 millidegrees. The check accepts 980 to 1,020 because the fixed-point result need
    // not be exact.
    rotate_aircraft(a);
    EXPECT_EQ(a.attitude.pitch, 0);
    EXPECT_EQ(a.attitude.roll, 0);
    EXPECT_NEAR(a.attitude.yaw, 1'000, 20);
    a.angular_velocity = {60'000, 0, 0};
    // A fresh aircraft makes the pitch start from a level attitude, not from the one already yawed
    // above.
    CoreAircraftState level = resting_aircraft();
    level.angular_velocity = {60'000, 0, 0};
    rotate_aircraft(level);
    EXPECT_NEAR(level.attitude.pitch, 1'000, 20);
}

}  // namespace
}  // namespace zorv_core
