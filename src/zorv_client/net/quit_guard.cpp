#include "zorv_client/net/quit_guard.hpp"

#include <cassert>
#include <utility>

namespace zorv_client::net {

QuitGuard::QuitGuard(CommandReceiver& commands, std::function<void()> abandon)
    : commands_(commands), state_(std::make_shared<State>()) {
    assert(abandon && "a quit guard needs a way to end the transport's wait");
    state_->abandon = std::move(abandon);
    // A request that comes while a write waits abandons that write.
    commands_.on_shutdown([weak = std::weak_ptr<State>(state_)] {
        if (auto state = weak.lock()) state->abandon_waiting_write();
    });
}

QuitGuard::~QuitGuard() {
    commands_.on_shutdown(nullptr);
    state_->abandon = nullptr;
}

void QuitGuard::State::abandon_waiting_write() {
    if (!writing || abandoned || !abandon) return;
    abandoned = true;
    abandon();
}

// A write that the transport takes at once completes before the event loop
// runs anything posted; one that it holds back is still waiting when the
// posted call runs.
void QuitGuard::begin_write(const asio::any_io_executor& executor) {
    state_->writing = true;
    if (!commands_.shutdown_requested()) return;
    asio::post(executor, [weak = std::weak_ptr<State>(state_)] {
        if (auto state = weak.lock()) state->abandon_waiting_write();
    });
}

asio::awaitable<std::expected<void, TransportError>> QuitGuard::Lane::write_all(std::span<const std::uint8_t> bytes) {
    guard_.begin_write(co_await asio::this_coro::executor);
    auto written = co_await stream_.write_all(bytes);
    guard_.state_->writing = false;
    co_return written;
}

}  // namespace zorv_client::net
