/*
 * Runs the account management views: the rows each one has, what they do and how they read.
 * handle_management_command moves the selection or lets Step activate the row, which navigates,
 * sends an account request or arms a confirmation, and leaves its result in the form and the
 * context. native_account_management_lines renders that form as lines, while the text and
 * backspace handlers edit its selected field. Rows are plain numbers, so row_count, input_rows,
 * the action handlers and the rendered order have to change together. A request that revokes the
 * current session ends in SignedOut instead of Stay.
 */
#include "zorv_client/gates/account_management.hpp"

#include <algorithm>

#include "zorv_client/auth/system_browser.hpp"
#include "zorv_client/auth/unicode_text.hpp"
#include "zorv_client/common/text_util.hpp"
#include "zorv_client/gates/gate_text.hpp"
#include "zorv_client/gates/login_submit.hpp"

namespace zorv_client::gates {

namespace {

using View = NativeAccountView;
using Kind = NativeGateLineKind;

// Shown on rows that take typed text; Enter there only moves to the next row, as activate() does
// for inputs.
constexpr std::string_view typing_hint = "TYPE TO EDIT  TAB NEXT  ENTER NEXT  ESC BACK";
constexpr std::string_view management_toggle_hint = "TAB OR ARROWS MOVE  ENTER TOGGLES  ESC BACK";
constexpr std::string_view moving_hint = "TAB OR ARROWS MOVE  ENTER OPENS  ESC BACK";

// Input rows of a form view; 0 for the other views.
std::uint64_t input_rows(const NativeAccountManagementForm& form) {
    // Inputs take the first row numbers of a view, so this count is also the row of its action
    // button: 2 in ChangeCallsign, with Cancel on 3. DeletionProof loses its input once the proof
    // is held.
    switch (form.view) {
        case View::ChangeCallsign:
        case View::ChangePassword:
        case View::ChangeEmail: return 2;
        case View::ConfirmEmail:
        case View::ApproveEmailChange:
        case View::RevokeSession: return 1;
        case View::DeletionProof: return form.deletion_proof ? 0 : 1;
        default: return 0;
    }
}

// These views are laid out as inputs, one action and Cancel. Each also needs a case in input_rows,
// or activate() would take row 0 for the action button.
bool is_form(View view) {
    switch (view) {
        case View::ConfirmEmail:
        case View::ChangeCallsign:
        case View::ChangePassword:
        case View::ChangeEmail:
        case View::ApproveEmailChange:
        case View::RevokeSession:
        case View::DeletionProof: return true;
        default: return false;
    }
}

// Has to equal the number of rows native_account_management_lines gives the view, else the
// selection could rest on no line or never reach one. The result is at least 1, which the
// remainders in command() depend on.
std::uint64_t row_count(const NativeAccountManagementForm& form, const std::optional<auth::NativeProfile>& profile) {
    switch (form.view) {
        case View::Ready: return 1;
        case View::Menu: return 8;
        case View::Identity:
        case View::DeleteAccount: return 2;
        case View::Privacy: return 4;
        case View::Email:
            // Without a profile there is only Back. A confirmed address has change and Back; an
            // unconfirmed one has resend, enter code, fix and Back.
            if (!profile) return 1;
            return profile->trust.email_verified ? 2 : 4;
        // One row per session, then sign out everywhere and Back.
        case View::Devices: return form.sessions.size() + 2;
        default: break;
    }
    // Once the proof is held the form becomes a list of three rows: copy, instructions and Back.
    if (form.view == View::DeletionProof && form.deletion_proof) return 3;
    return input_rows(form) + 2;
}

// The field typed into on the selected row, with its capacity in bytes.
struct FieldRef {
    // Points into the form itself, so it is usable only while that form exists.
    std::string* text;
    std::size_t capacity;
};
std::optional<FieldRef> selected_field(NativeAccountManagementForm& form) {
    // Buttons and views without inputs have no field, so text typed there is dropped.
    if (form.selected_row >= input_rows(form)) return std::nullopt;
    const bool first = form.selected_row == 0;
    switch (form.view) {
        // The current password is the first row here but the second in the callsign and email
        // forms, so the two texts swap places.
        case View::ChangePassword: return FieldRef{first ? &form.password_text : &form.value_text, 1024};
        case View::ChangeCallsign:
            // The 16 agrees with the longest callsign named in the view's own text.
            return first ? FieldRef{&form.value_text, 16} : FieldRef{&form.password_text, 1024};
        case View::ChangeEmail: return FieldRef{first ? &form.value_text : &form.password_text, 1024};
        case View::ConfirmEmail:
        case View::ApproveEmailChange: return FieldRef{&form.value_text, 1024};
        // In RevokeSession value_text already holds the handle picked on the devices view, so only
        // the password is open to typing.
        case View::RevokeSession:
        case View::DeletionProof: return FieldRef{&form.password_text, 1024};
        default: return std::nullopt;
    }
}

// Any value other than off and on reads as unavailable, the state that privacy_action will not
// toggle.
std::string_view switch_word(std::uint8_t value) {
    switch (value) {
        case switch_off: return "OFF";
        case switch_on: return "ON";
        default: return "UNAVAILABLE";
    }
}

// Input and toggle rows have hints of their own, and the rest fall through to the moving hint. In
// DeletionProof row 0 is an input only until the proof arrives, after which it is the copy action.
std::string_view hint_of(const NativeAccountManagementForm& form) {
    const std::uint64_t row = form.selected_row;
    switch (form.view) {
        case View::ConfirmEmail:
        case View::ApproveEmailChange:
        case View::RevokeSession:
            if (row == 0) return typing_hint;
            break;
        case View::DeletionProof:
            if (!form.deletion_proof && row == 0) return typing_hint;
            break;
        case View::ChangeCallsign:
        case View::ChangePassword:
        case View::ChangeEmail:
            if (row <= 1) return typing_hint;
            break;
        case View::Privacy:
            if (row <= 1) return management_toggle_hint;
            break;
        default: break;
    }
    return moving_hint;
}

// Builds a view's lines with rows numbered in order.
class LineList {
public:
    // Keeps references to the form and the layout, so both must outlive the list.
    LineList(const NativeAccountManagementForm& form, const layout::LayoutContext& layout)
        : form_(form), layout_(layout) {}

