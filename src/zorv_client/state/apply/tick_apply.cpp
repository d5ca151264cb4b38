// One replicated tick update applied to the session model. The order of the
// steps is part of the contract: later steps read what earlier ones wrote
// (the local aircraft is looked up after the aircraft map is replaced, the
// notice shows the last event applied, feed lines follow signal order).
#include <algorithm>

#include "zorv_client/common/text_util.hpp"
#include "zorv_client/state/apply/update_application.hpp"
#include "zorv_client/state/apply/update_steps.hpp"
#include "zorv_client/state/basics/attribution.hpp"
#include "zorv_client/state/basics/text_join.hpp"
#include "zorv_client/state/bounds/session_bounds.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {

using zorv_protocol::AircraftSnapshot;

namespace {

constexpr std::uint8_t kGameLine = static_cast<std::uint8_t>(MessageFeedKind::game);
constexpr std::uint8_t kServerLine = static_cast<std::uint8_t>(MessageFeedKind::server);

// The terrain facts play no part: a world that names nothing is empty. A
// list is judged by what it was sent, not by the part kept of it.
bool world_is_empty(const zorv_protocol::WorldRuntimeSnapshot& w) {
    // Asked both of a world just sent and of the one the state holds. A world that only sets
    // another flight tuning mode is not empty, even with no id, sides or fields.
    return w.flight_tuning_mode == zorv_protocol::FlightTuningMode::standard && !w.world_id &&
           !w.default_spawn_field_id && w.sides.sent() == 0 && w.fields.sent() == 0;
}

// The session id and the tick are not looked at, so an update that carries only those counts as
// empty. tick_begin takes an empty update to mean that no aircraft are left.
bool update_is_empty(const zorv_protocol::SessionReplicatedUpdate& u) {
    const auto& s = u.signaling;
    return u.aircraft.sent() == 0 && u.events.empty() && world_is_empty(u.world) && s.identity.empty() &&
           s.lifecycle.empty() && s.combat.empty() && s.feed.empty() && s.member_stats.empty();
}

}  // namespace

// Applies one roster change at the state's current tick. server_feed says that the update brings
// the server's own feed lines; the client then writes no join line, as the server's feed speaks
// for it. Joining and updating both go through keep_member, so an update for a member not yet
// known needs no case of its own.
void ClientState::apply_identity_signal(const zorv_protocol::IdentitySignal& signal, bool server_feed,
                                        FrameLookups& lookups) {
    using Change = zorv_protocol::IdentitySignal::Change;
    const auto& m = signal.member();
    switch (signal.change()) {
        case Change::member_joined:
            trace_client_member_attribution(diagnostics, "member_joined", tick, m);
            // A quiet state pushes no line: its text is not worked out.
            if (!server_feed && !quiet_) {
                // The tick in the key gives a player who leaves and joins again later a line of
                // his own.
                push_message_feed_entry(cat("member-joined:", tick, ":", key_part(m.player_id)), kServerLine, kNonChatChannel,
                                        member_joined_display_text(m, lookups.sides(), kMaxShownTextBytes));
            }
            keep_member(members, m, local_player_id);
            break;
        case Change::member_updated:
            trace_client_member_attribution(diagnostics, "member_updated", tick, m);
            keep_member(members, m, local_player_id);
            break;
        case Change::member_left:
            trace_client_member_attribution(diagnostics, "member_left", tick, m);
            push_message_feed_entry(cat("member-left:", tick, ":", key_part(m.player_id)), kServerLine, kNonChatChannel,
                                    cat(shown_part(m.callsign), " left"));
            // The member and the scores are looked up separately, because either may be missing: a
            // member may have no scores yet, or may not have been kept. A leave for an unknown
            // player erases nothing.
            if (const auto it = members.find(m.player_id); it != members.end()) members.erase(it);
            if (const auto it = member_stats.find(m.player_id); it != member_stats.end()) member_stats.erase(it);
            break;
    }
}

