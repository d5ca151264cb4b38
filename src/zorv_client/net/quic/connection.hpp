// One QUIC client connection over a connected UDP socket: the ngtcp2
// connection, its receive and timer loops, and the transport interface of
// transport.hpp on top of it.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include <asio/awaitable.hpp>
#include <asio/ip/udp.hpp>

#include "zorv_client/net/transport.hpp"

namespace zorv_client::net {

class QuicClientTls;

// Why a connection could not be made.
struct QuicConnectFailure {
    enum class Stage : std::uint8_t {
        // The connection could not even be started.
        begin,
        // The handshake failed or the transport gave up.
        connection,
        // The caller gave the attempt up (ConnectAbandon).
        abandoned,
    };
    Stage stage = Stage::connection;
    std::string text;
};

// How the caller gives up a connection attempt that is still in its
// handshake (the player quits while the server has not answered): the
// attempt closes its connection with the given code and reason and ends
// with Stage::abandoned at once, instead of waiting for the transport to
// give up. Abandoning before the attempt starts ends it before it sends
// anything.
class ConnectAbandon {
public:
    void abandon(std::uint64_t application_code, std::string reason);
    bool abandoned() const { return abandoned_; }
    std::uint64_t application_code() const { return application_code_; }
    const std::string& reason() const { return reason_; }

    // Set by the attempt in progress: what stops it. Cleared when it ends.
    void on_abandon(std::function<void()> stop) { stop_ = std::move(stop); }

private:
    bool abandoned_ = false;
    std::uint64_t application_code_ = 0;
    std::string reason_;
    std::function<void()> stop_;
};

// Starts the connection on `socket` with `server_name` as the TLS server
// name and completes the handshake, unless `abandon` gives it up first.
asio::awaitable<std::expected<std::unique_ptr<Connection>, QuicConnectFailure>> connect_quic(
    asio::ip::udp::socket socket, std::shared_ptr<const QuicClientTls> tls, std::string server_name,
    std::shared_ptr<ConnectAbandon> abandon);

}  // namespace zorv_client::net
