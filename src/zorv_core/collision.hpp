// Collisions: aircraft against aircraft and against the static volumes of the
// world, the directional contact damage and the staged contact kick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zorv_core/aircraft.hpp"
#include "zorv_core/damage.hpp"
#include "zorv_core/events.hpp"
#include "zorv_core/terrain.hpp"

namespace zorv_core {

namespace collision {

struct CollisionReport {
    std::uint64_t other_aircraft_id = 0;
    std::size_t aircraft_index = 0;
    std::uint64_t aircraft_id = 0;
    std::int32_t severity = 0;
    std::int32_t kick_magnitude = 188;
    Vec3 contact_point;
    DamageSection section = DamageSection::Front;
    friend bool operator==(const CollisionReport&, const CollisionReport&) = default;
};

void apply_aircraft_aircraft_collisions(std::vector<CoreAircraftState>& aircraft, bool friendly_fire,
                                        std::vector<CoreEvent>& events);

void apply_static_world_object_collisions(std::vector<CoreAircraftState>& aircraft,
                                          const std::vector<StaticCollisionVolume>& volumes,
                                          std::vector<CoreEvent>& events);

}  // namespace collision

}  // namespace zorv_core
