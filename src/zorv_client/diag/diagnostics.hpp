// The opt-in diagnostics of a run and the hooks at which the start-up and
// the frame loop create and feed them (the start-up's first hook, the render
// timing mode and its "renderer_timing_mode=" line, is the display's
// `render_timing_mode`). Each diagnostic is optional; a hook
// whose diagnostic is absent only tests for it, and no hook changes the
// game's state.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string_view>

#include "zorv_client/config/render_options.hpp"
#include "zorv_client/diag/combat_cue_log.hpp"
#include "zorv_client/diag/frame_dump.hpp"
#include "zorv_client/diag/frame_phase_log.hpp"
#include "zorv_client/diag/frame_timing.hpp"
#include "zorv_client/diag/local_feel_trace.hpp"
#include "zorv_client/diag/net_timing_log.hpp"
#include "zorv_client/diag/presentation_log.hpp"
#include "zorv_client/diag/probes.hpp"
#include "zorv_client/diag/reliable_downlink_log.hpp"

namespace zorv_client {

// What a pass's hooks need to know about the view and the ticks.
struct PassView {
    bool map_shown = false;
    std::uint8_t camera_mode = 0;
    std::uint32_t local_tick = 1;       // the next input sequence
    std::uint32_t replicated_tick = 0;  // the client state's tick
    ProbeView probe() const { return {map_shown, camera_mode, local_tick, replicated_tick}; }
};

// The pass's network results that several hooks read.
struct PassNetworkView {
    std::span<const TimedUpdateReport> update_reports;
    std::span<const NetTimingTickSample> samples;
    const FrameNetworkStats& stats;
    nanoseconds network_time{0};
};

class Diagnostics {
public:
    explicit Diagnostics(std::ostream& err) : err_(err) {}

    std::optional<FrameTimingMeter> meter;
    std::optional<ClientHealthProbe> health;
    std::optional<NetTimingLog> net_timing;
    std::optional<PresentationLog> presentation;
    std::optional<PresentationTraceLog> presentation_trace;
    std::optional<LocalFeelTraceLog> feel_trace;
    std::optional<FramePhaseLog> frame_phase;
    std::optional<CombatCueLog> combat_cues;
    std::optional<FrameDumpHook> frame_dump;
    std::optional<GunTimingProbe> gun;
    // Always on: the line of each reliable message, bounded in rate.
    ReliableDownlinkLog reliable_downlink;

    // The pass's timing sample, zeroed at P1 and filled by the frame loop.
    FrameTimingSample sample;
    OwnshipFeelSnapshot snapshot;

    // S2: the meter for the mode, then the client health probe.
    void s2_meter_and_health(config::RenderTiming mode, const Environment& env, MonoInstant now);
    // S3: presentation log and trace (the trace target goes to the client
    // state), feel trace, frame phase log, combat cue log and frame dumps.
    void s3_logs(const Environment& env, MonoInstant now, state::ClientState& state,
                 std::string_view terrain_settings_line, render_target::RenderTarget target);
    // S4: the gun timing probe and its first camera observation.
    void s4_gun_timing(const Environment& env, MonoInstant now, const PassView& view);

    // P1: a fresh sample for the pass.
    void p1_pass_start() { sample = FrameTimingSample{}; }
    // Step 8, before P2: the combat sound cues the pass hands to the audio,
    // at the client state's tick.
    void combat_cues_played(std::span<const state::CombatFeedbackCue> cues, std::uint32_t tick, MonoInstant now) {
        if (combat_cues && !cues.empty()) combat_cues->observe_cues(cues, tick, now, err_);
    }
    // P2: after the network phase: the presentation log, then the network
    // timing log.
    void p2_after_network(const PassNetworkView& net, nanoseconds dt);
    // P3: player actions; toggles the overlay on its key.
    void p3_player_actions(MonoInstant pass_start, const PassView& view, bool overlay_requested);
    // P4: control sends.
    void p4_controls(MonoInstant pass_start, const PassView& view, bool fire_primary,
                     const std::optional<zorv_protocol::ShotReport>& primary_report);
    // Whether P5 must build the snapshot (a log reads it).
    bool wants_snapshot() const { return feel_trace.has_value() || frame_phase.has_value(); }
    // P5: after the engine sounds, with the snapshot built by the caller.
    void p5_feel(const PassNetworkView& net, nanoseconds dt, const PassView& view, MonoInstant now);
    // P6: remote presentation.
    void p6_presentation_trace(const presentation::RemotePresentationTraceReport* report, MonoInstant now,
                               nanoseconds dt, std::span<const NetTimingTickSample> samples);
    // P7: the performance overlay text handed to the frame's drawing.
    const std::optional<std::string>* overlay_text() const { return meter ? &meter->overlay_text() : nullptr; }
    // P8: before presenting.
    void p8_frame_dump(const platform::GameWindow& window, std::uint64_t pass_index,
                       render_target::RenderTarget target);
    // P9: after presenting, with the sample complete; the reliable
    // downlink's seconds that have ended are summed up.
    void p9_after_present(MonoInstant presented_at, nanoseconds dt, const PassView& view,
                          const FrameNetworkStats& stats, std::span<const NetTimingTickSample> samples,
                          const state::PressureStats& pressure, std::optional<std::uint32_t> presentation_delay_ms);

private:
    std::ostream& err_;
};

}  // namespace zorv_client
