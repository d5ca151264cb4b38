// The instrument panel of the forward cockpit view, in the 640 x 480
// logical cockpit space over the viewport: power-up rings, the power light,
// the fuel gauge, the compass, the autopilot icon, speed and altitude, the
// multi-function display (kills and damage), the gun ammunition with its
// icon, and the bomb load. Each element fades with its own delay after the
// instruments power up.
#pragma once

#include <cstdint>
#include <string>

#include "zorv_client/assets/cockpit_glyphs.hpp"
#include "zorv_client/common/canvas.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/view3d/cockpit/cockpit_text.hpp"
#include "zorv_client/view3d/raster/draw_result.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_client::view3d {

// The instrument cyan (alpha per element) and the gauge's backing.
inline constexpr std::uint32_t instrument_cyan = 0x5EF2FFu;
inline constexpr std::uint32_t gauge_backing = 0x161204u;

inline constexpr CockpitTextElement speed_label_element{"avionics_small", 140, 337, 0.9f, 38, true};
inline constexpr CockpitTextElement speed_value_element{"avionics_large_numeric", 140, 350, 0.56f, 40, true};
inline constexpr CockpitTextElement altitude_label_element{"avionics_small", 212, 337, 0.9f, 44, true};
inline constexpr CockpitTextElement altitude_value_element{"avionics_large_numeric", 212, 350, 0.56f, 46, true};
inline constexpr CockpitTextElement mfd_element{"panel_stencil", 309, 326, 0.82f, 56, true};
inline constexpr CockpitTextElement compass_element{"compass_mechanical", 296, 382, 1.0f, 32, true};
inline constexpr CockpitTextElement gun_ammo_element{"avionics_medium", 400, 334, 0.56f, 62, true};

// Miles per hour: round(|velocity| / 447.04), at most 999.
std::string cockpit_speed_readout(const zorv_protocol::AircraftSnapshot& aircraft);
// Tens of feet above ground: round(max(height, 0) / 3048), at most 999999.
std::string cockpit_altitude_readout(const zorv_protocol::AircraftSnapshot& aircraft);
// "  N 007": the compass letter and the heading in three digits.
std::string cockpit_compass_readout(const zorv_protocol::AircraftSnapshot& aircraft);
// The player's predicted ammunition for the player's own aircraft, else
// the record's count.
std::string cockpit_guns_readout_for_state(const state::ClientState& client,
                                           const zorv_protocol::AircraftSnapshot& aircraft);

// A logical rectangle as canvas pixels: its corner mapped like a point,
// its size rounded and at least 1.
canvas::Rect cockpit_logical_rect(const ViewportRect& viewport, float x, float y, float w, float h);

// The fuel gauge's fill at (464, 406.5), `width` long and 1.5 high;
// nothing for a width not above 0 or alpha 0.
DrawResult draw_cockpit_logical_rect(canvas::Canvas& canvas, const ViewportRect& viewport, canvas::Color colour,
                                     float width);
// An annulus of whole logical cells around (465, 444); nothing at alpha 0.
DrawResult draw_cockpit_logical_ring(canvas::Canvas& canvas, const ViewportRect& viewport, std::int32_t outer,
                                     std::int32_t inner, canvas::Color colour);

DrawResult draw_cockpit_mfd(canvas::Canvas& canvas, const ViewportRect& viewport, const state::ClientState& client,
                            const zorv_protocol::AircraftSnapshot& aircraft, const assets::CockpitGlyphAssets& glyphs,
                            float fade);
DrawResult draw_cockpit_ammo_icon(canvas::Canvas& canvas, const ViewportRect& viewport, float fade);
DrawResult draw_cockpit_bombs(canvas::Canvas& canvas, const ViewportRect& viewport,
                              const assets::CockpitGlyphAssets& glyphs, std::uint8_t bombs_remaining, float fade);

// The panel. Nothing without the player's aircraft or a power transition.
// `autopilot_mode`: 0 level, 1 climb, 2 orbit, anything else none.
DrawResult draw_cockpit_instruments(canvas::Canvas& canvas, const ViewportRect& viewport,
                                    const state::ClientState& client, const assets::CockpitGlyphAssets& glyphs,
                                    std::uint8_t autopilot_mode);

}  // namespace zorv_client::view3d
