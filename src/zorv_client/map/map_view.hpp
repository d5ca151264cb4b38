// The tactical map: the top-down alternative to the 3D view. It fills the
// viewport with, from bottom to top, the terrain, the airfields and their
// names, the contact ring around the player's aircraft, the aircraft trails
// and symbols, and the zoom box. North (world +y) is up, east right; the
// map follows the player's aircraft, or centres on the airfields without
// one. Nothing is kept between frames but the terrain cache it is lent.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/common/canvas.hpp"
#include "zorv_client/hud/layout_metrics.hpp"
#include "zorv_client/map/map_aircraft.hpp"
#include "zorv_client/map/map_airfields.hpp"
#include "zorv_client/map/map_geometry.hpp"
#include "zorv_client/map/map_terrain.hpp"
#include "zorv_client/map/tactical_class.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::map {

// The statistics of one map frame. Durations are zero for steps that did
// not run; the frame-phase log prints them as map_total_ms,
// map_terrain_raster_ms, map_texture_upload_ms, map_terrain_cache_blit_ms,
// map_terrain_cache_hits, map_terrain_cache_misses, map_overlay_ms,
// map_range_ring_ms, map_labels_ms, map_trails_ms, map_pixels,
// map_layer_put_ms and map_window_calls.
struct MapRenderStats {
    Nanoseconds total{0};
    Nanoseconds terrain_raster{0};  // background fill, immediate drawing or raster rebuild
    Nanoseconds texture_upload{0};  // texture creation, update and copy after a rebuild
    Nanoseconds terrain_cache_blit{0};
    std::uint32_t terrain_cache_hits = 0;
    std::uint32_t terrain_cache_misses = 0;
    Nanoseconds overlay{0};     // everything after the terrain
    Nanoseconds range_ring{0};  // always zero
    Nanoseconds labels{0};      // the airfield layer and the zoom box
    Nanoseconds trails{0};
    std::uint32_t pixels = 0;  // rasterised terrain pixels
    // Filled by the frame's scene, which chooses where the map is drawn:
    // the time taken to put the map drawn in memory (a layer) on the
    // window, zero when it was drawn on the window; and the drawing calls
    // the window's canvas was handed, which a window's renderer queues and
    // carries out at the present (with a layer, its upload and copy).
    Nanoseconds layer_put{0};
    std::uint32_t window_calls = 0;
};

// Lists the map reuses from frame to frame so that a warm frame allocates
// little. Owned by the frame loop beside the raster buffer.
struct MapScratch {
    state::AircraftSides sides;
    std::vector<TacticalOrderEntry> order;
    std::vector<MapAircraft> aircraft;
    MapAirfieldScratch airfields;
};

struct MapFrameArgs {
    MapFrameArgs(const state::ClientState& client_state, const assets::ClientRenderAssets& render_assets,
                 const LayoutContext& layout_context)
        : client(client_state), assets(render_assets), layout(layout_context) {}

    const state::ClientState& client;
    const assets::ClientRenderAssets& assets;
    const LayoutContext& layout;
    // The airfield the ready room shows as selected, or none.
    const zorv_protocol::WorldRuntimeFieldSnapshot* selected_field = nullptr;
    std::uint8_t zoom_level = 1;
    MapTerrainRenderer renderer = MapTerrainRenderer::texture;
    // The whole logical canvas in a game frame.
    Rect viewport;
    // The frame loop's lists; a frame without them uses its own.
    MapScratch* scratch = nullptr;
    // Threads lent for the terrain picture's rows; none: the calling thread.
    ItemRunner* rows = nullptr;
};

// The colours of the frame and its text.
inline constexpr canvas::Color map_no_terrain_color = canvas::Color::argb(0xFF121A28);
inline constexpr canvas::Color contact_ring_color = canvas::Color::argb(0x94DAE0D8);
inline constexpr canvas::Color map_text_shadow_color = canvas::Color::argb(0xBC0C1418);

// The scale and centre of a frame: the player's aircraft (authoritative
// position) when there is one, else the airfields or the terrain.
MapProjection map_projection(const state::ClientState& client, std::uint8_t zoom_level, Rect viewport);

// Draws the map; the first failed draw ends it with its error text.
std::expected<MapRenderStats, std::string> render_map_world(MapRasterBuffer& raster_buffer, Canvas& canvas,
                                                            const MapFrameArgs& args);

// What the frame loop keeps for the map: the terrain renderer chosen at
// start-up, the terrain cache, the reusable lists and the statistics of the
// last map frame (for the frame-phase log).
class TacticalMap {
public:
    explicit TacticalMap(MapTerrainRenderer renderer) : renderer_(renderer) {}

    // One map frame over `viewport` (the terrain picture's rows on `rows`
    // when given); on success its statistics are kept.
    Result render(Canvas& canvas, const LayoutContext& layout, const state::ClientState& client,
                  const assets::ClientRenderAssets& assets,
                  const zorv_protocol::WorldRuntimeFieldSnapshot* selected_field, std::uint8_t zoom_level,
                  Rect viewport, ItemRunner* rows = nullptr);
    // After a render-target change, and before the canvas goes.
    void invalidate(Canvas& canvas) { raster_.invalidate(canvas); }

    MapTerrainRenderer renderer() const { return renderer_; }
    const MapRenderStats& last_stats() const { return last_stats_; }

private:
    MapTerrainRenderer renderer_;
    MapRasterBuffer raster_;
    MapScratch scratch_;
    MapRenderStats last_stats_;
};

// The dashed 1.5 km ring around `centre` and its label.
Result draw_contact_ring(Canvas& canvas, const LayoutContext& layout, const MapProjection& projection, Point centre);
// The zoom hint box at the bottom left.
Result draw_zoom_box(Canvas& canvas, const LayoutContext& layout, Rect viewport, std::uint8_t zoom_level);

}  // namespace zorv_client::map
