/*
 * Builds a GateState for a login screen, turns it into blocks with login_blocks and compares them
 * with the expected list, either whole or at single positions. The state drives everything:
 * screen, field text, focus, error and input mode decide which blocks appear and how they are
 * flagged. A block list is a snapshot, so a test that changes the state calls login_blocks again
 * before comparing. Positions shift when a notice, step or error line is present. The footer text
 * is also checked through native_login_footer, which reads the same focus.
 */
#include "zorv_client/gates/login_views.hpp"

#include <gtest/gtest.h>

namespace zorv_client::gate_ui {
namespace {

using gates::GateAction;
using gates::GateError;
using gates::GateErrorTarget;
using gates::GateField;
using gates::GateScreen;
using gates::GateState;

// The UTF-8 bytes of a check mark with a space after it, and below them a middle dot with a space
// on both sides. Written as escapes, they don't depend on the encoding the compiler assumes for
// the source.
const std::string check = "\xE2\x9C\x93 ";
const std::string dot = " \xC2\xB7 ";

GateState form_on(GateScreen screen) {
    GateState form;
    form.set_screen(screen);
    return form;
}

// Finds the target in the current focus order and stores its position, since the state keeps the
// focus as an index. The order depends on the state, so set the screen and the error first and
// call this afterwards. If the target is absent the old index stays and the assertion below
// reports it.
void focus_on(GateState& form, gates::FocusTarget target) {
    auto order = form.focus_order();
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == target) form.focus_index = i;
    }
    // A fatal assertion in a helper returns only from the helper. The calling test carries on, so
    // later mismatches there may just follow from this one.
    ASSERT_EQ(form.focus(), target);
}

TEST(LoginViews, SignInScreenInFull) {
    GateState form = form_on(GateScreen::SignIn);
    form.email = "pilot@example.test";
    form.password = "secret";
    form.notice = "Your session expired. Sign in again.";
    form.notice_muted = true;
    // The caret belongs to one field. The e-mail block is expected to carry 5, while the password
    // block stays at 0.
    form.caret_field = GateField::Email;
    form.caret_index = 5;
    const std::vector<GateBlock> expected = {
        Title{"Skarnveil"},
        Heading{"Sign in"},
        Muted{"Your session expired. Sign in again."},
        Field{"pilot@example.test", std::nullopt, "EMAIL", 5, false, true, false},
        Field{"secret", std::string("SHOW (F2)"), "PASSWORD", 0, true, false, false},
        Primary{false, true, "SIGN IN"},
        Secondary{false, "CREATE ACCOUNT"},
        Link{false, true, "Forgot password?"},
        Dim{"Connecting"},
        Section{std::nullopt, "ENTER  NEXT FIELD", "BROWSER (B)   QUIT (ESC)", false},
    };
    // The status text given as the second argument comes back as the Dim block just above the
    // footer section.
    EXPECT_EQ(login_blocks(form, "Connecting"), expected);
}

TEST(LoginViews, PasswordErrorSwapsTheResetAndCreateEntries) {
    GateState form = form_on(GateScreen::SignIn);
    form.show_password = true;
    // The label in the error replaces SIGN IN on the button and in the footer. The Password target
    // flags that field through its last value and puts the message directly below it. This comes
    // before focus_on because the error changes which entries the focus order holds.
    form.form_error = GateError{"That didn't match.", "SIGN IN AGAIN", GateErrorTarget::Password};
    focus_on(form, gates::FocusTarget::of(GateField::Password));
    // Without notice_muted the notice becomes a Body block, where the sign-in test above expects
    // Muted.
    form.notice = "shown plainly";
    const std::vector<GateBlock> expected = {
        Title{"Skarnveil"},
        Heading{"Sign in"},
        Body{"shown plainly"},
        Field{"", std::nullopt, "EMAIL", 0, false, false, false},
        Field{"", std::string("HIDE (F2)"), "PASSWORD", 0, false, true, true},
        FieldError{"That didn't match."},
        Primary{false, true, "SIGN IN AGAIN"},
        Secondary{false, "RESET PASSWORD"},
        Link{false, true, "Create account"},
        Dim{""},
        Section{std::nullopt, "ENTER  SIGN IN AGAIN", "BROWSER (B)   QUIT (ESC)", false},
    };
    EXPECT_EQ(login_blocks(form, ""), expected);

    focus_on(form, gates::FocusTarget::of(GateAction::Submit));
    EXPECT_EQ(gates::native_login_footer(form), "ENTER  SIGN IN AGAIN");
    // The button reads RESET PASSWORD, but the footer names the same action FORGOT PASSWORD?, so
    // the two texts have to be checked separately.
    focus_on(form, gates::FocusTarget::of(GateAction::ResetPassword));
    auto blocks = login_blocks(form, "");
    EXPECT_EQ(blocks[7], (GateBlock{Secondary{true, "RESET PASSWORD"}}));
    EXPECT_EQ(std::get<Section>(blocks.back()).hint_lit, true);
    EXPECT_EQ(gates::native_login_footer(form), "ENTER  FORGOT PASSWORD?");

    // Moving the error from the password to the e-mail field moves its line from position 5 to 4.
    // The buttons keep their positions because there is still exactly one error line.
    form.form_error = GateError{"Bad address.", std::nullopt, GateErrorTarget::Email};
    blocks = login_blocks(form, "");
    EXPECT_EQ(blocks[4], (GateBlock{FieldError{"Bad address."}}));
    // The same focus index now names the other entry of the swapped pair.
    EXPECT_EQ(blocks[7], (GateBlock{Secondary{true, "CREATE ACCOUNT"}}));
    EXPECT_EQ(blocks[8], (GateBlock{Link{false, true, "Forgot password?"}}));
}

