// Submitting the login form: the texts of account-service errors, how each
// result lands on the form, and the requests and what a sign-in stores,
// against the loopback account service and the keychain stand-in.
#include "zorv_client/gates/login_submit.hpp"

#include <gtest/gtest.h>

#include "gate_harness.hpp"
#include "zorv_client/gates/login_views.hpp"

namespace zorv_client::gates {
namespace {

using auth::NativeAccountError;
using testing::GateHarness;
using testing::MemoryTokenStore;
namespace replies = testing::replies;

// Builds a service rejection whose message is the same "service words" whatever the code. The
// tables below expect exact texts, so a mapping that passed the service's own message through to
// the player would fail them.
NativeAccountError rejected(std::string code, std::uint16_t status = 400) {
    return NativeAccountError::Rejected{std::move(code), "service words", status};
}

// Calls the code-to-text mapping on its own, with no form or screen. The text depends on the error
// alone here; the next test shows where the form replaces it with wording for the current screen.
TEST(LoginFormErrorMessage, EachCodeWordHasItsText) {
    struct Case {
        NativeAccountError error;
        std::string_view message;
    };
    // Rows that share a text are deliberate groups: three session codes lead to one sign-out text,
    // and both code-expiry words lead to one request-a-new-code text. The last two rows fix the
    // matching rule: "Rate_Limited" differs from "rate_limited" only in case and still gets the
    // general text, as does an empty code. The first row carries status 503 and still gets the
    // rate-limit text, so the code word decides and not the status.
    const Case cases[] = {
        {rejected("rate_limited", 503), "TOO MANY ATTEMPTS. WAIT A WHILE, THEN TRY AGAIN."},
        {rejected("refresh_revoked"), "SESSION EXPIRED. RETURN TO READY, SIGN OUT, THEN SIGN IN AGAIN."},
        {rejected("refresh_reuse_detected"), "SESSION EXPIRED. RETURN TO READY, SIGN OUT, THEN SIGN IN AGAIN."},
        {rejected("invalid_authentication"), "SESSION EXPIRED. RETURN TO READY, SIGN OUT, THEN SIGN IN AGAIN."},
        {NativeAccountError::InvalidRequest{"too long"}, "CHECK THE REQUIRED FIELDS AND TRY AGAIN."},
        {rejected("update_conflict"),
         "ACCOUNT DETAILS CHANGED ELSEWHERE. GO BACK, REOPEN THIS SCREEN, AND TRY AGAIN."},
        {rejected("signup_disabled"), "ACCOUNT CREATION IS TEMPORARILY CLOSED. USE ACCOUNT HELP FOR DETAILS."},
        {rejected("account_disabled"), "ACCOUNT DISABLED - OPEN ACCOUNT HELP FOR SUPPORT"},
        {rejected("email_unavailable"), "THAT EMAIL ADDRESS IS UNAVAILABLE. CHOOSE ANOTHER."},
        {rejected("callsign_cooldown"),
         "CALLSIGN CHANGES ARE STILL ON COOLDOWN. CHECK IDENTITY FOR THE NEXT AVAILABLE TIME."},
        {rejected("invalid_credentials"), "EMAIL OR PASSWORD WAS NOT ACCEPTED"},
        {NativeAccountError::UpdateRequired{}, "CLIENT UPDATE REQUIRED BEFORE ACCOUNT ACCESS"},
        {NativeAccountError::UnsupportedProtocol{}, "CLIENT UPDATE REQUIRED BEFORE ACCOUNT ACCESS"},
        {NativeAccountError::ServiceUnavailable{},
         "ACCOUNT SERVICE UNAVAILABLE. STORED LOGIN WAS KEPT; RETRY WHEN STATUS RECOVERS."},
        {NativeAccountError::InvalidResponse{},
         "ACCOUNT SERVICE UNAVAILABLE. STORED LOGIN WAS KEPT; RETRY WHEN STATUS RECOVERS."},
        {rejected("email_or_callsign_conflict"), "THAT EMAIL OR CALLSIGN IS UNAVAILABLE. CHOOSE ANOTHER."},
        {rejected("email_confirmation_required"), "CONFIRM YOUR EMAIL BEFORE THIS ACCOUNT CHANGE."},
        {rejected("action_code_invalid_or_expired"),
         "THAT CODE IS INVALID, EXPIRED, OR ALREADY USED. REQUEST A NEW ONE."},
        {rejected("authorization_code_invalid_or_expired"),
         "THAT CODE IS INVALID, EXPIRED, OR ALREADY USED. REQUEST A NEW ONE."},
        {NativeAccountError::InvalidServiceAddress{},
         "ACCOUNT ACTION COULD NOT BE COMPLETED. CHECK YOUR DETAILS AND TRY AGAIN."},
        {NativeAccountError::InvalidClientVersion{},
         "ACCOUNT ACTION COULD NOT BE COMPLETED. CHECK YOUR DETAILS AND TRY AGAIN."},
        {NativeAccountError::CredentialStorageUnavailable{},
         "ACCOUNT ACTION COULD NOT BE COMPLETED. CHECK YOUR DETAILS AND TRY AGAIN."},
        {rejected("Rate_Limited"), "ACCOUNT ACTION COULD NOT BE COMPLETED. CHECK YOUR DETAILS AND TRY AGAIN."},
        {rejected(""), "ACCOUNT ACTION COULD NOT BE COMPLETED. CHECK YOUR DETAILS AND TRY AGAIN."},
    };
    for (const Case& c : cases) {
        // The code is printed on failure because the rows share one loop and the line number would
        // not tell them apart.
        EXPECT_EQ(native_login_form_error_message(c.error), c.message) << c.error.code();
    }
}

// Fills the email, password and callsign on every screen, so a test can tell what applying a
// result keeps and what it clears. The password starts visible, so a later check that it is hidden
// proves the call did it. The reset code is not set, so tests on that screen add their own. The
// focus argument is a position in the screen's focus order, not a field.
GateState submit_form_on(GateScreen screen, std::size_t focus = 0) {
    GateState form;
    form.screen = screen;
    form.email = "pilot@example.test";
    form.password = "hunter22hunter";
    form.callsign = "Falcon";
    form.focus_index = focus;
    form.show_password = true;
    return form;
}

// The same error can land differently by screen. For example, "invalid_credentials" on SignIn
// points at the password and offers "SIGN IN AGAIN", while on CreateAccount it stays a general
// error with the plain mapped text.
TEST(ApplyLoginResult, FailuresBecomeTheFormsError) {
    // Focus and replace are separate expectations. "callsign_taken" moves the focus to the
    // callsign and also marks it for replacement, while "email_taken" only moves the focus, so the
    // typed address is not marked.
    struct Case {
        GateScreen screen;
        NativeAccountError error;
        std::string_view message;
        std::optional<std::string> retry;
        GateErrorTarget target;
        std::optional<GateField> focus;  // none: left where it was
        std::optional<GateField> replace;
    };
    using F = GateField;
    using T = GateErrorTarget;
    // On the form this text stands in for the longer "ACCOUNT SERVICE UNAVAILABLE" one that the
    // mapping gives for the same two errors, ServiceUnavailable and InvalidResponse.
    const std::string unreachable = "Couldn't reach the servers. Check your connection.";
    // Rows with no retry label are errors tied to one field, where the entry has to change first;
    // the general ones offer "TRY AGAIN". The wrong password on SignIn is the exception, with both
    // a field and a label.
    const Case cases[] = {
        {GateScreen::SignIn, rejected("invalid_credentials", 401),
         "That didn't match. Your typing is kept \xE2\x80\x94 edit it, or reset your password.", "SIGN IN AGAIN",
         T::Password, F::Password, F::Password},
        {GateScreen::CreateAccount, rejected("invalid_credentials", 401), "EMAIL OR PASSWORD WAS NOT ACCEPTED",
         "TRY AGAIN", T::General, std::nullopt, std::nullopt},
        {GateScreen::CreateAccount, rejected("email_taken", 409), "There's already an account on this email.",
         std::nullopt, T::Email, F::Email, std::nullopt},
        {GateScreen::CreateAccount, rejected("callsign_taken", 409), "That callsign is taken.", std::nullopt,
         T::Callsign, F::Callsign, F::Callsign},
        {GateScreen::CreateAccount, rejected("email_or_callsign_conflict", 409),
         "That email or callsign is already taken.", std::nullopt, T::Callsign, F::Callsign, std::nullopt},
        {GateScreen::SignIn, rejected("email_or_callsign_conflict", 409),
         "THAT EMAIL OR CALLSIGN IS UNAVAILABLE. CHOOSE ANOTHER.", "TRY AGAIN", T::General, std::nullopt,
         std::nullopt},
        {GateScreen::ResetCode, rejected("action_code_invalid_or_expired"), "That code isn't valid any more.",
         std::nullopt, T::Code, F::Code, std::nullopt},
        {GateScreen::ResetCode, rejected("authorization_code_invalid_or_expired"), "That code isn't valid any more.",
         std::nullopt, T::Code, F::Code, std::nullopt},
        {GateScreen::SignIn, NativeAccountError::ServiceUnavailable{}, unreachable, "TRY AGAIN", T::General,
         std::nullopt, std::nullopt},
        // A reset request answered with another action word.
        {GateScreen::ResetRequest, NativeAccountError::InvalidResponse{}, unreachable, "TRY AGAIN", T::General,
         std::nullopt, std::nullopt},
        {GateScreen::SignIn, rejected("rate_limited", 503), "TOO MANY ATTEMPTS. WAIT A WHILE, THEN TRY AGAIN.",
         "TRY AGAIN", T::General, std::nullopt, std::nullopt},
        {GateScreen::SignIn, NativeAccountError::UpdateRequired{}, "CLIENT UPDATE REQUIRED BEFORE ACCOUNT ACCESS",
         "TRY AGAIN", T::General, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.error.code()));
        // The focus starts at 0, so a row that expects no move can be checked by the index still
        // being 0.
        GateState form = submit_form_on(c.screen, 0);
        if (c.screen == GateScreen::ResetCode) form.code = "123456";
        std::string status = "unchanged";
        // A failure gives no outcome to the caller and is written to form_error. The status line
        // starts with a marker text so that any write to it would show in the check below.
        auto outcome = apply_native_login_submit_result(form, status, {LoginSubmitResult::Failed{c.error}});
        EXPECT_FALSE(outcome);
        ASSERT_TRUE(form.form_error);
        EXPECT_EQ(form.form_error->message, c.message);
        EXPECT_EQ(form.form_error->retry_label, c.retry);
        EXPECT_EQ(form.form_error->error_field, c.target);
        EXPECT_EQ(form.replace_field, c.replace);
        if (c.focus) {
            // Compared as a field and not as an index, because the same field can sit at different
            // positions on different screens.
            EXPECT_EQ(form.focus(), *c.focus);
        } else {
            EXPECT_EQ(form.focus_index, 0U);
        }
        EXPECT_EQ(status, "unchanged");
        // What was typed survives these failures, the password included, so it can be edited and
        // sent again. The next test covers the case where the password is dropped.
        EXPECT_EQ(form.email, "pilot@example.test");
        EXPECT_EQ(form.password, "hunter22hunter");
    }
}

// With no answer to a signup, the service may or may not have created the account. The form
// therefore switches to a view that offers signing in with the same email and does not simply
// offer the signup again.
TEST(ApplyLoginResult, SignupWithoutAnAnswerShowsTheAccountMayExistView) {
    // The focus was on the submit button (3) and on GoSignIn (4): the view
    // has two entries.
    for (std::size_t focus : {2U, 3U, 4U}) {
        GateState form = submit_form_on(GateScreen::CreateAccount, focus);
        std::string status;
        apply_native_login_submit_result(form, status, {LoginSubmitResult::Failed{NativeAccountError::ServiceUnavailable{}}});
        ASSERT_TRUE(form.form_error);
        EXPECT_EQ(form.form_error->message, "Your account may already exist. Try signing in with this email.");
        EXPECT_EQ(form.form_error->error_field, GateErrorTarget::SignupOutcomeUnknown);
        EXPECT_EQ(form.password, "");
        EXPECT_FALSE(form.show_password);
        EXPECT_EQ(form.email, "pilot@example.test");
        // Each starting index (2, 3 or 4) lies past the end of a two-entry view, so applying the
        // result has to bring it back to 0 or 1. Left alone, the focus would name no entry.
        EXPECT_LT(form.focus_index, form.focus_order().size());
        // Looks at the drawn blocks as well as the state, since the main button has to follow the
        // error target: the first Primary block must offer signing in.
        auto blocks = gate_ui::login_blocks(form, "");
        auto primary = std::find_if(blocks.begin(), blocks.end(),
                                    [](const auto& b) { return std::holds_alternative<gate_ui::Primary>(b); });
        // Stops the test here when no button was found, because the next line dereferences the
        // iterator.
        ASSERT_NE(primary, blocks.end());
        EXPECT_EQ(std::get<gate_ui::Primary>(*primary).label, "SIGN IN");
    }
}

// NoSession means the request succeeded without signing anyone in, and what follows depends on the
// screen: a reset request moves on to entering the code, a finished reset returns to SignIn, and
// any such result on SignIn only sets a status text.
TEST(ApplyLoginResult, RequestsWithoutASessionMoveTheForm) {
    GateState request = submit_form_on(GateScreen::ResetRequest);
    std::string status;
    apply_native_login_submit_result(request, status, {LoginSubmitResult::NoSession{}});
    EXPECT_EQ(request.screen, GateScreen::ResetCode);
    EXPECT_EQ(status, "Reset request submitted. Check your mail and enter the code.");

    GateState reset = submit_form_on(GateScreen::ResetCode, 2);
    reset.code = "123456";
    // A leftover text, so that the empty status afterwards shows it was cleared; the message goes
    // to the notice instead.
    status = "something";
    apply_native_login_submit_result(reset, status, {LoginSubmitResult::NoSession{}});
    EXPECT_EQ(reset.screen, GateScreen::SignIn);
    EXPECT_EQ(status, "");
    EXPECT_EQ(reset.notice, "Password changed.");
    EXPECT_FALSE(reset.notice_muted);
    EXPECT_EQ(reset.password, "");
    EXPECT_EQ(reset.email, "pilot@example.test");
    EXPECT_FALSE(reset.show_password);
    // The email is kept and the password is cleared, so the focus goes from 2 to 1, the password
    // field, which is the one still to be typed.
    EXPECT_EQ(reset.focus_index, 1U);
    EXPECT_EQ(reset.focus(), GateField::Password);

    // The status is empty from the step before, so the text checked below can only come from this
    // call.
    GateState sign_in = submit_form_on(GateScreen::SignIn);
    apply_native_login_submit_result(sign_in, status, {LoginSubmitResult::NoSession{}});
    EXPECT_EQ(status, "Account action complete.");
}

// A sign-in hands its outcome back to the caller whole, including the fields the form does not
// show, and leaves the status line as it was, unlike a NoSession result.
TEST(ApplyLoginResult, SignInHidesThePasswordAndGivesTheOutcome) {
    GateState form = submit_form_on(GateScreen::SignIn);
    std::string status = "kept";
    GateAuthOutcome outcome{{"a", "r", "7"}, "pilot@example.test", std::string("Falcon"), true, std::nullopt};
    auto given = apply_native_login_submit_result(form, status, {LoginSubmitResult::SignedIn{outcome}});
    EXPECT_EQ(given, outcome);
    EXPECT_FALSE(form.show_password);
    EXPECT_EQ(status, "kept");
}

// Runs the real submit path against the harness. GoogleTest builds a new fixture for each test, so
// requests, reports and queued replies do not carry over from one test to the next.
class LoginSubmit : public ::testing::Test {
protected:
    auth::NativeAccountApi api() {
        auto built = gate_account_api(harness.config);
        EXPECT_TRUE(built);
        return *built;
    }
    // The recorder holds plain pointers: the store belongs to the calling test and the environment
    // to the harness services, so both must outlive the submit call. A null store is allowed and
    // means there is nowhere to keep the token.
    SignInRecorder recorder(auth::RefreshTokenStore* store) {
        services = &harness.services();
        return SignInRecorder{store, &services->env, services->report};
    }

