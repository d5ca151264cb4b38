// The narrow interface between the network session and its transport: one
// connection with unidirectional byte streams in both directions. The QUIC
// adapter implements it for the game server; tests implement it in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <asio.hpp>

namespace zorv_client::net {

// The transport's own description of a failure; its wording is the
// transport's.
struct TransportError {
    std::string text;
};

// The receiving end of a stream the peer opened.
class RecvStream {
public:
    virtual ~RecvStream() = default;
    // Waits for at least one byte and copies up to `into.size()` bytes into
    // `into`; 0 means the peer finished the stream. Never reads more than
    // asked, so a caller can read exact amounts.
    virtual asio::awaitable<std::expected<std::size_t, TransportError>> read_some(std::span<std::uint8_t> into) = 0;
    // Ends a pending read and every later one with an error; used to stop
    // a reader that is waiting for data.
    virtual void cancel() = 0;
};

// The sending end of a stream this side opened. Streams are never finished.
class SendStream {
public:
    virtual ~SendStream() = default;
    // Completes once every byte has been handed to the transport.
    virtual asio::awaitable<std::expected<void, TransportError>> write_all(std::span<const std::uint8_t> bytes) = 0;
};

// One established connection.
class Connection {
public:
    virtual ~Connection() = default;
    virtual asio::awaitable<std::expected<std::unique_ptr<SendStream>, TransportError>> open_uni_stream() = 0;
    virtual asio::awaitable<std::expected<std::unique_ptr<RecvStream>, TransportError>> accept_uni_stream() = 0;
    // Closes the connection with an application error code and a reason,
    // without waiting for the peer.
    virtual void close(std::uint64_t application_code, std::string_view reason) = 0;
};

}  // namespace zorv_client::net
