// The QUIC transport of the game connection: a UDP endpoint, a TLS 1.3
// client configuration and one client connection, behind the narrow
// stream interface of transport.hpp. The quic/ folder is the only place
// that speaks to the QUIC and TLS libraries.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/udp.hpp>

#include "zorv_client/net/quic/connection.hpp"
#include "zorv_client/net/transport.hpp"
#include "zorv_client/web/ip_address.hpp"

namespace zorv_client::net {

// The TLS client settings of a session: its trust anchors.
class QuicClientTls;

// With a DER certificate, that certificate is the only trust anchor;
// without, the platform's root certificates are. The error is the TLS
// library's text.
std::expected<std::shared_ptr<const QuicClientTls>, std::string> make_quic_client_tls(
    const std::optional<std::vector<std::uint8_t>>& anchor);

// A UDP socket bound to an ephemeral port on the wildcard address of one
// address family.
class QuicEndpoint {
public:
    // Binds on the wildcard address of `server`'s family.
    static std::expected<QuicEndpoint, std::string> bind(const asio::any_io_executor& executor,
                                                         const web::SocketAddress& server);

    QuicEndpoint(QuicEndpoint&&) noexcept = default;
    ~QuicEndpoint();

    // Connects to `server` with `server_name` as the TLS server name and
    // completes the handshake, unless `abandon` gives it up first. Consumes
    // the endpoint.
    asio::awaitable<std::expected<std::unique_ptr<Connection>, QuicConnectFailure>> connect(
        std::shared_ptr<const QuicClientTls> tls, web::SocketAddress server, std::string server_name,
        std::shared_ptr<ConnectAbandon> abandon);

private:
    explicit QuicEndpoint(asio::ip::udp::socket socket) : socket_(std::move(socket)) {}
    std::optional<asio::ip::udp::socket> socket_;
};

}  // namespace zorv_client::net
