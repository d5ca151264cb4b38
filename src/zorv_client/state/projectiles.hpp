// The projectiles the client flies itself (its own shots and the remote
// aircraft's tracers and bombs) and the scorch marks bombs leave.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_protocol/aircraft.hpp"
#include "zorv_protocol/signals.hpp"

namespace zorv_client::state {

enum class ProjectileImpact : std::uint8_t { aircraft, surface };

struct LocalProjectile {
    std::optional<std::string> owner_aircraft_id;
    std::optional<zorv_protocol::FixedVec3> visual_origin;
    std::optional<zorv_protocol::FixedVec3> visual_velocity;
    std::optional<std::uint32_t> client_shot_id;
    zorv_protocol::FixedVec3 origin;
    zorv_protocol::FixedVec3 previous_position;
    zorv_protocol::FixedVec3 position;
    zorv_protocol::FixedVec3 velocity;
    std::uint32_t age_steps = 0;
    zorv_protocol::CombatWeaponKind weapon = zorv_protocol::CombatWeaponKind::primary;
    std::optional<ProjectileImpact> impact;
    std::uint8_t linger_steps = 0;
    friend bool operator==(const LocalProjectile&, const LocalProjectile&) = default;
};

struct BombImpactDecal {
    zorv_protocol::FixedVec3 position;
    std::uint8_t age_steps = 0;
    friend bool operator==(const BombImpactDecal&, const BombImpactDecal&) = default;
};

inline constexpr std::size_t kBombImpactDecalCapacity = 32;

// Where the segment start .. end enters the aircraft's hit boxes, with the
// entry fraction in millionths of the segment.
std::optional<std::pair<zorv_protocol::FixedVec3, std::int32_t>> aircraft_impact_point(
    const zorv_protocol::FixedVec3& start, const zorv_protocol::FixedVec3& end,
    const zorv_protocol::AircraftSnapshot& aircraft);

// Where a bomb released now from this aircraft would reach the ground.
std::optional<zorv_protocol::FixedVec3> predicted_bomb_impact_point(const zorv_protocol::AircraftSnapshot& aircraft,
                                                                    const zorv_assets::CanonicalWorld* world);

}  // namespace zorv_client::state
