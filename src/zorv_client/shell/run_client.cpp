#include "zorv_client/shell/run_client.hpp"

#include "zorv_client/bootstrap/check.hpp"
#include "zorv_client/common/deployment.hpp"
#include "zorv_client/shell/bootstrap_retry_screen.hpp"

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
    while (!status) {
        err << deployment::program_name << ": " << status.error().message() << '\n';
        err.flush();
        // Nothing has set a render target yet: the screen lays out for 640x480.
        auto choice = run_bootstrap_retry_screen(status.error().message(), layout::LayoutContext{});
        if (!choice) return std::unexpected(std::move(choice.error()));
        if (*choice == RetryScreenChoice::quit) return {};
        status = client_bootstrap::check_client_bootstrap(config.client_bootstrap_source);
    }
    auto verdict = status->update_required(deployment::client_version, deployment::protocol_version);
    if (!verdict) return std::unexpected<ClientError>(ClientError::Bootstrap{std::move(verdict.error())});
    if (*verdict) return not_yet("the update gate is not built yet");
    return not_yet("the release check, sign-in and the game session are not built yet");
}

}  // namespace zorv_client
