// The in-game menu: a main menu (resolution, window mode, quit), a page for
// each display setting, a quit confirmation, and a keep-or-revert prompt that
// undoes a display change after 15 seconds unless the player keeps it.
//
// The menu knows nothing of the window. It raises requests (change the render
// target or the window mode, store a setting, quit) that the frame loop's menu
// step carries out, reporting the outcome back through the *_done operations.
// The input devices move it with open/back/activate/move_*/choose_*/
// decline_quit/confirm_quit and hand the quit request over to the input state
// with take_quit_request; the HUD draws the read-only overlay().
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <variant>

#include "zorv_client/common/render_target.hpp"
#include "zorv_client/common/window_mode.hpp"

namespace zorv_client::game_menu {

using render_target::RenderTarget;
using Instant = std::chrono::steady_clock::time_point;

// How long an unanswered keep-or-revert prompt waits before it reverts.
inline constexpr std::chrono::seconds keep_or_revert_timeout{15};

enum class MenuState : std::uint8_t {
    closed = 0,
    main_menu = 1,
    quit_confirmation = 2,
    resolution_page = 3,
    window_mode_page = 4,
    resolution_change_requested = 5,
    window_mode_change_requested = 6,
    resolution_prompt = 7,
    window_mode_prompt = 8,
    resolution_revert_requested = 9,
    window_mode_revert_requested = 10,
};

// Main menu items.
inline constexpr std::uint8_t item_resolution = 0;
inline constexpr std::uint8_t item_window_mode = 1;
inline constexpr std::uint8_t item_quit = 2;
// Quit confirmation answers.
inline constexpr std::uint8_t answer_no = 0;
inline constexpr std::uint8_t answer_yes = 1;

// What the HUD shows for the menu; one alternative per page.
struct ClosedView {
    friend bool operator==(const ClosedView&, const ClosedView&) = default;
};
struct MainMenuView {
    std::uint8_t selection = 0;  // item_resolution, item_window_mode, item_quit
    friend bool operator==(const MainMenuView&, const MainMenuView&) = default;
};
struct QuitConfirmationView {
    std::uint8_t selection = 0;  // answer_no, answer_yes
    friend bool operator==(const QuitConfirmationView&, const QuitConfirmationView&) = default;
};
struct ResolutionPageView {
    RenderTarget selected;
    RenderTarget shown;  // marked as the current one
    friend bool operator==(const ResolutionPageView&, const ResolutionPageView&) = default;
};
struct WindowModePageView {
    WindowMode selected = WindowMode::windowed;
    WindowMode shown = WindowMode::windowed;
    friend bool operator==(const WindowModePageView&, const WindowModePageView&) = default;
};
struct ResolutionPromptView {
    RenderTarget selected;  // the new target
    RenderTarget previous;
    bool revert_chosen = false;
    std::uint64_t seconds_left = 0;
    friend bool operator==(const ResolutionPromptView&, const ResolutionPromptView&) = default;
};
struct WindowModePromptView {
    WindowMode selected = WindowMode::windowed;  // the new mode
    WindowMode previous = WindowMode::windowed;
    bool revert_chosen = false;
    std::uint64_t seconds_left = 0;
    friend bool operator==(const WindowModePromptView&, const WindowModePromptView&) = default;
};

using GameMenuOverlay = std::variant<ClosedView, MainMenuView, QuitConfirmationView, ResolutionPageView,
                                     WindowModePageView, ResolutionPromptView, WindowModePromptView>;

struct GameMenu {
    MenuState state = MenuState::closed;
    // Main menu: the item; quit confirmation: the answer; resolution page: a
    // render target index; window-mode page: a WindowMode value.
    std::uint8_t selection = 0;
    // The value in force before the pending change; what a revert restores.
    std::uint8_t previous = 0;
    // On a prompt: false while KEEP is highlighted, true for REVERT.
    bool revert_chosen = false;
    Instant deadline{};
    std::optional<RenderTarget> target_change;
    RenderTarget target_fallback;
    std::optional<WindowMode> window_mode_change;
    std::optional<RenderTarget> target_to_store;
    RenderTarget applied_target;
    std::optional<WindowMode> window_mode_to_store;
    WindowMode applied_window_mode = WindowMode::windowed;
    bool quit_requested = false;

    bool is_open() const { return state != MenuState::closed; }
    // States 0 to 4: no change is pending and no prompt is showing.
    bool is_settled() const;

    // Input operations.
    void open(RenderTarget active_target);
    void back();
    void activate();
    void move_up();
    void move_down();
    void choose_first();   // NO / KEEP
    void choose_second();  // YES / REVERT
    void decline_quit();
    void confirm_quit();
    // Takes the quit request (clearing it) for the input state.
    bool take_quit_request();

    // Reverts an unanswered prompt once its deadline has come.
    void tick(Instant now);
    GameMenuOverlay overlay(Instant now) const;

    // The frame loop's menu step reports the outcome of a request here.
    // `in_use` is the render target in use after the change (the fallback
    // when the change failed).
    void target_change_done(RenderTarget in_use, Instant now);
    // `in_force` is the window mode after the transition.
    void window_mode_change_done(WindowMode in_force, Instant now);
    // The window is (or is not) full-screen now; followed while settled.
    void observe_window_mode(WindowMode in_force);

private:
    void revert();
    void to_main_menu(std::uint8_t item);
};

}  // namespace zorv_client::game_menu
