/*
 * Compares one pass's frame time, network gaps, input backlog and correction figures with fixed
 * thresholds and, when one is crossed, writes a single long line of key=value pairs. feel_triggers
 * evaluates the thresholds and returns the names that fired; observe_frame stops early on an empty
 * result, and otherwise builds the line in the log file's scratch buffer and passes it to
 * write_line. Both take the correction figures from the last report of the pass that carries a
 * correction, so the trigger names and the printed numbers describe the same event. Missing values
 * print as "none" instead of being dropped, which keeps the keys and their order the same on every
 * line.
 */
#include "zorv_client/diag/local_feel_trace.hpp"

#include <cstdlib>

namespace zorv_client {
namespace {

using namespace std::chrono_literals;
using presentation::LocalCorrectionReport;
using presentation::LocalCorrectionSample;

// Widens before taking the absolute value, because the smallest 32-bit number, -2147483648, has no
// positive counterpart in 32 bits; here it gives 2147483648.
std::int64_t magnitude(std::int32_t v) { return std::abs(static_cast<std::int64_t>(v)); }
// The state keeps some signed angles in unsigned fields; they print and
// compare as signed.
std::int32_t as_signed(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// Searches from the back, so with several corrections in one pass the last one wins. The pointer
// leads into the caller's reports and must not outlive them; null means that no report carried a
// correction.
const LocalCorrectionReport* chosen_report(std::span<const TimedUpdateReport> reports) {
    for (auto it = reports.rbegin(); it != reports.rend(); ++it)
        if (it->report.local_correction) return &*it->report.local_correction;
    return nullptr;
}

struct SampleMaxima {
    std::optional<nanoseconds> receive_gap;
    std::optional<nanoseconds> drain_gap;
    nanoseconds drain_delay{0};
};

// Summarises the samples into a fresh summary, so nothing carries over from an earlier pass. The
// two gaps may have no value and must be tested before they are compared, while the delay is a
// plain duration.
SampleMaxima maxima(std::span<const NetTimingTickSample> samples) {
    FrameServerUpdateTiming summary;
    frame_server_update_timing(summary, samples);
    return {summary.max_network_receive_gap, summary.max_main_drain_gap, summary.max_main_drain_delay};
}

// Uses commas without spaces, since a space separates the pairs of a trace line and would split
// the value in two.
std::string vec(const zorv_protocol::FixedVec3& v) {
    return std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z);
}

// Takes any type with pitch, roll and yaw, so controls, angular velocity and attitude share one
// layout. Further fields, such as the throttle, are appended by the caller.
template <class Angles>
std::string angles(const Angles& a) {
    return "pitch:" + std::to_string(a.pitch) + ",roll:" + std::to_string(a.roll) + ",yaw:" + std::to_string(a.yaw);
}

}  // namespace

std::string format_trace_status(const LocalCorrectionSample* s) {
    if (s == nullptr) return "spawned:none,fatal:none,crashed:none";
    auto bit = [](bool v) { return v ? "1" : "0"; };
    return std::string("spawned:") + bit(s->is_spawned) + ",fatal:" + bit(s->fatal) + ",crashed:" + bit(s->crashed);
}

std::string format_trace_basis_optional(const std::optional<zorv_protocol::AircraftOrientationBasis>& basis) {
    if (!basis) return "none";
    // Semicolons part the three vectors because each vector already has commas inside.
    return "right:" + vec(basis->right) + ";forward:" + vec(basis->forward) + ";up:" + vec(basis->up);
}

std::string feel_triggers(const FeelTraceInputs& in) {
    const LocalCorrectionReport* chosen = chosen_report(in.reports);
    const SampleMaxima m = maxima(in.samples);
    const state::LocalCorrectionStats& c = in.snapshot.correction;
    // Every condition is evaluated while this array is built, so a test for a value or a non-null
    // report has to stand before its dereference within the same entry. The two position triggers
    // exclude each other: an error of 3200 mm fires only the large one, 2000 mm only the medium
    // one, and 1499 mm neither. Angles are compared by magnitude, so a swing to either side
    // counts.
    const std::pair<const char*, bool> triggers[] = {
        {"frame_delta", in.frame >= 100ms},
        {"network_receive_gap", m.receive_gap && *m.receive_gap >= 100ms},
        {"main_drain_delay", m.drain_delay >= 30ms},
        {"update_drain", in.network.update_frames > 7},
        {"lifecycle_crash", in.network.lifecycle_crashes != 0},
        {"damage_burst", in.network.damage_signals >= 8},
        {"pending_inputs", in.snapshot.local_inputs_pending >= 16},
        {"oldest_unacked_input_age",
         in.snapshot.oldest_unacked_input_age && *in.snapshot.oldest_unacked_input_age >= 250ms},
        {"correction_offset_attitude", magnitude(as_signed(c.offset_attitude_mdeg)) >= 3000},
        {"correction_error_attitude", magnitude(c.error_attitude_mdeg) >= 3000},
        {"correction_error_pos_large", c.error_mm > 2999},
        {"correction_error_pos_medium", c.error_mm <= 2999 && c.error_mm > 1499},
        {"prediction_lead_attitude", magnitude(as_signed(c.lead_attitude_mdeg)) >= 10'000},
        {"local_attitude_delta", chosen && magnitude(as_signed(chosen->attitude_delta_mdeg)) >= 10'000},
        {"local_basis_delta", chosen && magnitude(as_signed(chosen->orientation_basis_delta_mdeg)) >= 10'000},
        {"local_semantic_reset", chosen && chosen->semantic_reset},
    };
    std::string fired;
    for (const auto& [name, on] : triggers) {
        if (!on) continue;
        // The separator goes in only once a name is present, and names keep the table's order: a
        // slow frame with a damage burst gives "frame_delta+damage_burst".
        if (!fired.empty()) fired += '+';
        fired += name;
    }
    return fired;
}

void LocalFeelTraceLog::observe_frame(const FeelTraceInputs& in, std::ostream& err) {
    // After a failed write the log stays silent, so the triggers are not even evaluated.
    if (file_.write_failed()) return;
    const std::string fired = feel_triggers(in);
    if (fired.empty()) return;
    // Repeats the search of chosen_report because the server tick of the enclosing report is
    // needed as well. The two searches must keep picking the same report; otherwise a line could
    // name a trigger whose figures it does not show.
    const LocalCorrectionReport* chosen = nullptr;
    std::optional<std::uint32_t> report_tick;
    for (auto it = in.reports.rbegin(); it != in.reports.rend() && chosen == nullptr; ++it) {
        if (it->report.local_correction) {
            chosen = &*it->report.local_correction;
            report_tick = it->report.server_tick;
        }
    }
    // The time comes from the last report of the pass, whether or not that one carries a
    // correction. With a correction at tick 10 followed by a plain report at tick 11, report_tick
    // is 10 while `t` belongs to the report of tick 11.
    const MonoInstant stamp = in.reports.empty() ? in.now : in.reports.back().at;
    const SampleMaxima m = maxima(in.samples);
    const OwnshipFeelSnapshot& s = in.snapshot;
    const state::LocalOwnshipPresentationStatus& o = s.ownship;
    const state::LocalCorrectionStats& c = s.correction;

    // This is the log's own buffer, and write_line recognises it and skips a copy. Nothing else
    // may call scratch() on this log until the line is written, as that would clear it.
    std::string& line = file_.scratch();
    line = "local_feel_trace";
    // The builder appends straight to `line` through a reference. Each pair begins with a space,
    // so the line's name has to be in place first.
    LineBuilder b(line);
    // Time counts from the opening of the file, and a stamp before the opening prints as 0.000.
    b.seconds("t", stamp - file_.opened_at())
        .text("trigger", fired)
        .text("view", in.view_is_map ? "map" : "3d")
        .text("camera", camera_mode_name(in.camera_mode))
        .uint("replicated_tick", in.replicated_tick)
        .uint("report_tick", report_tick)
        .server_text("local_aircraft", chosen ? std::string_view(chosen->aircraft_id) : std::string_view("-"));
    if (chosen) {
        b.uint("local_previous_tick", chosen->previous_tick)
            .uint("local_current_tick", chosen->current_tick)
            .uint("local_tick_gap", chosen->tick_gap)
            .decimal("local_raw_step_mm", chosen->raw_step_mm)
            .decimal("local_dead_reckon_error_mm", chosen->dead_reckon_error_mm)
            .decimal("local_velocity_delta_mmps", chosen->velocity_delta_mmps)
            .sint("local_attitude_delta_mdeg", as_signed(chosen->attitude_delta_mdeg))
            .sint("local_orientation_basis_delta_mdeg", as_signed(chosen->orientation_basis_delta_mdeg))
            .text("local_basis_present", std::string(chosen->previous_basis_present ? "1" : "0") + "/" +
                                             (chosen->current_basis_present ? "1" : "0"))
            .flag("local_semantic_reset", chosen->semantic_reset);
    } else {
        // Must list the same keys in the same order as the branch above; a field added there needs
        // its "none" here.
        for (const char* key : {"local_previous_tick", "local_current_tick", "local_tick_gap", "local_raw_step_mm",
                                "local_dead_reckon_error_mm", "local_velocity_delta_mmps", "local_attitude_delta_mdeg",
                                "local_orientation_basis_delta_mdeg"})
            b.none(key);
        b.text("local_basis_present", "none/none").none("local_semantic_reset");
    }
    // Optional values choose the overloads that print "none" when empty. Angles kept in unsigned
    // fields pass through as_signed first: a stored 4294962296 prints as -5000.
    b.uint("input_next_seq", s.local_input_next_seq)
        .uint("input_ack_seq", s.local_input_ack_seq)
        .uint("input_pending", s.local_inputs_pending)
        .uint("input_dropped", s.local_prediction_dropped)
        .ms("oldest_unacked_input_age_ms", s.oldest_unacked_input_age)
        .ms("latest_ack_age_ms", s.latest_ack_age)
        .ms("latest_ack_rtt_ms", s.latest_ack_rtt)
        .flag("free_running_ownship", o.free_running_ownship)
        .text("ownship_pose_source", state::source_label(o.pose_source))
        .uint("ownship_pending_sent_inputs", o.pending_sent_inputs)
        .uint("ownship_latest_sent_seq", o.latest_sent_seq)
        .uint("ownship_latest_acked_seq", o.latest_acked_seq)
        .uint("ownship_tail_lead_ms", o.tail_lead_ms)
        .uint("ownship_tail_steps", o.tail_steps)
        .flag("ownship_tail_capped", o.tail_capped)
        .uint("ownship_authoritative_pose_age_ms", o.authoritative_pose_age_ms)
        .uint("ownship_visual_pose_age_ms", o.visual_pose_age_ms)
        .uint("ownship_frames_since_pose_changed", o.frames_since_pose_changed)
        .uint("ownship_visual_delta_pos_mm", o.visual_delta_pos_mm)
        .sint("ownship_visual_delta_attitude_mdeg", o.visual_delta_attitude_mdeg)
        .ms("current_sampled_input_age_ms", s.current_sampled_input_age)
        .ms("last_control_sent_age_ms", s.last_control_sent_age)
        .ms("control_sent_interval_ms", s.control_sent_interval)
        .flag("correction_enabled", c.enabled)
        .flag("correction_active", c.active)
        .uint("correction_started", c.started)
        .uint("correction_snapped", c.snapped)
        .uint("correction_ack_trimmed", c.ack_trimmed)
        .uint("correction_offset_mm", c.offset_mm)
        .sint("correction_offset_attitude_mdeg", as_signed(c.offset_attitude_mdeg))
        .uint("correction_remaining_ms", c.remaining_ms)
        .uint("correction_blend_ms", c.blend_ms)
        .uint("correction_error_mm", c.error_mm)
        .sint("correction_error_attitude_mdeg", c.error_attitude_mdeg)
        .uint("prediction_lead_mm", c.lead_mm)
        .sint("prediction_lead_attitude_mdeg", as_signed(c.lead_attitude_mdeg))
        .ms("frame_delta_ms", in.frame)
        .ms("network_ms", in.network_time)
        .uint("net_tick_samples", in.samples.size())
        .ms("max_network_receive_gap_ms", m.receive_gap)
        .ms("max_main_drain_gap_ms", m.drain_gap)
        .ms("max_main_drain_delay_ms", m.drain_delay);
    // The update frames, lifecycle crashes and damage signals printed here are the counts that
    // feel_triggers tests, so a line shows how far past its threshold the pass went.
    const FrameNetworkStats& n = in.network;
    b.uint("update_frames_drained", n.update_frames)
        .uint("ownship_movement_updates_coalesced", n.ownship_movement_updates_coalesced)
        .uint("tick_frames_drained", n.tick_frames)
        .uint("snapshot_frames_drained", n.snapshot_frames)
        .uint("reliable_frames_drained", n.reliable_frames)
        .uint("authoritative_events", n.authoritative_events)
        .uint("lifecycle_signals", n.lifecycle_signals)
        .uint("combat_signals", n.combat_signals)
        .uint("lifecycle_crashes", n.lifecycle_crashes)
        .uint("damage_signals", n.damage_signals);

    // Both pointers are null together when no correction was chosen, so the helpers below need
    // only test the sample they are given.
    const LocalCorrectionSample* prev = chosen ? &chosen->previous : nullptr;
    const LocalCorrectionSample* curr = chosen ? &chosen->current : nullptr;
    b.text("prev_status", format_trace_status(prev)).text("current_status", format_trace_status(curr));
    auto agl = [&](const char* key, const LocalCorrectionSample* x) {
        if (x) b.sint(key, x->height_above_ground_mm);
        else b.none(key);
    };
    agl("prev_agl_mm", prev);
    agl("current_agl_mm", curr);
    // The mask prints as a decimal number: bits 0 and 2 set read as 5.
    auto probe = [&](const char* key, const LocalCorrectionSample* x) {
        if (x) b.uint(key, x->ground_contact_probe_mask);
        else b.none(key);
    };
    probe("prev_probe_mask", prev);
    probe("current_probe_mask", curr);
    // Keeps both parts in the value even without a sample, so a reader can split it the same way
    // in either case.
    auto engine = [&](const char* key, const LocalCorrectionSample* x) {
        b.text(key, x ? std::string("ignition:") + (x->ignition_on ? "1" : "0") + ",spool:" +
                            std::to_string(x->engine_spool_power_milli)
                      : std::string("ignition:none,spool:none"));
    };
    engine("prev_engine", prev);
    engine("current_engine", curr);
    auto controls = [&](const char* key, const LocalCorrectionSample* x) {
        b.text(key, x ? angles(x->controls) + ",throttle:" + std::to_string(x->controls.throttle)
                      : std::string("pitch:none,roll:none,yaw:none,throttle:none"));
    };
    controls("prev_controls", prev);
    controls("current_controls", curr);
    // The member pointer picks which vector of the sample to print. Inside this helper `m` is that
    // pointer and hides the sample maxima of the same name outside.
    auto vector = [&](const char* key, const LocalCorrectionSample* x, zorv_protocol::FixedVec3 LocalCorrectionSample::*m) {
        b.text(key, x ? vec(x->*m) : std::string("none"));
    };
    vector("prev_pos", prev, &LocalCorrectionSample::position);
    vector("current_pos", curr, &LocalCorrectionSample::position);
    vector("prev_vel", prev, &LocalCorrectionSample::linear_velocity);
    vector("current_vel", curr, &LocalCorrectionSample::linear_velocity);
    b.text("prev_ang", prev ? angles(prev->angular_velocity) : std::string("none"))
        .text("current_ang", curr ? angles(curr->angular_velocity) : std::string("none"))
        .text("prev_att", prev ? angles(prev->attitude) : std::string("none"))
        .text("current_att", curr ? angles(curr->attitude) : std::string("none"));
    // Whether a basis exists is recorded in the report, not in the sample, so a sample alone is
    // not enough: with its flag unset the value prints as "none" even though the sample has an
    // orientation_basis field.
    auto basis = [&](const LocalCorrectionSample* x, bool present) {
        return format_trace_basis_optional(x && present ? std::optional(x->orientation_basis) : std::nullopt);
    };
    // The test of `chosen` guards the read of the flag, which is evaluated before the helper can
    // look at its null sample.
    b.text("prev_basis", basis(prev, chosen && chosen->previous_basis_present))
        .text("current_basis", basis(curr, chosen && chosen->current_basis_present));
    // Should this write fail, write_line reports it on `err` and sets the flag that the check at
    // the top of this method reads on the next pass.
    file_.write_line(line, err);
}

std::optional<LocalFeelTraceLog> local_feel_trace_from_env(const Environment& env, MonoInstant now,
                                                           std::ostream& err) {
    // Gives nothing when the switch is off, when no path can be worked out or when opening fails.
    // The file is moved into the trace because a LogFile cannot be copied.
    auto file = LogFile::from_env(local_feel_trace_spec, env, now, err);
    if (!file) return std::nullopt;
    return LocalFeelTraceLog(std::move(*file));
}

}  // namespace zorv_client
