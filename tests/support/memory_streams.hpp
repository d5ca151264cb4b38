// In-memory streams for driving the network session without a transport.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <asio.hpp>

#include "zorv_client/net/transport.hpp"
#include "zorv_protocol/frame_codec.hpp"

namespace zorv_client::net::testing {

// Delivers its chunks in order, at most one chunk (or what was asked for,
// if less) per read, then finishes or fails. Never waits.
class ScriptedRecvStream final : public RecvStream {
public:
    explicit ScriptedRecvStream(std::vector<std::vector<std::uint8_t>> chunks,
                                std::optional<std::string> end_error = std::nullopt)
        : chunks_(chunks.begin(), chunks.end()), end_error_(std::move(end_error)) {}

    asio::awaitable<std::expected<std::size_t, TransportError>> read_some(std::span<std::uint8_t> into) override {
        ++reads;
        largest_request = std::max(largest_request, into.size());
        if (cancelled) co_return std::unexpected(TransportError{"cancelled"});
        while (!chunks_.empty() && chunks_.front().empty()) chunks_.pop_front();
        if (chunks_.empty()) {
            if (end_error_) co_return std::unexpected(TransportError{*end_error_});
            co_return 0;
        }
        auto& chunk = chunks_.front();
        const std::size_t n = std::min(into.size(), chunk.size());
        std::copy_n(chunk.begin(), n, into.begin());
        chunk.erase(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
        co_return n;
    }
    void cancel() override { cancelled = true; }

    std::size_t reads = 0;
    std::size_t largest_request = 0;
    bool cancelled = false;

private:
    std::deque<std::vector<std::uint8_t>> chunks_;
    std::optional<std::string> end_error_;
};

// Keeps every byte written; fails every write from the `fail_from`th on.
class RecordingSendStream final : public SendStream {
public:
    asio::awaitable<std::expected<void, TransportError>> write_all(std::span<const std::uint8_t> data) override {
        if (fail_from && writes >= *fail_from) co_return std::unexpected(TransportError{"stream reset by peer"});
        ++writes;
        bytes.insert(bytes.end(), data.begin(), data.end());
        co_return std::expected<void, TransportError>{};
    }

    // The JSON bodies of the frames written so far.
    std::vector<std::string> bodies() const {
        std::vector<std::string> out;
        std::size_t at = 0;
        while (at + 4 <= bytes.size()) {
            const std::uint32_t length =
                zorv_protocol::announced_length(std::span<const std::uint8_t, 4>(bytes.data() + at, 4));
            out.emplace_back(reinterpret_cast<const char*>(bytes.data() + at + 4), length);
            at += 4 + length;
        }
        return out;
    }

    std::vector<std::uint8_t> bytes;
    std::size_t writes = 0;
    std::optional<std::size_t> fail_from;
};

// Runs one coroutine to completion on a fresh event loop.
template <class T>
T run_to_completion(asio::awaitable<T> task) {
    asio::io_context loop(1);
    std::optional<T> result;
    asio::co_spawn(loop, std::move(task), [&](std::exception_ptr, T value) { result = std::move(value); });
    loop.run();
    return std::move(*result);
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace zorv_client::net::testing
