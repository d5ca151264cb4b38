/*
 * Builds the flight tuning records at compile time and derives weakened copies of a record from
 * the damage word. make_record spreads the values that vary into the indexed fields and adds the
 * shared constants; flight_tuning_for picks a finished record by type and mode. mutate_live_tuning
 * scales single fields of a copy of its input, so pass the undamaged record each time: feeding a
 * result back in would apply the same damage twice.
 */
#include "zorv_core/tuning.hpp"

#include "zorv_core/damage.hpp"

namespace zorv_core {

namespace {

// The records below fill this by position and every member is an std::int32_t, so swapping two
// members puts values in the wrong fields without a compile error.
struct TypeValues {
    std::int32_t thrust, spool, mass;
    std::int32_t wing_lift, wing_drag, elevator, trim, ground_boost;
    std::int32_t pitch_inertia, yaw_inertia, roll_inertia;
    std::int32_t fade_speed, high_speed_floor, ramp_speed, standstill_authority;
    std::int32_t manoeuvre_drag, low_speed_elevator_drag;
    std::int32_t induced_drag, wing_damping, parasite_drag, side_drag, sideslip_roll;
};

constexpr FlightTuning make_record(const TypeValues& v) {
    using namespace tuning;
    // All fields start at zero; indices not assigned below (5 to 16, 56 and 59) stay zero.
    FlightTuning t;
    t[kThrust] = v.thrust;
    t[kSpoolLimit] = v.spool;
    t[kMassKg] = v.mass;
    t[kBombMassKg] = 100;
    t[kSpeedLimit] = 185'000;
    t[kSpawnFuel] = 100'000;
    t[kFuelBurn] = 426;
    t[kNearGroundHeight] = 4'000;
    const std::int32_t gear[9] = {1'600, -1'280, 250, -1'600, -1'280, 250, 0, -800, -1'400};
    // Relies on the three gear points being consecutive: the values land at 20 to 28, so the
    // fourth, -1'600, starts kGearPoint1.
    for (std::size_t i = 0; i < 9; ++i) t[kGearPoint0 + i] = gear[i];
    const std::int32_t ground[10] = {280, 24, 360'000, 120'000, 45'000, 15'000, 3'000, 100, 30'000, 220};
    // Runs from kSpringStiffness at 29 to kCollapsedGearDrop at 38; the third value, 360'000,
    // becomes kMaxNormalForce. Renumbering these indices means reordering the list.
    for (std::size_t i = 0; i < 10; ++i) t[kSpringStiffness + i] = ground[i];
    t[kRightWingLift] = v.wing_lift;
    t[kRightWingDrag] = v.wing_drag;
    t[kLeftWingLift] = v.wing_lift;
    t[kLeftWingDrag] = v.wing_drag;
    t[kRudder] = 220;
    t[kElevator] = v.elevator;
    t[kElevatorTrim] = v.trim;
    t[kGroundRunElevatorBoost] = v.ground_boost;
    t[kPitchInertia] = v.pitch_inertia;
    t[kYawInertia] = v.yaw_inertia;
    t[kRollInertia] = v.roll_inertia;
    t[kAuthorityFadeSpeed] = v.fade_speed;
    t[kAuthorityHighSpeedFloor] = v.high_speed_floor;
    t[kAuthorityRampSpeed] = v.ramp_speed;
    t[kAuthorityAtStandstill] = v.standstill_authority;
    t[kManoeuvreDrag] = v.manoeuvre_drag;
    t[kLowSpeedElevatorDrag] = v.low_speed_elevator_drag;
    t[kInducedDrag] = v.induced_drag;
    t[kWingDamping] = v.wing_damping;
    t[kParasiteDrag] = v.parasite_drag;
    t[kSideDrag] = v.side_drag;
    t[kVerticalDrag] = 800'000;
    t[kSideslipRoll] = v.sideslip_roll;
    t[kAileron] = 160'000'000;
    return t;
}

// clang-format off
constexpr FlightTuning kStandard[3] = {
    make_record({2'300, 583, 1'000, 1'700'000, 13'000, 1'050, 340, 0, 11'500'000, 35'500'000, 24'500'000,
                 0, 1'000'000, 0, 1'000'000, 0, 0, 70'000, 18'000, 12'000, 1'000'000, 200'000}),
    make_record({2'700, 416, 1'300, 1'500'000, 11'000, 1'450, 360, 0, 12'000'000, 36'600'000, 25'500'000,
                 0, 1'000'000, 0, 1'000'000, 0, 0, 14'000, 20'000, 12'000, 1'100'000, 300'000}),
    make_record({2'450, 416, 1'200, 1'700'000, 12'000, 1'350, 350, 0, 11'700'000, 36'100'000, 25'000'000,
                 0, 1'000'000, 0, 1'000'000, 0, 0, 30'000, 20'000, 12'000, 1'100'000, 220'000}),
};
constexpr FlightTuning kTuned[3] = {
    make_record({1'950, 583, 1'000, 1'700'000, 3'200, 1'050, 165, 220, 11'500'000, 35'500'000, 24'500'000,
                 45'000, 450'000, 23'000, 120'000, 7'600, 35'000, 70'000, 18'000, 2'800, 1'000'000, 200'000}),
    make_record({2'700, 416, 1'300, 1'500'000, 2'400, 1'450, 135, 220, 12'000'000, 36'600'000, 25'500'000,
                 43'000, 380'000, 27'000, 90'000, 6'000, 30'000, 14'000, 20'000, 2'700, 1'100'000, 300'000}),
    make_record({2'450, 416, 1'200, 1'700'000, 2'700, 1'350, 130, 220, 11'700'000, 36'100'000, 25'000'000,
                 44'000, 420'000, 25'000, 105'000, 7'200, 33'000, 30'000, 20'000, 2'700, 1'100'000, 220'000}),
};
// clang-format on

// 1,000 up to the threshold, then falling linearly to 0 at the maximum level.
constexpr std::int64_t damage_factor(std::uint32_t level, std::uint32_t threshold, std::uint32_t span) {
    // The early return also keeps the unsigned subtraction below from wrapping.
    if (level <= threshold) return 1'000;
    // The division truncates the loss: with threshold 17 and span 14, level 18 loses 71 and gives
    // 929. A level above threshold + span would make the factor negative.
    return 1'000 - static_cast<std::int64_t>(level - threshold) * 1'000 / span;
}

constexpr std::int32_t scaled(std::int32_t field, std::int64_t factor) {
    // With a factor from 0 to 1,000 the result is never larger in size than the field, so it fits
    // 32 bits again. It truncates towards zero: 1'050 at 929 gives 975.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(field) * factor / 1'000);
}

}  // namespace

// The reference is to a constant that lives as long as the program; copy the record to change it.
const FlightTuning& flight_tuning_for(std::uint8_t aircraft_type, std::uint8_t flight_tuning_mode) {
    const std::size_t type = aircraft_type == 0 ? 0 : (aircraft_type == 1 ? 1 : 2);
    return flight_tuning_mode == 0 ? kStandard[type] : kTuned[type];
}

FlightTuning mutate_live_tuning(const FlightTuning& base, std::uint32_t damage) {
    using namespace tuning;
    FlightTuning t = base;
    // Threshold and span add up to the level where nothing is left: 15 here, 31 for the four
    // sections below.
    const std::int64_t engine = damage_factor(damage_level(damage, DamageSection::Front), 8, 7);
    const std::int64_t right = damage_factor(damage_level(damage, DamageSection::RightWing), 17, 14);
    const std::int64_t left = damage_factor(damage_level(damage, DamageSection::LeftWing), 17, 14);
    const std::int64_t rudder = damage_factor(damage_level(damage, DamageSection::Rudder), 17, 14);
    const std::int64_t elevator = damage_factor(damage_level(damage, DamageSection::Elevator), 17, 14);
    t[kThrust] = scaled(t[kThrust], engine);
    t[kRightWingLift] = scaled(t[kRightWingLift], right);
    t[kRightWingDrag] = scaled(t[kRightWingDrag], right);
    t[kLeftWingLift] = scaled(t[kLeftWingLift], left);
    t[kLeftWingDrag] = scaled(t[kLeftWingDrag], left);
    t[kRudder] = scaled(t[kRudder], rudder);
    t[kElevator] = scaled(t[kElevator], elevator);
    t[kElevatorTrim] = scaled(t[kElevatorTrim], elevator);
    t[kGroundRunElevatorBoost] = scaled(t[kGroundRunElevatorBoost], elevator);
    if (damage_level(damage, DamageSection::CatastrophicFront) == 15) {
        t[kThrust] = 0;
        // Depends on indices 39 to 46 being consecutive: a field numbered between them would be
        // cleared too. kAileron lies outside the range and keeps its value.
        for (std::size_t i = kRightWingLift; i <= kGroundRunElevatorBoost; ++i) t[i] = 0;
    }
    return t;
}

}  // namespace zorv_core
