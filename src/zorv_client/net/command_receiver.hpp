// The network thread's end of the command queue: it waits for the next
// command on its event loop.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

#include "zorv_client/net/command_channel.hpp"

namespace zorv_client::net {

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
    // True once a Shutdown was queued (taken or not) or the sender is gone.
    bool shutdown_requested();
    // Calls `callback` once on the attached event loop soon after a
    // Shutdown is queued or the sender goes (soon after this call when that
    // is so already), unless it is replaced or cleared (nullptr) first.
    // Call from the loop's thread, after `attach`.
    void on_shutdown(std::function<void()> callback);

    // Completes at `deadline`, or earlier when a command arrives or the
    // sender goes away.
    asio::awaitable<void> wait_until(std::chrono::steady_clock::time_point deadline);

private:
    std::shared_ptr<detail::CommandChannelState> state_;
    std::optional<asio::any_io_executor> executor_;
    std::shared_ptr<asio::steady_timer> signal_;
    std::shared_ptr<std::function<void()>> shutdown_callback_;
};

}  // namespace zorv_client::net