// Applies one spawn, despawn, fatality or crash. Two ideas of the player's aircraft meet here:
// working.local_aircraft_id, fixed in tick_flash before the first signal, and my_aircraft_id(),
// looked up at the moment. Each notice replaces the one before, so the last signal to set one is
// what the player reads.
void ClientState::apply_lifecycle_signal(const zorv_protocol::LifecycleSignal& signal, TickWorking& working,
                                         FrameLookups& lookups, PresentationUpdateReport& report) {
    using namespace zorv_protocol;
    const std::string tick_text = std::to_string(tick);
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, AircraftSpawnedEvent>) {
                trace_client_attribution(diagnostics, "aircraft_spawned",
                                         {{"tick", tick_text},
                                          {"aircraft_id", e.aircraft_id},
                                          {"pilot_id", e.pilot_id},
                                          {"account_id", format_optional_u64(e.pilot_account_id)}});
                // The player's own spawn is told by the pilot, not by the aircraft. It clears
                // damage shown for the earlier aircraft and arms the ignition prompt for the new
                // one; while the player's id is unknown, neither happens.
                if (local_player_id && *local_player_id == e.pilot_id) {
                    clear_damage_feedback();
                    arm_ignition_prompt_for_aircraft(e.aircraft_id);
                }
                set_notice(cat("spawned ", shown_part(e.aircraft_id)));
            } else if constexpr (std::is_same_v<T, AircraftDespawnedEvent>) {
                trace_client_attribution(diagnostics, "aircraft_despawned",
                                         {{"tick", tick_text},
                                          {"aircraft_id", e.aircraft_id},
                                          {"account_id", format_optional_u64(e.pilot_account_id)},
                                          {"reason", e.reason}});
                // Given the id fixed in tick_flash, so an earlier signal of the same update that
                // changed the player's aircraft does not alter the comparison. The report goes
                // along so that the despawn can be entered in it.
                apply_despawn(e.aircraft_id, working.local_aircraft_id, report, lookups);
                set_notice(cat("ready to respawn after ", shown_part(e.reason)));
            } else if constexpr (std::is_same_v<T, FatalityRecordedEvent>) {
                trace_client_attribution(diagnostics, "fatality_recorded",
                                         {{"tick", tick_text},
                                          {"player_id", e.player_id},
                                          {"account_id", format_optional_u64(e.account_id)},
                                          {"cause", e.cause}});
                // Other players' fatalities are traced and no more; only the player's own ends the
                // ignition prompt and sets the notice.
                if (local_player_id && *local_player_id == e.player_id) {
                    ignition_prompt_aircraft_id.reset();
                    set_notice(cat("fatality: ", shown_part(e.cause)));
                }
            } else {
                static_assert(std::is_same_v<T, AircraftCrashedEvent>);
                trace_client_attribution(diagnostics, "aircraft_crashed",
                                         {{"tick", tick_text},
                                          {"aircraft_id", e.aircraft_id},
                                          {"account_id", format_optional_u64(e.pilot_account_id)},
                                          {"reason", e.reason}});
                // The client writes its own crash line only when the update brought no server
                // feed, so that a crash the server reports itself is not told twice.
                if (!working.server_feed && !quiet_) {
                    push_message_feed_entry(cat("lifecycle-crash:", tick, ":", key_part(e.aircraft_id)), kGameLine,
                                            kNonChatChannel,
                                            cat(shown_part(lookups.pilots().display_name(e.aircraft_id)), " crashed"));
                }
                const bool local = working.local_aircraft_id == e.aircraft_id;
                // The prompt is dropped only if it was armed for this very aircraft; one armed for
                // a newer aircraft stays.
                if (local && ignition_prompt_aircraft_id == e.aircraft_id) ignition_prompt_aircraft_id.reset();

                const std::string* flying = my_aircraft_id();
                const bool own = flying != nullptr && *flying == e.aircraft_id;
                // With a remote presentation, a crash of another's aircraft is queued for later,
                // and the branch returns: plume, sound and removal below are all passed over,
                // since remote aircraft are shown behind the newest tick. The notice alone is set
                // at once.
                if (remote_presentation_config && !own) {
                    // Fired when the remote presentation reaches this tick.
                    if (!quiet_) {
                        if (auto event = remote_crash_event(e.aircraft_id, tick)) queue_remote_event(std::move(*event));
                    }
                    set_notice(cat("crashed: ", shown_part(e.aircraft_id)));
                    return;
                }
                // The plume needs the aircraft's position, and the cue below its distance, so both
                // come before the removal at the end of the branch. An aircraft without a record
                // gets no plume.
                if (const AircraftSnapshot* record = aircraft_record(e.aircraft_id); record != nullptr && !quiet_) {
                    spawn_crash_plume_at(e.aircraft_id, record->position);
                }
                // The player's own crash sounds without a distance. Another's is heard only if a
                // distance from the player's aircraft can be worked out; otherwise no cue is
                // queued.
                if (local) {
                    queue_cue(CombatFeedbackCueKind::OwnAircraftCrashed);
                } else if (const auto distance = audio_distance_from_local_aircraft_to_aircraft(e.aircraft_id)) {
                    queue_cue(CombatFeedbackCueKind::AircraftCrashed, *distance);
                }
                set_notice(cat("crashed: ", shown_part(e.aircraft_id)));
                // The player's own crashed aircraft stays, shown crashed.
                if (!own) remove_aircraft_for_lifecycle(e.aircraft_id, lookups);
            }
        },
        signal.value);
}

