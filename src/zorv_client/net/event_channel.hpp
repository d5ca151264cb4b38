// The channel of events from the network thread to the frame loop. Every
// producer holds its own sender; the frame loop polls without waiting and
// learns of the disconnection once every sender is gone. Sending never
// waits either; the lane readers look at the backlog of frames the frame
// loop has not done with yet and pause while it is past its limits, so
// that a server sending faster than the frame loop applies is held back by
// QUIC flow control instead of filling memory. A frame counts from the
// moment it is queued until the frame loop lets go of its BacklogShare
// (network_messages.hpp), taken or not.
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

// How many downlink frames, how many of their bytes on the wire and how
// many bytes their decoded records hold may be between the lane readers
// and the end of the frame loop's applying them before the readers pause.
// A reader looks at them before it reads a frame and again before it
// decodes it, so the two lanes together take the backlog at most one
// decoded frame past a limit.
struct EventBacklogLimits {
    // A second of updates at 60 a second: what one pass of the frame loop
    // may have to apply.
    std::size_t frames = 60;
    std::size_t frame_bytes = std::size_t{4} << 20;
    // What the frames hold once decoded (json::decoded_bytes). A frame
    // from a real server weighs less decoded than on the wire (a tick of
    // the test server's fire storm: 775 KB sent, 308 KB decoded), so in
    // play the wire limit binds first; this one holds back frames made of
    // many small records, which decode to up to 25 times their wire bytes.
    // Chosen so that the client stays under 400 MiB resident against a
    // server that sends the heaviest ticks back to back, measured:
    //     123 MiB  the client in a live session at 640x480
    //   +  16 MiB  this limit
    //   + 124 MiB  one frame past it while it is decoded: a 16 MiB tick of
    //              member joins, 104 MiB decoded, its wire bytes and the
    //              last growth of its list besides
    //   +  16 MiB  the other lane's frame, read and not yet decoded
    //   + 104 MiB  what the client state keeps of the frame applied before
    //   = 383 MiB  (296 MiB measured)
    // Heavier frames exist: a 16 MiB leaderboard (128 MiB decoded, 164 MiB
    // while decoding) comes to 416 MiB by the same sum (378 MiB measured),
    // and a 16 MiB snapshot of members decodes to 213 MiB by itself; what
    // one frame may decode to is beyond what a backlog limit can bound.
    std::size_t decoded_bytes = std::size_t{16} << 20;
};

namespace detail {
struct EventChannelState {
    explicit EventChannelState(EventBacklogLimits limits) : limits(limits) {}
    std::mutex mutex;
    std::deque<NetworkEvent> queue;
    std::size_t senders = 0;
    bool receiver_open = true;
    const EventBacklogLimits limits;
    // What the frames whose shares are alive weigh: those in `queue` and
    // those the frame loop holds.
    BacklogWeight held;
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

    // Queues the event; when the receiver is gone the event is dropped. A
    // frame gets its share of the backlog, of its `wire_bytes` and
    // `decoded_bytes`.
    void send(NetworkEvent event) const;
    // Whether the frames the frame loop has not done with have reached any
    // limit; never while the receiver is gone.
    bool backlog_full() const;
    // What those frames weigh.
    BacklogWeight backlog() const;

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
