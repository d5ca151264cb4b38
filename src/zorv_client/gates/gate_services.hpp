// What the account window and its screens are given from outside: the
// addresses of the account service and the website, the client error that
// ends a window, the clock readings of a frame, and the services the
// screens reach beyond the window (environment, report lines on standard
// error, the browser launcher, the clipboard, the keychain tool).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "zorv_client/auth/native_account_api.hpp"
#include "zorv_client/auth/signin_workers.hpp"
#include "zorv_client/auth/website_account_links.hpp"
#include "zorv_client/common/child_process.hpp"
#include "zorv_client/common/environment.hpp"
#include "zorv_client/gates/gate_callback.hpp"
#include "zorv_client/gates/gate_outcome.hpp"
#include "zorv_client/hud/layout_metrics.hpp"
#include "zorv_client/platform/game_window.hpp"

namespace zorv_client::gates {

// The error that ends the account window; the start-up turns it into its
// own client error of the same text.
class GateClientError {
public:
    // "account client error: {message}"
    struct Account {
        std::string message;
        friend bool operator==(const Account&, const Account&) = default;
    };
    // "SDL client error: {message}"
    struct Sdl {
        std::string message;
        friend bool operator==(const Sdl&, const Sdl&) = default;
    };
    using Variant = std::variant<Account, Sdl>;

    GateClientError(Variant value) : value(std::move(value)) {}
    static GateClientError account(std::string message) { return GateClientError(Account{std::move(message)}); }
    static GateClientError sdl(std::string message) { return GateClientError(Sdl{std::move(message)}); }

    std::string message() const;

    friend bool operator==(const GateClientError&, const GateClientError&) = default;

    Variant value;
};

// The two clocks as read for one step: the monotonic one for delays between
// inputs, the wall clock for deadlines of sign-in attempts and dismissals.
struct FrameTime {
    std::chrono::steady_clock::time_point steady;
    std::chrono::system_clock::time_point wall;

    static FrameTime now() { return {std::chrono::steady_clock::now(), std::chrono::system_clock::now()}; }
};

// The addresses the account window talks to.
struct AccountGateConfig {
    std::string account_api_base_url;
    // The website's pages for browser sign-in and account help.
    auth::WebsiteAccountLinks website_links{""};
    // The website's sign-in service that exchanges a browser callback's code.
    GateCallbackConfig callback;
    // Every account request's time limits.
    auth::AccountTimeLimits time_limits;
};

// The account client every gate screen builds: client version "0.3.2",
// protocol "10", device label "ZORV macos", the configured time limits.
auth::AccountResult<auth::NativeAccountApi> gate_account_api(const AccountGateConfig& config);

// One pass of a loop of the account window, after it presented (or, on
// the resume screen before its first drawing, chose not to).
struct WindowFrame {
    platform::GameWindow& window;
    // "resume", "login", "handoff", "ready" or "manage".
    std::string_view stage;
    bool window_shown = false;
};

struct GateServices {
    Environment env = Environment::process();
    // One line on standard error (the line end is added).
    ReportLine report;
    // The browser for sign-in pages and account help.
    auth::BrowserLauncher browser;
    // Puts a text on the clipboard; false when it is refused.
    std::function<bool(std::string_view)> set_clipboard;
    // The gate drawing's render target.
    layout::LayoutContext layout;
    // Told about every pass of the window's loops; tests and probes watch
    // and script the window through it.
    std::function<void(const WindowFrame&)> on_frame;

    // The process environment, standard error, the system's `open` and the
    // window library's clipboard.
    static GateServices system(layout::LayoutContext layout);
};

}  // namespace zorv_client::gates
