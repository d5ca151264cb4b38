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
    return w.flight_tuning_mode == zorv_protocol::FlightTuningMode::standard && !w.world_id &&
           !w.default_spawn_field_id && w.sides.sent() == 0 && w.fields.sent() == 0;
}

bool update_is_empty(const zorv_protocol::SessionReplicatedUpdate& u) {
    const auto& s = u.signaling;
    return u.aircraft.sent() == 0 && u.events.empty() && world_is_empty(u.world) && s.identity.empty() &&
           s.lifecycle.empty() && s.combat.empty() && s.feed.empty() && s.member_stats.empty();
}

}  // namespace

void ClientState::apply_identity_signal(const zorv_protocol::IdentitySignal& signal, bool server_feed,
                                        FrameLookups& lookups) {
    using Change = zorv_protocol::IdentitySignal::Change;
    const auto& m = signal.member();
    switch (signal.change()) {
        case Change::member_joined:
            trace_client_member_attribution(diagnostics, "member_joined", tick, m);
            // A quiet state pushes no line: its text is not worked out.
            if (!server_feed && !quiet_) {
                push_message_feed_entry(cat("member-joined:", tick, ":", m.player_id), kServerLine, kNonChatChannel,
                                        member_joined_display_text(m, lookups.sides()));
            }
            keep_member(members, m, local_player_id);
            break;
        case Change::member_updated:
            trace_client_member_attribution(diagnostics, "member_updated", tick, m);
            keep_member(members, m, local_player_id);
            break;
        case Change::member_left:
            trace_client_member_attribution(diagnostics, "member_left", tick, m);
            push_message_feed_entry(cat("member-left:", tick, ":", m.player_id), kServerLine, kNonChatChannel,
                                    cat(m.callsign, " left"));
            if (const auto it = members.find(m.player_id); it != members.end()) members.erase(it);
            if (const auto it = member_stats.find(m.player_id); it != member_stats.end()) member_stats.erase(it);
            break;
    }
}

void ClientState::apply_lifecycle_signal(const zorv_protocol::LifecycleSignal& signal, TickWorking& working,
                                         PresentationUpdateReport& report) {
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
                if (local_player_id && *local_player_id == e.pilot_id) {
                    clear_damage_feedback();
                    arm_ignition_prompt_for_aircraft(e.aircraft_id);
                }
                set_notice(cat("spawned ", e.aircraft_id));
            } else if constexpr (std::is_same_v<T, AircraftDespawnedEvent>) {
                trace_client_attribution(diagnostics, "aircraft_despawned",
                                         {{"tick", tick_text},
                                          {"aircraft_id", e.aircraft_id},
                                          {"account_id", format_optional_u64(e.pilot_account_id)},
                                          {"reason", e.reason}});
                apply_despawn(e.aircraft_id, working.local_aircraft_id, report, working.lookups);
                set_notice(cat("ready to respawn after ", e.reason));
            } else if constexpr (std::is_same_v<T, FatalityRecordedEvent>) {
                trace_client_attribution(diagnostics, "fatality_recorded",
                                         {{"tick", tick_text},
                                          {"player_id", e.player_id},
                                          {"account_id", format_optional_u64(e.account_id)},
                                          {"cause", e.cause}});
                if (local_player_id && *local_player_id == e.player_id) {
                    ignition_prompt_aircraft_id.reset();
                    set_notice(cat("fatality: ", e.cause));
                }
            } else {
                static_assert(std::is_same_v<T, AircraftCrashedEvent>);
                trace_client_attribution(diagnostics, "aircraft_crashed",
                                         {{"tick", tick_text},
                                          {"aircraft_id", e.aircraft_id},
                                          {"account_id", format_optional_u64(e.pilot_account_id)},
                                          {"reason", e.reason}});
                if (!working.server_feed && !quiet_) {
                    push_message_feed_entry(cat("lifecycle-crash:", tick, ":", e.aircraft_id), kGameLine,
                                            kNonChatChannel,
                                            cat(working.lookups.pilots().display_name(e.aircraft_id), " crashed"));
                }
                const bool local = working.local_aircraft_id == e.aircraft_id;
                if (local && ignition_prompt_aircraft_id == e.aircraft_id) ignition_prompt_aircraft_id.reset();

                const std::string* flying = my_aircraft_id();
                const bool own = flying != nullptr && *flying == e.aircraft_id;
                if (remote_presentation_config && !own) {
                    // Fired when the remote presentation reaches this tick.
                    if (!quiet_) {
                        queue_remote_event({PendingRemotePresentationEvent::Crash{e.aircraft_id, tick}});
                    }
                    set_notice(cat("crashed: ", e.aircraft_id));
                    return;
                }
                if (const AircraftSnapshot* record = aircraft_record(e.aircraft_id); record != nullptr && !quiet_) {
                    spawn_crash_plume_at(e.aircraft_id, record->position);
                }
                if (local) {
                    queue_cue(CombatFeedbackCueKind::OwnAircraftCrashed);
                } else if (const auto distance = audio_distance_from_local_aircraft_to_aircraft(e.aircraft_id)) {
                    queue_cue(CombatFeedbackCueKind::AircraftCrashed, *distance);
                }
                set_notice(cat("crashed: ", e.aircraft_id));
                // The player's own crashed aircraft stays, shown crashed.
                if (!own) remove_aircraft_for_lifecycle(e.aircraft_id, working.lookups);
            }
        },
        signal.value);
}

