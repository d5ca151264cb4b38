// The login screen's steps driven with plain event values and chosen clock
// readings, against the loopback account service, the keychain in memory
// and the browser stand-in: keys and controller buttons, submissions,
// callsign suggestions, and the browser sign-in wait with its callbacks.
#include "zorv_client/gates/login_screen.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "gate_harness.hpp"
#include "tools/recording_canvas/recording_canvas.hpp"
#include "zorv_client/gates/login_views.hpp"

namespace zorv_client::gates {
namespace {

using platform::ControllerButton;
using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::GateHarness;
using testing::MemoryTokenStore;
using testing::read_file;
using testing::write_file;
namespace keys = platform::keys;
namespace replies = testing::replies;

// Handlers return an empty optional while the screen goes on and a result once it ends; this is
// the result for a user who quits.
const LoginGateResult login_quit{LoginGateResult::Quit{}};

// Drives one LoginScreen through events and frames on a clock that moves when a test moves it. A
// test prepares the harness and its replies, calls start, and then sends keys, buttons, text or
// frames, each of which may return the result that ends the screen.
class LoginScreenTest : public ::testing::Test {
protected:
    // Changes to the configuration or the environment have to come before this call, since the
    // screen gets its configuration and services here. The screen also receives a pointer to the
    // fixture's store.
    void start(std::optional<GateState> form = std::nullopt) {
        auto started = LoginScreen::start(harness.config, std::move(form), &store, harness.services(), now);
        ASSERT_TRUE(started) << started.error().message();
        screen.emplace(std::move(*started));
    }
    GateState& form() { return screen->form(); }

    std::optional<LoginGateResult> event(const platform::WindowEvent& e,
                                         std::optional<ControllerButton> pressed = std::nullopt) {
        return screen->handle_event(e, pressed, now);
    }
    // Sends the key press alone. On a real keyboard a character key also produces a text event, so
    // tests that care about typing call type afterwards.
    std::optional<LoginGateResult> key(std::int32_t code, std::uint16_t mods = 0, bool repeat = false) {
        return event(platform::KeyDown{code, mods, repeat});
    }
    // The button is passed twice, as the raw change and as the recognised press, because
    // handle_event takes the press as an argument of its own.
    std::optional<LoginGateResult> button(ControllerButton b) {
        return event(platform::ControllerButtonChange{1, b, true}, b);
    }
    std::optional<LoginGateResult> type(std::string text) { return event(platform::TextInput{std::move(text)}); }
    // Both clocks move before the frame begins and by the same amount, so that steady delays and
    // wall-clock deadlines stay in step. One default frame is 16 ms.
    std::optional<LoginGateResult> frame(milliseconds advance = milliseconds(16)) {
        now.steady += advance;
        now.wall += advance;
        return screen->begin_frame(runtime, now);
    }
    // Frames (with real pauses, for the workers) until `done` holds.
    template <class Done>
    std::optional<LoginGateResult> frames_until(Done done) {
        // At most 1000 rounds, which is about 5 seconds of real pauses and 16 seconds on the
        // test's clock. That lets a worker thread answer without coming near the ten-minute
        // deadline of a browser wait.
        for (int i = 0; i < 1000 && !done(); ++i) {
            // A result that ends the screen is handed back at once, without checking the
            // condition, so that a test can look at it.
            if (auto ended = frame()) return ended;
            std::this_thread::sleep_for(milliseconds(5));
        }
        EXPECT_TRUE(done());
        return std::nullopt;
    }
    // Searches the present order instead of using fixed numbers, because the index of an entry
    // depends on the screen, the error and the e-mail.
    void focus_on(FocusTarget target) {
        auto order = form().focus_order();
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (order[i] == target) form().focus_index = i;
        }
        ASSERT_EQ(form().focus(), target);
    }
    // Starts a browser sign-in from the sign-in screen's submit button.
    // Waits for the browser worker's answer (which clears the wait's
    // notice), so that no worker outlives the test or answers late.
    void start_browser_wait() {
        // The letter starts a browser sign-in only while no text field has the focus; in a field
        // it is typed.
        focus_on(FocusTarget::of(GateAction::Submit));
        key('b');
        ASSERT_TRUE(form().browser_wait);
        // The worker's answer clears the notice, so a text put there by hand turns its
        // disappearance into a signal that the answer has arrived.
        form().browser_wait->notice = "waiting for the worker";
        frames_until([&] { return !form().browser_wait || !form().browser_wait->notice; });
    }
    // Reads through the current wait, so a test that cancels it has to fetch the state beforehand.
    std::string attempt_state() { return form().browser_wait->attempt.state; }
    // The code is fixed and the state varies, since the state is what ties an answer to an
    // attempt.
    std::string callback_for(std::string_view state) {
        return "zorv://auth/callback?code=code-0123456789abcdef&state=" + std::string(state);
    }
    // Creates the support directory first, as a fresh harness may not have it. The line break at
    // the end is accepted by the reader: the sign-in tests below succeed with it.
    void hand_off(std::string_view url) {
        std::filesystem::create_directories(harness.support_dir());
        write_file(harness.handoff_file(), std::string(url) + "\n");
    }

