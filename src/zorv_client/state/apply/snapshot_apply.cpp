// A full snapshot applied to the session model: a new session state. The
// roster, the scores and the aircraft are built beside the state's and put
// in their place whole; the effects start afresh from them.
#include <algorithm>

#include "zorv_client/state/apply/update_application.hpp"
#include "zorv_client/state/apply/update_steps.hpp"
#include "zorv_client/state/basics/attribution.hpp"
#include "zorv_client/state/bounds/session_bounds.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {

// Applies the snapshot in one call. The unlimited budget lets the steps below, written to stop and
// resume between slices, run through to the end before the report is read.
PresentationUpdateReport ClientState::apply_snapshot(zorv_protocol::SessionSnapshot s) {
    UpdateApplication whole(*this, {std::move(s)});
    whole.advance(SIZE_MAX);
    return whole.report();
}

// The order matters: the roster goes in before the aircraft are built, and the aircraft before the
// effects start afresh. A step returns true when done and false when the budget ran out, and must
// then be able to go on from where it stood. The count has to match the entries, since a larger
// one would leave null pointers at the end.
const std::array<UpdateStep<SnapshotApplication>, 19> UpdateSteps::snapshot = {
    &UpdateSteps::snapshot_copy_in,       &UpdateSteps::snapshot_begin,         &UpdateSteps::snapshot_members,
    &UpdateSteps::snapshot_members_in,    &UpdateSteps::snapshot_scores,
    &UpdateSteps::snapshot_scores_in,     &UpdateSteps::snapshot_aircraft_begin,
    &UpdateSteps::snapshot_aircraft,      &UpdateSteps::snapshot_reconcile,
    &UpdateSteps::snapshot_update_ticks,  &UpdateSteps::snapshot_install,
    &UpdateSteps::snapshot_trace,         &UpdateSteps::snapshot_trails,
    &UpdateSteps::snapshot_clear_effects, &UpdateSteps::snapshot_seed_ground_contact,
    &UpdateSteps::snapshot_player,        &UpdateSteps::snapshot_fire_baselines,
    &UpdateSteps::snapshot_ammunition,    &UpdateSteps::snapshot_observe,
};

// A borrowed snapshot's records copied in: what its application reads.
bool UpdateSteps::snapshot_copy_in(ClientState&, Snapshot& p, FrameLookups&, SliceBudget& budget) {
    // An owned snapshot has nothing to copy and passes at no cost. The pointer is cleared once the
    // copying is done, so the step cannot start over.
    if (p.borrowed == nullptr) return true;
    const zorv_protocol::SessionSnapshot& from = *p.borrowed;
    auto& to = p.snapshot;
    // The flag keeps a later slice, come back for the records, from paying for the header and
    // copying it again.
    if (!p.copy.header) {
        if (!budget.take()) return false;
        to.session_id = from.session_id;
        to.tick = from.tick;
        to.world = from.world;
        p.copy.header = true;
    }
    // The chain stops at the first list the budget cuts short, so members, scores and aircraft are
    // filled in that order over as many slices as needed.
    if (!copy_records(from.members, to.members, budget) ||
        !copy_records(from.signaling.member_stats, to.signaling.member_stats, budget) ||
        !copy_records(from.aircraft, to.aircraft, budget))
        return false;
    p.borrowed = nullptr;
    return true;
}

bool UpdateSteps::snapshot_begin(ClientState& s, Snapshot& p, FrameLookups&, SliceBudget& budget) {
    if (!budget.take()) return false;
    // Has to be read before the roster and the aircraft are replaced. snapshot_player compares it
    // with the aircraft the new state holds.
    p.previous = s.previous_local_aircraft();
    s.clear_damage_feedback();
    s.effects_sync.current = false;
    keep_session_id(s.session_id, std::move(p.snapshot.session_id));
    // Taken as sent, even when it is lower than the state's tick: a snapshot starts a new state,
    // whereas tick_head does not let the tick go back.
    s.tick = p.snapshot.tick;
    s.world = std::move(p.snapshot.world);
    bound_world(s.world);
    // The player's own member's last record that fits goes in first, found
    // by its id whether the list kept it or passed it over.
    if (s.local_player_id)
        if (auto own = p.snapshot.members.last_fitting(*s.local_player_id))
            keep_member(p.members, std::move(*own), s.local_player_id);
    return true;
}