TEST(LoginViews, GeneralErrorIsAWarningBeforeTheButton) {
    GateState form = form_on(GateScreen::SignIn);
    form.form_error = GateError{"Couldn't reach the servers.", std::nullopt, GateErrorTarget::General};
    auto blocks = login_blocks(form, "");
    // Ten blocks are the title, heading, two fields, warning, three actions, status and footer.
    // The size is asserted as fatal because the checks below index into the list.
    ASSERT_EQ(blocks.size(), 10u);
    EXPECT_EQ(blocks[4], (GateBlock{Warning{"Couldn't reach the servers."}}));
    EXPECT_TRUE(std::holds_alternative<Primary>(blocks[5]));
}

TEST(LoginViews, CreateAccountScreenInFull) {
    GateState form = form_on(GateScreen::CreateAccount);
    form.email = "e@x.test";
    form.callsign = "Red_Baron";
    form.password = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";  // 8 characters, 16 bytes
    // Of the callsign states tested here, Available is the one expected to put a tag on the field
    // itself. The others show up in the line below it, as CallsignLine checks.
    form.callsign_availability = {gates::CallsignAvailabilityState::Kind::Available, {}};
    // The three fields take focus positions 0 to 2, so 3 is the CREATE ACCOUNT button.
    form.focus_index = 3;
    const std::vector<GateBlock> expected = {
        Title{"Skarnveil"},
        Heading{"Create account"},
        Field{"e@x.test", std::nullopt, "EMAIL", 0, false, false, false},
        Field{"Red_Baron", check + "AVAILABLE", "CALLSIGN", 0, false, false, false},
        Status{StatusTone::Met, "3\xE2\x80\x93" "16" + dot + "letters, numbers, _ or -"},
        Field{form.password, std::string("SHOW (F2)"), "PASSWORD", 0, true, false, false},
        Status{StatusTone::Met, "8+ characters"},
        Primary{true, true, "CREATE ACCOUNT"},
        Link{false, true, "Already have an account?"},
        Dim{"s"},
        Section{std::nullopt, "ENTER  CREATE ACCOUNT", "BROWSER (B)   BACK (ESC)", true},
    };
    EXPECT_EQ(login_blocks(form, "s"), expected);

    // Seven two-byte characters are not enough, whatever their bytes.
    form.password = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    auto blocks = login_blocks(form, "s");
    EXPECT_EQ(blocks[6], (GateBlock{Status{StatusTone::Neutral, "8+ characters"}}));
    // The button keeps its focus, the first flag, while the short password turns its second flag
    // off.
    EXPECT_EQ(blocks[7], (GateBlock{Primary{true, false, "CREATE ACCOUNT"}}));

    form.form_error = GateError{"Taken address.", std::nullopt, GateErrorTarget::Email};
    blocks = login_blocks(form, "s");
    EXPECT_EQ(blocks[3], (GateBlock{FieldError{"Taken address."}}));
    // The e-mail error inserts one line at position 3, so the link moves from 8 to 9. Its text
    // also changes from the question to a direct offer to sign in.
    EXPECT_EQ(blocks[9], (GateBlock{Link{false, true, "Sign in instead"}}));
}