// Runs all the steps in one call, as apply_snapshot does. With live_effects false, the ground
// contact, remote fire and smoke steps are skipped; roster, aircraft, trails, signals and events
// still apply.
PresentationUpdateReport ClientState::apply_tick(zorv_protocol::SessionReplicatedUpdate update, bool live_effects) {
    UpdateApplication whole(*this, {std::move(update)}, live_effects);
    whole.advance(SIZE_MAX);
    return whole.report();
}

// ------------------------------------------------------------ the steps

const std::array<UpdateStep<TickApplication>, 26> UpdateSteps::tick = {
    &UpdateSteps::tick_copy_in,      &UpdateSteps::tick_begin,        &UpdateSteps::tick_scan_events,    &UpdateSteps::tick_scan_combat,
    &UpdateSteps::tick_scan_lifecycle, &UpdateSteps::tick_scan_identity, &UpdateSteps::tick_head,
    &UpdateSteps::tick_aircraft,     &UpdateSteps::tick_feed,           &UpdateSteps::tick_identity,
    &UpdateSteps::tick_reconcile,    &UpdateSteps::tick_update_ticks,   &UpdateSteps::tick_install,
    &UpdateSteps::tick_scores,       &UpdateSteps::tick_authority,      &UpdateSteps::tick_observe,
    &UpdateSteps::tick_ground_contact, &UpdateSteps::tick_trails,       &UpdateSteps::tick_remote_fire,
    &UpdateSteps::tick_power,        &UpdateSteps::tick_smoke,          &UpdateSteps::tick_flash,
    &UpdateSteps::tick_lifecycle,    &UpdateSteps::tick_combat,         &UpdateSteps::tick_events,
    &UpdateSteps::tick_end,
};

using zorv_protocol::AuthoritativeEvent;
using zorv_protocol::CombatSignal;
using zorv_protocol::IdentitySignal;
using zorv_protocol::LifecycleSignal;

