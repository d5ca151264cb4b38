// The unbounded channel of events from the network thread to the frame
// loop. Every producer holds its own sender; the frame loop polls without
// waiting and learns of the disconnection once every sender is gone.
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

namespace detail {
struct EventChannelState {
    std::mutex mutex;
    std::deque<NetworkEvent> queue;
    std::size_t senders = 0;
    bool receiver_open = true;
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

std::pair<EventSender, EventReceiver> make_event_channel();

}  // namespace zorv_client::net
