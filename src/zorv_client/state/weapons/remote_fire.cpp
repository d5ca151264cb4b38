#include "zorv_client/state/weapons/remote_fire.hpp"

#include <algorithm>

#include "zorv_client/state/apply/update_steps.hpp"
#include "zorv_client/state/basics/core_bridge.hpp"
#include "zorv_client/state/basics/pose_math.hpp"
#include "zorv_client/state/bounds/session_bounds.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/state/weapons/weapons_geometry.hpp"

namespace zorv_client::state {

namespace {

using zorv_protocol::AircraftSnapshot;
using zorv_protocol::CombatWeaponKind;
using zorv_protocol::FixedVec3;
using zorv_protocol::ProjectileOutcomeKind;
using zorv_protocol::ProjectileResolvedSignal;

constexpr std::size_t kMaxCountedRemotePendingShots = 65'535;

void move_to_impact(LocalProjectile& p, const FixedVec3& point, ProjectileImpact impact, std::uint8_t linger) {
    p.previous_position = p.position;
    p.position = point;
    p.impact = impact;
    p.linger_steps = linger;
}

}  // namespace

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
        order.origins.assign(shot_count, bomb_release_point(aircraft));
    } else {
        // The n-th round overall leaves the gun of n's parity, like the own shots.
        for (std::uint32_t i = 0; i < shot_count; ++i) {
            order.origins.push_back(primary_muzzle_origin_for(aircraft, tick_add(first_shot_index, i)));
        }
    }
    return order;
}

FixedVec3 primary_muzzle_origin_for(const AircraftSnapshot& aircraft, std::uint32_t gun_index) {
    return core_bridge::primary_muzzle_point(aircraft.position, aircraft.orientation_basis(), gun_index);
}

void ClientState::collect_remote_fire(std::string_view id, const AircraftSnapshot& record,
                                      std::vector<RemoteFireGrowth>& growths) {
    const RemoteFireCounts now{record.primary_fire_count, record.secondary_release_count};
    auto entry = remote_fire_counts.find(id);
    if (entry == remote_fire_counts.end()) {
        // The first sight only sets the baseline.
        remote_fire_counts.emplace(std::string(id), now);
        return;
    }
    const RemoteFireCounts before = std::exchange(entry->second, now);
    if (now.primary_fire_count > before.primary_fire_count) {
        growths.push_back({&record, CombatWeaponKind::primary,
                           std::min(now.primary_fire_count - before.primary_fire_count, kMaxRemoteShotsPerGrowth),
                           before.primary_fire_count});
    }
    if (now.secondary_release_count > before.secondary_release_count) {
        growths.push_back({&record, CombatWeaponKind::secondary,
                           std::min(now.secondary_release_count - before.secondary_release_count,
                                    kMaxRemoteShotsPerGrowth),
                           before.secondary_release_count});
    }
}

void ClientState::dispatch_remote_fire_orders(const std::vector<RemoteFireGrowth>& growths) {
    // Past the projectile limit the first shots would be passed over as
    // they are spawned, or as the remote presentation releases them: their
    // orders are not made (nor queued), and an order that is passed over in
    // part starts at its first kept shot, whose origin is the one it would
    // have had.
    std::size_t shots = 0;
    for (const RemoteFireGrowth& growth : growths) shots += growth.shot_count;
    std::size_t passed_over = shots > kMaxLocalProjectiles ? shots - kMaxLocalProjectiles : 0;
    std::vector<RemoteProjectileSpawnOrder> orders;
    for (const RemoteFireGrowth& growth : growths) {
        const std::uint32_t skipped = static_cast<std::uint32_t>(std::min<std::size_t>(passed_over, growth.shot_count));
        passed_over -= skipped;
        if (skipped == growth.shot_count) continue;
        const std::uint32_t first = tick_add(growth.first_shot_index, skipped);
        if (remote_presentation_config) {
            // Spawned when the remote presentation reaches this tick, from
            // the aircraft as drawn there: only the counts are kept now.
            queue_remote_spawn({growth.aircraft->aircraft_id, tick, growth.shot_count - skipped, first, growth.weapon});
        } else {
            orders.push_back(
                remote_projectile_spawn_order(*growth.aircraft, growth.weapon, growth.shot_count - skipped, first));
        }
    }
    if (!remote_presentation_config) spawn_remote_projectile_orders(std::move(orders));
}

