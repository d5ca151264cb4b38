// The session model's own weapons: the primary gun's fire timing, the bomb
// release, the shot reports, the projectiles they spawn and the locally
// predicted ammunition.
#include <algorithm>
#include <limits>

#include "zorv_client/state/basics/core_bridge.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/state/weapons/projectiles.hpp"
#include "zorv_client/state/weapons/weapons.hpp"
#include "zorv_client/state/weapons/weapons_geometry.hpp"

namespace zorv_client::state {

namespace {

using zorv_protocol::AircraftSnapshot;
using zorv_protocol::CombatWeaponKind;
using zorv_protocol::FixedVec3;

// 12 rounds a second.
constexpr Duration kPrimaryFireInterval{83'333'333};
// The most frame time one call credits while the trigger is held.
constexpr Duration kPrimaryFrameCredit{100'000'000};
// Above this the remainder of a shot is dropped instead of kept.
constexpr Duration kPrimaryKeptRemainderLimit{166'666'665};
// The shortest interval between two accepted bomb releases.
constexpr std::uint32_t kSecondaryReleaseIntervalTicks = 48;
constexpr std::size_t kMaxCountedPendingShots = 65'535;

Duration non_negative(Duration d) { return std::max(d, Duration{0}); }

// Both operands must be zero or more: a negative a would make max - a.count() overflow. The
// callers pass clamped frame times and the accumulator, which stays non-negative.
Duration saturating_add(Duration a, Duration b) {
    constexpr auto max = std::numeric_limits<Duration::rep>::max();
    return b.count() > max - a.count() ? Duration{max} : a + b;
}

// ammo minus the pending shots, 0 when negative or past the counted range.
std::uint16_t remaining_after(std::uint16_t ammo, std::size_t pending) {
    // The test comes before the subtraction, so the cast cannot wrap: 10 rounds with 3 pending
    // leave 7, while 10 with 10 or more pending leave 0.
    if (pending > kMaxCountedPendingShots || pending >= ammo) return 0;
    return static_cast<std::uint16_t>(ammo - pending);
}

// The presented aircraft's muzzle point and tracer velocity for the gun.
std::pair<FixedVec3, FixedVec3> presented_muzzle(const AircraftSnapshot& presented, std::uint32_t gun_index) {
    const FixedVec3 origin =
        core_bridge::primary_muzzle_point(presented.position, presented.orientation_basis(), gun_index);
    const FixedVec3 velocity = launch_velocity(presented.linear_velocity, launch_direction(presented.forward_vector()),
                                               kPrimaryMuzzleSpeedMmPerS);
    return {origin, velocity};
}

}  // namespace

// Time builds up in primary_fire_accumulator and a shot costs one kPrimaryFireInterval of it. A
// shot is entered in the ammunition prediction and spawned as a local projectile before the report
// is returned, so the caller has only the report left to handle.
PrimaryFireOutcome ClientState::advance_primary_fire_for_frame(Duration frame_time, bool fire_primary) {
    frame_time = non_negative(frame_time);
    // Read before it is overwritten: the previous call's trigger state is what tells a fresh press
    // from a hold.
    const bool was_held = primary_trigger_was_held;
    primary_trigger_was_held = fire_primary;

    if (!fire_primary) {
        // A pause of one interval makes the next press fire at once.
        primary_fire_accumulator = std::min(saturating_add(primary_fire_accumulator, frame_time), kPrimaryFireInterval);
        return {PrimaryFireOutcome::Idle{}};
    }

    const AircraftSnapshot* own = my_aircraft();
    if (own != nullptr) {
        // The lower of the snapshot's count and the prediction counts, so shots the snapshot does
        // not yet include cannot be fired twice. A prediction made for another aircraft is
        // ignored.
        std::uint16_t rounds = own->primary_ammo_remaining;
        if (primary_ammo_prediction && primary_ammo_prediction->aircraft_id == own->aircraft_id) {
            rounds = std::min(rounds, primary_ammo_prediction->predicted_remaining);
        }
        // An empty gun reports DryFire on the first call of a press and Idle while the hold goes
        // on. Running empty in mid-burst therefore gives no DryFire until the trigger is released
        // and pressed again. No time is credited on this path.
        if (rounds == 0) return was_held ? PrimaryFireOutcome{PrimaryFireOutcome::Idle{}}
                                         : PrimaryFireOutcome{PrimaryFireOutcome::DryFire{}};
    }

    // A gun that is already due gets no further credit. Worked through: 60 ms stored plus a 50 ms
    // frame is 110 ms, which fires and keeps 26,666,667 ns; 80 ms plus a frame capped to 100 ms is
    // 180 ms, which fires and keeps nothing. What remains after a shot is thus below one interval.
    if (primary_fire_accumulator < kPrimaryFireInterval) {
        primary_fire_accumulator =
            saturating_add(primary_fire_accumulator, std::min(frame_time, kPrimaryFrameCredit));
    }
    // Without an own aircraft the credit is kept but no shot id is used up. Past this line own is
    // not null.
    if (primary_fire_accumulator < kPrimaryFireInterval || own == nullptr) return {PrimaryFireOutcome::Idle{}};

    // One shot per call; no backlog of a whole interval is carried over.
    primary_fire_accumulator = primary_fire_accumulator > kPrimaryKeptRemainderLimit
                                   ? Duration{0}
                                   : primary_fire_accumulator - kPrimaryFireInterval;

    const std::uint32_t shot_id = next_client_shot_id;
    // The id after the largest 32-bit value is 1, so the wrap skips 0.
    next_client_shot_id = shot_id == std::numeric_limits<std::uint32_t>::max() ? 1 : shot_id + 1;

    const LaunchDirection direction = launch_direction(own->forward_vector());
    zorv_protocol::ShotReport report;
    report.client_shot_id = shot_id;
    report.reference_tick = tick;
    report.pitch_mdeg = direction.pitch_mdeg;
    report.yaw_mdeg = direction.yaw_mdeg;
    // Taken from the snapshot aircraft, not the presented one; spawn_local_projectile computes the
    // same point again from the same aircraft and shot id.
    report.origin = local_projectile_origin_for(*own, CombatWeaponKind::primary, shot_id);

    // Earlier pending ids carry over only for the same aircraft. The baseline moves to the current
    // snapshot here without removing confirmed ids, so sync_primary_ammo_prediction has to run on
    // a new snapshot before the next shot; otherwise the rounds it consumed stay pending and are
    // subtracted twice.
    PrimaryAmmoPrediction prediction;
    prediction.aircraft_id = own->aircraft_id;
    if (primary_ammo_prediction && primary_ammo_prediction->aircraft_id == own->aircraft_id) {
        prediction.pending_shot_ids = std::move(primary_ammo_prediction->pending_shot_ids);
    }
    prediction.pending_shot_ids.insert(shot_id);
    // The new shot is already in the set: 100 rounds in the snapshot with two earlier shots
    // pending give 97.
    prediction.predicted_remaining = remaining_after(own->primary_ammo_remaining, prediction.pending_shot_ids.size());
    prediction.authoritative_fire_count = own->primary_fire_count;
    prediction.authoritative_ammo = own->primary_ammo_remaining;
    primary_ammo_prediction = std::move(prediction);

    spawn_local_projectile(report, CombatWeaponKind::primary);
    return {PrimaryFireOutcome::Fired{report}};
}

std::optional<zorv_protocol::ShotReport> ClientState::try_emit_secondary_shot_report() {
    const AircraftSnapshot* own = my_aircraft();
    if (own == nullptr) return std::nullopt;
    // Tested before the release interval, so an attempt with no bombs posts the notice even just
    // after a release.
    if (own->bombs_remaining == 0) {
        set_notice("no bombs loaded");
        return std::nullopt;
    }
    // The first release has no earlier tick and passes. After that an age of 47 ticks is refused
    // and 48 is accepted.
    if (last_secondary_release_tick && tick_age(tick, *last_secondary_release_tick) < kSecondaryReleaseIntervalTicks) {
        return std::nullopt;
    }
    // Set on accepted releases only, so repeated attempts do not lengthen the wait.
    last_secondary_release_tick = tick;

    const LaunchDirection direction = launch_direction(own->forward_vector());
    zorv_protocol::ShotReport report;
    report.reference_tick = tick;
    // The report carries the aircraft's position, while the local projectile starts where
    // local_projectile_origin_for puts it. No client shot id is drawn for a bomb.
    report.origin = own->position;
    report.pitch_mdeg = direction.pitch_mdeg;
    report.yaw_mdeg = direction.yaw_mdeg;
    spawn_local_projectile(report, CombatWeaponKind::secondary);
    return report;
}

void ClientState::spawn_local_projectile(const zorv_protocol::ShotReport& report, CombatWeaponKind weapon) {
    LocalProjectile projectile;
    // These fallbacks hold when there is no own aircraft: the projectile starts at the reported
    // origin, inherits no velocity and has no owner.
    FixedVec3 spawn = report.origin;
    FixedVec3 base_velocity{};
    if (const AircraftSnapshot* own = my_aircraft()) {
        projectile.owner_aircraft_id = own->aircraft_id;
        spawn = local_projectile_origin_for(*own, weapon, report.client_shot_id);
        base_velocity = own->linear_velocity;
        // The simulated path follows the snapshot aircraft, and the visual pair follows the
        // presented one, so that the tracer is drawn leaving the gun the player sees. Bombs leave
        // the visual pair unset.
        if (weapon == CombatWeaponKind::primary && presented_ownship) {
            auto [origin, velocity] = presented_muzzle(*presented_ownship, gun_index_for_shot(report.client_shot_id));
            projectile.visual_origin = origin;
            projectile.visual_velocity = velocity;
        }
    }
    // A bomb gets no launch speed of its own, only the base velocity.
    const std::int32_t speed = weapon == CombatWeaponKind::primary ? kPrimaryMuzzleSpeedMmPerS : 0;
    projectile.velocity = launch_velocity(base_velocity, {report.pitch_mdeg, report.yaw_mdeg}, speed);
    projectile.origin = spawn;
    // Equal to the position until the first step, which then sweeps its segment from the spawn
    // point.
    projectile.previous_position = spawn;
    projectile.position = spawn;
    projectile.client_shot_id = report.client_shot_id;
    projectile.weapon = weapon;
    make_room_for_projectiles(local_projectiles, 1);
    local_projectiles.push_back(std::move(projectile));
}

// Moves the drawn start of tracers that have not been stepped yet onto the current presented pose.
// It has an effect only between the spawn and the first projectile step, since that step raises
// age_steps above 0.
void ClientState::refresh_newborn_local_projectile_visual_origins() {
    const std::string* own_id = my_aircraft_id();
    if (own_id == nullptr || !presented_ownship) return;
    for (LocalProjectile& p : local_projectiles) {
        // A projectile without an owner also compares unequal here and is skipped.
        if (p.age_steps != 0 || p.weapon != CombatWeaponKind::primary || p.owner_aircraft_id != *own_id) continue;
        auto [origin, velocity] = presented_muzzle(*presented_ownship, gun_index_for_shot(p.client_shot_id));
        p.visual_origin = origin;
        p.visual_velocity = velocity;
    }
}

// Rebases the prediction on the current snapshot. With a baseline of 100 rounds and 50 fired, and
// three shots pending, a snapshot of 98 and 52 removes two ids and predicts 97.
void ClientState::sync_primary_ammo_prediction() {
    const AircraftSnapshot* own = my_aircraft();
    if (own == nullptr) {
        primary_ammo_prediction.reset();
        return;
    }
    const std::uint16_t ammo = own->primary_ammo_remaining;
    const std::uint32_t count = own->primary_fire_count;

    PrimaryAmmoPrediction next;
    next.aircraft_id = own->aircraft_id;
    // If ammunition rose, the fire count fell or the aircraft changed, the old baseline no longer
    // applies and the pending shots are dropped. The same tests keep the unsigned differences
    // below from wrapping.
    if (primary_ammo_prediction && primary_ammo_prediction->aircraft_id == own->aircraft_id &&
        ammo <= primary_ammo_prediction->authoritative_ammo &&
        count >= primary_ammo_prediction->authoritative_fire_count) {
        // The rounds the server consumed since the last rebase.
        const std::uint32_t by_ammo = primary_ammo_prediction->authoritative_ammo - ammo;
        const std::uint32_t by_count = std::min<std::uint32_t>(count - primary_ammo_prediction->authoritative_fire_count,
                                                               kMaxCountedPendingShots);
        // Either counter can confirm shots by itself: ammunition down by 2 with the count up by 3
        // confirms 3.
        std::uint32_t consumed = std::max(by_ammo, by_count);
        next.pending_shot_ids = std::move(primary_ammo_prediction->pending_shot_ids);
        // More rounds may be consumed than are pending; the surplus is ignored.
        while (consumed > 0 && !next.pending_shot_ids.empty()) {
            next.pending_shot_ids.erase(next.pending_shot_ids.begin());
            --consumed;
        }
    }
    // Stored on both paths, so the next call counts only what is consumed after this snapshot.
    next.authoritative_fire_count = count;
    next.authoritative_ammo = ammo;
    next.predicted_remaining = remaining_after(ammo, next.pending_shot_ids.size());
    primary_ammo_prediction = std::move(next);
}

// Applies the same minimum as the firing check, so a displayed count of 0 agrees with a gun that
// will not fire. Empty when there is no own aircraft.
std::optional<std::uint16_t> ClientState::effective_primary_ammo_remaining() const {
    const AircraftSnapshot* own = my_aircraft();
    if (own == nullptr) return std::nullopt;
    std::uint16_t rounds = own->primary_ammo_remaining;
    if (primary_ammo_prediction && primary_ammo_prediction->aircraft_id == own->aircraft_id) {
        rounds = std::min(rounds, primary_ammo_prediction->predicted_remaining);
    }
    return rounds;
}

}  // namespace zorv_client::state