    // Takes no row number, so the selection passes over it.
    void text(std::string text, Kind kind) { lines_.push_back({std::move(text), false, kind}); }
    // A row whose selection is decided by the caller.
    void line(std::string text, bool selected, Kind kind) { lines_.push_back({std::move(text), selected, kind}); }
    // The order of row() and input() calls decides each row's number. Text lines in between do not
    // count: in the privacy view the second toggle is row 1 although an info line stands before
    // it.
    void row(std::string text, Kind kind) {
        lines_.push_back({std::move(text), form_.selected_row == next_row_, kind});
        ++next_row_;
    }
    // Shares the numbering of row(); the selected input is also the focused one and so carries the
    // caret.
    void input(std::string_view label, const std::string& value, bool masked) {
        lines_.push_back(native_gate_input_line(label, value, masked, form_.selected_row == next_row_, layout_));
        ++next_row_;
    }
    // Call this after the view's inputs: add_form_actions works out the two rows from the view
    // alone, not from next_row_, and the numbers agree only in that order.
    void actions(std::string_view label) {
        add_form_actions(lines_, form_.selected_row, form_.view, label);
        next_row_ += 2;
    }
    // Moves the lines out, so this is the last call on a list.
    std::vector<NativeGateLine> take() { return std::move(lines_); }

private:
    const NativeAccountManagementForm& form_;
    const layout::LayoutContext& layout_;
    std::vector<NativeGateLine> lines_;
    std::uint64_t next_row_ = 0;
};

std::string trimmed(std::string_view text) { return std::string(trim_whitespace(text)); }

std::string help_url(std::string_view website_base_url) {
    // Trailing slashes are stripped so that the path is joined with exactly one, whether or not
    // the configured base ends in a slash.
    std::string base(website_base_url);
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/account/help/";
}

// Runs one management step with its requests.
class Step {
public:
    // Lives for a single command. Whatever must last until the next one belongs in the form or the
    // context, not here.
    Step(NativeAccountManagementForm& form, AccountManagementContext& context) : form_(form), c_(context) {}

