// Where each frame's time goes: the per-pass timing sample, the frame timing
// meter behind the performance overlay and the "render_timing" lines, and
// the per-pass snapshot of the player's input, prediction and correction
// state that the frame phase log and the feel trace print.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "zorv_client/common/camera_mode.hpp"
#include "zorv_client/diag/net_timing.hpp"
#include "zorv_client/map/map_view.hpp"
#include "zorv_client/net/send_pacing.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"

namespace zorv_client {

// An applied update frame's report and the instant its frame arrived.
struct TimedUpdateReport {
    state::PresentationUpdateReport report;
    MonoInstant at;
};

struct FrameTimingSample {
    view3d::RenderStats render;
    map::MapRenderStats map;
    nanoseconds input{0}, network{0}, control{0}, scene{0}, overlay{0}, title{0}, present{0}, active{0};

    // Phases add; render statistics merge; map durations and counters add,
    // stopping at their largest values.
    void add_assign(const FrameTimingSample& other);
};

enum class MeterMode : std::uint8_t { overlay = 1, log = 2 };

// Averages frames over windows of 0.75 s.
class FrameTimingMeter {
public:
    static constexpr nanoseconds window{750'000'000};
    static constexpr std::string_view initial_overlay_text = "FPS --.-  ACT --.-  IDL --.-  SCN --.-  HUD --.-  PRE --.-";

    explicit FrameTimingMeter(MeterMode mode);

    MeterMode mode() const { return mode_; }
    // Present in overlay mode only.
    const std::optional<std::string>& overlay_text() const { return overlay_text_; }
    std::uint32_t frames_in_window() const { return frames_; }

    // Once per pass after presenting. Closing a window updates the overlay
    // text, or prints one "render_timing" line on `err` in log mode.
    void observe_frame(nanoseconds frame, const FrameTimingSample& sample, std::ostream& err);

private:
    void report(std::ostream& err);

    MeterMode mode_;
    std::optional<std::string> overlay_text_;
    nanoseconds elapsed_{0};
    nanoseconds max_frame_{0};
    FrameTimingSample accumulated_;
    std::uint32_t frames_ = 0;
};

// The performance overlay key: an overlay meter goes away; otherwise (none,
// or a log meter) a fresh overlay meter takes the slot.
void toggle_perf_overlay(std::optional<FrameTimingMeter>& meter);

// The player's input, prediction and correction state of one pass.
struct OwnshipFeelSnapshot {
    std::uint32_t local_input_next_seq = 0;
    std::optional<std::uint32_t> local_input_ack_seq;
    std::uint32_t local_inputs_pending = 0;
    std::uint32_t local_prediction_dropped = 0;
    std::optional<nanoseconds> oldest_unacked_input_age;
    std::optional<nanoseconds> latest_ack_age;
    std::optional<nanoseconds> latest_ack_rtt;
    state::LocalOwnshipPresentationStatus ownship;
    std::optional<nanoseconds> current_sampled_input_age;
    std::optional<nanoseconds> last_control_sent_age;
    std::optional<nanoseconds> control_sent_interval;
    state::LocalCorrectionStats correction;
};

// What the frame loop knows about its controls when it builds the snapshot.
struct ControlTiming {
    std::uint32_t input_next_seq = 1;
    std::optional<MonoInstant> sampled_controls_at;  // this pass's, if it produced controls
    std::optional<MonoInstant> last_control_sent_at;
    std::optional<nanoseconds> control_sent_interval;
};

// Fills the snapshot from the client state and the acknowledgement tracker
// at `now`; the tracker's oldest unacknowledged age is read at
// `tracker_read_at`, just before `now`.
OwnshipFeelSnapshot ownship_feel_snapshot(const state::ClientState& state,
                                          const net::LocalInputAckTimingTracker& tracker,
                                          const ControlTiming& controls, MonoInstant tracker_read_at, MonoInstant now);

}  // namespace zorv_client
