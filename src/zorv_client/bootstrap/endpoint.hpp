// The game server chosen from the bootstrap document, validated.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "zorv_client/bootstrap/bootstrap_error.hpp"
#include "zorv_client/bootstrap/document.hpp"
#include "zorv_client/bootstrap/server_trust_mode.hpp"

namespace zorv_client::client_bootstrap {

// Where the server's pinned certificate is published and its SHA-256.
struct ClientBootstrapCertificate {
    // Serialised http or https URL.
    std::string url;
    // 64 lower-case hexadecimal digits.
    std::string sha256;
    friend bool operator==(const ClientBootstrapCertificate&, const ClientBootstrapCertificate&) = default;
};

struct ClientBootstrapEndpoint {
    std::string host;
    std::uint16_t port = 0;
    std::string server_name;
    ServerTrustMode trust_mode = ServerTrustMode::public_pki;
    // Present only with local-certificate trust.
    std::optional<ClientBootstrapCertificate> certificate;
    std::string region;
    std::string environment;
    friend bool operator==(const ClientBootstrapEndpoint&, const ClientBootstrapEndpoint&) = default;
};

// The primary entry when its status is "available", else an available
// fallback; an entry that is not available is not validated at all.
std::expected<ClientBootstrapEndpoint, ClientBootstrapError> select_endpoint(const ClientBootstrapGameServer& game_server,
                                                                            bool from_local_file);

// Validates one entry; `label` is "gameServer.primary" or
// "gameServer.fallback" and prefixes the label of every value.
std::expected<ClientBootstrapEndpoint, ClientBootstrapError> endpoint_from_document(
    const ClientBootstrapEndpointDocument& entry, std::string_view label, bool from_local_file);

}  // namespace zorv_client::client_bootstrap