// Checks the line under the callsign field. The length rule comes first: "ab" has two characters,
// below the minimum of three, so the rule is shown in the neutral tone even though the
// availability says Taken. For "ace" the availability picks the text, and suggestions are joined
// with the dot. With no suggestions the text simply ends after "Try: ".
TEST(LoginViews, CallsignLine) {
    using Kind = gates::CallsignAvailabilityState::Kind;
    const std::string rule = "3\xE2\x80\x93" "16" + dot + "letters, numbers, _ or -";
    struct Case {
        std::string callsign;
        gates::CallsignAvailabilityState availability;
        Status line;
    };
    const Case cases[] = {
        {"ab", {Kind::Taken, {"abc"}}, {StatusTone::Neutral, rule}},
        {"ace", {Kind::Checking, {}}, {StatusTone::Met, "Checking\xE2\x80\xA6"}},
        {"ace", {Kind::Idle, {}}, {StatusTone::Met, rule}},
        {"ace", {Kind::Taken, {"ace_1", "ace-2"}}, {StatusTone::Problem, "ace is taken. Try: ace_1" + dot + "ace-2"}},
        {"ace", {Kind::Taken, {}}, {StatusTone::Problem, "ace is taken. Try: "}},
    };
    for (const auto& c : cases) {
        GateState form = form_on(GateScreen::CreateAccount);
        form.callsign = c.callsign;
        form.callsign_availability = c.availability;
        auto blocks = login_blocks(form, "");
        // Position 4 is the line below the callsign field, and position 3 is the field.
        EXPECT_EQ(blocks[4], GateBlock{c.line}) << c.callsign;
        EXPECT_EQ(std::get<Field>(blocks[3]).status, std::nullopt);
    }
}

TEST(LoginViews, ResetRequestScreen) {
    GateState form = form_on(GateScreen::ResetRequest);
    const std::string hint = "Enter your email first \xE2\x80\x94 we'll sign you in when the reset lands.";
    const std::vector<GateBlock> expected = {
        Title{"Skarnveil"},
        Step{1, 2},
        Heading{"Reset password"},
        Body{"We'll email a code if the account exists."},
        Field{"", std::nullopt, "EMAIL", 0, false, true, false},
        Primary{false, true, "SEND CODE"},
        Link{false, false, "I already have a code"},
        Status{StatusTone::Neutral, hint},
        Link{false, true, "Sign in"},
        Dim{""},
        Section{std::nullopt, "ENTER  SEND CODE", "BROWSER (B)   BACK (ESC)", false},
    };
    EXPECT_EQ(login_blocks(form, ""), expected);

    // Typed text goes to the focused field, which is the e-mail at index 0. One character is
    // enough to enable the code link and turn the hint from Neutral to Met; no valid address is
    // needed.
    form.type_text("a");
    auto blocks = login_blocks(form, "");
    EXPECT_EQ(blocks[6], (GateBlock{Link{false, true, "I already have a code"}}));
    EXPECT_EQ(blocks[7], (GateBlock{Status{StatusTone::Met, hint}}));
    focus_on(form, gates::FocusTarget::of(GateAction::HaveCode));
    EXPECT_EQ(gates::native_login_footer(form), "ENTER  I ALREADY HAVE A CODE");
    focus_on(form, gates::FocusTarget::of(GateAction::GoSignIn));
    EXPECT_EQ(gates::native_login_footer(form), "ENTER  SIGN IN");
}

TEST(LoginViews, ResetCodeScreen) {
    GateState form = form_on(GateScreen::ResetCode);
    form.email = "e@x.test";
    // Controller mode changes the key names inside the blocks too: the password field offers Y
    // instead of F2, and the footer drops the browser hint.
    form.controller_mode = true;
    const std::vector<GateBlock> expected = {
        Title{"Skarnveil"},
        Step{2, 2},
        Heading{"Enter your code"},
        Body{"Sent to e@x.test. Paste the code or the whole link."},
        Field{"", std::nullopt, "CODE", 0, false, true, false},
        Field{"", std::string("SHOW (Y)"), "NEW PASSWORD", 0, true, false, false},
        Primary{false, true, "SET PASSWORD & SIGN IN"},
        Note{"Signs out your other devices."},
        Link{false, true, "Send a new code"},
        Dim{""},
        Section{std::nullopt, "A  NEXT FIELD", "B  BACK", false},
    };
    EXPECT_EQ(login_blocks(form, ""), expected);
    // The ResetPassword action is labelled by screen: here it sends a new code, while on the
    // sign-in screen it is the forgotten-password entry.
    focus_on(form, gates::FocusTarget::of(GateAction::ResetPassword));
    EXPECT_EQ(gates::native_login_footer(form), "A  SEND A NEW CODE");
    // On the last field the confirm button submits the form, so the footer shows the submit label
    // instead of NEXT FIELD.
    focus_on(form, gates::FocusTarget::of(GateField::Password));
    EXPECT_EQ(gates::native_login_footer(form), "A  SET PASSWORD & SIGN IN");
}

