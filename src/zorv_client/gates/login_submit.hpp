// Submitting the login form: one blocking account request for the screen
// the form is on, what a sign-in stores (the refresh token in the keychain,
// the account in the gate memory), how the result lands on the form, and
// the upper-case texts of account-service errors that every gate screen
// shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "zorv_client/auth/native_account_api.hpp"
#include "zorv_client/auth/refresh_token_store.hpp"
#include "zorv_client/common/environment.hpp"
#include "zorv_client/gates/gate_outcome.hpp"
#include "zorv_client/gates/gate_state.hpp"

namespace zorv_client::gates {

// Sent with every sign-up.
inline constexpr std::string_view signup_avatar_preset = "preset-green-ace-01";

struct LoginSubmitResult {
    struct SignedIn {
        GateAuthOutcome outcome;
        friend bool operator==(const SignedIn&, const SignedIn&) = default;
    };
    // The request went through and nobody is signed in: a reset code was
    // requested, or a reset worked and the sign-in after it did not.
    struct NoSession {
        friend bool operator==(const NoSession&, const NoSession&) = default;
    };
    struct Failed {
        auth::NativeAccountError error;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    std::variant<SignedIn, NoSession, Failed> value;

    friend bool operator==(const LoginSubmitResult&, const LoginSubmitResult&) = default;
};

// A failure as the form shows it.
struct LoginFormError {
    std::string message;
    std::optional<std::string> retry_label;
    GateErrorTarget error_field = GateErrorTarget::General;
    // The field to focus; none leaves the focus where it is.
    std::optional<GateField> focus_field;
    // The next typed text replaces the focused field's whole value.
    bool replace = false;

    friend bool operator==(const LoginFormError&, const LoginFormError&) = default;
};

// A message on `field`, the focus there, no retry label.
LoginFormError native_login_gate_error(std::string message, GateField field, bool replace);

// The upper-case text of an account-service error, chosen by its code word;
// the service's own message is never shown.
std::string native_login_form_error_message(const auth::NativeAccountError& error);

// The form's error for a failed submission on the form's screen.
LoginFormError login_form_error_for(const GateState& form, const auth::NativeAccountError& error);

// What a sign-in stores, shared by every way of signing in.
struct SignInRecorder {
    auth::RefreshTokenStore* token_store = nullptr;
    const Environment* env = nullptr;
    ReportLine report;

    // Stores the session's refresh token; on failure reports
    // "native_refresh_token_store=session_only detail={message}". The note
    // "credential storage unavailable" when it was not stored (also
    // without a store, silently).
    std::optional<std::string> store_refresh_token(const auth::AuthenticatedClientSession& session) const;
    // Remembers the outcome's e-mail and callsign in the gate memory;
    // reports "gate_memory_store=failed detail={error}" when storing fails.
    void remember(const GateAuthOutcome& outcome) const;
};

// The screen's request, sent with the texts exactly as typed. Blocking.
LoginSubmitResult submit_native_login_form(const auth::NativeAccountApi& api, const GateState& form,
                                           const SignInRecorder& recorder);

// Lands the result on the form and the status text; the outcome only for a
// sign-in.
std::optional<GateAuthOutcome> apply_native_login_submit_result(GateState& form, std::string& status,
                                                                 LoginSubmitResult result);

}  // namespace zorv_client::gates
