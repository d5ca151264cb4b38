// The start-up configuration of one run: the command line and the
// environment, later completed from the bootstrap document for the fields
// whose "explicit" flag is false.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "zorv_assets/bundle_locator.hpp"
#include "zorv_client/auth/website_account_links.hpp"
#include "zorv_client/bootstrap/bootstrap_source.hpp"
#include "zorv_client/bootstrap/server_trust_mode.hpp"
#include "zorv_client/config/render_options.hpp"
#include "zorv_client/web/document_source.hpp"
#include "zorv_client/web/ip_address.hpp"
#include "zorv_client/common/render_target.hpp"

namespace zorv_client::config {

using ReleaseMetadataSource = DocumentSource;
using render_target::RenderTarget;

// The development defaults shown in the usage text.
inline constexpr std::string_view default_server_addr = "127.0.0.1:5000";
inline constexpr std::string_view default_server_name = "localhost";
inline constexpr std::string_view default_server_cert_path = "working/dev-localhost-cert.der";
inline constexpr std::string_view default_callsign = "ace";
inline constexpr std::string_view default_session_id = "session-alpha";
// The token accepted by a local development server started with its own
// --dev-auth-fixture option.
inline constexpr std::string_view dev_auth_fixture_token = "bench-fixture-key-xyzq";

struct ClientConfig {
    zorv_assets::BundleSelection bundle;
    std::optional<std::filesystem::path> replay_manifest;
    web::SocketAddress server_addr;
    bool server_addr_explicit = false;
    std::string server_name;
    bool server_name_explicit = false;
    client_bootstrap::ServerTrustMode server_trust_mode = client_bootstrap::ServerTrustMode::local_certificate;
    bool server_trust_mode_explicit = false;
    std::string server_cert_path;
    // Filled only by the start-up from the bootstrap's pinned certificate.
    std::optional<std::vector<std::uint8_t>> pinned_server_certificate;
    std::string callsign;
    std::string session_id;
    std::optional<std::string> access_token;
    auth::WebsiteAccountLinks website_links;
    bool website_base_url_explicit = false;
    std::string account_api_base_url;
    std::string status_url;
    client_bootstrap::ClientBootstrapSource client_bootstrap_source;
    ReleaseMetadataSource release_metadata_source;
    RenderBackend render_backend = RenderBackend::automatic;
    RenderTiming render_timing = RenderTiming::off;
    bool vsync = true;
    RenderTarget render_target;
    bool render_target_explicit = false;
    WindowMode window_mode = WindowMode::windowed;
    bool window_mode_explicit = false;
    bool auto_spawn = false;
};

}  // namespace zorv_client::config
