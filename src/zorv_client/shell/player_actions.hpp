// The frame loop's player actions: once per pass, after the network step,
// every one-shot request of the input state is taken and becomes a request
// to the server, a change of the local view, or a notice.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "zorv_client/input/input_state.hpp"
#include "zorv_client/shell/autopilot.hpp"
#include "zorv_client/shell/client_error.hpp"
#include "zorv_client/shell/network_link.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client {

// Camera modes in the order of their numbers.
enum class CameraMode : std::uint8_t { chase = 0, bomb = 1, pov = 2, focus = 3 };

// CHASE -> BOMB -> FOCUS -> POV -> CHASE.
CameraMode next_camera_mode(CameraMode mode);

// The view choices the frame loop keeps between passes.
struct ViewState {
    bool map_shown = true;
    std::uint8_t ready_room_zoom = 1;  // 1..4, without a local aircraft
    std::uint8_t in_flight_zoom = 2;   // 1..4, with one
    CameraMode camera = CameraMode::chase;
};

// Opens a page in the system browser; the error's text on failure.
using BrowserOpener = std::function<std::expected<void, std::string>(std::string_view url)>;

struct PlayerActionsContext {
    // The website account links' base URL; the account page is its
    // "/account/profile/".
    std::string website_base_url;
    BrowserOpener open_browser;
};

// What the pass's diagnostics take from the actions.
struct PlayerActionsOutcome {
    bool performance_overlay_requested = false;
};

// Takes every request of the input state, in the fixed order, and carries it
// out. `link` is null without a network runtime: requests for the server are
// then skipped. A command that cannot be queued ends the run.
std::expected<PlayerActionsOutcome, ClientError> run_player_actions(state::ClientState& state,
                                                                    input::InputState& input, NetworkLink* link,
                                                                    ViewState& view, AutopilotState& autopilot,
                                                                    const PlayerActionsContext& context);

}  // namespace zorv_client
