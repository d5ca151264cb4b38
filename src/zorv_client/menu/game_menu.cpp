/*
 * Runs the menu as a state machine in which input moves `state` and `selection`, and display
 * changes are raised as requests for the caller to carry out. Activating a new value on a settings
 * page fills `target_change` or `window_mode_change` and waits in a requested state, where back,
 * activate and the move and choose operations do nothing. The matching `*_done` call then opens a
 * keep-or-revert prompt if the value took hold, or returns to the page if it did not. Keeping
 * raises a store request, while reverting raises a second change request that ends on the page
 * without another prompt. `selection` is shared by all pages, so its meaning changes with `state`
 * and the two must be set together.
 */
#include "zorv_client/menu/game_menu.hpp"

namespace zorv_client::game_menu {
namespace {

std::uint8_t mode_value(WindowMode mode) { return static_cast<std::uint8_t>(mode); }
// Any non-zero value gives fullscreen, so a stray selection still maps to a valid mode.
WindowMode mode_from(std::uint8_t value) { return value == 0 ? WindowMode::windowed : WindowMode::fullscreen; }
RenderTarget target_from(std::uint8_t value) { return RenderTarget::from_index(value); }

bool is_prompt(MenuState s) { return s == MenuState::resolution_prompt || s == MenuState::window_mode_prompt; }

}  // namespace

// Relies on the numeric order of MenuState: a new state that waits on a request or a prompt must
// be numbered above 4.
bool GameMenu::is_settled() const { return static_cast<std::uint8_t>(state) <= 4; }

void GameMenu::to_main_menu(std::uint8_t item) {
    state = MenuState::main_menu;
    selection = item;
}

// Only the render target is passed in; the window mode needs no argument because
// `observe_window_mode` keeps following it while the menu is closed.
void GameMenu::open(RenderTarget active_target) {
    applied_target = active_target;
    to_main_menu(item_resolution);
}

// Restores nothing itself: it raises a request for the previous value, and the applied value stays
// as it is until the `*_done` call. Outside the two prompts it does nothing.
void GameMenu::revert() {
    if (state == MenuState::resolution_prompt) {
        target_change = target_from(previous);
        // `applied_target` is the target being undone here, so it can't serve as the fallback the
        // way it does in `activate`.
        target_fallback = RenderTarget::classic_640();
        state = MenuState::resolution_revert_requested;
        selection = previous;
    } else if (state == MenuState::window_mode_prompt) {
        window_mode_change = mode_from(previous);
        state = MenuState::window_mode_revert_requested;
        selection = previous;
    }
}

// Each page returns to the main menu with its own item highlighted, and leaving a prompt this way
// counts as a revert.
void GameMenu::back() {
    switch (state) {
        case MenuState::main_menu: state = MenuState::closed; break;
        case MenuState::quit_confirmation: to_main_menu(item_quit); break;
        case MenuState::resolution_page: to_main_menu(item_resolution); break;
        case MenuState::window_mode_page: to_main_menu(item_window_mode); break;
        case MenuState::resolution_prompt:
        case MenuState::window_mode_prompt: revert(); break;
        default: break;
    }
}

void GameMenu::activate() {
    switch (state) {
        case MenuState::main_menu:
            if (selection == item_resolution) {
                state = MenuState::resolution_page;
                selection = applied_target.index();
            } else if (selection == item_window_mode) {
                state = MenuState::window_mode_page;
                selection = mode_value(applied_window_mode);
            } else {
                state = MenuState::quit_confirmation;
                selection = answer_no;
            }
            break;
        case MenuState::quit_confirmation:
            if (selection == answer_yes) {
                // The state stays on the confirmation; the flag waits for `take_quit_request`.
                quit_requested = true;
            } else {
                to_main_menu(item_quit);
            }
            break;
        case MenuState::resolution_page:
            // Choosing the value already in force raises no request and so no prompt. With index 1
            // applied and 3 selected, the request is for 3, and both the fallback and `previous`
            // are 1.
            if (selection != applied_target.index()) {
                target_change = target_from(selection);
                target_fallback = applied_target;
                previous = applied_target.index();
                state = MenuState::resolution_change_requested;
            }
            break;
        case MenuState::window_mode_page:
            if (selection != mode_value(applied_window_mode)) {
                window_mode_change = mode_from(selection);
                previous = mode_value(applied_window_mode);
                state = MenuState::window_mode_change_requested;
            }
            break;
        case MenuState::resolution_prompt:
            if (revert_chosen) {
                revert();
            } else {
                // Storing waits for this answer, so a reverted change is not stored. `selection`
                // still holds the new index because moving on a prompt flips only `revert_chosen`.
                target_to_store = target_from(selection);
                applied_target = target_from(selection);
                state = MenuState::resolution_page;
            }
            break;
        case MenuState::window_mode_prompt:
            if (revert_chosen) {
                revert();
            } else {
                window_mode_to_store = mode_from(selection);
                applied_window_mode = mode_from(selection);
                state = MenuState::window_mode_page;
            }
            break;
        default: break;
    }
}

void GameMenu::move_up() {
    switch (state) {
        // Stops at the ends without wrapping: 2 goes to 1, 1 to 0, and 0 stays.
        case MenuState::main_menu: selection = selection >= item_quit ? item_window_mode : item_resolution; break;
        case MenuState::quit_confirmation:
        case MenuState::window_mode_page: selection = 0; break;
        case MenuState::resolution_page:
            // The guard keeps the unsigned index from wrapping from 0 to 255.
            if (selection > 0) --selection;
            break;
        case MenuState::resolution_prompt:
        case MenuState::window_mode_prompt: revert_chosen = false; break;
        default: break;
    }
}

void GameMenu::move_down() {
    switch (state) {
        case MenuState::main_menu: selection = selection == item_resolution ? item_window_mode : item_quit; break;
        case MenuState::quit_confirmation:
        case MenuState::window_mode_page: selection = 1; break;
        case MenuState::resolution_page:
            if (selection < RenderTarget::count - 1) ++selection;
            break;
        case MenuState::resolution_prompt:
        case MenuState::window_mode_prompt: revert_chosen = true; break;
        default: break;
    }
}

// Only moves the highlight; `activate` carries out the answer.
void GameMenu::choose_first() {
    if (state == MenuState::quit_confirmation) {
        selection = answer_no;
    } else if (is_prompt(state)) {
        revert_chosen = false;
    }
}

void GameMenu::choose_second() {
    if (state == MenuState::quit_confirmation) {
        selection = answer_yes;
    } else if (is_prompt(state)) {
        revert_chosen = true;
    }
}

void GameMenu::decline_quit() {
    if (state == MenuState::quit_confirmation) to_main_menu(item_quit);
}

void GameMenu::confirm_quit() {
    if (state == MenuState::quit_confirmation) quit_requested = true;
}

bool GameMenu::take_quit_request() {
    bool requested = quit_requested;
    quit_requested = false;
    return requested;
}

// Reverts at the deadline itself, not just after it. The revert leaves the prompt state, so later
// ticks don't raise the request again.
void GameMenu::tick(Instant now) {
    if (is_prompt(state) && now >= deadline) revert();
}

GameMenuOverlay GameMenu::overlay(Instant now) const {
    auto seconds_left = [&]() -> std::uint64_t {
        // Past the deadline the difference would be negative and turn huge in the unsigned result.
        if (now >= deadline) return 0;
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
        constexpr std::int64_t second = 1'000'000'000;
        // Rounds up, so 14.2 s left shows 15 and the last nanosecond still shows 1.
        return static_cast<std::uint64_t>((left + second - 1) / second);
    };
    switch (state) {
        case MenuState::closed: return ClosedView{};
        case MenuState::main_menu: return MainMenuView{selection};
        case MenuState::quit_confirmation: return QuitConfirmationView{selection};
        case MenuState::resolution_page:
        // While a revert is pending, `selection` is already the old target but `applied_target` is
        // still the tried one, which stays marked as current.
        case MenuState::resolution_revert_requested:
            return ResolutionPageView{target_from(selection), applied_target};
        case MenuState::resolution_change_requested:
            return ResolutionPageView{target_from(selection), target_from(previous)};
        case MenuState::window_mode_page:
        case MenuState::window_mode_revert_requested:
            return WindowModePageView{mode_from(selection), applied_window_mode};
        case MenuState::window_mode_change_requested:
            return WindowModePageView{mode_from(selection), mode_from(previous)};
        case MenuState::resolution_prompt:
            return ResolutionPromptView{target_from(selection), target_from(previous), revert_chosen, seconds_left()};
        case MenuState::window_mode_prompt:
            return WindowModePromptView{mode_from(selection), mode_from(previous), revert_chosen, seconds_left()};
    }
    return ClosedView{};
}

void GameMenu::target_change_done(RenderTarget in_use, Instant now) {
    if (state == MenuState::resolution_revert_requested) {
        applied_target = in_use;
        state = MenuState::resolution_page;
        selection = in_use.index();
    } else if (state == MenuState::resolution_change_requested) {
        applied_target = in_use;
        // If 3 was requested but 1 is in use, there is nothing to keep, so the page reopens on 1.
        if (in_use.index() == selection) {
            state = MenuState::resolution_prompt;
            revert_chosen = false;
            // Counted from the completed change, so time spent switching doesn't shorten the
            // player's choice.
            deadline = now + keep_or_revert_timeout;
        } else {
            state = MenuState::resolution_page;
            selection = in_use.index();
        }
    }
}

void GameMenu::window_mode_change_done(WindowMode in_force, Instant now) {
    if (state == MenuState::window_mode_change_requested) {
        applied_window_mode = in_force;
        if (mode_value(in_force) == selection) {
            state = MenuState::window_mode_prompt;
            revert_chosen = false;
            deadline = now + keep_or_revert_timeout;
        } else {
            state = MenuState::window_mode_page;
            selection = mode_value(in_force);
        }
    } else if (state == MenuState::window_mode_revert_requested) {
        applied_window_mode = in_force;
        state = MenuState::window_mode_page;
        selection = mode_value(in_force);
    }
}

void GameMenu::observe_window_mode(WindowMode in_force) {
    // Ignored while a change or prompt is pending, when the `*_done` report decides the applied
    // mode. On the page, the highlight stays where the player left it.
    if (is_settled()) applied_window_mode = in_force;
}

}  // namespace zorv_client::game_menu
