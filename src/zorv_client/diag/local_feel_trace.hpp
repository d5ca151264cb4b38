// The local feel trace ("local_feel_trace" lines, switched on by
// ZORV_LOCAL_FEEL_TRACE): a line only for passes where piloting may have
// felt wrong, naming the triggers that fired.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "zorv_client/diag/frame_timing.hpp"
#include "zorv_client/diag/log_file.hpp"

namespace zorv_client {

inline constexpr LogFileSpec local_feel_trace_spec{"local_feel_trace", "ZORV_LOCAL_FEEL_TRACE",
                                                   "ZORV_LOCAL_FEEL_TRACE_PATH", "local-feel.log"};

// "spawned:1,fatal:0,crashed:0", or all "none" without an aircraft.
std::string format_trace_status(const presentation::LocalCorrectionSample* sample);
// "right:x,y,z;forward:x,y,z;up:x,y,z", or "none".
std::string format_trace_basis_optional(const std::optional<zorv_protocol::AircraftOrientationBasis>& basis);

struct FeelTraceInputs {
    std::span<const TimedUpdateReport> reports;
    std::span<const NetTimingTickSample> samples;
    nanoseconds frame{0};
    const FrameNetworkStats& network;
    nanoseconds network_time{0};
    bool view_is_map = false;
    std::uint8_t camera_mode = 0;
    std::uint32_t replicated_tick = 0;
    const OwnshipFeelSnapshot& snapshot;
    MonoInstant now;  // for `t` when the pass applied no update
};

// The names of the triggers that fire for the pass, joined by "+"; empty
// when none does.
std::string feel_triggers(const FeelTraceInputs& in);

class LocalFeelTraceLog {
public:
    explicit LocalFeelTraceLog(LogFile file) : file_(std::move(file)) {}
    void observe_frame(const FeelTraceInputs& in, std::ostream& err);
    const LogFile& file() const { return file_; }

private:
    LogFile file_;
};

std::optional<LocalFeelTraceLog> local_feel_trace_from_env(const Environment& env, MonoInstant now, std::ostream& err);

}  // namespace zorv_client
