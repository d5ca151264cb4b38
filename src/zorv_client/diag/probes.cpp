/*
 * Gathers per-frame timings and counters into short windows and writes them, with single events,
 * as text lines to the given stream. The gun probe reports view changes, trigger changes and shots
 * as they happen, and adds a summary after at least 750 ms of frames. The health probe reports
 * each stalled frame at once and a summary after at least one second. Windows are measured by
 * adding up frame times, not by reading the clock, and closing one clears its sums. Both probes
 * exist only when their environment variable is truthy.
 */
#include "zorv_client/diag/probes.hpp"

#include <algorithm>
#include <limits>

#include "zorv_client/common/env_flags.hpp"
#include "zorv_client/diag/log_file.hpp"

namespace zorv_client {
namespace {

using namespace std::chrono_literals;
using view3d::RenderLane;
using view3d::lane_index;

// Stopping at the maximum also protects frames_, where a wrap to 0 would be taken for the start of
// a new window.
void bump(std::uint32_t& counter) {
    if (counter != std::numeric_limits<std::uint32_t>::max()) ++counter;
}

// A tick that went back gives 0: from 100 to 90 would otherwise wrap to 4294967286.
std::uint32_t tick_delta(std::uint32_t now, std::uint32_t start) { return now > start ? now - start : 0; }

// Elapsed seconds in single precision, never below the smallest step.
float window_seconds(nanoseconds elapsed) { return std::max(milliseconds_f32(elapsed) / 1000.0f, 1.1920929e-7f); }

// Appends the time, view and camera shared by the records. The caller has already put the record
// name in the line, and the returned builder lets it chain its own fields.
LineBuilder& where(LineBuilder& b, nanoseconds t, const ProbeView& v) {
    return b.seconds("t", t).text("view", v.view_is_map ? "map" : "3d").text("camera", camera_mode_name(v.camera_mode));
}

// Zero frames returns the total unchanged, which avoids dividing by zero. The division is in whole
// nanoseconds, so 100 ns over 3 frames gives 33 ns.
nanoseconds per_frame(nanoseconds total, std::uint32_t frames) { return frames == 0 ? total : total / frames; }

}  // namespace

void GunTimingProbe::observe_camera(MonoInstant at, const ProbeView& view, std::ostream& err) {
    const std::pair<bool, std::uint8_t> seen{view.view_is_map, view.camera_mode};
    // View and camera are compared as a pair, so a change in either writes one line, and calls
    // with the same pair write nothing.
    if (last_view_ == seen) return;
    last_view_ = seen;
    std::string line = "gun_timing_event kind=camera";
    LineBuilder b(line);
    where(b, at - start_, view).uint("local_tick", view.local_tick).uint("replicated_tick", view.replicated_tick);
    err << line << '\n';
}

// Counts every control step into the window that observe_frame later closes, and writes lines just
// for a trigger change or a shot. One call can write both, the trigger line first.
void GunTimingProbe::observe_control(MonoInstant at, const ProbeView& view, bool primary_held,
                                     const std::optional<zorv_protocol::ShotReport>& report, std::ostream& err) {
    bump(controls_);
    if (primary_held) bump(held_controls_);
    // Compared with the stored state, so holding the trigger for 50 steps gives one "down" line
    // while held_controls_ rises by 50.
    if (primary_held != primary_held_) {
        primary_held_ = primary_held;
        std::string line = "gun_timing_event kind=primary_hold";
        LineBuilder b(line);
        b.text("state", primary_held ? "down" : "up");
        where(b, at - start_, view).uint("local_tick", view.local_tick).uint("replicated_tick", view.replicated_tick);
        err << line << '\n';
    }
    // No report means no shot was made in this step, so the shot count and the last_fire_ values
    // stay as they are.
    if (!report) return;
    bump(primary_shots_);
    std::optional<nanoseconds> wall_gap;
    // The first shot has no gap at all, which differs from a gap of 0. A time that is not later
    // than the last shot gives 0 instead of a negative duration.
    if (last_fire_at_) wall_gap = at > *last_fire_at_ ? at - *last_fire_at_ : 0ns;
    std::optional<std::uint32_t> local_gap;
    if (last_fire_local_tick_) local_gap = tick_delta(view.local_tick, *last_fire_local_tick_);
    std::optional<std::uint32_t> reference_gap;
    if (last_fire_reference_tick_) reference_gap = tick_delta(report->reference_tick, *last_fire_reference_tick_);
    // The last shot is replaced after all three gaps are taken. These values are not cleared with
    // the window, so gaps also span its edge: reference ticks 120 and 126 give 6 even when a
    // summary falls between them.
    last_fire_at_ = at;
    last_fire_local_tick_ = view.local_tick;
    last_fire_reference_tick_ = report->reference_tick;
    std::string line = "gun_timing_event kind=primary_fire";
    LineBuilder b(line);
    where(b, at - start_, view)
        .uint("local_tick", view.local_tick)
        .uint("reference_tick", report->reference_tick)
        .uint("replicated_tick", view.replicated_tick)
        .uint("client_shot_id", report->client_shot_id)
        .ms("wall_gap_ms", wall_gap)
        .uint("local_tick_gap", local_gap)
        .uint("reference_tick_gap", reference_gap);
    err << line << '\n';
}

// Adds one frame to the window and, once it is long enough, writes the summary. The control and
// shot counts in it come from observe_control, so controls seen before this call belong to the
// window it closes.
void GunTimingProbe::observe_frame(MonoInstant now, nanoseconds frame, const FrameTimingSample& sample,
                                   const ProbeView& view, std::ostream& err) {
    // The first frame of a window sets the ticks that the deltas in the summary are measured from.
    if (frames_ == 0) {
        window_start_local_tick_ = view.local_tick;
        window_start_replicated_tick_ = view.replicated_tick;
    }
    elapsed_ += frame;
    frame_sum_ += frame;
    bump(frames_);
    active_ += sample.active;
    scene_ += sample.scene;
    overlay_ += sample.overlay;
    present_ += sample.present;
    max_frame_ = std::max(max_frame_, frame);
    // Frames of 16 ms close the window at the 47th, as 46 add up to 736 ms and 47 to 752 ms. The
    // rate is then 47 / 0.752, or 62.5 frames a second.
    if (elapsed_ < 750ms) return;

    // Rates divide by the time actually gathered, not by a nominal 750 ms, so a long last frame
    // does not inflate them.
    const float s = window_seconds(elapsed_);
    const float n = static_cast<float>(frames_);
    std::string line = "gun_timing_sample";
    LineBuilder b(line);
    where(b, now - start_, view)
        .uint("frames", frames_)
        .decimal("fps", static_cast<double>(n / s))
        .uint("controls", controls_)
        .uint("held_controls", held_controls_)
        .uint("primary_shots", primary_shots_)
        .decimal("shots_per_sec", static_cast<double>(static_cast<float>(primary_shots_) / s), 2)
        .uint("local_tick_delta", tick_delta(view.local_tick, window_start_local_tick_))
        .uint("replicated_tick_delta", tick_delta(view.replicated_tick, window_start_replicated_tick_))
        .ms("avg_frame_ms", per_frame(frame_sum_, frames_))
        .ms("max_frame_ms", max_frame_)
        .ms("active_ms", per_frame(active_, frames_))
        .ms("scene_ms", per_frame(scene_, frames_))
        .ms("overlay_ms", per_frame(overlay_, frames_))
        .ms("present_ms", per_frame(present_, frames_));
    err << line << '\n';
    // Cleared after the line is written, since the line reads them. The trigger state, the last
    // view and the last shot are kept, because they describe changes that cross windows.
    elapsed_ = frame_sum_ = active_ = scene_ = overlay_ = present_ = max_frame_ = 0ns;
    frames_ = controls_ = held_controls_ = primary_shots_ = 0;
    window_start_local_tick_ = view.local_tick;
    window_start_replicated_tick_ = view.replicated_tick;
}

// Checks the single frame for a stall first, then adds it to the window and writes the summary
// when the window is full. A stalled frame is still part of the averages, so a frame of 1.2 s
// writes both lines.
void ClientHealthProbe::observe_frame(MonoInstant now, nanoseconds frame, const FrameTimingSample& sample,
                                      const FrameNetworkStats& network, const state::PressureStats& pressure,
                                      const ProbeView& view, std::ostream& err) {
    if (frames_ == 0) {
        window_start_local_tick_ = view.local_tick;
        window_start_replicated_tick_ = view.replicated_tick;
    }
    // One list of keys serves the stall line, the latest values and the maxima. The summary pairs
    // latest and maximum by index, which holds because both come from this list.
    const auto pressure_fields = [](const state::PressureStats& p) {
        return std::array<std::pair<std::string_view, std::uint32_t>, 7>{{{"aircraft", p.aircraft},
                                                                            {"smoke_aircraft", p.smoke_aircraft},
                                                                            {"crashed_aircraft", p.crashed_aircraft},
                                                                            {"smoke_puffs", p.smoke_puffs},
                                                                            {"crash_plumes", p.crash_plumes},
                                                                            {"projectiles", p.projectiles},
                                                                            {"bomb_decals", p.bomb_decals}}};
    };
    // Either time alone is enough to report a stall. The line shows this frame's own figures and
    // not window averages, so it can be read without the summary.
    if (frame >= 500ms || sample.active >= 500ms) {
        std::string line = "client_health_event kind=stall";
        LineBuilder b(line);
        where(b, now - start_, view)
            .uint("local_tick", view.local_tick)
            .uint("replicated_tick", view.replicated_tick)
            .ms("frame_ms", frame)
            .ms("active_ms", sample.active)
            .ms("input_ms", sample.input)
            .ms("network_ms", sample.network)
            .ms("control_ms", sample.control)
            .ms("scene_ms", sample.scene)
            .decimal("smoke_ms",
                     static_cast<double>(sample.render.phase_time[lane_index(RenderLane::Smoke)].milliseconds()))
            .ms("title_ms", sample.title)
            .ms("present_ms", sample.present);
        for (const auto& [key, value] : pressure_fields(pressure)) b.uint(key, value);
        b.uint("reliable_frames", network.reliable_frames)
            .uint("update_frames", network.update_frames)
            .uint("tick_frames", network.tick_frames)
            .uint("authoritative_events", network.authoritative_events)
            .uint("lifecycle_signals", network.lifecycle_signals)
            .uint("combat_signals", network.combat_signals)
            .uint("lifecycle_crashes", network.lifecycle_crashes)
            .uint("damage_signals", network.damage_signals);
        err << line << '\n';
    }

    elapsed_ += frame;
    frame_sum_ += frame;
    bump(frames_);
    max_frame_ = std::max(max_frame_, frame);
    // The phase times are summed here and divided by the frame count when the summary is written.
    accumulated_.add_assign(sample);
    // Each counter is paired with its sum in the window. A counter left out of this list would
    // stay at 0 in the summary, so a new field in the stats needs a row here too.
    for (auto [sum, value] : {std::pair{&network_.reliable_frames, network.reliable_frames},
                              {&network_.update_frames, network.update_frames},
                              {&network_.ownship_movement_updates_coalesced, network.ownship_movement_updates_coalesced},
                              {&network_.local_control_frames, network.local_control_frames},
                              {&network_.snapshot_frames, network.snapshot_frames},
                              {&network_.tick_frames, network.tick_frames},
                              {&network_.authoritative_events, network.authoritative_events},
                              {&network_.identity_signals, network.identity_signals},
                              {&network_.lifecycle_signals, network.lifecycle_signals},
                              {&network_.combat_signals, network.combat_signals},
                              {&network_.lifecycle_crashes, network.lifecycle_crashes},
                              {&network_.damage_signals, network.damage_signals}})
        add_saturating(*sum, value);
    latest_pressure_ = pressure;
    // Each maximum is kept on its own, so the max_ values in a line may come from different
    // frames: 5 projectiles in one and 40 puffs in another show up together.
    for (auto [max, value] : {std::pair{&max_pressure_.aircraft, pressure.aircraft},
                              {&max_pressure_.smoke_aircraft, pressure.smoke_aircraft},
                              {&max_pressure_.crashed_aircraft, pressure.crashed_aircraft},
                              {&max_pressure_.smoke_puffs, pressure.smoke_puffs},
                              {&max_pressure_.crash_plumes, pressure.crash_plumes},
                              {&max_pressure_.projectiles, pressure.projectiles},
                              {&max_pressure_.bomb_decals, pressure.bomb_decals}})
        *max = std::max(*max, value);
    // Frames of 16 ms close this window at the 63rd, with 1008 ms gathered after 992 ms at the
    // 62nd.
    if (elapsed_ < 1s) return;

    const float s = window_seconds(elapsed_);
    const float n = static_cast<float>(frames_);
    const FrameTimingSample& a = accumulated_;
    std::string line = "client_health_sample";
    LineBuilder b(line);
    where(b, now - start_, view)
        .uint("frames", frames_)
        .decimal("fps", static_cast<double>(n / s))
        .uint("local_tick", view.local_tick)
        .uint("replicated_tick", view.replicated_tick)
        .uint("local_tick_delta", tick_delta(view.local_tick, window_start_local_tick_))
        .uint("replicated_tick_delta", tick_delta(view.replicated_tick, window_start_replicated_tick_))
        .ms("avg_frame_ms", per_frame(frame_sum_, frames_))
        .ms("max_frame_ms", max_frame_)
        .ms("active_ms", per_frame(a.active, frames_))
        .ms("input_ms", per_frame(a.input, frames_))
        .ms("network_ms", per_frame(a.network, frames_))
        .ms("control_ms", per_frame(a.control, frames_))
        .ms("scene_ms", per_frame(a.scene, frames_))
        .decimal("smoke_ms",
                 static_cast<double>(a.render.phase_time[lane_index(RenderLane::Smoke)].milliseconds() / n))
        .ms("title_ms", per_frame(a.title, frames_))
        .ms("present_ms", per_frame(a.present, frames_));
    const auto latest = pressure_fields(latest_pressure_);
    const auto largest = pressure_fields(max_pressure_);
    // Each key appears twice in a row, as in projectiles and max_projectiles: the last frame's
    // value, then the largest in the window.
    for (std::size_t i = 0; i < latest.size(); ++i)
        b.uint(latest[i].first, latest[i].second).uint("max_" + std::string(latest[i].first), largest[i].second);
    // Network counters are totals for the window, unlike the times above and the smoke figures
    // below, which are averages per frame.
    b.uint("reliable_frames", network_.reliable_frames)
        .uint("update_frames", network_.update_frames)
        .uint("snapshot_frames", network_.snapshot_frames)
        .uint("tick_frames", network_.tick_frames)
        .uint("authoritative_events", network_.authoritative_events)
        .uint("identity_signals", network_.identity_signals)
        .uint("lifecycle_signals", network_.lifecycle_signals)
        .uint("combat_signals", network_.combat_signals)
        .uint("lifecycle_crashes", network_.lifecycle_crashes)
        .uint("damage_signals", network_.damage_signals);
    const std::size_t smoke = lane_index(RenderLane::Smoke);
    // Divides as floating point, so small counts keep their fraction: 63 blits over 126 frames
    // gives 0.5. The frame count is at least 1 here, as this frame has already been added.
    const auto avg = [&](std::uint32_t v) { return static_cast<double>(static_cast<float>(v) / n); };
    b.decimal("blit_smoke", avg(a.render.blits_by_phase[smoke]))
        .decimal("smoke_depth_spans", avg(a.render.depth_spans_by_phase[smoke]))
        .decimal("smoke_depth_pixel_tests", avg(a.render.depth_pixel_tests_by_phase[smoke]))
        .decimal("smoke_depth_pixel_writes", avg(a.render.depth_pixel_writes_by_phase[smoke]));
    err << line << '\n';
    // The latest pressure is not cleared, because the next frame overwrites it before it is read
    // again. The maxima must be, or one peak would show in every later summary.
    elapsed_ = frame_sum_ = max_frame_ = 0ns;
    accumulated_ = FrameTimingSample{};
    network_ = FrameNetworkStats{};
    max_pressure_ = state::PressureStats{};
    frames_ = 0;
}

// The probe takes now as its start, so t in its lines counts from this call. The line announcing
// it is written only when the probe is switched on.
std::optional<GunTimingProbe> gun_timing_probe_from_env(const Environment& env, MonoInstant now, std::ostream& err) {
    if (!truthy_env_value(env.text("ZORV_GUN_TIMING_LOG"))) return std::nullopt;
    err << "gun_timing enabled=1 env=ZORV_GUN_TIMING_LOG\n";
    return GunTimingProbe(now);
}

// Has its own switch, so the health probe can run with or without the gun probe.
std::optional<ClientHealthProbe> client_health_probe_from_env(const Environment& env, MonoInstant now,
                                                              std::ostream& err) {
    if (!truthy_env_value(env.text("ZORV_CLIENT_HEALTH_LOG"))) return std::nullopt;
    err << "client_health enabled=1 env=ZORV_CLIENT_HEALTH_LOG\n";
    return ClientHealthProbe(now);
}

}  // namespace zorv_client
