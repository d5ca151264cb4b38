// The worker threads of sign-in: opening the browser, exchanging a browser
// callback's code, renewing the stored refresh token at start-up and
// checking callsigns. Each owns copies of what it is given, reports on its
// channel and ends on its own; none is ever joined, and a worker whose
// receiver is gone just drops its result.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "zorv_client/auth/account_documents.hpp"
#include "zorv_client/auth/native_account_api.hpp"
#include "zorv_client/auth/native_auth_exchange.hpp"
#include "zorv_client/auth/native_auth_pkce.hpp"
#include "zorv_client/auth/website_account_links.hpp"
#include "zorv_client/auth/worker_channel.hpp"
#include "zorv_client/common/child_process.hpp"

namespace zorv_client::auth {

// ------------------------------------------------------------ browser sign-in

// A new attempt made at `now` and the page URL that starts it.
struct LoginGateHandoff {
    std::string url;
    NativeAuthPkceSession attempt;
};
std::expected<LoginGateHandoff, NativeAuthError> open_login_gate_handoff(const WebsiteAccountLinks& links,
                                                                         WebsiteAccountPage page, WallTime now);

// What the browser and exchange workers report to the login screen.
struct BrowserOpened {
    std::string attempt_state;
    // The BrowserOpenError message, none when the browser was opened.
    std::optional<std::string> error;
    friend bool operator==(const BrowserOpened&, const BrowserOpened&) = default;
};
struct CallbackExchanged {
    std::string attempt_state;
    // The session, or the failure's message.
    std::expected<AuthenticatedClientSession, std::string> result;
    friend bool operator==(const CallbackExchanged&, const CallbackExchanged&) = default;
};
using GateWorkerResult = std::variant<BrowserOpened, CallbackExchanged>;
using GateWorkerSender = Sender<GateWorkerResult>;
using GateWorkerReceiver = Receiver<GateWorkerResult>;

// How the browser is started.
struct BrowserLauncher {
    std::shared_ptr<const ProgramLauncher> launcher;
    SystemPrograms programs;
};

void spawn_browser_open_worker(GateWorkerSender sender, std::string attempt_state, std::string url,
                               BrowserLauncher launcher);

// The exchange worker's work: parse the callback again, verify it against
// the attempt at the current time, exchange its code at the auth base URL.
std::expected<AuthenticatedClientSession, std::string> exchange_native_callback_on_worker(
    std::string_view auth_base_url, std::string_view callback_url, const NativeAuthPkceSession& attempt,
    const NativeAuthExchangeSettings& settings = {});

void spawn_callback_exchange_worker(GateWorkerSender sender, std::string auth_base_url, std::string callback_url,
                                    NativeAuthPkceSession attempt, NativeAuthExchangeSettings settings = {});

// ------------------------------------------------------------ start-up renewal

// The renewal's result. `Expired` carries the service's code when it
// refused the token for good; every other failure is `Transient` with its
// display text.
struct RefreshOutcome {
    struct Refreshed {
        std::unique_ptr<NativeRefreshedAccount> account;
    };
    struct Expired {
        std::string code;
        friend bool operator==(const Expired&, const Expired&) = default;
    };
    struct Transient {
        std::string message;
        friend bool operator==(const Transient&, const Transient&) = default;
    };
    std::variant<Refreshed, Expired, Transient> value;
};
using RefreshSender = Sender<RefreshOutcome>;
using RefreshReceiver = Receiver<RefreshOutcome>;

// refresh_expired, refresh_revoked, account_disabled, email_unconfirmed and
// refresh_reuse_detected.
bool is_terminal_refresh_rejection(std::string_view code);

// The worker's work: renew the token with the client, or report why the
// client could not be built.
RefreshOutcome refresh_stored_token(const AccountResult<NativeAccountApi>& api, std::string_view refresh_token);

void spawn_refresh_worker(AccountResult<NativeAccountApi> api, std::string refresh_token, RefreshSender sender);

// ------------------------------------------------------------ callsign checks

// The reply, or the callsign asked about when the request failed.
using CallsignAvailabilityWorkerResult = std::variant<CallsignAvailability, std::string>;

// Answers each requested callsign in turn until the request channel closes
// or the result receiver is gone.
void run_callsign_worker(const NativeAccountApi& api, Receiver<std::string>& requests,
                         const Sender<CallsignAvailabilityWorkerResult>& results);

void spawn_callsign_worker(NativeAccountApi api, Receiver<std::string> requests,
                           Sender<CallsignAvailabilityWorkerResult> results);

}  // namespace zorv_client::auth
