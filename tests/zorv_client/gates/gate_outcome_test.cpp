/*
 * Checks how the result of a token refresh becomes a sign-in outcome. apply_refresh_outcome turns
 * the result into a session, a final refusal or a transient failure, and updates the token store
 * to match. drain_late_refreshes does the same for refreshes still queued in the runtime state,
 * reading each result from its channel. The remaining tests cover the forms shown after a failed
 * renewal and the outcome built from an authenticated account. Most tests reuse one store across
 * several steps, so a token or failure switch set early still applies later.
 */
#include "zorv_client/gates/gate_outcome.hpp"

#include <gtest/gtest.h>

#include "memory_token_store.hpp"

namespace zorv_client::gates {
namespace {

using testing::MemoryTokenStore;

// Builds a successful refresh with fixed access token and session id, so that a test varies only
// the refresh token and the verified flag.
auth::RefreshOutcome refreshed(std::string refresh_token, bool verified) {
    auto account = std::make_unique<auth::NativeRefreshedAccount>();
    account->access_token = "access";
    account->refresh_token = std::move(refresh_token);
    account->client_session_id = "7";
    account->trust.email_verified = verified;
    return {auth::RefreshOutcome::Refreshed{std::move(account)}};
}

struct Report {
    std::vector<std::string> lines;
    // The callback copies each line but holds a pointer to this Report, which must therefore
    // outlive it.
    ReportLine line() {
        return [this](std::string_view l) { lines.emplace_back(l); };
    }
};

TEST(RefreshOutcomes, RenewalStoresTheNewTokenAndGivesTheSession) {
    MemoryTokenStore store;
    store.token = "old";
    Report report;
    auto applied = apply_refresh_outcome(refreshed("new", true), &store, "e@x.test", "", report.line());
    // The empty callsign passes through as a present but empty string, not as a missing one. The
    // final nullopt means that storing the token left no note.
    GateAuthOutcome expected{{"access", "new", "7"}, "e@x.test", std::string(""), true, std::nullopt};
    EXPECT_EQ(applied, (AppliedRefreshOutcome{AppliedRefreshOutcome::Authenticated{expected}}));
    EXPECT_EQ(store.token, "new");
    EXPECT_TRUE(report.lines.empty());
    EXPECT_EQ(applied.log_label(), "authenticated");
}

TEST(RefreshOutcomes, AStoreFailureKeepsTheSessionForThisRunOnly) {
    MemoryTokenStore store;
    store.fail_store = true;
    Report report;
    auto applied = apply_refresh_outcome(refreshed("new", false), &store, "e", "Ace", report.line());
    auto& outcome = std::get<AppliedRefreshOutcome::Authenticated>(applied.value).outcome;
    // The outcome carries only a fixed note; the cause, "keychain locked", goes to the report
    // line.
    EXPECT_EQ(outcome.credential_storage_note, "credential storage unavailable");
    EXPECT_EQ(outcome.callsign, "Ace");
    EXPECT_EQ(report.lines, std::vector<std::string>{
                                "native_refresh_token_store=session_only detail=refresh token storage failed: keychain locked"});

    // No store at all: the same note, nothing reported.
    Report quiet;
    // A null store is allowed and still yields a usable session.
    auto without = apply_refresh_outcome(refreshed("new", false), nullptr, "e", "Ace", quiet.line());
    EXPECT_EQ(std::get<AppliedRefreshOutcome::Authenticated>(without.value).outcome.credential_storage_note,
              "credential storage unavailable");
    EXPECT_TRUE(quiet.lines.empty());
}

TEST(RefreshOutcomes, ATerminalRefusalClearsTheTokenATransientOneKeepsIt) {
    MemoryTokenStore store;
    store.token = "old";
    Report report;
    auto expired = apply_refresh_outcome({auth::RefreshOutcome::Expired{"refresh_revoked"}}, &store, "e", "",
                                         report.line());
    EXPECT_EQ(expired, (AppliedRefreshOutcome{AppliedRefreshOutcome::TerminalRejection{"refresh_revoked"}}));
    EXPECT_EQ(store.token, std::nullopt);

    store.token = "old";
    auto transient = apply_refresh_outcome({auth::RefreshOutcome::Transient{"timed out"}}, &store, "e", "",
                                           report.line());
    EXPECT_EQ(transient, (AppliedRefreshOutcome{AppliedRefreshOutcome::Transient{"timed out"}}));
    EXPECT_EQ(store.token, "old");
    // Setting store.token from the test is not recorded, so the single "clear" comes from the
    // expired refresh, and the transient one made no recorded call.
    EXPECT_EQ(store.calls, std::vector<std::string>{"clear"});
    EXPECT_EQ(transient.log_label(), "transient");

    store.fail_clear = true;
    // The report has exactly one line afterwards, so the successful clear and the transient
    // failure before it were silent.
    apply_refresh_outcome({auth::RefreshOutcome::Expired{"refresh_expired"}}, &store, "e", "", report.line());
    EXPECT_EQ(report.lines, std::vector<std::string>{
                                "native_refresh_token_clear=failed detail=refresh token storage failed: keychain gone"});
}

TEST(RefreshOutcomes, RejectionLabelsAreSanitisedAndCut) {
    auto label = [](std::string code) {
        return AppliedRefreshOutcome{AppliedRefreshOutcome::TerminalRejection{std::move(code)}}.log_label();
    };
    // Codes are cut to 96 characters, so an overlong one cannot flood the log line.
    EXPECT_EQ(label(std::string(200, 'a')), "terminal_rejection code=" + std::string(96, 'a'));
    EXPECT_EQ(label(std::string(100, ' ')), "terminal_rejection code=" + std::string(96, '_'));
    // Letters and the marks / : . - _ are kept. The accented letter is two bytes in UTF-8 but
    // becomes one underscore, so replacement goes by character, not by byte.
    EXPECT_EQ(label("a b/c:d.e-f_g\xC3\xA9h"), "terminal_rejection code=a_b/c:d.e-f_g_h");
    // An empty code shows as a dash, so the label never ends in a bare "code=".
    EXPECT_EQ(label(""), "terminal_rejection code=-");
}

ResumeGate late_gate(auth::RefreshReceiver receiver, std::string email) {
    return ResumeGate{std::move(email), "Ace", std::chrono::steady_clock::now(),
                      std::make_shared<SharedRefreshReceiver>(std::move(receiver))};
}

TEST(LateRefreshes, ArrivedResultsAreAppliedAndPendingOnesKept) {
    MemoryTokenStore store;
    store.token = "from-password-sign-in";
    GateRuntimeState runtime;

    // The four channels cover the possible states: a result has arrived, nothing has arrived yet,
    // the sender is gone, and a refusal that comes only after the first drain. Moving
    // closed_sender into a variable of an inner block destroys it at the closing brace.
    auto [done_sender, done_receiver] = auth::make_channel<auth::RefreshOutcome>();
    // This sender has to live until the end of the test; if it were destroyed, its gate would
    // count as closed instead of pending.
    auto [pending_sender, pending_receiver] = auth::make_channel<auth::RefreshOutcome>();
    auto [closed_sender, closed_receiver] = auth::make_channel<auth::RefreshOutcome>();
    auto [revoked_sender, revoked_receiver] = auth::make_channel<auth::RefreshOutcome>();
    runtime.late_refreshes.push_back(late_gate(std::move(done_receiver), "a"));
    runtime.late_refreshes.push_back(late_gate(std::move(pending_receiver), "b"));
    runtime.late_refreshes.push_back(late_gate(std::move(closed_receiver), "c"));
    runtime.late_refreshes.push_back(late_gate(std::move(revoked_receiver), "d"));
    done_sender.send(refreshed("renewed-late", true));
    { auto gone = std::move(closed_sender); }

    Report report;
    drain_late_refreshes(runtime, &store, report.line());
    // The finished gate and the closed one are both removed, and the other two keep their order.
    ASSERT_EQ(runtime.late_refreshes.size(), 2u);
    EXPECT_EQ(runtime.late_refreshes[0].email, "b");
    EXPECT_EQ(runtime.late_refreshes[1].email, "d");
    // The late renewal's token is stored after the one already there.
    EXPECT_EQ(store.token, "renewed-late");
    // Only one line for two removed gates: the one whose sender vanished is dropped without a
    // report.
    EXPECT_EQ(report.lines, std::vector<std::string>{"native_refresh_token_late_result=authenticated"});

    revoked_sender.send({auth::RefreshOutcome::Expired{"refresh revoked"}});
    drain_late_refreshes(runtime, &store, report.line());
    EXPECT_EQ(runtime.late_refreshes.size(), 1u);
    EXPECT_EQ(store.token, std::nullopt);
    // The code was sent with a space and is logged with an underscore, so late results go through
    // the same label cleaning as log_label.
    EXPECT_EQ(report.lines.back(), "native_refresh_token_late_result=terminal_rejection code=refresh_revoked");
    (void)pending_sender;
}

TEST(RenewalForms, ExpiredAndTransientSignInForms) {
    GateState expired = expired_refresh_login_form("e@x.test");
    // The whole state is compared, so any other field the form sets away from its default fails
    // the test.
    GateState expected;
    expected.email = "e@x.test";
    expected.notice = "Your session expired. Sign in again.";
    expected.notice_muted = true;
    expected.focus_index = 1;
    EXPECT_EQ(expired, expected);

    GateState transient = transient_refresh_login_form("e@x.test");
    GateState expected_transient;
    expected_transient.email = "e@x.test";
    // An unreachable server is shown as a form error, whereas an expired session gives only a
    // muted notice.
    expected_transient.form_error =
        GateError{"Couldn't reach the servers. Check your connection.", std::nullopt, GateErrorTarget::General};
    EXPECT_EQ(transient, expected_transient);
}

TEST(GateOutcome, PersistedAccountTakesTheReplysCallsignAndTrust) {
    auth::NativeAuthenticatedAccount account;
    account.access_token = "a";
    account.refresh_token = "r";
    account.client_session_id = "9";
    account.callsign = "Red";
    account.trust.email_verified = true;
    // The email is taken as passed, leading space included, and the callsign comes from the
    // account.
    EXPECT_EQ(GateAuthOutcome::persisted_account(account, " typed@x.test"),
              (GateAuthOutcome{{"a", "r", "9"}, " typed@x.test", std::string("Red"), true, std::nullopt}));
}

}  // namespace
}  // namespace zorv_client::gates
