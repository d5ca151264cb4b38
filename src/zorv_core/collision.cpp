#include "zorv_core/collision.hpp"

namespace zorv_core::collision {

void apply_aircraft_aircraft_collisions(std::vector<CoreAircraftState>& /*aircraft*/, bool /*friendly_fire*/,
                                        std::vector<CoreEvent>& /*events*/) {}

void apply_static_world_object_collisions(std::vector<CoreAircraftState>& /*aircraft*/,
                                          const std::vector<StaticCollisionVolume>& /*volumes*/,
                                          std::vector<CoreEvent>& /*events*/) {}

}  // namespace zorv_core::collision
