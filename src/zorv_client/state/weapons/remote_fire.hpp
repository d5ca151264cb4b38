// Fire of the remote aircraft, seen as growth of their fire counters, turned
// into tracers and bombs the client flies itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zorv_protocol/aircraft.hpp"
#include "zorv_protocol/signals.hpp"

namespace zorv_client::state {

inline constexpr std::uint32_t kMaxRemoteShotsPerGrowth = 5;

// The counters last seen for one remote aircraft.
struct RemoteFireCounts {
    std::uint32_t primary_fire_count = 0;
    std::uint32_t secondary_release_count = 0;
    friend bool operator==(const RemoteFireCounts&, const RemoteFireCounts&) = default;
};

// One aircraft's new shots of one weapon, as its counts show them: what an
// order is made from, when it is made (at once, or once the remote
// presentation reaches the tick).
struct RemoteFireGrowth {
    std::string aircraft_id;
    zorv_protocol::CombatWeaponKind weapon = zorv_protocol::CombatWeaponKind::primary;
    std::uint32_t shot_count = 0;
    std::uint32_t first_shot_index = 0;
};

struct RemoteProjectileSpawnOrder {
    std::string aircraft_id;
    std::vector<zorv_protocol::FixedVec3> origins;
    std::int32_t pitch_mdeg = 0;
    std::int32_t yaw_mdeg = 0;
    zorv_protocol::FixedVec3 velocity;
    std::uint32_t first_shot_index = 0;
    zorv_protocol::CombatWeaponKind weapon = zorv_protocol::CombatWeaponKind::primary;
    friend bool operator==(const RemoteProjectileSpawnOrder&, const RemoteProjectileSpawnOrder&) = default;
};

struct PendingRemoteProjectileSpawn {
    std::string aircraft_id;
    std::uint32_t tick = 0;
    std::uint32_t shot_count = 0;
    std::uint32_t first_shot_index = 0;
    zorv_protocol::CombatWeaponKind weapon = zorv_protocol::CombatWeaponKind::primary;
    friend bool operator==(const PendingRemoteProjectileSpawn&, const PendingRemoteProjectileSpawn&) = default;
};

RemoteProjectileSpawnOrder remote_projectile_spawn_order(const zorv_protocol::AircraftSnapshot& aircraft,
                                                         zorv_protocol::CombatWeaponKind weapon,
                                                         std::uint32_t shot_count, std::uint32_t first_shot_index);

zorv_protocol::FixedVec3 primary_muzzle_origin_for(const zorv_protocol::AircraftSnapshot& aircraft,
                                                   std::uint32_t gun_index);

}  // namespace zorv_client::state
