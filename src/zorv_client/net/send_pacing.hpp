// The frame loop's side of control sending: how many sends a frame may make
// so that controls leave at a steady 60 a second, and how long the server
// takes to acknowledge an input once it was written.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "zorv_protocol/uplink.hpp"

namespace zorv_client::net {

// One control send: the frame's controls with at most one shot report of
// each kind.
struct ControlSend {
    zorv_protocol::FlightControlInput controls;
    std::optional<zorv_protocol::ShotReport> primary_report;
    std::optional<zorv_protocol::ShotReport> secondary_report;
    friend bool operator==(const ControlSend&, const ControlSend&) = default;
};

class LocalInputSendPacer {
public:
    static constexpr std::chrono::nanoseconds slot{16'666'666};
    static constexpr int max_sends_per_frame = 6;
    static constexpr std::chrono::nanoseconds max_accumulated = slot * max_sends_per_frame;

    // Once per frame: the frame's ignition-toggle request and shot reports.
    void observe_frame(bool toggle_ignition, std::optional<zorv_protocol::ShotReport> primary_report,
                       std::optional<zorv_protocol::ShotReport> secondary_report);
    // The number of sends due this frame, 0 to 6. Time beyond six slots is
    // dropped; the remainder below one slot is kept.
    int due_sends(std::chrono::nanoseconds elapsed);
    // One send of this frame's controls, carrying the pending ignition
    // toggle and the oldest queued report of each kind.
    ControlSend next_send(const zorv_protocol::FlightControlInput& controls);

    std::chrono::nanoseconds accumulated() const { return accumulated_; }

private:
    std::deque<zorv_protocol::ShotReport> primary_reports_;
    std::deque<zorv_protocol::ShotReport> secondary_reports_;
    std::chrono::nanoseconds accumulated_{0};
    bool ignition_toggle_pending_ = false;
};

class LocalInputAckTimingTracker {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t max_outstanding = 256;

    // A ControlSent event drained at `at`.
    void record_sent(std::uint32_t input_seq, Clock::time_point at);
    // The newest input sequence the server reports as applied, if any.
    void observe_ack(std::optional<std::uint32_t> acked_input_seq, Clock::time_point now);
    // Age of the oldest written but unacknowledged input.
    std::optional<std::chrono::nanoseconds> oldest_unacked_age(Clock::time_point now) const;

    std::optional<std::uint32_t> last_acked_input_seq() const { return last_acked_input_seq_; }
    std::optional<Clock::time_point> last_ack_at() const { return last_ack_at_; }
    std::optional<std::chrono::nanoseconds> last_ack_latency() const { return last_ack_latency_; }
    std::size_t outstanding() const { return sent_.size(); }

private:
    struct Sent {
        std::uint32_t input_seq;
        Clock::time_point at;
    };
    std::deque<Sent> sent_;
    std::optional<std::uint32_t> last_acked_input_seq_;
    std::optional<Clock::time_point> last_ack_at_;
    std::optional<std::chrono::nanoseconds> last_ack_latency_;
};

}  // namespace zorv_client::net