// A borrowed update's records copied in, as the update they make.
bool UpdateSteps::tick_copy_in(ClientState& s, Tick& p, FrameLookups&, SliceBudget& budget) {
    // An update that is already owned passes at no cost, and so does a borrowed one once the reset
    // at the end has marked it as copied.
    if (!p.borrowed) return true;
    const BorrowedTick& from = *p.borrowed;
    auto& u = p.update;
    if (!p.copy.header) {
        if (!budget.take()) return false;
        u.session_id = from.session_id;
        u.tick = from.tick;
        // A null world leaves the copy's world as it was made.
        if (from.world) u.world = *from.world;
        p.copy.header = true;
    }
    if (from.aircraft && !copy_records(*from.aircraft, u.aircraft, budget)) return false;
    // Here the update's aircraft are the state's own, copied out record by record. The flag keeps
    // a later slice, come back for the events or signals, from walking them again and adding them
    // twice.
    if (from.aircraft_of_state && !p.copy.state_aircraft_copied) {
        const auto copy = [&](const std::string&, const zorv_protocol::AircraftSnapshot& record) {
            u.aircraft.push_back(record);
        };
        if (!walk_ids(s.aircraft, p.copy.state_aircraft, budget, copy)) return false;
        p.copy.state_aircraft_copied = true;
    }
    // Events, feed, lifecycle and combat are copied only when the signals are to be played.
    // Identity and scores below are copied either way, because the roster and the scores must
    // follow the server even when nothing is played.
    if (from.events && from.signals_played && !copy_records(*from.events, u.events, budget)) return false;
    if (const auto* signals = from.signaling) {
        auto& to = u.signaling;
        if (!copy_records(signals->identity, to.identity, budget) ||
            !copy_records(signals->member_stats, to.member_stats, budget))
            return false;
        if (from.signals_played &&
            (!copy_records(signals->feed, to.feed, budget) || !copy_records(signals->lifecycle, to.lifecycle, budget) ||
             !copy_records(signals->combat, to.combat, budget)))
            return false;
    }
    p.borrowed.reset();
    return true;
}

// 1-5. The working values and the decisions about what the update replaces,
// taken before anything of it applies.
bool UpdateSteps::tick_begin(ClientState& s, Tick& p, FrameLookups&, SliceBudget& budget) {
    if (!budget.take()) return false;
    // These ids and the aircraft are read before the update changes them. The scans that follow
    // ask whether the aircraft the player had is removed, which could not be told once the roster
    // or the map is new.
    p.previous = s.previous_local_aircraft();
    p.previous_local_id = s.my_aircraft_id_copy();
    p.player_id = s.local_player_id;
    p.working.server_feed = !p.update.signaling.feed.empty();
    // When the world is the state's own, the update's copy does not carry it, so the state's world
    // is asked as well before the update is called empty.
    const bool empty = update_is_empty(p.update) && (!p.world_of_state || world_is_empty(s.world));
    // Three aircraft sent replace the map. None sent, but one feed message, leaves the state's
    // aircraft alone. None sent and nothing else either replaces the map with an empty one, so all
    // aircraft go. The number sent counts, not the number kept within the bounds.
    p.replace_aircraft = p.update.aircraft.sent() != 0 || empty;
    // Decided before tick_head moves the world away. An empty world means that none was sent, and
    // the state keeps its own.
    p.replace_world = !world_is_empty(p.update.world);
    return true;
}

// Whether the update removes the player's aircraft, by the ids as they were
// before it.
bool UpdateSteps::tick_scan_events(ClientState&, Tick& p, FrameLookups&, SliceBudget& budget) {
    // Once true, the flag stays true through the lifecycle and identity scans as well.
    // tick_authority and tick_end read it.
    return each_record(p.update.events, p.at, budget, [&](const AuthoritativeEvent& event) {
        p.explicitly_removed =
            p.explicitly_removed || removes_local_aircraft(p.previous_local_id, p.player_id, event);
    });
}

