// The session model's remote fire: the fire counts of the remote aircraft
// against their baselines, the spawn orders of their new shots (made now, or
// queued for the remote presentation) and the projectiles made from them.
#include <algorithm>

#include "zorv_client/state/basics/pose_math.hpp"
#include "zorv_client/state/basics/session_time.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/state/weapons/projectiles.hpp"
#include "zorv_client/state/weapons/remote_fire.hpp"
#include "zorv_client/state/weapons/weapons_geometry.hpp"

namespace zorv_client::state {

using zorv_protocol::AircraftSnapshot;
using zorv_protocol::CombatWeaponKind;
using zorv_protocol::FixedVec3;

namespace {

// The growths of one aircraft's fire counts since `before`.
void grow_remote_fire(std::string_view id, const RemoteFireCounts& before, const RemoteFireCounts& now,
                      std::vector<RemoteFireGrowth>& growths) {
    if (now.primary_fire_count > before.primary_fire_count) {
        growths.push_back({std::string(id), CombatWeaponKind::primary,
                           std::min(now.primary_fire_count - before.primary_fire_count, kMaxRemoteShotsPerGrowth),
                           before.primary_fire_count});
    }
    if (now.secondary_release_count > before.secondary_release_count) {
        growths.push_back({std::string(id), CombatWeaponKind::secondary,
                           std::min(now.secondary_release_count - before.secondary_release_count,
                                    kMaxRemoteShotsPerGrowth),
                           before.secondary_release_count});
    }
}

RemoteFireCounts fire_counts_of(const AircraftSnapshot& record) {
    return {record.primary_fire_count, record.secondary_release_count};
}

}  // namespace

void ClientState::collect_remote_fire(std::string_view id, const AircraftSnapshot& record,
                                      std::vector<RemoteFireGrowth>& growths) {
    const RemoteFireCounts now = fire_counts_of(record);
    auto entry = remote_fire_counts.find(id);
    if (entry == remote_fire_counts.end()) {
        // The first sight only sets the baseline.
        remote_fire_counts.emplace(std::string(id), now);
        return;
    }
    grow_remote_fire(id, std::exchange(entry->second, now), now, growths);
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
            queue_remote_spawn({growth.aircraft_id, tick, growth.shot_count - skipped, first, growth.weapon});
        } else if (const AircraftSnapshot* record = aircraft_record(growth.aircraft_id)) {
            orders.push_back(
                remote_projectile_spawn_order(*record, growth.weapon, growth.shot_count - skipped, first));
        }
    }
    if (!remote_presentation_config) spawn_remote_projectile_orders(std::move(orders));
}

bool ClientState::walk_remote_fire(RemoteFireWalk& walk, SliceBudget& budget) {
    const std::string* own_id = my_aircraft_id();
    const bool walked = walk_beside(
        aircraft, remote_fire_counts, walk.aircraft, budget,
        [&](const std::string& id, const AircraftSnapshot& record, auto found, auto hint) {
            if (own_id != nullptr && *own_id == id) {
                if (found != remote_fire_counts.end()) remote_fire_counts.erase(found);
                return;
            }
            const RemoteFireCounts now = fire_counts_of(record);
            // The first sight only sets the baseline.
            if (found == remote_fire_counts.end()) remote_fire_counts.emplace_hint(hint, id, now);
            else grow_remote_fire(id, std::exchange(found->second, now), now, walk.growths);
        });
    if (!walked) return false;
    dispatch_remote_fire_orders(walk.growths);
    walk = {};
    return true;
}

void ClientState::process_remote_fire_deltas() {
    RemoteFireWalk walk;
    SliceBudget whole(SIZE_MAX);
    walk_remote_fire(walk, whole);
}

bool ClientState::walk_remote_fire(std::span<const std::string_view> ids, ListedWalk& walk,
                                   std::vector<RemoteFireGrowth>& growths, SliceBudget& budget) {
    const std::string* own_id = my_aircraft_id();
    const bool walked = each_record(ids, walk.at, budget, [&](std::string_view id) {
        if (own_id != nullptr && *own_id == id) return;
        if (const AircraftSnapshot* record = aircraft_record(id)) collect_remote_fire(id, *record, growths);
    });
    if (!walked) return false;
    if (own_id != nullptr) {
        if (const auto it = remote_fire_counts.find(*own_id); it != remote_fire_counts.end()) remote_fire_counts.erase(it);
    }
    dispatch_remote_fire_orders(growths);
    growths.clear();
    return true;
}

void ClientState::process_remote_fire_deltas(std::span<const std::string_view> ids) {
    ListedWalk walk;
    std::vector<RemoteFireGrowth> growths;
    SliceBudget whole(SIZE_MAX);
    walk_remote_fire(ids, walk, growths, whole);
}

bool ClientState::walk_rebaselining_remote_fire(IdWalk& walk, SliceBudget& budget) {
    const std::string* own_id = my_aircraft_id();
    return walk_beside(aircraft, remote_fire_counts, walk, budget,
                       [&](const std::string& id, const AircraftSnapshot& record, auto found, auto hint) {
                           if (own_id != nullptr && *own_id == id) {
                               if (found != remote_fire_counts.end()) remote_fire_counts.erase(found);
                           } else if (found == remote_fire_counts.end()) {
                               remote_fire_counts.emplace_hint(hint, id, fire_counts_of(record));
                           } else {
                               found->second = fire_counts_of(record);
                           }
                       });
}

void ClientState::rebaseline_remote_fire_counts() {
    IdWalk walk;
    SliceBudget whole(SIZE_MAX);
    walk_rebaselining_remote_fire(walk, whole);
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

}  // namespace zorv_client::state
