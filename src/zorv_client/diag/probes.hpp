// Two probes that print key=value lines on standard error: the gun timing
// probe (ZORV_GUN_TIMING_LOG) follows the primary gun from the player's
// side; the client health probe (ZORV_CLIENT_HEALTH_LOG) reports stalled
// frames at once and a summary every second.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>

#include "zorv_client/common/environment.hpp"
#include "zorv_client/diag/frame_timing.hpp"
#include "zorv_protocol/uplink.hpp"

namespace zorv_client {

// Where the player looks and which ticks the pass is at.
struct ProbeView {
    bool view_is_map = false;
    std::uint8_t camera_mode = 0;
    std::uint32_t local_tick = 0;       // the next input sequence
    std::uint32_t replicated_tick = 0;  // the client state's tick
};

class GunTimingProbe {
public:
    explicit GunTimingProbe(MonoInstant start) : start_(start) {}

    void observe_camera(MonoInstant at, const ProbeView& view, std::ostream& err);
    void observe_control(MonoInstant at, const ProbeView& view, bool primary_held,
                         const std::optional<zorv_protocol::ShotReport>& primary_report, std::ostream& err);
    void observe_frame(MonoInstant now, nanoseconds frame, const FrameTimingSample& sample, const ProbeView& view,
                       std::ostream& err);

private:
    MonoInstant start_;
    std::optional<std::uint32_t> last_fire_local_tick_;
    std::optional<std::uint32_t> last_fire_reference_tick_;
    std::optional<MonoInstant> last_fire_at_;
    nanoseconds elapsed_{0}, frame_sum_{0}, active_{0}, scene_{0}, overlay_{0}, present_{0}, max_frame_{0};
    std::uint32_t frames_ = 0, controls_ = 0, held_controls_ = 0, primary_shots_ = 0;
    std::uint32_t window_start_local_tick_ = 0, window_start_replicated_tick_ = 0;
    std::optional<std::pair<bool, std::uint8_t>> last_view_;  // (map, camera)
    bool primary_held_ = false;
};

class ClientHealthProbe {
public:
    explicit ClientHealthProbe(MonoInstant start) : start_(start) {}

    void observe_frame(MonoInstant now, nanoseconds frame, const FrameTimingSample& sample,
                       const FrameNetworkStats& network, const state::PressureStats& pressure, const ProbeView& view,
                       std::ostream& err);

private:
    MonoInstant start_;
    nanoseconds elapsed_{0}, frame_sum_{0}, max_frame_{0};
    FrameTimingSample accumulated_;
    FrameNetworkStats network_;
    state::PressureStats latest_pressure_;
    state::PressureStats max_pressure_;
    std::uint32_t frames_ = 0;
    std::uint32_t window_start_local_tick_ = 0, window_start_replicated_tick_ = 0;
};

// "gun_timing enabled=1 env=ZORV_GUN_TIMING_LOG" and a probe when switched on.
std::optional<GunTimingProbe> gun_timing_probe_from_env(const Environment& env, MonoInstant now, std::ostream& err);
// "client_health enabled=1 env=ZORV_CLIENT_HEALTH_LOG" and a probe when switched on.
std::optional<ClientHealthProbe> client_health_probe_from_env(const Environment& env, MonoInstant now,
                                                              std::ostream& err);

}  // namespace zorv_client
