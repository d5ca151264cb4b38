/*
 * Runs the login form until the player signs in or quits. begin_frame takes in background results
 * and the callback inbox, handle_event turns window and controller events into form changes, and
 * draw shows the form with a panel over it while a browser sign-in is pending. Results of the
 * browser workers come through one channel and are applied only when their attempt state matches
 * the pending wait. An empty return from begin_frame or handle_event means the screen goes on.
 */
#include "zorv_client/gates/login_screen.hpp"

#include <utility>

#include "zorv_client/gates/browser_wait.hpp"
#include "zorv_client/gates/gate_blocks.hpp"
#include "zorv_client/gates/gate_memory.hpp"
#include "zorv_client/gates/login_views.hpp"

namespace zorv_client::gates {

namespace {

namespace keys = platform::keys;
using platform::ControllerButton;

constexpr std::string_view wait_cancelled = "Sign in here, or try the browser again when you're ready.";
constexpr std::string_view wait_cancelled_by_controller = "Browser sign-in cancelled. Sign in here instead.";

bool signup_outcome_unknown(const GateState& form) {
    return form.form_error && form.form_error->error_field == GateErrorTarget::SignupOutcomeUnknown;
}

// Both reset screens lead to the forgotten-password page through the final return.
auth::WebsiteAccountPage page_of(GateScreen screen) {
    switch (screen) {
        case GateScreen::SignIn: return auth::WebsiteAccountPage::Login;
        case GateScreen::CreateAccount: return auth::WebsiteAccountPage::Signup;
        case GateScreen::ResetRequest:
        case GateScreen::ResetCode: break;
    }
    return auth::WebsiteAccountPage::ForgotPassword;
}

}  // namespace

std::string_view login_screen_instruction(GateScreen screen) {
    switch (screen) {
        case GateScreen::SignIn: return "Enter your email and password.";
        case GateScreen::CreateAccount: return "Enter your email, callsign, and password.";
        case GateScreen::ResetRequest: return "We'll email a code if the account exists.";
        case GateScreen::ResetCode: break;
    }
    return "Paste the code or the whole link.";
}

// Builds the account API before the screen, so a failure there comes back as an error and no
// screen is made. Without a given form the screen starts on an empty sign-in form.
std::expected<LoginScreen, GateClientError> LoginScreen::start(const AccountGateConfig& config,
                                                               std::optional<GateState> form,
                                                               auth::RefreshTokenStore* token_store,
                                                               const GateServices& services, FrameTime now) {
    auto api = gate_account_api(config);
    if (!api) return std::unexpected(GateClientError::account(api.error().message()));
    return LoginScreen(config, std::move(*api), form ? std::move(*form) : GateState{}, token_store, services, now);
}

// Delegates so that the channel pair has a name: its two halves must be moved into separate
// members.
LoginScreen::LoginScreen(const AccountGateConfig& config, auth::NativeAccountApi api, GateState form,
                         auth::RefreshTokenStore* token_store, const GateServices& services, FrameTime now)
    : LoginScreen(config, std::move(api), std::move(form), token_store, services, now,
                  auth::make_channel<auth::GateWorkerResult>()) {}

// Keeps pointers to `services` and `token_store`, so whatever they point to must outlive the
// screen.
LoginScreen::LoginScreen(const AccountGateConfig& config, auth::NativeAccountApi api, GateState form,
                         auth::RefreshTokenStore* token_store, const GateServices& services, FrameTime now,
                         WorkerChannel workers)
    : config_(config),
      services_(&services),
      token_store_(token_store),
      api_(std::move(api)),
      form_(std::move(form)),
      status_(login_status_at_start),
      worker_sender_(std::move(workers.first)),
      worker_receiver_(std::move(workers.second)),
      inbox_(services.env),
      callsign_(CallsignAvailabilityController::spawn(api_, now.steady)) {}

std::optional<LoginGateResult> LoginScreen::begin_frame(GateRuntimeState& runtime, FrameTime now) {
    drain_late_refreshes(runtime, token_store_, services_->report);
    callsign_.observe(form_, now.steady);
    callsign_.poll(form_, now.steady);

    // Takes results until the channel has none to give. This runs before the expiry check, so an
    // exchange whose result is already waiting signs the player in rather than being dropped as
    // timed out.
    for (;;) {
        auto polled = worker_receiver_.try_receive();
        auto* result = std::get_if<auth::GateWorkerResult>(&polled);
        if (result == nullptr) break;
        if (auto ended = apply_worker_result(std::move(*result))) return ended;
    }

    // The wait, the exchange tracking and the handoff file go together. A worker result that
    // arrives later finds no wait with its state and is ignored.
    if (form_.browser_wait && browser_wait_expired(*form_.browser_wait, now.wall)) {
        form_.browser_wait.reset();
        tracker_ = {};
        inbox_.remove_handoff_file();
        status_ = browser_wait_timed_out;
    }

    auto found = inbox_.poll();
    if (auto* unreadable = std::get_if<CallbackInbox::Unreadable>(&found)) {
        // A failed answer, not a failure of the window: the current attempt
        // shows it as a callback that cannot be used, and may be retried.
        if (services_->report) services_->report("native_auth_callback_file=unreadable detail=" + unreadable->message);
        // While an exchange is running, its own result decides what the panel shows, so an
        // unreadable file adds no error then.
        if (form_.browser_wait && !tracker_.exchange_started) form_.browser_wait->open_error = unreadable->message;
    }
    if (auto* callback = std::get_if<CallbackInbox::Found>(&found)) {
        start_gate_callback_exchange(config_.callback, form_, tracker_, worker_sender_, callback->url, inbox_);
    }
    return std::nullopt;
}

// Returns a value only for a completed sign-in. Otherwise it updates the wait or leaves everything
// as it is.
std::optional<LoginGateResult> LoginScreen::apply_worker_result(auth::GateWorkerResult result) {
    const std::string& state = std::visit([](const auto& r) -> const std::string& { return r.attempt_state; }, result);
    // Results of an earlier attempt never touch the current wait.
    if (!form_.browser_wait || form_.browser_wait->attempt.state != state) return std::nullopt;
    BrowserWait& wait = *form_.browser_wait;

    if (auto* opened = std::get_if<auth::BrowserOpened>(&result)) {
        if (opened->error) {
            wait.open_error = std::move(opened->error);
        } else {
            // The browser has opened, so a notice such as "Trying your browser again…" is out of
            // date.
            wait.notice.reset();
        }
        return std::nullopt;
    }
    auto& exchanged = std::get<auth::CallbackExchanged>(result);
    // Cleared on success and failure alike. After a failure the wait stays with its error, and
    // Return can open the page again.
    tracker_.exchange_started = false;
    if (!exchanged.result) {
        wait.open_error = std::move(exchanged.result.error());
        return std::nullopt;
    }
    SignInRecorder recorder{token_store_, &services_->env, services_->report};
    GateAuthOutcome outcome;
    outcome.session = std::move(*exchanged.result);
    // The storage note travels with the outcome and nothing here branches on it, so it does not
    // hold up the sign-in.
    outcome.credential_storage_note = recorder.store_refresh_token(outcome.session);
    // Destroys the object `wait` refers to, so that reference must not be used from here on.
    form_.browser_wait.reset();
    // The website does not say which address signed in: the remembered one
    // stands in.
    outcome.email = gate_memory::load(services_->env).last_email;
    inbox_.remove_handoff_file();
    return LoginGateResult{LoginGateResult::SignedIn{std::move(outcome), form_.controller_mode}};
}

// The order of the checks matters. Quitting and dropped links work even during a browser wait, a
// pending wait then takes the remaining input, and only without one do buttons, keys and text
// reach the form.
std::optional<LoginGateResult> LoginScreen::handle_event(const platform::WindowEvent& event,
                                                         std::optional<ControllerButton> pressed, FrameTime now) {
    if (platform::is_quit_request(event)) return LoginGateResult{LoginGateResult::Quit{}};
    if (const auto* drop = std::get_if<platform::DropFile>(&event)) {
        // A callback link can arrive as a dropped path and takes the same route as one found in
        // the inbox. Other dropped files are ignored.
        if (drop->path.starts_with("zorv://")) {
            start_gate_callback_exchange(config_.callback, form_, tracker_, worker_sender_, drop->path, inbox_);
        }
        return std::nullopt;
    }
    if (form_.browser_wait) {
        handle_wait_input(event, pressed);
        return std::nullopt;
    }

    if (pressed) {
        form_.controller_mode = true;
        std::optional<Input> input;
        switch (*pressed) {
            case ControllerButton::A: input = Input::Confirm; break;
            case ControllerButton::B: input = Input::Back; break;
            case ControllerButton::Y: input = Input::TogglePassword; break;
            case ControllerButton::Start: input = Input::SubmitShortcut; break;
            case ControllerButton::DPadUp: input = Input::FocusPrevious; break;
            case ControllerButton::DPadDown: input = Input::FocusNext; break;
            default: break;
        }
        if (!input) return std::nullopt;
        // B is spared because its second press on the sign-in screen is what quits. Buttons with
        // no input here have already returned and leave the armed quit alone.
        if (*pressed != ControllerButton::B) form_.escape_armed = false;
        return apply_input(*input, now);
    }
    if (const auto* key = std::get_if<platform::KeyDown>(&event)) {
        // Auto-repeat is ignored, so holding Escape cannot arm quitting and then quit in one
        // press.
        if (key->repeat) return std::nullopt;
        form_.controller_mode = false;
        // A key without a value also differs from Escape and disarms, which is why the check for
        // an empty key comes after this line.
        if (key->key != keys::escape) form_.escape_armed = false;
        if (!key->key) return std::nullopt;
        if (auto input = key_input(*key->key, key->mods)) return apply_input(*input, now);
        return std::nullopt;
    }
    if (const auto* text = std::get_if<platform::TextInput>(&event)) {
        if (form_.focus().is_field()) form_.type_text(text->text);
    }
    return std::nullopt;
}

// Maps a key to an input, partly by whether a field has the focus. Digits map in both cases:
// pick_suggestion ignores them unless that suggestion is on offer, and the digit is then typed
// through its text event as usual.
std::optional<LoginScreen::Input> LoginScreen::key_input(std::int32_t key, std::uint16_t mods) const {
    const bool on_field = form_.focus().is_field();
    switch (key) {
        case keys::escape: return Input::Back;
        case keys::tab: return (mods & platform::key_mods::shift) != 0 ? Input::FocusPrevious : Input::FocusNext;
        case keys::down: return Input::FocusNext;
        case keys::up: return Input::FocusPrevious;
        case keys::return_key: return Input::Confirm;
        case keys::f2: return Input::TogglePassword;
        case '1': return Input::Suggestion1;
        case '2': return Input::Suggestion2;
        case '3': return Input::Suggestion3;
        // On a field this letter is text to type, so the shortcut works only while an action has
        // the focus.
        case 'b':
            if (!on_field) return Input::Browser;
            return std::nullopt;
        default: break;
    }
    // The keys below edit text or move the caret, which needs a focused field.
    if (!on_field) return std::nullopt;
    switch (key) {
        case keys::backspace: return Input::EraseBackward;
        case keys::delete_key: return Input::EraseForward;
        case keys::left: return Input::CaretLeft;
        case keys::right: return Input::CaretRight;
        case keys::home: return Input::CaretHome;
        case keys::end: return Input::CaretEnd;
        default: break;
    }
    return std::nullopt;
}

// Carries out one input, whether it came from a key or a button. Only a second Back on the sign-in
// screen or a successful submit gives a result.
std::optional<LoginGateResult> LoginScreen::apply_input(Input input, FrameTime now) {
    switch (input) {
        case Input::Back:
            switch (form_.screen) {
                case GateScreen::SignIn:
                    // The first Back arms and the second quits. From ResetCode it takes four: to
                    // ResetRequest, to SignIn, arm, quit.
                    if (form_.escape_armed) return LoginGateResult{LoginGateResult::Quit{}};
                    form_.escape_armed = true;
                    status_ = login_screen_instruction(GateScreen::SignIn);
                    break;
                case GateScreen::CreateAccount:
                case GateScreen::ResetRequest: change_screen(GateScreen::SignIn); break;
                case GateScreen::ResetCode: change_screen(GateScreen::ResetRequest); break;
            }
            return std::nullopt;
        case Input::FocusNext: form_.focus_next(); return std::nullopt;
        case Input::FocusPrevious: form_.focus_previous(); return std::nullopt;
        case Input::Confirm: return confirm();
        case Input::SubmitShortcut:
            // The unanswered sign-up may have created the account, so the shortcut leads to
            // signing in rather than sending the sign-up again.
            if (signup_outcome_unknown(form_)) {
                form_.set_screen(GateScreen::SignIn);
                status_ = login_screen_instruction(GateScreen::SignIn);
                return std::nullopt;
            }
            if (form_.primary_enabled()) return submit();
            return std::nullopt;
        case Input::TogglePassword:
            if (form_.screen != GateScreen::ResetRequest) form_.show_password = !form_.show_password;
            return std::nullopt;
        case Input::EraseBackward: form_.erase_backward(); return std::nullopt;
        case Input::EraseForward: form_.erase_forward(); return std::nullopt;
        case Input::CaretLeft: form_.caret_left(); return std::nullopt;
        case Input::CaretRight: form_.caret_right(); return std::nullopt;
        case Input::CaretHome: form_.caret_home(); return std::nullopt;
        case Input::CaretEnd: form_.caret_end(); return std::nullopt;
        case Input::Browser: start_browser_sign_in(now); return std::nullopt;
        case Input::Suggestion1: pick_suggestion(1); return std::nullopt;
        case Input::Suggestion2: pick_suggestion(2); return std::nullopt;
        case Input::Suggestion3: pick_suggestion(3); return std::nullopt;
    }
    return std::nullopt;
}

// On a field, confirming moves on to the next field, and submits only when no field follows and
// the form is ready. On an action it carries out that action.
std::optional<LoginGateResult> LoginScreen::confirm() {
    FocusTarget focus = form_.focus();
    if (focus.is_field()) {
        if (form_.advance_field_or_submit()) return submit();
        return std::nullopt;
    }
    switch (*focus.action()) {
        case GateAction::ResetPassword:
        case GateAction::HaveCode:
        case GateAction::GoSignIn:
        case GateAction::GoCreateAccount:
            // The cast relies on both enums using the same numbers: GoSignIn and SignIn are both
            // 2. Renumbering one of them alone would open the wrong screen.
            change_screen(static_cast<GateScreen>(static_cast<std::uint8_t>(*focus.action())));
            return std::nullopt;
        case GateAction::Submit:
            if (form_.primary_enabled()) return submit();
            return std::nullopt;
        // Calls set_screen directly, which clears the error that offered the retry but leaves the
        // status line as it is.
        case GateAction::RetrySignup: form_.set_screen(GateScreen::CreateAccount); return std::nullopt;
    }
    return std::nullopt;
}

// The answer comes back from the call itself, not through the worker channel. Without an outcome
// the screen stays open, with the form and status as the result handling left them.
std::optional<LoginGateResult> LoginScreen::submit() {
    SignInRecorder recorder{token_store_, &services_->env, services_->report};
    auto outcome = apply_native_login_submit_result(form_, status_, submit_native_login_form(api_, form_, recorder));
    if (!outcome) return std::nullopt;
    return LoginGateResult{LoginGateResult::SignedIn{std::move(*outcome), form_.controller_mode}};
}

// Sets up the wait before the worker starts, so the worker's result finds a wait with its own
// state. If no handoff can be made, the form stays usable and the status line tells why.
void LoginScreen::start_browser_sign_in(FrameTime now) {
    auto handoff = auth::open_login_gate_handoff(config_.website_links, page_of(form_.screen), now.wall);
    if (!handoff) {
        status_ = handoff.error().message();
        return;
    }
    // Copied first, because the handoff is moved into the wait before the worker needs both texts.
    std::string state = handoff->attempt.state;
    std::string url = handoff->url;
    start_browser_wait(form_, tracker_, inbox_, std::move(*handoff), now.steady);
    auth::spawn_browser_open_worker(worker_sender_, std::move(state), std::move(url), services_->browser);
    status_.clear();
}

// `number` counts from 1. With two suggestions on offer, 3 does nothing.
void LoginScreen::pick_suggestion(std::size_t number) {
    const auto& availability = form_.callsign_availability;
    const bool offered = form_.focus() == GateField::Callsign &&
                         availability.kind == CallsignAvailabilityState::Kind::Taken &&
                         availability.suggestions.size() >= number;
    if (!offered) return;
    // This copy must come before the next line, which clears the list that holds the suggestion.
    form_.callsign = availability.suggestions[number - 1];
    form_.callsign_availability = {};
    // The digit key also sends a text event. Without this flag, picking suggestion 2 would go on
    // to type "2" into the callsign.
    form_.swallow_next_text = true;
}

// Handles input while a browser sign-in is pending. Whatever is not a button or a first key press,
// text included, is dropped, so the form underneath keeps its values.
void LoginScreen::handle_wait_input(const platform::WindowEvent& event, std::optional<ControllerButton> pressed) {
    if (pressed) {
        form_.controller_mode = true;
        switch (*pressed) {
            case ControllerButton::B: cancel_wait(wait_cancelled_by_controller); return;
            case ControllerButton::A:
            case ControllerButton::Y:
            case ControllerButton::Start:
            case ControllerButton::DPadUp:
            case ControllerButton::DPadDown: form_.escape_armed = false; return;
            default: return;
        }
    }
    const auto* key = std::get_if<platform::KeyDown>(&event);
    if (key == nullptr || key->repeat) return;
    form_.controller_mode = false;
    if (key->key != keys::escape) form_.escape_armed = false;
    if (!key->key) return;
    BrowserWait& wait = *form_.browser_wait;
    switch (*key->key) {
        case keys::escape: cancel_wait(wait_cancelled); return;
        case 'c': {
            // A missing clipboard service counts as a failed copy, so the player still gets a
            // notice.
            const bool copied = services_->set_clipboard && services_->set_clipboard(wait.url);
            wait.notice = copied ? "Link copied."
                                 : "Could not copy the link. Select the browser link again and try once more.";
            return;
        }
        case keys::return_key:
            // Return retries only after an error, so it cannot open the page a second time while
            // no failure is known. The retry keeps the same state and address, so its result still
            // matches this wait.
            if (!wait.open_error) return;
            wait.open_error.reset();
            wait.notice = "Trying your browser again\xE2\x80\xA6";
            auth::spawn_browser_open_worker(worker_sender_, wait.attempt.state, wait.url, services_->browser);
            return;
        default: return;
    }
}

// Uses cancel_browser_wait rather than a plain reset, so the attempt's state is remembered as
// abandoned. This ends the wait object, so callers must not touch a reference to it afterwards.
void LoginScreen::cancel_wait(std::string_view status) {
    form_.cancel_browser_wait();
    tracker_ = {};
    status_ = status;
    inbox_.remove_handoff_file();
}

// Keeps the screen and its instruction in step, since set_screen changes only the form and the
// status line belongs to this class.
void LoginScreen::change_screen(GateScreen screen) {
    form_.set_screen(screen);
    status_ = login_screen_instruction(screen);
}

// Draws the form first, so the wait panel lies on top of it. The first failed drawing step ends
// the frame's drawing and is returned.
canvas::Result LoginScreen::draw(canvas::Canvas& canvas, FrameTime now) const {
    const auto blocks = gate_ui::login_blocks(form_, status_);
    if (auto drawn = gate_ui::draw_gate_blocks(canvas, blocks, services_->layout, now.wall); !drawn) return drawn;
    if (!form_.browser_wait) return {};
    const BrowserWait& wait = *form_.browser_wait;
    const BrowserCountdown countdown = browser_wait_countdown(wait, now.wall);
    return gate_ui::draw_browser_wait_overlay(canvas, services_->layout, countdown.label, countdown.fraction,
                                              wait.open_error, wait.notice, now.wall);
}

}  // namespace zorv_client::gates
