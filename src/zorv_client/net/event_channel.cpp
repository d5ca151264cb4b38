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

namespace {

bool is_frame(const NetworkEvent& event) {
    return std::holds_alternative<NetworkEvent::ReliableFrame>(event.value) ||
           std::holds_alternative<NetworkEvent::Update>(event.value);
}

}  // namespace

void EventSender::send(NetworkEvent event) const {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_open) return;
    if (is_frame(event)) {
        ++state_->queued_frames;
        state_->queued_frame_bytes += event.wire_bytes;
    }
    state_->queue.push_back(std::move(event));
}

bool EventSender::backlog_full() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return state_->receiver_open && (state_->queued_frames >= state_->limits.frames ||
                                     state_->queued_frame_bytes >= state_->limits.frame_bytes);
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
        state_->queued_frames = 0;
        state_->queued_frame_bytes = 0;
    }
    state_.reset();
}

std::expected<std::optional<NetworkEvent>, ClientNetworkError> EventReceiver::try_receive() {
    if (!state_) return std::unexpected(ClientNetworkError(ClientNetworkError::EventChannelClosed{}));
    std::lock_guard lock(state_->mutex);
    if (!state_->queue.empty()) {
        NetworkEvent event = std::move(state_->queue.front());
        state_->queue.pop_front();
        if (is_frame(event)) {
            --state_->queued_frames;
            state_->queued_frame_bytes -= event.wire_bytes;
        }
        return std::optional<NetworkEvent>(std::move(event));
    }
    if (state_->senders == 0) return std::unexpected(ClientNetworkError(ClientNetworkError::EventChannelClosed{}));
    return std::optional<NetworkEvent>();
}

std::pair<EventSender, EventReceiver> make_event_channel(EventBacklogLimits limits) {
    auto state = std::make_shared<detail::EventChannelState>(limits);
    return {EventSender(state), EventReceiver(state)};
}

}  // namespace zorv_client::net
