/*
 * Draws lists of projected triangles and world segments into a framebuffer layer and hands the
 * layer to the canvas. The depth-tested triangle paths sort their list far to near, then fill, add
 * any mixed geometry and blit inside one framebuffer pass, sharing that pass's depth span. Those
 * paths empty the caller's list once the pass is over. The path without depth keeps the given
 * order and leaves both the list and the blit to its caller.
 */
#include "zorv_client/view3d/raster/triangle_batches.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"

namespace zorv_client::view3d {

// Turns a depth into a whole number, so that depths rounding to the same unit tie and are ordered
// by id: 9.6 and 10.4 both give 10. A NaN or infinity gets the lowest key and is therefore drawn
// last. Comparing integers also keeps the sort's ordering consistent, which raw NaN values would
// not.
std::int64_t triangle_depth_key(float sort_depth) {
    if (!std::isfinite(sort_depth)) return std::numeric_limits<std::int64_t>::min();
    const double rounded = std::round(static_cast<double>(sort_depth));
    // The limit is 2^63, the first double above the int64 range; converting such a value without
    // this test would be undefined.
    if (rounded >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (rounded <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

void sort_far_to_near(std::vector<ProjectedTriangle>& triangles) {
    auto before = [](const ProjectedTriangle& a, const ProjectedTriangle& b) {
        const std::int64_t ka = triangle_depth_key(a.sort_depth), kb = triangle_depth_key(b.sort_depth);
        // The larger key goes first, so farther triangles are drawn before nearer ones and
        // translucent colours blend over what lies behind them.
        if (ka != kb) return ka > kb;
        return a.sort_id < b.sort_id;
    };
    if (triangles.size() <= 20) {
        // Insertion sort: stable and without a buffer for the short lists.
        for (std::size_t i = 1; i < triangles.size(); ++i) {
            // Swaps only when the right-hand triangle is strictly before its neighbour, so equal
            // ones keep their list order, as they do in the stable sort used for longer lists.
            for (std::size_t j = i; j > 0 && before(triangles[j], triangles[j - 1]); --j)
                std::swap(triangles[j], triangles[j - 1]);
        }
        return;
    }
    std::stable_sort(triangles.begin(), triangles.end(), before);
}

// Corner colours count only when per_vertex is set; otherwise the triangle's single colour serves
// all three corners.
TriangleColors fill_colours(const ProjectedTriangle& triangle) {
    return triangle.vertex_colors.per_vertex ? triangle.vertex_colors : TriangleColors::flat(triangle.color);
}

namespace {

void fill_sorted(SoftFramebuffer& layer, std::span<float> depth, RenderContext& render, const ViewportRect& viewport,
                 std::span<const ProjectedTriangle> triangles, CoverageRecord* coverage) {
    for (const ProjectedTriangle& t : triangles) {
        // The depth span is addressed with the viewport's width as its row length, so it must be
        // laid out for this same viewport.
        FillStats stats = fill_triangle_with_depth_shaded(
            layer, viewport, t.screen, t.depths, fill_colours(t), DepthTarget{depth, viewport.width},
            FillOptions{.subpixel_planes = t.subpixel_planes, .coverage = coverage});
        add_fill_stats(render.stats, render.current_lane, stats);
    }
}

}  // namespace

DrawResult draw_projected_triangles_depth_tested(SoftwarePresenter& presenter, canvas::Canvas& canvas,
                                                 const ViewportRect& viewport,
                                                 std::vector<ProjectedTriangle>& triangles) {
    sort_far_to_near(triangles);
    RenderContext& render = presenter.render;
    DrawResult result = run_framebuffer_pass(
        render, viewport.width, viewport.height, [&](SoftFramebuffer& layer, std::span<float> depth) {
            fill_sorted(layer, depth, render, viewport, triangles, nullptr);
            return blit_to_canvas(layer, presenter, canvas, viewport);
        });
    // Cleared only after the pass, since the callback reads the list by reference. The vector's
    // capacity stays for the next batch.
    triangles.clear();
    return result;
}

DrawResult draw_projected_triangles_and_mixed_geometry_depth_tested(SoftwarePresenter& presenter,
                                                                    canvas::Canvas& canvas, const Camera& camera,
                                                                    const ViewportRect& viewport,
                                                                    std::vector<ProjectedTriangle>& triangles,
                                                                    const MixedGeometry& geometry,
                                                                    CoverageRecord* coverage) {
    if (triangles.empty() && geometry.empty()) return {};
    sort_far_to_near(triangles);
    RenderContext& render = presenter.render;
    DrawResult result = run_framebuffer_pass(
        render, viewport.width, viewport.height, [&](SoftFramebuffer& layer, std::span<float> depth) {
            // Triangles go first, so the geometry below is tested against the depths they wrote.
            // Only this call receives the coverage record; pixels of the mixed geometry are not
            // noted in it.
            fill_sorted(layer, depth, render, viewport, triangles, coverage);
            raster_mixed_geometry_depth_tested(layer, camera, viewport, geometry, depth, render.line_width);
            return blit_to_canvas(layer, presenter, canvas, viewport);
        });
    triangles.clear();
    return result;
}

DrawResult draw_depth_tested_screen_geometry(SoftwarePresenter& presenter, canvas::Canvas& canvas,
                                             const Camera& camera, const ViewportRect& viewport,
                                             std::vector<WorldSegment>& segments) {
    RenderContext& render = presenter.render;
    DrawResult result = run_framebuffer_pass(
        render, viewport.width, viewport.height, [&](SoftFramebuffer& layer, std::span<float> depth) {
            // The segments are drawn in the order given, without a sort.
            raster_world_segments_depth_tested(layer, camera, viewport, segments, depth, render.line_width);
            return blit_to_canvas(layer, presenter, canvas, viewport);
        });
    segments.clear();
    return result;
}

void raster_projected_triangles_no_depth(SoftFramebuffer& layer, const ViewportRect& viewport,
                                         std::span<const ProjectedTriangle> triangles, RenderStats& stats) {
    for (const ProjectedTriangle& t : triangles) {
        // Uses only the triangle's single colour, even where corner colours are set, and later
        // triangles are painted over earlier ones.
        fill_triangle_no_depth(layer, viewport, t.screen, t.color);
        stats.rasterized = saturating_add(stats.rasterized, 1);
    }
}

}  // namespace zorv_client::view3d
