// A compact movement update applied to the session model: the entries
// merged over the aircraft they name, then the effects, looking at the
// carried aircraft only while the effect memories are up to date with every
// other one, then the events.
#include <algorithm>

#include "zorv_client/state/apply/update_application.hpp"
#include "zorv_client/state/apply/update_steps.hpp"
#include "zorv_client/state/bounds/session_bounds.hpp"
#include "zorv_client/state/model/aircraft_pilots.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {

using zorv_protocol::AircraftSnapshot;
using zorv_protocol::AuthoritativeEvent;

namespace {

zorv_protocol::FixedVec3 vec(const zorv_protocol::CompactVec3& v) { return {v[0], v[1], v[2]}; }

// The moving fields of the compact record over the full one.
void merge_movement(AircraftSnapshot& record, const zorv_protocol::AircraftMovementSnapshot& m) {
    record.position = vec(m.position);
    // An entry without an orientation clears the stored one, so that a basis from an earlier tick
    // is not paired with the new attitude.
    if (m.orientation) {
        const auto& o = *m.orientation;
        record.orientation = zorv_protocol::AircraftOrientationBasis{vec(o[0]), vec(o[1]), vec(o[2])};
    } else {
        record.orientation.reset();
    }
    record.attitude = {m.attitude[0], m.attitude[1], m.attitude[2]};
    record.linear_velocity = vec(m.linear_velocity);
    record.angular_velocity = {m.angular_velocity[0], m.angular_velocity[1], m.angular_velocity[2]};
    record.controls = m.controls;
    record.height_above_ground_mm = m.height_above_ground_mm;
    record.ground_contact_probe_mask = m.ground_contact_probe_mask;
    record.status = m.status_bits();
    record.primary_fire_count = m.primary_fire_count;
    record.primary_ammo_remaining = m.primary_ammo_remaining;
    record.secondary_release_count = m.secondary_release_count;
    record.fuel_remaining_milli = m.fuel_remaining_milli;
    record.bombs_remaining = m.bombs_remaining;
    record.ignition_on = m.ignition_on;
    record.engine_spool_power_milli = m.engine_spool_power_milli;
    record.applied_input_seq = m.applied_input_seq;
}

// The record a movement update is merged over: the known one, or a fresh
// one flown by its member (the aircraft's id as pilot when none flies it).
AircraftSnapshot movement_base_record(const AircraftSnapshot* known, const std::string& aircraft_id,
                                      const AircraftPilots& pilots) {
    // Starting from a copy keeps the fields that the compact record does not carry, such as the
    // pilot, the profile and the aircraft type.
    if (known) return *known;
    AircraftSnapshot fresh;
    fresh.aircraft_id = aircraft_id;
    const AircraftPilots::Pilot* pilot = pilots.first_flying(aircraft_id);
    fresh.pilot_id = pilot ? *pilot->player_id : aircraft_id;
    // Placeholders for an aircraft first seen in a movement update; reconcile_static_identity runs
    // after the merge and can replace them when a member flies the aircraft.
    fresh.aircraft_profile_id = "aircraft/type_a";
    fresh.aircraft_type = zorv_protocol::AircraftType::launch;
    fresh.is_spawned = true;
    return fresh;
}

// The pilot, side and profile that the member flying the aircraft gives it.
void reconcile_static_identity(AircraftSnapshot& record, const AircraftPilots& pilots) {
    // With no member flying the aircraft, or none of its identity known, the record keeps what it
    // has.
    if (const AircraftPilots::Pilot* pilot = pilots.first_flying(record.aircraft_id))
        if (const auto identity = identity_given_by(*pilot->member)) apply_static_aircraft_identity(record, *identity);
}

}  // namespace

// Runs the whole step table in one call: the budget of SIZE_MAX is meant never to run out, so the
// report is complete when advance returns.
PresentationUpdateReport ClientState::apply_movement_update(zorv_protocol::SessionMovementUpdate u,
                                                            bool live_effects) {
    UpdateApplication whole(*this, {std::move(u)}, live_effects);
    whole.advance(SIZE_MAX);
    return whole.report();
}

// Applies one entry: refuse it if stale or not storable, build the full record from the known one,
// then store it with its tick and add it to `changed`, which the later steps read. Refused entries
// only raise the stale count.
void ClientState::movement_entry(const zorv_protocol::AircraftMovementSnapshot& m, std::uint32_t update_tick,
                                 MovementApplication& p, FrameLookups& lookups) {
    // An equal tick is stale too. If an update at tick 90 names an aircraft twice, the first entry
    // stores 90 and the second is refused, so `changed` holds each aircraft at most once.
    if (const auto it = aircraft_update_ticks.find(m.aircraft_id);
        it != aircraft_update_ticks.end() && it->second >= update_tick) {
        p.stale = saturating_increment(p.stale);
        return;
    }
    const auto known = aircraft.find(m.aircraft_id);
    // The limit holds back new aircraft only; with the map full, entries for aircraft already held
    // are still merged.
    if (known == aircraft.end() && (aircraft.size() >= kMaxSessionAircraft || !id_fits(m.aircraft_id))) {
        p.stale = saturating_increment(p.stale);
        return;
    }
    // Built by the first entry that needs it: an update without one
    // leaves the roster unwalked.
    const AircraftPilots& pilots = lookups.pilots();
    AircraftSnapshot record =
        movement_base_record(known == aircraft.end() ? nullptr : &known->second, m.aircraft_id, pilots);
    merge_movement(record, m);
    reconcile_static_identity(record, pilots);
    aircraft_update_ticks.insert_or_assign(m.aircraft_id, update_tick);
    // This copy has to come before the record is moved into the map below, which would leave it
    // emptied.
    p.changed.push_back(record);
    if (known == aircraft.end()) aircraft.emplace(m.aircraft_id, std::move(record));
    else known->second = std::move(record);
}

