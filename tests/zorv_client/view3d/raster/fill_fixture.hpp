// A small viewport with its layer and depth buffer, for rasteriser tests.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "zorv_client/view3d/raster/soft_framebuffer.hpp"
#include "zorv_client/view3d/raster/triangle_fill.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_client::view3d::testing {

// Layer and depth buffer persist between fills, so a second fill in one test meets the depths and
// pixels the first one left.
struct FillFixture {
    ViewportRect viewport;
    SoftFramebuffer layer;
    std::vector<float> depth;
    // The kernels every fill of this fixture runs, whatever its options say.
    FillKernels kernels = FillKernels::best;

    // x and y move only the viewport; both buffers stay width by height. Every depth starts at
    // infinity, meaning nothing drawn.
    FillFixture(std::uint32_t width, std::uint32_t height, std::int32_t x = 0, std::int32_t y = 0)
        : viewport{x, y, width, height},
          depth(static_cast<std::size_t>(width) * height, std::numeric_limits<float>::infinity()) {
        layer.resize(width, height);
    }

    FillStats fill(const std::array<ScreenPoint2, 3>& positions, const std::array<float, 3>& depths,
                   const TriangleColors& colours, FillOptions options = {}) {
        // Overrides the caller's choice in the local copy, so a test can repeat the same fills
        // under other kernels by changing one field.
        options.kernels = kernels;
        return fill_triangle_with_depth_shaded(layer, viewport, positions, depths, colours,
                                               DepthTarget{depth, viewport.width}, options);
    }
    // Column and row count from the buffer's own corner, not the viewport's x and y, and must lie
    // inside it.
    float depth_at(std::size_t column, std::size_t row) const { return depth[row * viewport.width + column]; }
    std::uint32_t pixel_at(std::size_t column, std::size_t row) const { return layer.pixels[row * layer.width + column]; }
};

}  // namespace zorv_client::view3d::testing