    // Members are destroyed in reverse order, so the screen goes first, before the store it points
    // to and the harness whose services it uses.
    GateHarness harness;
    MemoryTokenStore store;
    GateRuntimeState runtime;
    FrameTime now = FrameTime::now();
    std::optional<LoginScreen> screen;
};

TEST_F(LoginScreenTest, StartsWithTheProtectedLoginLine) {
    start();
    EXPECT_EQ(screen->status(), "Saved login is protected by your operating system.");
    EXPECT_EQ(form().screen, GateScreen::SignIn);
}

// An address with a scheme other than the web ones makes start return an error instead of a
// screen, before a request could be sent.
TEST_F(LoginScreenTest, AnAccountServiceAddressThatIsNotAllowedEndsTheRun) {
    harness.config.account_api_base_url = "ftp://accounts.skarnveil.test/";
    auto started = LoginScreen::start(harness.config, std::nullopt, &store, harness.services(), now);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message(), "account client error: account service address is invalid");
}

// The first Escape arms and changes the status line, the second quits. An automatic repeat must
// not count as the second press, or holding the key down would close the client.
TEST_F(LoginScreenTest, EscapeArmsQuittingAndASecondEscapeQuits) {
    start();
    EXPECT_EQ(key(keys::escape), std::nullopt);
    EXPECT_TRUE(form().escape_armed);
    EXPECT_EQ(screen->status(), "Enter your email and password.");
    // Any other key disarms, a repeat does not count.
    key(keys::escape, 0, true);
    EXPECT_TRUE(form().escape_armed);
    key('x');
    EXPECT_FALSE(form().escape_armed);
    EXPECT_EQ(key(keys::escape), std::nullopt);
    EXPECT_EQ(key(keys::escape), login_quit);
}

// B works like Escape. A mapped button disarms quitting, while an unmapped one is ignored
// completely, so the arm survives it.
TEST_F(LoginScreenTest, ControllerButtonsFollowTheQuitArm) {
    start();
    button(ControllerButton::B);
    EXPECT_TRUE(form().escape_armed);
    EXPECT_TRUE(form().controller_mode);
    // X is not mapped: the arm stays.
    button(ControllerButton::X);
    EXPECT_TRUE(form().escape_armed);
    // A disarms and confirms on the e-mail field: the focus moves on.
    button(ControllerButton::A);
    EXPECT_FALSE(form().escape_armed);
    EXPECT_EQ(form().focus(), GateField::Password);
    button(ControllerButton::B);
    EXPECT_EQ(button(ControllerButton::B), login_quit);
}

// The last input device decides which hints are shown: a button switches controller mode on and a
// key press switches it off, in the same step in which it moves the focus.
TEST_F(LoginScreenTest, AKeyPressLeavesControllerHints) {
    start();
    button(ControllerButton::DPadDown);
    EXPECT_TRUE(form().controller_mode);
    EXPECT_EQ(form().focus_index, 1U);
    key(keys::up);
    EXPECT_FALSE(form().controller_mode);
    EXPECT_EQ(form().focus_index, 0U);
    key(keys::tab);
    EXPECT_EQ(form().focus_index, 1U);
    key(keys::tab, platform::key_mods::left_shift);
    EXPECT_EQ(form().focus_index, 0U);
}