    GateHarness harness;
    // Null until recorder() is called.
    GateServices* services = nullptr;
};

// Follows one sign-in through everything it leaves behind: the outcome, the keychain entry, the
// remembered account and the request sent.
TEST_F(LoginSubmit, SignInStoresTheTokenInTheKeychainAndRemembersTheAccount) {
    auto keychain = harness.keychain();
    GateState form = submit_form_on(GateScreen::SignIn);
    auto result = submit_native_login_form(api(), form, recorder(keychain.get()));
    auto* signed_in = std::get_if<LoginSubmitResult::SignedIn>(&result.value);
    ASSERT_TRUE(signed_in);
    EXPECT_EQ(signed_in->outcome.email, "pilot@example.test");
    // The form holds "Falcon", so this value shows that the callsign is taken from the service's
    // answer and not from what was typed. The remembered callsign below follows the same rule.
    EXPECT_EQ(signed_in->outcome.callsign, "Red_Baron");
    EXPECT_TRUE(signed_in->outcome.email_verified);
    EXPECT_EQ(signed_in->outcome.credential_storage_note, std::nullopt);
    EXPECT_EQ(signed_in->outcome.session.refresh_token, replies::refresh_token);
    // A failed load is turned into "no token" by value_or, so both a keychain error and a missing
    // entry fail this comparison.
    EXPECT_EQ(keychain->load_refresh_token().value_or(std::nullopt), std::optional<std::string>(replies::refresh_token));
    EXPECT_EQ(harness.memory().last_email, "pilot@example.test");
    EXPECT_EQ(harness.memory().last_callsign, "Red_Baron");
    EXPECT_TRUE(harness.reported.empty());
    auto request = harness.server.requests().back();
    EXPECT_EQ(request.target, "/api/account/native/login");
    // Only the start of the body is compared, which fixes the order of the first two fields and
    // leaves the rest open.
    EXPECT_TRUE(request.body.starts_with(R"({"email":"pilot@example.test","password":"hunter22hunter",)"))
        << request.body;
}

TEST_F(LoginSubmit, AKeychainThatFailsLeavesASessionForThisRunOnly) {
    auto keychain = harness.keychain();
    // Broken after the keychain object is made and before the submit, so it is the storing of the
    // token that fails.
    harness.break_keychain("keychain is locked");
    auto result = submit_native_login_form(api(), submit_form_on(GateScreen::SignIn), recorder(keychain.get()));
    auto* signed_in = std::get_if<LoginSubmitResult::SignedIn>(&result.value);
    ASSERT_TRUE(signed_in);
    // Storage failure does not undo the sign-in. The outcome carries a short note, while the
    // detail goes to the report only.
    EXPECT_EQ(signed_in->outcome.credential_storage_note, "credential storage unavailable");
    ASSERT_EQ(harness.reported.size(), 1U);
    EXPECT_TRUE(harness.reported[0].starts_with(
        "native_refresh_token_store=session_only detail=refresh token storage failed: "))
        << harness.reported[0];
    // The account is remembered even though the token could not be stored; the two writes do not
    // depend on each other.
    EXPECT_EQ(harness.memory().last_email, "pilot@example.test");
}

// Gives the same note as a failing keychain but no report, since having no store is not treated as
// an error.
TEST_F(LoginSubmit, WithoutAStoreTheNoteIsSetSilently) {
    auto result = submit_native_login_form(api(), submit_form_on(GateScreen::SignIn), recorder(nullptr));
    auto* signed_in = std::get_if<LoginSubmitResult::SignedIn>(&result.value);
    ASSERT_TRUE(signed_in);
    EXPECT_EQ(signed_in->outcome.credential_storage_note, "credential storage unavailable");
    EXPECT_TRUE(harness.reported.empty());
}

TEST_F(LoginSubmit, AGateMemoryThatCannotBeWrittenIsReportedAndTheSignInStands) {
    // A folder where the memory file should be.
    std::filesystem::create_directories(harness.memory_file());
    MemoryTokenStore store;
    auto result = submit_native_login_form(api(), submit_form_on(GateScreen::SignIn), recorder(&store));
    EXPECT_TRUE(std::holds_alternative<LoginSubmitResult::SignedIn>(result.value));
    // The in-memory store accepts the token, so the single report can only be about the memory
    // file.
    ASSERT_EQ(harness.reported.size(), 1U);
    EXPECT_TRUE(harness.reported[0].starts_with("gate_memory_store=failed detail=")) << harness.reported[0];
}

// The avatar and the two opt-ins are not fields of the form; the submit adds them itself. The
// checks search for substrings, so the order of the fields in the body is free.
TEST_F(LoginSubmit, SignUpSendsTheFixedAvatarAndNoOptIns) {
    MemoryTokenStore store;
    auto result = submit_native_login_form(api(), submit_form_on(GateScreen::CreateAccount), recorder(&store));
    EXPECT_TRUE(std::holds_alternative<LoginSubmitResult::SignedIn>(result.value));
    auto request = harness.server.requests().back();
    EXPECT_EQ(request.target, "/api/account/native/signup");
    EXPECT_NE(request.body.find(R"("avatar_preset_id":"preset-green-ace-01")"), std::string::npos) << request.body;
    EXPECT_NE(request.body.find(R"("public_presence_opt_in":false)"), std::string::npos) << request.body;
    EXPECT_NE(request.body.find(R"("public_leaderboard_opt_in":false)"), std::string::npos) << request.body;
    // A signup stores its token the same way a sign-in does.
    EXPECT_EQ(store.token, std::string(replies::refresh_token));
}

TEST_F(LoginSubmit, ResetRequestNeedsItsActionWord) {
    MemoryTokenStore store;
    EXPECT_EQ(submit_native_login_form(api(), submit_form_on(GateScreen::ResetRequest), recorder(&store)),
              (LoginSubmitResult{LoginSubmitResult::NoSession{}}));
    // A well-formed reply, but with the action word of the other reset step. Accepting it would
    // move the form to the code screen although the service never confirmed the request, so it has
    // to count as an invalid response.
    harness.reply_with(replies::action("password_changed"));
    EXPECT_EQ(submit_native_login_form(api(), submit_form_on(GateScreen::ResetRequest), recorder(&store)),
              (LoginSubmitResult{LoginSubmitResult::Failed{NativeAccountError::InvalidResponse{}}}));
}

// One submit makes two requests. The reset comes first, then the old token is cleared, then a
// login with the new password brings the token that is stored.
TEST_F(LoginSubmit, ResetClearsTheOldTokenThenSignsInWithTheNewPassword) {
    MemoryTokenStore store;
    store.token = "stale";
    GateState form = submit_form_on(GateScreen::ResetCode);
    // A whole reset link is pasted where the code belongs. The submit takes the reset_code value
    // out of it, and the request below must hold "R-123" as a complete JSON string and not the
    // link.
    form.code = "https://www.skarnveil.test/account/reset/?reset_code=R-123";
    auto result = submit_native_login_form(api(), form, recorder(&store));
    EXPECT_TRUE(std::holds_alternative<LoginSubmitResult::SignedIn>(result.value));
    // The order matters: clearing after storing would throw away the new token.
    EXPECT_EQ(store.calls, (std::vector<std::string>{"clear", "store " + std::string(replies::refresh_token)}));
    auto requests = harness.server.requests();
    // Stops before the indexing below if a request is missing.
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].target, "/api/account/native/reset-password");
    EXPECT_NE(requests[0].body.find(R"("R-123")"), std::string::npos) << requests[0].body;
    EXPECT_EQ(requests[1].target, "/api/account/native/login");
}