    ManagementOutcome command(GateCommand command) {
        const std::uint64_t rows = row_count(form_, c_.profile);
        switch (command) {
            case GateCommand::None: return ManagementOutcome::Stay;
            case GateCommand::Next: form_.selected_row = (form_.selected_row + 1) % rows; return ManagementOutcome::Stay;
            // Adding rows before taking 1 away keeps the unsigned value from wrapping below zero:
            // in the menu, row 0 goes to (0 + 8 - 1) % 8 = 7.
            case GateCommand::Previous:
                form_.selected_row = (form_.selected_row + rows - 1) % rows;
                return ManagementOutcome::Stay;
            // Going back also drops typed text, a pending confirmation and a deletion proof, since
            // navigate() resets them.
            case GateCommand::Back: form_.navigate(form_.back_view()); return ManagementOutcome::Stay;
            case GateCommand::Activate: return activate();
        }
        return ManagementOutcome::Stay;
    }

private:
    ManagementOutcome activate() {
        const std::uint64_t row = form_.selected_row;
        // Forms share one scheme: rows below the input count, then the action, then Cancel. With
        // its proof in hand DeletionProof has no inputs left and is handled as a list further
        // down.
        if (is_form(form_.view) && !(form_.view == View::DeletionProof && form_.deletion_proof)) {
            const std::uint64_t inputs = input_rows(form_);
            if (row < inputs) {
                // Enter on the last input only selects the action button; running it takes another
                // press.
                form_.selected_row = row + 1;
                return ManagementOutcome::Stay;
            }
            if (row == inputs) return form_action();
            form_.navigate(form_.back_view());
            return ManagementOutcome::Stay;
        }
        switch (form_.view) {
            case View::Menu: return menu_action(row);
            case View::Identity:
                if (row == 0) {
                    form_.navigate(View::ChangeCallsign);
                    c_.status = "Enter a new callsign and your current password.";
                } else {
                    form_.navigate(form_.back_view());
                }
                break;
            case View::Privacy: privacy_action(row); break;
            case View::Email: email_action(row); break;
            case View::Devices: devices_action(row); break;
            case View::DeleteAccount:
                if (row == 0) {
                    form_.navigate(View::DeletionProof);
                    c_.status = "Enter your password, then confirm the deletion request proof.";
                } else {
                    form_.navigate(form_.back_view());
                }
                break;
            case View::DeletionProof: proof_action(row); break;
            default: break;
        }
        return ManagementOutcome::Stay;
    }

    ManagementOutcome menu_action(std::uint64_t row) {
        switch (row) {
            case 0:
            case 1:
            case 2: {
                // These three views show profile data, so a missing profile is read first. If that
                // fails the menu stays open with the error as status, and the next press tries
                // again. A profile already held is used without a request.
                if (!c_.profile) {
                    auto read = c_.api.profile(token());
                    if (!read) return failed(read.error());
                    c_.profile = std::move(*read);
                }
                if (row == 0) {
                    form_.navigate(View::Identity);
                } else if (row == 2) {
                    form_.navigate(View::Email);
                } else {
                    form_.navigate(View::Privacy);
                    // Loads the saved and the chosen values alike, so reopening the view discards
                    // a draft that was not saved.
                    set_switches_from(*c_.profile);
                }
                break;
            }
            case 3:
                form_.navigate(View::ChangePassword);
                c_.status = "Changing your password signs out every device.";
                break;
            case 4: {
                // Fetched at each opening and before navigating, so a failed read leaves both the
                // menu and the previous list as they were.
                auto sessions = c_.api.sessions(token());
                if (!sessions) return failed(sessions.error());
                form_.sessions = std::move(*sessions);
                form_.navigate(View::Devices);
                c_.status = "Choose a device session to revoke.";
                break;
            }
            case 5: form_.navigate(View::DeleteAccount); break;
            case 6: c_.status = open_help("Account help opened in your browser."); break;
            // Row 7, the menu's last, returns to the ready screen.
            default: form_.navigate(View::Ready); break;
        }
        return ManagementOutcome::Stay;
    }

    void privacy_action(std::uint64_t row) {
        if (row <= 1) {
            // Changes only the draft in the form; the service hears of it in save_privacy().
            std::uint8_t& chosen = row == 0 ? form_.chosen_presence : form_.chosen_leaderboard;
            if (chosen != switch_unavailable) chosen = chosen == switch_on ? switch_off : switch_on;
            c_.status = "Draft changed. Choose Save changes to apply it.";
        } else if (row == 2) {
            save_privacy();
        } else {
            form_.navigate(form_.back_view());
        }
    }

    void save_privacy() {
        // Both values must be known as well as different, so an unavailable switch is never sent.
        auto changed = [](std::uint8_t saved, std::uint8_t chosen) {
            return saved != switch_unavailable && chosen != switch_unavailable && saved != chosen;
        };
        // Carries just the settings that differ. With presence saved as off and chosen as on, and
        // the leaderboard untouched, only public_presence_opt_in is set, to true.
        auth::NativeProfilePatch patch;
        if (changed(form_.saved_presence, form_.chosen_presence)) {
            patch.public_presence_opt_in = form_.chosen_presence == switch_on;
        }
        if (changed(form_.saved_leaderboard, form_.chosen_leaderboard)) {
            patch.public_leaderboard_opt_in = form_.chosen_leaderboard == switch_on;
        }
        if (!patch.public_presence_opt_in && !patch.public_leaderboard_opt_in) {
            c_.status = "No privacy changes to save.";
            return;
        }
        auto saved = c_.api.update_profile(token(), patch);
        // The draft is kept on failure, so Save can be pressed again without setting the switches
        // anew.
        if (!saved) {
            failed(saved.error());
            return;
        }
        c_.profile = std::move(*saved);
        // navigate() selects row 0, so the selection is put back on row 2, the save row. Loading
        // the switches from the returned profile makes it the base for the next comparison.
        form_.navigate(View::Privacy);
        form_.selected_row = 2;
        set_switches_from(*c_.profile);
        c_.status = privacy_saved_status(*c_.profile);
    }

