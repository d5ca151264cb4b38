// The account window on the dummy video driver, scripted through its frame
// observer: resuming a stored token, the renewal's failures, leaving the
// resume screen, and signing out on the account gate. The renewal's result
// as the resume screen applies it is tested on its own first.
#include "zorv_client/gates/account_window.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "gate_harness.hpp"
#include "window_script.hpp"
#include "zorv_client/platform/virtual_devices.hpp"

namespace zorv_client::gates {
namespace {

using testing::GateHarness;
using testing::MemoryTokenStore;
using testing::push_key;
using testing::push_quit;
using testing::push_text;
using testing::WindowScript;
namespace keys = platform::keys;
namespace replies = testing::replies;

// Returns a gate whose renewal has already ended, so one poll is enough. The sender dies with this
// function: with close_only nothing was sent, and the receiver finds a closed, empty channel.
ResumeGate resume_gate_with(auth::RefreshOutcome outcome, bool close_only = false) {
    auto [sender, receiver] = auth::make_channel<auth::RefreshOutcome>();
    if (!close_only) sender.send(std::move(outcome));
    return ResumeGate{"pilot@example.test", "Falcon", std::chrono::steady_clock::now(),
                      std::make_shared<SharedRefreshReceiver>(std::move(receiver))};
}

TEST(ResumePoll, EachRenewalResultLeadsOn) {
    MemoryTokenStore store;
    store.token = "stored";
    std::vector<std::string> reported;
    auto report = [&](std::string_view line) { reported.emplace_back(line); };

    auto account = std::make_unique<auth::NativeRefreshedAccount>();
    account->access_token = "access";
    account->refresh_token = "renewed";
    account->client_session_id = "7";
    auto signed_in = poll_resume(resume_gate_with({auth::RefreshOutcome::Refreshed{std::move(account)}}), &store, report);
    ASSERT_TRUE(signed_in.outcome);
    // The renewed account was given no callsign, so this one is the remembered name held by the
    // gate.
    EXPECT_EQ(signed_in.outcome->callsign, "Falcon");
    // The renewal hands out a new refresh token, and it has to replace the stored one for the next
    // start to work.
    EXPECT_EQ(store.token, "renewed");

    auto expired = poll_resume(resume_gate_with({auth::RefreshOutcome::Expired{"refresh_revoked"}}), &store, report);
    ASSERT_TRUE(expired.login_form);
    EXPECT_EQ(expired.login_form->notice, "Your session expired. Sign in again.");
    EXPECT_EQ(expired.login_form->email, "pilot@example.test");
    // A token the server has rejected is of no further use and is removed. This is an ordinary end
    // of a session, so the user gets a notice and nothing is reported.
    EXPECT_EQ(store.token, std::nullopt);
    EXPECT_TRUE(reported.empty());

    store.token = "stored";
    auto transient = poll_resume(resume_gate_with({auth::RefreshOutcome::Transient{"timed out"}}), &store, report);
    ASSERT_TRUE(transient.login_form);
    EXPECT_EQ(transient.login_form->form_error->message, "Couldn't reach the servers. Check your connection.");
    // A failure to reach the server says nothing about the token, so it is kept for the next
    // start. The user sees a general message, while the detail goes to the report.
    EXPECT_EQ(store.token, "stored");
    EXPECT_EQ(reported, std::vector<std::string>{"native_refresh_token_startup=transient detail=timed out"});

    auto closed = poll_resume(resume_gate_with({}, true), &store, report);
    ASSERT_TRUE(closed.login_form);
    EXPECT_EQ(closed.login_form->email, "pilot@example.test");
    // A channel that closes without a result leads to the login form with the email filled in, but
    // there is no cause to show.
    EXPECT_FALSE(closed.login_form->notice);
    EXPECT_FALSE(closed.login_form->form_error);

    // The sender stays alive in this scope, which sets this case apart from the closed channel: no
    // result yet means keep waiting, not give up.
    auto [sender, receiver] = auth::make_channel<auth::RefreshOutcome>();
    ResumeGate waiting{"", "", {}, std::make_shared<SharedRefreshReceiver>(std::move(receiver))};
    EXPECT_TRUE(poll_resume(waiting, &store, report).nothing_yet());
}

// Runs the whole gate with scripted input. Each test prepares the token store and the server's
// reply, adds steps to the script by stage name, and then judges the result and the recorded
// frames.
class AccountWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be set before the window is created, since SDL reads the driver when video
        // starts; the 1 overrides a value already in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        harness.env["ZORV_INPUT_LOG"] = "off";
    }
    // The event queue outlives a test, so keys left in it would be read by the next test's window.
    void TearDown() override { platform::flush_window_events(); }

