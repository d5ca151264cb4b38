/*
 * Turns a server address into a UDP socket of the matching family and hands that socket over to
 * the QUIC handshake. The socket sits in an optional: bind fills it, connect moves it into
 * connect_quic, and an empty optional marks the endpoint as spent.
 */
#include "zorv_client/net/quic/endpoint.hpp"

#include <variant>

#include "zorv_client/net/quic/client_tls.hpp"

namespace zorv_client::net {

std::expected<QuicEndpoint, std::string> QuicEndpoint::bind(const asio::any_io_executor& executor,
                                                            const web::SocketAddress& server) {
    // The family is fixed here, so connect must be given an address of the same family: an IPv4
    // socket cannot reach an IPv6 peer.
    const bool v6 = std::holds_alternative<web::Ipv6Address>(server.ip);
    asio::ip::udp::socket socket(executor);
    asio::error_code error;
    socket.open(v6 ? asio::ip::udp::v6() : asio::ip::udp::v4(), error);
    if (error) return std::unexpected(error.message());
    socket.bind(asio::ip::udp::endpoint(v6 ? asio::ip::udp::v6() : asio::ip::udp::v4(), 0), error);
    if (error) return std::unexpected(error.message());
    return QuicEndpoint(std::move(socket));
}

QuicEndpoint::~QuicEndpoint() = default;

asio::awaitable<std::expected<std::unique_ptr<Connection>, QuicConnectFailure>> QuicEndpoint::connect(
    std::shared_ptr<const QuicClientTls> tls, web::SocketAddress server, std::string server_name,
    std::shared_ptr<ConnectAbandon> abandon) {
    using Stage = QuicConnectFailure::Stage;
    if (!socket_) co_return std::unexpected(QuicConnectFailure{Stage::begin, "endpoint already used"});
    asio::ip::udp::endpoint remote;
    if (const auto* v4 = std::get_if<web::Ipv4Address>(&server.ip)) {
        remote = asio::ip::udp::endpoint(asio::ip::address_v4(v4->octets), server.port);
    } else {
        const auto& v6 = std::get<web::Ipv6Address>(server.ip);
        // The scope id names the interface for a link-local address, which is ambiguous without
        // it.
        remote = asio::ip::udp::endpoint(asio::ip::address_v6(v6.bytes, server.scope_id), server.port);
    }
    asio::error_code error;
    socket_->connect(remote, error);
    // A failure here leaves socket_ in place, so the endpoint is not yet consumed.
    if (error) co_return std::unexpected(QuicConnectFailure{Stage::begin, error.message()});

    asio::ip::udp::socket socket = std::move(*socket_);
    // Moving out of an optional leaves it engaged, so only the reset makes the check at the top
    // refuse a second call.
    socket_.reset();
    co_return co_await connect_quic(std::move(socket), std::move(tls), std::move(server_name), std::move(abandon));
}

}  // namespace zorv_client::net
