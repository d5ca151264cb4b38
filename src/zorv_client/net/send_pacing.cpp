/*
 * Turns irregular frames into evenly spaced control sends and measures how long the server takes
 * to acknowledge them. The pacer stores one-shot input until a send carries it, so a frame calls
 * observe_frame, then due_sends, then next_send once for each send due. The tracker matches
 * written inputs with acknowledgements by sequence number.
 */
#include "zorv_client/net/send_pacing.hpp"

#include <algorithm>
#include <utility>

namespace zorv_client::net {

void LocalInputSendPacer::observe_frame(bool toggle_ignition, std::optional<zorv_protocol::ShotReport> primary_report,
                                        std::optional<zorv_protocol::ShotReport> secondary_report) {
    if (toggle_ignition) ignition_toggle_pending_ = true;
    if (primary_report) primary_reports_.push_back(std::move(*primary_report));
    if (secondary_report) secondary_reports_.push_back(std::move(*secondary_report));
}

int LocalInputSendPacer::due_sends(std::chrono::nanoseconds elapsed) {
    // For example, 40 ms from empty gives two sends and keeps 6,666,668 ns; a one-second stall is
    // cut to six slots. Negative time counts as zero.
    accumulated_ = std::min(accumulated_ + std::max(elapsed, std::chrono::nanoseconds{0}), max_accumulated);
    int count = 0;
    while (accumulated_ >= slot) {
        accumulated_ -= slot;
        ++count;
    }
    return count;
}

ControlSend LocalInputSendPacer::next_send(const zorv_protocol::FlightControlInput& controls) {
    const bool toggle = std::exchange(ignition_toggle_pending_, false);
    ControlSend send{.controls = controls, .primary_report = std::nullopt, .secondary_report = std::nullopt};
    if (!primary_reports_.empty()) {
        send.primary_report = std::move(primary_reports_.front());
        primary_reports_.pop_front();
    }
    if (!secondary_reports_.empty()) {
        send.secondary_report = std::move(secondary_reports_.front());
        secondary_reports_.pop_front();
    }
    // The primary trigger may be held without a report, but the secondary flag follows its report
    // alone, whatever the controls say.
    send.controls.fire_primary = controls.fire_primary || send.primary_report.has_value();
    send.controls.fire_secondary = send.secondary_report.has_value();
    send.controls.toggle_ignition = toggle;
    return send;
}

void LocalInputAckTimingTracker::record_sent(std::uint32_t input_seq, Clock::time_point at) {
    // An acknowledgement can be observed before the send is recorded; storing that input would
    // make it look outstanding.
    if (last_acked_input_seq_ && input_seq <= *last_acked_input_seq_) return;
    sent_.push_back({input_seq, at});
    while (sent_.size() > max_outstanding) sent_.pop_front();
}

void LocalInputAckTimingTracker::observe_ack(std::optional<std::uint32_t> acked_input_seq, Clock::time_point now) {
    if (!acked_input_seq) return;
    const std::uint32_t acked = *acked_input_seq;
    if (!last_acked_input_seq_ || acked > *last_acked_input_seq_) {
        // Searches from the newest entry back: with 5, 6 and 9 recorded, acknowledging 7 measures
        // the latency from 6.
        auto entry = std::find_if(sent_.rbegin(), sent_.rend(), [acked](const Sent& s) { return s.input_seq <= acked; });
        if (entry != sent_.rend())
            last_ack_latency_ = std::max(std::chrono::nanoseconds{now - entry->at}, std::chrono::nanoseconds{0});
        else
            last_ack_latency_.reset();
        last_acked_input_seq_ = acked;
        last_ack_at_ = now;
    }
    // Also runs for repeated or older acknowledgements, always against the highest one.
    const std::uint32_t newest = *last_acked_input_seq_;
    std::erase_if(sent_, [newest](const Sent& s) { return s.input_seq <= newest; });
}

std::optional<std::chrono::nanoseconds> LocalInputAckTimingTracker::oldest_unacked_age(Clock::time_point now) const {
    if (sent_.empty()) return std::nullopt;
    return std::max(std::chrono::nanoseconds{now - sent_.front().at}, std::chrono::nanoseconds{0});
}

}  // namespace zorv_client::net
