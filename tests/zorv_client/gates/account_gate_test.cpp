// The account gate's steps with plain event values and chosen instants,
// against the loopback account service: the hand-off card, the ready
// screen's keys, its block lists, and the way into account management.
#include "zorv_client/gates/account_gate.hpp"

#include <gtest/gtest.h>

#include "gate_harness.hpp"
#include "tools/recording_canvas/recording_canvas.hpp"
#include "zorv_client/gates/account_window.hpp"

namespace zorv_client::gates {
namespace {

using platform::ControllerButton;
using std::chrono::milliseconds;
using testing::GateHarness;
using testing::MemoryTokenStore;
namespace keys = platform::keys;
namespace replies = testing::replies;
using namespace gate_ui;

// The fields are filled by position, the last being the credential storage note, which stays empty
// here. Tests that need a note set it on the returned value.
GateAuthOutcome outcome_of(std::optional<std::string> callsign, bool verified,
                           std::string email = "pilot@example.test") {
    return GateAuthOutcome{{std::string(replies::access_token), std::string(replies::refresh_token), "7"},
                           std::move(email), std::move(callsign), verified, std::nullopt};
}

// Besides being an expected value, this is what exit_of falls back on when there is no exit to
// return.
const AccountGateExit quit{AccountGateExit::Quit{}};
const AccountGateExit signed_out{AccountGateExit::SignedOut{}};

class AccountGateTest : public ::testing::Test {
protected:
    // Builds a gate from the current config, store and time. Replies for requests made at entry,
    // and changes to the time limits, must be in place before the call. Calling it again in one
    // test acts as a later sign-in: the gate is new, while the harness, its files and the clock
    // carry on.
    void enter(GateAuthOutcome outcome, bool returning = false, bool hints = false) {
        auto entered = AccountGate::enter(harness.config, std::move(outcome), returning, hints, &store,
                                          harness.services(), now);
        // On failure this leaves only the helper, so the gate is not replaced and the test body
        // goes on.
        ASSERT_TRUE(entered) << entered.error().message();
        gate.emplace(std::move(*entered));
    }
    // Sends a key press at the present instant. Time does not move here, only in frame(), so tests
    // can press several keys without running into a time limit.
    std::optional<AccountGateResult> key(std::int32_t code, bool repeat = false) {
        return gate->handle_event(platform::KeyDown{code, 0, repeat}, std::nullopt, now);
    }
    // The button is passed twice: inside the raw event and as the separate button argument, which
    // the key helper leaves empty.
    std::optional<AccountGateResult> button(ControllerButton b) {
        return gate->handle_event(platform::ControllerButtonChange{1, b, true}, b, now);
    }
    // Moves the steady and the wall clock by the same amount before the gate sees the new time, so
    // the two never drift apart. The default step is about one frame at 60 Hz.
    std::optional<AccountGateResult> frame(milliseconds advance = milliseconds(16)) {
        now.steady += advance;
        now.wall += advance;
        return gate->begin_frame(runtime, now);
    }
    // Unwraps two levels: whether the gate ended at all, and whether it ended without an error. If
    // either is missing, the expectation records the failure and quit is returned, so nothing
    // empty is dereferenced and a test that expects quit fails all the same.
    static AccountGateExit exit_of(const std::optional<AccountGateResult>& result) {
        EXPECT_TRUE(result && *result);
        return result && *result ? **result : quit;
    }

