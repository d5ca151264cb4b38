/*
 * Turns the result of a refresh-token renewal into a signed-in session, a refusal or a passing
 * failure, and brings the token store in line with it. drain_late_refreshes polls the renewals the
 * player stopped waiting for and passes each arrived result through the same
 * apply_refresh_outcome, so a late result changes the token store just as a prompt one does. The
 * two form builders prepare the login screen for a renewal that gave no session.
 */
#include "zorv_client/gates/gate_outcome.hpp"

#include "zorv_client/common/env_flags.hpp"

namespace zorv_client::gates {

GateAuthOutcome GateAuthOutcome::persisted_account(const auth::NativeAuthenticatedAccount& account,
                                                   std::string_view email) {
    return GateAuthOutcome{account.client_session(), std::string(email), account.callsign,
                           account.trust.email_verified, std::nullopt};
}

std::string AppliedRefreshOutcome::log_label() const {
    if (std::holds_alternative<Authenticated>(value)) return "authenticated";
    if (std::holds_alternative<Transient>(value)) return "transient";
    // The two checks above leave only TerminalRejection, so std::get does not throw here.
    std::string code = sanitize_log_value(std::get<TerminalRejection>(value).code, clean_log_value_characters);
    return "terminal_rejection code=" + (code.empty() ? std::string("-") : code);
}

// Takes the outcome by value so that its strings can be moved into the result. A null token_store
// is accepted: nothing is stored or cleared, and a refreshed account still signs in.
AppliedRefreshOutcome apply_refresh_outcome(auth::RefreshOutcome outcome, auth::RefreshTokenStore* token_store,
                                            std::string_view email, std::string_view callsign,
                                            const ReportLine& report) {
    using Outcome = auth::RefreshOutcome;
    if (auto* refreshed = std::get_if<Outcome::Refreshed>(&outcome.value)) {
        const auth::NativeRefreshedAccount& account = *refreshed->account;
        // Stays false for a null store as well as for a failed write, so both add the storage note
        // below; only the failed write is reported.
        bool stored = false;
        if (token_store != nullptr) {
            auto result = token_store->store_refresh_token(account.refresh_token);
            stored = result.has_value();
            if (!stored) report("native_refresh_token_store=session_only detail=" + result.error().message());
        }
        GateAuthOutcome authenticated{account.client_session(), std::string(email), std::string(callsign),
                                      account.trust.email_verified, std::nullopt};
        if (!stored) authenticated.credential_storage_note = std::string(credential_storage_unavailable);
        return {AppliedRefreshOutcome::Authenticated{std::move(authenticated)}};
    }
    if (auto* expired = std::get_if<Outcome::Expired>(&outcome.value)) {
        // A failed clear is reported, but the result is still a terminal rejection.
        if (token_store != nullptr) {
            if (auto cleared = token_store->clear_refresh_token(); !cleared) {
                report("native_refresh_token_clear=failed detail=" + cleared.error().message());
            }
        }
        return {AppliedRefreshOutcome::TerminalRejection{std::move(expired->code)}};
    }
    return {AppliedRefreshOutcome::Transient{std::move(std::get<Outcome::Transient>(outcome.value).message)}};
}

void drain_late_refreshes(GateRuntimeState& runtime, auth::RefreshTokenStore* token_store, const ReportLine& report) {
    auto& gates = runtime.late_refreshes;
    for (auto it = gates.begin(); it != gates.end();) {
        auth::Polled<auth::RefreshOutcome> polled;
        {
            // Held for the poll only: the erase below may release the last reference to the
            // receiver and destroy this mutex, which must be unlocked by then.
            std::lock_guard lock(it->receiver->mutex);
            polled = it->receiver->receiver.try_receive();
        }
        if (std::holds_alternative<auth::ChannelEmpty>(polled)) {
            ++it;
            continue;
        }
        if (auto* outcome = std::get_if<auth::RefreshOutcome>(&polled)) {
            // Only the label of the applied result is used. The session is dropped, while the
            // token store keeps the change.
            auto applied = apply_refresh_outcome(std::move(*outcome), token_store, it->email, it->callsign, report);
            report("native_refresh_token_late_result=" + applied.log_label());
        }
        it = gates.erase(it);
    }
}

GateState expired_refresh_login_form(std::string_view email) {
    GateState form;
    form.email = std::string(email);
    form.notice = "Your session expired. Sign in again.";
    form.notice_muted = true;
    // Index 1 is the password in the sign-in order of GateState::focus_order.
    form.focus_index = 1;
    return form;
}

GateState transient_refresh_login_form(std::string_view email) {
    GateState form;
    form.email = std::string(email);
    form.form_error = GateError{"Couldn't reach the servers. Check your connection.", std::nullopt,
                                GateErrorTarget::General};
    form.focus_index = 0;
    return form;
}

}  // namespace zorv_client::gates
