/*
 * Passes commands between threads through one state that both ends share under a mutex. The sender
 * queues a command and calls the wake hooks with the lock held; the hooks only post to the event
 * loop, so the timer and the callback are never touched on the sending thread. Once attached, the
 * receiver can drain the queue and then wait on a timer that a wake cancels early. Either end may
 * go first, leaving a closed flag for the other to find.
 */
#include "zorv_client/net/command_channel.hpp"

#include <utility>

#include <asio/experimental/as_tuple.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include "zorv_client/net/command_receiver.hpp"

namespace zorv_client::net {

CommandSender& CommandSender::operator=(CommandSender&& other) noexcept {
    if (this != &other) {
        // The old channel is closed first, so its receiver learns that this sender is gone.
        close();
        state_ = std::move(other.state_);
    }
    return *this;
}

CommandSender::~CommandSender() { close(); }

// The state leaves this end before its lock is taken: when the receiver is
// already gone, the last reference (and with it the mutex) goes only after
// the lock is released.
void CommandSender::close() {
    std::shared_ptr<detail::CommandChannelState> state = std::move(state_);
    if (!state) return;
    std::lock_guard lock(state->mutex);
    state->sender_open = false;
    if (state->wake) state->wake();
    // Taking the hook out makes it one-shot: if a Shutdown has already used it, closing the sender
    // does not call back again.
    if (auto wake = std::exchange(state->wake_on_shutdown, nullptr)) wake();
}

std::expected<void, ClientNetworkError> CommandSender::send(NetworkCommand command) {
    if (!state_) return std::unexpected(ClientNetworkError(ClientNetworkError::CommandChannelClosed{}));
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_open)
        return std::unexpected(ClientNetworkError(ClientNetworkError::CommandChannelClosed{}));
    const bool shutdown = std::holds_alternative<NetworkCommand::Shutdown>(command.value);
    state_->queue.push_back(std::move(command));
    if (state_->wake) state_->wake();
    if (shutdown) {
        state_->shutdown_queued = true;
        if (auto wake = std::exchange(state_->wake_on_shutdown, nullptr)) wake();
    }
    return {};
}

CommandReceiver::~CommandReceiver() {
    if (!state_) return;
    // Declared outside the locked block, so the leftover commands are destroyed after the mutex is
    // released.
    std::deque<NetworkCommand> dropped;
    {
        std::lock_guard lock(state_->mutex);
        state_->receiver_open = false;
        state_->wake = nullptr;
        state_->wake_on_shutdown = nullptr;
        dropped.swap(state_->queue);
    }
}

void CommandReceiver::attach(const asio::any_io_executor& executor) {
    executor_ = executor;
    signal_ = std::make_shared<asio::steady_timer>(executor);
    // A posted cancel may run after detach has dropped the timer; the weak pointer then makes it
    // do nothing.
    std::weak_ptr<asio::steady_timer> weak = signal_;
    std::lock_guard lock(state_->mutex);
    state_->wake = [executor, weak] {
        asio::post(executor, [weak] {
            if (auto timer = weak.lock()) timer->cancel();
        });
    };
}

void CommandReceiver::detach() {
    if (state_) {
        std::lock_guard lock(state_->mutex);
        state_->wake = nullptr;
        state_->wake_on_shutdown = nullptr;
    }
    signal_.reset();
    shutdown_callback_.reset();
    executor_.reset();
}

// The wake posts a call of the callback that is current when it runs, so a
// callback cleared meanwhile is never called.
void CommandReceiver::on_shutdown(std::function<void()> callback) {
    shutdown_callback_.reset();
    if (callback) shutdown_callback_ = std::make_shared<std::function<void()>>(std::move(callback));
    std::weak_ptr<std::function<void()>> weak = shutdown_callback_;
    auto call = [weak] {
        if (auto current = weak.lock()) (*current)();
    };
    std::lock_guard lock(state_->mutex);
    state_->wake_on_shutdown = nullptr;
    if (!shutdown_callback_ || !executor_) return;
    // This check and the hook set below share one lock with send and close, so a Shutdown is
    // either seen here or finds the hook in place.
    if (!state_->sender_open || state_->shutdown_queued) {
        asio::post(*executor_, call);
        return;
    }
    state_->wake_on_shutdown = [executor = *executor_, call] { asio::post(executor, call); };
}

std::optional<NetworkCommand> CommandReceiver::try_receive() {
    std::lock_guard lock(state_->mutex);
    if (state_->queue.empty()) return std::nullopt;
    NetworkCommand command = std::move(state_->queue.front());
    state_->queue.pop_front();
    return command;
}

bool CommandReceiver::closed() {
    std::lock_guard lock(state_->mutex);
    return !state_->sender_open && state_->queue.empty();
}

bool CommandReceiver::shutdown_requested() {
    std::lock_guard lock(state_->mutex);
    // Unlike closed, this ignores what is still queued: with three commands ahead of a Shutdown it
    // is already true.
    return !state_->sender_open || state_->shutdown_queued;
}

asio::awaitable<void> CommandReceiver::wait_until(std::chrono::steady_clock::time_point deadline) {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->queue.empty() || !state_->sender_open) co_return;
    }
    // A wake posted from now on runs only after this coroutine suspends on
    // the timer, so no arrival is missed between the check and the wait.
    auto signal = signal_;
    // The local copy keeps the timer alive through the wait even if detach runs meanwhile.
    signal->expires_at(deadline);
    // The tuple form turns a cancelled wait into a value instead of an exception. The cause is not
    // passed on, so the caller must look at the queue and the clock again.
    co_await signal->async_wait(asio::experimental::as_tuple(asio::use_awaitable));
}

std::pair<CommandSender, CommandReceiver> make_command_channel() {
    auto state = std::make_shared<detail::CommandChannelState>();
    return {CommandSender(state), CommandReceiver(state)};
}

}  // namespace zorv_client::net
