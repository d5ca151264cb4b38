#include "zorv_client/net/event_channel.hpp"

namespace zorv_client::net {

EventSender::EventSender(std::shared_ptr<detail::EventChannelState> state) : state_(std::move(state)) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
}

EventSender::EventSender(const EventSender& other) : state_(other.state_) {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
}

EventSender::~EventSender() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    --state_->senders;
}

void EventSender::send(NetworkEvent event) const {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_open) return;
    state_->queue.push_back(std::move(event));
}

EventReceiver& EventReceiver::operator=(EventReceiver&& other) noexcept {
    if (this != &other) {
        close();
        state_ = std::move(other.state_);
    }
    return *this;
}

EventReceiver::~EventReceiver() { close(); }

void EventReceiver::close() {
    if (!state_) return;
    std::deque<NetworkEvent> dropped;
    {
        std::lock_guard lock(state_->mutex);
        state_->receiver_open = false;
        dropped.swap(state_->queue);
    }
    state_.reset();
}

std::expected<std::optional<NetworkEvent>, ClientNetworkError> EventReceiver::try_receive() {
    if (!state_) return std::unexpected(ClientNetworkError(ClientNetworkError::EventChannelClosed{}));
    std::lock_guard lock(state_->mutex);
    if (!state_->queue.empty()) {
        NetworkEvent event = std::move(state_->queue.front());
        state_->queue.pop_front();
        return std::optional<NetworkEvent>(std::move(event));
    }
    if (state_->senders == 0) return std::unexpected(ClientNetworkError(ClientNetworkError::EventChannelClosed{}));
    return std::optional<NetworkEvent>();
}

std::pair<EventSender, EventReceiver> make_event_channel() {
    auto state = std::make_shared<detail::EventChannelState>();
    return {EventSender(state), EventReceiver(state)};
}

}  // namespace zorv_client::net
