/*
 * Answers the start-up's two questions from the stored fields. The update check compares the
 * protocol numbers first and the normalised versions after that; the address lookup asks the
 * resolver on each call and keeps no result. Neither changes the status.
 */
#include "zorv_client/bootstrap/status.hpp"

#include "zorv_assets/client_version.hpp"
#include "zorv_client/common/text_util.hpp"

namespace zorv_client::client_bootstrap {

// Trimming comes first, so " vv1.2 " loses its spaces, then both letters, and gives "1.2".
std::string normalize_version(std::string_view version) {
    std::string_view trimmed = trim_whitespace(version);
    while (!trimmed.empty() && trimmed.front() == 'v') trimmed.remove_prefix(1);
    return std::string(trimmed);
}

std::expected<std::optional<ClientBootstrapUpdateRequired>, ClientBootstrapError> ClientBootstrapStatus::update_required(
    std::string_view installed_client_version, std::uint16_t installed_protocol_version) const {
    // A newer protocol is an error whatever the client version, and never an offer to update.
    if (installed_protocol_version > required_protocol_version) {
        return std::unexpected<ClientBootstrapError>(ClientBootstrapError::Validation{
            "protocol version mismatch: installed " + std::to_string(installed_protocol_version) + ", required " +
            std::to_string(required_protocol_version)});
    }
    std::string installed = normalize_version(installed_client_version);
    std::string required = normalize_version(required_client_version);
    // The installed protocol is at most the required one here, so inequality means older:
    // installed 3 against required 4 needs an update even when the version is high enough.
    if (zorv_assets::client_version_satisfies_floor(installed, required) &&
        installed_protocol_version == required_protocol_version) {
        return std::nullopt;
    }
    return ClientBootstrapUpdateRequired{
        .installed_version = "v" + installed,
        .required_version = required_client_version,
        .latest_version = latest_client_version,
        .download_url = download_handoff_url,
        .installed_protocol_version = installed_protocol_version,
        .required_protocol_version = required_protocol_version,
    };
}

std::expected<web::SocketAddress, ClientBootstrapError> ClientBootstrapStatus::resolve_endpoint_addr(
    const web::Resolver& resolver) const {
    std::string endpoint_text = endpoint.host + ":" + std::to_string(endpoint.port);
    auto fail = [&](std::string reason) {
        return std::unexpected<ClientBootstrapError>(
            ClientBootstrapError::EndpointResolution{endpoint_text, std::move(reason)});
    };
    auto addresses = resolver(endpoint.host, endpoint.port);
    if (!addresses) return fail(addresses.error());
    // Keeps front() from being called on an empty list.
    if (addresses->empty()) return fail("no socket addresses returned");
    return addresses->front();
}

}  // namespace zorv_client::client_bootstrap
