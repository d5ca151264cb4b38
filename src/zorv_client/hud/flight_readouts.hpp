// The flight HUD's strips: the readouts strip along the top (heading,
// speed, pitch, roll, vertical speed, height above ground) and the key strip
// along the bottom, both left of the rail; and the centred respawn or
// ignition prompt.
#pragma once

#include <string>

#include "zorv_client/hud/widgets.hpp"
#include "zorv_protocol/aircraft.hpp"

namespace zorv_client::hud {

// The six readout values of an aircraft, or the placeholders without one.
struct Readouts {
    std::string heading;
    std::string speed;
    std::string pitch;
    std::string roll;
    std::string vertical_speed;
    std::string height;
};
Readouts readouts_for(const zorv_protocol::AircraftSnapshot* aircraft);

inline constexpr std::string_view key_strip_text =
    "ARROWS FLY  W/S THR  A/D YAW  I IGN  SPACE PRI  X DROP  H HELP  M LEADERBOARD";

Result draw_readouts_strip(Canvas& canvas, const LayoutContext& layout, const Readouts& readouts);
Result draw_key_strip(Canvas& canvas, const LayoutContext& layout);

enum class Prompt { none, respawn, ignition };
// "PRESS R TO RESPAWN" or "PRESS I FOR IGNITION", large and additive,
// centred in the upper part of the screen.
Result draw_prompt(Canvas& canvas, const LayoutContext& layout, Prompt prompt);

}  // namespace zorv_client::hud
