/*
 * Turns key transitions and raw joystick axis readings into stored input state, and that state
 * into flight controls once per frame. Stick and lever readings are scaled on arrival and kept as
 * optional device values, while keys set held flags, one-shot requests and toggles. When the
 * controls are built, a present device value replaces the keyboard's, but throttle steps and
 * primary fire accept either source. Secondary fire and ignition are consumed at that point, so
 * one press reaches at most one set of controls.
 */
#include "zorv_client/input/input_state.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "zorv_client/platform/window_event.hpp"

namespace zorv_client::input {

namespace keys = platform::keys;

namespace {

// +24 for the first alone, -24 for the second alone, 0 for both or neither.
std::int16_t digital_axis(bool positive, bool negative) {
    if (positive == negative) return 0;
    return positive ? digital_axis_command : static_cast<std::int16_t>(-digital_axis_command);
}

// The signed range is lopsided, so each sign has its own divisor: -32768 gives exactly -1 and
// 32767 exactly 1.
float normalised(std::int16_t raw) {
    return raw < 0 ? static_cast<float>(raw) / 32768.0f : static_cast<float>(raw) / 32767.0f;
}

// Pins values at either end before the cast, since converting an out-of-range float to an integer
// is undefined.
std::int16_t saturate_i16(float value) {
    if (value >= 32767.0f) return std::numeric_limits<std::int16_t>::max();
    if (value <= -32768.0f) return std::numeric_limits<std::int16_t>::min();
    return static_cast<std::int16_t>(value);
}

// Stick deflection after the dead zone, -0.8..0.8 before clamping.
float stick_deflection(std::int16_t raw) {
    float n = normalised(raw);
    float magnitude = std::fabs(n);
    if (magnitude <= 0.1f) return 0.0f;
    // Travel counts from the edge of the dead zone, so the output grows from 0 there instead of
    // jumping. Raw 16384 is about 0.5 and becomes 0.4 / 0.9 * 0.8, about 0.36.
    float s = (magnitude - 0.1f) / 0.9f * 0.8f;
    return n < 0.0f ? -s : s;
}

std::int16_t stick_command(float deflection) {
    return saturate_i16(std::round(std::clamp(deflection, -1.0f, 1.0f) * 50.0f));
}

}  // namespace

std::int16_t scaled_stick_axis(std::int16_t raw) { return stick_command(stick_deflection(raw)); }

std::uint8_t scaled_throttle_axis(std::int16_t raw) {
    // Flips the lever so that -32768 gives 1 and 32767 gives 0. The lowest 2 percent reads as
    // closed and the rest is stretched over the full range: raw 0 gives 0.48 / 0.98 * 255, rounded
    // to 125.
    float t = (1.0f - normalised(raw)) / 2.0f;
    if (t <= 0.02f) return 0;
    t = std::clamp((t - 0.02f) / 0.98f, 0.0f, 1.0f);
    return static_cast<std::uint8_t>(std::min(std::round(t * 255.0f), 255.0f));
}

void InputState::set_joystick_axis(std::uint8_t axis, std::int16_t raw) {
    switch (axis) {
        case 0: device_roll = scaled_stick_axis(raw); break;
        case 1: device_pitch = scaled_stick_axis(raw); break;
        case 2: device_throttle = scaled_throttle_axis(raw); break;
        case 3:
        // Both axes write one value, so the latest reading wins. The sign is turned because
        // positive yaw is left, as with the yaw keys.
        case 5: device_yaw = stick_command(-stick_deflection(raw)); break;
        default: break;
    }
}

void InputState::set_key_with_mod(std::int32_t keycode, bool pressed, std::uint16_t keymod, bool repeat) {
    // Held flags copy the pressed state of every event, while requests and toggles act on this
    // first press alone. Releasing a key does not withdraw its request.
    const bool fresh = pressed && !repeat;
    auto raise = [fresh](bool& request) {
        if (fresh) request = true;
    };
    auto flip = [fresh](bool& toggle) {
        if (fresh) toggle = !toggle;
    };

    switch (keycode) {
        case keys::up:
            key_up_held = pressed;
            raise(previous_side_requested);
            return;
        case keys::down:
            key_down_held = pressed;
            raise(next_side_requested);
            return;
        case keys::left:
            key_left_held = pressed;
            raise(previous_field_requested);
            return;
        case keys::right:
            key_right_held = pressed;
            raise(next_field_requested);
            return;
        case 'a': key_yaw_left_held = pressed; return;
        case 'd': key_yaw_right_held = pressed; return;
        case 'w': key_throttle_up_held = pressed; return;
        case 's': key_throttle_down_held = pressed; return;
        case keys::space: key_fire_primary_held = pressed; return;
        case 'j': look_left_held = pressed; return;
        case 'l': look_right_held = pressed; return;
        case 'k': look_rear_down_held = pressed; return;
        case ';': look_forward_up_held = pressed; return;
        case 'x': raise(fire_secondary_once); return;
        case 'i': raise(toggle_ignition_once); return;
        case keys::return_key:
        case 'r': raise(spawn_requested); return;
        case 'p': raise(ready_room_requested); return;
        case 'b': raise(load_bomb_requested); return;
        case 'o': raise(autopilot_cycle_requested); return;
        case keys::tab: raise(map_toggle_requested); return;
        case 'c': raise(map_zoom_in_requested); return;
        case 'z': raise(map_zoom_out_requested); return;
        case 'v': raise(camera_family_requested); return;
        case 't': raise(global_chat_requested); return;
        case 'y': raise(team_chat_requested); return;
        case 'u':
            raise((keymod & platform::key_mods::shift) != 0 ? chat_history_requested : chat_visibility_requested);
            return;
        case 'f': raise(fps_overlay_requested); return;
        case keys::f11: raise(fullscreen_requested); return;
        case '[':
            if (fresh) history_scroll_steps -= 1;
            return;
        case ']':
            if (fresh) history_scroll_steps += 1;
            return;
        case '`': flip(view_caption_hidden); return;
        case 'n': flip(nameplates_on); return;
        case 'g': flip(lead_reticle_on); return;
        case keys::f1:
        case 'h': flip(help_open); return;
        case keys::f2:
        case 'm': flip(leaderboard_open); return;
        default: break;
    }

    // Keys handled above have already returned. '1' to '6' become part values 0 to 5, so '3' picks
    // 2, and a newer press replaces a request not yet taken.
    if (fresh && debug_damage_enabled) {
        if (keycode >= '1' && keycode <= '6') {
            debug_damage_request = DebugDamageRequest::damage(static_cast<DamagePart>(keycode - '1'), 100);
        } else if (keycode == '7') {
            debug_damage_request = DebugDamageRequest::heal();
        }
    }
}

std::optional<zorv_protocol::FlightControlInput> InputState::controls_for_send(std::uint8_t mode) {
    if (mode == 0) return std::nullopt;
    // Presses made in this mode are dropped so that they do not act after a mode change; mode 0
    // leaves them pending.
    if (mode == 1) {
        fire_secondary_once = false;
        toggle_ignition_once = false;
        return std::nullopt;
    }

    // Worked in int and capped last, so both directions held cancel even near the top: 254 goes to
    // 257 and back to 254. The value steps even while a device throttle overrides it.
    int throttle = keyboard_throttle;
    if (key_throttle_up_held || device_throttle_up) throttle += keyboard_throttle_step;
    if (key_throttle_down_held || device_throttle_down) {
        throttle = throttle < keyboard_throttle_step ? 0 : throttle - keyboard_throttle_step;
    }
    keyboard_throttle = static_cast<std::uint8_t>(std::min(throttle, 255));

    zorv_protocol::FlightControlInput controls;
    controls.fire_secondary = std::exchange(fire_secondary_once, false);
    controls.toggle_ignition = std::exchange(toggle_ignition_once, false);
    controls.pitch = device_pitch.value_or(digital_axis(key_down_held, key_up_held));
    controls.roll = device_roll.value_or(digital_axis(key_right_held, key_left_held));
    controls.yaw = device_yaw.value_or(digital_axis(key_yaw_left_held, key_yaw_right_held));
    controls.throttle = device_throttle.value_or(keyboard_throttle);
    controls.fire_primary = key_fire_primary_held || device_fire_primary;
    return controls;
}

}  // namespace zorv_client::input
