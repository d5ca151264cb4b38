/*
 * Takes a player from launch to an authenticated session, a quit or an error. run_signin_step
 * either turns a supplied access token into a session without opening a window, or picks a first
 * stage and hands it to run_account_gate_runtime. That function keeps one window open and moves
 * between resuming, signing in and the account gate, with GateRuntimeState carrying the login form
 * and unfinished renewals across them. A renewal runs in a worker and answers through a channel,
 * which the resume stage polls once per pass so that the window keeps handling events.
 */
#include "zorv_client/gates/account_window.hpp"

#include <thread>
#include <utility>

#include "zorv_client/auth/signin_session.hpp"
#include "zorv_client/auth/signin_workers.hpp"
#include "zorv_client/common/render_target.hpp"
#include "zorv_client/common/text_util.hpp"
#include "zorv_client/gates/login_window.hpp"
#include "zorv_client/platform/sdl_events.hpp"
#include "zorv_client/platform/text_entry.hpp"
#include "zorv_client/platform/video.hpp"
#include "zorv_client/platform/window_sizing.hpp"

namespace zorv_client::gates {

namespace {

namespace keys = platform::keys;
using Clock = std::chrono::steady_clock;

// Counted from ResumeGate::started_at. An answer after 200 ms leaves the resume screen undrawn;
// one after 400 ms means the screen has been up since the first pass at or past 300 ms.
constexpr std::chrono::milliseconds resume_draw_delay{300};
// Sleeping 16 ms after each pass caps the loops at about 62 passes a second, since drawing and
// event handling add to the pause.
constexpr std::chrono::milliseconds frame_pause{16};

// The callback is optional, so an unset on_frame makes this a no-op. The shown flag lets it tell a
// visible frame from a pass made while the window is still hidden.
void tell(const GateServices& services, platform::GameWindow& window, std::string_view stage, bool shown) {
    if (services.on_frame) services.on_frame(WindowFrame{window, stage, shown});
}

// The resume screen's decision on one event.
enum class ResumeChoice : std::uint8_t { None, Quit, UseAnotherAccount };

// A quit request is tested first and so wins over a controller button that came with the same
// event. Key repeats and keys without a value are ignored, so holding Escape counts as one press.
ResumeChoice resume_choice(const platform::WindowEvent& event, std::optional<platform::ControllerButton> pressed) {
    if (platform::is_quit_request(event)) return ResumeChoice::Quit;
    if (pressed == platform::ControllerButton::B) return ResumeChoice::UseAnotherAccount;
    const auto* key = std::get_if<platform::KeyDown>(&event);
    if (key == nullptr || key->repeat || !key->key) return ResumeChoice::None;
    if (*key->key == 'q') return ResumeChoice::Quit;
    if (*key->key == keys::escape) return ResumeChoice::UseAnotherAccount;
    return ResumeChoice::None;
}

// The window and what its screens borrow.
struct AccountWindow {
    // Member order matters: destruction runs from the bottom up, so devices goes before the
    // library it was built on, and the window goes before the video system that opened it.
    platform::VideoSystem video;
    std::unique_ptr<platform::GameWindow> window;
    std::unique_ptr<platform::GameDeviceLibrary> devices_library;
    std::unique_ptr<input::InputDevices> devices;
};

// Any failing step returns its SDL error, and what was already opened is released by its owner on
// the way out. The window is not shown here; the caller decides when it appears.
std::expected<AccountWindow, GateClientError> open_account_window(const GateServices& services) {
    auto video = platform::VideoSystem::start();
    if (!video) return std::unexpected(GateClientError::sdl(video.error()));
    const canvas::Size size = render_target::default_windowed_box(video->display_usable_bounds());
    auto window = platform::open_game_window(*video, "ZORV Account", size, true, true);
    if (!window) return std::unexpected(GateClientError::sdl(window.error()));
    // The logical size follows the active layout target, while the real window size above follows
    // the usable display area, so drawing coordinates do not depend on the size of the desktop.
    const auto target = render_target::RenderTarget::from_index(services.layout.active_target_index);
    if (auto logical = (*window)->set_logical_size({target.logical_width(), target.logical_height()}); !logical) {
        return std::unexpected(GateClientError::sdl(logical.error()));
    }
    platform::start_text_input();
    // The devices start as null because they are built on the library this struct owns. Returning
    // the struct moves the pointers but not the objects behind them, so that reference stays
    // valid.
    AccountWindow opened{std::move(*video), std::move(*window), platform::make_sdl_game_device_library(), nullptr};
    opened.devices = std::make_unique<input::InputDevices>(*opened.devices_library, services.env);
    return opened;
}

}  // namespace

// The worker takes the token and the sending end, while the returned entry keeps the receiving
// end. The receiver is held by shared pointer, so the gate can later be moved to the late
// refreshes without disturbing it. The caller's time becomes the start of the resume delay.
GateEntry spawn_startup_refresh(const AccountGateConfig& config, const gate_memory::GateMemory& memory,
                                std::string refresh_token, Clock::time_point now) {
    auto [sender, receiver] = auth::make_channel<auth::RefreshOutcome>();
    auth::spawn_refresh_worker(gate_account_api(config), std::move(refresh_token), std::move(sender));
    return GateEntry{GateEntry::Resume{ResumeGate{memory.last_email, memory.last_callsign, now,
                                                  std::make_shared<SharedRefreshReceiver>(std::move(receiver))}}};
}

// An empty result means the worker has not answered yet. Otherwise exactly one of outcome and
// login_form is set, and the caller must leave the resume stage, because the single answer has
// been taken from the channel.
ResumePoll poll_resume(const ResumeGate& gate, auth::RefreshTokenStore* token_store, const ReportLine& report) {
    std::unique_lock lock(gate.receiver->mutex);
    auto polled = gate.receiver->receiver.try_receive();
    if (std::holds_alternative<auth::ChannelEmpty>(polled)) return {};
    ResumePoll poll;
    // The sender went away without an answer. The player gets a plain login form with the
    // remembered e-mail instead of waiting forever.
    if (std::holds_alternative<auth::ChannelClosed>(polled)) {
        GateState form;
        form.email = gate.email;
        poll.login_form = std::move(form);
        return poll;
    }
    // Taking the answer and applying it, with the token store at hand, both happen under the
    // receiver's lock. The lock is released before the result is sorted and a transient failure is
    // reported.
    auto applied = apply_refresh_outcome(std::move(std::get<auth::RefreshOutcome>(polled)), token_store, gate.email,
                                         gate.callsign, report);
    lock.unlock();
    if (auto* signed_in = std::get_if<AppliedRefreshOutcome::Authenticated>(&applied.value)) {
        poll.outcome = std::move(signed_in->outcome);
    } else if (std::holds_alternative<AppliedRefreshOutcome::TerminalRejection>(applied.value)) {
        poll.login_form = expired_refresh_login_form(gate.email);
    } else {
        if (report) {
            report("native_refresh_token_startup=transient detail=" +
                   std::get<AppliedRefreshOutcome::Transient>(applied.value).message);
        }
        poll.login_form = transient_refresh_login_form(gate.email);
    }
    return poll;
}

// Expects a window that is already shown, as it reports every frame as visible. It returns when
// the gate ends itself, either at the start of a frame or on an event, or when entering or drawing
// fails.
AccountGateResult run_native_account_gate_in_runtime(const AccountGateConfig& config, const GateAuthOutcome& outcome,
                                                     bool returning_after_sign_out, bool controller_hints,
                                                     platform::GameWindow& window, input::InputDevices& devices,
                                                     GateRuntimeState& runtime, auth::RefreshTokenStore* token_store,
                                                     const GateServices& services) {
    auto gate = AccountGate::enter(config, outcome, returning_after_sign_out, controller_hints, token_store, services,
                                   FrameTime::now());
    if (!gate) return std::unexpected(std::move(gate.error()));
    for (;;) {
        if (auto ended = gate->begin_frame(runtime, FrameTime::now())) return std::move(*ended);
        while (auto event = platform::poll_window_event()) {
            // The devices see each event first, because the button press they derive from it is
            // handed to the gate together with the raw event.
            auto pressed = devices.handle_gate_event(*event);
            if (auto ended = gate->handle_event(*event, pressed, FrameTime::now())) return std::move(*ended);
        }
        if (auto drawn = gate->draw(window.canvas(), FrameTime::now()); !drawn) {
            return std::unexpected(GateClientError::sdl(drawn.error()));
        }
        window.present();
        // The handoff card takes precedence over the form's view, so a management view still set
        // beneath it is reported as "handoff".
        const std::string_view stage = gate->showing_handoff_card()                       ? "handoff"
                                       : gate->form().view == NativeAccountView::Ready ? "ready"
                                                                                        : "manage";
        tell(services, window, stage, true);
        std::this_thread::sleep_for(frame_pause);
    }
}

// Returns the outcome to play with, nullopt when the player quits, or an error. Resume is only
// ever the first stage; after it the loop alternates between SignedOut and Authenticated until one
// of them returns.
AccountWindowResult run_account_gate_runtime(const AccountGateConfig& config, auth::RefreshTokenStore* token_store,
                                             GateEntry entry, const GateServices& services) {
    auto opened = open_account_window(services);
    if (!opened) return std::unexpected(std::move(opened.error()));
    platform::GameWindow& window = *opened->window;
    input::InputDevices& devices = *opened->devices;

    GateRuntimeState runtime;
    bool returning_after_sign_out = false;
    bool controller_hints = false;
    bool shown = false;
    // Safe to call on every pass: the window is shown once, and the flag also feeds the login gate
    // and the frame callback.
    auto show = [&] {
        if (!shown) window.show();
        shown = true;
    };
    std::variant<GateEntry::Resume, GateEntry::SignedOut, GateEntry::Authenticated> stage = std::move(entry.value);

    for (;;) {
        // Runs at the start of every pass, so a renewal abandoned on the resume screen is still
        // dealt with after the player has moved on.
        drain_late_refreshes(runtime, token_store, services.report);

        if (auto* resume = std::get_if<GateEntry::Resume>(&stage)) {
            ResumePoll poll = poll_resume(resume->gate, token_store, services.report);
            if (poll.outcome) {
                stage = GateEntry::Authenticated{std::move(*poll.outcome)};
                continue;
            }
            if (poll.login_form) {
                // The form travels through the runtime, as the SignedOut stage itself carries
                // nothing.
                runtime.login_form = std::move(poll.login_form);
                stage = GateEntry::SignedOut{};
                continue;
            }
            ResumeChoice choice = ResumeChoice::None;
            // Stops at the first event that decides something; later events stay queued for the
            // next screen.
            while (choice == ResumeChoice::None) {
                auto event = platform::poll_window_event();
                if (!event) break;
                choice = resume_choice(*event, devices.handle_gate_event(*event));
            }
            if (choice == ResumeChoice::Quit) return std::nullopt;
            if (choice == ResumeChoice::UseAnotherAccount) {
                // The worker cannot be called back, so its gate is kept for drain_late_refreshes
                // rather than dropped. The stage is replaced straight after, since its gate has
                // been moved from.
                runtime.late_refreshes.push_back(std::move(resume->gate));
                stage = GateEntry::SignedOut{};
                continue;
            }
            // A renewal that answers quickly never shows the window.
            if (Clock::now() - resume->gate.started_at >= resume_draw_delay) {
                show();
                const auto blocks = gate_ui::resume_blocks(resume->gate.callsign);
                if (auto drawn = gate_ui::draw_gate_blocks(window.canvas(), blocks, services.layout); !drawn) {
                    return std::unexpected(GateClientError::sdl(drawn.error()));
                }
                window.present();
            }
            tell(services, window, "resume", shown);
            std::this_thread::sleep_for(frame_pause);
            continue;
        }

        if (std::holds_alternative<GateEntry::SignedOut>(stage)) {
            LoginGateResult login =
                run_native_login_gate_in_runtime(config, window, devices, runtime, token_store, shown, services);
            if (auto* signed_in = std::get_if<LoginGateResult::SignedIn>(&login.value)) {
                // Only an interactive sign-in sets this; a resumed session enters the account gate
                // with controller hints off.
                controller_hints = signed_in->controller_mode;
                stage = GateEntry::Authenticated{std::move(signed_in->outcome)};
                continue;
            }
            if (auto* failed = std::get_if<LoginGateResult::Failed>(&login.value)) {
                return std::unexpected(std::move(failed->error));
            }
            return std::nullopt;
        }

        // This refers into the stage, so the stage must not be reassigned until the account gate
        // has returned.
        const GateAuthOutcome& outcome = std::get<GateEntry::Authenticated>(stage).outcome;
        // A quick renewal arrives here with the window still hidden.
        show();
        AccountGateResult gate = run_native_account_gate_in_runtime(
            config, outcome, returning_after_sign_out, controller_hints, window, devices, runtime, token_store, services);
        if (!gate) return std::unexpected(std::move(gate.error()));
        if (auto* play = std::get_if<AccountGateExit::Play>(&gate->value)) return std::move(play->outcome);
        if (std::holds_alternative<AccountGateExit::Quit>(gate->value)) return std::nullopt;

        // Reached when the gate ends in neither play nor quit. The stored token is cleared so that
        // the next launch does not resume this account; a failed clear is reported and the player
        // still returns to sign-in.
        std::string line = "native_account_signout=";
        if (token_store == nullptr) {
            line += "no local credential store configured";
        } else if (auto cleared = token_store->clear_refresh_token(); cleared) {
            line += "local credential cleared";
        } else {
            line += "local credential clear failed: " + cleared.error().message();
        }
        if (services.report) services.report(line);
        returning_after_sign_out = true;
        // Drops a form left by an earlier failed renewal, so its contents do not reappear after
        // signing out.
        runtime.login_form.reset();
        stage = GateEntry::SignedOut{};
    }
}

// The identity and the stored token are read first on both paths, so a bad identity fails the step
// even when an access token was supplied. A supplied token takes precedence over the stored one.
std::expected<SignInStepResult, GateClientError> run_signin_step(const AccountGateConfig& config,
                                                                 std::optional<std::string> supplied_access_token,
                                                                 const KeychainAccess& keychain,
                                                                 const GateServices& services) {
    auto identity = auth::NativeTokenStorageAppIdentity::from_environment(services.env);
    if (!identity) return std::unexpected(GateClientError::account(identity.error()));
    auth::MacosKeychainRefreshTokenStore store(std::move(*identity), keychain.runner, keychain.security_program);
    std::optional<std::string> stored = auth::load_native_refresh_token(store, services.report);

    SignInStepResult result;
    const bool supplied = supplied_access_token.has_value();
    if (supplied) {
        // The session is built from the token before the next line moves it away.
        result.session = auth::local_access_token_session(*supplied_access_token);
        result.access_token = std::move(supplied_access_token);
    } else {
        const gate_memory::GateMemory memory = gate_memory::load(services.env);
        // With a stored token the window starts by resuming, with the remembered e-mail and
        // callsign; without one it goes straight to sign-in.
        GateEntry entry = stored ? spawn_startup_refresh(config, memory, std::move(*stored), Clock::now())
                                 : GateEntry{GateEntry::SignedOut{}};
        auto ended = run_account_gate_runtime(config, &store, std::move(entry), services);
        if (!ended) return std::unexpected(std::move(ended.error()));
        if (!*ended) {
            // A quit returns with no session or token and skips the status report below.
            result.quit = true;
            return result;
        }
        // The access token is copied out before the session that holds it is moved.
        result.access_token = (*ended)->session.access_token;
        result.session = std::move((*ended)->session);
    }
    if (services.report) {
        // Only yes-or-no facts are passed on, so the token itself stays out of the report.
        services.report(
            auth::format_client_auth_status(result.access_token.has_value(), supplied, result.session.has_value()));
    }
    return result;
}

}  // namespace zorv_client::gates

namespace zorv_client::gate_ui {

// A callsign of only spaces counts as missing and gives "Signing you in."; "Nova" gives "Signing
// you in as Nova." Trimming serves the test alone, and the callsign is shown as given.
std::vector<GateBlock> resume_blocks(std::string_view callsign) {
    Section section;
    section.heading = "ESC  USE ANOTHER ACCOUNT";
    section.hint = "QUIT (Q)";
    section.hint_lit = true;
    std::string body = trim_whitespace(callsign).empty() ? std::string("Signing you in.")
                                                         : "Signing you in as " + std::string(callsign) + ".";
    return {Title{"Skarnveil"}, Heading{"Resuming"}, Body{std::move(body)}, Activity{}, std::move(section)};
}

}  // namespace zorv_client::gate_ui
