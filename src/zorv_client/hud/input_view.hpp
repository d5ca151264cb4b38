// What the frame composition reads of the input state, taken from it by the
// frame loop (the HUD itself does not link the input devices).
#pragma once

#include "zorv_client/hud/frame_composition.hpp"
#include "zorv_client/input/input_state.hpp"

namespace zorv_client::hud {

inline FrameInput frame_input_from(const input::InputState& input) {
    FrameInput out;
    out.hud_hidden = input.view_caption_hidden;
    out.nameplates = input.nameplates_on;
    out.reticle_mode = input.lead_reticle_on;
    out.help_open = input.help_open;
    out.roster_open = input.leaderboard_open;
    out.view_flag = input.view_option;
    out.game_menu = &input.game_menu;
    if (input.chat_line) out.typed_chat = *input.chat_line;
    out.typed_chat_to_team = input.chat_channel == 1;
    out.throttle = input.device_throttle.value_or(input.keyboard_throttle);
    out.primary_trigger_held = input.key_fire_primary_held || input.device_fire_primary;
    out.secondary_release_requested = input.fire_secondary_once;
    out.debug_damage_allowed = input.debug_damage_enabled;
    return out;
}

}  // namespace zorv_client::hud