    AccountWindowResult run(GateEntry entry) {
        GateServices& services = harness.services();
        services.layout = layout::LayoutContext{1};
        // The observer is what drives the script: it is called for each frame, records it and runs
        // the step waiting for that stage, which pushes the keys.
        services.on_frame = script.observer();
        return run_account_gate_runtime(harness.config, &store, std::move(entry), services);
    }
    // The renewal starts here, not in run, so time limits and server replies must be set up before
    // this is called.
    GateEntry resume_entry() {
        gate_memory::GateMemory memory;
        memory.last_email = "pilot@example.test";
        memory.last_callsign = "Falcon";
        return spawn_startup_refresh(harness.config, memory, "stored-refresh-token", std::chrono::steady_clock::now());
    }
    // The first Return moves from the email to the password, and the second submits the form.
    static void sign_in_with_keys() {
        push_text("pilot@example.test");
        push_key(keys::return_key);
        push_text("hunter22hunter");
        push_key(keys::return_key);
    }

    GateHarness harness;
    MemoryTokenStore store;
    WindowScript script;
};

TEST_F(AccountWindowTest, AQuickRenewalGoesStraightToTheGate) {
    store.token = "stored-refresh-token";
    auto ended = run(resume_entry());
    ASSERT_TRUE(ended) << ended.error().message();
    ASSERT_TRUE(*ended);
    EXPECT_EQ((*ended)->session.access_token, replies::access_token);
    EXPECT_EQ((*ended)->callsign, "Falcon");
    EXPECT_EQ(store.token, std::string(replies::refresh_token));
    for (const auto& frame : script.frames) {
        // Frames of the resume stage may be drawn, but not shown: a renewal that ends quickly
        // should not flash a screen the user has no time to read.
        EXPECT_FALSE(frame.stage == "resume" && frame.shown) << "the window showed before the gate";
    }
    EXPECT_EQ(script.stages().back(), "handoff");
    // The dummy display is 1024x768: the window takes all of it.
    EXPECT_EQ(script.frames.back().window_size, (canvas::Size{1024, 768}));
    EXPECT_EQ(harness.requests_to("refresh"), 1U);
    EXPECT_NE(harness.server.requests()[0].body.find("stored-refresh-token"), std::string::npos);
}

TEST_F(AccountWindowTest, ARevokedTokenIsClearedAndTheLoginScreenShown) {
    store.token = "stored-refresh-token";
    // The refusal has to be in place before resume_entry starts the request.
    harness.reply_with(replies::error_document("refresh_revoked", "revoked"), 401);
    script.at("login", [] { push_quit(); });
    auto ended = run(resume_entry());
    ASSERT_TRUE(ended);
    // Quitting is not an error: run succeeds and returns an empty result.
    EXPECT_FALSE(*ended);
    EXPECT_EQ(store.token, std::nullopt);
    EXPECT_EQ(script.stages().back(), "login");
}

TEST_F(AccountWindowTest, ARenewalThatTimesOutKeepsTheToken) {
    // Short limits let the unanswered request give up soon; the limits are read when the renewal
    // starts, so they come first.
    harness.config.time_limits = testing::impatient_limits();
    store.token = "stored-refresh-token";
    harness.reply_never();
    script.at("login", [] {
        push_key(keys::escape);
        push_key(keys::escape);
    });
    auto ended = run(resume_entry());
    ASSERT_TRUE(ended);
    EXPECT_FALSE(*ended);
    EXPECT_EQ(store.token, "stored-refresh-token");
    ASSERT_FALSE(harness.reported.empty());
    // Only the start is compared, since the detail is whatever the failed request said.
    EXPECT_TRUE(harness.reported[0].starts_with("native_refresh_token_startup=transient detail=")) << harness.reported[0];
    EXPECT_EQ(script.stages(), (std::vector<std::string>{"resume", "login"}));
}