PresentationUpdateReport ClientState::apply_tick(zorv_protocol::SessionReplicatedUpdate update, bool live_effects) {
    UpdateApplication whole(*this, {std::move(update)}, live_effects);
    whole.advance(SIZE_MAX);
    return whole.report();
}

bool ClientState::advance_tick(TickProgress& p, SliceBudget& budget) {
    using namespace zorv_protocol;
    using Phase = TickProgress::Phase;
    const QuietScope quiet(quiet_, !p.live_effects);
    auto& update = p.update;
    auto& working = p.working;
    switch (p.phase) {
        case Phase::begin:
            // 1-5. Working values and the decisions about what the update
            // replaces, taken before anything of it applies.
            if (!budget.take()) return false;
            p.previous = previous_local_aircraft();
            p.previous_local_id = my_aircraft_id_copy();
            p.player_id = local_player_id;
            working.server_feed = !update.signaling.feed.empty();
            p.replace_aircraft = update.aircraft.sent() != 0 || update_is_empty(update);
            p.replace_world = !world_is_empty(update.world);
            p.phase = Phase::scan_events;
            [[fallthrough]];
        case Phase::scan_events:
            // Whether the update removes the player's aircraft, by the ids
            // as they were before it.
            if (!each_record(update.events, p.at, budget, [&](const AuthoritativeEvent& event) {
                    p.explicitly_removed = p.explicitly_removed ||
                                           removes_local_aircraft(p.previous_local_id, p.player_id, event);
                }))
                return false;
            p.phase = Phase::scan_combat;
            [[fallthrough]];
        case Phase::scan_combat:
            // Whether a structural strike will ask which aircraft crash this
            // tick; the scan stops at the first.
            while (!p.strikes && p.at < update.signaling.combat.size()) {
                if (!budget.take()) return false;
                p.strikes = std::holds_alternative<json::Boxed<StructuralStrikeEvent>>(update.signaling.combat[p.at++].value);
            }
            p.at = 0;
            p.phase = Phase::scan_lifecycle;
            [[fallthrough]];
        case Phase::scan_lifecycle:
            // ... and the aircraft that crash this tick, when a strike asks.
            if (!each_record(update.signaling.lifecycle, p.at, budget, [&](const LifecycleSignal& signal) {
                    p.explicitly_removed = p.explicitly_removed ||
                                           removes_local_aircraft(p.previous_local_id, p.player_id, signal);
                    const auto* crash = std::get_if<AircraftCrashedEvent>(&signal.value);
                    if (crash != nullptr && p.strikes) working.crashed_this_tick.insert(crash->aircraft_id);
                }))
                return false;
            p.phase = Phase::scan_identity;
            [[fallthrough]];
        case Phase::scan_identity:
            if (!each_record(update.signaling.identity, p.at, budget, [&](const IdentitySignal& signal) {
                    p.explicitly_removed = p.explicitly_removed || removes_local_aircraft(p.player_id, signal);
                }))
                return false;
            p.phase = Phase::head;
            [[fallthrough]];
        case Phase::head:
            // 6-9. Session, tick, world and aircraft.
            if (!budget.take()) return false;
            effects_sync.current = false;
            keep_session_id(session_id, std::move(update.session_id));
            tick = std::max(tick, update.tick);
            if (p.replace_world) {
                world = std::move(update.world);
                bound_world(world);
            }
            if (p.replace_aircraft) p.install.emplace(aircraft, update.aircraft, my_aircraft_id_copy());
            p.phase = Phase::aircraft;
            [[fallthrough]];
        case Phase::aircraft:
            if (p.replace_aircraft) {
                const auto put = [&](std::size_t i) { p.install->put(aircraft, update.aircraft, i); };
                if (!each_index(update.aircraft.size(), p.at, budget, put)) return false;
                aircraft_update_ticks.clear();
                for (const auto& [id, record] : aircraft) aircraft_update_ticks.emplace(id, tick);
            }
            p.phase = Phase::feed;
            [[fallthrough]];
        case Phase::feed:
            // 10-13. Server feed, roster and scores.
            if (!each_record(update.signaling.feed, p.at, budget,
                             [&](FeedMessage& message) { push_server_feed_message(std::move(message)); }))
                return false;
            p.phase = Phase::identity;
            [[fallthrough]];
        case Phase::identity:
            if (!each_record(update.signaling.identity, p.at, budget, [&](const IdentitySignal& signal) {
                    apply_identity_signal(signal, working.server_feed, working.lookups);
                }))
                return false;
            p.phase = Phase::reconcile;
            [[fallthrough]];
        case Phase::reconcile:
            if (!budget.take()) return false;
            reconcile_aircraft_static_identity_from_members();
            p.phase = Phase::scores;
            [[fallthrough]];
        case Phase::scores:
            if (!each_record(update.signaling.member_stats, p.at, budget, [&](SessionMemberStatsSnapshot& stats) {
                    keep_member_stats(member_stats, std::move(stats), local_player_id);
                }))
                return false;
            p.phase = Phase::middle;
            [[fallthrough]];
        case Phase::middle: {
            // 14-16. Authority gap, end of damage, the presentation report.
            if (!budget.take()) return false;
            const AircraftSnapshot* previous = p.previous ? &*p.previous : nullptr;
            refresh_local_aircraft_authority_gap(previous, p.explicitly_removed);
            clear_damage_feedback_when_damage_ends(p.previous);
            p.report = p.replace_aircraft
                           ? presentation.observe_authoritative_aircraft(tick, my_aircraft_id_copy(), aircraft)
                           : presentation.report(tick, false, 0, my_aircraft_id_copy(), 0, 0, 0, std::nullopt);

            // 17-18. Per-tick effects and the hit flash.
            if (p.live_effects) process_local_ground_contact_audio();
            refresh_trails_from_aircraft();
            if (p.live_effects) process_remote_fire_deltas();
            refresh_cockpit_power_state();
            sync_primary_ammo_prediction();
            if (p.live_effects) step_smoke_effects();
            if (damage_flash_ticks > 0) --damage_flash_ticks;

            working.local_aircraft_id = my_aircraft_id_copy();
            p.phase = Phase::lifecycle;
        }
            [[fallthrough]];
        case Phase::lifecycle:
            // 19-22. Lifecycle and combat signals.
            if (!each_record(update.signaling.lifecycle, p.at, budget, [&](const LifecycleSignal& signal) {
                    apply_lifecycle_signal(signal, working, p.report);
                }))
                return false;
            p.phase = Phase::combat;
            [[fallthrough]];
        case Phase::combat:
            if (!each_record(update.signaling.combat, p.at, budget,
                             [&](const CombatSignal& signal) { apply_combat_signal(signal, working); }))
                return false;
            // The projectiles that the verdicts took out go now.
            working.lookups.finish();
            structural_contact_keys = std::move(working.tick_contact_keys);
            p.phase = Phase::events;
            [[fallthrough]];
        case Phase::events:
            // 23. Authoritative events.
            if (!each_record(update.events, p.at, budget, [&](const AuthoritativeEvent& event) {
                    apply_update_event(event, {working.local_aircraft_id, p.report, working.flags, working.lookups,
                                               "damage_applied_event", !working.server_feed});
                }))
                return false;
            p.phase = Phase::tail;
            [[fallthrough]];
        case Phase::tail:
            if (!budget.take()) return false;
            break;
        case Phase::done:
            return true;
    }

    // 24-27. Local crash tick, prompt, explicit removal.
    end_update(working.lookups, p.explicitly_removed);
    p.phase = Phase::done;
    return true;
}

}  // namespace zorv_client::state
