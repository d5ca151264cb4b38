// Update frames applied to the session model: the dispatch, full snapshots,
// compact movement updates, and what they share with the tick update (the
// authority gap of the player's aircraft, the explicit-removal test, the
// static identity from the roster, lifecycle removal and the reset).
#include <algorithm>

#include "zorv_client/state/apply/update_application.hpp"
#include "zorv_client/state/apply/update_steps.hpp"
#include "zorv_client/state/basics/attribution.hpp"
#include "zorv_client/state/basics/text_join.hpp"
#include "zorv_client/state/bounds/session_bounds.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {

using zorv_protocol::AircraftSnapshot;
using zorv_protocol::AuthoritativeEvent;

// One slice with the largest possible budget applies the frame in a single call, with live effects
// by default. The application is destroyed on return, so its records are freed in one go rather
// than in bounded releases.
PresentationUpdateReport ClientState::apply_update_frame_with_terrain(zorv_protocol::UpdateDownlinkFrame frame) {
    UpdateApplication whole(*this, std::move(frame));
    whole.advance(SIZE_MAX);
    return whole.frame_report();
}

// ------------------------------------------------------------ authority gap

void ClientState::refresh_local_aircraft_authority_gap(const AircraftSnapshot* previous, bool explicitly_removed) {
    // The kept record and the start tick are dropped together, because a gap is usable only while
    // both are there, as the last test below requires.
    const auto clear_both = [&] {
        last_authoritative_local_aircraft.reset();
        local_authority_gap_started_tick.reset();
    };
    // While the state holds the player's aircraft there is no gap: its record is copied afresh for
    // a later one. This test comes before the removal flag, so an aircraft that is present wins
    // over an explicit removal.
    if (const AircraftSnapshot* current = my_aircraft()) {
        last_authoritative_local_aircraft = *current;
        local_authority_gap_started_tick.reset();
        return;
    }
    // A known removal is not a gap to bridge, so nothing is held over, whatever time would have
    // been left.
    if (explicitly_removed) {
        clear_both();
        return;
    }
    if (previous != nullptr) {
        last_authoritative_local_aircraft = *previous;
        // Only the first frame without the aircraft sets the start. If the gap opens at tick 100,
        // a frame at tick 103 still measures from 100 and gets an age of 3, so repeated frames
        // cannot prolong it. An age equal to kAuthorityGapTicks is still within the gap.
        if (!local_authority_gap_started_tick) local_authority_gap_started_tick = tick;
        if (tick_age(tick, *local_authority_gap_started_tick) > kAuthorityGapTicks) clear_both();
        return;
    }
    // With no previous record to fall back on, a gap already open may run on, but only if it is
    // complete and not yet too old.
    if (!local_authority_gap_started_tick || !last_authoritative_local_aircraft ||
        tick_age(tick, *local_authority_gap_started_tick) > kAuthorityGapTicks) {
        clear_both();
    }
}

namespace {

// An unset id matches nothing, not even an empty string, so a client without an aircraft or player
// id is never taken for the one concerned.
bool same_id(const std::optional<std::string>& a, std::string_view b) { return a && *a == b; }

// An event or lifecycle signal that takes the player's aircraft out: its
// despawn or crash, the local player's fatality, or (an event) any reset.
template <class Record>
bool exit_of_local_aircraft(const std::optional<std::string>& local_aircraft_id,
                            const std::optional<std::string>& local_player_id, const Record& record) {
    using namespace zorv_protocol;
    // Serves both events and lifecycle signals, as it only compares the type of the held
    // alternative. Kinds not named here give false, except a reset, which counts whatever the ids
    // are.
    return std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, AircraftDespawnedEvent> || std::is_same_v<T, AircraftCrashedEvent>)
                return same_id(local_aircraft_id, e.aircraft_id);
            else if constexpr (std::is_same_v<T, FatalityRecordedEvent>)
                return same_id(local_player_id, e.player_id);
            else return std::is_same_v<T, SessionResetEvent>;
        },
        record.value);
}

}  // namespace

bool removes_local_aircraft(const std::optional<std::string>& local_aircraft_id,
                            const std::optional<std::string>& local_player_id, const AuthoritativeEvent& event) {
    return exit_of_local_aircraft(local_aircraft_id, local_player_id, event);
}

bool removes_local_aircraft(const std::optional<std::string>& local_aircraft_id,
                            const std::optional<std::string>& local_player_id,
                            const zorv_protocol::LifecycleSignal& signal) {
    return exit_of_local_aircraft(local_aircraft_id, local_player_id, signal);
}