// Back leads from the code screen to the reset request and from there to sign-in. Such a step uses
// up the key, so quitting is not armed on arrival; the status line changes with the screen.
TEST_F(LoginScreenTest, BackWalksTheScreensWithTheirInstructions) {
    start();
    form().set_screen(GateScreen::ResetCode);
    key(keys::escape);
    EXPECT_EQ(form().screen, GateScreen::ResetRequest);
    EXPECT_EQ(screen->status(), "We'll email a code if the account exists.");
    key(keys::escape);
    EXPECT_EQ(form().screen, GateScreen::SignIn);
    EXPECT_EQ(screen->status(), "Enter your email and password.");
    EXPECT_FALSE(form().escape_armed);
    focus_on(FocusTarget::of(GateAction::GoCreateAccount));
    key(keys::return_key);
    EXPECT_EQ(form().screen, GateScreen::CreateAccount);
    EXPECT_EQ(screen->status(), "Enter your email, callsign, and password.");
}

// Return moves on from the e-mail field and submits from the password field, so the second press
// already returns the result. By then the refresh token is in the store and the address is
// remembered for the next start.
TEST_F(LoginScreenTest, ReturnMovesThroughTheFieldsThenSignsIn) {
    start();
    type("pilot@example.test");
    key(keys::return_key);
    EXPECT_EQ(form().focus(), GateField::Password);
    type("hunter22hunter");
    auto ended = key(keys::return_key);
    ASSERT_TRUE(ended);
    auto* signed_in = std::get_if<LoginGateResult::SignedIn>(&ended->value);
    ASSERT_TRUE(signed_in);
    EXPECT_EQ(signed_in->outcome.email, "pilot@example.test");
    EXPECT_FALSE(signed_in->controller_mode);
    EXPECT_EQ(store.token, std::string(replies::refresh_token));
    EXPECT_EQ(harness.memory().last_email, "pilot@example.test");
}

// The rejected password stays in place but marked for replacement, so the next character typed
// takes the place of the whole value instead of being added to it.
TEST_F(LoginScreenTest, ARejectedPasswordIsKeptAndReplacedByTheNextTyping) {
    start();
    type("pilot@example.test");
    key(keys::return_key);
    type("wrong-password");
    // The reply has to be queued before the key press, because the submission runs inside that
    // call.
    harness.reply_with(replies::error_document("invalid_credentials", "no"), 401);
    EXPECT_EQ(key(keys::return_key), std::nullopt);
    ASSERT_TRUE(form().form_error);
    EXPECT_EQ(form().form_error->message,
              "That didn't match. Your typing is kept \xE2\x80\x94 edit it, or reset your password.");
    EXPECT_EQ(submit_label(form()), "SIGN IN AGAIN");
    EXPECT_EQ(native_login_footer(form()), "ENTER  SIGN IN AGAIN");
    EXPECT_EQ(form().focus(), GateField::Password);
    EXPECT_EQ(form().password, "wrong-password");
    type("n");
    EXPECT_EQ(form().password, "n");
}

TEST_F(LoginScreenTest, ASignInThatTimesOutKeepsTheTyping) {
    // Short limits keep the unanswered request from holding up the test; they must be set before
    // start.
    harness.config.time_limits = testing::impatient_limits();
    start();
    type("pilot@example.test");
    key(keys::return_key);
    type("hunter22hunter");
    harness.reply_never();
    key(keys::return_key);
    ASSERT_TRUE(form().form_error);
    EXPECT_EQ(form().form_error->message, "Couldn't reach the servers. Check your connection.");
    // A lost connection is blamed on no field, so the error is general, and both typed values stay
    // for the next try.
    EXPECT_EQ(form().form_error->error_field, GateErrorTarget::General);
    EXPECT_EQ(submit_label(form()), "TRY AGAIN");
    EXPECT_EQ(form().email, "pilot@example.test");
    EXPECT_EQ(form().password, "hunter22hunter");
}

