// The server's verdicts on projectiles the session model flies: an own
// shot moved to its impact or removed, and a bomb's verdict matched to the
// owner's bomb that already landed, is still falling, or never flew.
#include <algorithm>
#include <iterator>

#include "zorv_client/state/bounds/session_bounds.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/state/model/frame_lookups.hpp"
#include "zorv_client/state/weapons/projectile_lookups.hpp"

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