// The roster counterpart of the two tests above: it goes by the player's id, since the member
// leaving is what takes the aircraft away. The member is read only after the change is known to be
// a departure.
bool removes_local_aircraft(const std::optional<std::string>& local_player_id,
                            const zorv_protocol::IdentitySignal& signal) {
    return signal.change() == zorv_protocol::IdentitySignal::Change::member_left &&
           same_id(local_player_id, signal.member().player_id);
}

// ------------------------------------------------------------ removal and reset

bool ClientState::remove_aircraft_for_lifecycle(std::string_view aircraft_id, FrameLookups& lookups) {
    // Unbinds the pilots as well as dropping the aircraft's records, and traces each binding it
    // clears while the member can still be read.
    lookups.pilots().unbind(aircraft_id, [&](const AircraftPilots::Pilot& pilot) {
        const std::string tick_text = std::to_string(tick);
        trace_client_attribution(diagnostics, "clear_member_aircraft_binding",
                                 {{"tick", tick_text},
                                  {"player_id", pilot.member->player_id},
                                  {"callsign", pilot.member->callsign},
                                  {"aircraft_id", aircraft_id}});
    });
    // An id that a map does not hold is passed over, so removing an aircraft twice does no harm.
    // The id must not be a view into one of these maps: the first erase would free the text that
    // the later searches still read.
    const auto erase = [&](auto& map) {
        if (const auto it = map.find(aircraft_id); it != map.end()) map.erase(it);
    };
    erase(aircraft);
    erase(aircraft_update_ticks);
    erase(aircraft_trails);
    erase(remote_presented_aircraft);
    erase(presented_trails);
    erase(remote_fire_counts);
    erase(ground_contact_audio);
    erase(smoke_emitters);
    lookups.drop_queued_of(aircraft_id);
    // The result tells whether a presentation history was removed, which apply_despawn uses to
    // count only real removals.
    return presentation.remove_aircraft_history(aircraft_id);
}

std::uint32_t ClientState::clear_session_aircraft_state_for_reset() {
    clear_damage_feedback();
    aircraft.clear();
    aircraft_update_ticks.clear();
    aircraft_trails.clear();
    remote_presented_aircraft.clear();
    presented_trails.clear();
    remote_fire_counts.clear();
    ground_contact_audio.clear();
    smoke_emitters.clear();
    pending_remote_projectile_spawns.clear();
    pending_remote_presentation_events.clear();
    // Counted before the clear that empties it, and capped to fit the report's 32-bit counters.
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(presentation.histories.size(), UINT32_MAX));
    presentation.histories.clear();
    return n;
}

// ------------------------------------------------------------ shared steps

std::optional<AircraftSnapshot> ClientState::previous_local_aircraft() const {
    // Returns a copy, because the record it points to may be replaced or erased while the frame is
    // applied.
    const AircraftSnapshot* record = local_aircraft_for_presence();
    return record ? std::optional<AircraftSnapshot>(*record) : std::nullopt;
}

// Keeps the tick at which the crash was first seen: a crash noted at tick 40 still reads 40 after
// updates at 41 and 42. Losing the aircraft or seeing it uncrashed clears it, so the next crash is
// timed afresh.
void ClientState::refresh_local_crash_tick() {
    const AircraftSnapshot* own = my_aircraft();
    if (own != nullptr && own->status.crashed) {
        if (!local_crash_tick) local_crash_tick = tick;
    } else {
        local_crash_tick.reset();
    }
}

// Looks the aircraft up by its previous id, so damage on one aircraft is never judged against
// another the player has since taken. If that aircraft is gone nothing is cleared here; a despawn
// of the player's aircraft clears the feedback itself.
void ClientState::clear_damage_feedback_when_damage_ends(const std::optional<AircraftSnapshot>& previous) {
    if (!previous || !previous->status.damage_present) return;
    const AircraftSnapshot* now = aircraft_record(previous->aircraft_id);
    if (now != nullptr && !now->status.damage_present) clear_damage_feedback();
}

// Each removal goes into the total and into two counters for its reason. The sum is made in 64
// bits and capped, so 4294967290 + 10 stays at 4294967295 instead of wrapping to 4.
void add_history_removals(PresentationUpdateReport& report, HistoryRemoval reason, std::uint32_t n) {
    const auto add = [n](std::uint32_t& counter) {
        counter = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{counter} + n, UINT32_MAX));
    };
    add(report.expired_histories);
    if (reason == HistoryRemoval::lifecycle) {
        add(report.histories_expired_lifecycle_removed);
        add(report.history_removed_lifecycle);
    } else {
        add(report.histories_expired_session_reset);
        add(report.history_removed_session_reset);
    }
}

