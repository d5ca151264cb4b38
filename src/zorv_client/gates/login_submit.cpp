/*
 * Carries out one submission of the login form and lands its result back on the form.
 * submit_native_login_form picks the account request by the form's screen and blocks until it is
 * answered; a session goes through signed_in, which stores the refresh token and remembers the
 * account through the SignInRecorder. apply_native_login_submit_result then hands back the
 * outcome, moves between the reset screens, or shows the failure that login_form_error_for has put
 * into words. It reads form.screen again, so the screen must stay the same between the two calls.
 */
#include "zorv_client/gates/login_submit.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "zorv_client/auth/native_account_ui_state.hpp"
#include "zorv_client/gates/gate_memory.hpp"
#include "zorv_client/gates/gate_text.hpp"

namespace zorv_client::gates {

namespace {

using auth::NativeAccountError;

// A row with fewer than five codes is padded with empty views, which is why the lookup must not
// match an empty code.
struct MessageRow {
    std::array<std::string_view, 5> codes;
    std::string_view message;
};

// The lookup takes the first row that holds the code, so a code belongs in one row. The array's
// size is fixed at 14: an extra row does not compile until the number is raised.
constexpr std::array<MessageRow, 14> message_rows{{
    {{"rate_limited"}, "TOO MANY ATTEMPTS. WAIT A WHILE, THEN TRY AGAIN."},
    {{"session_expired", "refresh_expired", "refresh_revoked", "invalid_authentication", "refresh_reuse_detected"},
     "SESSION EXPIRED. RETURN TO READY, SIGN OUT, THEN SIGN IN AGAIN."},
    {{"invalid_request"}, "CHECK THE REQUIRED FIELDS AND TRY AGAIN."},
    {{"update_conflict"}, "ACCOUNT DETAILS CHANGED ELSEWHERE. GO BACK, REOPEN THIS SCREEN, AND TRY AGAIN."},
    {{"signup_disabled"}, "ACCOUNT CREATION IS TEMPORARILY CLOSED. USE ACCOUNT HELP FOR DETAILS."},
    {{"account_disabled"}, "ACCOUNT DISABLED - OPEN ACCOUNT HELP FOR SUPPORT"},
    {{"email_unavailable"}, "THAT EMAIL ADDRESS IS UNAVAILABLE. CHOOSE ANOTHER."},
    {{"callsign_cooldown"}, "CALLSIGN CHANGES ARE STILL ON COOLDOWN. CHECK IDENTITY FOR THE NEXT AVAILABLE TIME."},
    {{"invalid_credentials"}, "EMAIL OR PASSWORD WAS NOT ACCEPTED"},
    {{"client_update_required", "protocol_version_unsupported"}, "CLIENT UPDATE REQUIRED BEFORE ACCOUNT ACCESS"},
    {{"temporarily_unavailable", "invalid_account_api_response"},
     "ACCOUNT SERVICE UNAVAILABLE. STORED LOGIN WAS KEPT; RETRY WHEN STATUS RECOVERS."},
    {{"email_or_callsign_conflict"}, "THAT EMAIL OR CALLSIGN IS UNAVAILABLE. CHOOSE ANOTHER."},
    {{"email_confirmation_required"}, "CONFIRM YOUR EMAIL BEFORE THIS ACCOUNT CHANGE."},
    {{"action_code_invalid_or_expired", "authorization_code_invalid_or_expired"},
     "THAT CODE IS INVALID, EXPIRED, OR ALREADY USED. REQUEST A NEW ONE."},
}};

constexpr std::string_view fallback_message = "ACCOUNT ACTION COULD NOT BE COMPLETED. CHECK YOUR DETAILS AND TRY AGAIN.";
constexpr std::string_view try_again = "TRY AGAIN";

LoginSubmitResult failed(NativeAccountError error) { return {LoginSubmitResult::Failed{std::move(error)}}; }

// A token that cannot be stored does not undo the sign-in: the note travels in the outcome and
// SignedIn is returned either way.
LoginSubmitResult signed_in(const auth::NativeAuthenticatedAccount& account, std::string_view email,
                            const SignInRecorder& recorder) {
    GateAuthOutcome outcome = GateAuthOutcome::persisted_account(account, email);
    outcome.credential_storage_note = recorder.store_refresh_token(outcome.session);
    recorder.remember(outcome);
    return {LoginSubmitResult::SignedIn{std::move(outcome)}};
}

// Runs three steps in order: set the new password, drop the stored token, sign in with the new
// password. The typed code passes through native_account_action_code first, while the password is
// sent as it stands in the form.
LoginSubmitResult submit_reset_code(const auth::NativeAccountApi& api, const GateState& form,
                                    const SignInRecorder& recorder) {
    if (auto reset = api.reset_password(native_account_action_code(form.code), form.password); !reset) {
        return failed(std::move(reset.error()));
    }
    // The password has changed on the service: the stored token is stale.
    if (recorder.token_store != nullptr && !recorder.token_store->clear_refresh_token()) {
        return failed(NativeAccountError::CredentialStorageUnavailable{});
    }
    auto account = api.login(form.email, form.password);
    // The reset has already succeeded here, so a refused login is NoSession and not Failed;
    // apply_native_login_submit_result then sends the player to the sign-in screen with "Password
    // changed."
    if (!account) return {LoginSubmitResult::NoSession{}};
    return signed_in(*account, form.email, recorder);
}

bool code_is(const NativeAccountError& error, std::string_view code) { return error.code() == code; }

}  // namespace

// With no retry label, submit_label keeps the screen's usual button text.
LoginFormError native_login_gate_error(std::string message, GateField field, bool replace) {
    return LoginFormError{std::move(message), std::nullopt, error_target(field), field, replace};
}

std::string native_login_form_error_message(const NativeAccountError& error) {
    std::string_view code = error.code();
    for (const MessageRow& row : message_rows) {
        // Without the empty check, an error with no code word would match the padding of the first
        // row and be shown as "TOO MANY ATTEMPTS".
        if (std::find(row.codes.begin(), row.codes.end(), code) != row.codes.end() && !code.empty()) {
            return std::string(row.message);
        }
    }
    return std::string(fallback_message);
}

// Goes from the special case to the general one: unknown signup outcome, codes with their own
// wording on this screen, unreachable service, then the shared table. So
// email_or_callsign_conflict gets the callsign message on the create-account screen and the
// upper-case table text on the others.
LoginFormError login_form_error_for(const GateState& form, const NativeAccountError& error) {
    const bool signup = form.screen == GateScreen::CreateAccount;
    // A scratch state, put into the submitting status and thrown away afterwards: request_failed
    // sorts the error into a status, and that status is all that is read from it.
    auth::NativeAccountUiState ui;
    ui.status = signup ? auth::NativeAccountUiStatus::SubmittingSignup : auth::NativeAccountUiStatus::Submitting;
    auth::NativeAccountUiState::request_failed(ui, error, signup);

    if (ui.status == auth::NativeAccountUiStatus::SignupOutcomeUnknown) {
        return LoginFormError{"Your account may already exist. Try signing in with this email.", std::nullopt,
                              GateErrorTarget::SignupOutcomeUnknown, std::nullopt, false};
    }
    if (signup && code_is(error, "email_taken")) {
        return native_login_gate_error("There's already an account on this email.", GateField::Email, false);
    }
    if (signup && code_is(error, "callsign_taken")) {
        return native_login_gate_error("That callsign is taken.", GateField::Callsign, true);
    }
    if (signup && code_is(error, "email_or_callsign_conflict")) {
        return native_login_gate_error("That email or callsign is already taken.", GateField::Callsign, false);
    }
    if (form.screen == GateScreen::SignIn && code_is(error, "invalid_credentials")) {
        LoginFormError e = native_login_gate_error(
            "That didn't match. Your typing is kept \xE2\x80\x94 edit it, or reset your password.", GateField::Password,
            true);
        // submit_label shows this on the primary button in place of "SIGN IN".
        e.retry_label = "SIGN IN AGAIN";
        return e;
    }
    if (form.screen == GateScreen::ResetCode &&
        (code_is(error, "authorization_code_invalid_or_expired") || code_is(error, "action_code_invalid_or_expired"))) {
        return native_login_gate_error("That code isn't valid any more.", GateField::Code, false);
    }
    if (ui.status == auth::NativeAccountUiStatus::AccountServiceUnavailable) {
        return LoginFormError{"Couldn't reach the servers. Check your connection.", std::string(try_again),
                              GateErrorTarget::General, std::nullopt, false};
    }
    return LoginFormError{native_login_form_error_message(error), std::string(try_again), GateErrorTarget::General,
                          std::nullopt, false};
}

std::optional<std::string> SignInRecorder::store_refresh_token(const auth::AuthenticatedClientSession& session) const {
    if (token_store == nullptr) return std::string(credential_storage_unavailable);
    auto stored = token_store->store_refresh_token(session.refresh_token);
    if (stored) return std::nullopt;
    if (report) report("native_refresh_token_store=session_only detail=" + stored.error().message());
    return std::string(credential_storage_unavailable);
}

// Loads the whole gate memory, changes it and writes it back. An outcome without a callsign passes
// an empty string. A failed write is reported at most; the sign-in goes on.
void SignInRecorder::remember(const GateAuthOutcome& outcome) const {
    if (env == nullptr) return;
    gate_memory::GateMemory memory = gate_memory::load(*env);
    gate_memory::remember_authentication(memory, outcome.email, outcome.callsign.value_or(""));
    if (auto stored = gate_memory::store(memory, *env); !stored && report) {
        report("gate_memory_store=failed detail=" + stored.error());
    }
}

LoginSubmitResult submit_native_login_form(const auth::NativeAccountApi& api, const GateState& form,
                                           const SignInRecorder& recorder) {
    switch (form.screen) {
        case GateScreen::SignIn: {
            auto account = api.login(form.email, form.password);
            if (!account) return failed(std::move(account.error()));
            return signed_in(*account, form.email, recorder);
        }
        case GateScreen::CreateAccount: {
            auth::NativeSignup signup{form.email, form.password, form.callsign, std::string(signup_avatar_preset),
                                      false, false};
            auto account = api.signup(signup);
            if (!account) return failed(std::move(account.error()));
            return signed_in(*account, form.email, recorder);
        }
        case GateScreen::ResetRequest: {
            // The client checks the action word "reset_requested"; any other
            // reply is an invalid response.
            if (auto requested = api.request_password_reset(form.email); !requested) {
                return failed(std::move(requested.error()));
            }
            return {LoginSubmitResult::NoSession{}};
        }
        case GateScreen::ResetCode: return submit_reset_code(api, form, recorder);
    }
    // Each screen returns inside the switch; this line covers a value outside the enumerators.
    return {LoginSubmitResult::NoSession{}};
}

// Takes the result by value so that the outcome can be moved out of it. NoSession and Failed both
// return nullopt, and the form and status then carry the news. A failure leaves the status text as
// it was.
std::optional<GateAuthOutcome> apply_native_login_submit_result(GateState& form, std::string& status,
                                                                 LoginSubmitResult result) {
    if (auto* signed_in = std::get_if<LoginSubmitResult::SignedIn>(&result.value)) {
        form.show_password = false;
        return std::move(signed_in->outcome);
    }
    if (std::holds_alternative<LoginSubmitResult::NoSession>(result.value)) {
        switch (form.screen) {
            case GateScreen::ResetRequest:
                status = "Reset request submitted. Check your mail and enter the code.";
                form.set_screen(GateScreen::ResetCode);
                break;
            case GateScreen::ResetCode:
                status.clear();
                form.set_screen(GateScreen::SignIn);
                form.notice = "Password changed.";
                form.notice_muted = false;
                // The new password has to be typed again to sign in. The e-mail is kept, and the
                // focus goes to the second entry of the sign-in screen's focus order.
                form.password.clear();
                form.show_password = false;
                form.focus_index = 1;
                break;
            case GateScreen::SignIn:
            case GateScreen::CreateAccount: status = "Account action complete."; break;
        }
        return std::nullopt;
    }

    const auto& error = std::get<LoginSubmitResult::Failed>(result.value).error;
    LoginFormError shown = login_form_error_for(form, error);
    // Keeps the promise of the view that login_blocks draws for this error: "Your password wasn't
    // kept."
    if (shown.error_field == GateErrorTarget::SignupOutcomeUnknown) {
        form.password.clear();
        form.show_password = false;
    }
    // Must be set before focus_order() is called below, because the order depends on the error
    // being shown. Resetting replace_field drops a replacement left over from an earlier failure.
    form.form_error = GateError{std::move(shown.message), std::move(shown.retry_label), shown.error_field};
    form.replace_field.reset();
    if (shown.focus_field) {
        FocusOrder order = form.focus_order();
        // If the field is not in the order, the index stays where it was.
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (order[i] == *shown.focus_field) form.focus_index = i;
        }
        if (shown.replace) form.replace_field = shown.focus_field;
    }
    // The account-may-exist view has a shorter focus order than the
    // create-account screen the focus came from.
    form.focus_index = std::min(form.focus_index, form.focus_order().size() - 1);
    return std::nullopt;
}

}  // namespace zorv_client::gates
