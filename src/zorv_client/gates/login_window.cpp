/*
 * Carries one login run from a saved form to its result. It builds a LoginScreen, then repeats
 * frames until begin_frame or handle_event yields an outcome, or until starting or drawing fails.
 * The window_shown reference tells the caller whether the window has been shown.
 */
#include "zorv_client/gates/login_window.hpp"

#include <chrono>
#include <thread>
#include <utility>

#include "zorv_client/platform/sdl_events.hpp"

namespace zorv_client::gates {

LoginGateResult run_native_login_gate_in_runtime(const AccountGateConfig& config, platform::GameWindow& window,
                                                 input::InputDevices& devices, GateRuntimeState& runtime,
                                                 auth::RefreshTokenStore* token_store, bool& window_shown,
                                                 const GateServices& services) {
    // Leaves login_form empty, so a saved form is used once and a later run gets the default form
    // unless another one is stored.
    std::optional<GateState> form = std::exchange(runtime.login_form, std::nullopt);
    auto screen = LoginScreen::start(config, std::move(form), token_store, services, FrameTime::now());
    if (!screen) return LoginGateResult{LoginGateResult::Failed{std::move(screen.error())}};
    for (;;) {
        if (!window_shown) {
            window.show();
            window_shown = true;
        }
        if (auto ended = screen->begin_frame(runtime, FrameTime::now())) return std::move(*ended);
        while (auto event = platform::poll_window_event()) {
            auto pressed = devices.handle_gate_event(*event);
            // An outcome returns at once: later events stay unpolled and this frame is not drawn.
            if (auto ended = screen->handle_event(*event, pressed, FrameTime::now())) return std::move(*ended);
        }
        if (auto drawn = screen->draw(window.canvas(), FrameTime::now()); !drawn) {
            return LoginGateResult{LoginGateResult::Failed{GateClientError::sdl(drawn.error())}};
        }
        window.present();
        if (services.on_frame) services.on_frame(WindowFrame{window, "login", window_shown});
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
}

}  // namespace zorv_client::gates