// A request without an answer may still have created the account, so the form must not simply
// offer the same submission again. It shows a view with two entries instead and clears the
// password.
TEST_F(LoginScreenTest, ASignUpThatTimesOutShowsTheAccountMayExistView) {
    harness.config.time_limits = testing::impatient_limits();
    GateState initial;
    initial.set_screen(GateScreen::CreateAccount);
    initial.email = "pilot@example.test";
    initial.callsign = "Falcon";
    initial.password = "hunter22hunter";
    initial.focus_index = 3;  // the create button
    start(initial);
    harness.reply_never();
    key(keys::return_key);
    ASSERT_TRUE(form().form_error);
    EXPECT_EQ(form().form_error->error_field, GateErrorTarget::SignupOutcomeUnknown);
    EXPECT_EQ(form().password, "");
    // The focus stood at index 3 of five entries. The view has two, so the old index would point
    // past the end of the order.
    ASSERT_LT(form().focus_index, form().focus_order().size());
    // Tab and the footer work on the short order.
    key(keys::tab);
    EXPECT_LT(form().focus_index, form().focus_order().size());
    (void)native_login_footer(form());
    // Start leaves the view for the sign-in screen.
    button(ControllerButton::Start);
    EXPECT_EQ(form().screen, GateScreen::SignIn);
    EXPECT_EQ(screen->status(), "Enter your email and password.");
    EXPECT_EQ(form().email, "pilot@example.test");
}

// A callsign of two characters is below the minimum of three, which disables the button. Return
// from the password field and Start must both respect that, sending no request and showing no
// error.
TEST_F(LoginScreenTest, ADisabledCreateButtonSendsNothing) {
    GateState initial;
    initial.set_screen(GateScreen::CreateAccount);
    initial.email = "pilot@example.test";
    initial.callsign = "Fa";
    initial.password = "hunter22hunter";
    initial.focus_index = 2;  // the password field
    start(initial);
    key(keys::return_key);
    button(ControllerButton::Start);
    EXPECT_EQ(harness.server.requests().size(), 0U);
    EXPECT_FALSE(form().form_error);
}

// F2 switches the display only on a screen with a password field: on the reset request it changes
// nothing, so the value stays true. Start submits although the focus is not on the button, and the
// result carries the controller mode along.
TEST_F(LoginScreenTest, StartSubmitsFromAnyFieldAndF2TogglesThePassword) {
    start();
    form().email = "pilot@example.test";
    form().password = "hunter22hunter";
    key(keys::f2);
    EXPECT_TRUE(form().show_password);
    form().set_screen(GateScreen::ResetRequest);
    key(keys::f2);
    EXPECT_TRUE(form().show_password);
    form().set_screen(GateScreen::SignIn);
    auto ended = button(ControllerButton::Start);
    ASSERT_TRUE(ended);
    auto* signed_in = std::get_if<LoginGateResult::SignedIn>(&ended->value);
    ASSERT_TRUE(signed_in);
    EXPECT_TRUE(signed_in->controller_mode);
}

// Changing the password is followed by a sign-in with the new one. When that second step fails,
// the change still holds, so the form goes to sign-in with a notice instead of reporting a failed
// reset.
TEST_F(LoginScreenTest, APasswordResetWhoseSignInFailsShowsPasswordChanged) {
    GateState initial;
    initial.set_screen(GateScreen::ResetRequest);
    initial.email = "pilot@example.test";
    start(initial);
    key(keys::return_key);  // the e-mail field: send the code
    EXPECT_EQ(form().screen, GateScreen::ResetCode);
    EXPECT_EQ(screen->status(), "Reset request submitted. Check your mail and enter the code.");
    type("R-1234");
    key(keys::return_key);
    type("new-password-1");
    // Replies are used in order: the first answers the password change, the second the sign-in
    // that follows it.
    harness.reply_with(replies::action("password_changed"));
    harness.reply_with(replies::error_document("invalid_credentials", "no"), 401);
    EXPECT_EQ(key(keys::return_key), std::nullopt);
    EXPECT_EQ(form().screen, GateScreen::SignIn);
    EXPECT_EQ(form().notice, "Password changed.");
    // The e-mail is kept and the password emptied, so the first empty field is the password at
    // index 1.
    EXPECT_EQ(form().focus_index, 1U);
    EXPECT_EQ(form().email, "pilot@example.test");
    EXPECT_EQ(form().password, "");
    // The saved login is dropped once the password has changed, and the failed sign-in stores no
    // new one.
    EXPECT_EQ(store.calls, std::vector<std::string>{"clear"});
    // Escape twice quits from there.
    key(keys::escape);
    EXPECT_EQ(key(keys::escape), login_quit);
}