// Past the bounds the first records sent are kept (the player's own member
// and aircraft wherever they stand).
bool UpdateSteps::snapshot_members(ClientState& s, Snapshot& p, FrameLookups&, SliceBudget& budget) {
    // Fills p.members and leaves s.members alone, so between slices the state still shows the
    // earlier roster whole and not one half built.
    return each_record(p.snapshot.members, p.at, budget,
                       [&](auto& m) { keep_member(p.members, std::move(m), s.local_player_id); });
}

bool UpdateSteps::snapshot_members_in(ClientState& s, Snapshot& p, FrameLookups&, SliceBudget& budget) {
    if (!budget.take()) return false;
    // One swap puts the new roster in place and leaves the earlier one in p, so it takes a single
    // unit of budget however many members there are.
    s.members.swap(p.members);
    return true;
}

bool UpdateSteps::snapshot_scores(ClientState& s, Snapshot& p, FrameLookups&, SliceBudget& budget) {
    // Built beside the state's scores for the same reason as the roster, then swapped in by the
    // next step.
    return each_record(p.snapshot.signaling.member_stats, p.at, budget,
                       [&](auto& m) { keep_member_stats(p.member_stats, std::move(m), s.local_player_id); });
}

bool UpdateSteps::snapshot_scores_in(ClientState& s, Snapshot& p, FrameLookups&, SliceBudget& budget) {
    if (!budget.take()) return false;
    s.member_stats.swap(p.member_stats);
    return true;
}

// The aircraft, with the player's own by the roster just put in.
bool UpdateSteps::snapshot_aircraft_begin(ClientState& s, Snapshot& p, FrameLookups&, SliceBudget& budget) {
    if (!budget.take()) return false;
    p.arrival.install.emplace(p.arrival.aircraft, p.snapshot.aircraft, s.my_aircraft_id_copy());
    return true;
}

bool UpdateSteps::snapshot_aircraft(ClientState&, Snapshot& p, FrameLookups&, SliceBudget& budget) {
    // Goes by index because put takes the whole list and a position in it. The installer must
    // already exist, which snapshot_aircraft_begin sees to; reading the empty optional would be
    // undefined.
    return each_index(p.snapshot.aircraft.size(), p.at, budget, [&](std::size_t i) {
        p.arrival.install->put(p.arrival.aircraft, p.snapshot.aircraft, i);
    });
}

bool UpdateSteps::snapshot_reconcile(ClientState& s, Snapshot& p, FrameLookups& lookups, SliceBudget& budget) {
    // Works on the aircraft still beside the state but with the new roster already in place, so
    // they carry their identities before the state shows them.
    return s.walk_reconciling_static_identity(p.arrival.aircraft, lookups.static_identities(), p.walks.identity,
                                              budget);
}

bool UpdateSteps::snapshot_update_ticks(ClientState& s, Snapshot& p, FrameLookups&, SliceBudget& budget) {
    // Runs while the state still holds the earlier aircraft, which snapshot_install then replaces.
    return fill_update_ticks(s, p.arrival, budget);
}

bool UpdateSteps::snapshot_install(ClientState& s, Snapshot& p, FrameLookups&, SliceBudget& budget) {
    if (!budget.take()) return false;
    install(s, p.arrival);
    return true;
}

