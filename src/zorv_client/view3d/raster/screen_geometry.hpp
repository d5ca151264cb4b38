// Lines, points and smoke puffs drawn over the scene with a soft depth
// test: hidden only by surfaces more than 64 mm in front of them, never
// writing depth, blended into the pass's layer. Thickness is the line width
// of the render target (1, 2, 2 or 3 pixels), drawn as a square brush of
// offsets -((w - 1) / 2) .. w / 2 around each sample.
//
// Screen coordinates are canvas pixels; layer pixels and depth elements are
// addressed relative to the viewport (the depth buffer's stride is the
// viewport width). Nothing here fails: pixels outside the viewport, the
// depth buffer or the layer are skipped.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/pixel_runs.hpp"
#include "zorv_client/view3d/raster/soft_framebuffer.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"
#include "zorv_client/view3d/raster/world_segment.hpp"

namespace zorv_client::view3d {

// Colours are RGBA bytes (0xAABBGGRR).
struct ScreenSegment {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float depth0 = 0, depth1 = 0;
    std::uint32_t colour = 0;
};

struct ScreenPoint {
    std::int32_t x = 0, y = 0;
    float depth = 0;
    std::uint32_t colour = 0;
};

struct ScreenSmokePuff {
    std::int32_t centre_x = 0, centre_y = 0;
    float depth = 0;
    std::int32_t width = 0, height = 0;
    std::uint32_t colour = 0;
};

// What a triangle batch draws over its triangles.
struct MixedGeometry {
    std::span<const WorldSegment> world_segments = {};
    std::span<const ScreenSegment> screen_segments = {};
    std::span<const ScreenPoint> points = {};
    bool empty() const { return world_segments.empty() && screen_segments.empty() && points.empty(); }
};

// A model's outline segments in model space, placed by an origin, the three
// columns of the model's rotation and a uniform scale.
struct ModelSegment {
    Vec3 start;
    Vec3 end;
    std::uint32_t tag = 0;  // not used by the outline
};
struct ModelOutline {
    std::span<const ModelSegment> segments;
    Vec3 origin;
    std::array<Vec3, 3> axes{};
    float scale = 1;
};
inline constexpr std::uint32_t model_outline_colour = 0xE64C4844u;

// The depth buffer the soft test reads: the viewport width is its stride.
using DepthValues = std::span<const float>;

void raster_depth_tested_point(SoftFramebuffer& layer, const ViewportRect& viewport, std::int32_t x, std::int32_t y,
                               std::uint32_t colour, DepthValues depth, float point_depth, std::int32_t line_width);

void raster_depth_tested_segment(SoftFramebuffer& layer, const ViewportRect& viewport, std::int32_t x0,
                                 std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint32_t colour,
                                 DepthValues depth, float depth0, float depth1, std::int32_t line_width);

// A dithered diamond: checkerboard pixels (by viewport-relative row plus
// column) within |dx| + |dy| < width / 2 + height / 4 of the centre.
void raster_depth_tested_smoke_puff(SoftFramebuffer& layer, const ViewportRect& viewport, const ScreenSmokePuff& puff,
                                    DepthValues depth);

// The same pixels of the puff's rows within `strip` (canvas rows), a row
// at a time: the diamond's columns of each row worked out once and their
// checkerboard pixels tested and blended eight at a time.
void raster_depth_tested_smoke_puff_rows(SoftFramebuffer& layer, const ViewportRect& viewport,
                                         const ScreenSmokePuff& puff, DepthValues depth, RowStrip strip);

// Screen segments, then world segments (projected with the camera), then
// points.
void raster_mixed_geometry_depth_tested(SoftFramebuffer& layer, const Camera& camera, const ViewportRect& viewport,
                                        const MixedGeometry& geometry, DepthValues depth, std::int32_t line_width);

// Each world segment projected and, where visible, drawn depth-tested.
void raster_world_segments_depth_tested(SoftFramebuffer& layer, const Camera& camera, const ViewportRect& viewport,
                                        std::span<const WorldSegment> segments, DepthValues depth,
                                        std::int32_t line_width);

// The outline's segments placed in the world and drawn depth-tested in the
// outline colour.
void raster_model_outline_depth_tested(SoftFramebuffer& layer, const Camera& camera, const ViewportRect& viewport,
                                       const ModelOutline& outline, DepthValues depth, std::int32_t line_width);

// The same line, clipping and brush without any depth test (ground shadows).
void raster_segment_no_depth(SoftFramebuffer& layer, const ViewportRect& viewport, std::int32_t x0, std::int32_t y0,
                             std::int32_t x1, std::int32_t y1, std::uint32_t colour, std::int32_t line_width);

// Each world segment projected and, where visible, drawn without depth test.
void raster_world_segments_no_depth(SoftFramebuffer& layer, const Camera& camera, const ViewportRect& viewport,
                                    std::span<const WorldSegment> segments, std::int32_t line_width);

}  // namespace zorv_client::view3d
