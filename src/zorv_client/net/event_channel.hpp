// The channel of events from the network thread to the frame loop. Every
// producer holds its own sender; the frame loop polls without waiting and
// learns of the disconnection once every sender is gone. Sending never
// waits either; the lane readers look at the backlog of frames the frame
// loop has not taken yet and pause while it is past its limits, so that a
// server sending faster than the frame loop applies is held back by QUIC
// flow control instead of filling memory.
#pragma once

#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "zorv_client/net/network_error.hpp"
#include "zorv_client/net/network_messages.hpp"

namespace zorv_client::net {

// How many downlink frames, and how many of their bytes on the wire, may
// wait for the frame loop before the lane readers pause.
struct EventBacklogLimits {
    // A second of updates at 60 a second: what one pass of the frame loop
    // may have to apply.
    std::size_t frames = 60;
    std::size_t frame_bytes = std::size_t{4} << 20;
};

namespace detail {
struct EventChannelState {
    explicit EventChannelState(EventBacklogLimits limits) : limits(limits) {}
    std::mutex mutex;
    std::deque<NetworkEvent> queue;
    std::size_t senders = 0;
    bool receiver_open = true;
    const EventBacklogLimits limits;
    // The frames in `queue` and their wire bytes.
    std::size_t queued_frames = 0;
    std::size_t queued_frame_bytes = 0;
};
}  // namespace detail

class EventSender {
public:
    explicit EventSender(std::shared_ptr<detail::EventChannelState> state);
    EventSender(const EventSender& other);
    EventSender(EventSender&& other) noexcept = default;
    EventSender& operator=(const EventSender&) = delete;
    EventSender& operator=(EventSender&&) = delete;
    ~EventSender();

    // Queues the event; when the receiver is gone the event is dropped.
    void send(NetworkEvent event) const;
    // Whether the frames waiting for the frame loop have reached either
    // limit; never while the receiver is gone.
    bool backlog_full() const;

private:
    std::shared_ptr<detail::EventChannelState> state_;
};

class EventReceiver {
public:
    explicit EventReceiver(std::shared_ptr<detail::EventChannelState> state) : state_(std::move(state)) {}
    EventReceiver(EventReceiver&&) noexcept = default;
    EventReceiver& operator=(EventReceiver&& other) noexcept;
    ~EventReceiver();

    // The oldest event, none when nothing is queued, or EventChannelClosed
    // once every sender is gone and the queue is drained.
    std::expected<std::optional<NetworkEvent>, ClientNetworkError> try_receive();

private:
    void close();
    std::shared_ptr<detail::EventChannelState> state_;
};

std::pair<EventSender, EventReceiver> make_event_channel(EventBacklogLimits limits = {});

}  // namespace zorv_client::net