// The key press picks the suggestion, and the text event of the same press must then be swallowed;
// otherwise the callsign would end up as Falcon_22 in the first half.
TEST_F(LoginScreenTest, DigitsPickCallsignSuggestionsOnlyWhenOffered) {
    GateState initial;
    initial.set_screen(GateScreen::CreateAccount);
    initial.callsign = "Falcon";
    initial.focus_index = 1;
    start(initial);
    form().callsign_availability = {CallsignAvailabilityState::Kind::Taken, {"Falcon1", "Falcon_2"}};
    key('2');
    type("2");
    EXPECT_EQ(form().callsign, "Falcon_2");
    EXPECT_EQ(form().callsign_availability.kind, CallsignAvailabilityState::Kind::Idle);

    // With one suggestion on offer, 2 picks nothing and is an ordinary character, added to the
    // callsign chosen before.
    form().callsign_availability = {CallsignAvailabilityState::Kind::Taken, {"Falcon1"}};
    key('2');
    type("2");
    EXPECT_EQ(form().callsign, "Falcon_22");
}

// The shortcut gives way to typing while a field has the focus, so an address containing this
// letter can be entered.
TEST_F(LoginScreenTest, TheLetterBTypesInAFieldAndStartsNothing) {
    start();
    key('b');
    type("b");
    EXPECT_EQ(form().email, "b");
    EXPECT_FALSE(form().browser_wait);
    EXPECT_TRUE(harness.opened_urls().empty());
}

// Text needs a focused field to go to; with the focus on a button it must not end up in the field
// used last.
TEST_F(LoginScreenTest, TypedTextOutsideAFieldIsIgnored) {
    start();
    focus_on(FocusTarget::of(GateAction::Submit));
    type("abc");
    EXPECT_EQ(form().email, "");
    EXPECT_EQ(form().password, "");
}

// The check waits until the typing has paused, so that not each letter costs a request. The first
// frame, 16 ms on, sends nothing; 400 ms later the request goes out.
TEST_F(LoginScreenTest, TheCallsignIsCheckedInTheBackground) {
    GateState initial;
    initial.set_screen(GateScreen::CreateAccount);
    initial.focus_index = 1;
    start(initial);
    type("Red_Baron");
    frame();
    EXPECT_EQ(harness.requests_to("callsign-availability"), 0U);
    frame(milliseconds(400));
    frames_until([&] { return form().callsign_availability.kind == CallsignAvailabilityState::Kind::Taken; });
    EXPECT_EQ(form().callsign_availability.suggestions,
              (std::vector<std::string>{"Red_Baron1", "Red-Baron", "RedBaron_7"}));
    // Two more seconds on the test's clock must not repeat the request for a callsign that has its
    // answer.
    for (int i = 0; i < 20; ++i) frame(milliseconds(100));
    EXPECT_EQ(harness.requests_to("callsign-availability"), 1U);
    key('1');
    type("1");
    EXPECT_EQ(form().callsign, "Red_Baron1");
}

// ------------------------------------------------------------ browser sign-in

TEST_F(LoginScreenTest, BrowserSignInOpensThePageOfTheScreenAndWaits) {
    start();
    // The screen showing when the browser sign-in starts decides the page, so account creation
    // must lead to the sign-up address.
    screen->form().set_screen(GateScreen::CreateAccount);
    start_browser_wait();
    EXPECT_EQ(screen->status(), "");
    const std::string url = form().browser_wait->url;
    EXPECT_TRUE(url.starts_with("https://www.skarnveil.test/account/signup/?")) << url;
    // The page is opened on a worker, so the list of opened addresses is awaited rather than read
    // straight away.
    frames_until([&] { return !harness.opened_urls().empty(); });
    EXPECT_EQ(harness.opened_urls(), std::vector<std::string>{url});

    // Text and other keys do nothing; Return without an error neither.
    type("x");
    key(keys::tab);
    key(keys::return_key);
    EXPECT_EQ(form().email, "");
    EXPECT_TRUE(form().browser_wait);
    EXPECT_EQ(form().browser_wait->notice, std::nullopt);
}

TEST_F(LoginScreenTest, TheWaitsFirstFrameShowsTheFullCountdown) {
    start();
    start_browser_wait();
    // Drawn at the moment the wait began: the frames that waited for the
    // browser worker moved the test's clock on by 16 ms each, as many as a
    // slow worker took.
    FrameTime first = now;
    // An attempt lives ten minutes from created_at. Setting the wall clock to that instant makes
    // the countdown read exactly 10:00, however long the worker took.
    first.wall = form().browser_wait->attempt.created_at;
    recording_canvas::RecordingCanvas canvas;
    ASSERT_TRUE(screen->draw(canvas, first));
    const std::string log = canvas.log_text();
    EXPECT_NE(log.find("\"10:00 LEFT\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"WAITING FOR YOUR BROWSER\""), std::string::npos);
}

