// The frame phase log ("frame_phase" lines, switched on by
// ZORV_FRAME_PHASE_LOG): one line per pass with its timings, network
// counters, the player's input and correction state, the scene load and
// every renderer counter.
#pragma once

#include <optional>
#include <ostream>

#include "zorv_client/diag/frame_timing.hpp"
#include "zorv_client/diag/log_file.hpp"

namespace zorv_client {

inline constexpr LogFileSpec frame_phase_log_spec{"frame_phase_log", "ZORV_FRAME_PHASE_LOG",
                                                  "ZORV_FRAME_PHASE_LOG_PATH", "frame-phase.log"};

struct FramePhaseInputs {
    MonoInstant now;
    nanoseconds frame{0};
    const FrameTimingSample& sample;
    const FrameNetworkStats& network;
    const FrameServerUpdateTiming& server_updates;
    const state::PressureStats& pressure;
    bool view_is_map = false;
    std::uint8_t camera_mode = 0;
    std::uint32_t replicated_tick = 0;
    const OwnshipFeelSnapshot& snapshot;
    std::optional<std::uint32_t> presentation_delay_ms;
};

class FramePhaseLog {
public:
    explicit FramePhaseLog(LogFile file) : file_(std::move(file)) {}
    void observe_frame(const FramePhaseInputs& in, std::ostream& err);
    const LogFile& file() const { return file_; }

private:
    LogFile file_;
};

// The file starts with the header and `terrain_settings_line` (the
// renderer's terrain settings as it echoes them).
std::optional<FramePhaseLog> frame_phase_log_from_env(const Environment& env, MonoInstant now, std::ostream& err,
                                                      std::string_view terrain_settings_line);

}  // namespace zorv_client
