// How the game server's TLS certificate is trusted.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zorv_client::client_bootstrap {

enum class ServerTrustMode : std::uint8_t {
    // Verified against the system's root certificates; the server name must
    // be a public DNS name.
    public_pki,
    // Verified against one pinned certificate.
    local_certificate,
};

// "public-pki" or "local-certificate".
constexpr std::string_view label(ServerTrustMode mode) {
    return mode == ServerTrustMode::public_pki ? "public-pki" : "local-certificate";
}

// The exact words only.
constexpr std::optional<ServerTrustMode> parse_server_trust_mode(std::string_view text) {
    if (text == "public-pki") return ServerTrustMode::public_pki;
    if (text == "local-certificate") return ServerTrustMode::local_certificate;
    return std::nullopt;
}

}  // namespace zorv_client::client_bootstrap
