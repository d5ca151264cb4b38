/*
 * Puts the client's default addresses together from two build-time macros, which must expand to
 * quoted strings; a build lacking either stops here. Each URL is built anew on every call.
 */
#include "zorv_client/common/deployment.hpp"

#ifndef ZORV_WEBSITE_DOMAIN
#error "ZORV_WEBSITE_DOMAIN must be defined by the build"
#endif
#ifndef ZORV_RELEASE_HOST
#error "ZORV_RELEASE_HOST must be defined by the build"
#endif

namespace zorv_client::deployment {

// The view refers to a string literal, so it stays valid for the whole run.
std::string_view official_website_domain() { return ZORV_WEBSITE_DOMAIN; }
std::string_view release_host() { return ZORV_RELEASE_HOST; }

std::string default_website_base_url() { return "https://" + std::string(official_website_domain()); }
std::string default_bootstrap_url() { return default_website_base_url() + "/api/client-bootstrap.json"; }
std::string default_release_metadata_url() {
    return "https://" + std::string(release_host()) + "/latest/manifest.json";
}
std::string default_status_url() { return default_website_base_url() + "/api/status"; }

}  // namespace zorv_client::deployment
