// The session model's projectiles in flight: the frame's and the replay's
// fixed steps over the listed targets, the scorch marks and the waiting bomb
// impacts they age.
#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

#include "zorv_client/assets/terrain_visual.hpp"
#include "zorv_client/state/basics/core_bridge.hpp"
#include "zorv_client/state/basics/pose_math.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/state/weapons/hit_candidates.hpp"
#include "zorv_client/state/weapons/projectiles.hpp"

namespace zorv_client::state {

namespace {

using zorv_protocol::AircraftSnapshot;
using zorv_protocol::CombatWeaponKind;
using zorv_protocol::FixedVec3;

// One step of wall-clock time (16,666,000 ns, not a whole tick).
constexpr Duration kProjectileStep{16'666'000};
constexpr Duration kProjectileFrameCredit{100'000'000};
constexpr std::uint32_t kMaxStepsPerFrame = 6;
// The fall of a tracer's vertical speed per step, in mm/s.
constexpr std::int32_t kTracerFallPerStep = 200;
constexpr std::uint32_t kPrimaryLifetimeSteps = 120;
constexpr std::uint32_t kSecondaryLifetimeSteps = 240;

std::uint32_t saturating_increment_u32(std::uint32_t v) { return v == UINT32_MAX ? v : v + 1; }

// Drops the oldest entries beyond the capacity.
template <class T>
void keep_newest(std::vector<T>& list, std::size_t capacity) {
    if (list.size() > capacity) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(capacity));
}

}  // namespace

// ------------------------------------------------------------ stepping

void ClientState::advance_local_projectiles_for_frame(Duration frame_time, const assets::ClientRenderAssets& assets) {
    local_projectile_step_accumulator += std::clamp(frame_time, Duration{0}, kProjectileFrameCredit);
    if (local_projectile_step_accumulator < kProjectileStep) return;
    const ProjectileGround ground = ProjectileGround::drawn(
        world, assets, terrain_visual::terrain_visual_height_scale(diagnostics.environment));
    list_projectile_targets();
    std::size_t hit_budget = kHitTestBudget;
    std::uint32_t steps = 0;
    while (local_projectile_step_accumulator >= kProjectileStep) {
        local_projectile_step_accumulator -= kProjectileStep;
        step_local_projectiles(ground, hit_budget);
        if (++steps == kMaxStepsPerFrame) {
            // A backlog beyond six steps is dropped, not caught up later.
            if (local_projectile_step_accumulator >= kProjectileStep) local_projectile_step_accumulator = Duration{0};
            break;
        }
    }
}

std::size_t ClientState::advance_local_projectiles_for_replay_ticks(std::uint32_t ticks,
                                                                   const assets::ClientRenderAssets& assets) {
    return advance_local_projectiles_for_replay_ticks(ticks, assets, [](std::size_t) { return true; }).work;
}

ClientState::ReplaySteps ClientState::advance_local_projectiles_for_replay_ticks(
    std::uint32_t ticks, const assets::ClientRenderAssets& assets, const std::function<bool(std::size_t)>& admit) {
    local_projectile_step_accumulator = Duration{0};
    ReplaySteps done;
    // Drawn and listed by the first step that has projectiles to move.
    std::optional<ProjectileGround> ground;
    while (done.steps < ticks) {
        if (local_projectiles.empty()) {
            // Without projectiles a step only ages the scorch marks and the
            // waiting impacts, which takes at most a scorch mark's life to
            // clear them: the rest of the gap's steps at once.
            if (!bomb_impact_decals.empty() || !unconfirmed_bomb_impacts.empty()) {
                if (!admit(done.work)) break;
                age_bomb_marks(ticks - done.steps);
                done.work += bomb_impact_decals.size() + unconfirmed_bomb_impacts.size() + 1;
            }
            done.steps = ticks;
            break;
        }
        if (!admit(done.work)) break;
        if (!ground) {
            ground = ProjectileGround::drawn(world, assets,
                                             terrain_visual::terrain_visual_height_scale(diagnostics.environment));
            list_projectile_targets();
            done.work += projectile_step_storage_.candidates.size();
        }
        std::size_t hit_budget = kHitTestBudget;
        done.work += step_local_projectiles(*ground, hit_budget);
        ++done.steps;
    }
    return done;
}

