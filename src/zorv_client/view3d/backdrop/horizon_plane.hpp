// The horizon as a plane over the screen: the vertical component of the view
// ray through a pixel (the ray whose forward component is 1). Positive above
// the horizon, negative below, zero on it; the backdrop treats a value of at
// most 0 as ground.
#pragma once

#include "zorv_client/view3d/raster/camera.hpp"

namespace zorv_client::view3d {

struct HorizonPlane {
    float center_x = 0;
    float center_y = 0;
    float slope_x = 0;
    float slope_y = 0;
    float center_value = 0;

    // From the frame's camera: the viewport centre, right.z / fx,
    // -up.z / fy and forward.z.
    static HorizonPlane from_camera(const Camera& camera) {
        return {static_cast<float>(camera.viewport_x) + static_cast<float>(camera.viewport_width) / 2.0f,
                static_cast<float>(camera.viewport_y) + static_cast<float>(camera.viewport_height) / 2.0f,
                camera.right.z / camera.focal_x, -camera.up.z / camera.focal_y, camera.forward.z};
    }
    // At pixel column x and row y (no half-pixel offset).
    float value_at(float x, float y) const {
        return center_value + slope_x * (x - center_x) + slope_y * (y - center_y);
    }
    friend bool operator==(const HorizonPlane&, const HorizonPlane&) = default;
};

}  // namespace zorv_client::view3d
