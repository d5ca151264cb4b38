/*
 * Runs the screen between a finished sign-in and play, as a frame-driven state machine in which an
 * empty optional means "stay" and a result ends the gate. Entry chooses between a short handoff
 * card, which starts play by itself at its deadline, and the ready view, from which account
 * management opens. `card_deadline_` marks the card state; while it is set `api_` has not been
 * created, so events and drawing test it first. `open_ready` must succeed before any code that
 * uses `api_` runs.
 */
#include "zorv_client/gates/account_gate.hpp"

#include <utility>

#include "zorv_client/gates/login_submit.hpp"

namespace zorv_client::gates {

namespace {

namespace keys = platform::keys;
using platform::ControllerButton;

constexpr std::string_view resend_path = "/api/account/native/resend-confirmation";

// Wraps an exit as the success side of the result; errors are built with std::unexpected where
// they occur.
AccountGateResult exit_with(AccountGateExit exit) { return AccountGateResult(std::move(exit)); }

// Tab counts as Next for management only, because the ready view catches it before it uses the
// mapped command.
GateCommand key_command(std::int32_t key) {
    switch (key) {
        case keys::tab:
        case keys::down: return GateCommand::Next;
        case keys::up: return GateCommand::Previous;
        case keys::return_key: return GateCommand::Activate;
        case keys::escape: return GateCommand::Back;
        default: return GateCommand::None;
    }
}

// A confirmed email gets the date for callsign changes if there is one. An unconfirmed one gets
// the lease's end, or the same request without a date when the profile has no lease.
std::string entry_status(const auth::NativeProfile& profile) {
    if (profile.trust.email_verified) {
        std::string status = "Email confirmed. Callsign secured.";
        if (const auto& at = profile.actions.callsign_change_available_at) {
            status += " Callsign changes unlock " + human_timestamp(*at) + ".";
        }
        return status;
    }
    if (const auto& lease = profile.trust.callsign_lease_expires_at) {
        return "You can play now. Confirm email to keep this callsign after " + human_timestamp(*lease) + ".";
    }
    return "You can play now. Confirm email to keep this callsign.";
}

}  // namespace

// Loads the gate memory once and opens either the card or the ready view. Only the ready path can
// fail here, since the card path puts off creating the account API.
std::expected<AccountGate, GateClientError> AccountGate::enter(const AccountGateConfig& config, GateAuthOutcome outcome,
                                                               bool returning_after_sign_out, bool controller_hints,
                                                               auth::RefreshTokenStore* token_store,
                                                               const GateServices& services, FrameTime now) {
    AccountGate gate(config, std::move(outcome), token_store, services, gate_memory::load(services.env));
    gate.form_.controller_hints = controller_hints;
    const GateAuthOutcome& o = gate.outcome_;
    // The card is for players with nothing to read or decide. A fresh sign-in with a callsign, an
    // unconfirmed email and no active dismissal gets the ready view; once the dismissal is active,
    // the same sign-in gets the card. A return after signing out or a credential storage note
    // rules the card out in every case.
    const bool card = !returning_after_sign_out && !o.credential_storage_note &&
                      (!o.callsign || o.email_verified ||
                       gate_memory::dismissal_active(gate.memory_, gate.reminder_email_, now.wall));
    if (card) {
        // The deadline runs on the steady clock, so setting the system time cannot stretch or cut
        // the card; the dismissal above outlives a run and is compared with wall time.
        gate.card_deadline_ = now.steady + handoff_card_time;
        return gate;
    }
    if (auto error = gate.open_ready(true)) return std::unexpected(std::move(*error));
    return gate;
}

// The parameters are moved from, so the email and session initializers read the members instead.
// Members are initialized in declaration order, which means `memory_` and `outcome_` must stay
// declared before `reminder_email_` and `session_`. Services are kept by pointer and must outlive
// the gate.
AccountGate::AccountGate(const AccountGateConfig& config, GateAuthOutcome outcome,
                         auth::RefreshTokenStore* token_store, const GateServices& services,
                         gate_memory::GateMemory memory)
    : config_(config),
      services_(&services),
      token_store_(token_store),
      memory_(std::move(memory)),
      outcome_(std::move(outcome)),
      reminder_email_(outcome_.email.empty() ? memory_.last_email : outcome_.email),
      session_(outcome_.session) {}

// Failing to create the API is an error that ends the gate, while a failed profile request only
// changes the status, as play does not depend on it.
std::optional<GateClientError> AccountGate::open_ready(bool with_profile) {
    card_deadline_.reset();
    auto api = gate_account_api(config_);
    if (!api) return GateClientError::account(api.error().message());
    api_.emplace(std::move(*api));
    if (!with_profile) return std::nullopt;
    // Set before the request, so that drawing can tell a profile that failed to load from one that
    // was not asked for.
    profile_fetched_at_entry_ = true;
    auto profile = api_->profile(session_.access_token);
    if (!profile) {
        status_ = "Account details unavailable.";
        return std::nullopt;
    }
    status_ = entry_status(*profile);
    profile_ = std::move(*profile);
    return std::nullopt;
}

// Late refreshes are drained on every frame, the card's last one included. A frame exactly at the
// deadline already leaves.
std::optional<AccountGateResult> AccountGate::begin_frame(GateRuntimeState& runtime, FrameTime now) {
    drain_late_refreshes(runtime, token_store_, services_->report);
    if (card_deadline_ && now.steady >= *card_deadline_) return exit_with({AccountGateExit::Play{outcome_}});
    return std::nullopt;
}

// The order of the tests matters: quitting works in every state, the card swallows all other
// input, and a controller press is handled before the event's own key or text.
std::optional<AccountGateResult> AccountGate::handle_event(const platform::WindowEvent& event,
                                                           std::optional<ControllerButton> pressed, FrameTime now) {
    if (platform::is_quit_request(event)) return exit_with({AccountGateExit::Quit{}});
    const auto* key = std::get_if<platform::KeyDown>(&event);

    if (card_deadline_) {
        const bool leave = pressed == ControllerButton::B ||
                           (key != nullptr && !key->repeat && key->key == keys::escape);
        if (!leave) return std::nullopt;
        // Leaving the card skips the profile request, so the ready view opens with the sign-in
        // outcome alone. The error case ends the gate, because later commands need `api_`.
        if (auto error = open_ready(false)) return AccountGateResult(std::unexpected(std::move(*error)));
        return std::nullopt;
    }

    const bool ready = form_.view == NativeAccountView::Ready;
    if (pressed) {
        // The hints follow the device used last: any controller press turns them on, even one
        // without a command, and a fresh key press turns them off.
        form_.controller_hints = true;
        GateCommand command = GateCommand::None;
        switch (*pressed) {
            case ControllerButton::A: command = GateCommand::Activate; break;
            case ControllerButton::B: command = GateCommand::Back; break;
            case ControllerButton::DPadUp: command = GateCommand::Previous; break;
            case ControllerButton::DPadDown: command = GateCommand::Next; break;
            case ControllerButton::Start:
                if (ready) command = GateCommand::Activate;
                break;
            default: break;
        }
        if (command == GateCommand::None) return std::nullopt;
        if (ready) return handle_ready_command(command);
        return handle_management(command, true);
    }
    if (key != nullptr) {
        // Comes before the repeat test, so any other key event withdraws a pending sign-out, even
        // a repeat or a key without a code.
        if (key->key != keys::f10) sign_out_armed_ = false;
        // Dropping repeats also keeps a held F10 from confirming its own first press.
        if (key->repeat || !key->key) return std::nullopt;
        form_.controller_hints = false;
        const GateCommand command = key_command(*key->key);
        if (ready) return handle_ready_key(*key->key, command, now);
        if (*key->key == keys::backspace) {
            handle_management_backspace(form_);
            return std::nullopt;
        }
        return handle_management(command, false);
    }
    // The ready view takes its letters from key events, so typed text goes to the management form
    // only.
    if (const auto* text = std::get_if<platform::TextInput>(&event); text != nullptr && !ready) {
        handle_management_text(form_, text->text);
    }
    return std::nullopt;
}

// The condition for the D and R shortcuts and for asking twice before signing out.
bool AccountGate::unconfirmed_callsign() const { return outcome_.callsign && !outcome_.email_verified; }

// Shortcuts come before the mapped command. With a confirmed email or no callsign, D and R fall
// through to a command of None and do nothing, and F10 signs out at once.
std::optional<AccountGateResult> AccountGate::handle_ready_key(std::int32_t key, GateCommand command, FrameTime now) {
    if (key == 'd' && unconfirmed_callsign()) {
        dismiss(now);
        return std::nullopt;
    }
    if (key == 'r' && unconfirmed_callsign()) {
        resend();
        return std::nullopt;
    }
    if (key == keys::f10) {
        // The first F10 arms and warns; the second finds `sign_out_armed_` set, skips this block
        // and signs out. Any other key in between starts the count again.
        if (unconfirmed_callsign() && !sign_out_armed_) {
            sign_out_armed_ = true;
            status_ = "Press F10 again to sign out. Your unconfirmed callsign is at stake.";
            return std::nullopt;
        }
        return sign_out();
    }
    // The way into account management.
    if (key == keys::tab) {
        // Caught here because the mapped command, Next, would only reset the row in the ready
        // view.
        form_.navigate(NativeAccountView::Menu);
        return std::nullopt;
    }
    return handle_ready_command(command);
}

std::optional<AccountGateResult> AccountGate::handle_ready_command(GateCommand command) {
    switch (command) {
        // PLAY is the only row, so moving either way settles on row 0.
        case GateCommand::Next:
        case GateCommand::Previous: form_.selected_row = 0; break;
        case GateCommand::Activate: return exit_with(play());
        case GateCommand::Back: return exit_with({AccountGateExit::Quit{}});
        case GateCommand::None: break;
    }
    return std::nullopt;
}

// Requires `api_`, which is set once the ready view has opened. Every outcome except a sign-out
// keeps the gate open, with its effects left in the form and the status.
std::optional<AccountGateResult> AccountGate::handle_management(GateCommand command, bool from_controller) {
    AccountManagementContext context{*api_, session_, profile_, status_, *services_, config_.website_links.base_url()};
    if (handle_management_command(form_, context, command, from_controller) == ManagementOutcome::SignedOut) {
        return exit_with({AccountGateExit::SignedOut{}});
    }
    return std::nullopt;
}

// Recorded under `reminder_email_`, the same key `enter` looks up, so a later entry can go
// straight to the card. If storing fails, that is only reported and the notice still disappears
// for this run.
void AccountGate::dismiss(FrameTime now) {
    gate_memory::dismiss_confirmation(memory_, reminder_email_, now.wall);
    if (auto stored = gate_memory::store(memory_, services_->env); !stored && services_->report) {
        services_->report("gate_memory_store=failed detail=" + stored.error());
    }
    status_ = "Confirmation reminder dismissed for seven days.";
    reminder_dismissed_ = true;
}

// A failed request and a reply that does not validate end in the same place, an error text in the
// status; the view does not change.
void AccountGate::resend() {
    auto reply = api_->request_with_timeout(resend_path, reminder_email_);
    auth::AccountResult<void> accepted =
        reply ? auth::validate_action(*reply, "confirmation_resend_submitted")
              : auth::AccountResult<void>(std::unexpected(std::move(reply.error())));
    status_ = accepted ? std::string("Confirmation email requested.") : native_login_form_error_message(accepted.error());
}

// A failed remote logout is reported but does not hold the player back: the gate exits as signed
// out either way.
AccountGateResult AccountGate::sign_out() {
    if (auto logged_out = api_->logout(session_.refresh_token); !logged_out && services_->report) {
        services_->report("native_account_logout=remote_unavailable code=" + std::string(logged_out.error().code()));
    }
    return AccountGateExit{AccountGateExit::SignedOut{}};
}

// Fills an empty email from the last remembered one, in a copy, so the gate's own outcome stays as
// it was received.
AccountGateExit AccountGate::play() const {
    GateAuthOutcome copy = outcome_;
    if (copy.email.empty()) copy.email = memory_.last_email;
    return AccountGateExit{AccountGateExit::Play{std::move(copy)}};
}

// Tests the states in the same order as `handle_event`, so what is on screen is what the input
// acts on.
canvas::Result AccountGate::draw(canvas::Canvas& canvas, FrameTime now) const {
    if (card_deadline_) {
        const std::string callsign = outcome_.callsign.value_or("");
        return gate_ui::draw_gate_blocks(canvas, gate_ui::handoff_blocks(callsign.empty() ? "PILOT" : callsign),
                                         services_->layout, now.wall);
    }
    if (form_.view == NativeAccountView::Ready) {
        // True only when a profile was requested and is missing. After leaving the card no request
        // was made, so the player is not told that details are unavailable.
        const bool details_unavailable = !profile_ && profile_fetched_at_entry_;
        const auto blocks = gate_ui::ready_blocks(profile_, form_.selected_row, status_, &outcome_,
                                                  details_unavailable, reminder_dismissed_, form_.controller_hints);
        return gate_ui::draw_gate_blocks(canvas, blocks, services_->layout, now.wall);
    }
    const auto lines = native_account_management_lines(form_, profile_, status_, services_->layout);
    return draw_native_gate_lines(canvas, lines, services_->layout);
}

}  // namespace zorv_client::gates

