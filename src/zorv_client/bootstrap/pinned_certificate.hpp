// Downloading a game server's pinned certificate and checking its digest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <vector>

#include "zorv_client/bootstrap/bootstrap_error.hpp"
#include "zorv_client/bootstrap/endpoint.hpp"
#include "zorv_client/web/https_client.hpp"

namespace zorv_client::client_bootstrap {

// A certificate file larger than this is refused.
inline constexpr std::size_t max_pinned_certificate_bytes = 64 * 1024;

// The downloaded bytes, accepted only when their SHA-256 equals the
// document's; they are not parsed here.
std::expected<std::vector<std::uint8_t>, ClientBootstrapError> fetch_pinned_certificate(
    const ClientBootstrapCertificate& certificate, const web::HttpsClient& http = web::HttpsClient());

}  // namespace zorv_client::client_bootstrap
