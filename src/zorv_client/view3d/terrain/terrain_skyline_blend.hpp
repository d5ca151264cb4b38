// An image-space soften of the far terrain's outline against the sky, off
// unless switched on: along the skyline each far-terrain pixel that touches
// sky and each sky pixel that touches far terrain moves part of the way
// toward the average colour of its neighbours of the other kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "zorv_client/common/environment.hpp"
#include "zorv_client/view3d/raster/soft_framebuffer.hpp"

namespace zorv_client::view3d {

struct TerrainSkylineEdgeBlendSettings {
    bool enabled = false;             // ZORV_TERRAIN_SKYLINE_EDGE_BLEND
    float terrain_strength = 0.8f;    // ..._BLEND_STRENGTH, 0..1
    float sky_strength = 0.28f;       // ZORV_TERRAIN_SKYLINE_EDGE_SKY_BLEND_STRENGTH, 0..1
    float min_depth_mm = 1'200'000.0f;  // ..._BLEND_MIN_DEPTH_MM, 0..5e7: nearest far terrain

    static TerrainSkylineEdgeBlendSettings from_env(const Environment& env);
};

// Blends the layer in place (depth: the frame's depth buffer, +infinity
// for sky) and returns the number of pixels changed.
std::uint32_t apply_terrain_skyline_edge_blend(SoftFramebuffer& layer, std::size_t width, std::size_t height,
                                               std::span<const float> depth,
                                               const TerrainSkylineEdgeBlendSettings& settings);

}  // namespace zorv_client::view3d
