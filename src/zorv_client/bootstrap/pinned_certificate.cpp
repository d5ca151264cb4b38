/*
 * Bridges the validated endpoint and the TLS set-up: the certificate's bytes are fetched with a
 * bounded request, hashed and returned only on a match.
 */
#include "zorv_client/bootstrap/pinned_certificate.hpp"

#include "zorv_assets/sha256.hpp"

namespace zorv_client::client_bootstrap {

std::expected<std::vector<std::uint8_t>, ClientBootstrapError> fetch_pinned_certificate(
    const ClientBootstrapCertificate& certificate, const web::HttpsClient& http) {
    using Fail = std::unexpected<ClientBootstrapError>;
    // Both limits bound the request: five seconds, and 64 KiB of body.
    auto response = http.get(certificate.url, web::HttpRequestLimits{.timeout = std::chrono::seconds(5),
                                                                     .max_body_bytes = max_pinned_certificate_bytes});
    if (!response) return Fail(ClientBootstrapError::Fetch{certificate.url, response.error().message()});
    std::string actual = zorv_assets::sha256_hex(std::string_view(response->body));
    // Compared as text, so letter case matters; the endpoint holds its digest in lower-case
    // digits.
    if (actual != certificate.sha256) {
        return Fail(ClientBootstrapError::Validation{"certificate SHA256 mismatch for " + certificate.url +
                                                     ": expected " + certificate.sha256 + ", got " + actual});
    }
    return std::vector<std::uint8_t>(response->body.begin(), response->body.end());
}

}  // namespace zorv_client::client_bootstrap