void ClientState::apply_session_reset_event(const zorv_protocol::SessionResetEvent& reset,
                                            PresentationUpdateReport& report, bool feed_line, FrameLookups& lookups) {
    // The queues are emptied below: the counts noted for them would name
    // the entries queued after.
    lookups.finish();
    ++session_reset_count;  // wraps
    std::string text = cat("session reset: ", shown_part(reset.reason));
    // Without a feed line the notice below is still set. The key includes the tick, so resets for
    // the same reason at ticks 7 and 9 get different keys.
    if (feed_line) {
        push_message_feed_entry(cat("session-reset:", tick, ":", key_part(reset.reason)),
                                static_cast<std::uint8_t>(MessageFeedKind::game), kNonChatChannel, text);
    }
    set_notice(text);
    reset_local_prediction();
    // The argument is evaluated first: the state is cleared, and the number of histories that held
    // is then entered in the report.
    add_history_removals(report, HistoryRemoval::session_reset, clear_session_aircraft_state_for_reset());
}

void ClientState::apply_despawn(std::string_view aircraft_id, const std::optional<std::string>& local_aircraft_id,
                                PresentationUpdateReport& report, FrameLookups& lookups) {
    // The prompt is dropped only if it names this aircraft, and the damage feedback only if the
    // aircraft is the player's, so another aircraft's despawn leaves both as they are.
    if (ignition_prompt_aircraft_id == aircraft_id) ignition_prompt_aircraft_id.reset();
    if (same_id(local_aircraft_id, aircraft_id)) clear_damage_feedback();
    if (remove_aircraft_for_lifecycle(aircraft_id, lookups)) {
        add_history_removals(report, HistoryRemoval::lifecycle, 1);
    }
}

// ------------------------------------------------------------ events and end

void ClientState::apply_update_event(const AuthoritativeEvent& event, const UpdateEventContext& c) {
    std::visit(
        [&](const auto& e) {
            using namespace zorv_protocol;
            using T = std::decay_t<decltype(e)>;
            // Event kinds without a branch here change nothing in this step. An input
            // acknowledgement counts only for the local player, as the other players' sequence
            // numbers say nothing about this client's inputs.
            if constexpr (std::is_same_v<T, ControlInputAppliedEvent>) {
                if (same_id(local_player_id, e.player_id)) record_local_input_ack(e.aircraft_id, e.input_seq);
            } else if constexpr (std::is_same_v<T, AircraftDespawnedEvent>) {
                apply_despawn(e.aircraft_id, c.local_aircraft_id, c.report, c.lookups);
            } else if constexpr (std::is_same_v<T, DamageAppliedEvent>) {
                apply_damage_applied_feedback(e, c.local_aircraft_id, c.flags, c.damage_phase);
            } else if constexpr (std::is_same_v<T, SessionResetEvent>) {
                apply_session_reset_event(e, c.report, c.reset_feed_line, c.lookups);
            }
        },
        event.value);
}

// Put-off work is finished first, so that the crash tick and the ignition prompt are derived from
// the model as the whole update leaves it.
void ClientState::end_update(FrameLookups& lookups, bool explicitly_removed) {
    lookups.finish();
    refresh_local_crash_tick();
    sync_ignition_prompt_aircraft();
    if (explicitly_removed) {
        // Passing no previous record with the removal flag closes the gap, unless the same update
        // left the player with an aircraft, which is then recorded instead.
        refresh_local_aircraft_authority_gap(nullptr, true);
        refresh_cockpit_power_state();
    }
}

// ------------------------------------------------------------ the aircraft a frame installs

bool UpdateSteps::fill_update_ticks(ClientState& state, AircraftArrival& arrival, SliceBudget& budget) {
    // Returns false when the budget runs out, and ticks_walk then holds the place to resume from.
    // Ids come in map order, so each one belongs at the end and the hint spares a search. Every
    // aircraft gets the state's current tick, which therefore has to be the frame's by now.
    return walk_ids(arrival.aircraft, arrival.ticks_walk, budget,
                    [&](const std::string& id, const AircraftSnapshot&) {
                        arrival.update_ticks.emplace_hint(arrival.update_ticks.end(), id, state.tick);
                    });
}

// Both maps change place in the same call, so no pass sees new aircraft beside old ticks. The
// ticks must be completely filled beforehand, or some installed aircraft would have none.
void UpdateSteps::install(ClientState& state, AircraftArrival& arrival) {
    // The maps the state held take the installed ones' place: what they
    // held is let go of with the frame's records, a slice at a time.
    state.aircraft.swap(arrival.aircraft);
    state.aircraft_update_ticks.swap(arrival.update_ticks);
}

}  // namespace zorv_client::state
