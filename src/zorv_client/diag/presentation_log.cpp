/*
 * Formats two kinds of presentation records: a rate-limited line for each update report, and a
 * trace line for one aircraft on each call that has a report. Both logs own their file, build the
 * line in its scratch buffer, hand it over in one write and stop formatting once the file reports
 * a failed write. Values that are absent still get their keys, which keeps those columns in place.
 * The factories read the environment and return nothing when a log is off or its file cannot be
 * had; the trace's variable also chooses the aircraft.
 */
#include "zorv_client/diag/presentation_log.hpp"

#include "zorv_client/common/escaping.hpp"
#include "zorv_client/common/text_util.hpp"

namespace zorv_client {

// A missing folder is passed on as none, so no path relative to the working directory is ever made
// up.
std::optional<std::filesystem::path> default_presentation_log_path(const Environment& env) {
    auto folder = diagnostic_log_folder(env);
    if (!folder) return std::nullopt;
    return *folder / "presentation.log";
}

void PresentationLog::observe_render_frame_updates(std::span<const TimedUpdateReport> reports,
                                                   nanoseconds render_frame_delta, const FrameNetworkStats& stats,
                                                   nanoseconds network_time, std::ostream& err) {
    for (const TimedUpdateReport& timed : reports) {
        if (file_.write_failed()) return;
        // The limit is asked before any formatting, so a refused report costs little. The loop
        // goes on because a later report in the batch may still be admitted.
        if (!file_.admit(rate_, "presentation_timing_tick", timed.at, err)) continue;
        const state::PresentationUpdateReport& r = timed.report;
        std::string& line = file_.scratch();
        line = "presentation_timing_tick";
        LineBuilder b(line);
        // Time is counted from the opening of this file, while the network timing log counts from
        // the sampler's origin, so the t values of the two logs need not share a zero point.
        b.seconds("t", timed.at - file_.opened_at())
            .uint("server_tick", r.server_tick)
            .flag("full_aircraft_state", r.full_aircraft_state);
        // Each key sits beside its field, and the row order is the order in the line. A new
        // counter needs just one row here.
        const std::pair<std::string_view, std::uint32_t> counters[] = {
            {"movement_aircraft_in_frame", r.movement_aircraft_in_frame},
            {"client_aircraft_state_count", r.client_aircraft_state_count},
            {"histories", r.histories},
            {"remote_histories", r.remote_histories},
            {"inserted_samples", r.inserted_samples},
            {"dropped_stale_samples", r.dropped_stale_samples},
            {"expired_histories", r.expired_histories},
            {"movement_omitted_aircraft_retained", r.movement_omitted_aircraft_retained},
            {"history_retained_due_to_lod_omission", r.history_retained_due_to_lod_omission},
            {"histories_expired_lifecycle_removed", r.histories_expired_lifecycle_removed},
            {"histories_expired_session_reset", r.histories_expired_session_reset},
            {"histories_expired_stale_timeout", r.histories_expired_stale_timeout},
            {"histories_expired_id_reused", r.histories_expired_id_reused},
            {"histories_expired_full_replacement", r.histories_expired_full_replacement},
            {"history_removed_lifecycle", r.history_removed_lifecycle},
            {"history_removed_session_reset", r.history_removed_session_reset},
            {"history_removed_spawn_epoch_change", r.history_removed_spawn_epoch_change},
            {"history_removed_stale_timeout", r.history_removed_stale_timeout},
            {"history_removed_unknown", r.history_removed_unknown},
        };
        for (const auto& [key, value] : counters) b.uint(key, value);
        b.decimal("time_since_last_sample_p50_ms", r.time_since_last_sample_p50_ms)
            .decimal("time_since_last_sample_p95_ms", r.time_since_last_sample_p95_ms)
            .decimal("time_since_last_sample_p99_ms", r.time_since_last_sample_p99_ms);
        // Both branches write the same keys in the same order, so the columns after them do not
        // shift when there is no local correction. A key added to one branch needs its twin in the
        // other.
        if (const auto& local = r.local_correction) {
            // The aircraft id goes through server_text, unlike the fixed words passed to text. The
            // basis field joins two flags, previous then current: 1/0 means the basis was present
            // before and is absent now.
            b.server_text("local_aircraft", local->aircraft_id)
                .uint("local_tick_gap", local->tick_gap)
                .decimal("local_raw_step_mm", local->raw_step_mm)
                .decimal("local_dead_reckon_error_mm", local->dead_reckon_error_mm)
                .decimal("local_velocity_delta_mmps", local->velocity_delta_mmps)
                .sint("local_attitude_delta_mdeg", static_cast<std::int32_t>(local->attitude_delta_mdeg))
                .sint("local_orientation_basis_delta_mdeg",
                      static_cast<std::int32_t>(local->orientation_basis_delta_mdeg))
                .text("local_basis_present", std::string(local->previous_basis_present ? "1" : "0") + "/" +
                                                 (local->current_basis_present ? "1" : "0"))
                .flag("local_semantic_reset", local->semantic_reset);
        } else {
            b.text("local_aircraft", "-");
            for (const char* key : {"local_tick_gap", "local_raw_step_mm", "local_dead_reckon_error_mm",
                                    "local_velocity_delta_mmps", "local_attitude_delta_mdeg",
                                    "local_orientation_basis_delta_mdeg"})
                b.none(key);
            // The two-part form matches the previous/current pair written when there is a
            // correction.
            b.text("local_basis_present", "none/none").none("local_semantic_reset");
        }
        // These figures belong to the whole pass and repeat on each of its lines, so summing them
        // over lines would count a pass several times.
        b.ms("render_frame_delta_ms", render_frame_delta)
            .ms("network_ms", network_time)
            .uint("update_frames_drained", stats.update_frames)
            .uint("tick_frames_drained", stats.tick_frames)
            .uint("snapshot_frames_drained", stats.snapshot_frames)
            .uint("reliable_frames_drained", stats.reliable_frames);
        // The delay becomes part of the key: a delay_ms of 100 gives delay_100_ticks,
        // delay_100_ready and so on. The set of keys therefore follows the report, and two entries
        // with the same delay would share keys.
        for (const auto& tier : r.delay_reports) {
            const std::string p = "delay_" + std::to_string(tier.delay_ms) + "_";
            b.uint(p + "ticks", tier.delay_ticks)
                .uint(p + "target_tick", tier.target_tick)
                .uint(p + "remote", tier.remote)
                .uint(p + "ready", tier.ready)
                .uint(p + "underrun", tier.underrun)
                .uint(p + "overrun", tier.overrun)
                .uint(p + "sparse", tier.sparse);
        }
        // The tier's name is the prefix here, which keeps these keys apart from the delay_ ones
        // above.
        for (const auto& tier : r.tier_reports) {
            const std::string p = std::string(presentation::tier_name(tier.tier)) + "_";
            // With no remote aircraft the share is set to 0, since 0.0 / 0 would give NaN. The
            // cast comes first so the division keeps its fraction: 3 ready of 4 gives 75, and 1 of
            // 8 gives 12.5.
            const double ready_pct =
                tier.delay_remote == 0 ? 0.0 : static_cast<double>(tier.delay_ready) * 100.0 / tier.delay_remote;
            b.uint(p + "delay_remote", tier.delay_remote)
                .uint(p + "delay_ready", tier.delay_ready)
                .decimal(p + "delay_ready_pct", ready_pct)
                .uint(p + "interpolating", tier.interpolating)
                .uint(p + "extrapolated_frames", tier.extrapolated_frames)
                .uint(p + "held_frames", tier.held_frames)
                .uint(p + "stale_hidden", tier.stale_hidden)
                .decimal(p + "observed_interval_p50_ms", tier.observed_interval_p50_ms)
                .decimal(p + "observed_interval_p95_ms", tier.observed_interval_p95_ms)
                .decimal(p + "correction_magnitude_max_mm", tier.correction_magnitude_max_mm);
        }
        file_.write_line(line, err);
    }
}

// A null report means there is nothing to trace and leaves the file untouched. No rate limit
// applies, so the number of lines follows how often this is called with a report.
void PresentationTraceLog::observe_frame(const presentation::RemotePresentationTraceReport* report, MonoInstant now,
                                         nanoseconds frame, std::optional<nanoseconds> max_network_receive_gap,
                                         std::ostream& err) {
    if (report == nullptr || file_.write_failed()) return;
    const auto& r = *report;
    std::string& line = file_.scratch();
    line = "presentation_trace";
    LineBuilder b(line);
    b.seconds("t", now - file_.opened_at())
        .server_text("aircraft", r.aircraft_id)
        .uint("latest_tick", r.latest_tick)
        .uint("history_len", r.history_len)
        .uint("oldest_sample_tick", r.oldest_sample_tick)
        .uint("newest_sample_tick", r.newest_sample_tick)
        .uint("observed_interval_ticks", r.observed_interval_ticks)
        .text("tier", presentation::tier_name(r.tier))
        .uint("global_delay_ms", r.global_delay_ms)
        .uint("raw_delay_ticks", r.raw_delay_ticks)
        .uint("presented_delay_ticks", r.presented_delay_ticks)
        .uint("desired_target_tick", r.desired_target_tick)
        .uint("target_tick", r.target_tick)
        .text("mode", presentation::trace_mode_name(r.mode));
    // Position and attitude can be missing independently of each other, so each has its own
    // fallback that still writes its three keys.
    if (r.position) {
        b.sint("pos_x_mm", r.position->x).sint("pos_y_mm", r.position->y).sint("pos_z_mm", r.position->z);
    } else {
        b.none("pos_x_mm").none("pos_y_mm").none("pos_z_mm");
    }
    if (r.attitude) {
        b.sint("att_pitch_mdeg", r.attitude->pitch).sint("att_roll_mdeg", r.attitude->roll).sint("att_yaw_mdeg",
                                                                                               r.attitude->yaw);
    } else {
        b.none("att_pitch_mdeg").none("att_roll_mdeg").none("att_yaw_mdeg");
    }
    // The receive gap is the caller's maximum over its updates, not one measured for the traced
    // aircraft, and it may be empty.
    b.uint("semantic_reset_age_ticks", r.semantic_reset_age_ticks)
        .ms("network_receive_gap_ms", max_network_receive_gap)
        .ms("frame_ms", frame);
    file_.write_line(line, err);
}

std::optional<PresentationLog> presentation_log_from_env(const Environment& env, MonoInstant now, std::ostream& err) {
    auto file = LogFile::from_env(presentation_log_spec, env, now, err);
    if (!file) return std::nullopt;
    return PresentationLog(std::move(*file));
}

// One variable both switches the trace on and names its target, so the text is read here first and
// the file is opened in separate steps, after the target is known.
std::optional<PresentationTraceLog> presentation_trace_from_env(const Environment& env, MonoInstant now,
                                                                std::ostream& err) {
    auto value = env.text(presentation_trace_spec.env);
    if (!value) return std::nullopt;
    // The view may point into value, which therefore has to stay alive for as long as word is
    // used.
    const std::string_view word = trim_whitespace(*value);
    // These words are matched exactly, in lower case and after trimming, so " off " turns the
    // trace off. Anything not matched here or in the next test is taken as an aircraft id.
    if (word.empty() || word == "0" || word == "off" || word == "false") return std::nullopt;
    presentation::PresentationTraceTarget target;
    std::string shown = "auto";
    if (word == "1" || word == "on" || word == "auto" || word == "true") {
        target.value = presentation::PresentationTraceTarget::Auto{};
    } else {
        // The target outlives this function, so it needs its own copy of the word.
        target.value = std::string(word);
        // The target keeps the id as given, for matching; the copy shown to the user goes through
        // escape_controls, because the variable can hold any text.
        shown = escape_controls(word);
    }
    auto path = LogFile::path_from_env(presentation_trace_spec, env);
    if (!path) return std::nullopt;
    // The last argument carries the chosen target, for example "target=auto " when the variable is
    // 1.
    auto file = LogFile::open(presentation_trace_spec, std::move(*path), now, err, "target=" + shown + " ");
    if (!file) return std::nullopt;
    return PresentationTraceLog(std::move(target), std::move(*file));
}

}  // namespace zorv_client
