// The channel of events from the network thread to the frame loop. Every
// producer holds its own sender; the frame loop polls without waiting and
// learns of the disconnection once every sender is gone. Sending never
// waits either; each lane's reader looks at the backlog of its lane's frames
// the frame loop has not done with yet and pauses while it is past its
// limits, so that a server sending faster than the frame loop applies is
// held back by QUIC flow control instead of filling memory, and what waits
// is bounded by the work of applying it as well as by its bytes. A frame
// counts from the moment it is queued until the frame loop lets go of its
// BacklogShare (network_messages.hpp), taken or not.
#pragma once

#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "zorv_client/net/network_error.hpp"
#include "zorv_client/net/network_messages.hpp"

namespace zorv_client::net {

// How many downlink frames of one lane, how many of their bytes on the wire,
// how many bytes their decoded records hold and how much work applying them
// takes may be between the lane's reader and the end of the frame loop's
// applying them before the reader pauses. A reader looks at its lane's
// backlog before it reads a frame and again before it decodes it, so each
// lane takes its backlog at most one decoded frame past a limit.
struct LaneBacklogLimits {
    // A second of updates at 60 a second: what one pass of the frame loop
    // may have to apply.
    std::size_t frames = 60;
    std::size_t frame_bytes = std::size_t{4} << 20;
    // What the frames hold once decoded (json::decoded_bytes). A frame
    // from a real server weighs less decoded than on the wire (a tick of
    // the test server's fire storm: 775 KB sent, 308 KB decoded), so in
    // play the wire limit binds first; this one holds back frames made of
    // many small records, which decode to up to 25 times their wire bytes.
    std::size_t decoded_bytes = std::size_t{16} << 20;
    // The work of applying them, as the channel's weigher counts it: no
    // bound unless the channel is given one (EventBacklog).
    std::size_t apply_work = SIZE_MAX;
};

struct EventBacklogLimits {
    LaneBacklogLimits reliable{};
    LaneBacklogLimits update{};
    const LaneBacklogLimits& of(Lane lane) const { return lane == Lane::reliable ? reliable : update; }
};

// The work of applying an update frame, in the frame loop's units; the
// update lane's frames are weighed with it as they are decoded.
using UpdateWeigher = std::function<std::size_t(const zorv_protocol::UpdateDownlinkFrame&)>;

// What a channel holds back and how it weighs the work of an update.
struct EventBacklog {
    EventBacklogLimits limits{};
    UpdateWeigher update_work{};
};

namespace detail {
struct EventChannelState {
    explicit EventChannelState(EventBacklog backlog) : limits(backlog.limits), update_work(std::move(backlog.update_work)) {}
    std::mutex mutex;
    std::deque<NetworkEvent> queue;
    std::size_t senders = 0;
    bool receiver_open = true;
    const EventBacklogLimits limits;
    const UpdateWeigher update_work;
    // What the frames of each lane whose shares are alive weigh: those in
    // `queue` and those the frame loop holds.
    BacklogWeight held_reliable;
    BacklogWeight held_update;
    BacklogWeight& held(Lane lane) { return lane == Lane::reliable ? held_reliable : held_update; }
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
    // frame gets its share of its lane's backlog, of its `wire_bytes`,
    // `decoded_bytes` and `apply_work`.
    void send(NetworkEvent event) const;
    // Whether the frames of the lane the frame loop has not done with have
    // reached any of the lane's limits; never while the receiver is gone.
    bool backlog_full(Lane lane) const;
    // What those frames weigh.
    BacklogWeight backlog(Lane lane) const;
    // The work of applying the update frame, by the channel's weigher; 0
    // without one. Called on whichever thread decoded the frame.
    std::size_t update_work(const zorv_protocol::UpdateDownlinkFrame& frame) const;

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

std::pair<EventSender, EventReceiver> make_event_channel(EventBacklog backlog = {});

}  // namespace zorv_client::net