// Each press copies again and renews the notice, even if it already reads the same. A clipboard
// that refuses gives another text, so a failed copy is not announced as done.
TEST_F(LoginScreenTest, CopyingTheLinkSaysSoEachTime) {
    start();
    start_browser_wait();
    key('c');
    key('c');
    EXPECT_EQ(form().browser_wait->notice, "Link copied.");
    EXPECT_EQ(harness.clipboard, (std::vector<std::string>(2, form().browser_wait->url)));
    harness.clipboard_refuses = true;
    key('c');
    EXPECT_EQ(form().browser_wait->notice,
              "Could not copy the link. Select the browser link again and try once more.");
}

// Worker messages carry the state of their attempt. One with a different state is dropped, as it
// may come from a wait that has since been cancelled or replaced.
TEST_F(LoginScreenTest, WorkerResultsOnlyTouchTheirOwnAttempt) {
    start();
    start_browser_wait();
    const std::string state = attempt_state();
    screen->worker_sender().send(auth::BrowserOpened{"another-attempt", std::string("stale failure")});
    frame();
    EXPECT_EQ(form().browser_wait->open_error, std::nullopt);

    screen->worker_sender().send(auth::BrowserOpened{state, std::string("failed to open the page")});
    frames_until([&] { return form().browser_wait->open_error.has_value(); });
    EXPECT_EQ(form().browser_wait->open_error, "failed to open the page");

    // Return tries again: the countdown form with its notice until the
    // browser answers.
    key(keys::return_key);
    EXPECT_EQ(form().browser_wait->open_error, std::nullopt);
    EXPECT_EQ(form().browser_wait->notice, "Trying your browser again\xE2\x80\xA6");
    frames_until([&] { return !form().browser_wait->notice.has_value(); });
    // One opening came from the start of the wait and the second from the retry; the failure in
    // between was sent by the test itself.
    EXPECT_EQ(harness.opened_urls().size(), 2U);
}

TEST_F(LoginScreenTest, EscapeCancelsTheWaitAndRemembersTheAttempt) {
    start();
    start_browser_wait();
    const std::string state = attempt_state();
    // A file from an earlier attempt is already lying there. Cancelling has to remove it, or a
    // later wait would read an answer that is not its own.
    hand_off(callback_for("earlier-attempt-0123"));
    EXPECT_EQ(key(keys::escape), std::nullopt);
    EXPECT_FALSE(form().browser_wait);
    EXPECT_FALSE(form().escape_armed);
    EXPECT_EQ(form().abandoned_states, std::vector<std::string>{state});
    EXPECT_EQ(screen->status(), "Sign in here, or try the browser again when you're ready.");
    EXPECT_FALSE(std::filesystem::exists(harness.handoff_file()));

    // A late callback of the cancelled attempt only removes the file.
    hand_off(callback_for(state));
    frame();
    EXPECT_FALSE(std::filesystem::exists(harness.handoff_file()));
    EXPECT_EQ(harness.requests_to("exchange"), 0U);
}

// B ends the wait like Escape but with its own wording. The press is used up by the cancel and
// must not arm quitting as well.
TEST_F(LoginScreenTest, ControllerBCancelsWithItsOwnLine) {
    start();
    start_browser_wait();
    button(ControllerButton::B);
    EXPECT_FALSE(form().browser_wait);
    EXPECT_EQ(screen->status(), "Browser sign-in cancelled. Sign in here instead.");
    EXPECT_FALSE(form().escape_armed);
}

// The wait ends as soon as less than a whole second is left: with exactly 1 second it goes on,
// with 999 ms it is over. The frames advance by 0 ms so that they see precisely the time set here.
TEST_F(LoginScreenTest, TheWaitEndsAtItsDeadline) {
    start();
    start_browser_wait();
    hand_off("not yet");
    const auto deadline = form().browser_wait->attempt.expires_at;
    now.wall = deadline - seconds(1);
    frame(milliseconds(0));
    EXPECT_TRUE(form().browser_wait);
    now.wall = deadline - milliseconds(999);
    frame(milliseconds(0));
    EXPECT_FALSE(form().browser_wait);
    // An attempt that ran out is not recorded as abandoned, which sets it apart from a cancelled
    // one.
    EXPECT_TRUE(form().abandoned_states.empty());
    EXPECT_EQ(screen->status(), "That took too long. Try again or sign in here.");
    EXPECT_FALSE(std::filesystem::exists(harness.handoff_file()));
}