    void email_action(std::uint64_t row) {
        // Without a profile the view consists of Back alone, so any row leads there.
        if (!c_.profile) {
            form_.navigate(form_.back_view());
            return;
        }
        // The same row means different things before and after confirmation: row 1 is Back here
        // but opens the code entry below. The split has to match the one in row_count.
        if (c_.profile->trust.email_verified) {
            if (row == 0) {
                form_.navigate(View::ChangeEmail);
            } else {
                form_.navigate(form_.back_view());
            }
            return;
        }
        switch (row) {
            case 0: {
                auto sent = c_.api.resend_confirmation(c_.profile->email);
                if (!sent) {
                    failed(sent.error());
                    return;
                }
                c_.status = "Confirmation email requested.";
                break;
            }
            case 1: form_.navigate(View::ConfirmEmail); break;
            case 2: form_.navigate(View::ChangeEmail); break;
            default: form_.navigate(form_.back_view()); break;
        }
    }

    void devices_action(std::uint64_t row) {
        const std::uint64_t n = form_.sessions.size();
        // With two sessions, rows 0 and 1 are devices, row 2 is every device and row 3 is Back.
        if (row > n) {
            form_.navigate(form_.back_view());
            return;
        }
        // The target travels to revoke() in value_text. navigate() clears that field, so the
        // handle is copied first and stored afterwards; the session list survives navigation,
        // which lets the status still name the device.
        std::string target = row < n ? form_.sessions[row].handle : std::string("all");
        form_.navigate(View::RevokeSession);
        form_.value_text = std::move(target);
        c_.status = row < n ? "Enter your password to revoke " + native_device_label(form_.sessions[row]) + "."
                            : std::string("Enter your password to sign out every device.");
    }

    void proof_action(std::uint64_t row) {
        if (row == 0) {
            // The proof can be dereferenced because activate() comes here only while it is set. A
            // missing clipboard callback counts as a failed copy.
            const bool copied = c_.services.set_clipboard && c_.services.set_clipboard(*form_.deletion_proof);
            c_.status = copied ? "Verification code copied. Send it only to ZORV support."
                               : "Could not copy the verification code. Try again.";
        } else if (row == 1) {
            c_.status = open_help("Private support instructions opened.");
        } else {
            // Leaving discards the proof, so seeing a code again takes a new request with the
            // password.
            form_.navigate(View::DeleteAccount);
        }
    }

