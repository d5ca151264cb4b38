// The presentation log ("presentation_timing_tick" lines, switched on by
// ZORV_PRESENTATION_LOG): one line per applied update frame from its
// presentation report, bounded in rate; and the presentation trace ("presentation_trace"
// lines, switched on by ZORV_PRESENTATION_TRACE_AIRCRAFT): where the
// presentation put one remote aircraft, every pass.
#pragma once

#include <optional>
#include <ostream>
#include <span>

#include "zorv_client/diag/frame_timing.hpp"
#include "zorv_client/diag/log_file.hpp"
#include "zorv_client/state/presentation/presentation_model.hpp"

namespace zorv_client {

inline constexpr LogFileSpec presentation_log_spec{"presentation_log", "ZORV_PRESENTATION_LOG",
                                                   "ZORV_PRESENTATION_LOG_PATH", "presentation.log"};
inline constexpr LogFileSpec presentation_trace_spec{"presentation_trace", "ZORV_PRESENTATION_TRACE_AIRCRAFT",
                                                     "ZORV_PRESENTATION_TRACE_PATH", "presentation-trace.log"};

// $HOME/Library/Logs/Skarnveil/presentation.log, or none without HOME.
std::optional<std::filesystem::path> default_presentation_log_path(const Environment& env);

class PresentationLog {
public:
    explicit PresentationLog(LogFile file) : file_(std::move(file)) {}
    // One line per report, at most trace_lines_per_kind_per_second a second
    // (a server decides how many frames come); a second's reports left out
    // are summed up in a "log_lines_left_out" line before the next line.
    void observe_render_frame_updates(std::span<const TimedUpdateReport> reports, nanoseconds render_frame_delta,
                                      const FrameNetworkStats& stats, nanoseconds network_time, std::ostream& err);
    const LogFile& file() const { return file_; }

private:
    LogFile file_;
    LineRate rate_{trace_lines_per_kind_per_second};
};

class PresentationTraceLog {
public:
    PresentationTraceLog(presentation::PresentationTraceTarget target, LogFile file)
        : target_(std::move(target)), file_(std::move(file)) {}
    // Handed to the client state at start-up.
    const presentation::PresentationTraceTarget& target() const { return target_; }
    void observe_frame(const presentation::RemotePresentationTraceReport* report, MonoInstant now,
                       nanoseconds frame, std::optional<nanoseconds> max_network_receive_gap, std::ostream& err);
    const LogFile& file() const { return file_; }

private:
    presentation::PresentationTraceTarget target_;
    LogFile file_;
};

std::optional<PresentationLog> presentation_log_from_env(const Environment& env, MonoInstant now, std::ostream& err);
std::optional<PresentationTraceLog> presentation_trace_from_env(const Environment& env, MonoInstant now,
                                                                std::ostream& err);

}  // namespace zorv_client
