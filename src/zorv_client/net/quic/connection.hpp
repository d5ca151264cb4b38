// One QUIC client connection over a connected UDP socket: the ngtcp2
// connection, its receive and timer loops, and the transport interface of
// transport.hpp on top of it.
#pragma once

#include <cstdint>
#include <expected>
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
    };
    Stage stage = Stage::connection;
    std::string text;
};

// Starts the connection on `socket` with `server_name` as the TLS server
// name and completes the handshake.
asio::awaitable<std::expected<std::unique_ptr<Connection>, QuicConnectFailure>> connect_quic(
    asio::ip::udp::socket socket, std::shared_ptr<const QuicClientTls> tls, std::string server_name);

}  // namespace zorv_client::net
