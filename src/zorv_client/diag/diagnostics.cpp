/*
 * Creates the optional diagnostics during start-up and passes each frame's measurements to those
 * that exist. The `s` hooks fill the members from the environment, and the `p` hooks then run at
 * set points of a pass, test for presence and forward their arguments with the shared error
 * stream. `sample` and `snapshot` are filled from outside between the hooks, so a hook that reads
 * them depends on the caller having done so first.
 */
#include "zorv_client/diag/diagnostics.hpp"

namespace zorv_client {

// Mode `off` matches neither test and leaves `meter` empty, in which case `overlay_text` returns
// null.
void Diagnostics::s2_meter_and_health(config::RenderTiming mode, const Environment& env, MonoInstant now) {
    if (mode == config::RenderTiming::overlay) meter.emplace(MeterMode::overlay);
    if (mode == config::RenderTiming::log) meter.emplace(MeterMode::log);
    health = client_health_probe_from_env(env, now, err_);
}

void Diagnostics::s3_logs(const Environment& env, MonoInstant now, state::ClientState& state,
                          std::string_view terrain_settings_line, render_target::RenderTarget target) {
    presentation = presentation_log_from_env(env, now, err_);
    presentation_trace = presentation_trace_from_env(env, now, err_);
    // The target belongs to the trace just created, so this has to follow its creation. Without a
    // trace the state is left as it was.
    if (presentation_trace) state.set_presentation_trace_target(presentation_trace->target());
    feel_trace = local_feel_trace_from_env(env, now, err_);
    frame_phase = frame_phase_log_from_env(env, now, err_, terrain_settings_line);
    combat_cues = combat_cue_log_from_env(env, now, err_);
    frame_dump = frame_dump_hook_from_env(env, target, err_);
}

void Diagnostics::s4_gun_timing(const Environment& env, MonoInstant now, const PassView& view) {
    gun = gun_timing_probe_from_env(env, now, err_);
    // Gives the probe a first camera view before `p3_player_actions` supplies one per pass.
    if (gun) gun->observe_camera(now, view.probe(), err_);
}

void Diagnostics::p2_after_network(const PassNetworkView& net, nanoseconds dt) {
    if (presentation)
        presentation->observe_render_frame_updates(net.update_reports, dt, net.stats, net.network_time, err_);
    // None of the `s` hooks fills `net_timing`; this line does something once the owner has set
    // that public member. It reads the tick samples, while the presentation log above reads the
    // update reports.
    if (net_timing) net_timing->observe_render_frame_ticks(net.samples, dt, net.stats, net.network_time, err_);
}

void Diagnostics::p3_player_actions(MonoInstant pass_start, const PassView& view, bool overlay_requested) {
    if (gun) gun->observe_camera(pass_start, view.probe(), err_);
    // Hands over the optional itself, so the key also works while no meter exists.
    // `p9_after_present` tests `meter` again, so what the toggle leaves there decides whether this
    // pass is metered.
    if (overlay_requested) toggle_perf_overlay(meter);
}

void Diagnostics::p4_controls(MonoInstant pass_start, const PassView& view, bool fire_primary,
                              const std::optional<zorv_protocol::ShotReport>& primary_report) {
    if (gun) gun->observe_control(pass_start, view.probe(), fire_primary, primary_report, err_);
}

void Diagnostics::p5_feel(const PassNetworkView& net, nanoseconds dt, const PassView& view, MonoInstant now) {
    // `snapshot` must have been built for this pass, which `wants_snapshot` tells the caller.
    // `p1_pass_start` resets `sample` but not `snapshot`, so a skipped build would log the values
    // of an earlier pass.
    if (!feel_trace) return;
    feel_trace->observe_frame({net.update_reports, net.samples, dt, net.stats, net.network_time, view.map_shown,
                               view.camera_mode, view.replicated_tick, snapshot, now},
                              err_);
}

void Diagnostics::p6_presentation_trace(const presentation::RemotePresentationTraceReport* report, MonoInstant now,
                                        nanoseconds dt, std::span<const NetTimingTickSample> samples) {
    if (!presentation_trace) return;
    // The samples are summarised after the presence test, so a run without the trace does not pay
    // for it. Of the summary, the trace takes just the largest receive gap.
    FrameServerUpdateTiming summary;
    frame_server_update_timing(summary, samples);
    presentation_trace->observe_frame(report, now, dt, summary.max_network_receive_gap, err_);
}

void Diagnostics::p8_frame_dump(const platform::GameWindow& window, std::uint64_t pass_index,
                                render_target::RenderTarget target) {
    if (frame_dump) frame_dump->capture(window, pass_index, target, err_);
}

void Diagnostics::p9_after_present(MonoInstant presented_at, nanoseconds dt, const PassView& view,
                                   const FrameNetworkStats& stats, std::span<const NetTimingTickSample> samples,
                                   const state::PressureStats& pressure,
                                   std::optional<std::uint32_t> presentation_delay_ms) {
    // Needs no presence test, as this log is not optional. It runs even in a pass without a
    // message, so an ended second need not wait for the next message to be summed up.
    reliable_downlink.flush(presented_at, err_);
    // The observers from here on read the same `sample`, so it has to be complete, presenting
    // included, before this hook is called.
    if (gun) gun->observe_frame(presented_at, dt, sample, view.probe(), err_);
    if (meter) meter->observe_frame(dt, sample, err_);
    if (health) health->observe_frame(presented_at, dt, sample, stats, pressure, view.probe(), err_);
    if (frame_phase) {
        // Worked out again because the summary in `p6_presentation_trace` is local to that hook.
        // The two agree as long as the caller passes both the same samples.
        FrameServerUpdateTiming summary;
        frame_server_update_timing(summary, samples);
        frame_phase->observe_frame({presented_at, dt, sample, stats, summary, pressure, view.map_shown,
                                    view.camera_mode, view.replicated_tick, snapshot, presentation_delay_ms},
                                   err_);
    }
}

}  // namespace zorv_client
