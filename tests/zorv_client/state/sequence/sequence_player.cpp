/*
 * Turns a JSON-lines text into steps and drives one client state through them, producing a line of
 * output for each frame step. Other steps only change the state or the settings, and their effect
 * shows in the next frame's line; update reports are buffered until then. Within a frame the
 * weapons run first, then the presentation if settings were given, then the weapons are described,
 * and last the state is read out. That readout also drains the cues and reports, so the order of
 * steps decides which line they land in.
 */
#include "sequence_player.hpp"

#include <algorithm>
#include <cstdint>

#include "zorv_client/common/text_util.hpp"
#include "zorv_client/state/model/ownship_frame.hpp"
#include "zorv_json/codec.hpp"

namespace zorv_client::state::sequence {

namespace {

// Returns a view into the caller's text, so it copies nothing and lives no longer than that text.
// Carriage returns are stripped at the end only, which lets files with CRLF line ends parse like
// the others.
std::string_view trim_line(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

// Filled by position, so the order must follow ReadoutLine: total, last tick, hold.
ReadoutLine readout(const DamageFeedback& f) { return {f.damage_total, f.last_tick, f.hold_ticks}; }

Duration ms(std::uint64_t value) { return std::chrono::milliseconds(static_cast<std::int64_t>(value)); }
// Sequence time 0 maps to the default-constructed Instant, so no real clock enters a run.
Instant instant(std::uint64_t at_ms) { return Instant{} + ms(at_ms); }

// The traced aircraft as the trace log's switch names it: off for the off
// words, automatic for the on words, else that aircraft.
presentation::PresentationTraceTarget trace_target(const SettingsStep& environment) {
    const auto it = environment.find("ZORV_PRESENTATION_TRACE_AIRCRAFT");
    // An absent variable and an off word give the same default target.
    if (it == environment.end()) return {};
    const std::string_view value = trim_whitespace(it->second);
    if (value.empty() || value == "0" || value == "off" || value == "false") return {};
    // The comparisons are case-sensitive: "auto" picks the automatic target, while "Auto" falls
    // through and is taken as an aircraft id.
    if (value == "1" || value == "on" || value == "auto" || value == "true") {
        return {presentation::PresentationTraceTarget::Auto{}};
    }
    return {std::string(value)};
}

}  // namespace

// All or nothing: the first bad line discards the steps already read and returns only its message.
// An empty text gives an empty list.
std::expected<std::vector<SequenceStep>, std::string> parse_sequence(std::string_view text) {
    std::vector<SequenceStep> steps;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trim_line(text.substr(0, end));
        // The last line may lack a newline. Then end is npos, and npos + 1 would wrap to 0 and
        // read the same line forever, so the text is emptied instead.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++number;
        if (line.empty() || line.front() == '#') continue;
        auto step = json::read_text<SequenceStep>(line);
        if (!step) return std::unexpected("line " + std::to_string(number) + ": " + step.error().message());
        // Each present part adds 1, so a step with both "update" and "frame" gives 2 and one with
        // only "at_ms" gives 0; both are refused. "quiet" is a modifier and does not count.
        const int kinds = int{step->reliable.has_value()} + int{step->update.has_value()} +
                          int{step->control_sent.has_value()} + int{step->frame.has_value()} +
                          int{step->settings.has_value()};
        if (kinds != 1) {
            return std::unexpected("line " + std::to_string(number) +
                                   ": a step needs exactly one of reliable, update, control_sent, frame, settings");
        }
        steps.push_back(std::move(*step));
    }
    return steps;
}

// Takes the step by value so that its payloads can be moved into the state. A hand-built step
// skips the check in parse_sequence: with several parts set only the first in this order runs, and
// with none nothing happens.
std::optional<FrameLine> SequencePlayer::step(SequenceStep s) {
    if (s.reliable) {
        state_.apply_reliable_frame(std::move(*s.reliable));
    } else if (s.update) {
        // Arrivals are timed by the sequence's clock, and quiet updates count too. Nothing is
        // observed before a settings step has created the adaptive delay.
        if (adaptive_delay_) adaptive_delay_->observe_update_arrival(instant(s.at_ms));
        PresentationUpdateReport report;
        if (!s.quiet) {
            report = state_.apply_update_frame_with_terrain(std::move(*s.update));
        } else {
            // A replay seek: each kind straight to its application, effects off.
            report = std::visit(
                [&](auto& payload) -> PresentationUpdateReport {
                    using T = std::decay_t<decltype(payload)>;
                    // The snapshot call takes no effects flag; the other two kinds get false to
                    // switch the effects off.
                    if constexpr (std::is_same_v<T, zorv_protocol::SessionSnapshot>)
                        return state_.apply_snapshot(std::move(payload));
                    else if constexpr (std::is_same_v<T, zorv_protocol::SessionReplicatedUpdate>)
                        return state_.apply_tick(std::move(payload), false);
                    else return state_.apply_movement_update(std::move(payload), false);
                },
                s.update->value);
            // Set here from the aircraft map after the frame was applied, so the count includes
            // what this update added or removed.
            report.client_aircraft_state_count = static_cast<std::uint32_t>(state_.aircraft.size());
        }
        reports_.push_back({report.server_tick, report.full_aircraft_state, report.movement_aircraft_in_frame,
                            report.client_aircraft_state_count, report.dropped_stale_samples,
                            report.expired_histories});
    } else if (s.control_sent) {
        state_.record_local_control_sent(s.control_sent->seq, std::move(s.control_sent->aircraft_id),
                                         s.control_sent->controls);
    } else if (s.settings) {
        use_settings(*s.settings);
    } else if (s.frame) {
        // Must come before present: a refused bomb release clears fire_secondary in the frame's
        // controls, and present passes those same controls on to the ownship's presentation.
        std::optional<WeaponsLine> weapons = run_weapons(*s.frame);
        FrameLine line;
        if (settings_) present(s.at_ms, *s.frame, line);
        if (weapons) {
            // Needs the poses that present has just drawn, and must precede describe_weapons so
            // that the positions listed are the refreshed ones.
            state_.refresh_newborn_local_projectile_visual_origins();
            describe_weapons(*weapons);
        }
        // frame_line builds a fresh line, so the parts that present wrote are moved across one by
        // one. A new presentation field needs a move here as well, or it is lost.
        FrameLine state_line = frame_line(s.at_ms);
        state_line.ownship = std::move(line.ownship);
        state_line.delay_ms = line.delay_ms;
        state_line.remote = std::move(line.remote);
        state_line.trace = std::move(line.trace);
        state_line.weapons = std::move(weapons);
        return state_line;
    }
    return std::nullopt;
}

void SequencePlayer::use_settings(const SettingsStep& environment) {
    // Read from this step's variables alone: one set by an earlier settings step and missing here
    // is not carried over. The empty callback discards the messages.
    settings_ = presentation_settings_from_env(Environment::from_map(environment), [](std::string_view) {});
    state_.set_remote_aircraft_presentation_config(settings_->remote);
    state_.set_presentation_trace_target(trace_target(environment));
    // Dropped first, so a new settings step restarts the adaptive delay from the configured value,
    // and none remains when remote presentation is off or the delay is fixed.
    adaptive_delay_.reset();
    if (settings_->remote && !settings_->fixed_remote_delay) adaptive_delay_.emplace(settings_->remote->delay_ms);
}

void SequencePlayer::present(std::uint64_t at_ms, const FrameStep& frame, FrameLine& line) {
    // Guards the unsigned subtraction: after a frame at 100, one at 116 gives 16 ms, while one at
    // 90 gives 0 instead of wrapping. Only presented frames are remembered, so the first frame
    // after the first settings step also gets 0.
    const Duration elapsed = last_frame_ms_ && at_ms > *last_frame_ms_ ? ms(at_ms - *last_frame_ms_) : Duration{0};
    last_frame_ms_ = at_ms;
    const Duration lead = frame.lead_ms ? ms(*frame.lead_ms) : elapsed;
    present_ownship_for_frame(state_, *settings_, ms(at_ms), frame.controls, lead);

    // A reference, not a copy, so the reads further down see what the remote update changes.
    const ClientState& s = state_;
    OwnshipLine own;
    own.source = std::string(source_label(s.ownship_status.pose_source));
    if (s.presented_ownship) own.pos = s.presented_ownship->position;
    own.pending = static_cast<std::uint32_t>(s.pending_local_inputs.size());
    own.started = s.correction_stats.started;
    own.snapped = s.correction_stats.snapped;
    // Nanoseconds to whole milliseconds, rounded down: 1'999'999 gives 1.
    if (s.correction_blend) own.blend_ms = static_cast<std::uint32_t>(s.correction_blend->duration.count() / 1'000'000);
    own.error_mm = s.correction_stats.error_mm;
    own.error_mdeg = s.correction_stats.error_attitude_mdeg;
    own.tail_steps = s.ownship_status.tail_steps;
    line.ownship = std::move(own);

    // Leaving early keeps delay_ms, remote and trace unset, so the JSON omits them. An empty
    // "remote" list instead means the presentation is on but drew no aircraft.
    if (!settings_->remote) {
        state_.clear_remote_visual_aircraft_for_render();
        return;
    }
    // A copy, so this frame's adaptive delay does not overwrite the configured one in settings_.
    RemoteAircraftPresentationConfig config = *settings_->remote;
    if (adaptive_delay_) config.delay_ms = adaptive_delay_->delay_ms_for_frame(instant(at_ms));
    const auto trace = state_.update_remote_visual_aircraft_for_render(elapsed, config);
    line.delay_ms = config.delay_ms;
    line.remote.emplace();
    for (const auto& [id, record] : s.remote_presented_aircraft) line.remote->push_back({id, record.position});
    if (trace) {
        line.trace = TraceLine{trace->aircraft_id, std::string(presentation::trace_mode_name(trace->mode)),
                               trace->target_tick, std::string(presentation::tier_name(trace->tier)),
                               trace->presented_delay_ticks, trace->newest_sample_tick};
    }
}

std::optional<WeaponsLine> SequencePlayer::run_weapons(FrameStep& frame) {
    if (!frame.frame_ns && !frame.replay_ticks) return std::nullopt;
    WeaponsLine w;
    // Wins over frame_ns when both are given; the controls' fire flags are then ignored.
    if (frame.replay_ticks) {
        w.fire = "replay";
        state_.advance_local_projectiles_for_replay_ticks(*frame.replay_ticks, assets_);
        return w;
    }
    // Capped before the cast, as a larger unsigned value would turn into a negative frame time.
    const Duration frame_time{static_cast<std::int64_t>(std::min<std::uint64_t>(*frame.frame_ns, INT64_MAX))};
    // Projectiles already in flight move before the gun runs, so a shot created below is not moved
    // by this call.
    state_.advance_local_projectiles_for_frame(frame_time, assets_);
    const bool trigger = frame.controls && frame.controls->fire_primary;
    // Runs on frames without the trigger too, so the gun's own timing gets every frame time.
    const PrimaryFireOutcome outcome = state_.advance_primary_fire_for_frame(frame_time, trigger);
    if (const auto* fired = std::get_if<PrimaryFireOutcome::Fired>(&outcome.value)) {
        w.fire = "fired";
        w.primary_report = fired->report;
    } else {
        w.fire = std::holds_alternative<PrimaryFireOutcome::DryFire>(outcome.value) ? "dry" : "idle";
    }
    if (frame.controls && frame.controls->fire_secondary) {
        w.secondary_report = state_.try_emit_secondary_shot_report();
        // The server only sees a release the client accepted.
        if (!w.secondary_report) frame.controls->fire_secondary = false;
    }
    return w;
}

// Appends to the lists it is given, so it expects a WeaponsLine fresh from run_weapons.
void SequencePlayer::describe_weapons(WeaponsLine& w) const {
    w.ammo = state_.effective_primary_ammo_remaining();
    for (const LocalProjectile& p : state_.local_projectiles) {
        std::optional<std::string> impact;
        // An unset impact means the projectile has not resolved yet; any kind other than aircraft
        // is written as "surface".
        if (p.impact) impact = *p.impact == ProjectileImpact::aircraft ? "aircraft" : "surface";
        w.projectiles.push_back({p.owner_aircraft_id, p.weapon, p.client_shot_id, p.position, std::move(impact),
                                 p.linger_steps, p.age_steps});
    }
    for (const BombImpactDecal& d : state_.bomb_impact_decals) w.decals.push_back({d.position, d.age_steps});
}

// State, frame numbers and settings persist between calls, so a sequence may be played in several
// pieces.
std::vector<FrameLine> SequencePlayer::play(std::vector<SequenceStep> steps) {
    std::vector<FrameLine> lines;
    for (auto& s : steps) {
        if (auto line = step(std::move(s))) lines.push_back(std::move(*line));
    }
    return lines;
}

// Not a plain read: it advances the frame number, drains cues and reports and replaces the
// remembered feed keys, so it must run once per frame.
FrameLine SequencePlayer::frame_line(std::uint64_t at_ms) {
    const ClientState& s = state_;
    FrameLine line;
    line.frame = frames_++;
    line.at_ms = at_ms;
    line.tick = s.tick;
    line.session = s.session_id;
    line.player = s.local_player_id;
    if (const std::string* own = s.my_aircraft_id()) line.own_aircraft = *own;
    line.state = std::string(s.player_state_label());
    line.notice = s.notice;
    line.notice_tick = s.notice_tick;
    line.resets = s.session_reset_count;
    for (const auto& [id, member] : s.members) line.members.push_back(id);
    for (const auto& [id, a] : s.aircraft) {
        line.aircraft.push_back({id, a.pilot_id, a.aircraft_profile_id, a.position, a.status.crashed, a.status.fatal});
    }
    line.present = s.has_local_aircraft_for_presence();
    line.gap_started = s.local_authority_gap_started_tick;
    line.feed_size = static_cast<std::uint32_t>(s.feed.entries().size());
    IdSet keys;
    for (const auto& e : s.feed.entries()) {
        // Checked against the previous frame's keys: with {a, b} remembered and b, c in the feed,
        // only c is listed. A changed text under a known key is not listed again.
        if (!feed_keys_.contains(e.key)) line.feed.push_back({e.key, e.kind, e.channel, e.text});
        keys.insert(e.key);
    }
    // Replaced, not merged, so a key that left the feed and returns later counts as new.
    feed_keys_ = std::move(keys);
    // The frame loop hands every queued cue to the audio front end.
    for (const auto& cue : state_.combat_feedback_cues) line.cues.push_back({static_cast<std::uint32_t>(cue.kind), cue.value});
    state_.combat_feedback_cues.clear();
    line.reports = std::move(reports_);
    // A moved-from vector has no guaranteed contents, so it is cleared before the next updates add
    // to it.
    reports_.clear();
    line.flash = s.damage_flash_ticks;
    line.crash_tick = s.local_crash_tick;
    line.respawn_prompt = s.respawn_prompt_visible();
    // The id may be set while the prompt is hidden, so it is written only when the prompt shows.
    line.ignition_prompt = s.ignition_prompt_visible() ? s.ignition_prompt_aircraft_id : std::nullopt;
    if (s.incoming_damage_feedback) line.dmg_in = readout(*s.incoming_damage_feedback);
    if (s.outgoing_damage_feedback) line.hit_out = readout(*s.outgoing_damage_feedback);
    line.spawn_retry = s.spawn_retry_tick;
    return line;
}

std::string to_json_line(const FrameLine& line) {
    std::string out;
    // A failed write drops any partial output for a fixed error object, so the caller still gets
    // one valid JSON line.
    if (auto written = json::write(line, out); !written) return "{\"error\":\"unwritable state line\"}";
    return out;
}

}  // namespace zorv_client::state::sequence