void ClientState::process_remote_fire_deltas() {
    const std::string* own_id = my_aircraft_id();
    const auto is_own = [&](std::string_view id) { return own_id != nullptr && *own_id == id; };

    std::vector<RemoteFireGrowth> growths;
    for (const auto& [id, record] : aircraft) {
        if (!is_own(id)) collect_remote_fire(id, record, growths);
    }
    std::erase_if(remote_fire_counts,
                  [&](const auto& entry) { return is_own(entry.first) || !aircraft.contains(entry.first); });
    dispatch_remote_fire_orders(growths);
}

void ClientState::process_remote_fire_deltas(std::span<const std::string_view> ids) {
    const std::string* own_id = my_aircraft_id();
    std::vector<RemoteFireGrowth> growths;
    for (std::string_view id : ids) {
        if (own_id != nullptr && *own_id == id) continue;
        if (const AircraftSnapshot* record = aircraft_record(id)) collect_remote_fire(id, *record, growths);
    }
    if (own_id != nullptr) {
        if (const auto it = remote_fire_counts.find(*own_id); it != remote_fire_counts.end()) remote_fire_counts.erase(it);
    }
    dispatch_remote_fire_orders(growths);
}

void ClientState::rebaseline_remote_fire_counts() {
    remote_fire_counts.clear();
    const std::string* own_id = my_aircraft_id();
    for (const auto& [id, record] : aircraft) {
        if (own_id != nullptr && *own_id == id) continue;
        remote_fire_counts.emplace(id, RemoteFireCounts{record.primary_fire_count, record.secondary_release_count});
    }
}

void ClientState::spawn_remote_projectile_orders(std::vector<RemoteProjectileSpawnOrder> orders) {
    // Past the limit the oldest go first: the projectiles already flying,
    // then the first of these.
    std::size_t shots = 0;
    for (const RemoteProjectileSpawnOrder& order : orders) shots += order.origins.size();
    std::size_t passed_over = shots > kMaxLocalProjectiles ? shots - kMaxLocalProjectiles : 0;
    make_room_for_projectiles(local_projectiles, shots);

    const AircraftSnapshot* own = my_aircraft();
    for (RemoteProjectileSpawnOrder& order : orders) {
        const bool bomb = order.weapon == CombatWeaponKind::secondary;
        const FixedVec3 velocity = launch_velocity(order.velocity, {order.pitch_mdeg, order.yaw_mdeg},
                                                   bomb ? 0 : kPrimaryMuzzleSpeedMmPerS);
        for (const FixedVec3& origin : order.origins) {
            if (passed_over > 0) {
                --passed_over;
                continue;
            }
            if (bomb) queue_cue(CombatFeedbackCueKind::BombRelease, own ? distance_mm(own->position, origin) : 0);
            LocalProjectile p;
            p.owner_aircraft_id = order.aircraft_id;
            p.origin = origin;
            p.previous_position = origin;
            p.position = origin;
            p.velocity = velocity;
            p.weapon = order.weapon;
            local_projectiles.push_back(std::move(p));
        }
    }
}

void ClientState::reconcile_projectile_resolution(const ProjectileResolvedSignal& signal) {
    FrameLookups lookups(*this);
    reconcile_projectile_resolution(signal, lookups);
    lookups.finish();
}

