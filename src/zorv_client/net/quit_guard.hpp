// Keeps the player's quit from waiting for the peer on the client lanes.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <utility>

#include <asio.hpp>

#include "zorv_client/net/command_receiver.hpp"
#include "zorv_client/net/transport.hpp"

namespace zorv_client::net {

// Watches the writes on its lanes. Once a shutdown is requested (a Shutdown
// queued, taken or not, or the frame loop's handle released) nothing
// written through them waits for the transport: a write that flow or
// congestion control holds back is abandoned, whether it began before the
// request or after it, while one the transport takes at once still goes
// out. Abandoning calls `abandon`, which must end the transport's wait (a
// close of the connection does: the write then fails).
class QuitGuard {
public:
    // `commands` must be attached to this event loop and outlive the guard;
    // `abandon` is required: without it a quit would wait for the peer.
    QuitGuard(CommandReceiver& commands, std::function<void()> abandon);
    ~QuitGuard();
    QuitGuard(const QuitGuard&) = delete;
    QuitGuard& operator=(const QuitGuard&) = delete;

    // Whether a write was abandoned because the player quit.
    bool abandoned() const { return state_->abandoned; }

    // What a caller ends on after a failed write or a step that failed on
    // one: success if the failure is the abandoned write, since the player
    // quit and the session ends as the shutdown would have; else the
    // failure.
    template <class Error>
    std::expected<void, Error> unless_abandoned(Error failure) const {
        if (abandoned()) return {};
        return std::unexpected(std::move(failure));
    }

    // A lane written through the guard; the guard and the stream must
    // outlive it.
    class Lane final : public SendStream {
    public:
        Lane(QuitGuard& guard, SendStream& stream) : guard_(guard), stream_(stream) {}
        asio::awaitable<std::expected<void, TransportError>> write_all(std::span<const std::uint8_t> bytes) override;

    private:
        QuitGuard& guard_;
        SendStream& stream_;
    };

private:
    // Shared with the calls posted to the event loop, which may run after
    // the guard is gone.
    struct State {
        std::function<void()> abandon;
        bool writing = false;
        bool abandoned = false;

        void abandon_waiting_write();
    };

    void begin_write(const asio::any_io_executor& executor);

    CommandReceiver& commands_;
    std::shared_ptr<State> state_;
};

}  // namespace zorv_client::net
