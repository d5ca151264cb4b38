// A camera whose space is the world's: at the origin, right +x, up +y,
// forward +z, over a square viewport.
#pragma once

#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_client::view3d::testing {

// Screen x = size/2 + focal * x / z, screen y = size/2 - focal * y / z.
inline Camera axis_camera(std::uint32_t size = 100, float focal = 50) {
    Camera camera;
    camera.viewport_width = size;
    camera.viewport_height = size;
    camera.right = {1, 0, 0};
    camera.up = {0, 1, 0};
    camera.forward = {0, 0, 1};
    camera.focal_x = focal;
    camera.focal_y = focal;
    return camera;
}

inline ViewportRect viewport_of(const Camera& camera) {
    return {camera.viewport_x, camera.viewport_y, camera.viewport_width, camera.viewport_height};
}

}  // namespace zorv_client::view3d::testing
