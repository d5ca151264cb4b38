#include "zorv_client/state/projectiles.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "zorv_client/assets/terrain_visual.hpp"
#include "zorv_client/state/client_state.hpp"
#include "zorv_client/state/core_bridge.hpp"
#include "zorv_client/state/pose_math.hpp"
#include "zorv_client/state/weapons_geometry.hpp"

namespace zorv_client::state {

namespace {

using zorv_protocol::AircraftOrientationBasis;
using zorv_protocol::AircraftSnapshot;
using zorv_protocol::CombatWeaponKind;
using zorv_protocol::FixedVec3;

// One step of wall-clock time (16,666,000 ns, not a whole tick).
constexpr Duration kProjectileStep{16'666'000};
constexpr Duration kProjectileFrameCredit{100'000'000};
constexpr std::uint32_t kMaxStepsPerFrame = 6;
constexpr std::int32_t kStepsPerSecond = 60;
// The fall of a tracer's vertical speed per step, in mm/s.
constexpr std::int32_t kTracerFallPerStep = 200;
constexpr std::uint32_t kPrimaryLifetimeSteps = 120;
constexpr std::uint32_t kSecondaryLifetimeSteps = 240;
constexpr int kGroundBisectionRounds = 16;
constexpr std::int64_t kFractionScale = 1'000'000;
constexpr int kBombPredictionSteps = 240;

std::int32_t round_f32_to_i32(float value) {
    if (std::isnan(value)) return 0;
    const float r = std::round(value);
    if (r <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    if (r >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

std::uint32_t saturating_increment_u32(std::uint32_t v) { return v == UINT32_MAX ? v : v + 1; }
std::uint8_t saturating_increment_u8(std::uint8_t v) { return v == UINT8_MAX ? v : static_cast<std::uint8_t>(v + 1); }

// position + velocity / 60 per axis, truncating, saturating.
FixedVec3 advanced_by(const FixedVec3& position, const FixedVec3& velocity) {
    return saturating_add(position, {velocity.x / kStepsPerSecond, velocity.y / kStepsPerSecond,
                                     velocity.z / kStepsPerSecond});
}

// The fraction of the segment previous .. position at which `point` lies,
// projected on the segment, in millionths (0 .. 1,000,000).
std::int32_t segment_fraction(const FixedVec3& previous, const FixedVec3& position, const FixedVec3& point) {
    const __int128 dx = std::int64_t{position.x} - previous.x, dy = std::int64_t{position.y} - previous.y,
                   dz = std::int64_t{position.z} - previous.z;
    const __int128 dd = dx * dx + dy * dy + dz * dz;
    if (dd == 0) return 0;
    const __int128 px = std::int64_t{point.x} - previous.x, py = std::int64_t{point.y} - previous.y,
                   pz = std::int64_t{point.z} - previous.z;
    const __int128 fraction = (px * dx + py * dy + pz * dz) * kFractionScale / dd;
    return static_cast<std::int32_t>(std::clamp<__int128>(fraction, 0, kFractionScale));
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
    return saturate_i32((__int128{x} + y + z) / 1'000'000);
}

std::int64_t magnitude(std::int32_t v) { return v < 0 ? -std::int64_t{v} : std::int64_t{v}; }

// The largest relative coordinate magnitude at which every body coordinate
// along these axes stays within the hit test's reach: |axis . relative| /
// 1,000,000 stays below it while the axis's summed magnitudes times the
// largest relative magnitude do. The same for every tracer of a step.
std::int64_t hit_test_reach_limit(const AircraftOrientationBasis& basis) {
    std::int64_t widest = 0;
    for (const FixedVec3* axis : {&basis.right, &basis.forward, &basis.up})
        widest = std::max(widest, magnitude(axis->x) + magnitude(axis->y) + magnitude(axis->z));
    constexpr std::int64_t reach = core_bridge::hit_test_reach_mm * 1'000'000;
    return widest == 0 ? std::numeric_limits<std::int64_t>::max() : (reach - 1) / widest;
}

std::int64_t largest_magnitude(const FixedVec3& v) { return std::max({magnitude(v.x), magnitude(v.y), magnitude(v.z)}); }

// The longest step (largest coordinate difference of its ends) the screen
// below is worked out for: far more than a tracer flies in a step.
constexpr std::int64_t kScreenedStepMm = 100'000;

// The half side of a cube around the aircraft that a segment within the
// hit test's reach and no longer than kScreenedStepMm, lying wholly outside
// it, cannot hit; -1 for axes too far from square to tell. A cheap screen
// before the body coordinates: most tracers of a step pass far from most
// aircraft.
//
// Body coordinates are A r truncated, A the axes over 1,000,000 and r the
// world offset: the body segment lies within sqrt 3 of A r, and
// |A r| >= sqrt(l) |r|, l at most the least eigenvalue of the axes' Gram
// matrix (Gershgorin's bound). The hit test rounds each slab's entry and
// exit to a millionth of the segment, so a body segment farther than
// m = 4 d / 1,000,000 + 1 from every box (d its longest body extent,
// at most w s / 1,000,000 + 2 for a step of s and axes whose summed
// magnitudes reach w) misses them all; every such point lies within
// R + sqrt 3 m of the origin, R the boxes' farthest corner. A segment
// outside the cube of half side (R + sqrt 3 (m + 1)) / sqrt(l) has every
// point farther than that.
std::int64_t hit_screen_half_side(const AircraftOrientationBasis& basis) {
    const std::array<const FixedVec3*, 3> axes = {&basis.right, &basis.forward, &basis.up};
    double least = std::numeric_limits<double>::infinity();
    std::int64_t widest = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        double row = 0.0;
        for (std::size_t j = 0; j < 3; ++j) {
            const double gram = (static_cast<double>(axes[i]->x) * axes[j]->x +
                                 static_cast<double>(axes[i]->y) * axes[j]->y +
                                 static_cast<double>(axes[i]->z) * axes[j]->z) /
                                1e12;
            row += i == j ? gram : -std::fabs(gram);
        }
        least = std::min(least, row);
        widest = std::max(widest, magnitude(axes[i]->x) + magnitude(axes[i]->y) + magnitude(axes[i]->z));
    }
    // Far from square, or a basis the bound cannot vouch for.
    if (!(least >= 0.5)) return -1;
    const double longest_body_extent = static_cast<double>(widest) * kScreenedStepMm / 1e6 + 2.0;
    const double slack = 4.0 * longest_body_extent / 1e6 + 1.0;
    const double sqrt3 = 1.7320508075688772;
    const double half_side = (static_cast<double>(core_bridge::hit_box_radius_mm()) + sqrt3 * (slack + 1.0)) /
                             std::sqrt(least - 1e-9);
    return static_cast<std::int64_t>(std::ceil(half_side)) + 2;
}

// A tracer's step as the screen reads it: the box around its two ends, its
// longest coordinate difference and its largest coordinate magnitude.
struct TracerBox {
    std::array<std::int64_t, 3> low, high;
    std::int64_t step;
    std::int64_t reach;

    static TracerBox of(const FixedVec3& start, const FixedVec3& end) {
        TracerBox box{};
        const std::int64_t s[3] = {start.x, start.y, start.z}, e[3] = {end.x, end.y, end.z};
        for (std::size_t a = 0; a < 3; ++a) {
            box.low[a] = std::min(s[a], e[a]);
            box.high[a] = std::max(s[a], e[a]);
            box.step = std::max(box.step, box.high[a] - box.low[a]);
            box.reach = std::max({box.reach, -box.low[a], box.high[a]});
        }
        return box;
    }

    // Whether the step certainly misses an aircraft at `position` (its
    // largest_magnitude `position_reach`) whose screen is `half_side` and
    // whose hit test reaches `reach_limit`: it lies wholly outside the
    // screen's cube, and both ends are within that reach of the aircraft,
    // where the screen holds.
    bool passes_clear_of(const FixedVec3& position, std::int64_t position_reach, std::int64_t half_side,
                         std::int64_t reach_limit) const {
        if (half_side < 0 || step > kScreenedStepMm || reach + position_reach > reach_limit) return false;
        const std::int64_t p[3] = {position.x, position.y, position.z};
        for (std::size_t a = 0; a < 3; ++a)
            if (low[a] - p[a] > half_side || high[a] - p[a] < -half_side) return true;
        return false;
    }
};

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
    const bool by_axis = std::max(largest_magnitude(relative_start), largest_magnitude(relative_end)) <= reach_limit;
    for (std::size_t a = 0; a < 3; ++a) {
        body_start[a] = body_axis(*axes[a], relative_start);
        body_end[a] = body_axis(*axes[a], relative_end);
        if (by_axis && core_bridge::clear_of_hit_boxes_on_axis(a, body_start[a], body_end[a])) return std::nullopt;
    }
    const FixedVec3 from{body_start[0], body_start[1], body_start[2]}, to{body_end[0], body_end[1], body_end[2]};
    const auto entry = core_bridge::aircraft_bullet_entry(from, saturating_sub(to, from));
    if (!entry) return std::nullopt;
    const auto along = [t = std::int64_t{*entry}](std::int32_t a, std::int32_t b) {
        return saturate_i32(std::int64_t{a} + (std::int64_t{b} - a) * t / kFractionScale);
    };
    return std::pair{FixedVec3{along(start.x, end.x), along(start.y, end.y), along(start.z, end.z)}, *entry};
}

// An aircraft a tracer can strike in this step.
struct HitCandidate {
    const std::string* aircraft_id;
    FixedVec3 position;
    std::int64_t position_reach;  // largest_magnitude of the position
    AircraftOrientationBasis basis;
    std::int64_t reach_limit;  // hit_test_reach_limit of the basis
    std::int64_t screen;       // hit_screen_half_side of the basis
};

void keep_newest_decals(std::vector<BombImpactDecal>& decals) {
    if (decals.size() > kBombImpactDecalCapacity) {
        decals.erase(decals.begin(), decals.end() - static_cast<std::ptrdiff_t>(kBombImpactDecalCapacity));
    }
}

}  // namespace

// ------------------------------------------------------------ the ground

ProjectileGround ProjectileGround::drawn(const zorv_protocol::WorldRuntimeSnapshot& session_world,
                                         const assets::ClientRenderAssets& assets, float height_scale) {
    ProjectileGround ground;
    if (session_world.terrain_enabled && assets.world && session_world.world_id &&
        *session_world.world_id == assets.world->world.definition.world_id) {
        ground.world_ = &assets.world->world;
        ground.scale_ = height_scale;
    }
    return ground;
}

ProjectileGround ProjectileGround::natural(const zorv_assets::CanonicalWorld* world) {
    ProjectileGround ground;
    ground.world_ = world;
    return ground;
}

std::int32_t ProjectileGround::height_at(std::int32_t x, std::int32_t y) const {
    if (world_ == nullptr) return 0;
    return round_f32_to_i32(
        terrain_visual::scaled_terrain_height_mm(*world_, scale_, static_cast<float>(x), static_cast<float>(y)));
}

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
    return {at_or_below.x, at_or_below.y, ground.height_at(at_or_below.x, at_or_below.y)};
}

// ------------------------------------------------------------ free functions

std::optional<std::pair<FixedVec3, std::int32_t>> aircraft_impact_point(const FixedVec3& start, const FixedVec3& end,
                                                                         const AircraftSnapshot& aircraft) {
    const AircraftOrientationBasis basis = aircraft.orientation_basis();
    const std::int64_t reach_limit = hit_test_reach_limit(basis);
    if (TracerBox::of(start, end)
            .passes_clear_of(aircraft.position, largest_magnitude(aircraft.position), hit_screen_half_side(basis),
                             reach_limit))
        return std::nullopt;
    return impact_with_aircraft_at(start, end, aircraft.position, basis, reach_limit);
}

std::optional<FixedVec3> predicted_bomb_impact_point(const AircraftSnapshot& aircraft,
                                                     const zorv_assets::CanonicalWorld* world) {
    const ProjectileGround ground = ProjectileGround::natural(world);
    FixedVec3 current = bomb_release_point(aircraft);
    if (current.z <= ground.height_at(current.x, current.y)) {
        return FixedVec3{current.x, current.y, ground.height_at(current.x, current.y)};
    }
    FixedVec3 velocity = aircraft.linear_velocity;
    for (int step = 0; step < kBombPredictionSteps; ++step) {
        velocity = core_bridge::bomb_velocity_after_drag_and_gravity(velocity);
        const FixedVec3 next = advanced_by(current, velocity);
        if (next.z <= ground.height_at(next.x, next.y)) return ground_crossing_point(current, next, ground);
        current = next;
    }
    return std::nullopt;
}

// ------------------------------------------------------------ stepping

void ClientState::advance_local_projectiles_for_frame(Duration frame_time, const assets::ClientRenderAssets& assets) {
    local_projectile_step_accumulator += std::clamp(frame_time, Duration{0}, kProjectileFrameCredit);
    const ProjectileGround ground = ProjectileGround::drawn(
        world, assets, terrain_visual::terrain_visual_height_scale(diagnostics.environment));
    std::uint32_t steps = 0;
    while (local_projectile_step_accumulator >= kProjectileStep) {
        local_projectile_step_accumulator -= kProjectileStep;
        step_local_projectiles(ground);
        if (++steps == kMaxStepsPerFrame) {
            // A backlog beyond six steps is dropped, not caught up later.
            if (local_projectile_step_accumulator >= kProjectileStep) local_projectile_step_accumulator = Duration{0};
            break;
        }
    }
}

void ClientState::advance_local_projectiles_for_replay_ticks(std::uint32_t ticks,
                                                            const assets::ClientRenderAssets& assets) {
    local_projectile_step_accumulator = Duration{0};
    const ProjectileGround ground = ProjectileGround::drawn(
        world, assets, terrain_visual::terrain_visual_height_scale(diagnostics.environment));
    for (std::uint32_t i = 0; i < ticks; ++i) step_local_projectiles(ground);
}

void ClientState::spawn_bomb_impact_decal(const FixedVec3& point) {
    bomb_impact_decals.push_back({point, 0});
    keep_newest_decals(bomb_impact_decals);
}

void ClientState::step_local_projectiles(const ProjectileGround& ground) {
    // 1. Scorch marks (and the memory of unconfirmed bomb impacts) age.
    for (BombImpactDecal& decal : bomb_impact_decals) decal.age_steps = saturating_increment_u8(decal.age_steps);
    std::erase_if(bomb_impact_decals, [](const BombImpactDecal& d) { return d.age_steps >= kBombImpactDecalLifetimeSteps; });
    for (UnconfirmedBombImpact& u : unconfirmed_bomb_impacts) u.age_steps = saturating_increment_u8(u.age_steps);
    std::erase_if(unconfirmed_bomb_impacts,
                  [](const UnconfirmedBombImpact& u) { return u.age_steps >= kBombImpactDecalLifetimeSteps; });

    // 2-3. What a tracer can strike, and where the player is.
    std::vector<HitCandidate> candidates;
    const bool tracer_in_flight = std::ranges::any_of(local_projectiles, [](const LocalProjectile& p) {
        return !p.impact && p.weapon == CombatWeaponKind::primary;
    });
    if (tracer_in_flight) {
        for (const auto& [id, record] : aircraft) {
            if (record.is_spawned && !record.status.crashed) {
                const AircraftOrientationBasis basis = record.orientation_basis();
                candidates.push_back({&id, record.position, largest_magnitude(record.position), basis,
                                      hit_test_reach_limit(basis), hit_screen_half_side(basis)});
            }
        }
    }
    const AircraftSnapshot* own = my_aircraft();
    // The key in the aircraft table of each tracer owner (null for one not
    // listed).
    IdMemo<const std::string*> owner_keys;
    const auto key_in_table = [&](std::string_view id) -> const std::string* {
        const auto it = aircraft.find(id);
        return it == aircraft.end() ? nullptr : &it->first;
    };

    // 4. Every projectile, in spawn order.
    std::vector<FixedVec3> new_decals;
    for (LocalProjectile& p : local_projectiles) {
        if (p.impact) {
            if (p.linger_steps > 0) --p.linger_steps;
            p.age_steps = saturating_increment_u32(p.age_steps);
            continue;
        }
        p.previous_position = p.position;
        if (p.weapon == CombatWeaponKind::secondary) {
            p.velocity = core_bridge::bomb_velocity_after_drag_and_gravity(p.velocity);
        } else {
            p.velocity.z = saturate_i32(std::int64_t{p.velocity.z} - kTracerFallPerStep);
        }
        p.position = advanced_by(p.position, p.velocity);

        std::optional<std::pair<FixedVec3, std::int32_t>> aircraft_hit;
        if (p.weapon == CombatWeaponKind::primary && !candidates.empty()) {
            // The owner's own key in the table, so that each candidate is
            // told apart from it by address.
            const std::string* owner =
                p.owner_aircraft_id ? owner_keys.of(*p.owner_aircraft_id, key_in_table) : nullptr;
            const TracerBox box = TracerBox::of(p.previous_position, p.position);
            for (const HitCandidate& c : candidates) {
                if (c.aircraft_id == owner || box.passes_clear_of(c.position, c.position_reach, c.screen, c.reach_limit))
                    continue;
                auto hit = impact_with_aircraft_at(p.previous_position, p.position, c.position, c.basis, c.reach_limit);
                if (hit && (!aircraft_hit || hit->second < aircraft_hit->second)) aircraft_hit = hit;
            }
        }

        std::optional<FixedVec3> ground_point;
        const std::int32_t ground_before = ground.height_at(p.previous_position.x, p.previous_position.y);
        if (p.previous_position.z <= ground_before) {
            ground_point = FixedVec3{p.previous_position.x, p.previous_position.y, ground_before};
        } else if (p.position.z <= ground.height_at(p.position.x, p.position.y)) {
            ground_point = ground_crossing_point(p.previous_position, p.position, ground);
        }

        std::optional<FixedVec3> impact_point;
        if (aircraft_hit &&
            (!ground_point || aircraft_hit->second <= segment_fraction(p.previous_position, p.position, *ground_point))) {
            impact_point = aircraft_hit->first;
            p.impact = ProjectileImpact::aircraft;
        } else if (ground_point) {
            impact_point = *ground_point;
            p.impact = ProjectileImpact::surface;
        }
        if (impact_point) {
            p.position = *impact_point;
            const bool bomb = p.weapon == CombatWeaponKind::secondary;
            p.linger_steps = bomb && p.impact == ProjectileImpact::surface ? kBombSurfaceLingerSteps : kImpactLingerSteps;
            if (bomb) {
                if (p.impact == ProjectileImpact::surface) {
                    new_decals.push_back(p.position);
                    if (p.owner_aircraft_id) unconfirmed_bomb_impacts.push_back({*p.owner_aircraft_id, p.position, 0});
                }
                combat_feedback_cues.push_back({CombatFeedbackCueKind::BombImpact, 0});
                combat_feedback_cues.push_back(
                    {CombatFeedbackCueKind::BombExplosion, own ? distance_mm(own->position, p.position) : 0});
            }
        }
        p.age_steps = saturating_increment_u32(p.age_steps);
    }

    // 5. Removal: aged out, or done lingering. The ground is not asked
    // again: a projectile still in flight was stepped to a point above it
    // (one that reached the ground struck the surface in step 4).
    std::erase_if(local_projectiles, [&](const LocalProjectile& p) {
        const std::uint32_t lifetime =
            p.weapon == CombatWeaponKind::primary ? kPrimaryLifetimeSteps : kSecondaryLifetimeSteps;
        if (p.age_steps >= lifetime) return true;
        return p.impact && p.linger_steps == 0;
    });

    // 6. New scorch marks, the newest 32 kept.
    for (const FixedVec3& point : new_decals) spawn_bomb_impact_decal(point);
}

}  // namespace zorv_client::state
