/*
 * Checks the sign-in form as plain state, with no window or service. The screen, the error target
 * and, on the reset request, the typed e-mail decide the list of focusable entries; focus_index
 * picks one of them, and typing, erasing and caret moves act on the field found there. Several
 * tests therefore first place the focus through focused_on or on_field and then call the form's
 * methods in the order a user would. The one-shot flags replace_field and swallow_next_text change
 * what the next edit does, so the tests check when they are used up as well as the resulting text.
 */
#include "zorv_client/gates/gate_state.hpp"

#include "zorv_client/auth/unicode_text.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zorv_client::gates {
namespace {

using A = GateAction;
using F = GateField;

// Copies the order into a vector so that a whole list can be compared with the expected one in a
// single check, which also shows both lists when they differ.
std::vector<FocusTarget> order_of(const GateState& form) {
    auto order = form.focus_order();
    return {order.begin(), order.end()};
}

// Assigns the screen directly instead of calling set_screen, which would choose the focus by
// itself. The index is searched for in the order of that screen, so a target the screen does not
// offer leaves the index at its default and fails the check below.
GateState focused_on(GateScreen screen, FocusTarget target) {
    GateState form;
    form.screen = screen;
    auto order = form.focus_order();
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == target) form.focus_index = i;
    }
    EXPECT_EQ(form.focus(), target);
    return form;
}

