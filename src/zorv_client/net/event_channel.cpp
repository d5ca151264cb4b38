/*
 * Carries network events to one receiver and keeps, per lane, the weight of the frames not yet
 * disposed of. Sending a frame adds its weight and ties a share to the event; the weight comes off
 * when that share is destroyed, not when the event is received. Readers poll the total to decide
 * when to pause. Counts, queue and totals sit behind one mutex, and a share's release takes that
 * mutex itself, so a share that still holds weight must not be dropped with the lock held.
 */
#include "zorv_client/net/event_channel.hpp"

#include <utility>
#include <variant>

namespace zorv_client::net {

EventSender::EventSender(std::shared_ptr<detail::EventChannelState> state) : state_(std::move(state)) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
}

EventSender::EventSender(const EventSender& other) : state_(other.state_) {
    // A sender without a state, such as a moved-from one, is not counted, and neither is its copy.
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

// The share a frame event carries, none for other events.
BacklogShare* backlog_share_of(NetworkEvent& event) {
    // The pointer leads into the event itself, so it is valid only until the event is moved.
    if (auto* reliable = std::get_if<NetworkEvent::ReliableFrame>(&event.value)) return &reliable->backlog;
    if (auto* update = std::get_if<NetworkEvent::Update>(&event.value)) return &update->update.backlog;
    return nullptr;
}

Lane lane_of(const NetworkEvent& event) {
    // Every other kind counts as the update lane, so this is meaningful only for an event that has
    // a share.
    return std::holds_alternative<NetworkEvent::ReliableFrame>(event.value) ? Lane::reliable : Lane::update;
}

void add_weight(BacklogWeight& total, const BacklogWeight& weight) {
    total.frames += weight.frames;
    total.wire_bytes += weight.wire_bytes;
    total.decoded_bytes += weight.decoded_bytes;
    total.apply_work += weight.apply_work;
}

void take_weight_off(BacklogWeight& total, const BacklogWeight& weight) {
    total.frames -= weight.frames;
    total.wire_bytes -= weight.wire_bytes;
    total.decoded_bytes -= weight.decoded_bytes;
    total.apply_work -= weight.apply_work;
}

}  // namespace

// The source is left with no channel and no weight, so its destructor takes nothing off and the
// weight is counted once.
BacklogShare::BacklogShare(BacklogShare&& other) noexcept
    : channel_(std::move(other.channel_)), lane_(other.lane_), weight_(std::exchange(other.weight_, {})) {}

BacklogShare& BacklogShare::operator=(BacklogShare&& other) noexcept {
    if (this != &other) {
        // The weight held so far must come off first, or it would stay in the old lane's total for
        // good.
        release();
        channel_ = std::move(other.channel_);
        lane_ = other.lane_;
        weight_ = std::exchange(other.weight_, {});
    }
    return *this;
}

BacklogShare::~BacklogShare() { release(); }

void BacklogShare::release() noexcept {
    // The share refers to its channel weakly, so an event may outlive the channel; then there is
    // no total left to correct. Both members are emptied before the lock is taken, which makes a
    // second release harmless.
    const std::shared_ptr<detail::EventChannelState> channel = channel_.lock();
    channel_.reset();
    const BacklogWeight weight = std::exchange(weight_, {});
    if (!channel) return;
    std::lock_guard lock(channel->mutex);
    take_weight_off(channel->held(lane_), weight);
}

void EventSender::send(NetworkEvent event) const {
    if (!state_) return;
    BacklogShare* share = backlog_share_of(event);
    // A share the event came with is let go here, outside the lock its
    // release takes.
    if (share) *share = BacklogShare();
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_open) return;
    if (share) {
        const Lane lane = lane_of(event);
        // The share was emptied above, so assigning to it here releases nothing and does not take
        // the mutex a second time.
        const BacklogWeight weight{1, event.wire_bytes, event.decoded_bytes, event.apply_work};
        *share = BacklogShare(state_, lane, weight);
        // Added under the same lock as the push, so the receiver cannot take the frame and release
        // its weight before it was counted.
        add_weight(state_->held(lane), weight);
    }
    state_->queue.push_back(std::move(event));
}

bool EventSender::backlog_full(Lane lane) const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    const BacklogWeight& held = state_->held(lane);
    const LaneBacklogLimits& limits = state_->limits.of(lane);
    // Reaching any single limit is enough: with a limit of 4 frames, 3 held leave room and 4 do
    // not. Once the receiver is gone the lane is never full, so a paused reader does not wait for
    // weight that nobody takes off.
    return state_->receiver_open && (held.frames >= limits.frames || held.wire_bytes >= limits.frame_bytes ||
                                     held.decoded_bytes >= limits.decoded_bytes ||
                                     held.apply_work >= limits.apply_work);
}

BacklogWeight EventSender::backlog(Lane lane) const {
    if (!state_) return {};
    std::lock_guard lock(state_->mutex);
    return state_->held(lane);
}

std::size_t EventSender::update_work(const zorv_protocol::UpdateDownlinkFrame& frame) const {
    // The weigher is set when the channel is made and never changes: read
    // without the lock, from the thread that decoded the frame.
    return state_ && state_->update_work ? state_->update_work(frame) : 0;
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
        // Closed under the lock that send takes, so no event can slip into the queue after the
        // swap.
        state_->receiver_open = false;
        dropped.swap(state_->queue);
    }
    // The dropped frames' shares take their weight off as they go, outside
    // the lock they take.
    dropped.clear();
    state_.reset();
}

std::expected<std::optional<NetworkEvent>, ClientNetworkError> EventReceiver::try_receive() {
    if (!state_) return std::unexpected(ClientNetworkError(ClientNetworkError::EventChannelClosed{}));
    std::lock_guard lock(state_->mutex);
    if (!state_->queue.empty()) {
        // The frame stays counted: its share goes with it.
        NetworkEvent event = std::move(state_->queue.front());
        state_->queue.pop_front();
        return std::optional<NetworkEvent>(std::move(event));
    }
    // Tested only once the queue is empty, so events sent before the last sender went are still
    // delivered. An empty optional means nothing for now; the error means nothing will come any
    // more.
    if (state_->senders == 0) return std::unexpected(ClientNetworkError(ClientNetworkError::EventChannelClosed{}));
    return std::optional<NetworkEvent>();
}

std::pair<EventSender, EventReceiver> make_event_channel(EventBacklog backlog) {
    auto state = std::make_shared<detail::EventChannelState>(std::move(backlog));
    return {EventSender(state), EventReceiver(state)};
}

}  // namespace zorv_client::net
