// The terrain pass of a 3D frame. The entry picks the radius and rectangle
// of cells around the camera; the frame then brings the caches up to date,
// collects the frame's terrain triangles (the fine cells with the ring-1
// blocks, or the single rectangle with its optional distant blocks),
// rasterises them against the frame's depth buffer with the horizon clip,
// and keeps the terrain statistics and diagnostics.
//
// The frame driver runs it inside the Terrain render lane.
#pragma once

#include <vector>

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/draw_result.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"
#include "zorv_client/view3d/terrain/terrain_cell_rect.hpp"
#include "zorv_client/view3d/terrain/terrain_cell_select.hpp"
#include "zorv_client/view3d/terrain/terrain_settings.hpp"
#include "zorv_client/view3d/terrain/terrain_state.hpp"

namespace zorv_assets {
struct CanonicalWorld;
}
namespace zorv_client::assets {
struct LoadedRiverNetwork;
}

namespace zorv_client::view3d {

// Draws the terrain of `world` (nothing without a world or without a cell
// rectangle). `rivers` is the river network loaded with the world, if any.
DrawResult draw_terrain_surface(SoftwarePresenter& presenter, TerrainState& state, canvas::Canvas& canvas,
                                const zorv_assets::CanonicalWorld* world, const assets::LoadedRiverNetwork* rivers,
                                const Camera& camera, const ViewportRect& viewport);

// One terrain frame over a chosen cell rectangle.
DrawResult draw_terrain_surface_for_cell_rect(SoftwarePresenter& presenter, TerrainState& state,
                                              canvas::Canvas& canvas, const zorv_assets::CanonicalWorld& world,
                                              bool river_network_present, const Camera& camera,
                                              const ViewportRect& viewport, const TerrainCellRect& rect,
                                              RiverRenderMode river_mode, const TerrainRingLodConfig& config);

// The search radius of the frame: the ring-0 radius and two blocks with
// the ring level of detail, otherwise the visible radius for the camera's
// height above the ground.
float terrain_search_radius_mm(const Environment& env, const zorv_assets::CanonicalWorld& world, const Camera& camera,
                               const TerrainRingLodConfig& config);

// The cell push frame of the terrain pass: settings read from the
// environment, the once-read switches of the state, the smoothing context.
TerrainMeshFrame terrain_mesh_frame(RenderContext& render, TerrainState& state, const zorv_assets::CanonicalWorld& world,
                                    bool river_network_present, const Camera& camera, const ViewportRect& viewport,
                                    RiverRenderMode river_mode, const TerrainSkylineSmoothParams& smoothing);

// Brings the terrain state's caches up to date and fills its triangle list
// and distant list for the frame. The cells are chosen in order and then
// turned into triangles on the render workers, a run of cells each, the
// runs' triangles joined in order (without skyline smoothing, whose cache
// the pushes share: then one by one).
void push_terrain_frame_cells(RenderContext& render, TerrainState& state, const TerrainMeshFrame& frame,
                              const TerrainCellRect& rect, const TerrainRingLodConfig& config,
                              const TerrainDistantVisualConfig& distant, float solid_fraction);

}  // namespace zorv_client::view3d
