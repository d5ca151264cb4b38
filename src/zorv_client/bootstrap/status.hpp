// The validated result of the bootstrap check and the questions the
// start-up asks of it: may this client play, and where is the game server.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "zorv_client/bootstrap/bootstrap_error.hpp"
#include "zorv_client/bootstrap/endpoint.hpp"
#include "zorv_client/web/ip_address.hpp"
#include "zorv_client/web/resolver.hpp"

namespace zorv_client::client_bootstrap {

// The installed client must be updated before it may sign in or play.
struct ClientBootstrapUpdateRequired {
    std::string installed_version;  // "v" and the normalised installed version
    std::string required_version;
    std::string latest_version;
    std::string download_url;
    std::uint16_t installed_protocol_version = 0;
    std::uint16_t required_protocol_version = 0;
    friend bool operator==(const ClientBootstrapUpdateRequired&, const ClientBootstrapUpdateRequired&) = default;
};

struct ClientBootstrapStatus {
    std::string latest_client_version;    // "v" and the normalised version
    std::string required_client_version;  // "v" and the normalised version
    std::string website_base_url;
    std::string auth_base_url;
    std::string account_api_base_url;
    std::string status_url;
    // As written in the document.
    std::string download_handoff_url;
    ClientBootstrapEndpoint endpoint;
    std::uint16_t required_protocol_version = 0;

    // None when the installed client may play; a required update when its
    // version is below the required one or its protocol older than the
    // required one; the Validation error "protocol version mismatch:
    // installed {}, required {}" when its protocol is newer.
    std::expected<std::optional<ClientBootstrapUpdateRequired>, ClientBootstrapError> update_required(
        std::string_view installed_client_version, std::uint16_t installed_protocol_version) const;

    // The first address of the endpoint's host and port; the resolver is
    // the system's unless a test gives its own.
    std::expected<web::SocketAddress, ClientBootstrapError> resolve_endpoint_addr(
        const web::Resolver& resolver = web::system_resolve) const;

    friend bool operator==(const ClientBootstrapStatus&, const ClientBootstrapStatus&) = default;
};

// White space removed at both ends, then every leading lower-case 'v'.
std::string normalize_version(std::string_view version);

}  // namespace zorv_client::client_bootstrap
