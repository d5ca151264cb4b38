// The unbounded queue of commands from the frame loop to the network
// thread. Sending never blocks; the network loop waits for the next
// command together with its own deadline on its event loop.
#pragma once

#include <chrono>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <asio.hpp>

#include "zorv_client/net/network_error.hpp"
#include "zorv_client/net/network_messages.hpp"

namespace zorv_client::net {

namespace detail {
struct CommandChannelState {
    std::mutex mutex;
    std::deque<NetworkCommand> queue;
    bool sender_open = true;
    bool receiver_open = true;
    // Set while a receiver is attached to an event loop; called with the
    // lock held so that the loop outlives every call.
    std::function<void()> wake;
};
}  // namespace detail

class CommandSender {
public:
    explicit CommandSender(std::shared_ptr<detail::CommandChannelState> state) : state_(std::move(state)) {}
    CommandSender(CommandSender&&) noexcept = default;
    CommandSender& operator=(CommandSender&& other) noexcept;
    ~CommandSender();

    // Queues the command, or gives CommandChannelClosed (and drops it) when
    // the receiving end is gone.
    std::expected<void, ClientNetworkError> send(NetworkCommand command);

private:
    void close();
    std::shared_ptr<detail::CommandChannelState> state_;
};

class CommandReceiver {
public:
    explicit CommandReceiver(std::shared_ptr<detail::CommandChannelState> state) : state_(std::move(state)) {}
    CommandReceiver(CommandReceiver&&) noexcept = default;
    CommandReceiver& operator=(CommandReceiver&&) = delete;
    ~CommandReceiver();

    // Binds the receiver to the event loop that waits for it. Call before
    // `wait_until`, from that loop's thread; detach before the loop goes.
    void attach(const asio::any_io_executor& executor);
    void detach();

    // The oldest queued command, or none.
    std::optional<NetworkCommand> try_receive();
    // True once the sender is gone and every queued command was taken.
    bool closed();
    // True when a Shutdown is queued or the sender is gone.
    bool shutdown_requested();

    // Completes at `deadline`, or earlier when a command arrives or the
    // sender goes away.
    asio::awaitable<void> wait_until(std::chrono::steady_clock::time_point deadline);

private:
    std::shared_ptr<detail::CommandChannelState> state_;
    std::shared_ptr<asio::steady_timer> signal_;
};

std::pair<CommandSender, CommandReceiver> make_command_channel();

}  // namespace zorv_client::net
