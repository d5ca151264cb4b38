// Values of the deployment this client is built for: the official website
// domain and the release host. They are fixed when the client is built
// (CMake cache variables ZORV_WEBSITE_DOMAIN and ZORV_RELEASE_HOST).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zorv_protocol/lanes.hpp"

namespace zorv_client::deployment {

// The product's client version and wire protocol version, defined with the
// wire records.
using zorv_protocol::client_version;
using zorv_protocol::protocol_version;
inline constexpr std::string_view program_name = "zorv_client";

// One domain name, e.g. "skarnveil.example".
std::string_view official_website_domain();
// The host name of the release host.
std::string_view release_host();

// "https://" followed by the official website domain (no trailing slash).
std::string default_website_base_url();
// The website base URL followed by "/api/client-bootstrap.json".
std::string default_bootstrap_url();
// "https://" followed by the release host and "/latest/manifest.json".
std::string default_release_metadata_url();
// The website base URL followed by "/api/status".
std::string default_status_url();

}  // namespace zorv_client::deployment