namespace zorv_client::gate_ui {

// Builds the blocks from top to bottom. The name comes from the outcome's callsign, then the
// profile's, and stays "PILOT" if neither gives one or the details are unavailable.
std::vector<GateBlock> ready_blocks(const std::optional<auth::NativeProfile>& profile, std::uint64_t selected_row,
                                    std::string_view status, const gates::GateAuthOutcome* outcome,
                                    bool details_unavailable, bool reminder_dismissed, bool controller_hints) {
    std::string pilot = "PILOT";
    if (!details_unavailable) {
        if (outcome != nullptr && outcome->callsign && !outcome->callsign->empty()) {
            pilot = *outcome->callsign;
        } else if (profile) {
            pilot = profile->callsign;
        }
    }
    std::vector<GateBlock> blocks;
    blocks.push_back(Title{"Skarnveil"});
    blocks.push_back(Caption{"SIGNED IN AS"});
    blocks.push_back(Heading{pilot});
    // At most one of these messages appears and the first match wins: with both a storage note and
    // an unconfirmed callsign, only the session note is shown.
    if (details_unavailable) {
        blocks.push_back(Dim{"Account details unavailable. Play is still available."});
    } else if (outcome != nullptr && outcome->credential_storage_note) {
        blocks.push_back(Dim{"Signed in for this session only \xE2\x80\x94 you'll need to sign in again next launch."});
    } else if (outcome != nullptr && outcome->callsign && !outcome->email_verified && !reminder_dismissed) {
        blocks.push_back(Notice{"Confirm your email to keep the callsign " + pilot + ". You can fly now either way.",
                                {NoticeChip{"RESEND (R)", true}, NoticeChip{"DISMISS (D)", false}}});
    }
    blocks.push_back(Primary{selected_row == 0, true, "PLAY"});
    if (!status.empty()) blocks.push_back(Dim{std::string(status)});
    Section section;
    section.badge = "SIGN OUT (F10)";
    section.heading = controller_hints ? "A  PLAY" : "ENTER  PLAY";
    section.hint = controller_hints ? "QUIT (B)" : "QUIT (ESC)";
    section.hint_lit = true;
    blocks.push_back(std::move(section));
    return blocks;
}

// The hint names the key that `handle_event` accepts on the card. The callsign is shown as given,
// so the caller replaces an empty one.
std::vector<GateBlock> handoff_blocks(std::string_view callsign) {
    Section section;
    section.hint = "ESC  STAY IN THE HANGAR";
    section.hint_lit = true;
    return {Title{"Skarnveil"}, Heading{std::string(callsign)}, Body{"LAUNCHING"}, std::move(section)};
}

}  // namespace zorv_client::gate_ui
