/*
 * Turns the form's state into what the player reads: button and footer texts, and the list of
 * blocks that make up the screen. login_blocks builds the list from top to bottom in drawing order
 * and ends it with the footer section, whose heading comes from native_login_footer. That heading
 * and the primary button both use submit_label, so they name the same action. The functions read
 * the form without changing it, so the blocks have to be built again after a change.
 */
#include "zorv_client/gates/login_views.hpp"

#include "zorv_client/auth/unicode_text.hpp"
#include "zorv_client/gates/gate_text.hpp"

namespace zorv_client::gates {

namespace {

// Texts for the footer. Submit yields an empty view because its text depends on the error and the
// screen; native_login_footer asks submit_label for it before coming here.
std::string_view action_label(const GateState& form, GateAction action) {
    switch (action) {
        case GateAction::GoCreateAccount: return "CREATE ACCOUNT";
        case GateAction::ResetPassword:
            return form.screen == GateScreen::ResetCode ? "SEND A NEW CODE" : "FORGOT PASSWORD?";
        case GateAction::HaveCode: return "I ALREADY HAVE A CODE";
        case GateAction::GoSignIn: return "SIGN IN";
        case GateAction::RetrySignup: return "TRY SIGNUP AGAIN";
        case GateAction::Submit: break;
    }
    return {};
}

}  // namespace

// A retry label from the last failure wins over the screen's own text, so after refused
// credentials the button reads "SIGN IN AGAIN". An error without a label leaves the usual text.
std::string submit_label(const GateState& form) {
    if (form.form_error && form.form_error->retry_label) return *form.form_error->retry_label;
    switch (form.screen) {
        case GateScreen::SignIn: return "SIGN IN";
        case GateScreen::CreateAccount: return "CREATE ACCOUNT";
        case GateScreen::ResetRequest: return "SEND CODE";
        case GateScreen::ResetCode: return "SET PASSWORD & SIGN IN";
    }
    return {};
}

// Says what the confirm key will do at the current focus. In an order of e-mail, password, submit,
// the e-mail gives "ENTER  NEXT FIELD" and the password gives "ENTER  SIGN IN", because no field
// follows it.
std::string native_login_footer(const GateState& form) {
    std::string key = form.controller_mode ? "A" : "ENTER";
    FocusOrder order = form.focus_order();
    // Clamps an index left over from a longer focus order. The order must have at least one entry,
    // since size() - 1 wraps round at zero.
    std::size_t index = std::min(form.focus_index, order.size() - 1);
    FocusTarget focus = order[index];
    if (focus.is_field()) {
        if (index + 1 < order.size() && order[index + 1].is_field()) return key + "  NEXT FIELD";
        return key + "  " + submit_label(form);
    }
    // A target that is not a field must hold an action; the dereference relies on it.
    GateAction action = *focus.action();
    if (action == GateAction::Submit) return key + "  " + submit_label(form);
    return key + "  " + std::string(action_label(form, action));
}

}  // namespace zorv_client::gates

