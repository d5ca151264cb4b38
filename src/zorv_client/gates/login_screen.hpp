// The login screen as a step machine: the loop of the account window calls
// `begin_frame`, hands it every window event, and draws it, once per frame,
// until a step returns the run's result. It owns the form, the status line,
// the account client, the worker channel of browser sign-in and the callsign
// check; submissions block inside `handle_event`.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "zorv_client/auth/native_account_api.hpp"
#include "zorv_client/auth/refresh_token_store.hpp"
#include "zorv_client/auth/signin_workers.hpp"
#include "zorv_client/common/canvas.hpp"
#include "zorv_client/gates/callsign_check.hpp"
#include "zorv_client/gates/gate_callback.hpp"
#include "zorv_client/gates/gate_outcome.hpp"
#include "zorv_client/gates/gate_services.hpp"
#include "zorv_client/gates/gate_state.hpp"
#include "zorv_client/gates/login_submit.hpp"
#include "zorv_client/platform/window_event.hpp"

namespace zorv_client::gates {

inline constexpr std::string_view login_status_at_start = "Saved login is protected by your operating system.";

struct LoginGateResult {
    struct SignedIn {
        GateAuthOutcome outcome;
        // The player last used a game controller.
        bool controller_mode = false;
        friend bool operator==(const SignedIn&, const SignedIn&) = default;
    };
    struct Quit {
        friend bool operator==(const Quit&, const Quit&) = default;
    };
    struct Failed {
        GateClientError error;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    std::variant<SignedIn, Quit, Failed> value;

    friend bool operator==(const LoginGateResult&, const LoginGateResult&) = default;
};

// The status line after a screen change: the screen's instruction.
std::string_view login_screen_instruction(GateScreen screen);

class LoginScreen {
public:
    // Builds the account client (its failure is the account client error),
    // takes `form` or the default one, and starts the callsign worker.
    // `services` and `token_store` must outlive the screen.
    static std::expected<LoginScreen, GateClientError> start(const AccountGateConfig& config,
                                                             std::optional<GateState> form,
                                                             auth::RefreshTokenStore* token_store,
                                                             const GateServices& services, FrameTime now);

    // The frame's steps before its events: late renewals, the callsign
    // check, worker results, the wait's deadline and a browser callback.
    std::optional<LoginGateResult> begin_frame(GateRuntimeState& runtime, FrameTime now);

    // One window event; `pressed` is the controller button the input
    // devices saw in it.
    std::optional<LoginGateResult> handle_event(const platform::WindowEvent& event,
                                                std::optional<platform::ControllerButton> pressed, FrameTime now);

    // The form's blocks and, during a browser wait, its overlay.
    canvas::Result draw(canvas::Canvas& canvas, FrameTime now) const;

    const GateState& form() const { return form_; }
    GateState& form() { return form_; }
    const std::string& status() const { return status_; }
    const CallbackExchangeTracker& callbacks() const { return tracker_; }
    const CallsignAvailabilityController& callsign_check() const { return callsign_; }
    // Where the browser and exchange workers report.
    const auth::GateWorkerSender& worker_sender() const { return worker_sender_; }

private:
    enum class Input : std::uint8_t {
        Back,
        FocusNext,
        FocusPrevious,
        Confirm,
        SubmitShortcut,
        TogglePassword,
        EraseBackward,
        EraseForward,
        CaretLeft,
        CaretRight,
        CaretHome,
        CaretEnd,
        Browser,
        Suggestion1,
        Suggestion2,
        Suggestion3,
    };

    using WorkerChannel = std::pair<auth::GateWorkerSender, auth::GateWorkerReceiver>;

    LoginScreen(const AccountGateConfig& config, auth::NativeAccountApi api, GateState form,
                auth::RefreshTokenStore* token_store, const GateServices& services, FrameTime now);
    LoginScreen(const AccountGateConfig& config, auth::NativeAccountApi api, GateState form,
                auth::RefreshTokenStore* token_store, const GateServices& services, FrameTime now,
                WorkerChannel workers);

    std::optional<LoginGateResult> apply_worker_result(auth::GateWorkerResult result);
    std::optional<Input> key_input(std::int32_t key, std::uint16_t mods) const;
    std::optional<LoginGateResult> apply_input(Input input, FrameTime now);
    std::optional<LoginGateResult> confirm();
    std::optional<LoginGateResult> submit();
    void start_browser_sign_in(FrameTime now);
    void pick_suggestion(std::size_t number);
    void handle_wait_input(const platform::WindowEvent& event, std::optional<platform::ControllerButton> pressed);
    void cancel_wait(std::string_view status);
    void change_screen(GateScreen screen);

    AccountGateConfig config_;
    const GateServices* services_;
    auth::RefreshTokenStore* token_store_;
    auth::NativeAccountApi api_;
    GateState form_;
    std::string status_;
    auth::GateWorkerSender worker_sender_;
    auth::GateWorkerReceiver worker_receiver_;
    CallbackExchangeTracker tracker_;
    CallbackInbox inbox_;
    CallsignAvailabilityController callsign_;
};

}  // namespace zorv_client::gates
