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

// The ground stage of one aircraft, after its flight step and before its
// rotation. tick_number is the number of the tick being simulated.
void run_ground_stage(CoreAircraftState& aircraft, const WorldTerrain& terrain, const FlightTuning& tuning,
                      std::uint64_t tick_number, std::vector<CoreEvent>& events);

}  // namespace zorv_core
