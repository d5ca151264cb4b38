// The sign-in workers and what they report: the start-up renewal, the
// callsign checks, the code exchange of a browser callback and the browser
// launch; the channel they report on; the session of a supplied token and
// the start-up status line.
#include "zorv_client/auth/signin_workers.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "account_test_support.hpp"
#include "zorv_client/auth/signin_session.hpp"

namespace zorv_client::auth::testing {
namespace {

TEST(WorkerChannel, DeliversInOrderAndClosesWhenEverySenderIsGone) {
    auto [sender, receiver] = make_channel<int>();
    {
        // A second sender on the same channel. It goes at the end of this block while the first
        // one lives on, so the channel is merely empty afterwards, not closed.
        Sender<int> second = sender;
        EXPECT_TRUE(second.send(1));
        EXPECT_TRUE(sender.send(2));
    }
    EXPECT_EQ(std::get<int>(receiver.try_receive()), 1);
    EXPECT_EQ(std::get<int>(receiver.try_receive()), 2);
    EXPECT_TRUE(std::holds_alternative<ChannelEmpty>(receiver.try_receive()));
    {
        // Moving leaves the original without a channel, so this is the last sender, and the
        // channel closes when the block ends.
        Sender<int> gone = std::move(sender);
        gone.send(3);
    }
    // A value sent before the last sender went is still delivered.
    EXPECT_EQ(std::get<int>(receiver.try_receive()), 3);
    EXPECT_TRUE(std::holds_alternative<ChannelClosed>(receiver.try_receive()));
    // The waiting form returns an empty value on a closed channel, where it would otherwise block
    // for good.
    EXPECT_EQ(receiver.receive(), std::nullopt);
}

TEST(WorkerChannel, SendingToADroppedReceiverIsRefused) {
    auto [sender, receiver] = make_channel<std::string>();
    { auto dropped = std::move(receiver); }
    // The block above moved the receiver into a local that is already destroyed. The refusal is
    // how a worker learns that nobody wants its results.
    EXPECT_FALSE(sender.send("late"));
}

TEST(WorkerChannel, AWaitingReceiverWakesForAValueFromAnotherThread) {
    auto [sender, receiver] = make_channel<int>();
    // The sender moves into the thread's own function object, so the test keeps none. Once the
    // thread has ended, the channel is closed, which the last check relies on.
    std::thread worker([s = std::move(sender)] { s.send(7); });
    EXPECT_EQ(receiver.receive(), 7);
    worker.join();
    EXPECT_EQ(receiver.receive(), std::nullopt);
}

TEST(SigninSession, SuppliedTokenSessionAndStatusLine) {
    auto session = local_access_token_session("tok-123");
    // Only the access token comes from the caller; the other two fields are fixed strings. The
    // extra parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(session, (AuthenticatedClientSession{"tok-123", "mock-renewal-cookie", "stub-player-handle-7"}));
    // The presence fields print as 1 or 0, while the source of the access token prints as a word,
    // supplied or native.
    EXPECT_EQ(format_client_auth_status(true, true, true),
              "client_auth_status access_token_present=1 access_token_source=supplied token_storage=MacosKeychain "
              "native_session_present=1");
    EXPECT_EQ(format_client_auth_status(false, false, false),
              "client_auth_status access_token_present=0 access_token_source=native token_storage=MacosKeychain "
              "native_session_present=0");
}

// ------------------------------------------------------------ start-up renewal

using StartupRefresh = AccountServerTest;

// Turns the three outcomes into one line for the tables: the new refresh token, the code of a
// final refusal, or the message of a passing failure. The last std::get cannot throw once the
// other two alternatives are ruled out.
std::string describe(const RefreshOutcome& outcome) {
    if (auto* refreshed = std::get_if<RefreshOutcome::Refreshed>(&outcome.value)) {
        return "refreshed " + refreshed->account->refresh_token;
    }
    if (auto* expired = std::get_if<RefreshOutcome::Expired>(&outcome.value)) return "expired " + expired->code;
    return "transient " + std::get<RefreshOutcome::Transient>(outcome.value).message;
}

TEST_F(StartupRefresh, RefusalsAreExpiredOnlyForTheTerminalCodes) {
    struct Case {
        int status;
        std::string body;
        std::string outcome;
    };
    // The code decides, not the status: 401 appears with both outcomes. Codes are compared whole,
    // so refresh_expired_soon does not count as refresh_expired. A transient refusal carries the
    // message of the error document, and a 503 with an empty body gets a fixed text.
    const Case cases[] = {
        {200, replies::refreshed(), "refreshed " + std::string(replies::refresh_token)},
        {401, replies::error_document("refresh_revoked", "Revoked."), "expired refresh_revoked"},
        {401, replies::error_document("refresh_expired", "Expired."), "expired refresh_expired"},
        {403, replies::error_document("account_disabled", "Disabled."), "expired account_disabled"},
        {403, replies::error_document("email_unconfirmed", "Confirm."), "expired email_unconfirmed"},
        {401, replies::error_document("refresh_reuse_detected", "Reuse."), "expired refresh_reuse_detected"},
        {401, replies::error_document("refresh_expired_soon", "Soon."), "transient Soon."},
        {401, replies::error_document("refresh_revoked_soon", "Not quite."), "transient Not quite."},
        {503, "", "transient account service is temporarily unavailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The reply has to be in place before the call, because the refresh runs to its end on
        // this thread.
        reply_with(c.body, c.status);
        EXPECT_EQ(describe(refresh_stored_token(api(), "stored-token")), c.outcome);
    }
    EXPECT_EQ(last_request().target, "/api/account/native/refresh");
}

TEST_F(StartupRefresh, AClientThatCouldNotBeBuiltIsTransient) {
    // The failed creation is passed on as it is, so refresh_stored_token has to look for the
    // client's error before using it. The scheme is what makes creation fail, and no request goes
    // out.
    auto broken = NativeAccountApi::create("ftp://nowhere/", "0.3.2", "10", std::nullopt);
    ASSERT_FALSE(broken);
    EXPECT_EQ(describe(refresh_stored_token(broken, "t")), "transient " + broken.error().message());
    EXPECT_EQ(request_count(), 0u);
}

TEST_F(StartupRefresh, UnreachableServiceIsTransient) {
    // Creation succeeds because nothing is contacted yet. The test counts on no service listening
    // on port 1 of the loopback address, so the connection fails and gives the same message as a
    // 503.
    auto unreachable = NativeAccountApi::create("http://127.0.0.1:1/", "0.3.2", "10", std::nullopt);
    ASSERT_TRUE(unreachable);
    EXPECT_EQ(describe(refresh_stored_token(unreachable, "t")),
              "transient account service is temporarily unavailable");
}

TEST_F(StartupRefresh, TheWorkerSendsOneOutcomeAndEnds) {
    auto [sender, receiver] = make_channel<RefreshOutcome>();
    reply_with(replies::error_document("refresh_revoked", "Revoked."), 401);
    // The worker takes over the only sender. If the test kept one, the second receive below would
    // wait forever instead of seeing the channel close.
    spawn_refresh_worker(api(), "stored-token", std::move(sender));
    auto outcome = receiver.receive();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(describe(*outcome), "expired refresh_revoked");
    EXPECT_EQ(receiver.receive(), std::nullopt);
}

// ------------------------------------------------------------ callsign checks

using CallsignWorker = AccountServerTest;

TEST_F(CallsignWorker, AnswersEachRequestAndEndsWhenRequestsClose) {
    // Two channels: callsigns go to the worker through the first, and its answers come back
    // through the second.
    auto [requests, request_receiver] = make_channel<std::string>();
    auto [result_sender, results] = make_channel<CallsignAvailabilityWorkerResult>();
    // Both replies are queued before the worker starts and are used in order: the first request
    // gets the availability document, the second the 503.
    reply_with(replies::callsign_availability());
    reply_with("{}", 503);
    spawn_callsign_worker(api(), std::move(request_receiver), std::move(result_sender));
    requests.send("Red_Baron");
    auto first = results.receive();
    ASSERT_TRUE(first);
    // Index 0 is an answer from the service; index 1 is a failed check, which holds only the
    // callsign.
    ASSERT_EQ(first->index(), 0u);
    EXPECT_EQ(std::get<0>(*first).callsign, "Red_Baron");
    requests.send("Ace");
    auto second = results.receive();
    ASSERT_TRUE(second);
    EXPECT_EQ(std::get<1>(*second), "Ace");  // the failure names the callsign asked about
    { auto closed = std::move(requests); }
    // Closing the requests ends the worker's loop, and with the worker its result sender goes too,
    // so this receive returns instead of waiting.
    EXPECT_EQ(results.receive(), std::nullopt);
    EXPECT_EQ(request_count(), 2u);
}

TEST_F(CallsignWorker, EndsWhenItsResultsAreNoLongerWanted) {
    auto [requests, request_receiver] = make_channel<std::string>();
    auto [result_sender, results] = make_channel<CallsignAvailabilityWorkerResult>();
    { auto dropped = std::move(results); }
    // Both requests wait in the channel before the worker runs, so it would find the second one if
    // it went on.
    requests.send("Red_Baron");
    requests.send("Never_Asked");
    // Runs on the test's own thread, so returning is part of the check. The requests channel is
    // still open, which leaves the refused send of the first result as the only reason to stop; a
    // worker that ignored it would send the second request and then wait forever.
    run_callsign_worker(api(), request_receiver, result_sender);  // returns after the first answer
    EXPECT_EQ(request_count(), 1u);
}

// ------------------------------------------------------------ browser sign-in

const std::string good_code = "code-ABCDEFGHIJKLMNOP";

NativeAuthPkceSession attempt_at(WallTime now) {
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns one.
    auto attempt = NativeAuthPkceSession::generate(now);
    EXPECT_TRUE(attempt);
    return *attempt;
}

using CallbackExchange = AccountServerTest;

TEST_F(CallbackExchange, VerifiesTheCallbackThenExchangesItsCode) {
    // The exchange takes no time argument, so the attempt has to be made from the real clock to be
    // within its lifetime.
    auto attempt = attempt_at(std::chrono::system_clock::now());
    std::string url = "zorv://auth/callback?code=" + good_code + "&state=" + attempt.state;
    auto session = exchange_native_callback_on_worker(server.base_url(), url, attempt);
    ASSERT_TRUE(session) << session.error();
    EXPECT_EQ(session->refresh_token, replies::refresh_token);
    auto sent = last_request();
    EXPECT_EQ(sent.target, "/api/account/native/exchange");
    // The code and state arrive through the URL, but the verifier comes from the attempt the
    // client kept; the body is where the two meet.
    EXPECT_EQ(sent.body, R"({"code":")" + good_code + R"(","state":")" + attempt.state + R"(","codeVerifier":")" +
                             attempt.code_verifier + R"(","clientVersion":"0.3.2","protocolVersion":"10"})");
}

TEST_F(CallbackExchange, FailuresAreMessagesAndNothingIsSentBeforeVerification) {
    auto attempt = attempt_at(std::chrono::system_clock::now());
    // The lifetime is 600 seconds, so an attempt made 601 seconds ago ended one second ago.
    auto expired = attempt_at(std::chrono::system_clock::now() - std::chrono::seconds(601));
    struct Case {
        std::string url;
        const NativeAuthPkceSession* attempt;
        std::string message;
    };
    // Each row fails for one reason only. The foreign state has 22 allowed characters, so it
    // passes the token rule and fails at the comparison; the expired row uses its own matching
    // state, so only the time is wrong.
    const Case cases[] = {
        {"zorv://auth/callback?error=access_denied", &attempt, "native auth browser authorization rejected: access_denied"},
        {"zorv://auth/callback?code=" + good_code + "&state=other_state_0123456789", &attempt,
         "native auth callback state mismatch"},
        {"zorv://auth/callback?code=" + good_code + "&state=" + expired.state, &expired,
         "native auth callback expired"},
    };
    for (const auto& c : cases) {
        auto result = exchange_native_callback_on_worker(server.base_url(), c.url, *c.attempt);
        ASSERT_FALSE(result) << c.url;
        EXPECT_EQ(result.error(), c.message);
    }
    // Counted before the next reply is scripted: none of the three failures above may have reached
    // the server.
    EXPECT_EQ(request_count(), 0u);

    // From here on the callback is valid, so the request is sent and the error comes from the
    // reply.
    reply_with("{}", 401);
    auto refused = exchange_native_callback_on_worker(
        server.base_url(), "zorv://auth/callback?code=" + good_code + "&state=" + attempt.state, attempt);
    EXPECT_EQ(refused.error(), "native auth code exchange failed: HTTP status 401");
}

TEST_F(CallbackExchange, TheWorkerReportsWithTheAttemptsState) {
    auto attempt = attempt_at(std::chrono::system_clock::now());
    auto [sender, receiver] = make_channel<GateWorkerResult>();
    spawn_callback_exchange_worker(std::move(sender), server.base_url(),
                                   "zorv://auth/callback?code=" + good_code + "&state=" + attempt.state, attempt);
    auto result = receiver.receive();
    ASSERT_TRUE(result);
    auto& exchanged = std::get<CallbackExchanged>(*result);
    // The result names its attempt by the state, which lets a receiver match it to the attempt it
    // belongs to.
    EXPECT_EQ(exchanged.attempt_state, attempt.state);
    ASSERT_TRUE(exchanged.result);
    EXPECT_EQ(exchanged.result->access_token, replies::access_token);
}

class ScriptedLauncher final : public ProgramLauncher {
public:
    // The answer given to each launch: an exit status, or the text of a failure to start.
    explicit ScriptedLauncher(std::expected<std::optional<int>, std::string> answer) : answer_(std::move(answer)) {}
    std::expected<std::optional<int>, std::string> launch(const std::string& program,
                                                          const std::string& argument) const override {
        // The launch happens on the worker's thread while the list is read from the test's thread,
        // so both sides take the lock.
        std::lock_guard lock(mutex_);
        launched_.push_back(program + " " + argument);
        return answer_;
    }
    std::vector<std::string> launched() const {
        std::lock_guard lock(mutex_);
        return launched_;
    }

private:
    std::expected<std::optional<int>, std::string> answer_;
    // Mutable because launch and launched are const but still have to lock and, in launch, to
    // record.
    mutable std::mutex mutex_;
    mutable std::vector<std::string> launched_;
};

TEST(BrowserWorker, ReportsWhetherTheBrowserOpened) {
    struct Case {
        std::expected<std::optional<int>, std::string> answer;
        std::optional<std::string> error;
    };
    // Status 0 means opened and leaves the error empty. Another status and a program that cannot
    // start both become a message that names the URL.
    const Case cases[] = {
        {0, std::nullopt},
        {3, "failed to open https://web.test/login in system browser: launcher exited with status 3"},
        {std::unexpected("No such file or directory"),
         "failed to open https://web.test/login in system browser: No such file or directory"},
    };
    for (const auto& c : cases) {
        auto launcher = std::make_shared<ScriptedLauncher>(c.answer);
        auto [sender, receiver] = make_channel<GateWorkerResult>();
        // Returns without the outcome, which comes through the channel. The state string is handed
        // back with it, so the result can be tied to its attempt.
        spawn_browser_open_worker(std::move(sender), "state-1", "https://web.test/login",
                                  BrowserLauncher{launcher, SystemPrograms{"/x/security", "/x/open"}});
        auto result = receiver.receive();
        ASSERT_TRUE(result);
        EXPECT_EQ(std::get<BrowserOpened>(*result), (BrowserOpened{"state-1", c.error}));
        // The result depends on the launcher's answer, so by the time it arrives the launch is
        // recorded. Exactly one entry shows that a failure is not retried and that the second
        // program path was used.
        EXPECT_EQ(launcher->launched(), std::vector<std::string>{"/x/open https://web.test/login"});
    }
}

TEST(BrowserSignIn, AnAttemptAndItsPageUrl) {
    WebsiteAccountLinks links(" https://web.test/// ");
    auto now = std::chrono::system_clock::now();
    // The attempt and the URL come back together, because the callback can later be verified only
    // against the attempt whose state and challenge the URL carries.
    auto handoff = open_login_gate_handoff(links, WebsiteAccountPage::Signup, now);
    ASSERT_TRUE(handoff);
    EXPECT_EQ(handoff->attempt.created_at, now);
    // The tokens appear unescaped, since their alphabet needs no percent-encoding. The verifier is
    // left out and remains in the attempt.
    EXPECT_EQ(handoff->url, "https://web.test/account/signup/?nativeAuth=pkce&redirectUri=zorv%3A%2F%2Fauth%2Fcallback"
                            "&state=" + handoff->attempt.state + "&nonce=" + handoff->attempt.nonce +
                            "&codeChallenge=" + handoff->attempt.code_challenge +
                            "&codeChallengeMethod=S256&clientVersion=0.3.2&protocolVersion=10");
}

}  // namespace
}  // namespace zorv_client::auth::testing
