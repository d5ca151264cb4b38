// Looking up the frame's depth buffer around a projected world point, and
// the text the ground visual diagnostic writes for it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_client::view3d {

struct DepthSample {
    // 0: in front of the camera, no depth value near it; 1: a depth value
    // found; 2: nearer than the near plane (nothing else is valid).
    std::uint32_t kind = 2;
    float framebuffer_depth = 0;
    std::int32_t screen_x = 0;
    std::int32_t screen_y = 0;
    float camera_depth = 0;
    friend bool operator==(const DepthSample&, const DepthSample&) = default;
};

struct NearestDepth {
    std::uint32_t squared_distance = 0;
    float depth = 0;
    friend bool operator==(const NearestDepth&, const NearestDepth&) = default;
};

// The finite depth nearest to viewport-relative pixel (x, y) within the
// (2r + 1)-square around it (rows from the top, columns from the left, the
// first found winning a tie); none when nothing finite is there or when the
// buffer does not hold exactly width x height values.
std::optional<NearestDepth> nearest_finite_depth(std::span<const float> depth, std::uint32_t width,
                                                 std::uint32_t height, std::int32_t radius, std::int64_t x,
                                                 std::int64_t y);

// The point projected with the camera and the depth buffer read within 2
// pixels of it (only when the pixel lies within 2 pixels of the viewport).
DepthSample projected_depth_sample(const Camera& camera, const ViewportRect& viewport, Vec3 point,
                                   std::span<const float> depth);

// "none" for kind 2; otherwise
// "x,y:camera_z=C framebuffer_z=F camera_minus_framebuffer=D" with F and D
// "none" for kind 0.
std::string format_depth_sample(const DepthSample& sample);

}  // namespace zorv_client::view3d
