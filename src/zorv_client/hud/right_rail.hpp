// The right rail: the full-height status column at the right screen edge
// with the player's state and notice, the throttle and height gauges, the
// armament, the session facts and, when debug damage is allowed, a damage
// diagnostic section.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "zorv_client/hud/widgets.hpp"
#include "zorv_protocol/aircraft.hpp"

namespace zorv_client::hud {

// What the rail shows, gathered from the client state, the input state and
// the frame's arguments.
struct RailView {
    std::string_view player_state;  // "joining", "ready", "crashed", "fatal", "spawned"
    std::string_view notice;
    std::uint32_t notice_tick = 0;
    std::uint32_t current_tick = 0;
    std::optional<std::string_view> session_id;
    std::uint32_t session_reset_count = 0;
    std::int32_t recent_hit_countdown = 0;
    std::optional<std::string_view> my_aircraft_id;
    // The player's aircraft, or none.
    const zorv_protocol::AircraftSnapshot* aircraft = nullptr;
    std::uint8_t input_throttle = 0;  // shown when there is no aircraft
    bool primary_trigger_held = false;
    bool secondary_release_requested = false;
    bool debug_damage_allowed = false;
    std::string_view identity;
    std::uint8_t camera_mode = 0;  // 0 chase, 1 bomb, 2 POV, 3 focus
};

Result draw_hud_right_rail(Canvas& canvas, const LayoutContext& layout, const RailView& view);

// The damage diagnostic section between `top` and `bottom`.
Result draw_rail_section_damage_debug(Canvas& canvas, const LayoutContext& layout, std::int32_t countdown,
                                      std::int32_t top, std::int32_t bottom);

// The notice's alpha by its age in ticks: opaque for a second, then fading
// to 40% over two more seconds.
std::uint8_t notice_alpha(std::uint32_t age_ticks);

// Height above ground as the HUD writes it: "{:.0}M" below 1000 m, else
// "{:.1}KM"; negative heights read 0.
std::string height_text(std::int32_t height_above_ground_mm);

// "CHASE", "BOMB", "POV" or "FOCUS".
std::string_view camera_mode_name(std::uint8_t camera_mode);

}  // namespace zorv_client::hud