// The variable counts as set even when it holds blanks. Neither the deadline nor Escape may then
// delete the file, whereas both do so without the variable.
TEST_F(LoginScreenTest, WithTheCallbackVariableSetNoPathDeletesTheHandoffFile) {
    harness.env["ZORV_CLIENT_AUTH_CALLBACK_URL"] = "  ";
    start();
    start_browser_wait();
    hand_off("not yet");
    // A jump of 600 seconds covers the whole lifetime of the attempt in one frame.
    frame(seconds(600));
    EXPECT_EQ(screen->status(), "That took too long. Try again or sign in here.");
    EXPECT_TRUE(std::filesystem::exists(harness.handoff_file()));
    start_browser_wait();
    key(keys::escape);
    EXPECT_TRUE(std::filesystem::exists(harness.handoff_file()));
}

// The address in the result comes from the remembered one, which is why it is stored before the
// screen starts. The callsign stays empty.
TEST_F(LoginScreenTest, ACallbackIsExchangedAndSignsIn) {
    gate_memory::GateMemory memory;
    memory.last_email = "remembered@example.test";
    ASSERT_TRUE(gate_memory::store(memory, Environment::from_map(harness.env)));
    start();
    start_browser_wait();
    hand_off(callback_for(attempt_state()));
    std::optional<LoginGateResult> ended;
    // The answer comes from a worker thread, so frames run with real pauses until one of them
    // returns the result.
    for (int i = 0; i < 1000 && !ended; ++i) {
        ended = frame();
        std::this_thread::sleep_for(milliseconds(5));
    }
    ASSERT_TRUE(ended);
    auto* signed_in = std::get_if<LoginGateResult::SignedIn>(&ended->value);
    ASSERT_TRUE(signed_in);
    EXPECT_EQ(signed_in->outcome.email, "remembered@example.test");
    EXPECT_EQ(signed_in->outcome.callsign, std::nullopt);
    EXPECT_EQ(signed_in->outcome.session.access_token, replies::access_token);
    EXPECT_EQ(signed_in->outcome.credential_storage_note, std::nullopt);
    EXPECT_EQ(store.token, std::string(replies::refresh_token));
    EXPECT_FALSE(std::filesystem::exists(harness.handoff_file()));
    EXPECT_EQ(harness.requests_to("exchange"), 1U);
}

// A refused code must not be sent again on later frames. The error is shown in the wait,
// exchange_started falls back to false, and the wait itself stays open so that the user can try
// again.
TEST_F(LoginScreenTest, TheSameCallbackOnManyFramesIsExchangedOnce) {
    start();
    start_browser_wait();
    harness.reply_with(replies::error_document("authorization_code_invalid_or_expired", "used"), 400);
    hand_off(callback_for(attempt_state()));
    frames_until([&] { return form().browser_wait->open_error.has_value(); });
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(harness.requests_to("exchange"), 1U);
    EXPECT_FALSE(screen->callbacks().exchange_started);
    EXPECT_TRUE(form().browser_wait);
}

// The state is compared before the code is used: a foreign answer ends as an error in the wait and
// causes no request.
TEST_F(LoginScreenTest, ACallbackOfAnotherAttemptIsShownAsSuch) {
    start();
    start_browser_wait();
    hand_off(callback_for("another-attempt-0123456"));
    frame();
    ASSERT_TRUE(form().browser_wait);
    EXPECT_EQ(form().browser_wait->open_error, "This browser response belongs to a different sign-in attempt.");
    EXPECT_EQ(harness.requests_to("exchange"), 0U);
}

// A callback can also arrive as a dropped text, which starts the exchange within the event itself,
// without waiting for a frame. An ordinary dropped path is not a callback and leaves the running
// exchange alone.
TEST_F(LoginScreenTest, ADroppedCallbackIsExchangedLikeAFoundOne) {
    start();
    start_browser_wait();
    event(platform::DropFile{callback_for(attempt_state())});
    EXPECT_TRUE(screen->callbacks().exchange_started);
    event(platform::DropFile{"/tmp/some file.txt"});
    // The exchange worker answers before the test server goes away.
    frames_until([&] { return !screen->callbacks().exchange_started; });
}

