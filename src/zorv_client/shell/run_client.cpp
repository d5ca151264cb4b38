#include "zorv_client/shell/run_client.hpp"

#include "zorv_client/bootstrap/check.hpp"
#include "zorv_client/common/deployment.hpp"

namespace zorv_client {

namespace {

std::unexpected<ClientError> not_yet(std::string missing_step) {
    return std::unexpected<ClientError>(ClientError::StartupUnavailable{std::move(missing_step)});
}

}  // namespace

std::expected<void, ClientError> run_client(config::ClientConfig config, std::ostream& out, std::ostream& err) {
    (void)out;
    if (config.replay_manifest) return not_yet("replay playback is not built yet");

    auto status = client_bootstrap::check_client_bootstrap(config.client_bootstrap_source);
    if (!status) {
        err << deployment::program_name << ": " << status.error().message() << '\n';
        return not_yet("the bootstrap retry screen is not built yet");
    }
    auto verdict = status->update_required(deployment::client_version, deployment::protocol_version);
    if (!verdict) return std::unexpected<ClientError>(ClientError::Bootstrap{std::move(verdict.error())});
    if (*verdict) return not_yet("the update gate is not built yet");
    return not_yet("the release check, sign-in and the game session are not built yet");
}

}  // namespace zorv_client