// An unknown signup outcome replaces the normal content on all three screens tried. Only the title
// and, for ResetCode, the step marker remain from the usual layout. The empty error message and
// the status text are not shown, and the footer says BACK even on the sign-in screen, where it
// normally says QUIT.
TEST(LoginViews, AccountMayExistViewReplacesTheScreen) {
    for (GateScreen screen : {GateScreen::CreateAccount, GateScreen::SignIn, GateScreen::ResetCode}) {
        GateState form = form_on(screen);
        form.form_error = GateError{"", std::nullopt, GateErrorTarget::SignupOutcomeUnknown};
        std::vector<GateBlock> expected = {Title{"Skarnveil"}};
        if (screen == GateScreen::ResetCode) expected.push_back(Step{2, 2});
        std::vector<GateBlock> rest = {
            Heading{"Check before retrying"},
            Body{"Your account may already exist. Try signing in with this email."},
            Primary{true, true, "SIGN IN"},
            Secondary{false, "TRY SIGNUP AGAIN"},
            Note{"Your password wasn't kept."},
            Section{std::nullopt, "ENTER  SIGN IN", "BROWSER (B)   BACK (ESC)", true},
        };
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(login_blocks(form, "status is not shown"), expected) << int(screen);

        // This view has its own two buttons, so index 1 means the second one whatever fields the
        // underlying screen has.
        form.focus_index = 1;
        form.controller_mode = true;
        auto blocks = login_blocks(form, "");
        EXPECT_EQ(std::get<Section>(blocks.back()), (Section{std::nullopt, "A  TRY SIGNUP AGAIN", "B  BACK", true}));
    }
}

// The left text names what confirming does at the current focus, the right text gives the other
// keys. An armed escape replaces the right text with the warning and lights it, even when the
// focus is on a field; otherwise it is lit only on an action.
TEST(LoginViews, FooterHintsAndKeys) {
    struct Case {
        const char* name;
        GateScreen screen;
        bool controller;
        bool armed;
        bool on_action;
        std::string heading;
        std::string hint;
        bool lit;
    };
    const Case cases[] = {
        {"controller on the e-mail field", GateScreen::SignIn, true, false, false, "A  NEXT FIELD", "B  QUIT", false},
        {"controller on an action", GateScreen::SignIn, true, false, true, "A  CREATE ACCOUNT", "B  QUIT", true},
        {"keyboard, armed", GateScreen::SignIn, false, true, false, "ENTER  NEXT FIELD",
         "ESC AGAIN QUITS" + dot + "ANY KEY CANCELS", true},
        {"controller, armed", GateScreen::CreateAccount, true, true, true, "A  SIGN IN",
         "B AGAIN QUITS" + dot + "ANY INPUT CANCELS", true},
        {"keyboard elsewhere", GateScreen::CreateAccount, false, false, true, "ENTER  SIGN IN",
         "BROWSER (B)   BACK (ESC)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GateState form = form_on(c.screen);
        form.controller_mode = c.controller;
        form.escape_armed = c.armed;
        // Counting from the end finds the wanted action: CREATE ACCOUNT is second from last on the
        // sign-in screen, and the sign-in link is last on the create screen. Index 0 is the e-mail
        // field on both.
        form.focus_index = c.on_action ? form.focus_order().size() - (c.screen == GateScreen::SignIn ? 2 : 1) : 0;
        auto blocks = login_blocks(form, "");
        EXPECT_EQ(std::get<Section>(blocks.back()), (Section{std::nullopt, c.heading, c.hint, c.lit}));
        if (c.controller) {
            // The password field sits at 3 on the sign-in screen and at 5 on the create screen,
            // after the callsign and its line.
            EXPECT_EQ(std::get<Field>(blocks[c.screen == GateScreen::SignIn ? 3 : 5]).status, "SHOW (Y)");
        }
    }
}

}  // namespace
}  // namespace zorv_client::gate_ui
