// Fetching or reading the bootstrap document and validating it, in a fixed
// order, into a ClientBootstrapStatus.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "zorv_client/bootstrap/bootstrap_error.hpp"
#include "zorv_client/bootstrap/bootstrap_source.hpp"
#include "zorv_client/bootstrap/status.hpp"
#include "zorv_client/web/https_client.hpp"

namespace zorv_client::client_bootstrap {

// A bootstrap document, fetched or read from a file, larger than this is
// refused.
inline constexpr std::size_t max_bootstrap_document_bytes = 1 << 20;

inline constexpr std::string_view bootstrap_schema_version = "zorv_client_bootstrap_v1";

// What the check depends on besides the source: the official website
// domain that a bootstrap URL must belong to, and the HTTP client.
struct BootstrapContext {
    std::string official_domain;
    web::HttpsClient http;

    // HTTPS on the official domain, path "/api/status".
    std::string builtin_status_url() const { return "https://" + official_domain + "/api/status"; }

    // The deployment's domain and the system's trust roots and resolver.
    static BootstrapContext deployed();
};

// Blocking; at most one HTTP request, made only after the URL passed its
// checks.
std::expected<ClientBootstrapStatus, ClientBootstrapError> check_client_bootstrap(
    const ClientBootstrapSource& source, const BootstrapContext& context = BootstrapContext::deployed());

}  // namespace zorv_client::client_bootstrap
