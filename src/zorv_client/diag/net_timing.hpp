// Timing of the update frames the frame loop drains: each tick or movement
// update becomes a sample relating its receive and drain stamps to the
// previous update's; each pass counts what it drained and folds its samples
// into one summary. Always on: the frame phase log, the feel trace, the
// presentation log and the health probe read them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "zorv_protocol/update_frames.hpp"

namespace zorv_client {

using MonoInstant = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;
using std::chrono::nanoseconds;

struct NetTimingTickSample {
    std::optional<std::int64_t> tick_gap;        // this tick minus the last one
    nanoseconds since_origin{0};                 // drain instant minus the sampler's origin
    nanoseconds main_drain_delay{0};             // drain minus receive
    std::optional<nanoseconds> network_receive_gap;
    std::optional<nanoseconds> main_drain_gap;
    std::uint64_t network_receive_unix_ms = 0;   // 0 before 1970
    std::uint64_t main_drain_unix_ms = 0;
    std::uint32_t server_tick = 0;
    std::uint32_t frame_update_index = 0;        // 1 for the pass's first update frame
    std::uint32_t aircraft = 0;
    std::uint32_t authoritative_events = 0;
    std::uint32_t identity_signals = 0;
    std::uint32_t lifecycle_signals = 0;
    std::uint32_t combat_signals = 0;
    bool full_aircraft_state = false;
    friend bool operator==(const NetTimingTickSample&, const NetTimingTickSample&) = default;
};

// When and how an update frame reached the frame loop.
struct UpdateStamps {
    MonoInstant received_at;
    WallTime received_wall;
    MonoInstant drained_at;
    WallTime drained_wall;
};

class NetTimingSampler {
public:
    explicit NetTimingSampler(MonoInstant origin) : origin_(origin) {}

    // A sample for a tick or movement update (none for a snapshot, which
    // leaves the sampler as it was).
    std::optional<NetTimingTickSample> observe_update_frame(const zorv_protocol::UpdateDownlinkFrame& frame,
                                                            const UpdateStamps& stamps,
                                                            std::uint32_t frame_update_index);

private:
    MonoInstant origin_;
    std::optional<std::uint32_t> last_server_tick_;
    std::optional<MonoInstant> last_received_at_;
    std::optional<MonoInstant> last_drained_at_;
};

// What one pass drained; every counter stops at its largest value.
struct FrameNetworkStats {
    std::uint32_t reliable_frames = 0;
    std::uint32_t update_frames = 0;
    std::uint32_t ownship_movement_updates_coalesced = 0;
    std::uint32_t local_control_frames = 0;
    std::uint32_t snapshot_frames = 0;
    std::uint32_t tick_frames = 0;
    std::uint32_t authoritative_events = 0;
    std::uint32_t identity_signals = 0;
    std::uint32_t lifecycle_signals = 0;
    std::uint32_t combat_signals = 0;
    std::uint32_t lifecycle_crashes = 0;
    std::uint32_t damage_signals = 0;

    // Counts one drained update frame.
    void observe_update_frame(const zorv_protocol::UpdateDownlinkFrame& frame);
    friend bool operator==(const FrameNetworkStats&, const FrameNetworkStats&) = default;
};

// Adds without wrapping.
void add_saturating(std::uint32_t& counter, std::uint64_t amount);

struct FrameServerUpdateTiming {
    std::uint32_t samples = 0;
    std::optional<std::uint32_t> min_tick;
    std::optional<std::uint32_t> max_tick;
    std::optional<std::uint32_t> tick_span;
    nanoseconds max_main_drain_delay{0};
    std::optional<nanoseconds> max_network_receive_gap;
    std::optional<nanoseconds> max_main_drain_gap;
    friend bool operator==(const FrameServerUpdateTiming&, const FrameServerUpdateTiming&) = default;
};

// Rewrites the summary from the pass's samples.
void frame_server_update_timing(FrameServerUpdateTiming& summary, std::span<const NetTimingTickSample> samples);

}  // namespace zorv_client
