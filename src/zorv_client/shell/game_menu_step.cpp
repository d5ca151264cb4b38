/*
 * Takes the menu's pending requests, carries them out on the display and tells the menu what came
 * of them, in a fixed order: render target, window mode, the full-screen key, then the settings to
 * store. Each request is an optional that is emptied as it is taken, so it runs once.
 */
#include "zorv_client/shell/game_menu_step.hpp"

#include "zorv_client/common/escaping.hpp"
#include "zorv_client/shell/player_settings.hpp"

namespace zorv_client {

void run_game_menu_step(game_menu::GameMenu& menu, Display& display, bool fullscreen_toggle,
                        game_menu::Instant now, const std::optional<std::filesystem::path>& settings_path,
                        std::ostream& err) {
    menu.tick(now);

    // A loop rather than a single test, so that a request left by target_change_done still runs in
    // this step.
    while (auto target = std::exchange(menu.target_change, std::nullopt)) {
        RenderTarget in_use = display.change_render_target(*target, menu.target_fallback);
        menu.target_change_done(in_use, now);
    }
    while (auto mode = std::exchange(menu.window_mode_change, std::nullopt)) {
        bool fullscreen = display.perform_window_mode_transition(*mode == WindowMode::fullscreen);
        menu.window_mode_change_done(fullscreen ? WindowMode::fullscreen : WindowMode::windowed, now);
    }
    // A pending change or an open prompt drops the full-screen key.
    if (fullscreen_toggle && menu.is_settled()) display.perform_window_mode_transition(!display.is_fullscreen());

    // The settings are loaded first so that storing one field keeps the others.
    if (auto target = std::exchange(menu.target_to_store, std::nullopt)) {
        auto settings = player_settings::load(settings_path);
        settings.render_target = *target;
        if (auto stored = player_settings::store(settings_path, settings); !stored) {
            err << "player_settings_store_failed target=" << target->label()
                << " error=" << escape_controls(stored.error().message()) << '\n';
        }
    }
    // Loads again, so that a target stored just above is kept.
    if (auto mode = std::exchange(menu.window_mode_to_store, std::nullopt)) {
        auto settings = player_settings::load(settings_path);
        settings.window_mode = *mode;
        if (auto stored = player_settings::store(settings_path, settings); !stored) {
            err << "player_settings_store_failed window_mode="
                << (*mode == WindowMode::fullscreen ? "fullscreen" : "windowed")
                << " error=" << escape_controls(stored.error().message()) << '\n';
        }
    }
    // Tells the menu of a switch made by the full-screen key, whose result is not passed on above.
    menu.observe_window_mode(display.is_fullscreen() ? WindowMode::fullscreen : WindowMode::windowed);
}

}  // namespace zorv_client
