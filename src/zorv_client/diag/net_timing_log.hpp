// The network timing log ("net_timing_tick" lines, switched on by
// ZORV_NET_TIMING_LOG): one line per drained tick or movement update,
// bounded in rate.
#pragma once

#include <optional>
#include <ostream>
#include <span>

#include "zorv_client/diag/log_file.hpp"
#include "zorv_client/diag/net_timing.hpp"

namespace zorv_client {

inline constexpr LogFileSpec net_timing_log_spec{"net_timing_log", "ZORV_NET_TIMING_LOG", "ZORV_NET_TIMING_LOG_PATH",
                                                 "net-timing.log"};

class NetTimingLog {
public:
    explicit NetTimingLog(LogFile file) : file_(std::move(file)) {}

    // One line per sample of the pass, with the pass's frame delta, network
    // phase time and drained counters repeated on each; at most
    // trace_lines_per_kind_per_second a second (a server decides how many
    // frames come), a second's samples left out summed up in a
    // "log_lines_left_out" line before the next line.
    void observe_render_frame_ticks(std::span<const NetTimingTickSample> samples, nanoseconds render_frame_delta,
                                    const FrameNetworkStats& stats, nanoseconds network_time, std::ostream& err);

    const LogFile& file() const { return file_; }

private:
    LogFile file_;
    LineRate rate_{trace_lines_per_kind_per_second};
};

std::optional<NetTimingLog> net_timing_log_from_env(const Environment& env, MonoInstant now, std::ostream& err);

}  // namespace zorv_client
