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

// Stages an impulse at a world point for the next tick, replacing any kick
// staged before. Nothing happens for a magnitude below 1.
void stage_collision_kick(CoreAircraftState& aircraft, const Vec3& point, std::int32_t magnitude);

// Maxes out the sections facing a contact within 29,970 mm of the origin.
// True when the word changed.
bool apply_directional_contact_damage(std::uint32_t& damage, const Vec3& point, const Vec3& origin,
                                      const AircraftBasis& basis);

// A static-object contact: kick and directional damage. True when the damage
// word changed.
bool apply_static_directional_contact_effect(CoreAircraftState& aircraft, const Vec3& point, const Vec3& normal);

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

// A's structure probes against B's collision box; two reports per probe inside.
void collect_ordered_collision_reports(const CoreAircraftState& a, std::size_t a_index, const CoreAircraftState& b,
                                       std::size_t b_index, std::vector<CollisionReport>& reports);

void apply_aircraft_aircraft_collisions(std::vector<CoreAircraftState>& aircraft, bool friendly_fire,
                                        std::vector<CoreEvent>& events);

void apply_static_world_object_collisions(std::vector<CoreAircraftState>& aircraft,
                                          const std::vector<StaticCollisionVolume>& volumes,
                                          std::vector<CoreEvent>& events);

}  // namespace collision

}  // namespace zorv_core
