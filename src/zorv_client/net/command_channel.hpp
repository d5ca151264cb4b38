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

#include "zorv_client/net/network_error.hpp"
#include "zorv_client/net/network_messages.hpp"

namespace zorv_client::net {

namespace detail {
struct CommandChannelState {
    std::mutex mutex;
    std::deque<NetworkCommand> queue;
    bool sender_open = true;
    bool receiver_open = true;
    // Set once a Shutdown was queued; it stays set after it is taken.
    bool shutdown_queued = false;
    // Set while a receiver is attached to an event loop; called with the
    // lock held so that the loop outlives every call. `wake` on every
    // command and when the sender goes, `wake_on_shutdown` on a Shutdown
    // and when the sender goes.
    std::function<void()> wake;
    std::function<void()> wake_on_shutdown;
};
}  // namespace detail

// The network thread's end: command_receiver.hpp (it waits on the event loop).
class CommandReceiver;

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

// Needs command_receiver.hpp where the pair is taken apart.
std::pair<CommandSender, CommandReceiver> make_command_channel();

}  // namespace zorv_client::net