// Whether a structural strike will ask which aircraft crash this tick; the
// scan stops at the first.
bool UpdateSteps::tick_scan_combat(ClientState&, Tick& p, FrameLookups&, SliceBudget& budget) {
    // Spends one unit of budget for each signal looked at: a strike at index 2 costs three units,
    // and the signals after it are not read.
    const auto& combat = p.update.signaling.combat;
    while (!p.strikes && p.at < combat.size()) {
        if (!budget.take()) return false;
        p.strikes = std::holds_alternative<zorv_protocol::json::Boxed<zorv_protocol::StructuralStrikeEvent>>(
            combat[p.at++].value);
    }
    return true;
}

// ... and the aircraft that crash this tick, when a strike asks.
bool UpdateSteps::tick_scan_lifecycle(ClientState&, Tick& p, FrameLookups&, SliceBudget& budget) {
    // Must follow tick_scan_combat, whose p.strikes decides whether crashed aircraft are
    // collected. The set is complete before the first combat signal applies. Without a strike it
    // stays empty, but removals are looked for all the same.
    return each_record(p.update.signaling.lifecycle, p.at, budget, [&](const LifecycleSignal& signal) {
        p.explicitly_removed =
            p.explicitly_removed || removes_local_aircraft(p.previous_local_id, p.player_id, signal);
        const auto* crash = std::get_if<zorv_protocol::AircraftCrashedEvent>(&signal.value);
        if (crash != nullptr && p.strikes) p.working.crashed_this_tick.insert(crash->aircraft_id);
    });
}

// Only the player's id is needed here, as these signals concern members and not aircraft.
bool UpdateSteps::tick_scan_identity(ClientState&, Tick& p, FrameLookups&, SliceBudget& budget) {
    return each_record(p.update.signaling.identity, p.at, budget, [&](const IdentitySignal& signal) {
        p.explicitly_removed = p.explicitly_removed || removes_local_aircraft(p.player_id, signal);
    });
}

// 6-9. Session, tick and world; the aircraft, when the update carries them,
// begin to be installed beside the state's.
bool UpdateSteps::tick_head(ClientState& s, Tick& p, FrameLookups&, SliceBudget& budget) {
    if (!budget.take()) return false;
    s.effects_sync.current = false;
    keep_session_id(s.session_id, std::move(p.update.session_id));
    // Late updates do not turn the tick back: at tick 120, an update for 118 leaves 120, and one
    // for 125 moves it on. Feed keys and traces of the later steps use the result.
    s.tick = std::max(s.tick, p.update.tick);
    if (p.replace_world) {
        s.world = std::move(p.update.world);
        bound_world(s.world);
    }
    // The player's aircraft is still the one the earlier roster gives, because the update's
    // identity signals apply only in tick_identity. In a snapshot, the roster goes in first.
    if (p.replace_aircraft) p.arrival.install.emplace(p.arrival.aircraft, p.update.aircraft, s.my_aircraft_id_copy());
    return true;
}

bool UpdateSteps::tick_aircraft(ClientState&, Tick& p, FrameLookups&, SliceBudget& budget) {
    // Without a replacement there is no installer to read, so the step ends before touching it.
    if (!p.replace_aircraft) return true;
    return each_index(p.update.aircraft.size(), p.at, budget, [&](std::size_t i) {
        p.arrival.install->put(p.arrival.aircraft, p.update.aircraft, i);
    });
}

// 10-13. Server feed, roster and scores.
bool UpdateSteps::tick_feed(ClientState& s, Tick& p, FrameLookups&, SliceBudget& budget) {
    // The server's own lines go into the feed before those that identity, lifecycle and combat
    // signals add.
    return each_record(p.update.signaling.feed, p.at, budget,
                       [&](zorv_protocol::FeedMessage& message) { s.push_server_feed_message(std::move(message)); });
}

bool UpdateSteps::tick_identity(ClientState& s, Tick& p, FrameLookups& lookups, SliceBudget& budget) {
    // Applied in the order sent, so a player who joins and leaves within one update ends up
    // outside the roster.
    return each_record(p.update.signaling.identity, p.at, budget, [&](const IdentitySignal& signal) {
        s.apply_identity_signal(signal, p.working.server_feed, lookups);
    });
}

