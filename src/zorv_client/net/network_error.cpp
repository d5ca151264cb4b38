/*
 * Builds the text of a network error by visiting its variant with one overload for each
 * alternative. Alternatives that carry a detail put a fixed phrase in front of it, those that
 * carry none yield the phrase alone, and a codec error passes its own text through.
 */
#include "zorv_client/net/network_error.hpp"

namespace zorv_client::net {

std::string ClientNetworkError::message() const {
    // There is no catch-all overload, so an alternative added to the variant without a text here
    // stops the visit below from compiling.
    struct Format {
        std::string operator()(const ReadCertificate& e) const {
            // With path "a.der" and error "not found" this gives "failed to read server
            // certificate at a.der: not found".
            return "failed to read server certificate at " + e.path.string() + ": " + e.error;
        }
        std::string operator()(const SpawnThread& e) const {
            return "failed to spawn client network thread: " + e.error;
        }
        std::string operator()(const JoinThread&) const { return "failed to join client network thread"; }
        std::string operator()(const EventChannelClosed&) const { return "client event channel closed unexpectedly"; }
        std::string operator()(const CommandChannelClosed&) const {
            return "client command channel closed unexpectedly";
        }
        std::string operator()(const BindEndpoint& e) const { return "failed to bind client endpoint: " + e.error; }
        std::string operator()(const QuicConfiguration& e) const {
            return "failed to configure QUIC client: " + e.text;
        }
        std::string operator()(const BeginConnection& e) const {
            return "failed to begin QUIC connection: " + e.error;
        }
        std::string operator()(const Connection& e) const { return "QUIC connection failed: " + e.error; }
        std::string operator()(const ReadDownlink& e) const { return "failed to read framed downlink: " + e.error; }
        std::string operator()(const WriteUplink& e) const { return "failed to write framed uplink: " + e.error; }
        std::string operator()(const Frame& e) const { return e.error.message(); }
    };
    return std::visit(Format{}, value);
}

}  // namespace zorv_client::net