TEST_F(AccountWindowTest, EscapeOnTheResumeScreenSignsInAnotherWayAndTheLateRenewalStillCounts) {
    harness.config.time_limits = testing::impatient_limits();
    store.token = "stored-refresh-token";
    harness.reply_never();
    // The handoff step does nothing, but all_steps_ran below then also proves that the handoff
    // card was reached.
    script.at("resume", [] { push_key(keys::escape); }).at("login", sign_in_with_keys).at("handoff", [] {});
    auto ended = run(resume_entry());
    ASSERT_TRUE(ended);
    ASSERT_TRUE(*ended);
    EXPECT_EQ((*ended)->email, "pilot@example.test");
    EXPECT_TRUE(script.all_steps_ran());
    // The renewal timed out while the card was up, and was drained.
    const auto late = std::find(harness.reported.begin(), harness.reported.end(),
                                "native_refresh_token_late_result=transient");
    EXPECT_NE(late, harness.reported.end());
}

TEST_F(AccountWindowTest, QOnTheResumeScreenQuits) {
    // Long enough that a slow build (under a sanitizer, on a busy machine)
    // reads the key before the renewal gives up and the login screen comes.
    harness.config.time_limits = auth::AccountTimeLimits{std::chrono::seconds(5), std::chrono::seconds(5)};
    harness.reply_never();
    script.at("resume", [] { push_key('q'); });
    auto ended = run(resume_entry());
    ASSERT_TRUE(ended);
    EXPECT_FALSE(*ended);
    // The login stage must not appear: the key ends the gate itself instead of only leaving the
    // resume screen.
    EXPECT_EQ(script.stages(), std::vector<std::string>{"resume"});
}

TEST_F(AccountWindowTest, SigningOutReturnsToTheLoginScreenAndTheNextGateSkipsTheCard) {
    store.token = "stored";
    const GateAuthOutcome outcome{{std::string(replies::access_token), std::string(replies::refresh_token), "7"},
                                  "pilot@example.test", std::string("Falcon"), true, std::nullopt};
    // Steps run in the order given, so the two for ready are different visits: Escape leaves the
    // card, F10 signs out, and after the new login Return enters play.
    script.at("handoff", [] { push_key(keys::escape); })
        .at("ready", [] { push_key(keys::f10); })
        .at("login", sign_in_with_keys)
        .at("ready", [] { push_key(keys::return_key); });
    auto ended = run(GateEntry{GateEntry::Authenticated{outcome}});
    ASSERT_TRUE(ended) << ended.error().message();
    ASSERT_TRUE(*ended);
    // The second login goes straight to ready. The handoff card appears only once in a run.
    EXPECT_EQ(script.stages(), (std::vector<std::string>{"handoff", "ready", "login", "ready"}));
    EXPECT_EQ(harness.reported, std::vector<std::string>{"native_account_signout=local credential cleared"});
    // Signing out clears the stored token before anything is saved, so the token found at the end
    // comes from the second login.
    EXPECT_EQ(store.calls.front(), "clear");
    EXPECT_EQ(store.token, std::string(replies::refresh_token));
}

TEST_F(AccountWindowTest, WithoutATokenTheLoginScreenComesFirst) {
    script.at("login", [] { push_quit(); });
    auto ended = run(GateEntry{GateEntry::SignedOut{}});
    ASSERT_TRUE(ended);
    EXPECT_FALSE(*ended);
    EXPECT_EQ(script.stages(), std::vector<std::string>{"login"});
    // Nothing is being renewed, so there is no reason to hold the window back and it is shown from
    // the first frame.
    EXPECT_TRUE(script.frames.front().shown);
}

}  // namespace
}  // namespace zorv_client::gates
