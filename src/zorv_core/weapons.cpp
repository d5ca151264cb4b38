#include "zorv_core/weapons.hpp"

#include "zorv_core/state.hpp"

namespace zorv_core {

void CoreState::apply_weapon_damage(std::uint64_t /*attacker_aircraft_id*/, std::size_t /*target_index*/,
                                    std::uint8_t /*hit_zone*/, std::vector<CoreEvent>& /*events*/) {}

void CoreState::drain_pending_hits(std::vector<CoreEvent>& /*events*/) {}

}  // namespace zorv_core
