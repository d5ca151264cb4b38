// Cameras and a flat world for the backdrop tests.
#pragma once

#include <cmath>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_client::view3d::testing {

// Looking along +y, level, `height_mm` above the world origin. With a focal
// length of 256 the horizon plane's slopes are exact: slope_y = -1/256.
inline Camera level_camera(std::uint32_t width, std::uint32_t height, float focal = 256, float height_mm = 0) {
    Camera camera;
    camera.viewport_width = width;
    camera.viewport_height = height;
    camera.position = {0, 0, height_mm};
    camera.forward = {0, 1, 0};
    camera.right = {1, 0, 0};
    camera.up = {0, 0, 1};
    camera.focal_x = focal;
    camera.focal_y = focal;
    return camera;
}

// Rolled about the view direction by `degrees` (right wing down for positive).
inline Camera rolled_camera(std::uint32_t width, std::uint32_t height, float degrees, float pitch_z = 0) {
    Camera camera = level_camera(width, height);
    const float a = degrees * 3.14159265f / 180.0f;
    camera.right = {std::cos(a), 0, -std::sin(a)};
    camera.up = {std::sin(a), 0, std::cos(a)};
    camera.forward = {0, 1, pitch_z};
    return camera;
}

inline ViewportRect viewport_of_camera(const Camera& camera) {
    return {camera.viewport_x, camera.viewport_y, camera.viewport_width, camera.viewport_height};
}

// A flat world at height 0 with `palette_size` palette entries (entry i is
// (i, 255 - i, i / 2)).
inline zorv_assets::CanonicalWorld flat_world(std::size_t palette_size = 0) {
    zorv_assets::CanonicalWorld world;
    world.definition.terrain.width = 2;
    world.definition.terrain.height = 2;
    world.definition.terrain.cell_size_mm = 100'000'000;
    world.definition.terrain.world_x_bias_mm = 50'000'000;
    world.definition.terrain.world_y_bias_mm = 50'000'000;
    world.height_samples.assign(4, 0);
    for (std::size_t i = 0; i < palette_size; ++i)
        world.palette_rgb24.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                       static_cast<std::uint8_t>(i / 2)});
    return world;
}

}  // namespace zorv_client::view3d::testing