void ClientState::spawn_bomb_impact_decal(const FixedVec3& point) {
    bomb_impact_decals.push_back({point, 0});
    keep_newest(bomb_impact_decals, kBombImpactDecalCapacity);
}

void ClientState::age_bomb_marks(std::uint32_t steps) {
    // Summed in 64 bits: a gap of nearly 2^32 steps ages a mark past its life.
    const auto aged = [steps](std::uint8_t age) {
        return static_cast<std::uint8_t>(std::min<std::uint64_t>(std::uint64_t{age} + steps, UINT8_MAX));
    };
    for (BombImpactDecal& decal : bomb_impact_decals) decal.age_steps = aged(decal.age_steps);
    std::erase_if(bomb_impact_decals, [](const BombImpactDecal& d) { return d.age_steps >= kBombImpactDecalLifetimeSteps; });
    for (UnconfirmedBombImpact& u : unconfirmed_bomb_impacts) u.age_steps = aged(u.age_steps);
    std::erase_if(unconfirmed_bomb_impacts,
                  [](const UnconfirmedBombImpact& u) { return u.age_steps >= kBombImpactDecalLifetimeSteps; });
}

void ClientState::list_projectile_targets() {
    // 2. What a tracer can strike: nothing while no tracer flies.
    std::vector<HitCandidate>& candidates = projectile_step_storage_.candidates;
    candidates.clear();
    const bool tracer_in_flight = std::ranges::any_of(local_projectiles, [](const LocalProjectile& p) {
        return !p.impact && p.weapon == CombatWeaponKind::primary;
    });
    if (tracer_in_flight) {
        for (const auto& [id, record] : aircraft)
            if (record.is_spawned && !record.status.crashed) candidates.push_back(HitCandidate::of(id, record));
    }
    projectile_step_storage_.index.build(candidates);
}

std::size_t ClientState::step_local_projectiles(const ProjectileGround& ground, std::size_t& hit_budget) {
    // 1. Scorch marks (and the memory of unconfirmed bomb impacts) age.
    age_bomb_marks(1);

    // 2-3. What a tracer can strike (listed for the advance), and where the
    // player is.
    const std::vector<HitCandidate>& candidates = projectile_step_storage_.candidates;
    HitCandidateIndex& nearby = projectile_step_storage_.index;
    // Each projectile stepped, each mark aged and each cell and candidate
    // looked at counts one, an exact test kExactHitTestWork.
    std::size_t work = bomb_impact_decals.size() + unconfirmed_bomb_impacts.size();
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
    work += local_projectiles.size();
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
        if (p.weapon == CombatWeaponKind::primary && !candidates.empty() && hit_budget > 0) {
            // The owner's own key in the table, so that each candidate is
            // told apart from it by address.
            const std::string* owner =
                p.owner_aircraft_id ? owner_keys.of(*p.owner_aircraft_id, key_in_table) : nullptr;
            const TracerBox box = TracerBox::of(p.previous_position, p.position);
            // The candidates near the step, in the order of the table: the
            // first of the nearest hits wins.
            const auto near = nearby.near(box);
            std::size_t tests = 0;
            for (const std::uint32_t place : near) {
                const HitCandidate& c = candidates[place];
                if (c.aircraft_id == owner || box.passes_clear_of(c)) continue;
                ++tests;
                auto hit = impact_with_aircraft_at(p.previous_position, p.position, c.position, c.basis, c.reach_limit);
                if (hit && (!aircraft_hit || hit->second < aircraft_hit->second)) aircraft_hit = hit;
            }
            const std::size_t looked = nearby.last_lookups() + near.size() + tests * kExactHitTestWork;
            work += looked;
            hit_budget -= std::min(hit_budget, looked);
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
                queue_cue(CombatFeedbackCueKind::BombImpact);
                queue_cue(CombatFeedbackCueKind::BombExplosion, own ? distance_mm(own->position, p.position) : 0);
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

    // 6. New scorch marks, the newest 32 kept; the newest waiting impacts.
    for (const FixedVec3& point : new_decals) spawn_bomb_impact_decal(point);
    keep_newest(unconfirmed_bomb_impacts, kMaxUnconfirmedBombImpacts);
    return work;
}

}  // namespace zorv_client::state
