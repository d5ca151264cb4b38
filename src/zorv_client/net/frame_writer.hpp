// Writing one length-prefixed frame on a client lane.
#pragma once

#include <expected>

#include <asio.hpp>

#include "zorv_client/net/network_error.hpp"
#include "zorv_client/net/transport.hpp"
#include "zorv_protocol/frame_codec.hpp"

namespace zorv_client::net {

// Encodes `message` as one frame and writes all of its bytes. An encoding
// failure is Frame, a write failure WriteUplink. The stream stays open.
template <class Message>
asio::awaitable<std::expected<void, ClientNetworkError>> write_frame(SendStream& stream, const Message& message) {
    auto frame = zorv_protocol::encode_length_prefixed_json_frame(message);
    if (!frame) co_return std::unexpected(ClientNetworkError(ClientNetworkError::Frame{std::move(frame.error())}));
    auto written = co_await stream.write_all(*frame);
    if (!written)
        co_return std::unexpected(ClientNetworkError(ClientNetworkError::WriteUplink{std::move(written.error().text)}));
    co_return std::expected<void, ClientNetworkError>{};
}

}  // namespace zorv_client::net
