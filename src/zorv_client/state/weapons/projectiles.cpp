/*
 * Moves projectiles in steps of a sixtieth of a second and works out where a step meets an
 * aircraft or the ground. An aircraft test first discards steps that pass clear of the aircraft's
 * screen, then turns the rest into body coordinates for the exact box test. The bomb prediction
 * repeats the velocity update and the advance until a step ends at or below the ground, then
 * narrows that step down to the crossing. Positions are whole millimetres and saturate instead of
 * wrapping; only the terrain height passes through floating point.
 */
#include "zorv_client/state/weapons/projectiles.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "zorv_client/assets/terrain_visual.hpp"
#include "zorv_client/state/basics/core_bridge.hpp"
#include "zorv_client/state/basics/pose_math.hpp"
#include "zorv_client/state/weapons/hit_candidates.hpp"
#include "zorv_client/state/weapons/weapons_geometry.hpp"

namespace zorv_client::state {

namespace {

using zorv_protocol::AircraftOrientationBasis;
using zorv_protocol::AircraftSnapshot;
using zorv_protocol::FixedVec3;

constexpr std::int32_t kStepsPerSecond = 60;
// Each round halves the segment, so 16 of them shrink it some 65,536-fold: a step of 100 m comes
// down to about 2 mm.
constexpr int kGroundBisectionRounds = 16;
// Fractions of a step are whole millionths: 250,000 is a quarter of the way, 1,000,000 its end.
constexpr std::int64_t kFractionScale = 1'000'000;
// Four seconds of fall at 60 steps a second.
constexpr int kBombPredictionSteps = 240;

// Converting NaN or an out-of-range float to an integer is undefined, so those cases are settled
// first. The upper bound is 2^31 because a float cannot hold 2^31 - 1. Halves round away from
// zero: 2.5 gives 3, -2.5 gives -3.
std::int32_t round_f32_to_i32(float value) {
    if (std::isnan(value)) return 0;
    const float r = std::round(value);
    if (r <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    if (r >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

// One body coordinate: axis . relative / 1,000,000, clamped to 32 bits.
std::int32_t body_axis(const FixedVec3& axis, const FixedVec3& relative) {
    // Each product fits 64 bits, and nearly always their sum does too: then
    // the division by a constant is a multiply instead of a library call.
    // The quotient is the same either way.
    const std::int64_t x = std::int64_t{axis.x} * relative.x, y = std::int64_t{axis.y} * relative.y,
                       z = std::int64_t{axis.z} * relative.z;
    std::int64_t dot = 0;
    if (!__builtin_add_overflow(x, y, &dot) && !__builtin_add_overflow(dot, z, &dot))
        return saturate_i32(dot / 1'000'000);
    // Reached when the 64-bit sum overflowed: each product can be as large as 2^62, so two may
    // already be too much. `dot` is not used here, as it may hold a wrapped value.
    return saturate_i32((__int128{x} + y + z) / 1'000'000);
}

}  // namespace

// ------------------------------------------------------------ segments

FixedVec3 advanced_by(const FixedVec3& position, const FixedVec3& velocity) {
    // The division truncates towards zero on each axis: 90 mm/s advances 1 mm a step, and anything
    // below 60 mm/s does not move at all.
    return saturating_add(position, {velocity.x / kStepsPerSecond, velocity.y / kStepsPerSecond,
                                     velocity.z / kStepsPerSecond});
}

// Projects the point onto the step and gives how far along it lies, in millionths, clamped to the
// two ends. For a step from 0 to 400 on x and a point at (100, 50, 0) this is 40,000 * 1,000,000 /
// 160,000 = 250,000. A difference can take 33 bits with its sign, so the squares need 128.
std::int32_t segment_fraction(const FixedVec3& previous, const FixedVec3& position, const FixedVec3& point) {
    const __int128 dx = std::int64_t{position.x} - previous.x, dy = std::int64_t{position.y} - previous.y,
                   dz = std::int64_t{position.z} - previous.z;
    const __int128 dd = dx * dx + dy * dy + dz * dz;
    // A step without length has no direction to project on and would divide by zero.
    if (dd == 0) return 0;
    const __int128 px = std::int64_t{point.x} - previous.x, py = std::int64_t{point.y} - previous.y,
                   pz = std::int64_t{point.z} - previous.z;
    const __int128 fraction = (px * dx + py * dy + pz * dz) * kFractionScale / dd;
    return static_cast<std::int32_t>(std::clamp<__int128>(fraction, 0, kFractionScale));
}

// Gives the world point of entry and its fraction of the step in millionths, or nothing for a
// miss. `reach_limit` must have been worked out from this same `basis`, since it decides whether a
// single axis may settle the miss.
std::optional<std::pair<FixedVec3, std::int32_t>> impact_with_aircraft_at(const FixedVec3& start, const FixedVec3& end,
                                                                           const FixedVec3& position,
                                                                           const AircraftOrientationBasis& basis,
                                                                           std::int64_t reach_limit) {
    const FixedVec3 relative_start = saturating_sub(start, position), relative_end = saturating_sub(end, position);
    const std::array<const FixedVec3*, 3> axes = {&basis.right, &basis.forward, &basis.up};
    // Body coordinates right, forward, up of both ends. A tracer passing
    // far from the aircraft shows it on the first axis or two, so within
    // the hit test's reach they are worked out an axis at a time.
    std::array<std::int32_t, 3> body_start{}, body_end{};
    // Beyond the limit the early exit is not taken, and all three coordinates go to the full test.
    const bool by_axis = std::max(largest_magnitude(relative_start), largest_magnitude(relative_end)) <= reach_limit;
    for (std::size_t a = 0; a < 3; ++a) {
        body_start[a] = body_axis(*axes[a], relative_start);
        body_end[a] = body_axis(*axes[a], relative_end);
        if (by_axis && core_bridge::clear_of_hit_boxes_on_axis(a, body_start[a], body_end[a])) return std::nullopt;
    }
    const FixedVec3 from{body_start[0], body_start[1], body_start[2]}, to{body_end[0], body_end[1], body_end[2]};
    // The box test takes a start and a displacement, not two end points.
    const auto entry = core_bridge::aircraft_bullet_entry(from, saturating_sub(to, from));
    if (!entry) return std::nullopt;
    // The fraction found in body coordinates is applied to the world ends, so nothing has to be
    // rotated back. From 1,000 to 3,000 at 250,000 this gives 1,500. The product stays near 2^52,
    // well within 64 bits.
    const auto along = [t = std::int64_t{*entry}](std::int32_t a, std::int32_t b) {
        return saturate_i32(std::int64_t{a} + (std::int64_t{b} - a) * t / kFractionScale);
    };
    return std::pair{FixedVec3{along(start.x, end.x), along(start.y, end.y), along(start.z, end.z)}, *entry};
}

// ------------------------------------------------------------ the limit

void make_room_for_projectiles(std::vector<LocalProjectile>& projectiles, std::size_t incoming) {
    // Capping `incoming` keeps the excess from exceeding the number of projectiles in the list.
    incoming = std::min(incoming, kMaxLocalProjectiles);
    if (projectiles.size() + incoming <= kMaxLocalProjectiles) return;
    const std::size_t excess = projectiles.size() + incoming - kMaxLocalProjectiles;
    const auto in_flight = static_cast<std::size_t>(
        std::ranges::count_if(projectiles, [](const LocalProjectile& p) { return !p.impact; }));
    // Projectiles in flight are retired before struck ones: with an excess of 3, two in flight and
    // five struck, both flying ones go and one struck one.
    std::size_t flying_to_retire = std::min(excess, in_flight);
    std::size_t struck_to_retire = excess - flying_to_retire;
    // The counters are captured by reference and run down from the front of the list, so the
    // earliest entries of each group go and the rest keep their order.
    std::erase_if(projectiles, [&](const LocalProjectile& p) {
        std::size_t& to_retire = p.impact ? struck_to_retire : flying_to_retire;
        if (to_retire == 0) return false;
        --to_retire;
        return true;
    });
}

// ------------------------------------------------------------ the ground

ProjectileGround ProjectileGround::drawn(const zorv_protocol::WorldRuntimeSnapshot& session_world,
                                         const assets::ClientRenderAssets& assets, float height_scale) {
    ProjectileGround ground;
    // The loaded heights count only while terrain is on and the session names that very world;
    // otherwise the projectiles would strike a landscape the session does not have.
    if (session_world.terrain_enabled && assets.world && session_world.world_id &&
        *session_world.world_id == assets.world->world.definition.world_id) {
        // Points into `assets`, which must outlive the returned ground.
        ground.world_ = &assets.world->world;
        ground.scale_ = height_scale;
    }
    return ground;
}

// `world` may be null, which makes the ground flat at height 0. The scale keeps its default.
ProjectileGround ProjectileGround::natural(const zorv_assets::CanonicalWorld* world) {
    ProjectileGround ground;
    ground.world_ = world;
    return ground;
}

// The coordinates pass through float, which no longer holds each millimetre beyond 2^24 mm, some
// 16.8 km from the origin.
std::int32_t ProjectileGround::height_at(std::int32_t x, std::int32_t y) const {
    if (world_ == nullptr) return 0;
    return round_f32_to_i32(
        terrain_visual::scaled_terrain_height_mm(*world_, scale_, static_cast<float>(x), static_cast<float>(y)));
}

// Expects the first point above the ground and the second on or below it. Each round replaces the
// end on the same side as the middle, so that stays true while the two close in.
FixedVec3 ground_crossing_point(FixedVec3 above, FixedVec3 at_or_below, const ProjectileGround& ground) {
    const auto mean = [](std::int32_t a, std::int32_t b) {
        return static_cast<std::int32_t>((std::int64_t{a} + b) / 2);
    };
    for (int round = 0; round < kGroundBisectionRounds; ++round) {
        const FixedVec3 middle{mean(above.x, at_or_below.x), mean(above.y, at_or_below.y),
                               mean(above.z, at_or_below.z)};
        if (ground.height_at(middle.x, middle.y) < middle.z) above = middle;
        else at_or_below = middle;
    }
    // The height is read again from the ground, so the point lies on the surface even if the last
    // low end was still a little beneath it.
    return {at_or_below.x, at_or_below.y, ground.height_at(at_or_below.x, at_or_below.y)};
}

// ------------------------------------------------------------ free functions

std::optional<std::pair<FixedVec3, std::int32_t>> aircraft_impact_point(const FixedVec3& start, const FixedVec3& end,
                                                                         const AircraftSnapshot& aircraft) {
    // `basis` and `reach_limit` come from the same candidate, as the exact test requires. The
    // screen drops only certain misses, so it saves work without changing the result.
    const HitCandidate candidate = HitCandidate::of(aircraft.aircraft_id, aircraft);
    if (TracerBox::of(start, end).passes_clear_of(candidate)) return std::nullopt;
    return impact_with_aircraft_at(start, end, aircraft.position, candidate.basis, candidate.reach_limit);
}

// Gives nothing if the bomb is still above ground after the last step.
std::optional<FixedVec3> predicted_bomb_impact_point(const AircraftSnapshot& aircraft,
                                                     const zorv_assets::CanonicalWorld* world) {
    const ProjectileGround ground = ProjectileGround::natural(world);
    FixedVec3 current = bomb_release_point(aircraft);
    // Already on or under the ground at release: there is no point above it to start the bisection
    // from, so the surface at that spot is the answer.
    if (current.z <= ground.height_at(current.x, current.y)) {
        return FixedVec3{current.x, current.y, ground.height_at(current.x, current.y)};
    }
    FixedVec3 velocity = aircraft.linear_velocity;
    for (int step = 0; step < kBombPredictionSteps; ++step) {
        // The velocity changes before the position, so the first step already includes drag and
        // gravity; swapping the two would shift the predicted point.
        velocity = core_bridge::bomb_velocity_after_drag_and_gravity(velocity);
        const FixedVec3 next = advanced_by(current, velocity);
        // `current` has passed this same check and so lies above the ground, as
        // `ground_crossing_point` needs.
        if (next.z <= ground.height_at(next.x, next.y)) return ground_crossing_point(current, next, ground);
        current = next;
    }
    return std::nullopt;
}

}  // namespace zorv_client::state
