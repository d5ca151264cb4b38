/*
 * Advances the bombs by one tick and turns their impacts into blasts. A first pass ages each bomb,
 * updates its velocity, moves it by a sixtieth of that velocity and looks for a structure, then
 * the ground, then an aircraft in its way; survivors are packed to the front of the list. A second
 * pass goes through the collected impacts in bomb order, staging kicks and damage on aircraft in
 * reach. Keeping the passes apart means that no blast of this tick affects which bombs strike
 * something.
 */
#include "zorv_core/bombs.hpp"

#include <algorithm>

#include "zorv_core/collision.hpp"
#include "zorv_core/state.hpp"

namespace zorv_core {

namespace {

// Velocity lost in z per tick; 60 ticks take away 12,060.
constexpr std::int32_t kGravityPerTick = 201;
constexpr std::int32_t kBlastReachMm = 29'970;
constexpr std::int32_t kBombBodyBoxMm = 2'000;
// A bomb cannot hit its own aircraft before this age.
constexpr std::uint64_t kOwnerSafeAge = 300;

// Drag factor: |v|^2 x 27 / 10,000,000 capped at the i32 maximum. The sum of
// squares is formed in unsigned arithmetic, so no velocity overflows it.
std::int64_t drag_factor(const Vec3& v) {
    const std::uint64_t q = squared_length(v);
    constexpr std::uint64_t kCap = static_cast<std::uint64_t>(kI32Max);
    // Above this bound q * 27 would overflow. The capped value is returned directly, as the
    // quotient would exceed it anyway.
    if (q > UINT64_MAX / 27) return kI32Max;
    return static_cast<std::int64_t>(std::min(q * 27 / 10'000'000, kCap));
}

// At a speed of 100,000 along one axis k is 27,000, so d is 2,700 and the component drops by 45 to
// 99,955. The division truncates towards zero, so a d below 60 in size slows nothing.
std::int32_t drag_step(std::int32_t component, std::int64_t k) {
    const std::int32_t d = clamp_i32(static_cast<std::int64_t>(component) * k / kUnit);
    return sat_sub(component, d / 60);
}

}  // namespace

Vec3 bomb_velocity_after_drag_and_gravity(Vec3& v) {
    // The factor comes from the full speed before any component changes, so all three are slowed
    // in the same proportion, apart from rounding.
    const std::int64_t k = drag_factor(v);
    v = {drag_step(v.x, k), drag_step(v.y, k), drag_step(v.z, k)};
    v.z = sat_sub(v.z, kGravityPerTick);
    return v;
}

// Clips the segment against the three pairs of parallel faces and keeps the stretch t_in .. t_out,
// in millionths, that lies between all of them. With a half extent of 1,000, a start at -3,000 and
// a run of 4,000, an axis is entered at 500,000 and left at 1,000,000.
std::optional<SegmentImpact> static_collision_volume_segment_impact(const Vec3& start, const Vec3& end,
                                                                    const StaticCollisionVolume& volume) {
    const Vec3 rel = sat_sub(start, volume.centre);
    const Vec3 e = sat_sub(end, start);
    const Vec3* axes[3] = {&volume.axis_a, &volume.axis_b, &volume.axis_c};
    const std::int64_t half[3] = {volume.half_extent_a, volume.half_extent_b, volume.half_extent_c};
    // Starting from the whole segment limits hits to it; a start inside the box gives an entry of
    // 0.
    std::int64_t t_in = 0;
    std::int64_t t_out = 1'000'000;
    for (int i = 0; i < 3; ++i) {
        const std::int64_t s = dot_unit(rel, *axes[i]);
        const std::int64_t x = dot_unit(e, *axes[i]);
        const std::int64_t h = half[i];
        // A segment with no run along this axis never crosses its faces, so it is either between
        // them throughout or misses. This also keeps the divisions below from dividing by zero.
        if (x == 0) {
            if (std::abs(s) > h) return std::nullopt;
            continue;
        }
        const std::int64_t t1 = -(s + h) * 1'000'000 / x;
        const std::int64_t t2 = (h - s) * 1'000'000 / x;
        // For a negative run t2 comes before t1, hence the min and max.
        t_in = std::max(t_in, std::min(t1, t2));
        t_out = std::min(t_out, std::max(t1, t2));
        if (t_in > t_out) return std::nullopt;
    }
    auto along = [t_in](std::int32_t s, std::int32_t d) {
        return clamp_i32(static_cast<std::int64_t>(s) + static_cast<std::int64_t>(d) * t_in / kUnit);
    };
    return SegmentImpact{{along(start.x, e.x), along(start.y, e.y), along(start.z, e.z)},
                         static_cast<std::int32_t>(t_in)};
}

void run_bomb_stage(CoreState& state, std::vector<CoreEvent>& events) {
    if (state.bombs.empty()) return;
    const WorldTerrain& terrain = state.terrain;
    std::vector<BombImpact> impacts;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < state.bombs.size(); ++i) {
        CoreBomb bomb = state.bombs[i];
        // Ageing comes before the tests, so a bomb stored with age 0 is first tested at age 1 and
        // can strike its owner from age 300 on.
        bomb.age = bomb.age == UINT64_MAX ? bomb.age : bomb.age + 1;
        bomb_velocity_after_drag_and_gravity(bomb.velocity);
        const Vec3 from = bomb.position;
        const Vec3 to{wrap_add(from.x, bomb.velocity.x / 60), wrap_add(from.y, bomb.velocity.y / 60),
                      wrap_add(from.z, bomb.velocity.z / 60)};

        std::optional<BombImpact> impact;
        // Structures standing above the ground.
        std::optional<SegmentImpact> best;
        for (const StaticCollisionVolume& volume : terrain.static_volumes) {
            const auto hit = static_collision_volume_segment_impact(from, to, volume);
            // A hit at or below the terrain surface is left to the ground test. On equal entries
            // the earlier volume is kept.
            if (!hit || hit->point.z <= terrain.height_mm_at(hit->point.x, hit->point.y)) continue;
            if (!best || hit->entry < best->entry) best = hit;
        }
        if (best) {
            impact = BombImpact{BombImpactKind::Structure, 0, bomb.id, bomb.owner, bomb.age, best->point, bomb.velocity};
        } else if (const std::int32_t ground = terrain.height_mm_at(to.x, to.y); to.z <= ground) {
            impact = BombImpact{BombImpactKind::Ground, 0, bomb.id, bomb.owner, bomb.age, {to.x, to.y, ground},
                                bomb.velocity};
        } else {
            for (const CoreAircraftState& a : state.aircraft) {
                if (!a.usable()) continue;
                if (a.aircraft_id == bomb.owner && bomb.age < kOwnerSafeAge) continue;
                const Vec3 rel = sat_sub(to, a.position);
                auto within = [](std::int32_t v) { return v >= -kBombBodyBoxMm && v <= kBombBodyBoxMm; };
                // The box is a cube reaching 2,000 mm each way along the aircraft's own axes, so
                // it turns with it. The first match in list order takes the bomb.
                if (within(dot_unit(rel, a.basis.right)) && within(dot_unit(rel, a.basis.forward)) &&
                    within(dot_unit(rel, a.basis.up))) {
                    impact = BombImpact{BombImpactKind::Aircraft, a.aircraft_id, bomb.id, bomb.owner, bomb.age, to,
                                        bomb.velocity};
                    break;
                }
            }
        }
        if (impact) {
            impacts.push_back(*impact);
        } else {
            bomb.position = to;
            // kept never exceeds i, so this write cannot overwrite a bomb that is still to be
            // read.
            state.bombs[kept++] = bomb;
        }
    }
    state.bombs.resize(kept);

