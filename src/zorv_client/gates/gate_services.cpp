/*
 * Builds what the account window needs from outside: the account client from the configured
 * addresses and limits, and the bundle of system services for its screens.
 */
#include "zorv_client/gates/gate_services.hpp"

#include "zorv_client/common/deployment.hpp"
#include "zorv_client/common/log_line.hpp"
#include "zorv_client/platform/child_process.hpp"
#include "zorv_client/platform/text_entry.hpp"

namespace zorv_client::gates {

std::string GateClientError::message() const {
    if (const auto* account = std::get_if<Account>(&value)) return "account client error: " + account->message;
    return "SDL client error: " + std::get<Sdl>(value).message;
}

auth::AccountResult<auth::NativeAccountApi> gate_account_api(const AccountGateConfig& config) {
    auto api = auth::NativeAccountApi::create(config.account_api_base_url, deployment::client_version,
                                              std::to_string(deployment::protocol_version), "ZORV macos");
    // A failed creation is handed on unchanged; the time limits can only be applied to a client
    // that exists.
    if (!api) return api;
    return api->with_time_limits(config.time_limits);
}

// Leaves on_frame empty, and calling an empty std::function throws, so it must be tested before
// use. The environment comes from the member's default.
GateServices GateServices::system(layout::LayoutContext layout) {
    GateServices services;
    services.report = write_log_line_to_stderr;
    services.browser = auth::BrowserLauncher{std::make_shared<platform::SystemProgramLauncher>(), SystemPrograms{}};
    services.set_clipboard = [](std::string_view text) { return platform::set_clipboard_text(text); };
    services.layout = layout;
    return services;
}

}  // namespace zorv_client::gates