bool UpdateSteps::snapshot_trace(ClientState& s, Snapshot&, FrameLookups&, SliceBudget& budget) {
    if (!budget.take()) return false;
    // The strings are built only while the trace is switched on. An unknown player or aircraft id
    // is written as "none".
    if (s.diagnostics.switched_on(kAttributionTraceVariable)) {
        const std::string t = std::to_string(s.tick), m = std::to_string(s.members.size()),
                          a = std::to_string(s.aircraft.size());
        const std::string* own = s.my_aircraft_id();
        trace_client_attribution(s.diagnostics, "snapshot",
                                 {{"tick", t},
                                  {"members", m},
                                  {"aircraft", a},
                                  {"local_player_id", s.local_player_id ? std::string_view(*s.local_player_id) : "none"},
                                  {"local_aircraft_id", own ? std::string_view(*own) : "none"}});
    }
    return true;
}

bool UpdateSteps::snapshot_trails(ClientState& s, Snapshot& p, FrameLookups&, SliceBudget& budget) {
    return s.walk_trails(p.walks.trails, budget);
}

// What the effects held of the session before goes.
bool UpdateSteps::snapshot_clear_effects(ClientState& s, Snapshot&, FrameLookups&, SliceBudget& budget) {
    if (!budget.take()) return false;
    // A tick update carries such effects forward; a snapshot drops them, because they belong to
    // aircraft and shots of the state before. The ground contact and fire steps that follow then
    // start from the new aircraft.
    s.local_projectiles.clear();
    s.bomb_impact_decals.clear();
    s.unconfirmed_bomb_impacts.clear();
    s.reset_local_prediction();
    s.clear_remote_visual_aircraft_for_render();
    s.smoke_emitters.clear();
    s.smoke_puffs.clear();
    s.crash_plumes.clear();
    s.structural_contact_keys.clear();
    return true;
}

bool UpdateSteps::snapshot_seed_ground_contact(ClientState& s, Snapshot& p, FrameLookups&, SliceBudget& budget) {
    // Shares its walk state, p.walks.seeding, with snapshot_fire_baselines, so the two must run
    // one after the other and not take turns. It seeds the audio state where tick_ground_contact
    // uses the live walk.
    return s.walk_seeding_ground_contact_audio(p.walks.seeding, budget);
}

bool UpdateSteps::snapshot_player(ClientState& s, Snapshot& p, FrameLookups&, SliceBudget& budget) {
    if (!budget.take()) return false;
    s.refresh_local_crash_tick();
    // The last argument is false because a snapshot holds no event that removes the player's
    // aircraft; a tick passes what its scans found. The pointer is null when the player had no
    // aircraft before.
    s.refresh_local_aircraft_authority_gap(p.previous ? &*p.previous : nullptr, false);
    s.refresh_cockpit_power_state();
    s.sync_ignition_prompt_aircraft();
    return true;
}

bool UpdateSteps::snapshot_fire_baselines(ClientState& s, Snapshot& p, FrameLookups&, SliceBudget& budget) {
    return s.walk_rebaselining_remote_fire(p.walks.seeding, budget);
}

bool UpdateSteps::snapshot_ammunition(ClientState& s, Snapshot&, FrameLookups&, SliceBudget& budget) {
    if (!budget.take()) return false;
    s.sync_primary_ammo_prediction();
    // The local projectiles were cleared above, so time left over from stepping them must not
    // carry into the next ones.
    s.local_projectile_step_accumulator = Duration{0};
    s.set_notice("authoritative snapshot received");
    return true;
}

bool UpdateSteps::snapshot_observe(ClientState& s, Snapshot& p, FrameLookups&, SliceBudget& budget) {
    const std::optional<std::string> own = s.my_aircraft_id_copy();
    // A walk cut short returns before the report is made, so p.report is filled once, from the
    // finished observation of the installed aircraft.
    if (!s.presentation.observe_authoritative_aircraft(s.tick, own, s.aircraft, p.walks.observation, budget))
        return false;
    p.report = s.presentation.observation_report(s.tick, own, p.walks.observation);
    return true;
}

}  // namespace zorv_client::state