// The order matters: removals are scanned before anything changes, entries are merged before the
// effects look at them, and events are applied after the effects. A step returns false when the
// budget ran out before it was done and true when the next may follow, so its progress is kept in
// the application and not in local variables.
const std::array<UpdateStep<MovementApplication>, 14> UpdateSteps::movement = {
    &UpdateSteps::movement_begin,          &UpdateSteps::movement_scan_events,
    &UpdateSteps::movement_entries,        &UpdateSteps::movement_session,
    &UpdateSteps::movement_observe,        &UpdateSteps::movement_ground_contact,
    &UpdateSteps::movement_ground_contact_own, &UpdateSteps::movement_trails,
    &UpdateSteps::movement_remote_fire,    &UpdateSteps::movement_player,
    &UpdateSteps::movement_smoke,          &UpdateSteps::movement_flash,
    &UpdateSteps::movement_events,         &UpdateSteps::movement_end,
};

// Keeps the player's aircraft as it was before the entries overwrite it; movement_player later
// compares against this copy.
bool UpdateSteps::movement_begin(ClientState& s, Movement& p, FrameLookups&, SliceBudget& budget) {
    if (!budget.take()) return false;
    p.previous = s.previous_local_aircraft();
    p.local_id = s.my_aircraft_id_copy();
    // The reservation is capped, so the length of the update's list alone cannot make it large.
    p.changed.reserve(std::min(p.update.aircraft.size(), kMaxSessionAircraft));
    return true;
}

// Only looks for an event that removes the player's aircraft and applies nothing. The events take
// effect near the end, but movement_player needs the answer before that.
bool UpdateSteps::movement_scan_events(ClientState& s, Movement& p, FrameLookups&, SliceBudget& budget) {
    return each_record(p.update.events, p.at, budget, [&](const AuthoritativeEvent& event) {
        p.explicitly_removed = p.explicitly_removed || removes_local_aircraft(p.local_id, s.local_player_id, event);
    });
}

bool UpdateSteps::movement_entries(ClientState& s, Movement& p, FrameLookups& lookups, SliceBudget& budget) {
    return each_record(p.update.aircraft, p.at, budget, [&](const zorv_protocol::AircraftMovementSnapshot& m) {
        s.movement_entry(m, p.update.tick, p, lookups);
    });
}

// The session and tick; whether the effect memories look at the carried
// aircraft only, when they are up to date with every other one, or at
// every aircraft.
bool UpdateSteps::movement_session(ClientState& s, Movement& p, FrameLookups&, SliceBudget& budget) {
    if (!budget.take()) return false;
    // Taken again after the entries are merged, since `local_id` dates from before them.
    p.effects_own_id = s.my_aircraft_id_copy();
    keep_session_id(s.session_id, std::move(p.update.session_id));
    // An update older than the state does not turn the clock back: with the state at 120, an
    // update at 118 leaves 120.
    s.tick = std::max(s.tick, p.update.tick);
    // The short walk needs effect memories left current by the previous update and the same
    // player's aircraft as then. If either fails, the effect steps walk every aircraft.
    p.only_changed = s.effects_sync.current && s.effects_sync.own_id == p.effects_own_id;
    if (p.only_changed) {
        p.changed_ids.reserve(p.changed.size());
        for (const AircraftSnapshot& record : p.changed) p.changed_ids.push_back(record.aircraft_id);
        // movement_ground_contact_own finds the player's aircraft by binary search, which needs
        // this order.
        std::ranges::sort(p.changed_ids);
    }
    return true;
}

bool UpdateSteps::movement_observe(ClientState& s, Movement& p, FrameLookups&, SliceBudget& budget) {
    const std::uint32_t tick = p.update.tick;
    // With no accepted entry there are no samples to observe, so an empty report is made for the
    // tick. Updates with only stale entries come this way too.
    if (p.changed.empty()) {
        if (!budget.take()) return false;
        p.report = s.presentation.report(tick, false, 0, p.effects_own_id, 0, 0, 0, std::nullopt);
    } else {
        // May stop part way and go on from `walks.partial` in the next slice; the observation is
        // finished only once all of `changed` has been seen.
        if (!s.presentation.observe_partial_aircraft_delta(tick, p.effects_own_id, p.changed, p.walks.partial,
                                                           budget))
            return false;
        p.report = s.presentation.finish_partial_observation(tick, p.effects_own_id, p.walks.partial);
    }
    // Adds the refused entries to the samples the presentation dropped. The sum is made in 64 bits
    // and capped, so a count near UINT32_MAX stays there instead of wrapping to a small number.
    p.report.dropped_stale_samples = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{p.report.dropped_stale_samples} + p.stale, UINT32_MAX));
    return true;
}

