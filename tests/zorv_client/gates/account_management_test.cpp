// The account management views: the lines of each view, moving and typing,
// and the rows' actions with their requests against the loopback account
// service.
#include "zorv_client/gates/account_management.hpp"

#include <gtest/gtest.h>

#include "gate_harness.hpp"

namespace zorv_client::gates {
namespace {

using Kind = NativeGateLineKind;
using View = NativeAccountView;
using testing::GateHarness;
namespace replies = testing::replies;

const layout::LayoutContext layout_640{0};

// The digit is appended to eleven zeros, so the handle keeps its 36-character form only for i from
// 0 to 9. Equal arguments build equal sessions, which lets expectations rebuild a device instead
// of keeping a copy.
auth::NativeDeviceSession device(int i, bool current = false) {
    auth::NativeDeviceSession s;
    s.handle = "00000000-0000-0000-0000-00000000000" + std::to_string(i);
    s.label = "Device " + std::to_string(i);
    s.client_version = "0.3.2";
    s.last_used_at = "2026-05-01T10:00:00Z";
    s.current = current;
    return s;
}

// The verified flag decides which rows the email view offers. Everything not set here keeps its
// default, so a test that needs more, such as the date of the next callsign change, adds it
// itself.
auth::NativeProfile profile_with(bool verified) {
    auth::NativeProfile p;
    p.schema_version = 1;
    p.email = "pilot@example.test";
    p.callsign = "Falcon";
    p.avatar_preset_id = "falcon";
    p.trust.email_verified = verified;
    return p;
}

// The texts of the rows (selectable lines) in order, with a ">" on the
// selected one.
std::vector<std::string> rows_of(const std::vector<NativeGateLine>& lines) {
    // The position in the result is the row number that selected_row uses, except in the devices
    // view, where just part of the list is shown.
    std::vector<std::string> rows;
    for (const auto& line : lines) {
        switch (line.kind) {
            case Kind::Input:
            case Kind::Action:
            case Kind::Choice:
            case Kind::Secondary:
            case Kind::Toggle:
            case Kind::Danger: rows.push_back((line.selected ? ">" : "") + line.text); break;
            // Titles, headings, info, notices and hints are dropped here. A new selectable kind
            // has to be added to the cases above, or its rows will be missing from the result and
            // the positions after it will shift.
            default: break;
        }
    }
    return rows;
}

// Builds a fresh form by setting the fields directly instead of calling navigate, so a test can
// start on any view and row with all other fields at their defaults.
NativeAccountManagementForm on(View view, std::uint64_t row = 0) {
    NativeAccountManagementForm form;
    form.view = view;
    form.selected_row = row;
    return form;
}

TEST(ManagementLines, EveryViewStartsWithTitleAndHeadingAndEndsWithStatusAndHint) {
    // The views are reached by casting raw numbers, so the upper bound must be raised by hand when
    // a view is added; otherwise the new one goes unchecked.
    for (int v = 1; v <= 13; ++v) {
        const auto form = on(static_cast<View>(v));
        auto lines = native_account_management_lines(form, profile_with(false), "", layout_640);
        // Four is the least that keeps title, heading, status and hint on separate lines, and the
        // fixed indexes below rely on it.
        ASSERT_GE(lines.size(), 4U);
        EXPECT_EQ(lines[0], (NativeGateLine{"SKARNVEIL", false, Kind::Title}));
        EXPECT_EQ(lines[1].kind, Kind::Heading);
        EXPECT_EQ(lines[1].text, native_account_view_heading(form.view));
        // An empty status still takes up its line, so the status is found second from the end
        // whether or not there is anything to say.
        EXPECT_EQ(lines[lines.size() - 2], (NativeGateLine{"", false, Kind::Notice}));
        EXPECT_EQ(lines.back().kind, Kind::Hint);
    }
}

TEST(ManagementLines, MenuRows) {
    // Rows are counted from 0, so row 5 is the sixth, DELETE ACCOUNT. Without a profile the menu
    // still lists all its rows.
    auto lines = native_account_management_lines(on(View::Menu, 5), std::nullopt, "Ready.", layout_640);
    EXPECT_EQ(rows_of(lines), (std::vector<std::string>{"IDENTITY", "PRIVACY", "EMAIL", "PASSWORD",
                                                        "DEVICES AND SESSIONS", ">DELETE ACCOUNT",
                                                        "OPEN ACCOUNT HELP", "BACK TO PLAY"}));
    EXPECT_EQ(lines[7].kind, Kind::Danger);
    EXPECT_EQ(lines[10], (NativeGateLine{"Ready.", false, Kind::Notice}));
    EXPECT_EQ(lines[11].text, "TAB OR ARROWS MOVE  ENTER OPENS  ESC BACK");
}

// The selected row counts every device, not just the visible ones. The window keeps the selected
// device in the middle where it can and stops at the ends of the list: of five devices, row 2
// shows 1 to 3, row 0 shows 0 to 2 and row 4 shows 2 to 4.
TEST(ManagementLines, DevicesListAWindowOfThree) {
    struct Case {
        std::uint64_t row;
        std::vector<std::string> rows;
    };
    // The expected text comes from native_device_label itself, so these cases check which devices
    // are listed and leave the label's format alone.
    auto label = [](int i, bool selected = false) {
        return (selected ? ">" : "") + native_device_label(device(i));
    };
    const Case cases[] = {
        {4, {label(2), label(3), label(4, true), "SIGN OUT EVERYWHERE", "BACK"}},
        {0, {label(0, true), label(1), label(2), "SIGN OUT EVERYWHERE", "BACK"}},
        {5, {label(2), label(3), label(4), ">SIGN OUT EVERYWHERE", "BACK"}},
        {2, {label(1), label(2, true), label(3), "SIGN OUT EVERYWHERE", "BACK"}},
        {6, {label(2), label(3), label(4), "SIGN OUT EVERYWHERE", ">BACK"}},
    };
    for (const Case& c : cases) {
        auto form = on(View::Devices, c.row);
        // Five devices take rows 0 to 4, which makes row 5 SIGN OUT EVERYWHERE and row 6 BACK. On
        // those two rows the window stays on the last three devices.
        for (int i = 0; i < 5; ++i) form.sessions.push_back(device(i));
        EXPECT_EQ(rows_of(native_account_management_lines(form, std::nullopt, "", layout_640)), c.rows) << c.row;
    }
    // With no devices the action rows start at 0, so the same row number that would select the
    // first device now selects SIGN OUT EVERYWHERE.
    auto none = on(View::Devices, 0);
    EXPECT_EQ(rows_of(native_account_management_lines(none, std::nullopt, "", layout_640)),
              (std::vector<std::string>{">SIGN OUT EVERYWHERE", "BACK"}));
}

// On this view value_text is not typed text: it holds the target, either the word all or a
// session's handle. The typed password goes to password_text.
TEST(ManagementLines, RevokeTargets) {
    auto form = on(View::RevokeSession);
    form.sessions = {device(1, true)};
    // The target line looks the handle up in form.sessions. Device 1 is there and gets its label,
    // built with the same current flag as the stored session; device 7 is not, so the general
    // wording is used.
    const std::pair<std::string, std::string> cases[] = {
        {"all", "TARGET: EVERY DEVICE"},
        {device(1).handle, "TARGET: " + native_device_label(device(1, true))},
        {device(7).handle, "TARGET: SELECTED DEVICE"},
    };
    for (const auto& [value, target] : cases) {
        form.value_text = value;
        auto lines = native_account_management_lines(form, std::nullopt, "", layout_640);
        EXPECT_EQ(lines[2], (NativeGateLine{target, false, Kind::Info}));
        EXPECT_EQ(rows_of(lines), (std::vector<std::string>{">CURRENT PASSWORD:  TYPE HERE_", "REVOKE", "CANCEL"}));
        EXPECT_EQ(lines[4].kind, Kind::Danger);
    }
}

TEST(ManagementLines, EmailViewFollowsTheProfile) {
    // Without a profile it is unknown whether the address is confirmed, so no email action is
    // offered and BACK becomes row 0.
    EXPECT_EQ(rows_of(native_account_management_lines(on(View::Email), std::nullopt, "", layout_640)),
              std::vector<std::string>{">BACK"});
    EXPECT_EQ(rows_of(native_account_management_lines(on(View::Email), profile_with(true), "", layout_640)),
              (std::vector<std::string>{">CHANGE EMAIL", "BACK"}));
    // The same row number means different actions depending on the profile: row 1 is BACK for a
    // confirmed address and ENTER CONFIRMATION CODE for an unconfirmed one.
    auto lines = native_account_management_lines(on(View::Email, 1), profile_with(false), "", layout_640);
    EXPECT_EQ(rows_of(lines), (std::vector<std::string>{"RESEND CONFIRMATION", ">ENTER CONFIRMATION CODE",
                                                        "FIX EMAIL", "BACK"}));
    EXPECT_EQ(lines[2].text, "ADDRESS: pilot@example.test");
    EXPECT_EQ(lines[3], (NativeGateLine{"NOT CONFIRMED - PLAY REMAINS AVAILABLE", false, Kind::Notice}));
}

TEST(ManagementLines, IdentityShowsTheCallsignAndItsState) {
    auto profile = profile_with(true);
    profile.actions.callsign_change_available_at = "2026-06-01T00:00:00Z";
    auto lines = native_account_management_lines(on(View::Identity), profile, "", layout_640);
    EXPECT_EQ(lines[2].text, "CALLSIGN: Falcon");
    EXPECT_EQ(lines[3], (NativeGateLine{"CONFIRMED CALLSIGN", false, Kind::Notice}));
    // The timestamp is rewritten for reading: the T becomes a space and the Z becomes UTC.
    EXPECT_EQ(lines[4].text, "CALLSIGN CHANGE AVAILABLE 2026-06-01 00:00:00 UTC");
    EXPECT_EQ(rows_of(lines), (std::vector<std::string>{">CHANGE CALLSIGN", "BACK"}));
}

TEST(ManagementLines, PrivacySwitchesAndHints) {
    auto form = on(View::Privacy, 1);
    form.chosen_presence = switch_unavailable;
    form.chosen_leaderboard = switch_on;
    auto lines = native_account_management_lines(form, std::nullopt, "", layout_640);
    EXPECT_EQ(rows_of(lines), (std::vector<std::string>{"PUBLIC PRESENCE  [ UNAVAILABLE ]",
                                                        ">PUBLIC LEADERBOARD  [ ON ]", "SAVE CHANGES", "BACK"}));
    EXPECT_EQ(lines.back().text, "TAB OR ARROWS MOVE  ENTER TOGGLES  ESC BACK");
    // The hint depends on the selected row, not just the view: rows 0 and 1 are switches that
    // Enter toggles, while row 2 is SAVE CHANGES and gets the general wording.
    form.selected_row = 2;
    EXPECT_EQ(native_account_management_lines(form, std::nullopt, "", layout_640).back().text,
              "TAB OR ARROWS MOVE  ENTER OPENS  ESC BACK");
}

TEST(ManagementLines, FormHintsFollowTheInputRows) {
    struct Case {
        View view;
        std::uint64_t row;
        bool typing;
    };
    // The typing hint belongs to input rows alone. The password form has two inputs, so row 2 is
    // its first action; the confirmation form has one, so row 1 already is.
    const Case cases[] = {
        {View::ChangePassword, 0, true}, {View::ChangePassword, 1, true},    {View::ChangePassword, 2, false},
        {View::ConfirmEmail, 0, true},   {View::ConfirmEmail, 1, false},     {View::RevokeSession, 0, true},
        {View::DeletionProof, 0, true},  {View::ApproveEmailChange, 2, false},
    };
    for (const Case& c : cases) {
        auto lines = native_account_management_lines(on(c.view, c.row), std::nullopt, "", layout_640);
        EXPECT_EQ(lines.back().text, c.typing ? "TYPE TO EDIT  TAB NEXT  ENTER NEXT  ESC BACK"
                                              : "TAB OR ARROWS MOVE  ENTER OPENS  ESC BACK")
            << static_cast<int>(c.view) << " " << c.row;
    }
    // Once a proof is held, the password input gives way to COPY VERIFICATION CODE. Row 0 is then
    // an action, and the hint must stop inviting the user to type.
    auto proof = on(View::DeletionProof, 0);
    proof.deletion_proof = "proof";
    auto lines = native_account_management_lines(proof, std::nullopt, "", layout_640);
    EXPECT_EQ(lines.back().text, "TAB OR ARROWS MOVE  ENTER OPENS  ESC BACK");
    EXPECT_EQ(rows_of(lines), (std::vector<std::string>{">COPY VERIFICATION CODE", "OPEN PRIVATE SUPPORT INSTRUCTIONS",
                                                        "BACK"}));
}

TEST(ManagementLines, FormActionsFollowTheInputs) {
    std::vector<NativeGateLine> lines;
    // The number is the form's selected row, and the view tells how many inputs come before the
    // actions. The callsign form has two inputs, rows 0 and 1, so row 2 is the action itself.
    add_form_actions(lines, 2, View::ChangeCallsign, "SAVE CALLSIGN");
    EXPECT_EQ(lines, (std::vector<NativeGateLine>{{"SAVE CALLSIGN", true, Kind::Action}, {"CANCEL", false, Kind::Secondary}}));
    lines.clear();
    // This form has a single input, so its action is row 1 and the same row 2 now falls on CANCEL.
    // The view also turns the action from an ordinary one into a dangerous one.
    add_form_actions(lines, 2, View::DeletionProof, "START DELETION REQUEST");
    EXPECT_EQ(lines, (std::vector<NativeGateLine>{{"START DELETION REQUEST", false, Kind::Danger},
                                                  {"CANCEL", true, Kind::Secondary}}));
}

TEST(ManagementTyping, FieldsTakeTextUpToTheirCapacity) {
    auto form = on(View::ChangeCallsign);
    // Twenty letters are typed and the first sixteen kept: text that does not fit is cut off, not
    // refused as a whole.
    handle_management_text(form, "abcdefghijklmnopqrst");
    EXPECT_EQ(form.value_text, "abcdefghijklmnop");
    form.selected_row = 1;
    // On this form row 0 fills value_text and row 1 password_text. The password form has them the
    // other way round: row 0 is the current password in password_text and row 1 the new one in
    // value_text.
    handle_management_text(form, std::string(1100, 'p'));
    EXPECT_EQ(form.password_text.size(), 1024U);
    handle_management_text(form, "\t\n");
    EXPECT_EQ(form.password_text.size(), 1024U);

    auto password = on(View::ChangePassword);
    // Control characters are taken out and the rest is kept, so a tab or line break inside pasted
    // text neither ends up in the field nor discards the paste.
    handle_management_text(password, "old\tpass\n");
    EXPECT_EQ(password.password_text, "oldpass");
    // A confirmation covers the values as they stood when it was given, so an edit has to withdraw
    // it.
    password.confirm_armed = true;
    handle_management_backspace(password);
    EXPECT_EQ(password.password_text, "oldpas");
    EXPECT_FALSE(password.confirm_armed);
    password.selected_row = 1;
    // The two bytes are one accented letter in UTF-8. Backspace must remove both; taking only the
    // last byte would leave broken text behind the n.
    handle_management_text(password, "n\xC3\xA9");
    handle_management_backspace(password);
    EXPECT_EQ(password.value_text, "n");
    // Not on the action row.
    password.selected_row = 2;
    handle_management_text(password, "x");
    EXPECT_EQ(password.value_text, "n");
    EXPECT_EQ(password.password_text, "oldpas");
}

// Row 0 is the copy action while a proof is held. Text that arrives then must not collect unseen
// in the password field.
TEST(ManagementTyping, AHeldProofTakesNoTyping) {
    auto form = on(View::DeletionProof);
    form.deletion_proof = "proof";
    handle_management_text(form, "secret");
    EXPECT_EQ(form.password_text, "");
}

// Sends commands to the form handler as the gate would, with real requests going to the harness's
// loopback server. Form, session, profile and status are kept between commands, so a test can
// follow a flow over several views.
class Management : public ::testing::Test {
protected:
    Management() {
        auto built = gate_account_api(harness.config);
        // EXPECT is used because the ASSERT macros return from the function they stand in, which a
        // constructor does not allow.
        EXPECT_TRUE(built);
        api.emplace(*built);
        services = &harness.services();
        // These are the same tokens that the canned replies carry, so a test that wants to see a
        // token being renewed must first set a different one.
        session = {std::string(replies::access_token), std::string(replies::refresh_token), "7"};
    }
    ManagementOutcome command(GateCommand c, bool from_controller = false) {
        // The context is built anew for each command but works on the fixture's own session,
        // profile and status, which is how tests see the effects. The site address ends in two
        // slashes on purpose: the help page must still open with a single one.
        AccountManagementContext context{*api, session, profile, status, *services, "https://www.skarnveil.test//"};
        return handle_management_command(form, context, c, from_controller);
    }
    ManagementOutcome activate_row(std::uint64_t row) {
        // The row is set directly, without a move command, so a confirmation that is already armed
        // stays armed.
        form.selected_row = row;
        return command(GateCommand::Activate);
    }