TEST_F(LoginSubmit, ResetWhoseSignInFailsLandsOnSignInWithTheNotice) {
    MemoryTokenStore store;
    GateState form = submit_form_on(GateScreen::ResetCode, 2);
    form.code = "R-123";
    harness.reply_with(replies::action("password_changed"));
    // The replies are used in order, so the first answers the reset and this one answers the login
    // that follows it.
    harness.reply_with(replies::error_document("invalid_credentials", "no"), 401);
    auto result = submit_native_login_form(api(), form, recorder(&store));
    // The password has been changed by now, so the failed login is not reported as a failure of
    // the reset. The result is the same as for a reset without a sign-in, and the form can ask for
    // the new password.
    ASSERT_EQ(result, (LoginSubmitResult{LoginSubmitResult::NoSession{}}));
    std::string status;
    // The result is moved in here, so it has to be compared before this line.
    apply_native_login_submit_result(form, status, std::move(result));
    EXPECT_EQ(form.notice, "Password changed.");
    EXPECT_EQ(form.focus_index, 1U);
}

// The clear happens between the two requests. When it fails, the login is not attempted, yet the
// reset has already reached the service, so a Failed result here does not mean the old password
// still works.
TEST_F(LoginSubmit, ResetWithAKeychainThatCannotClearFailsAfterTheChange) {
    MemoryTokenStore store;
    store.fail_clear = true;
    GateState form = submit_form_on(GateScreen::ResetCode);
    form.code = "R-123";
    auto result = submit_native_login_form(api(), form, recorder(&store));
    EXPECT_EQ(result, (LoginSubmitResult{LoginSubmitResult::Failed{NativeAccountError::CredentialStorageUnavailable{}}}));
    EXPECT_EQ(harness.requests_to("reset-password"), 1U);
    EXPECT_EQ(harness.requests_to("login"), 0U);
}

// The service's code word reaches the result unchanged, which is what lets the form choose the
// text and field for it.
TEST_F(LoginSubmit, ARejectedResetCodeIsItsError) {
    MemoryTokenStore store;
    GateState form = submit_form_on(GateScreen::ResetCode);
    form.code = "R-123";
    harness.reply_with(replies::error_document("action_code_invalid_or_expired", "old"), 400);
    auto result = submit_native_login_form(api(), form, recorder(&store));
    auto* failed = std::get_if<LoginSubmitResult::Failed>(&result.value);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error.code(), "action_code_invalid_or_expired");
    // The old token is cleared only after the service accepts the reset, so a rejected code leaves
    // the stored login alone.
    EXPECT_TRUE(store.calls.empty());
}

}  // namespace
}  // namespace zorv_client::gates
