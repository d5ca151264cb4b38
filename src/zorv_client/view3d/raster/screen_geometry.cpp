/*
 * Draws points, lines and smoke puffs by blending them into a layer, with every pixel checked
 * against the viewport, the layer and, for the tested kinds, the depth buffer. A line, once
 * projected if it came from the world, goes to for_each_segment_sample, which clips it and steps
 * along it, then to stamp_brush, which covers a square at each step and hands rows or pixels to
 * SoftTested or Untested. Colours are converted with swap_red_blue before any pixel is touched. No
 * depth is written, so primitives do not hide one another and the call order decides how overlaps
 * blend.
 */
#include "zorv_client/view3d/raster/screen_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "zorv_client/view3d/raster/argb.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/triangle_fill.hpp"

namespace zorv_client::view3d {

namespace {

constexpr float depth_tolerance_mm = 64.0f;
constexpr float min_inverse_depth = 1e-12f;

// Blends one pixel of the layer, given in viewport-relative coordinates,
// when it lies inside the layer.
inline void blend_into_layer(SoftFramebuffer& layer, std::int64_t column, std::int64_t row, std::uint32_t argb) {
    if (column < 0 || row < 0 || static_cast<std::uint64_t>(column) >= layer.width ||
        static_cast<std::uint64_t>(row) >= layer.height)
        return;
    const std::size_t index = static_cast<std::size_t>(row) * layer.width + static_cast<std::size_t>(column);
    // Covers a layer whose buffer holds fewer than width * height pixels.
    if (index >= layer.size()) return;
    std::uint32_t& pixel = layer.data()[index];
    pixel = blend_pixel(pixel, argb);
}

// The soft depth test: inside the viewport, a depth element exists, and the
// primitive lies at most 64 mm behind it (a NaN depth draws nothing).
struct SoftTested {
    // The layer and the viewport are held by reference and the depth is a view, so all three must
    // outlive the tester; the functions below build one per primitive.
    SoftFramebuffer& layer;
    const ViewportRect& viewport;
    DepthValues depth;
    std::uint32_t argb;
    void operator()(std::int64_t x, std::int64_t y, float d) const {
        const std::int64_t column = x - viewport.x;
        const std::int64_t row = y - viewport.y;
        if (column < 0 || row < 0 || column >= viewport.width || row >= viewport.height) return;
        const std::uint64_t index = static_cast<std::uint64_t>(row) * viewport.width + static_cast<std::uint64_t>(column);
        if (index >= depth.size()) return;
        // With 1000 stored, a depth of 1064 is drawn and 1065 is not. The comparison is negated so
        // that a NaN on either side also skips the pixel.
        if (!(d <= depth[index] + depth_tolerance_mm)) return;
        blend_into_layer(layer, column, row, argb);
    }
    // Viewport-relative columns first..=last of viewport row `row`, all
    // inside the viewport: the same test and blend for each. A run whose
    // every pixel has its depth and its layer pixel is worked without
    // asking that of each pixel.
    void row_run(std::int64_t row, std::int64_t first, std::int64_t last, float d) const {
        const std::uint64_t base = static_cast<std::uint64_t>(row) * viewport.width;
        const auto layer_row = static_cast<std::uint64_t>(row);
        const auto end = static_cast<std::uint64_t>(last);
        // Indices only grow along the run, so checking its last column covers the whole run. The
        // width test is needed besides the size test: a run past the layer's right edge would
        // otherwise carry on into the next layer row.
        if (base + end < depth.size() && layer_row < layer.height && end < layer.width &&
            layer_row * layer.width + end < layer.size()) {
            const float* stored = depth.data() + base;
            std::uint32_t* pixels = layer.data() + layer_row * layer.width;
            for (std::int64_t column = first; column <= last; ++column)
                if (d <= stored[column] + depth_tolerance_mm) pixels[column] = blend_pixel(pixels[column], argb);
            return;
        }
        for (std::int64_t column = first; column <= last; ++column) {
            const std::uint64_t index = base + static_cast<std::uint64_t>(column);
            // Later columns have higher indices still, so the first one without a depth ends the
            // run. A pixel that merely fails the depth test is skipped and the run goes on.
            if (index >= depth.size()) return;
            if (!(d <= depth[index] + depth_tolerance_mm)) continue;
            blend_into_layer(layer, column, row, argb);
        }
    }
};

// Without a depth test: inside the viewport and the layer.
struct Untested {
    SoftFramebuffer& layer;
    const ViewportRect& viewport;
    std::uint32_t argb;
    void operator()(std::int64_t x, std::int64_t y, float) const {
        const std::int64_t column = x - viewport.x;
        const std::int64_t row = y - viewport.y;
        if (column < 0 || row < 0 || column >= viewport.width || row >= viewport.height) return;
        blend_into_layer(layer, column, row, argb);
    }
    // Makes no viewport test of its own and relies on stamp_brush having cut the run; the layer
    // bounds are still checked for each pixel.
    void row_run(std::int64_t row, std::int64_t first, std::int64_t last, float) const {
        for (std::int64_t column = first; column <= last; ++column) blend_into_layer(layer, column, row, argb);
    }
};

// The brush square around a centre: offsets -((w - 1) / 2) .. w / 2, each
// pixel coordinate kept within [-2^30, 2^30 - 1]. Where no coordinate
// needs keeping, the square is cut to the viewport and worked row by row;
// its pixels are the same, visited in the same order.
template <typename Pixel>
void stamp_brush(std::int64_t cx, std::int64_t cy, std::int32_t line_width, float d, const Pixel& pixel) {
    const std::int32_t w = std::max(line_width, 1);
    // Width 1 gives offsets 0..0, width 2 gives 0..1 and width 3 gives -1..1, so an even width
    // puts its extra pixel to the right and below. Widths below 1 count as 1.
    const std::int32_t low = -((w - 1) / 2), high = w / 2;
    if (cx + low >= screen_coordinate_min && cx + high <= screen_coordinate_max && cy + low >= screen_coordinate_min &&
        cy + high <= screen_coordinate_max) {
        const ViewportRect& viewport = pixel.viewport;
        // From canvas to viewport-relative coordinates. With the viewport at x = 100, a centre at
        // 100 and width 3, the columns -1..1 are cut to 0..1.
        const std::int64_t first_column = std::max<std::int64_t>(cx + low - viewport.x, 0);
        const std::int64_t last_column = std::min<std::int64_t>(cx + high - viewport.x, std::int64_t{viewport.width} - 1);
        const std::int64_t first_row = std::max<std::int64_t>(cy + low - viewport.y, 0);
        const std::int64_t last_row = std::min<std::int64_t>(cy + high - viewport.y, std::int64_t{viewport.height} - 1);
        // row_run needs columns that are inside the viewport, since it casts them to unsigned; a
        // square wholly to one side stops here. One wholly above or below simply gives the row
        // loop nothing to do.
        if (first_column > last_column) return;
        for (std::int64_t row = first_row; row <= last_row; ++row) pixel.row_run(row, first_column, last_column, d);
        return;
    }
    // Near the coordinate limits several offsets can clamp to the same pixel, which is then
    // blended once for each of them, so this path cannot be replaced by a cut rectangle.
    for (std::int32_t oy = low; oy <= high; ++oy)
        for (std::int32_t ox = low; ox <= high; ++ox)
            pixel(std::clamp(cx + ox, screen_coordinate_min, screen_coordinate_max), std::clamp(cy + oy, screen_coordinate_min, screen_coordinate_max),
                  d);
}

// Clips the segment to the viewport's pixel box (Liang-Barsky) and calls
// `sample(s, x, y)` once per pixel step of the longer axis, s being the
// parameter along the unclipped segment.
template <typename Sample>
void for_each_segment_sample(const ViewportRect& viewport, std::int32_t ix0, std::int32_t iy0, std::int32_t ix1,
                             std::int32_t iy1, const Sample& sample) {
    const float x0 = static_cast<float>(ix0), y0 = static_cast<float>(iy0);
    const float dx = static_cast<float>(ix1) - x0, dy = static_cast<float>(iy1) - y0;
    const float left = static_cast<float>(viewport.x);
    // Widened to 64 bits before the sum so that x + width cannot overflow. The box is inclusive,
    // hence the - 1.
    const float right = static_cast<float>(static_cast<std::int64_t>(viewport.x) + viewport.width - 1);
    const float top = static_cast<float>(viewport.y);
    const float bottom = static_cast<float>(static_cast<std::int64_t>(viewport.y) + viewport.height - 1);
    float t0 = 0.0f, t1 = 1.0f;
    // One pair per edge: left, right, top, bottom. A point t of the segment is inside an edge when
    // t * p <= q. The box limits the centre line, not the brush: a vertical line one column left
    // of the viewport is dropped even when a wide brush would reach in.
    const float pq[4][2] = {{-dx, x0 - left}, {dx, right - x0}, {-dy, y0 - top}, {dy, bottom - y0}};
    for (const auto& [p, q] : pq) {
        // Practically parallel to this edge: the division is avoided, and the segment is either
        // wholly outside the edge or not limited by it.
        if (!(std::fabs(p) > f32_epsilon)) {
            if (q < 0.0f) return;
            continue;
        }
        const float u = q / p;
        // Negative p enters through the edge and raises t0, positive p leaves and lowers t1. For x
        // from -50 to 150 in a viewport of columns 0..99, the left edge gives t0 = 50 / 200 = 0.25
        // and the right edge t1 = 149 / 200 = 0.745.
        if (p < 0.0f) {
            if (u > t1) return;
            t0 = std::max(t0, u);
        } else {
            if (u < t0) return;
            t1 = std::min(t1, u);
        }
    }
    const std::int64_t ax = screen_coordinate(x0 + t0 * dx), ay = screen_coordinate(y0 + t0 * dy);
    const std::int64_t bx = screen_coordinate(x0 + t1 * dx), by = screen_coordinate(y0 + t1 * dy);
    // The longer axis sets the step count, so the line has no gaps: clipped ends (0, 0) and (10,
    // 4) give n = 10 and eleven samples, both ends included.
    const std::int64_t n = std::max(std::llabs(bx - ax), std::llabs(by - ay));
    // A segment that shrinks to one pixel has n = 0 and still takes two samples, k = 0 and 1, both
    // at t0; the test on n below keeps it from dividing by zero.
    const std::int64_t last = std::max<std::int64_t>(n, 1);
    for (std::int64_t k = 0; k <= last; ++k) {
        // s runs from t0 to t1 rather than from 0 to 1, so a clipped line keeps the depths it
        // would have had unclipped.
        const float s = n == 0 ? t0 : t0 + (t1 - t0) * (static_cast<float>(k) / static_cast<float>(n));
        sample(s, screen_coordinate(x0 + s * dx), screen_coordinate(y0 + s * dy));
    }
}

float segment_depth_at(float s, float d0, float d1) {
    // Inverse depth, not depth, is linear across the screen under perspective. Halfway between
    // depths 1000 and 3000, q = 0.5 / 3000 + 0.5 / 1000 = 1 / 1500, so the result is 1500 and not
    // 2000.
    const float q = s / d1 + (1.0f - s) / d0;
    // Also taken when q is NaN, so the division below only sees values above min_inverse_depth.
    if (!(q > min_inverse_depth)) return min_stored_depth_mm;
    return max_ignoring_nan(1.0f / q, min_stored_depth_mm);
}

}  // namespace

void raster_depth_tested_point(SoftFramebuffer& layer, const ViewportRect& viewport, std::int32_t x, std::int32_t y,
                               std::uint32_t colour, DepthValues depth, float point_depth, std::int32_t line_width) {
    // The whole brush square is tested with the point's single depth, which is passed on as given,
    // without the lower limit that segments apply.
    stamp_brush(x, y, line_width, point_depth, SoftTested{layer, viewport, depth, swap_red_blue(colour)});
}

void raster_depth_tested_segment(SoftFramebuffer& layer, const ViewportRect& viewport, std::int32_t x0,
                                 std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint32_t colour,
                                 DepthValues depth, float depth0, float depth1, std::int32_t line_width) {
    // segment_depth_at divides by both ends, so they are raised to the minimum first.
    const float d0 = max_ignoring_nan(depth0, min_stored_depth_mm);
    const float d1 = max_ignoring_nan(depth1, min_stored_depth_mm);
    const SoftTested pixel{layer, viewport, depth, swap_red_blue(colour)};
    for_each_segment_sample(viewport, x0, y0, x1, y1, [&](float s, std::int64_t cx, std::int64_t cy) {
        // Each sample stamps a full square, so with a width above 1 neighbouring squares overlap
        // and a pixel may be blended several times; a translucent colour builds up along the line.
        stamp_brush(cx, cy, line_width, segment_depth_at(s, d0, d1), pixel);
    });
}

void raster_segment_no_depth(SoftFramebuffer& layer, const ViewportRect& viewport, std::int32_t x0, std::int32_t y0,
                             std::int32_t x1, std::int32_t y1, std::uint32_t colour, std::int32_t line_width) {
    const Untested pixel{layer, viewport, swap_red_blue(colour)};
    for_each_segment_sample(viewport, x0, y0, x1, y1, [&](float, std::int64_t cx, std::int64_t cy) {
        // The depth is a filler that Untested ignores.
        stamp_brush(cx, cy, line_width, 0.0f, pixel);
    });
}

void raster_depth_tested_smoke_puff(SoftFramebuffer& layer, const ViewportRect& viewport, const ScreenSmokePuff& puff,
                                    DepthValues depth) {
    const std::int64_t w = std::max(puff.width, 1), h = std::max(puff.height, 1);
    const std::int64_t half_w = std::max<std::int64_t>(w / 2, 1), half_h = std::max<std::int64_t>(h / 2, 1);
    // A puff of 12 by 8 has radius 6 + 2 = 8 within a box of 6 columns and 4 rows either side of
    // the centre. The centre row is cut by the box at 6 columns, while the outermost rows reach
    // only 3. A 1 by 1 puff has radius 0 and draws nothing.
    const std::int64_t radius = w / 2 + h / 4;
    const std::int64_t a = static_cast<std::int64_t>(puff.centre_x) - viewport.x;
    const std::int64_t b = static_cast<std::int64_t>(puff.centre_y) - viewport.y;
    const std::int64_t first_row = std::max<std::int64_t>(b - half_h, 0);
    const std::int64_t last_row = std::min<std::int64_t>(b + half_h, static_cast<std::int64_t>(viewport.height) - 1);
    const std::int64_t first_column = std::max<std::int64_t>(a - half_w, 0);
    const std::int64_t last_column = std::min<std::int64_t>(a + half_w, static_cast<std::int64_t>(viewport.width) - 1);
    const SoftTested pixel{layer, viewport, depth, swap_red_blue(puff.colour)};
    for (std::int64_t r = first_row; r <= last_row; ++r) {
        for (std::int64_t c = first_column; c <= last_column; ++c) {
            // Parity is taken from viewport coordinates, not from the puff's centre, so the
            // pattern stays put on the screen as a puff moves and neighbouring puffs share the
            // same grid.
            if ((c + r) % 2 != 0) continue;
            if (std::llabs(c - a) + std::llabs(r - b) >= radius) continue;
            pixel(c + viewport.x, r + viewport.y, puff.depth);
        }
    }
}

void raster_depth_tested_smoke_puff_rows(SoftFramebuffer& layer, const ViewportRect& viewport,
                                         const ScreenSmokePuff& puff, DepthValues depth, RowStrip strip) {
    // These sizes must stay equal to those in raster_depth_tested_smoke_puff, or the two would
    // draw different pixels. Strips drawn for one puff must not overlap, since a row in two strips
    // is blended twice.
    const std::int64_t w = std::max(puff.width, 1), h = std::max(puff.height, 1);
    const std::int64_t half_w = std::max<std::int64_t>(w / 2, 1), half_h = std::max<std::int64_t>(h / 2, 1);
    const std::int64_t radius = w / 2 + h / 4;
    const std::int64_t a = static_cast<std::int64_t>(puff.centre_x) - viewport.x;
    const std::int64_t b = static_cast<std::int64_t>(puff.centre_y) - viewport.y;
    // The puff's rows of the viewport within the strip (canvas rows).
    const RowStrip rows = RowStrip{std::max<std::int64_t>(b - half_h, 0) + viewport.y,
                                   std::min<std::int64_t>(b + half_h, std::int64_t{viewport.height} - 1) + viewport.y}
                              .within(strip);
    const std::int64_t first_column = std::max<std::int64_t>(a - half_w, 0);
    const std::int64_t last_column = std::min<std::int64_t>(a + half_w, static_cast<std::int64_t>(viewport.width) - 1);
    if (rows.empty() || first_column > last_column) return;
    const std::uint32_t argb = swap_red_blue(puff.colour);
    const SoftTested pixel{layer, viewport, depth, argb};
    for (std::int64_t r = rows.first - viewport.y; r <= rows.last - viewport.y; ++r) {
        // The diamond's columns of the row: |c - a| + |r - b| < radius.
        const std::int64_t reach = radius - 1 - std::llabs(r - b);
        // The row lies beyond the diamond's tip. With radius 8, a row 4 away has reach 3, and a
        // row 8 away has -1.
        if (reach < 0) continue;
        std::int64_t first = std::max(first_column, a - reach);
        const std::int64_t last = std::min(last_column, a + reach);
        // Moves to the first column of the right parity: in row 2, column 3 becomes 4. The end
        // needs no such step because both paths below take every second column.
        if ((first + r) % 2 != 0) ++first;
        // From here 0 <= first <= last, which the unsigned casts rely on.
        if (first > last) continue;
        const auto row = static_cast<std::uint64_t>(r);
        const auto column = static_cast<std::uint64_t>(first);
        const auto end = static_cast<std::uint64_t>(last);
        // A run whose every pixel has its depth and its layer pixel is
        // tested eight at a time; any other pixel by pixel.
        if (row * viewport.width + end < depth.size() && row < layer.height && end < layer.width &&
            row * layer.width + end < layer.size()) {
            // The length counts columns, gaps included: 4 to 8 is passed as 5, though only 4, 6
            // and 8 belong to the checkerboard.
            soft_tested_checker_run(layer.data() + row * layer.width + column,
                                    depth.data() + row * viewport.width + column,
                                    static_cast<std::int32_t>(end - column + 1), puff.depth, depth_tolerance_mm, argb);
            continue;
        }
        for (std::int64_t c = first; c <= last; c += 2) pixel(c + viewport.x, r + viewport.y, puff.depth);
    }
}

void raster_world_segments_depth_tested(SoftFramebuffer& layer, const Camera& camera, const ViewportRect& viewport,
                                        std::span<const WorldSegment> segments, DepthValues depth,
                                        std::int32_t line_width) {
    for (const WorldSegment& segment : segments) {
        auto projected = camera.project_segment_with_camera_depth(segment.start, segment.end);
        // No projection means nothing to draw for this segment; the rest still follow.
        if (!projected) continue;
        raster_depth_tested_segment(layer, viewport, projected->x0, projected->y0, projected->x1, projected->y1,
                                    segment.colour, depth, projected->depth0, projected->depth1, line_width);
    }
}

void raster_mixed_geometry_depth_tested(SoftFramebuffer& layer, const Camera& camera, const ViewportRect& viewport,
                                        const MixedGeometry& geometry, DepthValues depth, std::int32_t line_width) {
    // Blending depends on order, so points end up over world segments, and those over screen
    // segments.
    for (const ScreenSegment& s : geometry.screen_segments)
        raster_depth_tested_segment(layer, viewport, s.x0, s.y0, s.x1, s.y1, s.colour, depth, s.depth0, s.depth1,
                                    line_width);
    raster_world_segments_depth_tested(layer, camera, viewport, geometry.world_segments, depth, line_width);
    for (const ScreenPoint& p : geometry.points)
        raster_depth_tested_point(layer, viewport, p.x, p.y, p.colour, depth, p.depth, line_width);
}

void raster_model_outline_depth_tested(SoftFramebuffer& layer, const Camera& camera, const ViewportRect& viewport,
                                       const ModelOutline& outline, DepthValues depth, std::int32_t line_width) {
    auto place = [&](Vec3 m) {
        // The scale is applied to the model coordinate before the axis: m = (2, 0, 0) at scale 3
        // lands at origin + axes[0] * 6.
        return outline.origin + outline.axes[0] * (m.x * outline.scale) + outline.axes[1] * (m.y * outline.scale) +
               outline.axes[2] * (m.z * outline.scale);
    };
    for (const ModelSegment& segment : outline.segments) {
        auto projected = camera.project_segment_with_camera_depth(place(segment.start), place(segment.end));
        if (!projected) continue;
        raster_depth_tested_segment(layer, viewport, projected->x0, projected->y0, projected->x1, projected->y1,
                                    model_outline_colour, depth, projected->depth0, projected->depth1, line_width);
    }
}

void raster_world_segments_no_depth(SoftFramebuffer& layer, const Camera& camera, const ViewportRect& viewport,
                                    std::span<const WorldSegment> segments, std::int32_t line_width) {
    for (const WorldSegment& segment : segments) {
        auto projected = camera.project_segment_with_camera_depth(segment.start, segment.end);
        if (!projected) continue;
        // The projected depths are dropped, so these lines show through whatever stands in front
        // of them.
        raster_segment_no_depth(layer, viewport, projected->x0, projected->y0, projected->x1, projected->y1,
                                segment.colour, line_width);
    }
}

}  // namespace zorv_client::view3d
