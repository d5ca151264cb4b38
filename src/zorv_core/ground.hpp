// Ground contact: the structure probes that crash an aircraft into the terrain,
// the crash itself, and the landing gear branch near the ground.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "zorv_core/aircraft.hpp"
#include "zorv_core/damage.hpp"
#include "zorv_core/events.hpp"
#include "zorv_core/terrain.hpp"
#include "zorv_core/tuning.hpp"

namespace zorv_core {

struct StructureProbe {
    BodyOffset offset;
    DamageSection section;
};

// Wing tips, nose and tail.
inline constexpr std::array<StructureProbe, 4> STRUCTURE_PROBES{{
    {{4'200, 1'200, 100}, DamageSection::RightWing},
    {{-4'200, 1'200, 100}, DamageSection::LeftWing},
    {{0, 0, 1'600}, DamageSection::LowerFront},
    {{0, 1'000, -2'000}, DamageSection::Elevator},
}};

// Gear contact point i (0 and 1 the main wheels, 2 the tail wheel) of the
// tuning, with the main wheels dropped while the gear is collapsed.
BodyOffset gear_contact_point(const FlightTuning& tuning, std::uint32_t damage, std::size_t i);

// Freezes a crashed aircraft on the ground resting on its lowest points,
// appending the telemetry event and the crash event. Nothing happens to an
// aircraft that has crashed already.
void crash_aircraft_on_ground(CoreAircraftState& aircraft, const WorldTerrain& terrain, const FlightTuning& tuning,
                              CoreEvent telemetry, std::vector<CoreEvent>& events);

// The ground stage of one aircraft, after its flight step and before its
// rotation. tick_number is the number of the tick being simulated.
void run_ground_stage(CoreAircraftState& aircraft, const WorldTerrain& terrain, const FlightTuning& tuning,
                      std::uint64_t tick_number, std::vector<CoreEvent>& events);

// The landing gear reaction: springs, damping, side force, rolling
// resistance, hard touchdowns and standstill. h is the origin's height over
// the ground (not clamped); previous_mask the contact mask of the last tick.
void run_landing_gear(CoreAircraftState& aircraft, const WorldTerrain& terrain, const FlightTuning& tuning,
                      std::int32_t h, std::uint8_t previous_mask, std::uint64_t tick_number,
                      std::vector<CoreEvent>& events);

}  // namespace zorv_core
