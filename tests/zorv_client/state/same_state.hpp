// Whether two session models hold the same: every part that applying the
// server's frames changes, compared one by one so that a failure names the
// part.
#pragma once

#include <gtest/gtest.h>

#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state::testing {

// Checks two models with non-fatal EXPECT_EQ, so one call reports every mismatch instead of
// stopping at the first. Failures carry a line of this header, not of the calling test, so a test
// that calls it repeatedly needs SCOPED_TRACE to tell the calls apart. The comparison is exact
// equality on each listed member, with counters, queues and presentation state included. A member
// added to ClientState is not compared until it gets a line here.
inline void expect_same_state(const ClientState& a, const ClientState& b) {
    EXPECT_EQ(a.session_id, b.session_id);
    EXPECT_EQ(a.local_player_id, b.local_player_id);
    EXPECT_EQ(a.world, b.world);
    EXPECT_EQ(a.leaderboard, b.leaderboard);
    EXPECT_EQ(a.members, b.members);
    EXPECT_EQ(a.member_stats, b.member_stats);
    EXPECT_EQ(a.tick, b.tick);
    // Counts as part of the state: two models with equal contents still differ if one went through
    // more resets.
    EXPECT_EQ(a.session_reset_count, b.session_reset_count);
    EXPECT_EQ(a.aircraft, b.aircraft);
    EXPECT_EQ(a.aircraft_update_ticks, b.aircraft_update_ticks);
    // Only these two members of effects_sync are compared, so a difference elsewhere in it goes
    // unreported.
    EXPECT_EQ(a.effects_sync.current, b.effects_sync.current);
    EXPECT_EQ(a.effects_sync.own_id, b.effects_sync.own_id);
    EXPECT_EQ(a.last_authoritative_local_aircraft, b.last_authoritative_local_aircraft);
    EXPECT_EQ(a.local_authority_gap_started_tick, b.local_authority_gap_started_tick);
    EXPECT_EQ(a.local_crash_tick, b.local_crash_tick);
    EXPECT_EQ(a.notice, b.notice);
    EXPECT_EQ(a.notice_tick, b.notice_tick);
    EXPECT_EQ(a.feed.entries(), b.feed.entries());
    // Compared apart from the entries, so two feeds showing the same lines still differ when their
    // next serials do.
    EXPECT_EQ(a.feed.next_line_serial, b.feed.next_line_serial);
    EXPECT_EQ(a.feed.scroll_offset, b.feed.scroll_offset);
    EXPECT_EQ(a.feed.last_push_tick, b.feed.last_push_tick);
    // SequencePlayer empties this queue on each frame step, so compare models that have had their
    // cues drained at the same points.
    EXPECT_EQ(a.combat_feedback_cues, b.combat_feedback_cues);
    EXPECT_EQ(a.damage_feedback_tick, b.damage_feedback_tick);
    EXPECT_EQ(a.incoming_damage_feedback, b.incoming_damage_feedback);
    EXPECT_EQ(a.outgoing_damage_feedback, b.outgoing_damage_feedback);
    EXPECT_EQ(a.damage_flash_ticks, b.damage_flash_ticks);
    EXPECT_EQ(a.ground_contact_audio, b.ground_contact_audio);
    EXPECT_EQ(a.structural_contact_keys, b.structural_contact_keys);
    EXPECT_EQ(a.ignition_prompt_aircraft_id, b.ignition_prompt_aircraft_id);
    EXPECT_EQ(a.cockpit_power_aircraft_id, b.cockpit_power_aircraft_id);
    EXPECT_EQ(a.cockpit_power_on_tick, b.cockpit_power_on_tick);
    EXPECT_EQ(a.cockpit_power_off_tick, b.cockpit_power_off_tick);
    EXPECT_EQ(a.spawn_retry_tick, b.spawn_retry_tick);
    EXPECT_EQ(a.last_sent_input_seq, b.last_sent_input_seq);
    EXPECT_EQ(a.last_acked_input_seq, b.last_acked_input_seq);
    EXPECT_EQ(a.last_ack_tick, b.last_ack_tick);
    EXPECT_EQ(a.inputs_trimmed_by_last_ack, b.inputs_trimmed_by_last_ack);
    EXPECT_EQ(a.pending_inputs_dropped, b.pending_inputs_dropped);
    EXPECT_EQ(a.pending_local_inputs, b.pending_local_inputs);
    EXPECT_EQ(a.presented_ownship, b.presented_ownship);
    EXPECT_EQ(a.last_correction_target, b.last_correction_target);
    EXPECT_EQ(a.last_correction_target_at, b.last_correction_target_at);
    EXPECT_EQ(a.last_correction_ack, b.last_correction_ack);
    EXPECT_EQ(a.correction_blend, b.correction_blend);
    // Holds running figures such as corrections started and snapped, so models that reach the same
    // pose through different corrections do not match.
    EXPECT_EQ(a.correction_stats, b.correction_stats);
    EXPECT_EQ(a.ownship_subtick_smoother, b.ownship_subtick_smoother);
    EXPECT_EQ(a.local_visual_smoother, b.local_visual_smoother);
    EXPECT_EQ(a.ownship_status, b.ownship_status);
    EXPECT_EQ(a.presentation, b.presentation);
    EXPECT_EQ(a.remote_presented_aircraft, b.remote_presented_aircraft);
    EXPECT_EQ(a.presented_trails, b.presented_trails);
    EXPECT_EQ(a.pending_remote_presentation_events, b.pending_remote_presentation_events);
    EXPECT_EQ(a.pending_remote_projectile_spawns, b.pending_remote_projectile_spawns);
    EXPECT_EQ(a.local_projectiles, b.local_projectiles);
    EXPECT_EQ(a.bomb_impact_decals, b.bomb_impact_decals);
    EXPECT_EQ(a.unconfirmed_bomb_impacts, b.unconfirmed_bomb_impacts);
    // Matched without any tolerance, so both models must have been advanced by the same frame
    // times.
    EXPECT_EQ(a.local_projectile_step_accumulator, b.local_projectile_step_accumulator);
    EXPECT_EQ(a.primary_ammo_prediction, b.primary_ammo_prediction);
    EXPECT_EQ(a.last_secondary_release_tick, b.last_secondary_release_tick);
    EXPECT_EQ(a.remote_fire_counts, b.remote_fire_counts);
    EXPECT_EQ(a.smoke_puffs, b.smoke_puffs);
    EXPECT_EQ(a.smoke_emitters, b.smoke_emitters);
    EXPECT_EQ(a.crash_plumes, b.crash_plumes);
    EXPECT_EQ(a.aircraft_trails, b.aircraft_trails);
}

}  // namespace zorv_client::state::testing
