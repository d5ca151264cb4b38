/*
 * Turns key, text, controller and joystick events into changes of one shared InputState. Key
 * presses go to the open chat line first, then to the open menu, and only then to the flight keys;
 * controller buttons go to the menu or to the flight controls, while axes and joystick events
 * apply whatever is open. Held inputs are kept as flags and values that follow press and release,
 * whereas one-shot requests are only raised here, never lowered. After the menu has handled a key
 * or button, a quit request it holds is passed on to the state.
 */
#include "zorv_client/input/event_effects.hpp"

#include "zorv_client/common/text_util.hpp"

namespace zorv_client::input {

namespace keys = platform::keys;
using platform::ControllerAxis;
using platform::ControllerButton;

namespace {

// Both the chat line and the key code must be present, as they are dereferenced unchecked;
// apply_key_down tests both before calling.
void edit_chat_line(InputState& state, const platform::KeyDown& key) {
    std::string& line = *state.chat_line;
    // The cursor is a byte index into the line. Clamping it keeps the erase below within the text
    // even if the line has become shorter than the cursor.
    state.chat_cursor = std::min(state.chat_cursor, line.size());
    switch (*key.key) {
        case keys::backspace:
            // Repeats count here, so holding the key goes on deleting. With "abc" and the cursor
            // at 2 the line becomes "ac" and the cursor 1.
            if (state.chat_cursor > 0) {
                line.erase(state.chat_cursor - 1, 1);
                --state.chat_cursor;
            }
            return;
        case keys::return_key: {
            if (key.repeat) return;
            // Copied into its own string before the reset, which destroys the text that `line`
            // refers to.
            std::string trimmed(trim_whitespace(line));
            state.chat_line.reset();
            state.chat_cursor = 0;
            // A line of white space alone closes the chat without submitting. Otherwise the
            // channel is recorded with the text, so a later change of chat_channel does not
            // redirect it.
            if (!trimmed.empty()) {
                state.submitted_chat = std::move(trimmed);
                state.submitted_chat_channel = state.chat_channel;
            }
            return;
        }
        case keys::escape:
            if (key.repeat) return;
            state.chat_line.reset();
            state.chat_cursor = 0;
            return;
        case keys::left:
            // One step for each press; repeats of a held arrow key do not move the cursor.
            if (!key.repeat && state.chat_cursor > 0) --state.chat_cursor;
            return;
        case keys::right:
            if (!key.repeat && state.chat_cursor < line.size()) ++state.chat_cursor;
            return;
        default: return;
    }
}

void drive_menu_with_key(InputState& state, std::int32_t key) {
    game_menu::GameMenu& menu = state.game_menu;
    switch (key) {
        case keys::return_key: menu.activate(); break;
        case keys::escape: menu.back(); break;
        case keys::up: menu.move_up(); break;
        case keys::down: menu.move_down(); break;
        case keys::left: menu.choose_first(); break;
        case keys::right: menu.choose_second(); break;
        case 'n': menu.decline_quit(); break;
        case 'y': menu.confirm_quit(); break;
        default: break;
    }
    // Runs after every key, so a quit request is collected whichever action made it.
    hand_over_quit(state);
}

// Escape (or Start) with the menu closed: close the help, else the
// leaderboard, else open the menu.
void escape_with_menu_closed(InputState& state, render_target::RenderTarget active_target) {
    // One layer for each press: with both open, the first press closes the help and the second the
    // leaderboard.
    if (state.help_open) {
        state.help_open = false;
    } else if (state.leaderboard_open) {
        state.leaderboard_open = false;
    } else {
        state.game_menu.open(active_target);
    }
}

// Mirrors the arrow, Return and Escape keys for the pad. Start goes back like B here, so the
// button that opens the menu also backs out of it.
void drive_menu_with_button(InputState& state, ControllerButton button) {
    game_menu::GameMenu& menu = state.game_menu;
    switch (button) {
        case ControllerButton::A: menu.activate(); break;
        case ControllerButton::B:
        case ControllerButton::Start: menu.back(); break;
        case ControllerButton::DPadUp: menu.move_up(); break;
        case ControllerButton::DPadDown: menu.move_down(); break;
        case ControllerButton::DPadLeft: menu.choose_first(); break;
        case ControllerButton::DPadRight: menu.choose_second(); break;
        default: break;
    }
    hand_over_quit(state);
}

// Left is positive. Negation promotes to int, hence the cast back to 16 bits.
std::int16_t shoulder_yaw(bool turning_left) {
    return turning_left ? digital_axis_command : static_cast<std::int16_t>(-digital_axis_command);
}

// Yaw from the two shoulder buttons: left alone +24, right alone -24, both
// 0, neither absent.
std::optional<std::int16_t> shoulders_yaw(bool left, bool right) {
    // Both held is a command of 0, which is distinct from the absent value given when neither is
    // held.
    if (left && right) return std::int16_t{0};
    if (left) return shoulder_yaw(true);
    if (right) return shoulder_yaw(false);
    return std::nullopt;
}

void press_button(InputState& state, ControllerButton button, render_target::RenderTarget active_target) {
    switch (button) {
        case ControllerButton::A: state.spawn_requested = true; break;
        case ControllerButton::B: state.ready_room_requested = true; break;
        case ControllerButton::X: state.toggle_ignition_once = true; break;
        case ControllerButton::Y: state.load_bomb_requested = true; break;
        case ControllerButton::Back: state.map_toggle_requested = true; break;
        case ControllerButton::Start: escape_with_menu_closed(state, active_target); break;
        case ControllerButton::LeftShoulder:
            state.left_shoulder_held = true;
            // The flag records this shoulder even when the other cancels it, so that
            // release_button can tell what is still held.
            state.device_yaw = state.right_shoulder_held ? std::int16_t{0} : shoulder_yaw(true);
            break;
        case ControllerButton::RightShoulder:
            state.right_shoulder_held = true;
            state.device_yaw = state.left_shoulder_held ? std::int16_t{0} : shoulder_yaw(false);
            break;
        case ControllerButton::DPadUp:
            // A direction sets a flag that lasts until release and also raises a request that the
            // release does not withdraw.
            state.pad_up = true;
            state.previous_side_requested = true;
            break;
        case ControllerButton::DPadDown:
            state.pad_down = true;
            state.next_side_requested = true;
            break;
        case ControllerButton::DPadLeft:
            state.pad_left = true;
            state.previous_field_requested = true;
            break;
        case ControllerButton::DPadRight:
            state.pad_right = true;
            state.next_field_requested = true;
            break;
        default: break;
    }
}

void release_button(InputState& state, ControllerButton button) {
    switch (button) {
        case ControllerButton::LeftShoulder:
            state.left_shoulder_held = false;
            // Falls back to the shoulder still held: with both down the yaw is 0, and letting go
            // of the left one gives -24. With neither held the yaw becomes absent.
            state.device_yaw = state.right_shoulder_held ? std::optional(shoulder_yaw(false)) : std::nullopt;
            break;
        case ControllerButton::RightShoulder:
            state.right_shoulder_held = false;
            state.device_yaw = state.left_shoulder_held ? std::optional(shoulder_yaw(true)) : std::nullopt;
            break;
        case ControllerButton::DPadUp: state.pad_up = false; break;
        case ControllerButton::DPadDown: state.pad_down = false; break;
        case ControllerButton::DPadLeft: state.pad_left = false; break;
        case ControllerButton::DPadRight: state.pad_right = false; break;
        default: break;
    }
}

}  // namespace

void apply_key_down(InputState& state, const platform::KeyDown& key, render_target::RenderTarget active_target) {
    if (!key.key) return;
    // The chat line takes every key while it is open, so typing neither flies the aircraft nor
    // drives the menu.
    if (state.chat_line) {
        edit_chat_line(state, key);
        return;
    }
    if (state.game_menu.is_open()) {
        // Repeats are swallowed, so a held key moves the menu one step and none reach the flight
        // keys.
        if (!key.repeat) drive_menu_with_key(state, *key.key);
        return;
    }
    // A repeated Escape is passed on below as a repeat, so holding the key does not close one
    // layer after another.
    if (*key.key == keys::escape && !key.repeat) {
        escape_with_menu_closed(state, active_target);
        return;
    }
    state.set_key_with_mod(*key.key, true, key.mods, key.repeat);
}

void apply_key_up(InputState& state, const platform::KeyUp& key) {
    // An open menu does not hold back releases, so a key that was down when the menu opened can
    // still be let go.
    if (!key.key || state.chat_line) return;
    state.set_key_with_mod(*key.key, false, 0, false);
}

void apply_text_input(InputState& state, std::string_view text) {
    if (!state.chat_line) return;
    std::string& line = *state.chat_line;
    state.chat_cursor = std::min(state.chat_cursor, line.size());
    for (char c : text) {
        auto code = static_cast<unsigned char>(c);
        // Keeps printable ASCII only, byte by byte, so each byte of a longer UTF-8 sequence is
        // dropped and one byte in the line stays one character for the cursor.
        if (code < 32 || code > 126) continue;
        // The cursor advances with each insertion, which keeps the order: "xy" put into "ac" at 1
        // gives "axyc" with the cursor at 3.
        line.insert(line.begin() + static_cast<std::ptrdiff_t>(state.chat_cursor), c);
        ++state.chat_cursor;
    }
}

void apply_controller_axis(InputState& state, ControllerAxis axis, std::int16_t value) {
    switch (axis) {
        case ControllerAxis::LeftX: state.device_roll = scaled_stick_axis(value); break;
        case ControllerAxis::LeftY: state.device_pitch = scaled_stick_axis(value); break;
        case ControllerAxis::RightX: break;
        case ControllerAxis::RightY:
            // Pushing the stick up gives negative values. Between the two thresholds, and exactly
            // on them, both flags are false, so returning to the middle ends the throttle change.
            state.device_throttle_up = value < -right_stick_throttle_threshold;
            state.device_throttle_down = value > right_stick_throttle_threshold;
            break;
        case ControllerAxis::TriggerLeft: {
            // An axis reports many values during one pull, so the latch lets only the first one at
            // or past the threshold fire. The value must drop below it before the next shot.
            bool pressed = value >= trigger_pressed_at;
            if (pressed && !state.left_trigger_latched) state.fire_secondary_once = true;
            state.left_trigger_latched = pressed;
            break;
        }
        // Follows the trigger without a latch, so primary fire lasts as long as it is held.
        case ControllerAxis::TriggerRight: state.device_fire_primary = value >= trigger_pressed_at; break;
    }
}

void apply_controller_button(InputState& state, ControllerButton button, bool down,
                             render_target::RenderTarget active_target) {
    if (state.game_menu.is_open()) {
        if (down) drive_menu_with_button(state, button);
        return;
    }
    if (down) {
        press_button(state, button, active_target);
    } else {
        release_button(state, button);
    }
}

void apply_joystick_hat(InputState& state, std::uint8_t hat_state) {
    namespace hat = platform::hat;
    // Only the nine positions a hat can take count; anything else reads as
    // centred.
    switch (hat_state) {
        case hat::centered:
        case hat::up:
        case hat::right:
        case hat::down:
        case hat::left:
        case hat::right | hat::up:
        case hat::right | hat::down:
        case hat::left | hat::up:
        case hat::left | hat::down: break;
        // Catches impossible mixes such as left with right, which would otherwise set opposing
        // flags.
        default: hat_state = hat::centered; break;
    }
    // All four flags are rewritten each time, so going from up to right clears up without a
    // separate release. Unlike the D-pad, the hat raises no side or field requests.
    state.pad_left = (hat_state & hat::left) != 0;
    state.pad_right = (hat_state & hat::right) != 0;
    state.pad_up = (hat_state & hat::up) != 0;
    state.pad_down = (hat_state & hat::down) != 0;
}

void apply_joystick_button(InputState& state, std::uint8_t button, bool down) {
    switch (button) {
        // Primary fire follows the button down and up, while buttons 1 and 2 act on the press
        // alone. The right trigger writes the same flag, so the latest event of either decides.
        case 0: state.device_fire_primary = down; break;
        case 1:
            if (down) state.fire_secondary_once = true;
            break;
        case 2:
            if (down) state.toggle_ignition_once = true;
            break;
        default: break;
    }
}

// Drops everything a device holds down or steers, so nothing stays active without a release event.
// Requests already raised stay pending, and clearing the trigger latch lets the next pull fire.
void clear_device_input(InputState& state) {
    state.device_pitch.reset();
    state.device_roll.reset();
    state.device_yaw.reset();
    state.device_throttle.reset();
    state.device_throttle_up = false;
    state.device_throttle_down = false;
    state.left_trigger_latched = false;
    state.left_shoulder_held = false;
    state.right_shoulder_held = false;
    state.device_fire_primary = false;
    state.pad_left = false;
    state.pad_right = false;
    state.pad_down = false;
    state.pad_up = false;
}

void hand_over_quit(InputState& state) {
    // Only ever sets the flag, so a call without a request leaves an earlier one standing.
    if (state.game_menu.take_quit_request()) state.quit_requested = true;
}

// Applies a snapshot of the held buttons instead of single events. With the menu closed it
// overwrites the held flags and the yaw, which brings them back in line after presses or releases
// that went to the menu.
void apply_held_controller_buttons(InputState& state, const HeldControllerButtons& held) {
    if (state.game_menu.is_open()) {
        // Shoulders do nothing with the menu open; a held D-pad direction
        // moves it as a press would.
        hand_over_quit(state);
        // Directions are handled one by one in this order, so a diagonal makes two menu moves in
        // one call.
        if (held.dpad_left) drive_menu_with_button(state, ControllerButton::DPadLeft);
        if (held.dpad_right) drive_menu_with_button(state, ControllerButton::DPadRight);
        if (held.dpad_up) drive_menu_with_button(state, ControllerButton::DPadUp);
        if (held.dpad_down) drive_menu_with_button(state, ControllerButton::DPadDown);
        return;
    }
    state.left_shoulder_held = held.left_shoulder;
    state.right_shoulder_held = held.right_shoulder;
    state.device_yaw = shoulders_yaw(held.left_shoulder, held.right_shoulder);
    state.pad_left = held.dpad_left;
    state.pad_right = held.dpad_right;
    state.pad_up = held.dpad_up;
    state.pad_down = held.dpad_down;
    // Raised on every call that finds the direction held, not just when it changes, so each call
    // counts as a new press.
    if (held.dpad_left) state.previous_field_requested = true;
    if (held.dpad_right) state.next_field_requested = true;
    if (held.dpad_up) state.previous_side_requested = true;
    if (held.dpad_down) state.next_side_requested = true;
}

}  // namespace zorv_client::input
