// The live start-up before the asset bundle: the bootstrap check with its
// retry screen, the update verdict and the release check with the update
// gate, the configuration completed from the bootstrap document, and the
// sign-in step (a supplied access token, else the account window).
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "zorv_client/auth/account_documents.hpp"
#include "zorv_client/bootstrap/status.hpp"
#include "zorv_client/common/environment.hpp"
#include "zorv_client/config/client_config.hpp"
#include "zorv_client/shell/client_error.hpp"
#include "zorv_client/web/resolver.hpp"

namespace zorv_client {

// Where the completion of the configuration resolves the endpoint and
// fetches its pinned certificate; the system's in a run.
struct EndpointServices {
    web::Resolver resolve = web::system_resolve;
    std::function<std::expected<std::vector<std::uint8_t>, client_bootstrap::ClientBootstrapError>(
        const client_bootstrap::ClientBootstrapCertificate&)>
        fetch_certificate;
    static EndpointServices system();
};

// Fills every server and website setting the player did not give from the
// bootstrap status; the status URL always comes from it.
std::expected<void, ClientError> complete_configuration(config::ClientConfig& config,
                                                        const client_bootstrap::ClientBootstrapStatus& status,
                                                        const EndpointServices& services);

// "client_bootstrap_status=current latest=... environment=...", the
// status's own values with their controls escaped, without a line feed.
std::string client_bootstrap_status_line(const client_bootstrap::ClientBootstrapStatus& status);

// The signed-in session of a run.
struct LiveSession {
    std::optional<auth::AuthenticatedClientSession> session;
};

// Steps 1 to 9 of a live run; the configuration leaves with the session's
// access token. None when the player quit on a pre-game screen, which ends
// the run with success.
std::expected<std::optional<LiveSession>, ClientError> run_live_startup(config::ClientConfig& config,
                                                                       const Environment& env, std::ostream& out,
                                                                       std::ostream& err);

}  // namespace zorv_client
