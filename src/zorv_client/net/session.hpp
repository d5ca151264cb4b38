// The network thread's whole QUIC session: connecting, the four lanes, the
// first reliable messages and the uplink loop until shutdown.
#pragma once

#include <expected>
#include <memory>

#include <asio.hpp>

#include "zorv_client/config/client_config.hpp"
#include "zorv_client/net/command_channel.hpp"
#include "zorv_client/net/command_receiver.hpp"
#include "zorv_client/net/downlink_reader.hpp"
#include "zorv_client/net/event_channel.hpp"
#include "zorv_client/net/network_error.hpp"
#include "zorv_client/net/quic/endpoint.hpp"
#include "zorv_client/net/runtime.hpp"
#include "zorv_client/net/transport.hpp"

namespace zorv_client::net {

// The body of the "zorv_client_network" thread: runs the session on a
// single-threaded event loop and turns its error into one Fatal event.
void network_thread_main(config::ClientConfig configuration, EventSender events, TrustAnchor anchor,
                         CommandReceiver commands);

// The TLS configuration of one session, or QuicConfiguration.
std::expected<std::shared_ptr<const QuicClientTls>, ClientNetworkError> configure_client(const TrustAnchor& anchor);

// Binds, connects and runs the session; success after an orderly shutdown.
// Each lane's frames are decoded on `decoders` (on the loop without them).
asio::awaitable<std::expected<void, ClientNetworkError>> run_network(const config::ClientConfig& configuration,
                                                                     EventSender events, TrustAnchor anchor,
                                                                     CommandReceiver& commands,
                                                                     LaneDecoders* decoders = nullptr);

// Everything after the handshake, over any connection: the client lanes,
// the server lanes and their readers, the first reliable messages and the
// uplink loop, then the close with code 0 and "client shutdown".
asio::awaitable<std::expected<void, ClientNetworkError>> run_session(Connection& connection,
                                                                     const config::ClientConfig& configuration,
                                                                     EventSender events, CommandReceiver& commands,
                                                                     LaneDecoders* decoders = nullptr);

}  // namespace zorv_client::net
