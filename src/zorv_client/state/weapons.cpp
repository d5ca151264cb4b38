/*
 * Answers questions about the player's own weapons from the aircraft records: a shot starts at the
 * aircraft's position, and the ammunition left is the count in the own record. The firing calls
 * return default or empty results and change nothing in the session model.
 */
#include "zorv_client/state/weapons.hpp"

#include "zorv_client/state/client_state.hpp"

namespace zorv_client::state {

// Not built yet: the guns stay silent.

zorv_protocol::FixedVec3 local_projectile_origin_for(const zorv_protocol::AircraftSnapshot& aircraft,
                                                     zorv_protocol::CombatWeaponKind, std::optional<std::uint32_t>) {
    return aircraft.position;
}

PrimaryFireOutcome ClientState::advance_primary_fire_for_frame(Duration, bool) { return {}; }

std::optional<zorv_protocol::ShotReport> ClientState::try_emit_secondary_shot_report() { return std::nullopt; }

void ClientState::spawn_local_projectile(const zorv_protocol::ShotReport&, zorv_protocol::CombatWeaponKind) {}

void ClientState::refresh_newborn_local_projectile_visual_origins() {}

void ClientState::sync_primary_ammo_prediction() {}

std::optional<std::uint16_t> ClientState::effective_primary_ammo_remaining() const {
    // Without an own aircraft the result is empty, which callers can tell from a count of zero.
    const zorv_protocol::AircraftSnapshot* own = my_aircraft();
    return own ? std::optional<std::uint16_t>(own->primary_ammo_remaining) : std::nullopt;
}

}  // namespace zorv_client::state
