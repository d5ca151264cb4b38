// The frame loop's game-menu step: carries out the menu's requests on the
// display and the player settings file and reports the outcome back.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>

#include "zorv_client/menu/game_menu.hpp"
#include "zorv_client/shell/display.hpp"

namespace zorv_client {

// Once per frame, after the window events and before the network drain.
// `fullscreen_toggle` is the input state's full-screen key request, already
// taken (cleared) by the caller. Store failures are reported on `err`.
void run_game_menu_step(game_menu::GameMenu& menu, Display& display, bool fullscreen_toggle,
                        game_menu::Instant now, const std::optional<std::filesystem::path>& settings_path,
                        std::ostream& err);

}  // namespace zorv_client
