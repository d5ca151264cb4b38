/*
 * Runs the slow steps of sign-in on detached threads and sends their results over channels.
 * open_login_gate_handoff comes first and makes the attempt and its URL; the browser worker opens
 * that URL, and the exchange worker later checks the callback against the same attempt. Token
 * renewal sends a single outcome, while the callsign worker loops over a request channel. Most of
 * the work sits in plain functions that the spawn functions wrap, so it can also run without a
 * thread.
 */
#include "zorv_client/auth/signin_workers.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "zorv_client/auth/native_auth_callback.hpp"
#include "zorv_client/auth/system_browser.hpp"
#include "zorv_client/common/deployment.hpp"
#include "zorv_client/common/log_line.hpp"

namespace zorv_client::auth {

namespace {

// Starts a thread that nobody joins. A thread that cannot be started is a
// fatal internal error.
template <class Work>
void spawn_detached(Work&& work) {
    // The std::thread constructor throws std::system_error when the system refuses a thread.
    // Nobody would then send the awaited result, so the process ends here.
    try {
        std::thread(std::forward<Work>(work)).detach();
    } catch (const std::system_error&) {
        write_log_line_to_stderr("zorv_client: failed to spawn thread");
        std::abort();
    }
}

std::string protocol_text() { return std::to_string(deployment::protocol_version); }

}  // namespace

std::expected<LoginGateHandoff, NativeAuthError> open_login_gate_handoff(const WebsiteAccountLinks& links,
                                                                         WebsiteAccountPage page, WallTime now) {
    auto attempt = NativeAuthPkceSession::generate(now);
    if (!attempt) return std::unexpected(std::move(attempt.error()));
    auto url = links.native_auth_url(page, *attempt, deployment::client_version, protocol_text());
    if (!url) return std::unexpected(std::move(url.error()));
    // The attempt travels with the URL because the caller needs it again to verify the callback.
    return LoginGateHandoff{std::move(*url), std::move(*attempt)};
}

void spawn_browser_open_worker(GateWorkerSender sender, std::string attempt_state, std::string url,
                               BrowserLauncher launcher) {
    // The thread outlives this call, so the closure owns everything it uses; a captured reference
    // would dangle.
    spawn_detached([sender = std::move(sender), state = std::move(attempt_state), url = std::move(url),
                    launcher = std::move(launcher)]() mutable {
        auto opened = open_system_browser(url, *launcher.launcher, launcher.programs);
        // The state goes back with the result so that the receiver can tell which attempt it
        // belongs to.
        BrowserOpened result{std::move(state), std::nullopt};
        if (!opened) result.error = opened.error().message();
        sender.send(std::move(result));
    });
}

std::expected<AuthenticatedClientSession, std::string> exchange_native_callback_on_worker(
    std::string_view auth_base_url, std::string_view callback_url, const NativeAuthPkceSession& attempt,
    const NativeAuthExchangeSettings& settings) {
    auto callback = NativeAuthCallback::parse(callback_url);
    if (!callback) return std::unexpected(callback.error().message());
    // The clock is read here on the worker, so time spent before the thread ran counts towards the
    // attempt's age.
    auto verified = NativeAuthCallback::verify(std::move(*callback), attempt, std::chrono::system_clock::now());
    if (!verified) return std::unexpected(verified.error().message());
    // The request is built from the verified callback, so no code is sent before verification has
    // succeeded.
    NativeAuthExchangeRequest request(*verified, std::string(deployment::client_version), protocol_text());
    auto session = exchange_native_auth_code(auth_base_url, request, settings);
    if (!session) return std::unexpected(session.error().message());
    return std::move(*session);
}

void spawn_callback_exchange_worker(GateWorkerSender sender, std::string auth_base_url, std::string callback_url,
                                    NativeAuthPkceSession attempt, NativeAuthExchangeSettings settings) {
    spawn_detached([sender = std::move(sender), base = std::move(auth_base_url), url = std::move(callback_url),
                    attempt = std::move(attempt), settings = std::move(settings)]() mutable {
        auto result = exchange_native_callback_on_worker(base, url, attempt, settings);
        // The exchange took the attempt by const reference, so its state is still intact to label
        // the result, success or failure.
        sender.send(CallbackExchanged{attempt.state, std::move(result)});
    });
}

bool is_terminal_refresh_rejection(std::string_view code) {
    constexpr std::array<std::string_view, 5> codes = {"refresh_expired", "refresh_revoked", "account_disabled",
                                                       "email_unconfirmed", "refresh_reuse_detected"};
    for (std::string_view terminal : codes) {
        if (code == terminal) return true;
    }
    return false;
}

RefreshOutcome refresh_stored_token(const AccountResult<NativeAccountApi>& api, std::string_view refresh_token) {
    // A client that could not be built says nothing about the token, so this is transient and not
    // an expiry.
    if (!api) return {RefreshOutcome::Transient{api.error().message()}};
    auto refreshed = api->refresh(refresh_token);
    if (refreshed) {
        return {RefreshOutcome::Refreshed{std::make_unique<NativeRefreshedAccount>(std::move(*refreshed))}};
    }
    const auto& error = refreshed.error();
    if (auto* rejected = std::get_if<NativeAccountError::Rejected>(&error.value)) {
        // Only a rejection with a listed code means the token is finished. "refresh_revoked" gives
        // Expired, while a rejection with an unlisted code falls through to Transient, as do other
        // kinds of error.
        if (is_terminal_refresh_rejection(rejected->code)) return {RefreshOutcome::Expired{rejected->code}};
    }
    return {RefreshOutcome::Transient{error.message()}};
}

void spawn_refresh_worker(AccountResult<NativeAccountApi> api, std::string refresh_token, RefreshSender sender) {
    spawn_detached([api = std::move(api), token = std::move(refresh_token), sender = std::move(sender)]() mutable {
        sender.send(refresh_stored_token(api, token));
    });
}

void run_callsign_worker(const NativeAccountApi& api, Receiver<std::string>& requests,
                         const Sender<CallsignAvailabilityWorkerResult>& results) {
    // receive yields nothing once the channel has closed, which is the normal way for the loop to
    // end.
    while (auto callsign = requests.receive()) {
        auto reply = api.callsign_availability(*callsign);
        // The request only read the callsign, so it can still be moved into the result on failure.
        // Index 1 picks the string alternative explicitly.
        CallsignAvailabilityWorkerResult result =
            reply ? CallsignAvailabilityWorkerResult(std::move(*reply))
                  : CallsignAvailabilityWorkerResult(std::in_place_index<1>, std::move(*callsign));
        // A failed send means nobody listens any more, so further requests would be wasted.
        if (!results.send(std::move(result))) return;
    }
}

void spawn_callsign_worker(NativeAccountApi api, Receiver<std::string> requests,
                           Sender<CallsignAvailabilityWorkerResult> results) {
    // The closure owns the client and both channel ends, so the references passed to
    // run_callsign_worker stay valid until the loop returns.
    spawn_detached([api = std::move(api), requests = std::move(requests), results = std::move(results)]() mutable {
        run_callsign_worker(api, requests, results);
    });
}

}  // namespace zorv_client::auth
