/*
 * Builds a spawn order for a remote aircraft's shots from its record, and places the muzzle at the
 * aircraft's own position. Both functions work from their arguments alone and touch no client
 * state, while the ClientState members here leave the session model as it is.
 */
#include "zorv_client/state/remote_fire.hpp"

#include "zorv_client/state/client_state.hpp"

namespace zorv_client::state {

// Not built yet: remote fire spawns nothing.

RemoteProjectileSpawnOrder remote_projectile_spawn_order(const zorv_protocol::AircraftSnapshot& aircraft,
                                                         zorv_protocol::CombatWeaponKind weapon, std::uint32_t,
                                                         std::uint32_t first_shot_index) {
    // Fields not assigned below keep the order type's defaults; the third argument does not enter
    // the order.
    RemoteProjectileSpawnOrder order;
    order.aircraft_id = aircraft.aircraft_id;
    order.first_shot_index = first_shot_index;
    order.weapon = weapon;
    return order;
}

zorv_protocol::FixedVec3 primary_muzzle_origin_for(const zorv_protocol::AircraftSnapshot& aircraft, std::uint32_t) {
    return aircraft.position;
}

void ClientState::process_remote_fire_deltas() {}

void ClientState::rebaseline_remote_fire_counts() {}

void ClientState::spawn_remote_projectile_orders(std::vector<RemoteProjectileSpawnOrder>) {}

void ClientState::reconcile_projectile_resolution(const zorv_protocol::ProjectileResolvedSignal&) {}

}  // namespace zorv_client::state