bool UpdateSteps::movement_ground_contact(ClientState& s, Movement& p, FrameLookups&, SliceBudget& budget) {
    // Without live effects the step counts as done and takes nothing from the budget.
    if (!p.live_effects) return true;
    if (!p.only_changed) return s.walk_ground_contact_audio(p.walks.ground_contact, budget);
    return s.walk_ground_contact_audio(p.changed_ids, p.walks.listed, budget);
}

// The player's aircraft is looked at on every update, carried or not: after
// the carried ones when it is not one of them.
bool UpdateSteps::movement_ground_contact_own(ClientState& s, Movement& p, FrameLookups&, SliceBudget& budget) {
    const auto& own = p.effects_own_id;
    // The full walk already includes the player's aircraft, and so does the list when an entry
    // carried it; walking it again would handle it twice in one update.
    if (!p.live_effects || !p.only_changed || !own || std::ranges::binary_search(p.changed_ids, std::string_view(*own)))
        return true;
    // The array lives for this call only and is built anew if the step has to continue; the
    // progress itself is in `walks.listed`.
    const std::string_view own_only[] = {*own};
    return s.walk_ground_contact_audio(own_only, p.walks.listed, budget);
}

// Unlike the sound, fire and smoke steps, trails are walked even when live effects are off.
bool UpdateSteps::movement_trails(ClientState& s, Movement& p, FrameLookups&, SliceBudget& budget) {
    if (p.only_changed) return s.walk_trails(p.changed_ids, p.walks.listed, budget);
    return s.walk_trails(p.walks.trails, budget);
}

bool UpdateSteps::movement_remote_fire(ClientState& s, Movement& p, FrameLookups&, SliceBudget& budget) {
    if (!p.live_effects) return true;
    if (p.only_changed) return s.walk_remote_fire(p.changed_ids, p.walks.listed, p.walks.fire.growths, budget);
    return s.walk_remote_fire(p.walks.fire, budget);
}

// Runs once the merged records are in place, so the copy from movement_begin can be compared with
// the new state. `explicitly_removed` tells a removal announced by an event from an aircraft that
// is missing for another reason.
bool UpdateSteps::movement_player(ClientState& s, Movement& p, FrameLookups&, SliceBudget& budget) {
    if (!budget.take()) return false;
    s.refresh_local_aircraft_authority_gap(p.previous ? &*p.previous : nullptr, p.explicitly_removed);
    s.clear_damage_feedback_when_damage_ends(p.previous);
    s.refresh_cockpit_power_state();
    s.sync_primary_ammo_prediction();
    return true;
}

bool UpdateSteps::movement_smoke(ClientState& s, Movement& p, FrameLookups&, SliceBudget& budget) {
    if (!p.live_effects) return true;
    if (p.only_changed) return s.walk_smoke(p.changed_ids, p.walks.smoke, p.walks.listed, budget);
    return s.walk_smoke(p.walks.smoke, budget);
}

bool UpdateSteps::movement_flash(ClientState& s, Movement& p, FrameLookups&, SliceBudget& budget) {
    if (!budget.take()) return false;
    // Set only after the effect walks are done. An update without live effects skipped some of
    // them, so it marks the memories as out of date and the next update walks every aircraft.
    if (p.live_effects) s.effects_sync = {true, p.effects_own_id};
    else s.effects_sync.current = false;
    // Counts down once per movement update and stops at zero, before this update's events are
    // applied.
    if (s.damage_flash_ticks > 0) --s.damage_flash_ticks;
    // Taken a third time, after the player's step, so the events are judged against the aircraft
    // the player has now.
    p.event_local_id = s.my_aircraft_id_copy();
    return true;
}

// The events share one report and one set of flags, so what an earlier event records there is seen
// by the later ones, also across slices.
bool UpdateSteps::movement_events(ClientState& s, Movement& p, FrameLookups& lookups, SliceBudget& budget) {
    return each_record(p.update.events, p.at, budget, [&](const AuthoritativeEvent& event) {
        s.apply_update_event(event,
                             {p.event_local_id, p.report, p.flags, lookups, "damage_applied_movement_event", false});
    });
}

// Closes the update after the last event, passing on the removal found by the scan at the start.
bool UpdateSteps::movement_end(ClientState& s, Movement& p, FrameLookups& lookups, SliceBudget& budget) {
    if (!budget.take()) return false;
    s.end_update(lookups, p.explicitly_removed);
    return true;
}

}  // namespace zorv_client::state
