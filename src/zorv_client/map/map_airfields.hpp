// The airfield layer of the tactical map: for every airfield near the
// viewport a symbol telling whether it is open and which side holds it, a
// runway bar, a side tab, ticks counting the hostile aircraft active there
// and brackets around the one selected in the ready room; then the names,
// placed greedily (most important first) around their symbols without
// covering a symbol or an earlier name and without leaving the viewport,
// shortened when they do not fit and left out when even that fails.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/hud/layout_metrics.hpp"
#include "zorv_client/map/map_geometry.hpp"
#include "zorv_client/state/client_state.hpp"
#include "zorv_protocol/world_runtime.hpp"

namespace zorv_client::map {

using canvas::Canvas;
using canvas::Color;
using canvas::Result;
using layout::LayoutContext;

// An airfield's name waiting for a place.
struct MapFieldLabelCandidate {
    std::string text;           // the display name, a-z upper-cased
    std::string_view field_id;  // borrowed from the airfield record
    Point anchor;               // the airfield's map pixel
    Color color;
    bool selected = false;
    bool hostile_activity = false;
};

// A name that found a place.
struct MapFieldLabel {
    std::string text;
    Rect rect;
    Color color;
    std::int32_t scale = 1;
};

// Lists the layer reuses from frame to frame.
struct MapAirfieldScratch {
    std::vector<MapFieldLabelCandidate> candidates;
    std::vector<Rect> occupied;
    std::vector<MapFieldLabel> labels;
};

// Symbols of every airfield near the viewport in list order, then their
// names. `selected_field` is the airfield the ready room shows as selected.
Result draw_map_airfields(Canvas& canvas, const LayoutContext& layout, const MapProjection& projection,
                          const state::ClientState& client,
                          const zorv_protocol::WorldRuntimeFieldSnapshot* selected_field,
                          MapAirfieldScratch& scratch);

// Places the names: sorts the candidates (selected, then hostile activity,
// then the rest, each by field id) and fills `labels` in acceptance order.
// `occupied` is working space.
void place_map_field_labels(std::vector<MapFieldLabelCandidate>& candidates, const LayoutContext& layout,
                            Rect viewport, std::vector<Rect>& occupied, std::vector<MapFieldLabel>& labels);

}  // namespace zorv_client::map