// The roster's identities given to the aircraft the tick leaves: those it
// installs, else the state's.
bool UpdateSteps::tick_reconcile(ClientState& s, Tick& p, FrameLookups& lookups, SliceBudget& budget) {
    // Runs after tick_identity, so members who joined in this update already count, and before
    // tick_install, so new aircraft enter the state with their identities.
    AircraftMap& aircraft = p.replace_aircraft ? p.arrival.aircraft : s.aircraft;
    return s.walk_reconciling_static_identity(aircraft, lookups.static_identities(), p.walks.identity, budget);
}

bool UpdateSteps::tick_update_ticks(ClientState& s, Tick& p, FrameLookups&, SliceBudget& budget) {
    // With no aircraft to install, the step is done and takes nothing from the budget.
    return !p.replace_aircraft || fill_update_ticks(s, p.arrival, budget);
}

bool UpdateSteps::tick_install(ClientState& s, Tick& p, FrameLookups&, SliceBudget& budget) {
    if (!p.replace_aircraft) return true;
    if (!budget.take()) return false;
    // From here on, s.aircraft is the update's. Steps that compare with the state before must use
    // what tick_begin saved.
    install(s, p.arrival);
    return true;
}

// Scores are merged into the state's record by record; members not named keep theirs. A snapshot
// builds a whole new set and swaps it in.
bool UpdateSteps::tick_scores(ClientState& s, Tick& p, FrameLookups&, SliceBudget& budget) {
    return each_record(p.update.signaling.member_stats, p.at, budget,
                       [&](zorv_protocol::SessionMemberStatsSnapshot& stats) {
                           keep_member_stats(s.member_stats, std::move(stats), s.local_player_id);
                       });
}

// 14-16. Authority gap, end of damage, the presentation report.
bool UpdateSteps::tick_authority(ClientState& s, Tick& p, FrameLookups&, SliceBudget& budget) {
    if (!budget.take()) return false;
    // Comes after the install, because it sets the aircraft held before against the one held now.
    // explicitly_removed tells an aircraft the server took away from one merely absent from the
    // update.
    s.refresh_local_aircraft_authority_gap(p.previous ? &*p.previous : nullptr, p.explicitly_removed);
    s.clear_damage_feedback_when_damage_ends(p.previous);
    return true;
}

bool UpdateSteps::tick_observe(ClientState& s, Tick& p, FrameLookups&, SliceBudget& budget) {
    if (!p.replace_aircraft) {
        if (!budget.take()) return false;
        // No new aircraft were observed, yet the caller still gets a report for this tick: not
        // observed, with zero counts, and the player's aircraft as it stands.
        p.report = s.presentation.report(s.tick, false, 0, s.my_aircraft_id_copy(), 0, 0, 0, std::nullopt);
        return true;
    }
    const std::optional<std::string> own = s.my_aircraft_id_copy();
    // While the walk is unfinished, no report is made. Lifecycle signals and events add to the
    // report later, so it has to be filled before them.
    if (!s.presentation.observe_authoritative_aircraft(s.tick, own, s.aircraft, p.walks.observation, budget))
        return false;
    p.report = s.presentation.observation_report(s.tick, own, p.walks.observation);
    return true;
}

// 17-18. Per-tick effects and the hit flash.
bool UpdateSteps::tick_ground_contact(ClientState& s, Tick& p, FrameLookups&, SliceBudget& budget) {
    // When effects are not live, the step counts as done without running, at no cost to the
    // budget. tick_remote_fire and tick_smoke do the same.
    return !p.live_effects || s.walk_ground_contact_audio(p.walks.ground_contact, budget);
}

