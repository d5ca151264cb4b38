// What each window event does to the input state: the chat line, the game
// menu, the key table, and controller and joystick readings. Pure functions
// of the state and the event; which device an event must come from to count
// is decided by `InputDevices`.
#pragma once

#include <cstdint>
#include <string_view>

#include "zorv_client/common/render_target.hpp"
#include "zorv_client/input/input_state.hpp"
#include "zorv_client/platform/window_event.hpp"

namespace zorv_client::input {

// Controller stick and trigger thresholds (raw readings).
inline constexpr std::int16_t right_stick_throttle_threshold = 6553;  // beyond it: throttle up/down
inline constexpr std::int16_t trigger_pressed_at = 1639;

// A key press: edits the open chat line, or drives the open game menu, or
// closes an overlay / opens the menu (Escape), or goes to the key table.
// `active_target` is the render target in use, which the menu shows when
// it opens.
void apply_key_down(InputState& state, const platform::KeyDown& key, render_target::RenderTarget active_target);
// A key release reaches the key table only while the chat line is closed.
void apply_key_up(InputState& state, const platform::KeyUp& key);
// Typed text goes into the open chat line, printable ASCII only.
void apply_text_input(InputState& state, std::string_view text);

void apply_controller_axis(InputState& state, platform::ControllerAxis axis, std::int16_t value);
void apply_controller_button(InputState& state, platform::ControllerButton button, bool down,
                             render_target::RenderTarget active_target);

void apply_joystick_hat(InputState& state, std::uint8_t hat_state);
void apply_joystick_button(InputState& state, std::uint8_t button, bool down);

// Forgets every device reading: used when a device comes or goes.
void clear_device_input(InputState& state);

// Moves a confirmed quit from the game menu into the input state.
void hand_over_quit(InputState& state);

// The held state of the shoulder buttons and D-pad of a controller, read
// when a device is (re)selected; applied like presses without the release
// side.
struct HeldControllerButtons {
    bool left_shoulder = false;
    bool right_shoulder = false;
    bool dpad_left = false;
    bool dpad_right = false;
    bool dpad_up = false;
    bool dpad_down = false;
};
void apply_held_controller_buttons(InputState& state, const HeldControllerButtons& held);

}  // namespace zorv_client::input
