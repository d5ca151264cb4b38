// The combat signals of a tick update applied to the session model: notices,
// projectile verdicts, structural strikes, damage, kills and assists, with
// the cues and feed lines they make.
#include "zorv_client/state/apply/update_steps.hpp"
#include "zorv_client/state/basics/attribution.hpp"
#include "zorv_client/state/basics/pose_math.hpp"
#include "zorv_client/state/basics/text_join.hpp"
#include "zorv_client/state/bounds/session_bounds.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {

// Handles one signal by its type. The flags in `working` carry over between the calls that share
// it, so several hits give one hit cue and several strikes on the player's aircraft give one
// strike cue, and the order of the signals decides which one sounds.
void ClientState::apply_combat_signal(const zorv_protocol::CombatSignal& signal, TickWorking& working,
                                      FrameLookups& lookups) {
    using namespace zorv_protocol;
    const auto& local_id = working.local_aircraft_id;
    // False for every id when there is no local aircraft, so the branches below need no null check
    // of their own.
    const auto is_local = [&](std::string_view id) { return local_id && *local_id == id; };
    std::visit(
        [&](const auto& alternative) {
            const auto& s = json::unboxed(alternative);
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, WeaponFiredSignal>) {
                set_notice(cat(shown_part(s.aircraft_id), " fired ", display_name(s.weapon)));
            } else if constexpr (std::is_same_v<T, StaticTargetHitSignal>) {
                set_notice(cat(shown_part(s.aircraft_id), " hit ", shown_part(s.target_kind)));
                // The flag is shared with the projectile verdicts below: whichever of the two
                // comes first makes the sound, and the other stays silent.
                if (is_local(s.aircraft_id) && !working.flags.hit_cue_queued) {
                    queue_cue(CombatFeedbackCueKind::Hit);
                    working.flags.hit_cue_queued = true;
                }
            } else if constexpr (std::is_same_v<T, ProjectileResolvedSignal>) {
                // Asks the state which aircraft is the player's at this moment, while is_local
                // compares with the id stored in `working`.
                const std::string* flying = my_aircraft_id();
                // With remote presentation configured, a verdict on another aircraft's projectile
                // ends here. In quiet mode it makes no event but still returns, so it never
                // reaches the reconciliation below.
                if (remote_presentation_config && (flying == nullptr || *flying != s.aircraft_id)) {
                    if (auto event = quiet_ ? std::nullopt : remote_verdict_event(s, tick))
                        queue_remote_event(std::move(*event));
                    return;
                }
                // Runs before the local check, so without remote presentation the verdicts of
                // other aircraft are reconciled as well; only the cues are for the player's own.
                reconcile_projectile_resolution(s, lookups);
                if (!is_local(s.aircraft_id)) return;
                using O = ProjectileOutcomeKind;
                // Terrain is left out of `struck`: a primary round that hits the ground makes no
                // hit cue, while a secondary one that does so still sets the flag below.
                const bool struck = s.outcome == O::aircraft_impact || s.outcome == O::static_impact;
                if (s.weapon == CombatWeaponKind::primary && struck && !working.flags.hit_cue_queued) {
                    queue_cue(CombatFeedbackCueKind::Hit);
                    working.flags.hit_cue_queued = true;
                } else if (s.weapon == CombatWeaponKind::secondary && (struck || s.outcome == O::terrain_impact)) {
                    // Setting the flag without queueing a cue also silences a static target hit
                    // that follows under the same flags.
                    working.flags.hit_cue_queued = true;  // the bomb's own sounds come with its impact
                }
            } else if constexpr (std::is_same_v<T, StructuralStrikeEvent>) {
                set_notice(cat(shown_part(s.aircraft_id), " structural strike ", display_name(s.kind)));
                const bool crashed_now = working.crashed_this_tick.contains(s.aircraft_id);
                bool new_contact = false;
                // The contact is noted before the questions of whose aircraft it is and whether it
                // crashed, so one that stays silent now is still known later. A strike without a
                // key never counts as a new contact.
                if (auto key = structural_collision_contact_key(s)) {
                    // Every key of this tick is remembered (up to a bound), so
                    // a contact held over consecutive ticks sounds once.
                    new_contact =
                        note_structural_contact(working.tick_contact_keys, structural_contact_keys, std::move(*key));
                }
                if (is_local(s.aircraft_id)) {
                    // A crash in this tick suppresses the strike sound, as does an earlier cue for
                    // the player's own damage. The distance of 0 puts the sound at the player's
                    // own aircraft.
                    if (new_contact && !crashed_now && !working.flags.own_damage_cue_queued) {
                        queue_cue(CombatFeedbackCueKind::StructuralCollision, 0);
                        working.flags.own_damage_cue_queued = true;
                    }
                    // Set for every strike on the player's aircraft, including a held contact or
                    // one in the tick of the crash, where no cue is made.
                    damage_flash_ticks = kDamageFlashTicks;
                    return;
                }
                if (!new_contact || crashed_now) return;
                if (remote_presentation_config) {
                    if (auto event = quiet_ ? std::nullopt : remote_strike_event(s, tick))
                        queue_remote_event(std::move(*event));
                    return;
                }
                // The sound needs a place: the impact point if the signal has one, else the
                // position of the struck aircraft. With neither, the cue is dropped.
                const AircraftSnapshot* struck = aircraft_record(s.aircraft_id);
                if (!s.impact_point && struck == nullptr) return;
                const FixedVec3 point = s.impact_point ? *s.impact_point : struck->position;
                const AircraftSnapshot* own = my_aircraft();
                // Without an aircraft of the player's own there is nothing to measure from, so the
                // distance is 0.
                queue_cue(CombatFeedbackCueKind::StructuralCollision, own ? distance_mm(own->position, point) : 0);
            } else if constexpr (std::is_same_v<T, DamageAppliedEvent>) {
                apply_damage_applied_feedback(s, local_id, working.flags, "damage_applied");
            } else if constexpr (std::is_same_v<T, KillConfirmedEvent>) {
                // The check comes first so that the strings for the trace are built only when
                // tracing is on.
                if (diagnostics.switched_on(kAttributionTraceVariable)) {
                    const std::string t = std::to_string(tick);
                    trace_client_attribution(
                        diagnostics, "kill_confirmed",
                        {{"tick", t},
                         {"attacker_aircraft_id", s.attacker_aircraft_id},
                         {"attacker_account_id", format_optional_u64(s.attacker_account_id)},
                         {"victim_aircraft_id", s.victim_aircraft_id},
                         {"victim_account_id", format_optional_u64(s.victim_account_id)},
                         {"local_aircraft_id", local_id ? std::string_view(*local_id) : "none"}});
                }
                // A feed line is composed here only when `server_feed` is unset and the state is
                // not quiet; the notice and the cues below do not depend on this. The key joins
                // tick, attacker and victim, so two kills by one attacker in a tick get separate
                // keys.
                if (!working.server_feed && !quiet_) {
                    AircraftPilots& pilots = lookups.pilots();
                    push_message_feed_entry(cat("combat-kill:", tick, ":", key_part(s.attacker_aircraft_id), ":",
                                                key_part(s.victim_aircraft_id)),
                                            static_cast<std::uint8_t>(MessageFeedKind::game), kNonChatChannel,
                                            cat(shown_part(pilots.display_name(s.attacker_aircraft_id)), " downed ",
                                                shown_part(pilots.display_name(s.victim_aircraft_id))));
                }
                set_notice(cat(shown_part(s.attacker_aircraft_id), " downed ", shown_part(s.victim_aircraft_id)));
                if (!local_id) return;
                // When attacker and victim are both the player's aircraft, no kill is scored and
                // only the cue for the lost aircraft follows.
                if (is_local(s.attacker_aircraft_id) && !is_local(s.victim_aircraft_id)) {
                    extend_damage_feedback_for_kill();
                    queue_cue(CombatFeedbackCueKind::KillScored);
                }
                if (is_local(s.victim_aircraft_id)) {
                    // The prompt is cleared only if it belongs to the aircraft that was lost; one
                    // for another aircraft stays.
                    if (ignition_prompt_aircraft_id == s.victim_aircraft_id) ignition_prompt_aircraft_id.reset();
                    queue_cue(CombatFeedbackCueKind::OwnAircraftKilled);
                }
            } else {
                // The last branch takes whatever type is left, so a signal type added to the
                // variant without a branch of its own stops the build here.
                static_assert(std::is_same_v<T, AssistCreditedEvent>);
                set_notice(cat(shown_part(s.assistant_aircraft_id), " assisted on ", shown_part(s.victim_aircraft_id)));
            }
        },
        signal.value);
}

}  // namespace zorv_client::state
