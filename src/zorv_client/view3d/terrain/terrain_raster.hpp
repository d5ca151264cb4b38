// The rasterising step of the terrain pass, run on the pass's layer and the
// frame's depth buffer: the distant triangles first against a private depth
// buffer (they never hide anything else), then the terrain triangles in the
// order they were pushed, then the optional skyline soften, then the blit.
#pragma once

#include <span>
#include <vector>

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"
#include "zorv_client/view3d/raster/draw_result.hpp"
#include "zorv_client/view3d/raster/horizon_clip.hpp"
#include "zorv_client/view3d/raster/projected_triangle.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"
#include "zorv_client/view3d/terrain/terrain_clip_diag.hpp"
#include "zorv_client/view3d/terrain/terrain_skyline_blend.hpp"
#include "zorv_client/view3d/terrain/terrain_state.hpp"

namespace zorv_client::view3d {

struct TerrainRasterInputs {
    const std::vector<ProjectedTriangle>& triangles;
    const std::vector<ProjectedTriangle>& distant;
    ViewportRect viewport;
    const TerrainHorizonClip* horizon_clip;  // none: the clip is off
    TerrainSkylineEdgeBlendSettings edge_blend;
    bool clip_diagnostics;
};

// Whether the horizon clip applies to a triangle: always with a clip,
// except to a triangle that keeps its sky side and has a vertex there.
bool terrain_triangle_takes_clip(const ProjectedTriangle& triangle, const TerrainHorizonClip* clip);

DrawResult terrain_raster_step(SoftFramebuffer& layer, std::span<float> depth, const TerrainRasterInputs& inputs,
                               SoftwarePresenter& presenter, TerrainState& state, canvas::Canvas& canvas);

}  // namespace zorv_client::view3d