    for (const BombImpact& impact : impacts) {
        events.push_back(CoreEvent::BombImpact{
            impact.kind,
            impact.kind == BombImpactKind::Aircraft ? std::optional<std::uint64_t>(impact.struck_aircraft_id)
                                                    : std::nullopt,
            impact.bomb_id, impact.owner, impact.point});
        const CoreAircraftState* owner = state.find_aircraft(impact.owner);
        // An owner that is no longer found, or has no side, spares nobody.
        const bool owner_has_side = owner != nullptr && owner->side.has_value();
        const std::uint64_t owner_side = owner_has_side ? *owner->side : 0;
        for (CoreAircraftState& a : state.aircraft) {
            if (!a.usable()) continue;
            // Without friendly fire the owner's side is spared.
            if (!state.friendly_fire && owner_has_side && a.side && *a.side == owner_side) continue;
            const std::int32_t dist = vector_length(sat_sub(impact.point, a.position));
            if (dist > kBlastReachMm) continue;
            // At 15,000 mm the magnitude is 500. Each blast replaces the kick of the one before,
            // while its damage adds to the same word. A direct hit has no damage of its own beyond
            // this blast.
            stage_collision_kick(a, impact.point, (30'000 - dist) / 30);
            if (apply_directional_contact_damage(a.damage, impact.point, a.position, a.basis)) {
                a.smoke_milli = worst_damage_per_mille(a.damage);
                events.push_back(CoreEvent::DamageApplied{impact.owner, a.aircraft_id, a.smoke_milli});
            }
        }
    }
}

}  // namespace zorv_core
