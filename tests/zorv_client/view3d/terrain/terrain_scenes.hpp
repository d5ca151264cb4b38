// End-to-end terrain scenes on the synthetic world: the backdrop and the
// terrain pass of one batched frame, as the frame driver runs them, at each
// render target. Used by the terrain scene test (pixel checks worked out by
// hand) and kept as regression goldens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zorv_client/common/render_target.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"
#include "zorv_client/view3d/raster/soft_framebuffer.hpp"

namespace zorv_client::view3d::testing {

enum class TerrainView {
    Level2m,     // level, looking north, 2 m above the plain
    Level360m,   // the same 360 m up
    Rolled360m,  // 360 m up, rolled 30 degrees right wing down
};

struct TerrainSceneSpec {
    std::string name;
    TerrainView view;
    render_target::RenderTarget target;
};

// Every view at every render target.
std::vector<TerrainSceneSpec> terrain_scene_specs();

// The camera of a view at a render target: at (1 km, 1 km), the centre of
// ring block (8, 8), focal length 480 per 640 pixels of width.
Camera terrain_scene_camera(TerrainView view, render_target::RenderTarget target);

struct TerrainSceneImage {
    SoftFramebuffer backdrop;  // the horizon prepass alone
    SoftFramebuffer scene;     // backdrop and terrain
    std::vector<float> depth;
    RenderStats stats;
};

// Drawn on that many render threads (0: the default count).
TerrainSceneImage draw_terrain_scene(const TerrainSceneSpec& spec, std::size_t render_threads = 0);

}  // namespace zorv_client::view3d::testing