    GateHarness harness;
    MemoryTokenStore store;
    GateRuntimeState runtime;
    FrameTime now = FrameTime::now();
    // Declared last so that it is destroyed first, while the harness and the store whose address
    // enter() passed on still exist.
    std::optional<AccountGate> gate;
};

TEST_F(AccountGateTest, TheHandoffCardLaunchesAfterItsTime) {
    const GateAuthOutcome outcome = outcome_of(std::nullopt, false, "");
    enter(outcome);
    EXPECT_TRUE(gate->showing_handoff_card());
    // After 1100 ms the card is still up, and the next 100 ms bring the total to 1200 and the
    // launch. The card's time therefore lies above 1100 ms and at most at 1200 ms.
    EXPECT_FALSE(frame(milliseconds(1100)).has_value());
    // The exit carries the outcome as it was handed in, with its empty email and missing callsign.
    EXPECT_EQ(exit_of(frame(milliseconds(100))), (AccountGateExit{AccountGateExit::Play{outcome}}));
    // No account request was made.
    EXPECT_EQ(harness.server.requests().size(), 0U);
}

TEST_F(AccountGateTest, EscapeOrBOnTheCardStaysInTheHangarWithoutAProfileRequest) {
    // Runs once for the keyboard and once for the controller, each with a new gate and so a new
    // card.
    for (bool controller : {false, true}) {
        enter(outcome_of(std::nullopt, false));
        if (controller) {
            button(ControllerButton::B);
        } else {
            key(keys::escape, true);  // a repeat does not count
            EXPECT_TRUE(gate->showing_handoff_card());
            key(keys::escape);
        }
        EXPECT_FALSE(gate->showing_handoff_card());
        EXPECT_EQ(gate->status(), "");
        // 2000 ms is longer than the card's time, so a launch that was still pending would show up
        // here as a result.
        EXPECT_FALSE(frame(milliseconds(2000)).has_value());
    }
    // Counted over both rounds: leaving the card for the ready screen does not fetch the profile,
    // unlike entering on the ready screen directly.
    EXPECT_EQ(harness.requests_to("profile"), 0U);
}

TEST_F(AccountGateTest, WhenTheCardIsShown) {
    struct Case {
        GateAuthOutcome outcome;
        bool returning;
        bool card;
    };
    GateAuthOutcome noted = outcome_of(std::nullopt, true);
    noted.credential_storage_note = "credential storage unavailable";
    // The card needs three things at once: the player is not returning, there is no unconfirmed
    // callsign, and there is no storage note. The first two rows meet them all; each of the other
    // three breaks just one.
    const Case cases[] = {
        {outcome_of(std::nullopt, false), false, true},
        {outcome_of("Falcon", true), false, true},
        {outcome_of("Falcon", false), false, false},
        {outcome_of(std::nullopt, true), true, false},
        {noted, false, false},
    };
    for (const Case& c : cases) {
        enter(c.outcome, c.returning);
        EXPECT_EQ(gate->showing_handoff_card(), c.card);
    }
}

TEST_F(AccountGateTest, TheReadyScreenReadsTheProfileAtEntry) {
    struct Case {
        std::string reply;
        std::string_view status;
    };
    // Replaces the trust part of the standard profile with an unconfirmed one whose callsign lease
    // has an end. That date has to turn up in the second status text.
    const std::string unverified_trust = R"({"email_verified":false,"callsign_state":"provisional",)"
                                         R"("callsign_lease_expires_at":"2026-05-08T00:00:00Z",)"
                                         R"("public_presence_opt_in":false,"public_presence_effective":false,)"
                                         R"("public_leaderboard_opt_in":false,"public_leaderboard_effective":false})";
    std::string unverified = replies::profile();
    // The standard trust text must occur word for word in the profile, or replace throws
    // std::out_of_range.
    unverified.replace(unverified.find(replies::trust()), replies::trust().size(), unverified_trust);
    // Both cases enter with an outcome marked unconfirmed, yet the first status says the email is
    // confirmed. The text follows the profile, which is newer than the sign-in.
    const Case cases[] = {
        {replies::profile(), "Email confirmed. Callsign secured. Callsign changes unlock 2030-01-01 00:00:00 UTC."},
        {unverified, "You can play now. Confirm email to keep this callsign after 2026-05-08 00:00:00 UTC."},
    };
    for (const Case& c : cases) {
        // Queued before enter(), because the profile is requested during entry.
        harness.reply_with(c.reply);
        enter(outcome_of("Falcon", false));
        EXPECT_EQ(gate->status(), c.status);
    }
    // A profile that cannot be read does not stop the entry: the gate opens with an explanatory
    // status and no profile.
    harness.reply_with(replies::error_document("temporarily_unavailable", "down"), 503);
    enter(outcome_of("Falcon", false));
    EXPECT_EQ(gate->status(), "Account details unavailable.");
    EXPECT_FALSE(gate->profile());
}

TEST_F(AccountGateTest, DismissHidesTheReminderForSevenDays) {
    enter(outcome_of("Falcon", false));
    key('d');
    EXPECT_EQ(gate->status(), "Confirmation reminder dismissed for seven days.");
    EXPECT_TRUE(gate->reminder_dismissed());
    auto memory = harness.memory();
    ASSERT_EQ(memory.confirm_dismissals.size(), 1U);
    // The dismissal is filed under a key made from the email, so it counts for this account alone.
    EXPECT_EQ(memory.confirm_dismissals[0].account_key, gate_memory::account_key("pilot@example.test"));
    // The next sign-in goes through the hand-off card.
    enter(outcome_of("Falcon", false));
    // The same unconfirmed callsign opened the ready screen the first time. With a dismissal in
    // force there is no reminder to show, so the card is no longer held back.
    EXPECT_TRUE(gate->showing_handoff_card());
}

TEST_F(AccountGateTest, ADismissalThatCannotBeStoredIsReportedAndHidesTheReminderAnyway) {
    // A directory at the memory file's path makes writing the file fail.
    std::filesystem::create_directories(harness.memory_file());
    enter(outcome_of("Falcon", false));
    key('d');
    // The reminder goes for this run even though nothing was saved; the failure is only reported,
    // once.
    EXPECT_TRUE(gate->reminder_dismissed());
    ASSERT_EQ(harness.reported.size(), 1U);
    EXPECT_TRUE(harness.reported[0].starts_with("gate_memory_store=failed detail=")) << harness.reported[0];
}

TEST_F(AccountGateTest, ResendChecksTheReply) {
    enter(outcome_of("Falcon", false));
    key('r');
    EXPECT_EQ(gate->status(), "Confirmation email requested.");
    EXPECT_EQ(harness.server.requests().back().body, R"({"email":"pilot@example.test"})");
    // The state is there but the schema version is 2, and the gate does not take such a reply as a
    // success.
    harness.reply_with(R"({"schema_version":2,"state":"confirmation_resend_submitted"})");
    key('r');
    EXPECT_EQ(gate->status(), "ACCOUNT SERVICE UNAVAILABLE. STORED LOGIN WAS KEPT; RETRY WHEN STATUS RECOVERS.");
}

TEST_F(AccountGateTest, DAndRAreOnlyForAnUnconfirmedCallsign) {
    // Entered as a returning player, since a confirmed callsign would otherwise bring up the card
    // and the keys would not reach the ready screen.
    enter(outcome_of("Falcon", true), true);
    key('d');
    key('r');
    EXPECT_FALSE(gate->reminder_dismissed());
    EXPECT_EQ(harness.requests_to("resend-confirmation"), 0U);
}

TEST_F(AccountGateTest, AnUnconfirmedCallsignNeedsF10Twice) {
    enter(outcome_of("Falcon", false));
    // The first press only arms the sign-out and warns; it gives no result.
    EXPECT_FALSE(key(keys::f10).has_value());
    EXPECT_EQ(gate->status(), "Press F10 again to sign out. Your unconfirmed callsign is at stake.");
    // Return in between plays.
    auto played = exit_of(key(keys::return_key));
    EXPECT_TRUE(std::holds_alternative<AccountGateExit::Play>(played.value));
    key(keys::f10);
    // A key with no meaning of its own still takes back the armed state, so the two F10 presses
    // must follow each other directly.
    key('x');
    EXPECT_FALSE(gate->sign_out_armed());
    // After the disarming, the count starts again: this press arms and the next one signs out.
    key(keys::f10);
    EXPECT_EQ(exit_of(key(keys::f10)), signed_out);
    // Four F10 presses led to a single logout request.
    EXPECT_EQ(harness.requests_to("logout"), 1U);
    EXPECT_TRUE(harness.reported.empty());
}

TEST_F(AccountGateTest, AConfirmedAccountSignsOutWithOneF10) {
    enter(outcome_of("Falcon", true), true);
    // With the email confirmed, no callsign can be lost, so there is no second press to ask for.
    EXPECT_EQ(exit_of(key(keys::f10)), signed_out);
}

TEST_F(AccountGateTest, AFailedLogoutIsReportedAndSignsOutAnyway) {
    // Must come before enter(), which is handed the config. Short limits keep the unanswered
    // logout from holding up the test.
    harness.config.time_limits = testing::impatient_limits();
    enter(outcome_of(std::nullopt, true), true);
    // Queued only after entry; otherwise the profile read would use up the missing reply and the
    // logout would get an answer.
    harness.reply_never();
    EXPECT_EQ(exit_of(key(keys::f10)), signed_out);
    harness.reply_with(replies::profile());  // read at entry
    harness.reply_with(replies::error_document("refresh_revoked", "gone"), 401);
    enter(outcome_of(std::nullopt, true), true);
    EXPECT_EQ(exit_of(key(keys::f10)), signed_out);
    // The code tells the cases apart: a logout without an answer gives temporarily_unavailable, a
    // refused one gives the code from the service's error document. The player is signed out in
    // both.
    EXPECT_EQ(harness.reported, (std::vector<std::string>{"native_account_logout=remote_unavailable code=temporarily_unavailable",
                                                          "native_account_logout=remote_unavailable code=refresh_revoked"}));
}

TEST_F(AccountGateTest, AnEmptyEmailUsesTheRememberedOne) {
    gate_memory::GateMemory memory;
    memory.last_email = "remembered@example.test";
    // Written through the harness's environment before entry, so the gate finds this memory when
    // it needs an address.
    ASSERT_TRUE(gate_memory::store(memory, Environment::from_map(harness.env)));
    // The empty email is filled in from the memory and then used everywhere: for the resend
    // request, the dismissal's key and the outcome handed to the game.
    enter(outcome_of("Falcon", false, ""));
    key('r');
    EXPECT_EQ(harness.server.requests().back().body, R"({"email":"remembered@example.test"})");
    key('d');
    EXPECT_EQ(harness.memory().confirm_dismissals.at(0).account_key, gate_memory::account_key("remembered@example.test"));
    auto played = exit_of(key(keys::return_key));
    // The pointer refers into the local variable played, which has to live as long as it is used.
    auto* play = std::get_if<AccountGateExit::Play>(&played.value);
    ASSERT_TRUE(play);
    EXPECT_EQ(play->outcome.email, "remembered@example.test");
}

TEST_F(AccountGateTest, ReadyKeysAndButtons) {
    enter(outcome_of("Falcon", true), true);
    key(keys::down);
    key(keys::up);
    // Down followed by Up ends on row 0, the row it began on.
    EXPECT_EQ(gate->form().selected_row, 0U);
    // Escape quits here, while on the hand-off card it only leads to this screen.
    EXPECT_EQ(exit_of(key(keys::escape)), quit);
    EXPECT_EQ(exit_of(button(ControllerButton::B)), quit);
    EXPECT_TRUE(std::holds_alternative<AccountGateExit::Play>(exit_of(button(ControllerButton::Start)).value));
    EXPECT_TRUE(std::holds_alternative<AccountGateExit::Play>(exit_of(button(ControllerButton::A)).value));
    EXPECT_EQ(exit_of(gate->handle_event(platform::QuitRequested{}, std::nullopt, now)), quit);
}

TEST_F(AccountGateTest, TabOpensAccountManagementAndBackToPlayReturns) {
    enter(outcome_of("Falcon", true), true);
    button(ControllerButton::DPadDown);
    // The hints follow the device used last: a controller press turns them on and the next key
    // press turns them off.
    EXPECT_TRUE(gate->form().controller_hints);
    key(keys::tab);
    EXPECT_FALSE(gate->form().controller_hints);
    EXPECT_EQ(gate->form().view, NativeAccountView::Menu);
    EXPECT_EQ(gate->form().selected_row, 0U);
    // Start does nothing on a management view; the D-pad moves the menu.
    EXPECT_FALSE(button(ControllerButton::Start).has_value());
    button(ControllerButton::DPadUp);
    // Up from row 0 wraps round to row 7, the entry that leads back to play.
    EXPECT_EQ(gate->form().selected_row, 7U);
    button(ControllerButton::A);
    EXPECT_EQ(gate->form().view, NativeAccountView::Ready);
    // Returning resets the selection, so the 7 from the menu does not carry over to the ready
    // screen.
    EXPECT_EQ(gate->form().selected_row, 0U);
}

TEST_F(AccountGateTest, APasswordChangeInManagementSignsOut) {
    enter(outcome_of("Falcon", true), true);
    key(keys::tab);
    // From row 0, three steps lead to row 3, the password entry.
    for (int i = 0; i < 3; ++i) key(keys::down);
    key(keys::return_key);
    ASSERT_EQ(gate->form().view, NativeAccountView::ChangePassword);
    gate->handle_event(platform::TextInput{"old-password"}, std::nullopt, now);
    key(keys::tab);
    gate->handle_event(platform::TextInput{"new-password-2x"}, std::nullopt, now);
    // Removes the trailing x, so that the new password becomes "new-password-2".
    key(keys::backspace);
    key(keys::tab);
    // The first Return on the finished form gives no exit; the change is sent and the player
    // signed out on the second.
    EXPECT_FALSE(key(keys::return_key).has_value());
    EXPECT_EQ(exit_of(key(keys::return_key)), signed_out);
    EXPECT_EQ(harness.reported,
              std::vector<std::string>{"native_account_security_action=PASSWORD CHANGED; EVERY SESSION WAS REVOKED"});
    // The quotes belong to the search: they make it match the whole value, so "new-password-2x"
    // would not pass. Looking at the last request also shows that nothing was sent after the
    // change.
    EXPECT_NE(harness.server.requests().back().body.find("\"new-password-2\""), std::string::npos);
}

TEST_F(AccountGateTest, DrawsTheCardTheReadyBlocksAndThePanel) {
    enter(outcome_of(std::nullopt, false));
    // One canvas serves all three screens. The log is cleared before each further drawing, or a
    // text left from an earlier screen could satisfy the search.
    recording_canvas::RecordingCanvas canvas;
    ASSERT_TRUE(gate->draw(canvas, now));
    EXPECT_NE(canvas.log_text().find("\"LAUNCHING\""), std::string::npos);
    key(keys::escape);
    canvas.clear_log();
    ASSERT_TRUE(gate->draw(canvas, now));
    EXPECT_NE(canvas.log_text().find("\"SIGNED IN AS\""), std::string::npos);
    key(keys::tab);
    canvas.clear_log();
    ASSERT_TRUE(gate->draw(canvas, now));
    EXPECT_NE(canvas.log_text().find("\"MANAGE ACCOUNT\""), std::string::npos);
}

TEST_F(AccountGateTest, LateRenewalsAreDrainedEachFrame) {
    enter(outcome_of("Falcon", true), true);
    auto [sender, receiver] = auth::make_channel<auth::RefreshOutcome>();
    // The receiver is placed in the runtime state, not in the gate, as a renewal that was left
    // behind on the resume screen would be.
    runtime.late_refreshes.push_back(
        ResumeGate{"", "", now.steady, std::make_shared<SharedRefreshReceiver>(std::move(receiver))});
    // Sent before the frame, so the outcome is already waiting when begin_frame looks at the list.
    sender.send(auth::RefreshOutcome{auth::RefreshOutcome::Transient{"down"}});
    frame();
    EXPECT_TRUE(runtime.late_refreshes.empty());
    // Only the kind of outcome is reported; the detail "down" is left out.
    EXPECT_EQ(harness.reported, std::vector<std::string>{"native_refresh_token_late_result=transient"});
}

// ------------------------------------------------------------ block lists

TEST(ReadyBlocks, PilotNameAndReminder) {
    const GateAuthOutcome unconfirmed = outcome_of("Falcon", false);
    // The full list in drawing order, with the reminder between the name and PLAY and the status
    // below PLAY.
    const std::vector<GateBlock> expected = {
        Title{"Skarnveil"},
        Caption{"SIGNED IN AS"},
        Heading{"Falcon"},
        Notice{"Confirm your email to keep the callsign Falcon. You can fly now either way.",
               {NoticeChip{"RESEND (R)", true}, NoticeChip{"DISMISS (D)", false}}},
        Primary{true, true, "PLAY"},
        Dim{"Checked."},
        Section{std::string("SIGN OUT (F10)"), "ENTER  PLAY", "QUIT (ESC)", true},
    };
    EXPECT_EQ(ready_blocks(std::nullopt, 0, "Checked.", &unconfirmed, false, false, false), expected);

    // Dismissed: no reminder; controller hints change the footer.
    auto dismissed = ready_blocks(std::nullopt, 0, "", &unconfirmed, false, true, true);
    // Of the seven blocks above, the reminder goes because it was dismissed and the status line
    // because its text is empty, which leaves five with the footer last.
    ASSERT_EQ(dismissed.size(), 5U);
    EXPECT_EQ(dismissed[4], GateBlock(Section{std::string("SIGN OUT (F10)"), "A  PLAY", "QUIT (B)", true}));
}

TEST(ReadyBlocks, WhatStandsUnderThePilotName) {
    auth::NativeProfile profile;
    profile.callsign = "FromProfile";
    const GateAuthOutcome no_callsign = outcome_of(std::nullopt, false);
    GateAuthOutcome session_only = outcome_of("Falcon", false);
    session_only.credential_storage_note = "credential storage unavailable";

    auto blocks = ready_blocks(profile, 0, "", &no_callsign, false, false, false);
    // The sign-in brought no callsign, so the one from the profile is used. Without either, the
    // heading falls back to PILOT, as below.
    EXPECT_EQ(blocks[2], GateBlock(Heading{"FromProfile"}));
    // An unconfirmed account without a callsign has nothing to lose, so PLAY follows the name
    // directly with no reminder between them.
    EXPECT_EQ(blocks[3], GateBlock(Primary{true, true, "PLAY"}));

    blocks = ready_blocks(std::nullopt, 0, "", &no_callsign, false, false, false);
    EXPECT_EQ(blocks[2], GateBlock(Heading{"PILOT"}));

    blocks = ready_blocks(std::nullopt, 0, "", &session_only, false, false, false);
    // The callsign is unconfirmed here too, but the storage note takes the reminder's place; the
    // two are not stacked.
    EXPECT_EQ(blocks[3], GateBlock(Dim{"Signed in for this session only \xE2\x80\x94 you'll need to sign in again next "
                                       "launch."}));

    blocks = ready_blocks(std::nullopt, 0, "Account details unavailable.", &session_only, true, false, false);
    // The fifth argument marks the account details as unavailable. It outranks the rest: the name
    // becomes PILOT although the outcome has Falcon, and the session-only text gives way to the
    // notice below.
    EXPECT_EQ(blocks[2], GateBlock(Heading{"PILOT"}));
    EXPECT_EQ(blocks[3], GateBlock(Dim{"Account details unavailable. Play is still available."}));
    // Block 4 is PLAY, so the status line still has its own place after it.
    EXPECT_EQ(blocks[5], GateBlock(Dim{"Account details unavailable."}));
}

TEST(HandoffBlocks, Launching) {
    // The footer's first slot is empty, where the ready screen has its sign-out entry; Escape is
    // the one key the card names.
    const std::vector<GateBlock> expected = {Title{"Skarnveil"}, Heading{"Falcon"}, Body{"LAUNCHING"},
                                             Section{std::nullopt, "", "ESC  STAY IN THE HANGAR", true}};
    EXPECT_EQ(handoff_blocks("Falcon"), expected);
}

TEST(ResumeBlocks, NameTheRememberedCallsign) {
    auto blocks = resume_blocks("Falcon");
    const std::vector<GateBlock> expected = {Title{"Skarnveil"}, Heading{"Resuming"}, Body{"Signing you in as Falcon."},
                                             Activity{}, Section{std::nullopt, "ESC  USE ANOTHER ACCOUNT", "QUIT (Q)", true}};
    EXPECT_EQ(blocks, expected);
    // A callsign made up only of spaces counts as none.
    EXPECT_EQ(resume_blocks("   ")[2], GateBlock(Body{"Signing you in."}));
    EXPECT_EQ(resume_blocks("")[2], GateBlock(Body{"Signing you in."}));
    // Blanks are looked at only to decide whether there is a name. The name itself is not trimmed,
    // hence the two spaces after "as".
    EXPECT_EQ(resume_blocks(" Ace ")[2], GateBlock(Body{"Signing you in as  Ace ."}));
}

}  // namespace
}  // namespace zorv_client::gates
