/*
 * Loads a bootstrap document and turns it into a status, stopping at the first failure. The text
 * comes from a file or a checked URL, is decoded, and then has its schema, versions, cache times,
 * addresses and endpoint checked in that order. Load failures are reported as Fetch, decoding
 * failures as Parse, and rules tested directly here as Validation. The status is built only after
 * the last check, so a caller never receives a partly checked one.
 */
#include "zorv_client/bootstrap/check.hpp"

#include "zorv_assets/client_version.hpp"
#include "zorv_client/bootstrap/document.hpp"
#include "zorv_client/bootstrap/public_rules.hpp"
#include "zorv_client/common/deployment.hpp"
#include "zorv_client/web/url.hpp"

namespace zorv_client::client_bootstrap {

namespace {

using Fail = std::unexpected<ClientBootstrapError>;

// The parsed URL path must equal one of these two exactly; an added trailing slash is refused.
constexpr std::string_view bootstrap_path = "/api/client-bootstrap.json";
constexpr std::string_view canary_bootstrap_path = "/api/client-bootstrap-prod-canary.json";
// Both limits are themselves allowed: 60 and 3600 pass, 59 and 3601 do not.
constexpr std::uint32_t min_ttl_seconds = 60;
constexpr std::uint32_t max_ttl_seconds = 3600;

// Accepts the domain itself or a subdomain. The letters are compared as they stand, so both
// arguments must already use the same case.
bool host_in_domain(std::string_view host, std::string_view domain) {
    if (host == domain) return true;
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

// The document's text from the URL, after the URL passed its checks.
std::expected<std::string, ClientBootstrapError> fetch_from_url(const std::string& configured,
                                                                const BootstrapContext& context) {
    auto url = web::parse_url(configured);
    if (!url) return validation_failure(std::string(url.error().message()));
    auto host = url->host_text();
    if (!host) return validation_failure("bootstrap URL host is missing");
    std::string path = url->path();
    // Scheme, path and host are tested on the parsed URL, and before the request, so a refused URL
    // causes no network traffic.
    if (url->scheme() != "https" || (path != bootstrap_path && path != canary_bootstrap_path) ||
        !host_in_domain(*host, context.official_domain)) {
        return validation_failure("bootstrap source URL must be an " + context.official_domain + " client bootstrap URL path (" +
                       std::string(bootstrap_path) + " or " + std::string(canary_bootstrap_path) + "), got " +
                       configured);
    }
    // The request goes to the URL exactly as it was checked.
    auto text = fetch_document(context.http, url->serialize(), max_bootstrap_document_bytes);
    // The error names the URL as it was configured, not its serialised form.
    if (!text) return Fail(ClientBootstrapError::Fetch{configured, std::move(text.error())});
    return std::move(*text);
}

}  // namespace

BootstrapContext BootstrapContext::deployed() {
    return BootstrapContext{std::string(deployment::official_website_domain()), web::HttpsClient()};
}

std::expected<ClientBootstrapStatus, ClientBootstrapError> check_client_bootstrap(const ClientBootstrapSource& source,
                                                                                 const BootstrapContext& context) {
    std::string text;
    // Anything that is not a File is read as a Url below, so a third kind of source would make
    // std::get throw until it gets its own branch.
    if (const auto* file = std::get_if<DocumentSource::File>(&source.value())) {
        // A file is held to the same size as a fetched document.
        auto read = read_document_file(file->path, max_bootstrap_document_bytes);
        if (!read) return Fail(ClientBootstrapError::Fetch{source.label(), read.error()});
        text = std::move(*read);
    } else {
        auto fetched = fetch_from_url(std::get<DocumentSource::Url>(source.value()).url, context);
        if (!fetched) return Fail(fetched.error());
        text = std::move(*fetched);
    }

    // Decoding settles only the shape of the document. The meaning of its values is judged from
    // here on.
    auto document = ClientBootstrapDocument::from_json(text);
    if (!document) return Fail(ClientBootstrapError::Parse{document.error().message()});
    const ClientBootstrapDocument& d = *document;

    // Tested before the other values because the rules below are written for this one schema.
    if (d.schema_version != bootstrap_schema_version) {
        return validation_failure("schemaVersion must be " + std::string(bootstrap_schema_version) + ", got " + d.schema_version);
    }
    std::string latest = normalize_version(d.latest_client_version);
    std::string required = normalize_version(d.required_client_version);
    // The latest version has to meet the required one. Otherwise the document would demand a
    // client newer than the newest it announces.
    if (!zorv_assets::client_version_satisfies_floor(latest, required)) {
        return validation_failure("stale bootstrap metadata: required " + required + ", latest " + latest);
    }
    // Equal versions pass: minimum 3 with required 3 is accepted, minimum 4 with required 3 is
    // not.
    if (d.protocol.minimum_version > d.protocol.required_version) {
        return validation_failure("minimum protocol version cannot exceed required protocol version");
    }
    if (d.cache.ttl_seconds < min_ttl_seconds || d.cache.ttl_seconds > max_ttl_seconds) {
        return validation_failure("cache ttlSeconds must be between " + std::to_string(min_ttl_seconds) + " and " +
                       std::to_string(max_ttl_seconds));
    }
    // With a ttl of 300, a value of 300 passes and 301 fails; zero passes too.
    if (d.cache.stale_while_revalidate_seconds > d.cache.ttl_seconds) {
        return validation_failure("staleWhileRevalidateSeconds cannot exceed ttlSeconds");
    }

    auto website_base_url = require_public_https_url(d.website.base_url, "website.baseUrl");
    if (!website_base_url) return Fail(website_base_url.error());
    auto auth_base_url = require_public_https_url(d.website.auth_base_url, "website.authBaseUrl");
    if (!auth_base_url) return Fail(auth_base_url.error());
    // When the document has no account API address, the checked auth address takes its place, so
    // this step must come after that check. value_or works on a copy, which leaves auth_base_url
    // intact for the move into the status.
    auto account_api_base_url =
        require_public_https_url(d.account_api_base_url.value_or(*auth_base_url), "account_api_base_url");
    if (!account_api_base_url) return Fail(account_api_base_url.error());
    // The address built from the official domain goes through the same check as a published one.
    auto status_url = require_public_https_url(d.status_url.value_or(context.builtin_status_url()), "status_url");
    if (!status_url) return Fail(status_url.error());
    // This address is only checked; the status does not carry it, yet a bad one still rejects the
    // whole document.
    if (auto r = require_public_https_url(d.website.release_handoff_url, "website.releaseHandoffUrl"); !r) {
        return Fail(r.error());
    }
    // Only the outcome of this check is used. The status takes the address as the document spells
    // it.
    if (auto r = require_public_https_url(d.website.download_handoff_url, "website.downloadHandoffUrl"); !r) {
        return Fail(r.error());
    }

    // Whether the source is a file matters here because a local file may name a local host and
    // leave out the certificate under local-certificate trust.
    auto endpoint = select_endpoint(d.game_server, source.is_file());
    if (!endpoint) return Fail(endpoint.error());

    // Versions are given out in normalised form with "v" in front, not as the document spelled
    // them.
    return ClientBootstrapStatus{
        .latest_client_version = "v" + latest,
        .required_client_version = "v" + required,
        .website_base_url = std::move(*website_base_url),
        .auth_base_url = std::move(*auth_base_url),
        .account_api_base_url = std::move(*account_api_base_url),
        .status_url = std::move(*status_url),
        .download_handoff_url = d.website.download_handoff_url,
        .endpoint = std::move(*endpoint),
        .required_protocol_version = d.protocol.required_version,
    };
}

}  // namespace zorv_client::client_bootstrap