// A password error on sign-in swaps the last two entries so that the reset comes right after the
// submit button. SignupOutcomeUnknown replaces the whole list, whichever screen is set; the last
// row proves it on the reset code screen, whose fields vanish from the order.
TEST(GateFocus, OrdersFollowTheScreenAndTheError) {
    auto t = [](auto v) { return FocusTarget::of(v); };
    struct Case {
        const char* name;
        GateScreen screen;
        std::optional<GateErrorTarget> error;
        std::string email;
        std::vector<FocusTarget> order;
    };
    const Case cases[] = {
        {"sign in", GateScreen::SignIn, std::nullopt, "",
         {t(F::Email), t(F::Password), t(A::Submit), t(A::GoCreateAccount), t(A::ResetPassword)}},
        {"sign in, e-mail error", GateScreen::SignIn, GateErrorTarget::Email, "",
         {t(F::Email), t(F::Password), t(A::Submit), t(A::GoCreateAccount), t(A::ResetPassword)}},
        {"sign in, password error puts the reset first", GateScreen::SignIn, GateErrorTarget::Password, "",
         {t(F::Email), t(F::Password), t(A::Submit), t(A::ResetPassword), t(A::GoCreateAccount)}},
        {"create account", GateScreen::CreateAccount, GateErrorTarget::General, "",
         {t(F::Email), t(F::Callsign), t(F::Password), t(A::Submit), t(A::GoSignIn)}},
        {"reset code", GateScreen::ResetCode, std::nullopt, "",
         {t(F::Code), t(F::Password), t(A::Submit), t(A::ResetPassword)}},
        {"reset request without e-mail", GateScreen::ResetRequest, std::nullopt, "",
         {t(F::Email), t(A::Submit), t(A::GoSignIn)}},
        {"reset request with e-mail", GateScreen::ResetRequest, std::nullopt, "a",
         {t(F::Email), t(A::Submit), t(A::HaveCode), t(A::GoSignIn)}},
        {"account may exist, on any screen", GateScreen::ResetCode, GateErrorTarget::SignupOutcomeUnknown, "",
         {t(A::GoSignIn), t(A::RetrySignup)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GateState form;
        form.screen = c.screen;
        form.email = c.email;
        // The message is filler: the expected orders differ by the error's target, not by its
        // text.
        if (c.error) form.form_error = GateError{"x", std::nullopt, *c.error};
        EXPECT_EQ(order_of(form), c.order);
    }
}

// The order is computed from the present e-mail, so it grows while the user types: three entries
// become four, and HaveCode is inserted at index 2. An index kept from before the typing can then
// mean another entry, as GoSignIn moves from 2 to 3.
TEST(GateFocus, TypingTheFirstResetEmailCharacterMakesTheCodeLinkFocusable) {
    GateState form;
    form.set_screen(GateScreen::ResetRequest);
    EXPECT_EQ(form.focus_order().size(), 3u);
    form.type_text("a");
    EXPECT_EQ(form.focus_order().size(), 4u);
    EXPECT_EQ(form.focus_order()[2], A::HaveCode);
}

// The focus goes to the first empty field of the new screen, or to its submit button when the
// fields are filled. On CreateAccount with e-mail and callsign present but no password that is
// index 2; with the password too it is 3. Values the screen does not show have no say: ResetCode
// ignores an empty e-mail.
TEST(GateFocus, SetScreenFocusesTheFirstEmptyFieldAndClearsTheTransientState) {
    struct Case {
        GateScreen screen;
        std::string email, password, callsign, code;
        std::size_t focus;
    };
    const Case cases[] = {
        {GateScreen::SignIn, "", "p", "", "", 0},
        {GateScreen::SignIn, "e", "", "", "", 1},
        {GateScreen::SignIn, "e", "p", "", "", 2},
        {GateScreen::CreateAccount, "", "p", "c", "", 0},
        {GateScreen::CreateAccount, "e", "p", "", "", 1},
        {GateScreen::CreateAccount, "e", "", "c", "", 2},
        {GateScreen::CreateAccount, "e", "p", "c", "", 3},
        {GateScreen::ResetCode, "e", "p", "", "", 0},
        {GateScreen::ResetCode, "", "", "", "k", 1},
        {GateScreen::ResetCode, "", "p", "", "k", 2},
        {GateScreen::ResetRequest, "", "p", "", "", 0},
        {GateScreen::ResetRequest, "e", "", "", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.screen) << " " << c.email << c.password << c.callsign << c.code);
        GateState form;
        form.email = c.email;
        form.password = c.password;
        form.callsign = c.callsign;
        form.code = c.code;
        // From here on the members get values that differ from a fresh form, so that one which
        // set_screen forgets to reset, or resets by mistake, shows up in the comparison.
        form.form_error = GateError{"bad", "AGAIN", GateErrorTarget::General};
        form.notice = "n";
        form.notice_muted = true;
        form.escape_armed = true;
        form.swallow_next_text = true;
        form.replace_field = F::Password;
        form.callsign_availability = {CallsignAvailabilityState::Kind::Taken, {"x"}};
        form.show_password = true;
        form.controller_mode = true;
        form.abandoned_states = {"old"};
        form.caret_field = F::Email;
        form.caret_index = 1;
        form.set_screen(c.screen);

        // Starts from a fresh form and copies over just what has to survive the change: the typed
        // values, the password display, the controller mode, the abandoned attempts and the caret.
        // The error, notice, escape arm, swallow and replace flags and the callsign result must be
        // back at their defaults.
        GateState expected;
        expected.email = c.email;
        expected.password = c.password;
        expected.callsign = c.callsign;
        expected.code = c.code;
        expected.show_password = true;
        expected.controller_mode = true;
        expected.abandoned_states = {"old"};
        expected.caret_field = F::Email;
        expected.caret_index = 1;
        expected.screen = c.screen;
        expected.focus_index = c.focus;
        EXPECT_EQ(form, expected);
    }
}

// The password is measured in characters, not bytes: seven two-byte characters are 14 bytes and
// still too short, while eight are enough. The rule belongs to account creation, so the other two
// screens keep the button enabled even with empty fields.
TEST(GateForm, PrimaryButtonOnCreateAccountNeedsAValidCallsignAndEightCharacters) {
    struct Case {
        GateScreen screen;
        std::string callsign;
        std::string password;
        bool enabled;
    };
    const Case cases[] = {
        {GateScreen::CreateAccount, "ace", "1234567", false},
        {GateScreen::CreateAccount, "ace", "12345678", true},
        {GateScreen::CreateAccount, "ace", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", false},
        {GateScreen::CreateAccount, "ace", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", true},
        {GateScreen::CreateAccount, "ac", "12345678", false},
        {GateScreen::SignIn, "", "", true},
        {GateScreen::ResetCode, "", "", true},
    };
    for (const auto& c : cases) {
        GateState form;
        form.screen = c.screen;
        form.callsign = c.callsign;
        form.password = c.password;
        EXPECT_EQ(form.primary_enabled(), c.enabled) << c.callsign << " " << c.password;
    }
}

// The order here is e-mail, callsign, password, submit, sign-in link. A true result asks the
// caller to submit; false means that the focus moved or that nothing could be done.
TEST(GateForm, ConfirmMovesThroughTheFieldsThenSubmitsWhenEnabled) {
    GateState form;
    form.set_screen(GateScreen::CreateAccount);
    EXPECT_FALSE(form.advance_field_or_submit());
    EXPECT_EQ(form.focus(), F::Callsign);
    EXPECT_FALSE(form.advance_field_or_submit());
    EXPECT_EQ(form.focus(), F::Password);
    // The next entry is the button: no move; disabled, so no submission.
    EXPECT_FALSE(form.advance_field_or_submit());
    EXPECT_EQ(form.focus(), F::Password);
    form.callsign = "ace";
    form.password = "12345678";
    // With a valid callsign and eight characters the same step from the password field now asks
    // for submission, and the focus stays where it was instead of moving onto the button.
    EXPECT_TRUE(form.advance_field_or_submit());
    EXPECT_EQ(form.focus(), F::Password);

    // On the last entry there is no next one.
    form.focus_index = 4;
    // Index 4 is the link back to sign-in. The call still answers true because the button is
    // enabled, and the index must not run past the end of the order.
    EXPECT_TRUE(form.advance_field_or_submit());
    EXPECT_EQ(form.focus_index, 4u);
}

// A fresh form stands on the first entry of the sign-in screen, so one step back lands on the last
// of the five, ResetPassword, and one step forward returns to the e-mail field.
TEST(GateForm, FocusWrapsAroundTheOrder) {
    GateState form;
    form.focus_previous();
    EXPECT_EQ(form.focus(), A::ResetPassword);
    form.focus_next();
    EXPECT_EQ(form.focus(), F::Email);
    form.focus_next();
    EXPECT_EQ(form.focus(), F::Password);
}

// Cancelling moves the attempt's state into abandoned_states, by which a late callback can still
// be recognised. The second cancel finds no wait, answers false and must not add the state again.
TEST(GateForm, CancellingABrowserWaitRemembersItsStateOnce) {
    GateState form;
    auth::NativeAuthPkceSession attempt;
    attempt.state = "state-one";
    auto now = std::chrono::steady_clock::now();
    form.begin_browser_wait(attempt, "https://web.test/login", now);
    ASSERT_TRUE(form.browser_wait);
    EXPECT_EQ(form.browser_wait->url, "https://web.test/login");
    EXPECT_EQ(form.browser_wait->started_at, now);
    EXPECT_TRUE(form.cancel_browser_wait());
    EXPECT_FALSE(form.cancel_browser_wait());
    EXPECT_EQ(form.abandoned_states, std::vector<std::string>{"state-one"});
    EXPECT_FALSE(form.browser_wait);
}

// Unlike a cancel, starting over does not record the replaced attempt as abandoned. The error and
// notice of the old wait must not carry over, or the new one would open with a stale message.
TEST(GateForm, ANewBrowserWaitReplacesTheOldOne) {
    GateState form;
    auth::NativeAuthPkceSession first, second;
    first.state = "one";
    second.state = "two";
    form.begin_browser_wait(first, "u1", {});
    form.browser_wait->open_error = "failed";
    form.browser_wait->notice = "n";
    form.begin_browser_wait(second, "u2", {});
    EXPECT_EQ(form.browser_wait->attempt.state, "two");
    EXPECT_FALSE(form.browser_wait->open_error);
    EXPECT_FALSE(form.browser_wait->notice);
    EXPECT_TRUE(form.abandoned_states.empty());
}

// ------------------------------------------------------------ text entry

GateState on_field(F field, std::string value) {
    // Picks a screen whose focus order contains the field: the code exists on ResetCode alone and
    // the callsign on CreateAccount alone, while the password is also reachable on ResetCode.
    GateState form = focused_on(field == F::Code || field == F::Password ? GateScreen::ResetCode
                                : field == F::Callsign                    ? GateScreen::CreateAccount
                                                                          : GateScreen::SignIn,
                                FocusTarget::of(field));
    // The value is written past the editing methods, so no caret is recorded for the field; the
    // caret then counts as standing at the end of the text.
    form.value(field) = std::move(value);
    return form;
}

// Capacities are in bytes, 320 for the e-mail and 16 for the callsign. From 318 bytes one two-byte
// character fits exactly and the second is refused. From 319 bytes the two-byte character would
// reach 321, and typing stops there even though the letter after it would have fitted.
TEST(GateTextEntry, TypingStopsAtTheFieldCapacity) {
    struct Case {
        const char* name;
        F field;
        std::string before;
        std::string typed;
        std::string after;
    };
    const std::string e318(318, 'e');
    const Case cases[] = {
        {"e-mail of 318 bytes takes one two-byte character", F::Email, e318, "\xC3\xA9\xC3\xA9",
         e318 + "\xC3\xA9"},
        {"a one-byte character after a refused one is not tried", F::Email, e318 + "e", "\xC3\xA9" "a",
         e318 + "e"},
        {"20 letters into the callsign keep 16", F::Callsign, "", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP"},
        {"controls are dropped", F::Email, "ab", "c\nd\te", "abcde"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GateState form = on_field(c.field, c.before);
        form.type_text(c.typed);
        EXPECT_EQ(form.value(c.field), c.after);
        // The caret counts characters while the capacity counts bytes: the full e-mail of the
        // first case has 320 bytes but its caret stands at 319.
        EXPECT_EQ(form.caret_position(), auth::char_count(c.after));
    }
}

// Follows one caret through the value. From the end at 3, two steps left give 1, behind the first
// letter; typing two letters moves it to 3. Erasing forward removes the whole two-byte character
// and leaves the caret alone, erasing backward takes it to 2. At both ends further moves have no
// effect.
TEST(GateTextEntry, TypingInsertsAtTheCaret) {
    GateState form = on_field(F::Email, "a\xC3\xA9z");
    form.caret_left();
    form.caret_left();
    EXPECT_EQ(form.caret_position(), 1u);
    form.type_text("XY");
    EXPECT_EQ(form.email, "aXY\xC3\xA9z");
    EXPECT_EQ(form.caret_position(), 3u);
    form.erase_forward();
    EXPECT_EQ(form.email, "aXYz");
    EXPECT_EQ(form.caret_position(), 3u);
    form.erase_backward();
    EXPECT_EQ(form.email, "aXz");
    EXPECT_EQ(form.caret_position(), 2u);
    form.caret_home();
    EXPECT_EQ(form.caret_position(), 0u);
    form.caret_left();
    EXPECT_EQ(form.caret_position(), 0u);
    form.caret_end();
    EXPECT_EQ(form.caret_position(), 3u);
    form.caret_right();
    EXPECT_EQ(form.caret_position(), 3u);
}

// A caret index is valid only for the field it was stored for and within the value's length. An
// index of 0 left in the password field does not put the e-mail caret at the start, and 99 is cut
// to 3.
TEST(GateTextEntry, ACaretLeftInAnotherFieldMeansTheEnd) {
    GateState form = on_field(F::Email, "abc");
    form.caret_field = F::Password;
    form.caret_index = 0;
    EXPECT_EQ(form.caret_position(), 3u);
    form.caret_field = F::Email;
    form.caret_index = 99;
    EXPECT_EQ(form.caret_position(), 3u);
}

// While replace_field is set the value behaves like selected text: typing replaces it, and a caret
// move drops the selection and keeps the text.
TEST(GateTextEntry, ReplaceFieldTakesTheWholeValueUnlessTheCaretMovesFirst) {
    GateState form = on_field(F::Password, "old");
    form.replace_field = F::Password;
    form.type_text("n");
    EXPECT_EQ(form.password, "n");
    EXPECT_FALSE(form.replace_field);

    form.password = "old";
    form.replace_field = F::Password;
    // Moving left out of the selection goes to the start of the value, not one character back from
    // the end.
    form.caret_left();
    EXPECT_EQ(form.caret_position(), 0u);
    EXPECT_FALSE(form.replace_field);
    form.type_text("n");
    EXPECT_EQ(form.password, "nold");

    // After the last typing the caret stood at 1. Moving right out of the selection goes to the
    // end, 4, where an ordinary step would have reached 2.
    form.replace_field = F::Password;
    form.caret_right();
    EXPECT_EQ(form.caret_position(), 4u);
    EXPECT_FALSE(form.replace_field);
}

// Error and selection are dealt with even when filtering leaves nothing to insert. With
// replace_field set the old value is emptied all the same.
TEST(GateTextEntry, ControlOnlyTextStillClearsTheErrorAndTheReplaceField) {
    GateState form = on_field(F::Email, "keep");
    form.form_error = GateError{"bad", std::nullopt, GateErrorTarget::Email};
    form.type_text("\n\t");
    EXPECT_EQ(form.email, "keep");
    EXPECT_FALSE(form.form_error);

    form.replace_field = F::Email;
    form.type_text("\n\t");
    EXPECT_EQ(form.email, "");
    EXPECT_FALSE(form.replace_field);
}

// An edit clears an error aimed at the focused field and leaves others standing. Backspace at the
// start counts as an edit although it removes nothing; delete at the end does not.
TEST(GateTextEntry, EditingClearsOnlyTheErrorOfItsOwnField) {
    struct Case {
        const char* name;
        GateErrorTarget error;
        std::string value;
        std::size_t caret;
        void (GateState::*op)();
        bool cleared;
    };
    const Case cases[] = {
        {"backspace at the start clears its error", GateErrorTarget::Email, "ab", 0, &GateState::erase_backward,
         true},
        {"delete at the end keeps the error", GateErrorTarget::Email, "ab", 2, &GateState::erase_forward, false},
        {"delete inside clears it", GateErrorTarget::Email, "ab", 0, &GateState::erase_forward, true},
        {"another field's error stays", GateErrorTarget::Password, "ab", 1, &GateState::erase_backward, false},
        {"a general error stays", GateErrorTarget::General, "ab", 1, &GateState::erase_backward, false},
        {"caret moves keep it", GateErrorTarget::Email, "ab", 1, &GateState::caret_left, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GateState form = on_field(F::Email, c.value);
        form.caret_field = F::Email;
        // The index counts only together with caret_field; without it each case would start at the
        // end of the value.
        form.caret_index = c.caret;
        form.form_error = GateError{"bad", std::nullopt, c.error};
        (form.*c.op)();
        EXPECT_EQ(!form.form_error, c.cleared);
    }
}

// The flag drops one whole text event, so that the character belonging to a key already used as a
// command is not typed as well.
TEST(GateTextEntry, SwallowedTextIsDroppedOnce) {
    GateState form = on_field(F::Email, "");
    form.swallow_next_text = true;
    form.type_text("b");
    EXPECT_EQ(form.email, "");
    EXPECT_FALSE(form.swallow_next_text);
    form.type_text("b");
    EXPECT_EQ(form.email, "b");
}

// The link is reduced to the value of its code parameter after insertion, and the caret goes to
// the end of what is left: R-123 has five characters.
TEST(GateTextEntry, APastedLinkInTheCodeFieldBecomesItsCode) {
    GateState form = on_field(F::Code, "");
    form.type_text("https://web.test/reset?reset_code=R-123");
    EXPECT_EQ(form.code, "R-123");
    EXPECT_EQ(form.caret_position(), 5u);
    EXPECT_FALSE(form.replace_field);
    // Other fields keep a link as typed.
    GateState email = on_field(F::Email, "");
    email.type_text("https://web.test/?code=1");
    EXPECT_EQ(email.email, "https://web.test/?code=1");
}

// With the focus on a button there is no field to edit, so even the one-shot flags stay set, and
// the caret position reads as 0.
TEST(GateTextEntry, OnAnActionNothingChanges) {
    GateState form = focused_on(GateScreen::SignIn, FocusTarget::of(A::Submit));
    form.email = "e";
    form.swallow_next_text = true;
    form.replace_field = F::Email;
    GateState before = form;
    form.type_text("x");
    form.erase_backward();
    form.erase_forward();
    form.caret_left();
    form.caret_right();
    form.caret_home();
    form.caret_end();
    EXPECT_EQ(form, before);
    EXPECT_EQ(form.caret_position(), 0u);
}

}  // namespace
}  // namespace zorv_client::gates