    // Declared first so that it is destroyed last: services points into it, and api is built from
    // its configuration.
    GateHarness harness;
    std::optional<auth::NativeAccountApi> api;
    GateServices* services = nullptr;
    auth::AuthenticatedClientSession session;
    std::optional<auth::NativeProfile> profile;
    std::string status;
    NativeAccountManagementForm form = on(View::Menu);
};

TEST_F(Management, MenuMovesWithWrapAroundAndGoesBackToReady) {
    // Row 0 wraps back to row 7, the last of the menu's eight rows, and the next command wraps
    // forward to 0 again.
    command(GateCommand::Previous);
    EXPECT_EQ(form.selected_row, 7U);
    command(GateCommand::Next);
    EXPECT_EQ(form.selected_row, 0U);
    command(GateCommand::Next, true);
    EXPECT_EQ(form.selected_row, 1U);
    // Ready is the view outside account management, so going back from the menu leaves it, while
    // the other views return to the one they were opened from.
    command(GateCommand::Back);
    EXPECT_EQ(form.view, View::Ready);
    EXPECT_EQ(form.selected_row, 0U);
}

TEST_F(Management, ControllerButtonsOnlyWorkOnTheMenu) {
    // Next would have moved to row 1 and Back would have returned to the menu, so an unchanged
    // view and row show that both were ignored.
    form.navigate(View::Privacy);
    command(GateCommand::Next, true);
    command(GateCommand::Back, true);
    EXPECT_EQ(form.view, View::Privacy);
    EXPECT_EQ(form.selected_row, 0U);
}

TEST_F(Management, BackFollowsTheViewTree) {
    const std::pair<View, View> cases[] = {
        {View::Identity, View::Menu},       {View::Privacy, View::Menu},        {View::Email, View::Menu},
        {View::ChangePassword, View::Menu}, {View::Devices, View::Menu},        {View::DeleteAccount, View::Menu},
        {View::ConfirmEmail, View::Email},  {View::ChangeEmail, View::Email},   {View::ApproveEmailChange, View::Email},
        {View::ChangeCallsign, View::Identity}, {View::RevokeSession, View::Devices},
        {View::DeletionProof, View::DeleteAccount},
    };
    for (const auto& [from, to] : cases) {
        // Starting on row 1 with text typed makes it visible that going back resets the row and
        // clears the input. No view may pass its text on to the next.
        form = on(from, 1);
        form.value_text = "typed";
        command(GateCommand::Back);
        EXPECT_EQ(form.view, to) << static_cast<int>(from);
        EXPECT_EQ(form.selected_row, 0U);
        EXPECT_EQ(form.value_text, "");
    }
    // CANCEL on the revoke form goes back too.
    form = on(View::RevokeSession);
    // The password is row 0 and REVOKE row 1, so row 2 is CANCEL.
    activate_row(2);
    EXPECT_EQ(form.view, View::Devices);
}

TEST_F(Management, IdentityReadsTheProfileOnceThenShowsIt) {
    activate_row(0);
    EXPECT_EQ(form.view, View::Identity);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->callsign, "Red_Baron");
    form.navigate(View::Menu);
    activate_row(0);
    // The second visit finds the profile already held, so a single request serves both.
    EXPECT_EQ(harness.requests_to("profile"), 1U);
    auto request = harness.server.requests().back();
    EXPECT_EQ(request.header("Authorization"), "Bearer " + std::string(replies::access_token));
}

TEST_F(Management, AFailedProfileReadKeepsTheMenu) {
    // The status checked below is worded from the error code; the server's own message, old, does
    // not appear in it.
    harness.reply_with(replies::error_document("session_expired", "old"), 401);
    activate_row(1);
    // The view changes only once the profile has been read, so after a failure the user is still
    // on the row they pressed and can try again.
    EXPECT_EQ(form.view, View::Menu);
    EXPECT_EQ(form.selected_row, 1U);
    EXPECT_EQ(status, "SESSION EXPIRED. RETURN TO READY, SIGN OUT, THEN SIGN IN AGAIN.");
}

TEST_F(Management, PrivacySavesOnlyTheChangedSwitch) {
    activate_row(1);  // the canned profile: presence on, leaderboard off
    ASSERT_EQ(form.view, View::Privacy);
    EXPECT_EQ(form.saved_presence, switch_on);
    EXPECT_EQ(form.chosen_leaderboard, switch_off);

    // Row 2 is SAVE CHANGES. The draft still equals the saved values, so nothing is sent; the one
    // request counted is the read that opened the view.
    activate_row(2);
    EXPECT_EQ(status, "No privacy changes to save.");
    EXPECT_EQ(harness.requests_to("profile"), 1U);

    activate_row(1);
    EXPECT_EQ(form.chosen_leaderboard, switch_on);
    EXPECT_EQ(status, "Draft changed. Choose Save changes to apply it.");
    activate_row(2);
    auto request = harness.server.requests().back();
    EXPECT_EQ(request.method, "PATCH");
    // Presence was not touched and must stay out of the body, so that saving one switch cannot
    // overwrite the other.
    EXPECT_EQ(request.body, R"({"public_leaderboard_opt_in":true})");
    EXPECT_EQ(form.view, View::Privacy);
    EXPECT_EQ(form.selected_row, 2U);
    // The reply's profile is read back as saved.
    EXPECT_EQ(form.saved_leaderboard, switch_off);
    EXPECT_EQ(status, "Privacy settings saved.");
}

TEST_F(Management, AnUnavailableSwitchDoesNotFlip) {
    form = on(View::Privacy);
    // Both copies are set so that draft and saved value agree; a switch of unknown state then
    // neither flips nor counts as a change.
    form.chosen_presence = form.saved_presence = switch_unavailable;
    activate_row(0);
    EXPECT_EQ(form.chosen_presence, switch_unavailable);
    activate_row(2);
    EXPECT_EQ(status, "No privacy changes to save.");
}

TEST_F(Management, PasswordChangeNeedsTwoPressesThenSignsOut) {
    activate_row(3);
    ASSERT_EQ(form.view, View::ChangePassword);
    EXPECT_EQ(status, "Changing your password signs out every device.");
    handle_management_text(form, "old-password");
    command(GateCommand::Activate);  // on to the new password
    handle_management_text(form, "new-password-1");
    command(GateCommand::Activate);  // on to CHANGE PASSWORD
    ASSERT_EQ(form.selected_row, 2U);
    // The first press only arms the confirmation and sends nothing.
    EXPECT_EQ(command(GateCommand::Activate), ManagementOutcome::Stay);
    EXPECT_EQ(status, "Press Change password again to sign out every device.");
    // Typing disarms, even on the action row where it adds nothing; moving
    // does not.
    handle_management_text(form, "!");
    EXPECT_FALSE(form.confirm_armed);
    form.selected_row = 2;
    // Typing withdrew the confirmation, so this counts as a first press again.
    EXPECT_EQ(command(GateCommand::Activate), ManagementOutcome::Stay);
    // Moves to CANCEL on row 3 and back to row 2. The confirmation survives this, so the next
    // press is the one that sends the request.
    command(GateCommand::Next);
    command(GateCommand::Previous);
    EXPECT_EQ(harness.requests_to("change-password"), 0U);
    EXPECT_EQ(command(GateCommand::Activate), ManagementOutcome::SignedOut);
    // The form and its status are gone once the gate is signed out, so the result is given as a
    // reported line instead.
    EXPECT_EQ(harness.reported,
              std::vector<std::string>{"native_account_security_action=PASSWORD CHANGED; EVERY SESSION WAS REVOKED"});
    auto request = harness.server.requests().back();
    EXPECT_EQ(request.target, "/api/account/native/change-password");
    EXPECT_NE(request.body.find("old-password"), std::string::npos);
    EXPECT_NE(request.body.find("\"new-password-1\""), std::string::npos);
}

TEST_F(Management, AFailedRequestKeepsTheFormAndDisarms) {
    form.navigate(View::ChangePassword);
    form.password_text = "old";
    form.value_text = "new-password";
    form.selected_row = 2;
    // Arms the confirmation, so that the next press sends the request that the server turns down.
    command(GateCommand::Activate);
    harness.reply_with(replies::error_document("invalid_credentials", "no"), 401);
    EXPECT_EQ(command(GateCommand::Activate), ManagementOutcome::Stay);
    EXPECT_EQ(status, "EMAIL OR PASSWORD WAS NOT ACCEPTED");
    // A retry needs two presses again, even though the typed passwords are kept for correcting.
    EXPECT_FALSE(form.confirm_armed);
    EXPECT_EQ(form.view, View::ChangePassword);
    EXPECT_EQ(form.selected_row, 2U);
    EXPECT_EQ(form.password_text, "old");
}

TEST_F(Management, CallsignChangeRenewsTheWorkingToken) {
    form.navigate(View::ChangeCallsign);
    form.value_text = "Red_Baron";
    form.password_text = "secret-password";
    // Must differ from the canned token, or the renewal would leave no trace. One press is enough
    // here: changing the callsign asks for no second confirmation.
    session.access_token = "old-token-0123456789abcdefghijklmnopqrstuv";
    activate_row(2);
    EXPECT_EQ(session.access_token, replies::access_token);
    EXPECT_EQ(form.view, View::Identity);
    EXPECT_EQ(status, "CALLSIGN CHANGED; AN ACTIVE FLIGHT MAY KEEP ITS OLD LABEL UNTIL READY ROOM");
    // No profile was read before, so the change itself must have filled it.
    ASSERT_TRUE(profile);
}

TEST_F(Management, DevicesAndRevocation) {
    activate_row(4);
    ASSERT_EQ(form.view, View::Devices);
    ASSERT_EQ(form.sessions.size(), 2U);
    EXPECT_EQ(status, "Choose a device session to revoke.");
    // The other device: revoked, then the list is read again.
    activate_row(1);
    EXPECT_EQ(form.view, View::RevokeSession);
    // The handle is carried over as the target, so the revoke form does not depend on which row
    // was selected in the list.
    EXPECT_EQ(form.value_text, form.sessions[1].handle);
    EXPECT_EQ(status, "Enter your password to revoke " + native_device_label(form.sessions[1]) + ".");
    handle_management_text(form, "secret");
    activate_row(1);
    EXPECT_EQ(status, "Press Revoke again to confirm this session change.");
    EXPECT_EQ(command(GateCommand::Activate), ManagementOutcome::Stay);
    EXPECT_EQ(status, "SELECTED DEVICE SESSION REVOKED");
    EXPECT_EQ(form.view, View::Devices);
    // One read opened the view and one followed the revocation, so the list no longer relies on
    // what was shown before.
    EXPECT_EQ(harness.requests_to("sessions"), 2U);

    // This device: the gate ends signed out.
    activate_row(0);
    handle_management_text(form, "secret");
    activate_row(1);
    EXPECT_EQ(command(GateCommand::Activate), ManagementOutcome::SignedOut);
    EXPECT_EQ(harness.reported.back(), "native_account_security_action=CURRENT SESSION REVOKED");

    // Everywhere.
    form = on(View::Devices, 2);
    form.sessions = {device(1), device(2)};
    activate_row(2);
    EXPECT_EQ(form.value_text, "all");
    EXPECT_EQ(status, "Enter your password to sign out every device.");
    activate_row(1);
    EXPECT_EQ(command(GateCommand::Activate), ManagementOutcome::SignedOut);
}

TEST_F(Management, DeletionProofIsMadeCopiedAndExplained) {
    form.navigate(View::DeleteAccount);
    activate_row(0);
    EXPECT_EQ(form.view, View::DeletionProof);
    EXPECT_EQ(status, "Enter your password, then confirm the deletion request proof.");
    handle_management_text(form, "secret");
    activate_row(1);
    EXPECT_EQ(status, "Press Start deletion request again. This creates proof; it does not delete data.");
    command(GateCommand::Activate);
    EXPECT_EQ(form.deletion_proof, "proof-0123456789abcdefghij");
    // The password is dropped as soon as the proof arrives, since nothing on this view needs it
    // any more. The selection returns to row 0, which has become the copy action.
    EXPECT_EQ(form.password_text, "");
    EXPECT_EQ(form.selected_row, 0U);
    EXPECT_EQ(status, "Verification code ready until 2030-01-01 01:00:00 UTC. This has not deleted your account.");

    command(GateCommand::Activate);
    EXPECT_EQ(harness.clipboard, std::vector<std::string>{"proof-0123456789abcdefghij"});
    EXPECT_EQ(status, "Verification code copied. Send it only to ZORV support.");
    // A refusal only changes the status. The proof is kept, so copying can be tried again.
    harness.clipboard_refuses = true;
    command(GateCommand::Activate);
    EXPECT_EQ(status, "Could not copy the verification code. Try again.");

    activate_row(1);
    EXPECT_EQ(status, "Private support instructions opened.");
    EXPECT_EQ(harness.opened_urls(), std::vector<std::string>{"https://www.skarnveil.test/account/help/"});
    activate_row(2);
    EXPECT_EQ(form.view, View::DeleteAccount);
    // Leaving the view discards the proof as well, so coming back starts with the password again.
    EXPECT_FALSE(form.deletion_proof);
}

TEST_F(Management, AccountHelpThatCannotOpenSaysWhy) {
    // Replaces the program that opens the browser with one that exits with 3, so the failure
    // reaches the status line.
    testing::write_file(harness.open_program(), "#!/bin/sh\nexit 3\n");
    activate_row(6);
    // Only the start is compared, because the rest is the detail of the failure.
    EXPECT_TRUE(status.starts_with("failed to open https://www.skarnveil.test/account/help/ in system browser: "))
        << status;
}

TEST_F(Management, EmailChangeAndApproval) {
    // A confirmed profile is put in place first, which makes row 0 CHANGE EMAIL rather than RESEND
    // CONFIRMATION.
    profile = profile_with(true);
    form.navigate(View::Email);
    activate_row(0);
    ASSERT_EQ(form.view, View::ChangeEmail);
    handle_management_text(form, "new@example.test");
    form.selected_row = 1;
    handle_management_text(form, "secret");
    // The request goes out on the first press; it is the approval further down that has to be
    // pressed twice.
    activate_row(2);
    EXPECT_EQ(status, "EMAIL CHANGE PENDING UNTIL 2030-01-02T00:00:00Z; APPROVE THE CHANGE FROM BOTH THE CURRENT AND "
                      "NEW EMAIL INBOXES");
    ASSERT_EQ(form.view, View::ApproveEmailChange);

    // A whole link may be pasted instead of the bare code. Its code parameter, C-1, is picked out,
    // as the request body shows below.
    handle_management_text(form, "https://www.skarnveil.test/confirm/?code=C-1");
    // One approval leaves the change pending, so the form stays open for the other mailbox's code.
    // Only the approval that completes the change signs the user out.
    harness.reply_with(replies::action("approval_recorded"));
    activate_row(1);
    command(GateCommand::Activate);
    EXPECT_EQ(status, "ONE MAILBOX APPROVAL RECORDED; PASTE THE OTHER CODE WHEN REQUIRED");
    EXPECT_NE(harness.server.requests().back().body.find("\"C-1\""), std::string::npos);
    handle_management_text(form, "C-2");
    activate_row(1);
    EXPECT_EQ(command(GateCommand::Activate), ManagementOutcome::SignedOut);
    EXPECT_EQ(harness.reported.back(), "native_account_security_action=EMAIL CHANGED; EVERY SESSION WAS REVOKED");
}

TEST_F(Management, ConfirmingTheEmailReadsTheProfileAgain) {
    // Starts unconfirmed, so the confirmed flag at the end can only come from a profile read after
    // the code was accepted.
    profile = profile_with(false);
    form.navigate(View::Email);
    activate_row(0);
    EXPECT_EQ(status, "Confirmation email requested.");
    activate_row(1);
    ASSERT_EQ(form.view, View::ConfirmEmail);
    handle_management_text(form, "CODE-1");
    activate_row(1);
    EXPECT_EQ(form.view, View::Email);
    EXPECT_EQ(status, "EMAIL CONFIRMED; PRIVACY OPT-INS WERE NOT CHANGED");
    EXPECT_TRUE(profile->trust.email_verified);
}

}  // namespace
}  // namespace zorv_client::gates