namespace zorv_client::gate_ui {

namespace {

using gates::FocusTarget;
using gates::GateAction;
using gates::GateErrorTarget;
using gates::GateField;
using gates::GateScreen;
using gates::GateState;

constexpr std::string_view login_check_mark = "\xE2\x9C\x93 ";
constexpr std::string_view en_dash = "\xE2\x80\x93";
constexpr std::string_view middle_dot = "\xC2\xB7";

bool error_on(const GateState& form, GateErrorTarget target) {
    return form.form_error && form.form_error->error_field == target;
}

// Names what the press will do, not the present state: a visible password gives "HIDE".
std::string toggle_hint(const GateState& form) {
    if (form.controller_mode) return form.show_password ? "HIDE (Y)" : "SHOW (Y)";
    return form.show_password ? "HIDE (F2)" : "SHOW (F2)";
}

// An armed escape takes over the hint, lit wherever the focus is, because the next press quits.
// Otherwise the hint is lit while the focus is on an action and unlit on a field. With a
// controller, B means back or quit, so the browser shortcut is left out.
Section footer_section(const GateState& form, bool focus_on_action) {
    Section section;
    section.heading = gates::native_login_footer(form);
    if (form.escape_armed) {
        section.hint = form.controller_mode ? "B AGAIN QUITS " + std::string(middle_dot) + " ANY INPUT CANCELS"
                                            : "ESC AGAIN QUITS " + std::string(middle_dot) + " ANY KEY CANCELS";
        section.hint_lit = true;
        return section;
    }
    bool sign_in = form.screen == GateScreen::SignIn;
    if (form.controller_mode) {
        section.hint = sign_in ? "B  QUIT" : "B  BACK";
    } else {
        section.hint = std::string("BROWSER (B)   ") + (sign_in ? "QUIT (ESC)" : "BACK (ESC)");
    }
    section.hint_lit = focus_on_action;
    return section;
}

std::string callsign_rule() { return "3" + std::string(en_dash) + "16 " + std::string(middle_dot) + " letters, numbers, _ or -"; }

// Local validity is tested first, so a callsign that breaks the rule shows the rule whatever an
// earlier availability check found.
Status callsign_line(const GateState& form) {
    using Kind = gates::CallsignAvailabilityState::Kind;
    if (!gates::callsign_is_locally_valid(form.callsign)) return {StatusTone::Neutral, callsign_rule()};
    switch (form.callsign_availability.kind) {
        case Kind::Checking: return {StatusTone::Met, "Checking\xE2\x80\xA6"};
        // Both show the rule as met; a callsign found free is marked on the field itself, where
        // login_blocks adds "AVAILABLE".
        case Kind::Idle:
        case Kind::Available: return {StatusTone::Met, callsign_rule()};
        case Kind::Taken: break;
    }
    // Reached for Taken. For "Nova" with the suggestions "Nova1" and "Nova_2" it reads "Nova is
    // taken. Try: Nova1 · Nova_2".
    std::string text = form.callsign + " is taken. Try: ";
    const auto& suggestions = form.callsign_availability.suggestions;
    for (std::size_t i = 0; i < suggestions.size(); ++i) {
        if (i > 0) text += " " + std::string(middle_dot) + " ";
        text += suggestions[i];
    }
    return {StatusTone::Problem, std::move(text)};
}

}  // namespace

// The lambdas below append to the same list, so the place where each is called decides where its
// block appears.
std::vector<GateBlock> login_blocks(const GateState& form, std::string_view status) {
    FocusTarget focus = form.focus();
    auto focused = [&](auto target) { return focus == FocusTarget::of(target); };
    std::string submit = gates::submit_label(form);

    std::vector<GateBlock> blocks;
    blocks.push_back(Title{"Skarnveil"});
    if (form.screen == GateScreen::ResetRequest || form.screen == GateScreen::ResetCode) {
        blocks.push_back(Step{static_cast<std::uint8_t>(static_cast<std::uint8_t>(form.screen) + 1), 2});
    }

    // Replaces the whole create-account screen with two choices and returns early, so neither the
    // fields nor the status line are shown. The sentence is also written out in
    // login_form_error_for; a change of wording has to be made in both places.
    if (error_on(form, GateErrorTarget::SignupOutcomeUnknown)) {
        blocks.push_back(Heading{"Check before retrying"});
        blocks.push_back(Body{"Your account may already exist. Try signing in with this email."});
        blocks.push_back(Primary{focused(GateAction::GoSignIn), true, "SIGN IN"});
        blocks.push_back(Secondary{focused(GateAction::RetrySignup), "TRY SIGNUP AGAIN"});
        blocks.push_back(Note{"Your password wasn't kept."});
        Section section;
        section.heading = gates::native_login_footer(form);
        section.hint = form.controller_mode ? "B  BACK" : "BROWSER (B)   BACK (ESC)";
        section.hint_lit = true;
        blocks.push_back(std::move(section));
        return blocks;
    }

    // Draws errors that belong to no field. One tied to a field adds no block here.
    auto warning = [&] {
        if (error_on(form, GateErrorTarget::General)) blocks.push_back(Warning{form.form_error->message});
    };
    // The flag that is false for the other fields is !show_password here, so switching
    // show_password on has the password pushed like ordinary text.
    auto password_field = [&](std::string label) {
        push_field(blocks, form, GateField::Password, std::move(label), form.password, !form.show_password,
                   focused(GateField::Password), toggle_hint(form));
    };

    switch (form.screen) {
        case GateScreen::SignIn: {
            blocks.push_back(Heading{"Sign in"});
            if (form.notice) {
                // "Password changed." arrives after a reset with notice_muted off and so appears
                // as normal body text.
                if (form.notice_muted) {
                    blocks.push_back(Muted{*form.notice});
                } else {
                    blocks.push_back(Body{*form.notice});
                }
            }
            push_field(blocks, form, GateField::Email, "EMAIL", form.email, false, focused(GateField::Email),
                       std::nullopt);
            password_field("PASSWORD");
            warning();
            blocks.push_back(Primary{focused(GateAction::Submit), true, submit});
            // After a password error the two actions trade places: the reset becomes the button
            // and account creation the link. The actions themselves are unchanged.
            if (error_on(form, GateErrorTarget::Password)) {
                blocks.push_back(Secondary{focused(GateAction::ResetPassword), "RESET PASSWORD"});
                blocks.push_back(Link{focused(GateAction::GoCreateAccount), true, "Create account"});
            } else {
                blocks.push_back(Secondary{focused(GateAction::GoCreateAccount), "CREATE ACCOUNT"});
                blocks.push_back(Link{focused(GateAction::ResetPassword), true, "Forgot password?"});
            }
            break;
        }
        case GateScreen::CreateAccount: {
            using Kind = gates::CallsignAvailabilityState::Kind;
            blocks.push_back(Heading{"Create account"});
            push_field(blocks, form, GateField::Email, "EMAIL", form.email, false, focused(GateField::Email),
                       std::nullopt);
            std::optional<std::string> available;
            if (form.callsign_availability.kind == Kind::Available) available = std::string(login_check_mark) + "AVAILABLE";
            push_field(blocks, form, GateField::Callsign, "CALLSIGN", form.callsign, false,
                       focused(GateField::Callsign), std::move(available));
            blocks.push_back(callsign_line(form));
            password_field("PASSWORD");
            // Seven characters stay neutral and eight count as met. This line just informs;
            // whether the button is enabled is up to primary_enabled().
            blocks.push_back(Status{auth::char_count(form.password) >= 8 ? StatusTone::Met : StatusTone::Neutral,
                                    "8+ characters"});
            warning();
            // The one screen whose primary button can be disabled; the others pass true and leave
            // refusal to the request.
            blocks.push_back(Primary{focused(GateAction::Submit), form.primary_enabled(), submit});
            blocks.push_back(Link{focused(GateAction::GoSignIn), true,
                                  error_on(form, GateErrorTarget::Email) ? "Sign in instead"
                                                                         : "Already have an account?"});
            break;
        }
        case GateScreen::ResetRequest: {
            // An e-mail is needed before going on to the code screen: that screen prints it, and
            // submit_reset_code signs in with it after the reset. Without one the link is disabled
            // and the line below it stays neutral.
            bool has_email = !form.email.empty();
            blocks.push_back(Heading{"Reset password"});
            blocks.push_back(Body{"We'll email a code if the account exists."});
            push_field(blocks, form, GateField::Email, "EMAIL", form.email, false, focused(GateField::Email),
                       std::nullopt);
            warning();
            blocks.push_back(Primary{focused(GateAction::Submit), true, submit});
            blocks.push_back(Link{focused(GateAction::HaveCode), has_email, "I already have a code"});
            blocks.push_back(Status{has_email ? StatusTone::Met : StatusTone::Neutral,
                                    "Enter your email first \xE2\x80\x94 we'll sign you in when the reset lands."});
            blocks.push_back(Link{focused(GateAction::GoSignIn), true, "Sign in"});
            break;
        }
        case GateScreen::ResetCode: {
            blocks.push_back(Heading{"Enter your code"});
            blocks.push_back(Body{"Sent to " + form.email + ". Paste the code or the whole link."});
            push_field(blocks, form, GateField::Code, "CODE", form.code, false, focused(GateField::Code),
                       std::nullopt);
            password_field("NEW PASSWORD");
            warning();
            blocks.push_back(Primary{focused(GateAction::Submit), true, submit});
            blocks.push_back(Note{"Signs out your other devices."});
            // The same action as "Forgot password?" on the sign-in screen; action_label makes the
            // matching switch in the footer.
            blocks.push_back(Link{focused(GateAction::ResetPassword), true, "Send a new code"});
            break;
        }
    }
    // Added even when the status is empty, so the block before the footer is the status on each of
    // the four ordinary screens.
    blocks.push_back(Dim{std::string(status)});
    blocks.push_back(footer_section(form, !focus.is_field()));
    return blocks;
}

}  // namespace zorv_client::gate_ui
