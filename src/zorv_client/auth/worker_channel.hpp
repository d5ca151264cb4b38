// The unbounded channel between the sign-in workers and the screen loops.
// Any number of senders, one receiver; the receiver polls without waiting
// (or, on a worker, waits), and learns that the channel is closed once every
// sender is gone and nothing is left. A send to a dropped receiver is
// discarded.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace zorv_client::auth {

namespace detail {
template <class T>
struct ChannelState {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    std::size_t senders = 0;
    bool receiver_open = true;
};
}  // namespace detail

// What a poll found.
struct ChannelEmpty {};
struct ChannelClosed {};
template <class T>
using Polled = std::variant<ChannelEmpty, ChannelClosed, T>;

template <class T>
class Sender {
public:
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    Sender(const Sender& other) : Sender(other.state_) {}
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(const Sender&) = delete;
    Sender& operator=(Sender&&) = delete;
    ~Sender() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        if (--state_->senders == 0) state_->ready.notify_all();
    }

    // False when the receiver is gone (the value is dropped).
    bool send(T value) const {
        std::lock_guard lock(state_->mutex);
        if (!state_->receiver_open) return false;
        state_->queue.push_back(std::move(value));
        state_->ready.notify_one();
        return true;
    }

private:
    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Receiver() { close(); }

    // The oldest value, ChannelEmpty, or ChannelClosed once every sender is
    // gone and the queue is drained.
    Polled<T> try_receive() {
        std::lock_guard lock(state_->mutex);
        return take();
    }

    // Waits for a value; none once the channel is closed.
    std::optional<T> receive() {
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
        if (state_->queue.empty()) return std::nullopt;
        T value = std::move(state_->queue.front());
        state_->queue.pop_front();
        return value;
    }

private:
    Polled<T> take() {
        if (!state_->queue.empty()) {
            T value = std::move(state_->queue.front());
            state_->queue.pop_front();
            return value;
        }
        if (state_->senders == 0) return ChannelClosed{};
        return ChannelEmpty{};
    }
    void close() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->receiver_open = false;
        state_->queue.clear();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto state = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace zorv_client::auth
