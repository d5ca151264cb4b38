/*
 * Finds where an own shot starts: bombs at the release point whatever their id, primary rounds at
 * the muzzle their id selects, through the same muzzle function as remote fire.
 */
#include "zorv_client/state/weapons/weapons.hpp"

#include "zorv_client/state/weapons/remote_fire.hpp"
#include "zorv_client/state/weapons/weapons_geometry.hpp"

namespace zorv_client::state {

using zorv_protocol::AircraftSnapshot;
using zorv_protocol::CombatWeaponKind;
using zorv_protocol::FixedVec3;

FixedVec3 local_projectile_origin_for(const AircraftSnapshot& aircraft, CombatWeaponKind weapon,
                                      std::optional<std::uint32_t> client_shot_id) {
    if (weapon == CombatWeaponKind::secondary) return bomb_release_point(aircraft);
    return primary_muzzle_origin_for(aircraft, gun_index_for_shot(client_shot_id));
}

}  // namespace zorv_client::state