    ManagementOutcome form_action() {
        // These four actions need a second press, while the other forms act on the first. Moving
        // the selection keeps the armed state; an edit, a navigation or a failed request clears
        // it.
        const bool two_presses = form_.view == View::ChangePassword || form_.view == View::ApproveEmailChange ||
                                 form_.view == View::RevokeSession || form_.view == View::DeletionProof;
        if (two_presses && !form_.confirm_armed) {
            form_.confirm_armed = true;
            c_.status = first_press_status();
            return ManagementOutcome::Stay;
        }
        // Disarmed before the request goes out, so a later attempt needs two presses again.
        form_.confirm_armed = false;
        switch (form_.view) {
            case View::ConfirmEmail: {
                auto confirmed = c_.api.confirm(native_account_action_code(form_.value_text), token());
                if (!confirmed) return failed(confirmed.error());
                // Read again so that the email view opens in its confirmed form, with two rows
                // instead of four.
                auto read = c_.api.profile(token());
                if (!read) return failed(read.error());
                c_.profile = std::move(*read);
                c_.status = "EMAIL CONFIRMED; PRIVACY OPT-INS WERE NOT CHANGED";
                form_.navigate(View::Email);
                break;
            }
            case View::ChangeCallsign: {
                auto changed = c_.api.change_callsign(token(), form_.password_text, form_.value_text);
                if (!changed) return failed(changed.error());
                // The reply brings a new access token. token() reads it from the session at each
                // call, so the requests that follow use the new one.
                c_.session.access_token = changed->access_token;
                c_.profile = std::move(changed->profile);
                c_.status = "CALLSIGN CHANGED; AN ACTIVE FLIGHT MAY KEEP ITS OLD LABEL UNTIL READY ROOM";
                form_.navigate(View::Identity);
                break;
            }
            case View::ChangePassword: {
                auto changed = c_.api.change_password(token(), form_.password_text, form_.value_text);
                if (!changed) return failed(changed.error());
                // The old session is gone with the password, so this leaves the views instead of
                // navigating to another one.
                return signed_out("PASSWORD CHANGED; EVERY SESSION WAS REVOKED");
            }
            case View::ChangeEmail: {
                auto pending = c_.api.request_email_change(token(), form_.password_text, form_.value_text);
                if (!pending) return failed(pending.error());
                // navigate() leaves the status alone, so this text is still there when the
                // approval view opens.
                c_.status = "EMAIL CHANGE PENDING UNTIL " + pending->expires_at + "; " +
                            (pending->requires_current_approval
                                 ? "APPROVE THE CHANGE FROM BOTH THE CURRENT AND NEW EMAIL INBOXES"
                                 : "CONFIRM THE NEW EMAIL INBOX");
                form_.navigate(View::ApproveEmailChange);
                break;
            }
            case View::ApproveEmailChange: {
                auto done = c_.api.confirm_email_change(native_account_action_code(form_.value_text));
                if (!done) return failed(done.error());
                // True means the change is complete and the sessions are revoked. Otherwise
                // another approval is awaited, and navigating to the same view empties the code
                // field for it.
                if (*done) return signed_out("EMAIL CHANGED; EVERY SESSION WAS REVOKED");
                c_.status = "ONE MAILBOX APPROVAL RECORDED; PASTE THE OTHER CODE WHEN REQUIRED";
                form_.navigate(View::ApproveEmailChange);
                break;
            }
            case View::RevokeSession: return revoke();
            case View::DeletionProof: {
                auto proof = c_.api.deletion_proof(token(), form_.password_text);
                if (!proof) return failed(proof.error());
                // Does not call navigate(), which would reset the proof just stored. The password
                // and the selection are therefore cleared one by one, and row 0 becomes the copy
                // action.
                form_.deletion_proof = proof->proof;
                form_.password_text.clear();
                form_.selected_row = 0;
                c_.status = "Verification code ready until " + human_timestamp(proof->expires_at) +
                            ". This has not deleted your account.";
                break;
            }
            default: break;
        }
        return ManagementOutcome::Stay;
    }

    ManagementOutcome revoke() {
        const std::string target = trimmed(form_.value_text);
        auto revoked = c_.api.revoke_sessions(token(), form_.password_text, target);
        if (!revoked) return failed(revoked.error());
        // Looks in the list as it was before the request, because a fresh one may no longer
        // contain the revoked session. "all" includes this device by definition.
        const bool current = target == "all" || std::any_of(form_.sessions.begin(), form_.sessions.end(),
                                                            [&](const auto& s) { return s.handle == target && s.current; });
        if (current) return signed_out("CURRENT SESSION REVOKED");
        // Reached only while this session is still valid; the new list replaces the old one before
        // the devices view shows it.
        auto sessions = c_.api.sessions(token());
        if (!sessions) return failed(sessions.error());
        form_.sessions = std::move(*sessions);
        c_.status = "SELECTED DEVICE SESSION REVOKED";
        form_.navigate(View::Devices);
        return ManagementOutcome::Stay;
    }

    std::string first_press_status() const {
        switch (form_.view) {
            case View::ChangePassword: return "Press Change password again to sign out every device.";
            case View::ApproveEmailChange:
                return "Press Approve email change again. Completing the change signs out every device.";
            case View::RevokeSession: return "Press Revoke again to confirm this session change.";
            default: break;
        }
        // Serves DeletionProof, the one remaining view that form_action() arms.
        return "Press Start deletion request again. This creates proof; it does not delete data.";
    }

    // Returns the text for the status line in both cases: the given message on success, the
    // error's own when the launch fails or no launcher is set.
    std::string open_help(std::string_view opened) const {
        const std::string url = help_url(c_.website_base_url);
        auto launched = c_.services.browser.launcher
                            ? auth::open_system_browser(url, *c_.services.browser.launcher, c_.services.browser.programs)
                            : std::unexpected(auth::BrowserOpenError{url, "no browser launcher"});
        return launched ? std::string(opened) : launched.error().message();
    }

