/*
 * Picks the game server to use and turns its published entry into a checked endpoint.
 * select_endpoint chooses by status alone, then endpoint_from_document checks the fields in a
 * fixed order and returns the first failure, labelled with its place such as
 * "gameServer.primary.host". The trust mode is read first because it, together with whether the
 * document came from a local file, decides the rules for the certificate and the host.
 */
#include "zorv_client/bootstrap/endpoint.hpp"

#include "zorv_client/bootstrap/public_rules.hpp"
#include "zorv_client/web/ip_address.hpp"
#include "zorv_client/web/url.hpp"
#include "zorv_client/common/text_util.hpp"

namespace zorv_client::client_bootstrap {

namespace {

using Fail = std::unexpected<ClientBootstrapError>;

// Returns the URL in its serialised form. The raw text is screened before it is parsed, and the
// host must pass the public hostname rule even when the document is a local file.
RuleResult certificate_url(std::string_view value, const std::string& label) {
    if (contains_unsafe_public_text(value)) return validation_failure(label + " contains unsafe public text");
    auto url = web::parse_url(value);
    if (!url) return validation_failure(label + " must be a URL: " + std::string(url.error().message()));
    if (url->scheme() != "http" && url->scheme() != "https") return validation_failure(label + " must use HTTP or HTTPS");
    auto host = url->host_text();
    if (!host) return validation_failure(label + " host is missing");
    if (auto checked = require_public_hostname(*host, label); !checked) return Fail(checked.error());
    std::string path = url->path();
    if (path.empty() || path == "/") return validation_failure(label + " must include a certificate path");
    return url->serialize();
}

// Trims and lowers the text before testing it, so capital digits are accepted and the result is in
// one form: " AB...", with 64 digits in all, comes back as "ab...".
RuleResult certificate_sha256(std::string_view value, const std::string& label) {
    std::string digest = ascii_lowercase(trim_whitespace(value));
    bool ok = digest.size() == 64;
    for (char c : digest) ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    if (!ok) return validation_failure(label + " must be a 64-character lowercase hex SHA256");
    return digest;
}

}  // namespace

// A primary that is available but breaks a rule returns its error; the fallback is not tried in
// its place.
std::expected<ClientBootstrapEndpoint, ClientBootstrapError> select_endpoint(const ClientBootstrapGameServer& game_server,
                                                                            bool from_local_file) {
    // The status must match letter for letter, so "Available" does not count.
    if (game_server.primary.status == "available") {
        return endpoint_from_document(game_server.primary, "gameServer.primary", from_local_file);
    }
    if (game_server.fallback && game_server.fallback->status == "available") {
        return endpoint_from_document(*game_server.fallback, "gameServer.fallback", from_local_file);
    }
    return validation_failure("no available bootstrap game server endpoint");
}

std::expected<ClientBootstrapEndpoint, ClientBootstrapError> endpoint_from_document(
    const ClientBootstrapEndpointDocument& entry, std::string_view label, bool from_local_file) {
    const std::string p(label);
    auto trust_mode = parse_server_trust_mode(entry.trust_mode);
    if (!trust_mode) return validation_failure(p + ".trustMode is unsupported");

    ClientBootstrapEndpoint endpoint;
    endpoint.trust_mode = *trust_mode;
    // A certificate under public PKI trust is refused, not ignored, so a contradictory entry
    // cannot pass unnoticed.
    if (*trust_mode == ServerTrustMode::public_pki && entry.certificate) {
        return validation_failure(p + ".certificate is only supported with local-certificate trust");
    }
    // From a local file the certificate may be missing; endpoint.certificate is then left unset,
    // and code that uses the endpoint must allow for that.
    if (*trust_mode == ServerTrustMode::local_certificate && !entry.certificate && !from_local_file) {
        return validation_failure(p + ".certificate is required for public local-certificate bootstrap");
    }
    // Public PKI entries with a certificate have already been turned away. URL and digest are
    // stored together only after both pass.
    if (entry.certificate) {
        auto url = certificate_url(entry.certificate->url, p + ".certificate.url");
        if (!url) return Fail(url.error());
        auto sha256 = certificate_sha256(entry.certificate->sha256, p + ".certificate.sha256");
        if (!sha256) return Fail(sha256.error());
        endpoint.certificate = ClientBootstrapCertificate{std::move(*url), std::move(*sha256)};
    }

    const std::string host_label = p + ".host";
    // The local host rule needs both conditions. A local file with public PKI trust, or a fetched
    // document with local-certificate trust, must still name a public host.
    auto host = from_local_file && *trust_mode == ServerTrustMode::local_certificate
                    ? require_local_host(entry.host, host_label)
                    : require_public_hostname(entry.host, host_label);
    if (!host) return Fail(host.error());
    endpoint.host = std::move(*host);

    // Only zero needs a test, since the 16-bit type already caps the port at 65535.
    if (entry.port == 0) return validation_failure(p + ".port must be a non-zero UDP/QUIC port");
    endpoint.port = entry.port;

    const std::string name_label = p + ".serverName";
    // This choice depends on the trust mode alone, unlike the host rule, so a fetched
    // local-certificate entry may also use a name that is not public.
    if (*trust_mode == ServerTrustMode::local_certificate) {
        auto name = require_safe_name(entry.server_name, name_label);
        if (!name) return Fail(name.error());
        endpoint.server_name = std::move(*name);
    } else {
        auto name = require_public_hostname(entry.server_name, name_label);
        if (!name) return Fail(name.error());
        // An IP address is refused as the server name, a test that the host above does not have.
        if (web::parse_ip_address(*name)) return validation_failure(name_label + " must be a public DNS name");
        endpoint.server_name = std::move(*name);
    }

    // Region and environment follow the same rule in both trust modes, and a failure in either
    // rejects the endpoint.
    auto region = require_safe_name(entry.region, p + ".region");
    if (!region) return Fail(region.error());
    endpoint.region = std::move(*region);
    auto environment = require_safe_name(entry.environment, p + ".environment");
    if (!environment) return Fail(environment.error());
    endpoint.environment = std::move(*environment);
    return endpoint;
}

}  // namespace zorv_client::client_bootstrap
