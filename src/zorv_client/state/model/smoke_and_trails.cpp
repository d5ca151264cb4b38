// The session model's smoke, trails and crash plumes: puffs spawned and
// aged, the emitters of smoking aircraft, the plumes of crashed ones, the
// trail of each aircraft, and the transient effects cleared by a replay jump.
#include <algorithm>
#include <limits>

#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/state/weapons/smoke_effects.hpp"

namespace zorv_client::state {

namespace {

using zorv_protocol::AircraftSnapshot;
using zorv_protocol::FixedVec3;

// A plume puffs on every 60th ageing pass while it burns. One whose aircraft is no longer crashed
// puffs at ages 60, 120 and so on to 540, nine times, and is removed at age 600 before a tenth.
constexpr std::uint32_t kPlumePuffIntervalTicks = 60;
constexpr std::uint32_t kPlumeMinimumLifetimeTicks = 600;
constexpr std::uint32_t kCrashBurstPuffs = 5;

// A crashed aircraft has no emitter even with smoke_present set; its smoke comes from its plume
// instead.
bool emits_smoke(const AircraftSnapshot& record) { return record.status.smoke_present && !record.status.crashed; }

}  // namespace

void ClientState::spawn_smoke_puff(const FixedVec3& position, SmokePuffKind kind, std::int32_t height_above_ground_mm) {
    // The count is taken before the push, so puffs spawned one after another in the same tick feed
    // different counts into the seed until the list is full. From then on the oldest puff makes
    // room for each new one.
    const auto alive = static_cast<std::uint32_t>(smoke_puffs.size());
    smoke_puffs.push_back(make_smoke_puff(smoke_puff_seed(alive, tick, kind, position), position, kind,
                                          height_above_ground_mm));
    while (smoke_puffs.size() > kSmokePuffCapacity) smoke_puffs.pop_front();
}

// Runs once per smoke pass, before the pass adds puffs of its own. Puffs from plumes are added
// last, so a new puff is not aged in the pass that made it.
void ClientState::age_smoke_and_plumes() {
    // 1-2. Puffs grow, rise, lighten and die.
    for (SmokePuff& puff : smoke_puffs) age_smoke_puff(puff);
    std::erase_if(smoke_puffs, [](const SmokePuff& p) { return p.age_ticks >= p.lifetime_ticks; });

    // 3-4. Plumes burn while their aircraft lies crashed, at least 600 ticks.
    const auto crashed = [&](const std::optional<std::string>& id) {
        // A plume without an owner, or whose owner has left the aircraft map, counts as not
        // crashed and burns only for the minimum lifetime.
        if (!id) return false;
        const auto it = aircraft.find(*id);
        return it != aircraft.end() && it->second.status.crashed;
    };
    std::vector<FixedVec3> plume_puffs;
    std::erase_if(crash_plumes, [&](CrashPlume& plume) {
        // The age stops at its maximum instead of wrapping; a wrap to 0 would put an old plume
        // back under the minimum lifetime and keep it burning.
        if (plume.age_ticks != std::numeric_limits<std::uint32_t>::max()) ++plume.age_ticks;
        const std::uint32_t countdown = plume.emit_countdown;
        if (plume.emit_countdown > 0) --plume.emit_countdown;
        const bool burning = crashed(plume.owner_aircraft_id) || plume.age_ticks < kPlumeMinimumLifetimeTicks;
        // The test uses the countdown from before the decrement, so 1 and 0 both fire. Starting
        // from 60, the 60th pass sees 1, puffs and sets 60 again, which makes the spacing exactly
        // 60 passes.
        if (burning && countdown < 2) {
            plume_puffs.push_back(plume.position);
            plume.emit_countdown = kPlumePuffIntervalTicks;
        }
        return !burning;
    });
    for (const FixedVec3& position : plume_puffs) spawn_smoke_puff(position, SmokePuffKind::crash_plume, 0);
}

// Counts one tick for a smoking aircraft and emits a puff once the count in `since` reaches an
// interval derived from its speed. The caller must already know that the aircraft smokes, as this
// is not checked again here.
void ClientState::smoke_emitter_step(std::string_view id, const AircraftSnapshot& record, std::uint32_t& since,
                                     const std::string* own_id, std::vector<SmokeEmission>& emissions) {
    // Widened to 64 bits first, because the lowest 32-bit value has no positive counterpart in 32
    // bits.
    const auto magnitude = [](std::int32_t v) { return std::int64_t{v} < 0 ? -std::int64_t{v} : std::int64_t{v}; };
    // Speed is the sum of the three axis magnitudes, not the length of the vector: (30,000,
    // -40,000, 0) gives 70,000, not 50,000.
    const std::int64_t speed = std::min<std::int64_t>(
        magnitude(record.linear_velocity.x) + magnitude(record.linear_velocity.y) + magnitude(record.linear_velocity.z),
        std::numeric_limits<std::int32_t>::max());
    // The floor of 4 keeps the divisor below from being zero and sets the longest interval, 10
    // ticks.
    const std::int64_t k = std::max<std::int64_t>((speed / 10) * 3 / 1'000, 4);
    // This is 40 / k rounded to the nearest tick. Speed 70,000 gives k = 21 and (31 + 120) / 63 =
    // 2 ticks; k = 4 gives 126 / 12 = 10. From k = 81 on it is 0, which still means one puff per
    // tick, since the count is at least 1 when compared.
    const std::int64_t interval = (3 * k / 2 + 120) / (3 * k);
    since = saturating_increment(since);
    if (since < interval) return;
    since = 0;
    const SmokePuffKind kind = record.status.fatal ? SmokePuffKind::fatal_aircraft_smoke : SmokePuffKind::aircraft_smoke;
    const bool own = own_id != nullptr && *own_id == id;
    // The own aircraft, and every aircraft when no remote presentation is configured, puffs at the
    // end of this walk. Others are queued with the tick and without a position.
    if (!remote_presentation_config || own) {
        emissions.push_back({record.position, kind, record.height_above_ground_mm});
    } else {
        // Puffed when the remote presentation reaches this tick.
        queue_remote_event({PendingRemotePresentationEvent::Smoke{std::string(id), tick, static_cast<std::uint8_t>(kind),
                                                                  record.height_above_ground_mm}});
    }
}

// Does one smoke pass in slices. On false the budget ran out, and the caller must come back with
// the same `walk`, which remembers the ageing already done, the place reached and the emissions
// collected so far.
bool ClientState::walk_smoke(SmokeWalk& walk, SliceBudget& budget) {
    if (!walk.aged) {
        if (!budget.take()) return false;
        age_smoke_and_plumes();
        walk.aged = true;
    }
    // 5-6. Smoking aircraft puff the faster the faster they fly.
    const std::string* own_id = my_aircraft_id();
    const bool walked = walk_beside(
        aircraft, smoke_emitters, walk.aircraft, budget,
        [&](const std::string& id, const AircraftSnapshot& record, auto found, auto hint) {
            if (!emits_smoke(record)) {
                // Dropping the emitter also drops its count, so an aircraft that smokes again
                // later starts from 0.
                if (found != smoke_emitters.end()) smoke_emitters.erase(found);
                return;
            }
            if (found == smoke_emitters.end()) found = smoke_emitters.emplace_hint(hint, id, 0);
            smoke_emitter_step(id, record, found->second, own_id, walk.emissions);
        });
    if (!walked) return false;
    // Puffs are spawned only after the whole walk, so a pass cut into slices adds them all
    // together. The reset then readies `walk` for the next pass.
    for (const SmokeEmission& e : walk.emissions) spawn_smoke_puff(e.position, e.kind, e.height_above_ground_mm);
    walk = {};
    return true;
}

void ClientState::step_smoke_effects() {
    SmokeWalk walk;
    SliceBudget whole(SIZE_MAX);
    walk_smoke(walk, whole);
}

// Same pass as above, but only the changed aircraft are checked for starting or stopping.
// `listed.at` is an index into `changed_ids`, so a resumed call must be given the same list.
bool ClientState::walk_smoke(std::span<const std::string_view> changed_ids, SmokeWalk& walk, ListedWalk& listed,
                             SliceBudget& budget) {
    if (!walk.aged) {
        if (!budget.take()) return false;
        age_smoke_and_plumes();
        walk.aged = true;
    }
    // The emitters are those of the smoking aircraft already; only the
    // changed aircraft can have started or stopped smoking.
    const bool adjusted = each_record(changed_ids, listed.at, budget, [&](std::string_view id) {
        // A changed id with no record counts as stopped, so a removed aircraft loses its emitter
        // here.
        const AircraftSnapshot* record = aircraft_record(id);
        const auto it = smoke_emitters.find(id);
        if (record != nullptr && emits_smoke(*record)) {
            if (it == smoke_emitters.end()) smoke_emitters.emplace(std::string(id), 0);
        } else if (it != smoke_emitters.end()) {
            smoke_emitters.erase(it);
        }
    });
    // The list is walked once: `listed` stays past its end while the
    // emitters are stepped.
    if (!adjusted) return false;
    listed.at = changed_ids.size();
    const std::string* own_id = my_aircraft_id();
    // Steps every emitter without asking again whether its aircraft smokes. An aircraft that
    // stopped but was left out of `changed_ids` would go on puffing.
    const bool stepped = walk_ids(smoke_emitters, walk.aircraft, budget, [&](const std::string& id, std::uint32_t& since) {
        if (const AircraftSnapshot* record = aircraft_record(id)) smoke_emitter_step(id, *record, since, own_id, walk.emissions);
    });
    if (!stepped) return false;
    for (const SmokeEmission& e : walk.emissions) spawn_smoke_puff(e.position, e.kind, e.height_above_ground_mm);
    walk = {};
    listed = {};
    return true;
}

void ClientState::step_smoke_effects(std::span<const std::string_view> changed_ids) {
    SmokeWalk walk;
    ListedWalk listed;
    SliceBudget whole(SIZE_MAX);
    walk_smoke(changed_ids, walk, listed, whole);
}

void ClientState::spawn_crash_plume_at(std::string_view aircraft_id, const FixedVec3& position) {
    // Past the bound the plume that has burned longest goes out.
    while (crash_plumes.size() >= kMaxCrashPlumes) crash_plumes.pop_front();
    // The countdown starts at the full interval because the burst below already gives smoke at
    // once; the plume's own first puff follows 60 ageing passes later.
    crash_plumes.push_back({std::string(aircraft_id), position, 0, kPlumePuffIntervalTicks});
    for (std::uint32_t j = 0; j < kCrashBurstPuffs; ++j) {
        spawn_smoke_puff(crash_burst_puff_position(position, tick, j), SmokePuffKind::crash_burst, 0);
    }
}

void ClientState::push_trail_point(std::string_view id, const FixedVec3& position) {
    auto entry = aircraft_trails.find(id);
    if (entry == aircraft_trails.end()) entry = aircraft_trails.emplace(std::string(id), std::vector<FixedVec3>{}).first;
    push_trail_point(entry->second, position);
}

void ClientState::push_trail_point(std::vector<FixedVec3>& trail, const FixedVec3& position) {
    // An aircraft standing still adds nothing, so its trail is not flushed out by copies of one
    // point. Only the last point is compared; a return to an earlier position is recorded.
    if (!trail.empty() && trail.back() == position) return;
    trail.push_back(position);
    // Drops from the front, so the newest kTrailLength points stay, oldest first.
    if (trail.size() > kTrailLength) trail.erase(trail.begin(), trail.end() - static_cast<std::ptrdiff_t>(kTrailLength));
}

bool ClientState::walk_trails(IdWalk& walk, SliceBudget& budget) {
    return walk_beside(aircraft, aircraft_trails, walk, budget,
                       [&](const std::string& id, const AircraftSnapshot& record, auto found, auto hint) {
                           if (found == aircraft_trails.end())
                               found = aircraft_trails.emplace_hint(hint, id, std::vector<FixedVec3>{});
                           // Calls the overload that takes the trail itself, as the walk has
                           // already found the entry.
                           push_trail_point(found->second, record.position);
                       });
}

void ClientState::refresh_trails_from_aircraft() {
    IdWalk walk;
    SliceBudget whole(SIZE_MAX);
    walk_trails(walk, whole);
}

bool ClientState::walk_trails(std::span<const std::string_view> ids, ListedWalk& walk, SliceBudget& budget) {
    return each_record(ids, walk.at, budget, [&](std::string_view id) {
        // An id without a record is skipped, and any trail it already has is left as it is.
        if (const AircraftSnapshot* record = aircraft_record(id)) push_trail_point(id, record->position);
    });
}

void ClientState::refresh_trails_from_aircraft(std::span<const std::string_view> ids) {
    ListedWalk walk;
    SliceBudget whole(SIZE_MAX);
    walk_trails(ids, walk, whole);
}

// The trail the remote presentation drew at its delay, else the one kept
// from authoritative updates.
const std::vector<FixedVec3>* ClientState::trail_for_aircraft(std::string_view aircraft_id) const {
    // The returned pointer refers to the map's own vector, so it must not be kept across changes
    // to the trails. Null means that neither map has the aircraft.
    if (const auto presented = presented_trails.find(aircraft_id); presented != presented_trails.end())
        return &presented->second;
    if (const auto kept = aircraft_trails.find(aircraft_id); kept != aircraft_trails.end()) return &kept->second;
    return nullptr;
}

// Smoke puffs, emitters, crash plumes and trails are not cleared here; a caller that wants them
// gone must do so itself.
void ClientState::rebaseline_replay_transient_effects() {
    local_projectiles.clear();
    bomb_impact_decals.clear();
    unconfirmed_bomb_impacts.clear();
    local_projectile_step_accumulator = Duration{0};
    pending_remote_projectile_spawns.clear();
    pending_remote_presentation_events.clear();
    // Nothing to smooth from across a jump: a replay stepped while paused
    // shows the new tick at once.
    presentation.restart_smoothing();
    combat_feedback_cues.clear();
    rebaseline_remote_fire_counts();
    seed_ground_contact_audio();
}

}  // namespace zorv_client::state
