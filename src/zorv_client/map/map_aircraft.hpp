// The aircraft layer of the tactical map: a short trail of fading dots for
// every aircraft, then a symbol for every aircraft in the viewport. The
// player's own aircraft is an outline with a velocity line, friendly and
// hostile ones filled arrowheads in their side's colour, unaligned ones
// hollow diamonds and fatal ones orange crosses; each has a halo, and
// aircraft trailing smoke show three grey puffs behind the tail.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/hud/layout_metrics.hpp"
#include "zorv_client/map/map_geometry.hpp"
#include "zorv_client/map/tactical_class.hpp"
#include "zorv_protocol/aircraft.hpp"

namespace zorv_client::map {

using canvas::Canvas;
using canvas::Color;
using canvas::Result;
using layout::LayoutContext;

// One aircraft as the layer draws it.
struct MapAircraft {
    const zorv_protocol::AircraftSnapshot* presented = nullptr;
    TacticalAircraftClass aircraft_class = TacticalAircraftClass::Unaligned;  // of the presented record
    const std::string* side_id = nullptr;                                    // of its roster member
    const std::vector<zorv_protocol::FixedVec3>* trail = nullptr;            // oldest first
};

// The aircraft that get a marker: the last 1,024 of the drawing order
// inside the viewport, which are the most important (the own aircraft,
// then hostiles, friendlies...) and end up on top. A real session has up
// to 64 aircraft; a marker takes 2 to 40 canvas calls (a stroke or a halo
// is one call of all its copies, an arrowhead's fill a call a row), so the
// layer stays under 40,000 calls whatever the server sends. Past the bound
// the least important markers are left out.
inline constexpr std::size_t max_map_aircraft_markers = 1024;
// The aircraft whose trail is drawn: the last 1,024 of the drawing order
// with a trail, at up to 12 dots each.
inline constexpr std::size_t max_map_aircraft_trails = 1024;

// Builds the layer's list from the drawing order: presented records, their
// classes, sides and trails, of the end of the order that the layer draws:
// back from the last entry until the list holds max_map_aircraft_markers
// aircraft inside the viewport of `projection` and max_map_aircraft_trails
// with a trail (the whole order when it has fewer), so that the aircraft
// drawn neither way are not looked up at all. `out` is cleared first.
void collect_map_aircraft(const state::ClientState& client, const state::AircraftSides& sides,
                          std::span<const TacticalOrderEntry> order, std::optional<std::string_view> own_id,
                          const MapProjection& projection, std::vector<MapAircraft>& out);

struct MapAircraftColors {
    Color trail;
    Color symbol;
    Color halo;
};
MapAircraftColors map_aircraft_colors(const MapAircraft& aircraft);

// The trail dots of the aircraft, in list order (see
// max_map_aircraft_trails), each in its colour, handed to the canvas a few
// hundred to a call. `aircraft_total` is the number of aircraft in the
// session: more than 11 shortens the trails.
Result draw_map_aircraft_trails(Canvas& canvas, const LayoutContext& layout, const MapProjection& projection,
                                std::span<const MapAircraft> aircraft, std::size_t aircraft_total);

// The symbols of the aircraft inside the viewport, in list order (see
// max_map_aircraft_markers).
Result draw_map_aircraft_markers(Canvas& canvas, const LayoutContext& layout, const MapProjection& projection,
                                 std::span<const MapAircraft> aircraft);

}  // namespace zorv_client::map