TEST_F(LoginScreenTest, AnUnreadableHandoffFileFailsTheWaitingAttemptAndKeepsTheWindow) {
    const std::string message_start = "FAILED TO READ NATIVE AUTH CALLBACK FILE " + harness.handoff_file().string() + ": ";
    start();
    start_browser_wait();
    // Starting the screen and the wait may already have reported something, so the count is taken
    // here and compared as a difference.
    const std::size_t reports_before = harness.reported.size();
    // Larger than the running client reads.
    hand_off(callback_for(attempt_state()) + "&pad=" + std::string(65536, 'x'));
    EXPECT_EQ(frame(), std::nullopt);
    ASSERT_TRUE(form().browser_wait);
    ASSERT_TRUE(form().browser_wait->open_error);
    EXPECT_EQ(*form().browser_wait->open_error, message_start + "file is larger than 65536 bytes");
    // The file that could not be used is removed, so the next frames do not fail on it again and a
    // new answer can take its place.
    EXPECT_FALSE(std::filesystem::exists(harness.handoff_file()));
    ASSERT_EQ(harness.reported.size(), reports_before + 1);
    EXPECT_EQ(harness.reported.back(),
              "native_auth_callback_file=unreadable detail=" + message_start + "file is larger than 65536 bytes");
    EXPECT_EQ(harness.requests_to("exchange"), 0U);

    // A later good answer of the same attempt still signs in.
    hand_off(callback_for(attempt_state()));
    // The condition is never true, so this returns only through the result that ends the screen;
    // without one the helper itself fails.
    auto ended = frames_until([&] { return false; });
    ASSERT_TRUE(ended);
    EXPECT_TRUE(std::holds_alternative<LoginGateResult::SignedIn>(ended->value));
}

// A directory at the file's path cannot be read as a file, so each frame meets the same failure.
// It is reported once instead of on each frame, and with no wait open there is no error to show on
// the form.
TEST_F(LoginScreenTest, AnUnreadableHandoffFileWithoutAWaitIsReportedOnce) {
    start();
    std::filesystem::create_directories(harness.handoff_file());
    EXPECT_EQ(frame(), std::nullopt);
    EXPECT_EQ(frame(), std::nullopt);
    ASSERT_EQ(harness.reported.size(), 1U);
    EXPECT_TRUE(harness.reported[0].starts_with("native_auth_callback_file=unreadable detail=FAILED TO READ NATIVE "
                                                "AUTH CALLBACK FILE " +
                                                harness.handoff_file().string() + ": "))
        << harness.reported[0];
    EXPECT_FALSE(form().browser_wait);
}

// Closing does not pass through the Escape steps, which would merely cancel the wait. Both the
// request to quit and the close button of the window end the screen at once.
TEST_F(LoginScreenTest, ClosingTheWindowQuitsEvenDuringAWait) {
    start();
    start_browser_wait();
    EXPECT_EQ(event(platform::QuitRequested{}), login_quit);
    EXPECT_EQ(event(platform::WindowChange{1, platform::WindowChangeKind::CloseRequested, 0, 0}), login_quit);
}

// A renewal that outlived its own gate is kept in the runtime state and collected by the login
// screen. The outcome is sent before the first frame, so a single frame finds it, drops the entry,
// clears the rejected login from the store and reports the code.
TEST_F(LoginScreenTest, LateRenewalsAreDrainedEachFrame) {
    auto [sender, receiver] = auth::make_channel<auth::RefreshOutcome>();
    runtime.late_refreshes.push_back(
        ResumeGate{"pilot@example.test", "Falcon", now.steady, std::make_shared<SharedRefreshReceiver>(std::move(receiver))});
    sender.send(auth::RefreshOutcome{auth::RefreshOutcome::Expired{"refresh_revoked"}});
    start();
    frame();
    EXPECT_TRUE(runtime.late_refreshes.empty());
    EXPECT_EQ(store.calls, std::vector<std::string>{"clear"});
    EXPECT_EQ(harness.reported, std::vector<std::string>{"native_refresh_token_late_result=terminal_rejection code=refresh_revoked"});
}

}  // namespace
}  // namespace zorv_client::gates