bool UpdateSteps::tick_trails(ClientState& s, Tick& p, FrameLookups&, SliceBudget& budget) {
    // Not tied to live_effects: trails are walked even when the sounds and smoke of the tick are
    // left out.
    return s.walk_trails(p.walks.trails, budget);
}

bool UpdateSteps::tick_remote_fire(ClientState& s, Tick& p, FrameLookups&, SliceBudget& budget) {
    return !p.live_effects || s.walk_remote_fire(p.walks.fire, budget);
}

bool UpdateSteps::tick_power(ClientState& s, Tick&, FrameLookups&, SliceBudget& budget) {
    if (!budget.take()) return false;
    // Both read the player's aircraft after the install, so cockpit power and predicted ammunition
    // follow this update and not the one before.
    s.refresh_cockpit_power_state();
    s.sync_primary_ammo_prediction();
    return true;
}

bool UpdateSteps::tick_smoke(ClientState& s, Tick& p, FrameLookups&, SliceBudget& budget) {
    return !p.live_effects || s.walk_smoke(p.walks.smoke, budget);
}

bool UpdateSteps::tick_flash(ClientState& s, Tick& p, FrameLookups&, SliceBudget& budget) {
    if (!budget.take()) return false;
    // Counted down once for each update and held at zero. Lifecycle and combat signals apply after
    // this, so a flash they start loses its first tick only with the next update.
    if (s.damage_flash_ticks > 0) --s.damage_flash_ticks;
    // Fixed here, after the roster and aircraft are in and before any signal applies. Lifecycle,
    // combat and events all compare with this one id, even if a signal between them takes the
    // aircraft away.
    p.working.local_aircraft_id = s.my_aircraft_id_copy();
    return true;
}

// 19-22. Lifecycle and combat signals.
bool UpdateSteps::tick_lifecycle(ClientState& s, Tick& p, FrameLookups& lookups, SliceBudget& budget) {
    // Lifecycle goes before combat and events, so those meet the aircraft as spawns, despawns and
    // crashes have left them.
    return each_record(p.update.signaling.lifecycle, p.at, budget, [&](const LifecycleSignal& signal) {
        s.apply_lifecycle_signal(signal, p.working, lookups, p.report);
    });
}

bool UpdateSteps::tick_combat(ClientState& s, Tick& p, FrameLookups& lookups, SliceBudget& budget) {
    // A walk cut short returns here, so finish and the move of the contact keys below wait until
    // the last combat signal has been applied.
    if (!each_record(p.update.signaling.combat, p.at, budget,
                     [&](const CombatSignal& signal) { s.apply_combat_signal(signal, p.working, lookups); }))
        return false;
    // The projectiles that the verdicts took out go now.
    lookups.finish();
    // This tick's contacts replace the earlier set whole. A tick without contacts leaves it empty,
    // so a contact that has ended does not linger.
    s.structural_contact_keys = std::move(p.working.tick_contact_keys);
    return true;
}

// 23. Authoritative events.
bool UpdateSteps::tick_events(ClientState& s, Tick& p, FrameLookups& lookups, SliceBudget& budget) {
    return each_record(p.update.events, p.at, budget, [&](const AuthoritativeEvent& event) {
        // The last argument is true only when the update brought no server feed, the same test
        // that governs the client's own join and crash lines. The flags and the report are shared
        // by all events of the update.
        s.apply_update_event(event, {p.working.local_aircraft_id, p.report, p.working.flags, lookups,
                                     "damage_applied_event", !p.working.server_feed});
    });
}

// 24-27. Local crash tick, prompt, explicit removal.
bool UpdateSteps::tick_end(ClientState& s, Tick& p, FrameLookups& lookups, SliceBudget& budget) {
    if (!budget.take()) return false;
    // Runs last, when signals and events have both been applied, and is given the removal found by
    // the scans before anything changed, which the state itself can no longer show.
    s.end_update(lookups, p.explicitly_removed);
    return true;
}

}  // namespace zorv_client::state
