// The airfield layer of the tactical map: for every airfield near the
// viewport a symbol telling whether it is open and which side holds it, a
// runway bar, a side tab, ticks counting the hostile aircraft active there
// and brackets around the one selected in the ready room; then the names,
// placed greedily (most important first) around their symbols without
// covering a symbol or an earlier name and without leaving the viewport,
// shortened when they do not fit and left out when even that fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/hud/layout_metrics.hpp"
#include "zorv_client/map/map_geometry.hpp"
#include "zorv_client/state/bounds/state_limits.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_protocol/world_runtime.hpp"

namespace zorv_client::map {

using canvas::Canvas;
using canvas::Color;
using canvas::Result;
using layout::LayoutContext;

// Every airfield near the viewport gets a symbol and a name to place. The
// client keeps at most state::kMaxWorldFields (64) of the airfields a
// server lists, and a symbol takes 15 to 30 canvas calls, so the layer stays
// under 2,000 calls however many a world lists.
//
// The names tried for a place, most important first: each is tried at up
// to eight places against every symbol and every name placed, so the
// placement costs at most 64 x 8 x (64 + 64) rectangle tests. As many as
// the airfields the client keeps: the layer's names are all tried; of a
// longer list, those past it are not shown.
inline constexpr std::size_t max_map_field_labels_tried = state::kMaxWorldFields;

// An airfield's name waiting for a place.
struct MapFieldLabelCandidate {
    // The display name, a-z upper-cased, cut one character past what the
    // viewport is wide at scale 1: no place can take more of it.
    std::string text;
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
    std::vector<std::uint32_t> order;
    std::vector<Rect> occupied;
    std::vector<MapFieldLabel> labels;
};

// Symbols of the airfields near the viewport in list order, then their
// names. `selected_field` is the airfield the ready room shows as selected.
Result draw_map_airfields(Canvas& canvas, const LayoutContext& layout, const MapProjection& projection,
                          const state::ClientState& client,
                          const zorv_protocol::WorldRuntimeFieldSnapshot* selected_field,
                          MapAirfieldScratch& scratch);

// Places the names: tries the first `max_map_field_labels_tried`
// candidates in order (selected, then hostile activity, then the rest,
// each by field id, equals in list order) and fills `labels` in
// acceptance order. A name is measured only as far as the viewport is
// wide. `order` and `occupied` are working space.
void place_map_field_labels(std::span<const MapFieldLabelCandidate> candidates, const LayoutContext& layout,
                            Rect viewport, std::vector<std::uint32_t>& order, std::vector<Rect>& occupied,
                            std::vector<MapFieldLabel>& labels);

}  // namespace zorv_client::map
