/*
 * Takes a live run from the bootstrap check to a signed-in session, writing into the caller's
 * configuration on the way. The update checks come first and loop until a bootstrap status lets
 * this client play. That status then fills the settings the player left open, and the sign-in step
 * uses the completed website and account addresses. The update checks and the sign-in each end in
 * one of three ways: a value to go on with, a quit by the player, which is no error, or an error
 * that ends the run.
 */
#include "zorv_client/shell/live_startup.hpp"

#include <memory>

#include "zorv_client/bootstrap/check.hpp"
#include "zorv_client/bootstrap/pinned_certificate.hpp"
#include "zorv_client/common/deployment.hpp"
#include "zorv_client/common/escaping.hpp"
#include "zorv_client/gates/account_window.hpp"
#include "zorv_client/gates/update_gate_window.hpp"
#include "zorv_client/hud/layout_metrics.hpp"
#include "zorv_client/platform/child_process.hpp"
#include "zorv_client/shell/bootstrap_retry_screen.hpp"

namespace zorv_client {
namespace {

using client_bootstrap::ClientBootstrapStatus;

// Returns std::unexpected so that functions with different value types can share it.
std::unexpected<ClientError> bootstrap_error(client_bootstrap::ClientBootstrapError error) {
    return std::unexpected(ClientError(ClientError::Bootstrap{std::move(error)}));
}

// Taken by value so that the message can be moved out. What is not Account must be Sdl: for a
// further alternative std::get would throw std::bad_variant_access, so it would need its own
// branch here.
ClientError client_error(gates::GateClientError error) {
    if (auto* account = std::get_if<gates::GateClientError::Account>(&error.value))
        return ClientError(ClientError::Account{std::move(account->message)});
    return ClientError(ClientError::Sdl{std::move(std::get<gates::GateClientError::Sdl>(error.value).message)});
}

// Steps 1 to 4: a bootstrap status that lets this client play, none when
// the player quit.
std::expected<std::optional<ClientBootstrapStatus>, ClientError> passed_update_checks(
    const config::ClientConfig& config, std::ostream& out, std::ostream& err) {
    // Nothing has set a render target yet: the pre-game screens lay out for
    // 640x480.
    const layout::LayoutContext pre_game_layout{};
    // A passed update gate repeats the bootstrap check and the update checks.
    for (;;) {
        auto status = client_bootstrap::check_client_bootstrap(config.client_bootstrap_source);
        // A failed check does not end the run: it is logged and the retry screen asks the player,
        // until a check succeeds or the player quits. Only a failure of the screen itself is
        // returned as an error.
        while (!status) {
            err << deployment::program_name << ": " << escape_controls(status.error().message()) << '\n';
            err.flush();
            auto choice = run_bootstrap_retry_screen(status.error().message(), pre_game_layout);
            if (!choice) return std::unexpected(std::move(choice.error()));
            if (*choice == RetryScreenChoice::quit) return std::nullopt;
            status = client_bootstrap::check_client_bootstrap(config.client_bootstrap_source);
        }
        // Unlike a failed check, a verdict that can't be formed ends the run without a retry.
        auto verdict = status->update_required(deployment::client_version, deployment::protocol_version);
        if (!verdict) return bootstrap_error(std::move(verdict.error()));
        auto blocker = gates::startup_update_blocker(*status, *verdict, config.release_metadata_source, out);
        if (!blocker) return std::move(*status);
        gates::UpdateGateServices services{pre_game_layout, std::make_shared<platform::SystemProgramLauncher>(),
                                           SystemPrograms{}, release_metadata::ReleaseCheckContext::deployed()};
        auto gate = gates::run_native_update_gate(config.release_metadata_source, std::move(*blocker), services);
        if (!gate) return std::unexpected<ClientError>(ClientError::Sdl{std::move(gate.error())});
        // Any other end of the gate starts over with a new bootstrap check; passing the gate does
        // not by itself let the client play.
        if (*gate == gates::UpdateGateEnd::Quit) return std::nullopt;
    }
}

}  // namespace

// The resolver keeps its default from the struct; fetch_certificate has none and must be set, as
// calling an empty std::function throws.
EndpointServices EndpointServices::system() {
    EndpointServices services;
    services.fetch_certificate = [](const client_bootstrap::ClientBootstrapCertificate& certificate) {
        return client_bootstrap::fetch_pinned_certificate(certificate);
    };
    return services;
}

// Works through the settings in order and stops at the first error, so a failed call can leave the
// configuration partly changed, for example with a new address and trust mode but no pinned
// certificate.
std::expected<void, ClientError> complete_configuration(config::ClientConfig& config,
                                                        const ClientBootstrapStatus& status,
                                                        const EndpointServices& services) {
    if (!config.server_addr_explicit) {
        auto addr = status.resolve_endpoint_addr(services.resolve);
        if (!addr) return bootstrap_error(std::move(addr.error()));
        config.server_addr = *addr;
    }
    if (!config.server_name_explicit) config.server_name = status.endpoint.server_name;
    // A trust mode given by the player keeps the pinned certificate already configured, and
    // nothing is fetched.
    if (!config.server_trust_mode_explicit) {
        config.server_trust_mode = status.endpoint.trust_mode;
        // Drops a pin that came with the replaced trust mode; without this it would stay when the
        // endpoint names no certificate.
        config.pinned_server_certificate.reset();
        if (status.endpoint.certificate) {
            auto bytes = services.fetch_certificate(*status.endpoint.certificate);
            if (!bytes) return bootstrap_error(std::move(bytes.error()));
            config.pinned_server_certificate = std::move(*bytes);
        }
    }
    // The links and the account address go together: an explicit website keeps both as they are.
    if (!config.website_base_url_explicit) {
        config.website_links = auth::WebsiteAccountLinks(status.auth_base_url);
        config.account_api_base_url = status.account_api_base_url;
    }
    config.status_url = status.status_url;
    return {};
}

std::string client_bootstrap_status_line(const ClientBootstrapStatus& status) {
    // Every text but the trust mode's label comes from the bootstrap document.
    const auto& endpoint = status.endpoint;
    // Shows the document's endpoint even where the player gave another server. Escaping keeps a
    // line feed in a value from splitting the line.
    return "client_bootstrap_status=current latest=" + escape_controls(status.latest_client_version) +
           " required=" + escape_controls(status.required_client_version) +
           " protocol=" + std::to_string(status.required_protocol_version) +
           " website_base_url=" + escape_controls(status.website_base_url) +
           " auth_base_url=" + escape_controls(status.auth_base_url) +
           " account_api_base_url=" + escape_controls(status.account_api_base_url) +
           " status_url=" + escape_controls(status.status_url) + " endpoint=" + escape_controls(endpoint.host) + ":" +
           std::to_string(endpoint.port) + " server_name=" + escape_controls(endpoint.server_name) +
           " trust_mode=" + std::string(client_bootstrap::label(endpoint.trust_mode)) +
           " region=" + escape_controls(endpoint.region) + " environment=" + escape_controls(endpoint.environment);
}

std::expected<std::optional<LiveSession>, ClientError> run_live_startup(config::ClientConfig& config,
                                                                       const Environment& env, std::ostream& out,
                                                                       std::ostream& err) {
    auto status = passed_update_checks(config, out, err);
    if (!status) return std::unexpected(std::move(status.error()));
    if (!*status) return std::nullopt;

    out << "client_bootstrap_source=" << escape_controls(config.client_bootstrap_source.label()) << '\n';
    if (auto completed = complete_configuration(config, **status, EndpointServices::system()); !completed)
        return std::unexpected(std::move(completed.error()));
    out << client_bootstrap_status_line(**status) << '\n';
    // Flushed before the sign-in step, which can wait for the player.
    out.flush();

    // Must follow complete_configuration, which may still replace the website links and the
    // account address read here.
    gates::AccountGateConfig gate_config;
    gate_config.account_api_base_url = config.account_api_base_url;
    gate_config.website_links = config.website_links;
    gate_config.callback.auth_base_url = config.website_links.base_url();
    gates::GateServices services = gates::GateServices::system(layout::LayoutContext{});
    services.env = env;
    services.report = [&err](std::string_view line) {
        write_escaped_line(err, line);
        err.flush();
    };
    auto signed_in = gates::run_signin_step(
        gate_config, config.access_token,
        gates::KeychainAccess{std::make_shared<platform::SystemSecretCommandRunner>()}, services);
    if (!signed_in) return std::unexpected(client_error(std::move(signed_in.error())));
    if (signed_in->quit) return std::nullopt;
    // Overwrites a supplied token with the one the sign-in step ended with.
    config.access_token = std::move(signed_in->access_token);
    LiveSession live;
    live.session = std::move(signed_in->session);
    return live;
}

}  // namespace zorv_client
