// The 3D frame's closing diagnostic lines on standard error: with
// ZORV_TERRAIN_SKYLINE_DIAG present (read once per run) the frame's skyline
// and clip figures and its worst clipped terrain triangles; with
// ZORV_RENDER_STATS present the statistics line.
#pragma once

#include <string>
#include <string_view>

#include "zorv_client/view3d/context/render_context.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"
#include "zorv_client/view3d/terrain/terrain_state.hpp"

namespace zorv_client::view3d {

// "solid_raw", "boundary_raw", "guard_raw", "far_lod" or "none": the first
// triangle kind, in that order, that crossed the flat horizon or reached
// its sky side.
std::string_view terrain_skyline_dominant_band(const RenderStats& stats);

// "terrain_skyline_diag dominant_band=... far_lod=... sky_side_far_lod_tris=N"
// without a line end.
std::string terrain_skyline_diag_line(const RenderStats& stats);
// "terrain_clip_diag default_tris=N ... writes_far_lod=N" without a line end.
std::string terrain_clip_diag_line(const RenderStats& stats);

// Writes the lines that are switched on to the terrain's diagnostic sink.
void write_world_frame_diagnostics(RenderContext& render, TerrainState& terrain);

}  // namespace zorv_client::view3d
