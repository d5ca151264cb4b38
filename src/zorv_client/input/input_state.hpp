// The one record into which every input source of the game window is
// folded: keyboard keys, controller and joystick readings, the chat line
// being typed and the in-game menu. The frame loop owns it, lets the input
// devices apply each window event to it, and reads it once per frame.
//
// Events only set flags and values; nothing is sent from an event. Held
// flags follow their key or button; one-shot requests are raised by a fresh
// press and lowered by whoever acts on them; toggles flip on a fresh press.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "zorv_client/input/debug_damage.hpp"
#include "zorv_client/menu/game_menu.hpp"
#include "zorv_protocol/uplink.hpp"

namespace zorv_client::input {

// Keyboard and button steering gives this much pitch, roll or yaw.
inline constexpr std::int16_t digital_axis_command = 24;
// Held throttle keys move the keyboard throttle this much per frame.
inline constexpr int keyboard_throttle_step = 3;

struct InputState {
    // Chat line: absent while closed. Printable ASCII only; the cursor is a
    // byte index.
    std::optional<std::string> chat_line;
    std::size_t chat_cursor = 0;
    std::uint8_t chat_channel = 0;  // 0 global, 1 team
    // The last submitted line (trimmed, never empty), waiting to be taken.
    std::optional<std::string> submitted_chat;
    std::uint8_t submitted_chat_channel = 0;

    game_menu::GameMenu game_menu;

    std::optional<DebugDamageRequest> debug_damage_request;
    // '[' and ']' presses since the frame loop last took them.
    std::int32_t history_scroll_steps = 0;

    // Written by the controller and joystick events; cleared when a device
    // comes or goes. A present value replaces the keyboard, even when 0.
    std::optional<std::int16_t> device_pitch;
    std::optional<std::int16_t> device_roll;
    std::optional<std::int16_t> device_yaw;
    std::optional<std::uint8_t> device_throttle;
    bool device_throttle_up = false;
    bool device_throttle_down = false;
    bool left_trigger_latched = false;
    bool left_shoulder_held = false;
    bool right_shoulder_held = false;
    bool device_fire_primary = false;
    bool pad_left = false;
    bool pad_right = false;
    bool pad_down = false;
    bool pad_up = false;

    // Keyboard held flags.
    bool key_up_held = false;
    bool key_down_held = false;
    bool key_left_held = false;
    bool key_right_held = false;
    bool key_yaw_left_held = false;
    bool key_yaw_right_held = false;
    bool key_throttle_up_held = false;
    bool key_throttle_down_held = false;
    bool key_fire_primary_held = false;
    bool look_left_held = false;
    bool look_right_held = false;
    bool look_rear_down_held = false;
    bool look_forward_up_held = false;

    // One-shot requests.
    bool fire_secondary_once = false;   // taken by controls_for_send
    bool toggle_ignition_once = false;  // taken by controls_for_send
    bool spawn_requested = false;
    bool ready_room_requested = false;
    bool load_bomb_requested = false;
    bool autopilot_cycle_requested = false;
    bool map_toggle_requested = false;
    bool map_zoom_in_requested = false;
    bool map_zoom_out_requested = false;
    bool previous_side_requested = false;
    bool next_side_requested = false;
    bool previous_field_requested = false;
    bool next_field_requested = false;
    bool camera_family_requested = false;
    bool global_chat_requested = false;
    bool team_chat_requested = false;
    bool chat_visibility_requested = false;
    bool chat_history_requested = false;
    bool fps_overlay_requested = false;
    bool fullscreen_requested = false;
    // Open the website's account page; no key raises it yet.
    bool account_page_requested = false;

    // Switches.
    bool debug_damage_enabled = false;
    bool view_caption_hidden = true;
    bool nameplates_on = false;
    bool lead_reticle_on = false;
    bool help_open = false;
    bool leaderboard_open = false;
    bool quit_requested = false;
    std::uint8_t view_option = 3;
    std::uint8_t keyboard_throttle = 0;

    // Applies one key transition of the key table. `keycode` and `keymod`
    // are window key codes and modifier masks; `repeat` marks an automatic
    // repeat, which neither raises one-shots nor flips toggles.
    void set_key_with_mod(std::int32_t keycode, bool pressed, std::uint16_t keymod, bool repeat);

    // Once per frame. Mode 0: nothing. Mode 1: drops the pending bomb and
    // ignition one-shots. Any other mode: steps the keyboard throttle and
    // returns the controls to send.
    std::optional<zorv_protocol::FlightControlInput> controls_for_send(std::uint8_t mode);

    // One raw joystick axis reading: axes 0, 1, 3 and 5 steer (roll, pitch,
    // yaw, yaw), axis 2 is an absolute throttle; others are ignored.
    void set_joystick_axis(std::uint8_t axis, std::int16_t raw);
};

// A raw stick reading as a steering command, -40..40, with a dead zone of a
// tenth of the travel around the centre.
std::int16_t scaled_stick_axis(std::int16_t raw);
// A raw throttle-lever reading as a throttle, 0..255; fully forward
// (negative) is full throttle.
std::uint8_t scaled_throttle_axis(std::int16_t raw);

}  // namespace zorv_client::input