void ClientState::reconcile_projectile_resolution(const ProjectileResolvedSignal& signal, FrameLookups& lookups) {
    // A verdict on an aircraft whose id the state would not keep names no
    // projectile it holds, and a projectile made for it would hold the id.
    if (!id_fits(signal.aircraft_id)) return;
    using O = ProjectileOutcomeKind;
    const bool struck_aircraft = signal.outcome == O::aircraft_impact;
    const bool ended_without_impact = signal.outcome == O::expired || signal.outcome == O::denied;

    if (signal.client_shot_id) {
        // The verdict on an own reported shot.
        ProjectileLookups& projectiles = lookups.projectiles();
        LocalProjectile* shot = projectiles.first_shot(signal.aircraft_id, signal.weapon, *signal.client_shot_id);
        if (shot == nullptr) return;
        if (ended_without_impact) {
            const AircraftSnapshot* own = my_aircraft();
            if (signal.outcome == O::denied && signal.weapon == CombatWeaponKind::primary && own != nullptr &&
                primary_ammo_prediction && primary_ammo_prediction->aircraft_id == own->aircraft_id &&
                primary_ammo_prediction->pending_shot_ids.erase(*signal.client_shot_id) > 0) {
                // The server never counted the round: it is back in the magazine.
                const std::size_t pending = primary_ammo_prediction->pending_shot_ids.size();
                const std::uint16_t ammo = own->primary_ammo_remaining;
                primary_ammo_prediction->predicted_remaining =
                    pending > kMaxCountedRemotePendingShots || pending >= ammo ? 0
                                                                          : static_cast<std::uint16_t>(ammo - pending);
            }
            projectiles.remove(shot);
        } else if (signal.impact_point) {
            move_to_impact(*shot, *signal.impact_point, struck_aircraft ? ProjectileImpact::aircraft : ProjectileImpact::surface,
                           kImpactLingerSteps);
        } else {
            projectiles.remove(shot);
        }
        return;
    }

    // A bomb's verdict, matched by its owner.
    if (signal.weapon != CombatWeaponKind::secondary || quiet_) return;
    apply_bomb_verdict(signal, lookups);
}

void ClientState::apply_bomb_verdict(const ProjectileResolvedSignal& signal, FrameLookups& lookups) {
    using O = ProjectileOutcomeKind;
    const bool struck_aircraft = signal.outcome == O::aircraft_impact;
    const bool struck = struck_aircraft || signal.outcome == O::static_impact || signal.outcome == O::terrain_impact;
    ProjectileLookups& projectiles = lookups.projectiles();
    const UnconfirmedBombImpact* landed = projectiles.first_unconfirmed(signal.aircraft_id);
    LocalProjectile* in_flight = projectiles.first_bomb_in_flight(signal.aircraft_id);

    if (!struck || !signal.impact_point) {
        // The verdict of the owner's oldest bomb still waiting for one, and
        // it never exploded: a landing seen only by the client is no longer
        // waiting (so that the owner's next verdict finds its own bomb), or
        // else the bomb still falling goes.
        if (landed != nullptr) projectiles.remove(landed);
        else if (in_flight != nullptr) projectiles.remove(in_flight);
        return;
    }
    const FixedVec3& point = *signal.impact_point;
    const ProjectileImpact impact = struck_aircraft ? ProjectileImpact::aircraft : ProjectileImpact::surface;
    const std::uint8_t linger = struck_aircraft ? kImpactLingerSteps : kBombSurfaceLingerSteps;

    // The owner's oldest bomb that already went off in the client's own
    // simulation: it has exploded once, so it is only moved to the reported
    // point, with its scorch mark, and sounds no second time.
    if (landed != nullptr) {
        const FixedVec3 local_point = landed->point;
        projectiles.remove(landed);
        if (LocalProjectile* lingering = projectiles.first_bomb_struck_at(signal.aircraft_id, local_point))
            move_to_impact(*lingering, point, impact, linger);
        const auto decal = std::ranges::find(bomb_impact_decals.rbegin(), bomb_impact_decals.rend(), local_point,
                                             &BombImpactDecal::position);
        if (decal != bomb_impact_decals.rend()) {
            if (impact == ProjectileImpact::surface) decal->position = point;
            else bomb_impact_decals.erase(std::next(decal).base());
        }
        return;
    }

    if (in_flight != nullptr) {
        move_to_impact(*in_flight, point, impact, linger);
    } else {
        // A bomb the client never flew: it appears where it struck.
        LocalProjectile p;
        p.owner_aircraft_id = signal.aircraft_id;
        p.origin = point;
        p.previous_position = point;
        p.position = point;
        p.weapon = CombatWeaponKind::secondary;
        p.impact = impact;
        p.linger_steps = linger;
        projectiles.add(std::move(p));
    }
    if (impact == ProjectileImpact::surface) spawn_bomb_impact_decal(point);
    queue_cue(CombatFeedbackCueKind::BombImpact);
    queue_cue(CombatFeedbackCueKind::BombExplosion, distance_from_local_aircraft(point));
}

}  // namespace zorv_client::state