    // Saved and chosen start out equal, so save_privacy() finds nothing to send until a switch is
    // toggled.
    void set_switches_from(const auth::NativeProfile& profile) {
        form_.saved_presence = form_.chosen_presence = profile.trust.public_presence_opt_in ? switch_on : switch_off;
        form_.saved_leaderboard = form_.chosen_leaderboard =
            profile.trust.public_leaderboard_opt_in ? switch_on : switch_off;
    }

    // Stays in the view with the typed text in place, so the player can correct it and try again,
    // but a two-press action has to be armed afresh.
    ManagementOutcome failed(const auth::NativeAccountError& error) {
        form_.confirm_armed = false;
        c_.status = native_login_form_error_message(error);
        return ManagementOutcome::Stay;
    }

    // Leaves the form and the status as they are; the message goes only to the report callback, if
    // one is set, and the caller acts on the returned outcome.
    ManagementOutcome signed_out(std::string_view message) {
        if (c_.services.report) c_.services.report("native_account_security_action=" + std::string(message));
        return ManagementOutcome::SignedOut;
    }

    const std::string& token() const { return c_.session.access_token; }

    NativeAccountManagementForm& form_;
    AccountManagementContext& c_;
};

}  // namespace

std::string_view native_account_view_heading(NativeAccountView view) {
    switch (view) {
        case View::Ready: return "";
        case View::Menu: return "MANAGE ACCOUNT";
        case View::Identity: return "IDENTITY";
        case View::Privacy: return "PRIVACY";
        case View::Email: return "EMAIL";
        case View::ConfirmEmail: return "CONFIRM EMAIL";
        case View::ChangeCallsign: return "CHANGE CALLSIGN";
        case View::ChangePassword: return "CHANGE PASSWORD";
        case View::ChangeEmail: return "CHANGE OR FIX EMAIL";
        case View::ApproveEmailChange: return "APPROVE EMAIL CHANGE";
        case View::Devices: return "DEVICES AND SESSIONS";
        case View::RevokeSession: return "REVOKE SESSION";
        case View::DeleteAccount:
        case View::DeletionProof: return "DELETE ACCOUNT";
    }
    return "";
}

// Step changes views only through here, so typed secrets and an armed confirmation do not carry
// over into the next view. The session list and the privacy switches are kept, because
// RevokeSession and the menu's return paths still rely on the form holding them.
void NativeAccountManagementForm::navigate(NativeAccountView next) {
    view = next;
    selected_row = 0;
    value_text.clear();
    password_text.clear();
    confirm_armed = false;
    deletion_proof.reset();
}

// Names the parent of each view rather than the view last seen. ChangePassword falls under the
// default, as it opens straight from the menu; Ready is its own parent, so going back there
// changes nothing.
NativeAccountView NativeAccountManagementForm::back_view() const {
    switch (view) {
        case View::Ready:
        case View::Menu: return View::Ready;
        case View::ConfirmEmail:
        case View::ChangeEmail:
        case View::ApproveEmailChange: return View::Email;
        case View::ChangeCallsign: return View::Identity;
        case View::RevokeSession: return View::Devices;
        case View::DeletionProof: return View::DeleteAccount;
        default: return View::Menu;
    }
}

void add_form_actions(std::vector<NativeGateLine>& lines, std::uint64_t selected_row, NativeAccountView view,
                      std::string_view action_label) {
    // An empty form with only the view set is enough to ask input_rows for the count. It holds no
    // proof, so DeletionProof counts as one input, putting its action on row 1 and Cancel on row
    // 2.
    NativeAccountManagementForm probe;
    probe.view = view;
    const std::uint64_t inputs = input_rows(probe);
    const bool danger = view == View::RevokeSession || view == View::DeletionProof;
    lines.push_back({std::string(action_label), selected_row == inputs, danger ? Kind::Danger : Kind::Action});
    lines.push_back({"CANCEL", selected_row == inputs + 1, Kind::Secondary});
}

std::vector<NativeGateLine> native_account_management_lines(const NativeAccountManagementForm& form,
                                                            const std::optional<auth::NativeProfile>& profile,
                                                            std::string_view status,
                                                            const layout::LayoutContext& layout) {
    // Rows have to be added in the order the action handlers number them, since the form stores
    // nothing but a row number. Text lines may be added or left out freely.
    LineList l(form, layout);
    l.text("SKARNVEIL", Kind::Title);
    l.text(std::string(native_account_view_heading(form.view)), Kind::Heading);
    switch (form.view) {
        case View::Ready: break;
        case View::Menu:
            for (std::string_view item : {"IDENTITY", "PRIVACY", "EMAIL", "PASSWORD", "DEVICES AND SESSIONS"}) {
                l.row(std::string(item), Kind::Choice);
            }
            l.row("DELETE ACCOUNT", Kind::Danger);
            l.row("OPEN ACCOUNT HELP", Kind::Secondary);
            l.row("BACK TO PLAY", Kind::Secondary);
            break;
        case View::Identity:
            // The details depend on the profile, but the two rows below are added either way,
            // which keeps row_count at 2 for this view.
            if (profile) {
                l.text("CALLSIGN: " + profile->callsign, Kind::Info);
                l.text(profile->trust.email_verified ? "CONFIRMED CALLSIGN" : "CONFIRM EMAIL TO KEEP THIS CALLSIGN",
                       Kind::Notice);
                if (const auto& at = profile->actions.callsign_change_available_at) {
                    l.text("CALLSIGN CHANGE AVAILABLE " + human_timestamp(*at), Kind::Info);
                }
            }
            l.row("CHANGE CALLSIGN", Kind::Action);
            l.row("BACK", Kind::Secondary);
            break;
        case View::Privacy:
            l.row("PUBLIC PRESENCE  [ " + std::string(switch_word(form.chosen_presence)) + " ]", Kind::Toggle);
            l.text("SHOW MY CALLSIGN IN PUBLIC PRESENCE", Kind::Info);
            l.row("PUBLIC LEADERBOARD  [ " + std::string(switch_word(form.chosen_leaderboard)) + " ]", Kind::Toggle);
            l.text("INCLUDE ME ON THE PUBLIC LEADERBOARD", Kind::Info);
            l.row("SAVE CHANGES", Kind::Action);
            l.row("BACK", Kind::Secondary);
            break;
        case View::Email:
            // Ends after a single row, matching the count of 1 that row_count gives without a
            // profile.
            if (!profile) {
                l.text("ACCOUNT DETAILS UNAVAILABLE. RETURN AND TRY AGAIN.", Kind::Notice);
                l.row("BACK", Kind::Secondary);
                break;
            }
            l.text("ADDRESS: " + profile->email, Kind::Info);
            if (profile->trust.email_verified) {
                l.text("CONFIRMED", Kind::Notice);
                l.row("CHANGE EMAIL", Kind::Action);
                l.row("BACK", Kind::Secondary);
            } else {
                l.text("NOT CONFIRMED - PLAY REMAINS AVAILABLE", Kind::Notice);
                l.row("RESEND CONFIRMATION", Kind::Action);
                l.row("ENTER CONFIRMATION CODE", Kind::Secondary);
                l.row("FIX EMAIL", Kind::Secondary);
                l.row("BACK", Kind::Secondary);
            }
            break;
        case View::ConfirmEmail:
            l.input("CODE OR LINK", form.value_text, true);
            l.text("CONFIRMATION DOES NOT CHANGE PRIVACY SETTINGS.", Kind::Info);
            l.actions("CONFIRM EMAIL");
            break;
        case View::ChangeCallsign:
            l.input("NEW CALLSIGN", form.value_text, false);
            l.input("CURRENT PASSWORD", form.password_text, true);
            l.text("CALLSIGN: 3-16 LETTERS, NUMBERS, UNDERSCORE, OR HYPHEN.", Kind::Info);
            l.text("AN ACTIVE FLIGHT MAY KEEP THE OLD LABEL UNTIL THE READY ROOM.", Kind::Info);
            l.actions("SAVE CALLSIGN");
            break;
        case View::ChangePassword:
            l.input("CURRENT PASSWORD", form.password_text, true);
            l.input("NEW PASSWORD", form.value_text, true);
            l.text("NEW PASSWORD: AT LEAST 8 CHARACTERS.", Kind::Info);
            l.text("CHANGING YOUR PASSWORD SIGNS OUT EVERY DEVICE.", Kind::Notice);
            l.actions("CHANGE PASSWORD");
            break;
        case View::ChangeEmail:
            l.input("NEW EMAIL", form.value_text, false);
            l.input("CURRENT PASSWORD", form.password_text, true);
            l.text("MAILBOX APPROVAL IS REQUIRED. SUCCESS SIGNS OUT EVERY DEVICE.", Kind::Notice);
            l.actions("CONTINUE");
            break;
        case View::ApproveEmailChange:
            l.input("CODE OR LINK", form.value_text, true);
            l.text("BOTH MAILBOXES MAY REQUIRE APPROVAL.", Kind::Info);
            l.actions("APPROVE EMAIL CHANGE");
            break;
        case View::Devices: {
            const std::size_t n = form.sessions.size();
            std::size_t first = 0;
            std::size_t shown = n;
            // Shows a window of three sessions with the selected one in the middle where possible.
            // With five sessions and row 3 selected, s becomes 2 and sessions 2 to 4 are shown;
            // row 1 gives 0 to 2. On the two rows after the list s is capped at the last session,
            // so the window stays at the end.
            if (n > 3) {
                std::size_t s = static_cast<std::size_t>(std::min<std::uint64_t>(n - 1, form.selected_row));
                if (s > 0) --s;
                first = std::min(n - 3, s);
                shown = 3;
            }
            for (std::size_t i = first; i < first + shown; ++i) {
                // Uses line() with the true session index, because row() would number the first
                // session shown as 0 even when the window starts further down.
                l.line(native_device_label(form.sessions[i]), form.selected_row == i, Kind::Choice);
            }
            l.line("SIGN OUT EVERYWHERE", form.selected_row == n, Kind::Danger);
            l.line("BACK", form.selected_row == n + 1, Kind::Secondary);
            break;
        }
        case View::RevokeSession: {
            // This general wording remains when no session in the list has the stored handle.
            std::string target = "SELECTED DEVICE";
            if (form.value_text == "all") {
                target = "EVERY DEVICE";
            } else {
                for (const auto& session : form.sessions) {
                    if (session.handle == form.value_text) {
                        target = native_device_label(session);
                        break;
                    }
                }
            }
            l.text("TARGET: " + target, Kind::Info);
            l.input("CURRENT PASSWORD", form.password_text, true);
            l.actions("REVOKE");
            break;
        }
        case View::DeleteAccount:
            l.text("DELETION IS NOT IMMEDIATE. ZORV SUPPORT MUST VERIFY AND PROCESS IT.", Kind::Info);
            l.text("YOU WILL CREATE A 30-MINUTE CODE. NEVER SEND YOUR PASSWORD.", Kind::Info);
            l.row("START DELETION REQUEST", Kind::Danger);
            l.row("BACK", Kind::Secondary);
            break;
        case View::DeletionProof:
            // The code itself is not drawn; it leaves the form only through the copy row.
            if (form.deletion_proof) {
                l.text("VERIFICATION CODE READY. YOUR ACCOUNT HAS NOT BEEN DELETED.", Kind::Notice);
                l.row("COPY VERIFICATION CODE", Kind::Action);
                l.row("OPEN PRIVATE SUPPORT INSTRUCTIONS", Kind::Secondary);
                l.row("BACK", Kind::Secondary);
            } else {
                l.text("THIS CREATES SUPPORT PROOF; IT DOES NOT DELETE DATA.", Kind::Info);
                l.input("CURRENT PASSWORD", form.password_text, true);
                l.actions("START DELETION REQUEST");
            }
            break;
    }
    // Both lines close every view, and the status is added even when it is empty.
    l.text(std::string(status), Kind::Notice);
    l.text(std::string(hint_of(form)), Kind::Hint);
    return l.take();
}

ManagementOutcome handle_management_command(NativeAccountManagementForm& form, AccountManagementContext& context,
                                            GateCommand command, bool from_controller) {
    // The ready screen has its own handling, so commands here change nothing.
    if (form.view == View::Ready) return ManagementOutcome::Stay;
    // A controller can move and choose in the menu, but once another view is open its commands are
    // ignored and the keyboard has to take over.
    if (from_controller && form.view != View::Menu) return ManagementOutcome::Stay;
    return Step(form, context).command(command);
}

// Typing and Backspace disarm a pending second press wherever the
// selection is, so that a confirmation always follows the last edit.
void handle_management_text(NativeAccountManagementForm& form, std::string_view typed) {
    form.confirm_armed = false;
    auto field = selected_field(form);
    if (!field) return;
    // Room is counted in bytes, and the comparison keeps the unsigned subtraction from wrapping
    // when a field is already over its capacity. A callsign of 14 bytes leaves room for 2.
    const std::size_t room = field->capacity > field->text->size() ? field->capacity - field->text->size() : 0;
    *field->text += filter_gate_input_chars(typed, room);
}

void handle_management_backspace(NativeAccountManagementForm& form) {
    form.confirm_armed = false;
    auto field = selected_field(form);
    if (!field) return;
    // Removes a whole character, so a two-byte letter disappears in one press. The check for zero
    // keeps count - 1 from wrapping on an empty field.
    const std::size_t count = auth::char_count(*field->text);
    if (count > 0) field->text->resize(auth::byte_offset_of_char(*field->text, count - 1));
}

}  // namespace zorv_client::gates
