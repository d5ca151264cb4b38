/*
 * Projects a world point to the screen, reads the depth buffer around the pixel it lands on and
 * formats the outcome as text. projected_depth_sample starts from kind 2 and moves to 0 once the
 * point is in front of the camera, then to 1 when nearest_finite_depth finds a value.
 * format_depth_sample relies on that kind to decide which fields it may print.
 */
#include "zorv_client/view3d/context/depth_sample.hpp"

#include <cmath>

#include "zorv_client/view3d/raster/numeric.hpp"

namespace zorv_client::view3d {

std::optional<NearestDepth> nearest_finite_depth(std::span<const float> depth, std::uint32_t width,
                                                 std::uint32_t height, std::int32_t radius, std::int64_t x,
                                                 std::int64_t y) {
    // The product is formed in 64 bits so that large dimensions cannot wrap and match by accident;
    // the indexing below depends on this check.
    if (depth.size() != static_cast<std::uint64_t>(width) * height) return std::nullopt;
    std::optional<NearestDepth> best;
    for (std::int64_t i = -radius; i <= radius; ++i) {
        for (std::int64_t j = -radius; j <= radius; ++j) {
            const std::int64_t column = x + j, row = y + i;
            if (column < 0 || row < 0 || column >= width || row >= height) continue;
            const float d = depth[static_cast<std::size_t>(row) * width + static_cast<std::size_t>(column)];
            if (!std::isfinite(d)) continue;
            const std::uint32_t distance = saturating_u32(static_cast<std::uint64_t>(i * i + j * j));
            // The strict comparison keeps the first of equally near pixels. With radius 2 the
            // squared distances run from 0 to 8.
            if (!best || distance < best->squared_distance) best = NearestDepth{distance, d};
        }
    }
    return best;
}

DepthSample projected_depth_sample(const Camera& camera, const ViewportRect& viewport, Vec3 point,
                                   std::span<const float> depth) {
    DepthSample sample;
    const Vec3 c = camera.to_camera_space(point);
    sample.camera_depth = c.z;
    // Written as a negated comparison so that a NaN depth is rejected too.
    if (!(c.z >= near_plane_mm)) return sample;  // kind 2
    const ScreenPoint2 screen = camera.project_camera_space(c);
    sample.kind = 0;
    sample.screen_x = screen_coordinate(screen.x);
    sample.screen_y = screen_coordinate(screen.y);
    const std::int64_t lx = static_cast<std::int64_t>(sample.screen_x) - viewport.x;
    const std::int64_t ly = static_cast<std::int64_t>(sample.screen_y) - viewport.y;
    // The margin equals the search radius of 2: a pixel at lx = -2 still reaches column 0, and one
    // at width + 1 still reaches the last column. Farther out the search could find nothing.
    if (lx < -2 || ly < -2 || lx >= static_cast<std::int64_t>(viewport.width) + 2 ||
        ly >= static_cast<std::int64_t>(viewport.height) + 2)
        return sample;
    if (auto found = nearest_finite_depth(depth, viewport.width, viewport.height, 2, lx, ly)) {
        sample.kind = 1;
        sample.framebuffer_depth = found->depth;
    }
    return sample;
}

std::string format_depth_sample(const DepthSample& sample) {
    if (sample.kind == 2) return "none";
    auto rounded = [](float v) { return std::to_string(saturating_i32(std::round(v))); };
    std::string text = std::to_string(sample.screen_x) + "," + std::to_string(sample.screen_y) +
                       ":camera_z=" + rounded(sample.camera_depth);
    if (sample.kind == 1) {
        text += " framebuffer_z=" + rounded(sample.framebuffer_depth) +
                " camera_minus_framebuffer=" + rounded(sample.camera_depth - sample.framebuffer_depth);
    } else {
        text += " framebuffer_z=none camera_minus_framebuffer=none";
    }
    return text;
}

}  // namespace zorv_client::view3d
