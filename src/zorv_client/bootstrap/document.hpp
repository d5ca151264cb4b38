// The bootstrap document the web service publishes: which game server to
// use, how to trust it, which client and protocol versions may play, and the
// website addresses. Reading checks only presence, uniqueness and JSON types
// of the keys; the values are validated by check_client_bootstrap.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "zorv_json/codec.hpp"

namespace zorv_client::client_bootstrap {

namespace json = zorv_protocol::json;

// The check requires minimum_version to be no greater than required_version, and only
// required_version reaches the status.
struct ClientBootstrapProtocol {
    std::uint16_t required_version = 0;
    std::uint16_t minimum_version = 0;
    friend bool operator==(const ClientBootstrapProtocol&, const ClientBootstrapProtocol&) = default;
};
// Ties each JSON key to its member. Changing a key string changes the format the client reads,
// while renaming a member does not.
constexpr auto describe(json::Type<ClientBootstrapProtocol>) {
    return json::record("ClientBootstrapProtocol", json::field("requiredVersion", &ClientBootstrapProtocol::required_version),
                        json::field("minimumVersion", &ClientBootstrapProtocol::minimum_version));
}

// All four addresses must pass the public HTTPS check, or the document is refused.
struct ClientBootstrapWebsite {
    std::string base_url;
    // Also serves as the account API address when the document names none.
    std::string auth_base_url;
    // Checked, but not passed on in the status.
    std::string release_handoff_url;
    // Passed on in the status with the document's own spelling.
    std::string download_handoff_url;
    friend bool operator==(const ClientBootstrapWebsite&, const ClientBootstrapWebsite&) = default;
};
constexpr auto describe(json::Type<ClientBootstrapWebsite>) {
    return json::record("ClientBootstrapWebsite", json::field("baseUrl", &ClientBootstrapWebsite::base_url),
                        json::field("authBaseUrl", &ClientBootstrapWebsite::auth_base_url),
                        json::field("releaseHandoffUrl", &ClientBootstrapWebsite::release_handoff_url),
                        json::field("downloadHandoffUrl", &ClientBootstrapWebsite::download_handoff_url));
}

// The zero defaults do not form a valid pair: the check wants a ttl from 60 to 3600.
struct ClientBootstrapCache {
    std::uint32_t ttl_seconds = 0;
    // At most ttl_seconds; zero is accepted.
    std::uint32_t stale_while_revalidate_seconds = 0;
    friend bool operator==(const ClientBootstrapCache&, const ClientBootstrapCache&) = default;
};
constexpr auto describe(json::Type<ClientBootstrapCache>) {
    return json::record("ClientBootstrapCache", json::field("ttlSeconds", &ClientBootstrapCache::ttl_seconds),
                        json::field("staleWhileRevalidateSeconds",
                                    &ClientBootstrapCache::stale_while_revalidate_seconds));
}

// Where an endpoint's certificate is found and the digest that goes with it. It is accepted only
// for an endpoint with local-certificate trust.
struct ClientBootstrapCertificateDocument {
    // May be HTTP or HTTPS, and needs a path beyond "/".
    std::string url;
    // 64 hex digits. Surrounding white space is dropped and capitals are lowered when the endpoint
    // is built.
    std::string sha256;
    friend bool operator==(const ClientBootstrapCertificateDocument&,
                           const ClientBootstrapCertificateDocument&) = default;
};
constexpr auto describe(json::Type<ClientBootstrapCertificateDocument>) {
    return json::record("ClientBootstrapCertificateDocument",
                        json::field("url", &ClientBootstrapCertificateDocument::url),
                        json::field("sha256", &ClientBootstrapCertificateDocument::sha256));
}

// One game server as published, with its text still unchecked. endpoint_from_document turns it
// into a ClientBootstrapEndpoint, and does so only for the entry that was selected.
struct ClientBootstrapEndpointDocument {
    std::string host;
    // Zero, which is also the default, is refused.
    std::uint16_t port = 0;
    // Must be a public DNS name under public PKI trust; under local-certificate trust it only has
    // to pass require_safe_name.
    std::string server_name;
    // Decides which rules apply to the certificate, the host and the server name. A text that
    // parse_server_trust_mode does not know rejects the endpoint.
    std::string trust_mode;
    // Must be absent under public PKI trust. Under local-certificate trust it may be absent only
    // when the document came from a local file.
    std::optional<ClientBootstrapCertificateDocument> certificate;
    std::string region;
    std::string environment;
    // "available", "maintenance" or "unavailable"; only "available" is usable.
    std::string status;
    friend bool operator==(const ClientBootstrapEndpointDocument&, const ClientBootstrapEndpointDocument&) = default;
};
// The keys here also appear in the validation messages of endpoint_from_document, such as
// "gameServer.primary.serverName", so the two should change together.
constexpr auto describe(json::Type<ClientBootstrapEndpointDocument>) {
    using E = ClientBootstrapEndpointDocument;
    return json::record("ClientBootstrapEndpointDocument", json::field("host", &E::host), json::field("port", &E::port),
                        json::field("serverName", &E::server_name), json::field("trustMode", &E::trust_mode),
                        json::field("certificate", &E::certificate), json::field("region", &E::region),
                        json::field("environment", &E::environment), json::field("status", &E::status));
}

// The primary wins whenever its status is "available". The fallback is looked at only when it is
// not.
struct ClientBootstrapGameServer {
    ClientBootstrapEndpointDocument primary;
    // If this is absent and the primary is not available, the check fails.
    std::optional<ClientBootstrapEndpointDocument> fallback;
    friend bool operator==(const ClientBootstrapGameServer&, const ClientBootstrapGameServer&) = default;
};
constexpr auto describe(json::Type<ClientBootstrapGameServer>) {
    return json::record("ClientBootstrapGameServer", json::field("primary", &ClientBootstrapGameServer::primary),
                        json::field("fallback", &ClientBootstrapGameServer::fallback));
}

// The root record. Its values are raw until check_client_bootstrap has gone through them, so other
// code should work from the resulting status.
struct ClientBootstrapDocument {
    // Must equal bootstrap_schema_version exactly.
    std::string schema_version;
    // Normalised before it is compared with the required version, which it must satisfy.
    std::string latest_client_version;
    std::string required_client_version;
    ClientBootstrapProtocol protocol;
    ClientBootstrapWebsite website;
    ClientBootstrapCache cache;
    ClientBootstrapGameServer game_server;
    // Also read from the key "account_api_base_url".
    std::optional<std::string> account_api_base_url;
    // Also read from the key "status_url".
    std::optional<std::string> status_url;

    // The whole text must hold exactly one JSON value.
    static std::expected<ClientBootstrapDocument, json::DecodeError> from_json(std::string_view text);

    friend bool operator==(const ClientBootstrapDocument&, const ClientBootstrapDocument&) = default;
};
// The nested records rely on the describe overloads above. The last two members each have an
// alias, so either spelling of the key fills the same member.
constexpr auto describe(json::Type<ClientBootstrapDocument>) {
    using D = ClientBootstrapDocument;
    return json::record("ClientBootstrapDocument", json::field("schemaVersion", &D::schema_version),
                        json::field("latestClientVersion", &D::latest_client_version),
                        json::field("requiredClientVersion", &D::required_client_version),
                        json::field("protocol", &D::protocol), json::field("website", &D::website),
                        json::field("cache", &D::cache), json::field("gameServer", &D::game_server),
                        json::field("accountApiBaseUrl", &D::account_api_base_url, json::alias("account_api_base_url")),
                        json::field("statusUrl", &D::status_url, json::alias("status_url")));
}

}  // namespace zorv_client::client_bootstrap
