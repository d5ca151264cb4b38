#include "zorv_client/shell/run_client.hpp"

#include <memory>

#include "zorv_client/bootstrap/check.hpp"
#include "zorv_client/common/deployment.hpp"
#include "zorv_client/gates/update_gate_window.hpp"
#include "zorv_client/platform/child_process.hpp"
#include "zorv_client/shell/bootstrap_retry_screen.hpp"

namespace zorv_client {

namespace {

std::unexpected<ClientError> not_yet(std::string missing_step) {
    return std::unexpected<ClientError>(ClientError::StartupUnavailable{std::move(missing_step)});
}

}  // namespace

std::expected<void, ClientError> run_client(config::ClientConfig config, std::ostream& out, std::ostream& err) {
    if (config.replay_manifest) return not_yet("replay playback is not built yet");

    // Nothing has set a render target yet: the pre-game screens lay out for
    // 640x480.
    const layout::LayoutContext pre_game_layout{};
    // A passed update gate repeats the bootstrap check and the update checks.
    for (;;) {
        auto status = client_bootstrap::check_client_bootstrap(config.client_bootstrap_source);
        while (!status) {
            err << deployment::program_name << ": " << status.error().message() << '\n';
            err.flush();
            auto choice = run_bootstrap_retry_screen(status.error().message(), pre_game_layout);
            if (!choice) return std::unexpected(std::move(choice.error()));
            if (*choice == RetryScreenChoice::quit) return {};
            status = client_bootstrap::check_client_bootstrap(config.client_bootstrap_source);
        }
        auto verdict = status->update_required(deployment::client_version, deployment::protocol_version);
        if (!verdict) return std::unexpected<ClientError>(ClientError::Bootstrap{std::move(verdict.error())});
        auto blocker = gates::startup_update_blocker(*status, *verdict, config.release_metadata_source, out);
        if (!blocker) break;
        gates::UpdateGateServices services{pre_game_layout, std::make_shared<platform::SystemProgramLauncher>(),
                                           SystemPrograms{}, release_metadata::ReleaseCheckContext::deployed()};
        auto gate = gates::run_native_update_gate(config.release_metadata_source, std::move(*blocker), services);
        if (!gate) return std::unexpected<ClientError>(ClientError::Sdl{std::move(gate.error())});
        if (*gate == gates::UpdateGateEnd::Quit) return {};
    }
    return not_yet("sign-in and the game session are not built yet");
}

}  // namespace zorv_client
