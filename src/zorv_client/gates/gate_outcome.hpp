// What the gate screens share across the account window's stages: the
// signed-in outcome handed to the start-up, the renewals the player stopped
// waiting for, and acting on a start-up renewal's result (storing the new
// refresh token, or clearing a token the service refused for good).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zorv_client/auth/account_documents.hpp"
#include "zorv_client/auth/refresh_token_store.hpp"
#include "zorv_client/auth/signin_workers.hpp"
#include "zorv_client/gates/gate_state.hpp"

namespace zorv_client::gates {

// One line of the sign-in phase's report on standard error.
using ReportLine = std::function<void(std::string_view line)>;

// The note of a session that lasts for this run only.
inline constexpr std::string_view credential_storage_unavailable = "credential storage unavailable";

struct GateAuthOutcome {
    auth::AuthenticatedClientSession session;
    // As the player typed it (may be empty).
    std::string email;
    std::optional<std::string> callsign;
    bool email_verified = false;
    // "credential storage unavailable" when the refresh token could not be
    // stored.
    std::optional<std::string> credential_storage_note;

    // A password sign-in's or sign-up's outcome: no storage note yet.
    static GateAuthOutcome persisted_account(const auth::NativeAuthenticatedAccount& account, std::string_view email);

    friend bool operator==(const GateAuthOutcome&, const GateAuthOutcome&) = default;
};

// The receiving end of a renewal worker, shared between the resume screen
// and the list of late renewals; only the main thread locks it.
struct SharedRefreshReceiver {
    explicit SharedRefreshReceiver(auth::RefreshReceiver receiver) : receiver(std::move(receiver)) {}
    std::mutex mutex;
    auth::RefreshReceiver receiver;
};

// A renewal in progress, with the remembered account it renews.
struct ResumeGate {
    std::string email;
    std::string callsign;
    std::chrono::steady_clock::time_point started_at;
    std::shared_ptr<SharedRefreshReceiver> receiver;
};

// What the account window keeps across its stages.
struct GateRuntimeState {
    // Renewals the player stopped waiting for.
    std::vector<ResumeGate> late_refreshes;
    // The form the login screen is to start with.
    std::optional<GateState> login_form;
};

// A renewal result after it has been acted on.
struct AppliedRefreshOutcome {
    struct Authenticated {
        GateAuthOutcome outcome;
        friend bool operator==(const Authenticated&, const Authenticated&) = default;
    };
    struct TerminalRejection {
        std::string code;
        friend bool operator==(const TerminalRejection&, const TerminalRejection&) = default;
    };
    struct Transient {
        std::string message;
        friend bool operator==(const Transient&, const Transient&) = default;
    };
    std::variant<Authenticated, TerminalRejection, Transient> value;

    // "authenticated", "terminal_rejection code={code}" (the code sanitised
    // to 96 characters, "-" when nothing is left) or "transient".
    std::string log_label() const;

    friend bool operator==(const AppliedRefreshOutcome&, const AppliedRefreshOutcome&) = default;
};

// Refreshed: stores the new token (reporting "native_refresh_token_store=
// session_only detail=..." on failure) and gives the session. Expired:
// clears the stored token (reporting "native_refresh_token_clear=failed
// detail=..." on failure). Transient: keeps the stored token.
AppliedRefreshOutcome apply_refresh_outcome(auth::RefreshOutcome outcome, auth::RefreshTokenStore* token_store,
                                            std::string_view email, std::string_view callsign,
                                            const ReportLine& report);

// Applies every late renewal result that has arrived, reporting
// "native_refresh_token_late_result={label}" for each; closed channels are
// dropped, pending ones kept.
void drain_late_refreshes(GateRuntimeState& runtime, auth::RefreshTokenStore* token_store, const ReportLine& report);

// The sign-in form after a refused renewal: the e-mail, the muted notice
// "Your session expired. Sign in again." and the focus on the password.
GateState expired_refresh_login_form(std::string_view email);
// The sign-in form after a renewal that failed for now: the e-mail and the
// general error "Couldn't reach the servers. Check your connection.".
GateState transient_refresh_login_form(std::string_view email);

}  // namespace zorv_client::gates
