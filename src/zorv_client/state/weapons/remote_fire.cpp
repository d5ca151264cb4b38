/*
 * Builds the spawn order for a remote aircraft's newly seen shots from one snapshot of it. Launch
 * angles come from the forward vector and the velocity is the aircraft's own, with no launch speed
 * added here. Each shot gets one origin, so the length of the origin list carries the shot count,
 * and a count of zero leaves it empty.
 */
#include "zorv_client/state/weapons/remote_fire.hpp"

#include "zorv_client/state/basics/core_bridge.hpp"
#include "zorv_client/state/basics/session_time.hpp"
#include "zorv_client/state/weapons/weapons_geometry.hpp"

namespace zorv_client::state {

using zorv_protocol::AircraftSnapshot;
using zorv_protocol::CombatWeaponKind;
using zorv_protocol::FixedVec3;

RemoteProjectileSpawnOrder remote_projectile_spawn_order(const AircraftSnapshot& aircraft, CombatWeaponKind weapon,
                                                         std::uint32_t shot_count, std::uint32_t first_shot_index) {
    const LaunchDirection direction = launch_direction(aircraft.forward_vector());
    RemoteProjectileSpawnOrder order;
    order.aircraft_id = aircraft.aircraft_id;
    order.pitch_mdeg = direction.pitch_mdeg;
    order.yaw_mdeg = direction.yaw_mdeg;
    order.velocity = aircraft.linear_velocity;
    order.first_shot_index = first_shot_index;
    order.weapon = weapon;
    order.origins.reserve(shot_count);
    if (weapon == CombatWeaponKind::secondary) {
        // Bombs released together share one point, since the release point does not depend on the
        // shot index.
        order.origins.assign(shot_count, bomb_release_point(aircraft));
    } else {
        // The n-th round overall leaves the gun of n's parity, like the own shots.
        for (std::uint32_t i = 0; i < shot_count; ++i) {
            // With first_shot_index 7 and three shots, the origins are asked for gun indexes 7, 8
            // and 9.
            order.origins.push_back(primary_muzzle_origin_for(aircraft, tick_add(first_shot_index, i)));
        }
    }
    return order;
}

FixedVec3 primary_muzzle_origin_for(const AircraftSnapshot& aircraft, std::uint32_t gun_index) {
    return core_bridge::primary_muzzle_point(aircraft.position, aircraft.orientation_basis(), gun_index);
}

}  // namespace zorv_client::state
