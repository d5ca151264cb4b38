// The projectiles the client flies itself (its own shots and the remote
// aircraft's tracers and bombs) and the scorch marks bombs leave.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/assets/render_assets.hpp"
#include "zorv_protocol/aircraft.hpp"
#include "zorv_protocol/signals.hpp"
#include "zorv_protocol/world_runtime.hpp"

namespace zorv_client::state {

enum class ProjectileImpact : std::uint8_t { aircraft, surface };

// Steps a projectile stays drawn at its point of impact: a bomb on the
// ground lingers longer than any other hit.
inline constexpr std::uint8_t kBombSurfaceLingerSteps = 8;
inline constexpr std::uint8_t kImpactLingerSteps = 1;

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
inline constexpr std::uint8_t kBombImpactDecalLifetimeSteps = 120;

// The most projectiles the client flies at once, its own and the remote
// aircraft's, rounds and bombs together: some twenty times what a full
// session in a long burst reaches, so that a server (or a replay) reporting
// ever more fire cannot make each step and each frame dearer without end.
inline constexpr std::size_t kMaxLocalProjectiles = 4096;

// The hit-test work a projectile step may do in playback, and the steps of
// one live frame share: each cell of the index looked up and each aircraft
// looked at counts one, an exact hit test kExactHitTestWork. A session of
// 64 aircraft in a long furball does a few thousand a step; past the budget
// the rest of the step's tracers fly on untested (they still strike the
// ground), so that no placement of aircraft and rounds makes a step dearer
// than the budget.
inline constexpr std::size_t kHitTestBudget = std::size_t{1} << 17;
inline constexpr std::size_t kExactHitTestWork = 4;

// Makes room for `incoming` new projectiles (at most the limit) within the
// limit: retires the oldest still in flight, then, if that is not enough,
// the oldest lingering at their impact; the rest keep their order.
void make_room_for_projectiles(std::vector<LocalProjectile>& projectiles, std::size_t incoming);

// A bomb that struck the ground in the client's own simulation before the
// server's verdict on it arrived. The verdict then moves that bomb (and its
// scorch mark) to the reported point instead of setting off a second one.
// Forgotten after as many steps as a scorch mark lives, and the oldest
// first when more than kMaxUnconfirmedBombImpacts wait.
struct UnconfirmedBombImpact {
    std::string owner_aircraft_id;
    zorv_protocol::FixedVec3 point;
    std::uint8_t age_steps = 0;
    friend bool operator==(const UnconfirmedBombImpact&, const UnconfirmedBombImpact&) = default;
};

inline constexpr std::size_t kMaxUnconfirmedBombImpacts = 1024;

// The ground that projectiles strike, in whole millimetres: the loaded
// world's terrain times a height scale, or the plane z = 0.
class ProjectileGround {
public:
    // The plane z = 0.
    ProjectileGround() = default;
    // The terrain as drawn: the world's heights times max(scale, 0), the
    // product rounded. Flat unless the session's world has terrain on and
    // is the loaded world.
    static ProjectileGround drawn(const zorv_protocol::WorldRuntimeSnapshot& session_world,
                                  const assets::ClientRenderAssets& assets, float height_scale);
    // The world's own heights, unscaled; flat without a world.
    static ProjectileGround natural(const zorv_assets::CanonicalWorld* world);

    std::int32_t height_at(std::int32_t x, std::int32_t y) const;

private:
    const zorv_assets::CanonicalWorld* world_ = nullptr;
    float scale_ = 1.0f;
};

// Where a projectile moving from `above` to `at_or_below` meets the ground:
// 16 halvings of the segment, then the ground height under the lower end.
zorv_protocol::FixedVec3 ground_crossing_point(zorv_protocol::FixedVec3 above, zorv_protocol::FixedVec3 at_or_below,
                                               const ProjectileGround& ground);

// Where the segment start .. end enters the aircraft's hit boxes, with the
// entry fraction in millionths of the segment.
std::optional<std::pair<zorv_protocol::FixedVec3, std::int32_t>> aircraft_impact_point(
    const zorv_protocol::FixedVec3& start, const zorv_protocol::FixedVec3& end,
    const zorv_protocol::AircraftSnapshot& aircraft);

// One step of a projectile: position + velocity / 60 per axis, truncating,
// saturating.
zorv_protocol::FixedVec3 advanced_by(const zorv_protocol::FixedVec3& position,
                                     const zorv_protocol::FixedVec3& velocity);

// The fraction of the segment previous .. position at which `point` lies,
// projected on the segment, in millionths (0 .. 1,000,000).
std::int32_t segment_fraction(const zorv_protocol::FixedVec3& previous, const zorv_protocol::FixedVec3& position,
                              const zorv_protocol::FixedVec3& point);

// Where the segment start .. end enters the hit boxes of an aircraft at
// `position` with `basis`, with the entry fraction in millionths of the
// segment. Within `reach_limit` (HitCandidate::reach_limit) of the
// aircraft, the ends' body coordinates are worked out an axis at a time.
std::optional<std::pair<zorv_protocol::FixedVec3, std::int32_t>> impact_with_aircraft_at(
    const zorv_protocol::FixedVec3& start, const zorv_protocol::FixedVec3& end, const zorv_protocol::FixedVec3& position,
    const zorv_protocol::AircraftOrientationBasis& basis, std::int64_t reach_limit);

// Where a bomb released now from this aircraft would reach the ground.
std::optional<zorv_protocol::FixedVec3> predicted_bomb_impact_point(const zorv_protocol::AircraftSnapshot& aircraft,
                                                                    const zorv_assets::CanonicalWorld* world);

}  // namespace zorv_client::state
