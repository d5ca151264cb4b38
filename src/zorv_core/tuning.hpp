// Flight tuning: six constant records of 65 fields (standard and tuned mode,
// three aircraft types) and their degradation by battle damage.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorv_core {

struct FlightTuning {
    static constexpr std::size_t kFieldCount = 65;
    std::array<std::int32_t, kFieldCount> fields{};

    constexpr std::int32_t operator[](std::size_t i) const { return fields[i]; }
    constexpr std::int32_t& operator[](std::size_t i) { return fields[i]; }
    friend bool operator==(const FlightTuning&, const FlightTuning&) = default;
};

// Field indices of the record.
namespace tuning {
inline constexpr std::size_t kThrust = 0;
inline constexpr std::size_t kSpoolLimit = 1;
inline constexpr std::size_t kMassKg = 2;
inline constexpr std::size_t kBombMassKg = 3;
inline constexpr std::size_t kSpeedLimit = 4;
inline constexpr std::size_t kSpawnFuel = 17;
inline constexpr std::size_t kFuelBurn = 18;
inline constexpr std::size_t kNearGroundHeight = 19;
inline constexpr std::size_t kGearPoint0 = 20;  // right, up, forward
inline constexpr std::size_t kGearPoint1 = 23;
inline constexpr std::size_t kGearPoint2 = 26;
inline constexpr std::size_t kSpringStiffness = 29;
inline constexpr std::size_t kSinkDamping = 30;
inline constexpr std::size_t kMaxNormalForce = 31;
inline constexpr std::size_t kHardTouchdownForce = 32;
inline constexpr std::size_t kRollingResistanceSlow = 33;
inline constexpr std::size_t kRollingResistanceFast = 34;
inline constexpr std::size_t kRollingSplitSpeed = 35;
inline constexpr std::size_t kStandstillSpeed = 36;
inline constexpr std::size_t kStandstillPower = 37;
inline constexpr std::size_t kCollapsedGearDrop = 38;
inline constexpr std::size_t kRightWingLift = 39;
inline constexpr std::size_t kRightWingDrag = 40;
inline constexpr std::size_t kLeftWingLift = 41;
inline constexpr std::size_t kLeftWingDrag = 42;
inline constexpr std::size_t kRudder = 43;
inline constexpr std::size_t kElevator = 44;
inline constexpr std::size_t kElevatorTrim = 45;
inline constexpr std::size_t kGroundRunElevatorBoost = 46;
inline constexpr std::size_t kPitchInertia = 47;
inline constexpr std::size_t kYawInertia = 48;
inline constexpr std::size_t kRollInertia = 49;
inline constexpr std::size_t kAuthorityFadeSpeed = 50;
inline constexpr std::size_t kAuthorityHighSpeedFloor = 51;
inline constexpr std::size_t kAuthorityRampSpeed = 52;
inline constexpr std::size_t kAuthorityAtStandstill = 53;
inline constexpr std::size_t kManoeuvreDrag = 54;
inline constexpr std::size_t kLowSpeedElevatorDrag = 55;
inline constexpr std::size_t kInducedDrag = 57;
inline constexpr std::size_t kWingDamping = 58;
inline constexpr std::size_t kParasiteDrag = 60;
inline constexpr std::size_t kSideDrag = 61;
inline constexpr std::size_t kVerticalDrag = 62;
inline constexpr std::size_t kSideslipRoll = 63;
inline constexpr std::size_t kAileron = 64;
}  // namespace tuning

// The built-in record for an aircraft type (0, 1, anything else is type 2)
// and flight tuning mode (0 standard, anything else tuned).
const FlightTuning& flight_tuning_for(std::uint8_t aircraft_type, std::uint8_t flight_tuning_mode);

// The record weakened by the damage word: thrust by the Front level, each
// wing's lift and drag, the rudder and the elevator by their levels; a
// destroyed catastrophic front removes all of them.
FlightTuning mutate_live_tuning(const FlightTuning& base, std::uint32_t damage);

}  // namespace zorv_core
