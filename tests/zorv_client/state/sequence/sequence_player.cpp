#include "sequence_player.hpp"

#include "zorv_json/codec.hpp"

namespace zorv_client::state::sequence {

namespace {

std::string_view trim_line(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

ReadoutLine readout(const DamageFeedback& f) { return {f.damage_total, f.last_tick, f.hold_ticks}; }

}  // namespace

std::expected<std::vector<SequenceStep>, std::string> parse_sequence(std::string_view text) {
    std::vector<SequenceStep> steps;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trim_line(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++number;
        if (line.empty() || line.front() == '#') continue;
        auto step = json::read_text<SequenceStep>(line);
        if (!step) return std::unexpected("line " + std::to_string(number) + ": " + step.error().message());
        const int kinds = int{step->reliable.has_value()} + int{step->update.has_value()} +
                          int{step->control_sent.has_value()} + int{step->frame.has_value()};
        if (kinds != 1) {
            return std::unexpected("line " + std::to_string(number) +
                                   ": a step needs exactly one of reliable, update, control_sent, frame");
        }
        steps.push_back(std::move(*step));
    }
    return steps;
}

std::optional<FrameLine> SequencePlayer::step(SequenceStep s) {
    if (s.reliable) {
        state_.apply_reliable_frame(std::move(*s.reliable));
    } else if (s.update) {
        PresentationUpdateReport report;
        if (!s.quiet) {
            report = state_.apply_update_frame_with_terrain(std::move(*s.update));
        } else {
            // A replay seek: each kind straight to its application, effects off.
            report = std::visit(
                [&](auto& payload) -> PresentationUpdateReport {
                    using T = std::decay_t<decltype(payload)>;
                    if constexpr (std::is_same_v<T, zorv_protocol::SessionSnapshot>)
                        return state_.apply_snapshot(std::move(payload));
                    else if constexpr (std::is_same_v<T, zorv_protocol::SessionReplicatedUpdate>)
                        return state_.apply_tick(std::move(payload), false);
                    else return state_.apply_movement_update(std::move(payload), false);
                },
                s.update->value);
            report.client_aircraft_state_count = static_cast<std::uint32_t>(state_.aircraft.size());
        }
        reports_.push_back({report.server_tick, report.full_aircraft_state, report.movement_aircraft_in_frame,
                            report.client_aircraft_state_count, report.dropped_stale_samples,
                            report.expired_histories});
    } else if (s.control_sent) {
        state_.record_local_control_sent(s.control_sent->seq, std::move(s.control_sent->aircraft_id),
                                         s.control_sent->controls);
    } else if (s.frame) {
        return frame_line(s.at_ms);
    }
    return std::nullopt;
}

std::vector<FrameLine> SequencePlayer::play(std::vector<SequenceStep> steps) {
    std::vector<FrameLine> lines;
    for (auto& s : steps) {
        if (auto line = step(std::move(s))) lines.push_back(std::move(*line));
    }
    return lines;
}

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
    line.feed_size = static_cast<std::uint32_t>(s.feed.entries.size());
    IdSet keys;
    for (const auto& e : s.feed.entries) {
        if (!feed_keys_.contains(e.key)) line.feed.push_back({e.key, e.kind, e.channel, e.text});
        keys.insert(e.key);
    }
    feed_keys_ = std::move(keys);
    // The frame loop hands every queued cue to the audio front end.
    for (const auto& cue : state_.combat_feedback_cues) line.cues.push_back({static_cast<std::uint32_t>(cue.kind), cue.value});
    state_.combat_feedback_cues.clear();
    line.reports = std::move(reports_);
    reports_.clear();
    line.flash = s.damage_flash_ticks;
    line.crash_tick = s.local_crash_tick;
    line.respawn_prompt = s.respawn_prompt_visible();
    line.ignition_prompt = s.ignition_prompt_visible() ? s.ignition_prompt_aircraft_id : std::nullopt;
    if (s.incoming_damage_feedback) line.dmg_in = readout(*s.incoming_damage_feedback);
    if (s.outgoing_damage_feedback) line.hit_out = readout(*s.outgoing_damage_feedback);
    line.spawn_retry = s.spawn_retry_tick;
    return line;
}

std::string to_json_line(const FrameLine& line) {
    std::string out;
    if (auto written = json::write(line, out); !written) return "{\"error\":\"unwritable state line\"}";
    return out;
}

}  // namespace zorv_client::state::sequence
