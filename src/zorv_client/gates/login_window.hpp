// The login screen's loop inside the account window: one pass per frame
// polls every pending window event, hands each to the input devices and the
// screen, draws, presents and sleeps 16 ms, until the screen ends the run.
#pragma once

#include "zorv_client/auth/refresh_token_store.hpp"
#include "zorv_client/gates/gate_outcome.hpp"
#include "zorv_client/gates/gate_services.hpp"
#include "zorv_client/gates/login_screen.hpp"
#include "zorv_client/input/input_devices.hpp"
#include "zorv_client/platform/game_window.hpp"

namespace zorv_client::gates {

// Runs the login screen in the account window, starting from the runtime
// state's login form (taken out) or the default form. Shows the window on
// its first frame unless `window_shown` says it is shown already.
LoginGateResult run_native_login_gate_in_runtime(const AccountGateConfig& config, platform::GameWindow& window,
                                                 input::InputDevices& devices, GateRuntimeState& runtime,
                                                 auth::RefreshTokenStore* token_store, bool& window_shown,
                                                 const GateServices& services);

}  // namespace zorv_client::gates
