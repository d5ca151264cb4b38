/*
 * Draws lists of projected triangles, and the lines and points that go with them, into a CPU layer
 * and puts that layer on the canvas. The depth-tested entry points share one path: a framebuffer
 * pass lends a layer and a depth buffer, a callback fills them, and blit_to_canvas ends the
 * callback. Triangles are first sorted far to near, then filled one by one on the calling thread
 * or, for larger batches, in strips on the render workers. These entry points use up the caller's
 * triangle or segment list. The one fill without depth writes into a layer the caller supplies and
 * leaves the blit to the caller.
 */
#include "zorv_client/view3d/context/triangle_batches.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"

namespace zorv_client::view3d {

// Turns a depth into a whole number, so that the sort compares integers and a NaN cannot upset its
// ordering. NaN and both infinities get the lowest key and so come last in far-to-near order.
// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
std::int64_t triangle_depth_key(float sort_depth) {
    if (!std::isfinite(sort_depth)) return std::numeric_limits<std::int64_t>::min();
    const double rounded = std::round(static_cast<double>(sort_depth));
    // The bound is 2^63, one more than the largest int64 and the nearest double to it. The test
    // must include equality, because casting 2^63 itself to int64 is undefined.
    if (rounded >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (rounded <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

// Larger keys come first and equal keys go by ascending sort_id. Depths 10.4 and 9.6 both have key
// 10, so there sort_id alone decides. Both branches must keep the same order, or a batch growing
// past 20 triangles would change how its ties are drawn.
void sort_far_to_near(std::vector<ProjectedTriangle>& triangles) {
    auto before = [](const ProjectedTriangle& a, const ProjectedTriangle& b) {
        const std::int64_t ka = triangle_depth_key(a.sort_depth), kb = triangle_depth_key(b.sort_depth);
        if (ka != kb) return ka > kb;
        return a.sort_id < b.sort_id;
    };
    if (triangles.size() <= 20) {
        // Insertion sort: stable and without a buffer for the short lists.
        for (std::size_t i = 1; i < triangles.size(); ++i) {
            // The comparison is strict, so a record stops behind its equal and ties keep their
            // input order.
            for (std::size_t j = i; j > 0 && before(triangles[j], triangles[j - 1]); --j)
                std::swap(triangles[j], triangles[j - 1]);
        }
        return;
    }
    // The long lists: their keys sorted with each record's place as the
    // last tie-breaker (the order a stable sort gives), then the records
    // moved once.
    struct Key {
        std::int64_t depth;
        std::uint64_t sort_id;
        std::size_t place;
    };
    std::vector<Key> keys;
    keys.reserve(triangles.size());
    for (std::size_t i = 0; i < triangles.size(); ++i)
        keys.push_back({triangle_depth_key(triangles[i].sort_depth), triangles[i].sort_id, i});
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.depth != b.depth) return a.depth > b.depth;
        if (a.sort_id != b.sort_id) return a.sort_id < b.sort_id;
        return a.place < b.place;
    });
    // Place k takes the record from keys[k].place: each cycle of moves is
    // followed once, its places marked done by pointing at themselves.
    for (std::size_t start = 0; start < keys.size(); ++start) {
        if (keys[start].place == start) continue;
        // The first record of a cycle is overwritten by the first move, so it is kept aside to
        // close the cycle. If the first three keys hold places 2, 0, 1, record 2 moves to 0,
        // record 1 to 2, and the held record 0 to 1.
        ProjectedTriangle held = triangles[start];
        std::size_t at = start;
        for (;;) {
            const std::size_t from = std::exchange(keys[at].place, at);
            if (from == start) {
                triangles[at] = held;
                break;
            }
            triangles[at] = triangles[from];
            at = from;
        }
    }
}

TriangleColors fill_colours(const ProjectedTriangle& triangle) {
    return triangle.vertex_colors.per_vertex ? triangle.vertex_colors : TriangleColors::flat(triangle.color);
}

namespace {

// From this many triangles on, a batch is drawn in strips on the render
// workers; smaller ones cost less drawn whole.
constexpr std::size_t strip_batch_minimum = 64;

void fill_sorted(SoftFramebuffer& layer, std::span<float> depth, RenderContext& render, const ViewportRect& viewport,
                 std::span<const ProjectedTriangle> triangles, CoverageRecord* coverage) {
    // The fills share one depth buffer and run in list order on this thread, so statistics and
    // coverage can go straight to their final place.
    for (const ProjectedTriangle& t : triangles) {
        FillStats stats = fill_triangle_with_depth_shaded(
            layer, viewport, t.screen, t.depths, fill_colours(t), DepthTarget{depth, viewport.width},
            FillOptions{.subpixel_planes = t.subpixel_planes, .coverage = coverage});
        add_fill_stats(render.stats, render.current_lane, stats);
    }
}

// The sorted triangles drawn a strip at a time: each strip fills the
// triangles that reach it, in order. Their coverage, when asked for, is
// gathered from every strip.
void fill_sorted_in_strips(SoftFramebuffer& layer, std::span<float> depth, RenderContext& render,
                           const ViewportRect& viewport, std::span<const ProjectedTriangle> triangles,
                           CoverageRecord* coverage) {
    StripTriangles& strips = render.batch_triangles;
    // The setup is computed once per triangle and then shared by the strips it reaches. Index i is
    // the place in the sorted list.
    set_up_strip_triangles(render, viewport, triangles.size(), [&](std::size_t i, TriangleSetup& setup) {
        const ProjectedTriangle& t = triangles[i];
        setup_triangle_into(setup, viewport, t.screen, t.depths, fill_colours(t), t.subpixel_planes, nullptr);
    }, strips);
    // Counted here once for the batch, since a triangle crossing several strips is filled in more
    // than one of them.
    count_up(render.stats.rasterized, triangles.size());
    draw_strips(render, viewport, [&](RowStrip rows, RenderSlot& slot) {
        // Each thread records into its own slot, so no two threads append to the same list of
        // runs.
        const FillOptions options{.coverage = coverage ? &slot.coverage : nullptr};
        for_each_strip_triangle(strips, viewport, rows, [&](const TriangleSetup& setup) {
            fill_triangle_rows(setup, layer, viewport, DepthTarget{depth, viewport.width}, options, rows, slot.fills);
        });
    });
    if (coverage == nullptr) return;
    // Runs are appended slot by slot after those already in the record, so their order does not
    // follow the triangles' order.
    for (const RenderSlot& slot : render.slots)
        coverage->runs.insert(coverage->runs.end(), slot.coverage.runs.begin(), slot.coverage.runs.end());
}

// A sorted batch on the pass's layer, whole or in strips by its size.
void fill_batch(SoftFramebuffer& layer, std::span<float> depth, RenderContext& render, const ViewportRect& viewport,
                std::span<const ProjectedTriangle> triangles, CoverageRecord* coverage) {
    if (triangles.size() >= strip_batch_minimum) fill_sorted_in_strips(layer, depth, render, viewport, triangles, coverage);
    else fill_sorted(layer, depth, render, viewport, triangles, coverage);
}

// Tells the pass how fill_batch will draw: 63 triangles go whole, 64 in strips. Both must test the
// same limit, or the pass would be told one way and drawn the other.
PassDrawing batch_drawing(std::size_t triangles) {
    return triangles >= strip_batch_minimum ? PassDrawing::strips : PassDrawing::whole;
}

}  // namespace

// Sorts the caller's list in place and leaves it empty, even when the pass fails. An empty list
// still runs the pass.
DrawResult draw_projected_triangles_depth_tested(SoftwarePresenter& presenter, canvas::Canvas& canvas,
                                                 const ViewportRect& viewport,
                                                 std::vector<ProjectedTriangle>& triangles) {
    sort_far_to_near(triangles);
    RenderContext& render = presenter.render;
    DrawResult result = run_framebuffer_pass(
        render, viewport.width, viewport.height,
        [&](SoftFramebuffer& layer, std::span<float> depth) {
            fill_batch(layer, depth, render, viewport, triangles, nullptr);
            return blit_to_canvas(layer, presenter, canvas, viewport);
        },
        batch_drawing(triangles.size()));
    // Cleared only after the pass, whose callback reads the list by reference.
    triangles.clear();
    return result;
}

DrawResult draw_projected_triangles_and_mixed_geometry_depth_tested(SoftwarePresenter& presenter,
                                                                    canvas::Canvas& canvas, const Camera& camera,
                                                                    const ViewportRect& viewport,
                                                                    std::vector<ProjectedTriangle>& triangles,
                                                                    const MixedGeometry& geometry,
                                                                    CoverageRecord* coverage) {
    // With nothing to draw, no pass is run and no blit is made.
    if (triangles.empty() && geometry.empty()) return {};
    sort_far_to_near(triangles);
    RenderContext& render = presenter.render;
    DrawResult result = run_framebuffer_pass(
        render, viewport.width, viewport.height,
        [&](SoftFramebuffer& layer, std::span<float> depth) {
            fill_batch(layer, depth, render, viewport, triangles, coverage);
            // Every triangle is drawn before the lines and points.
            raster_mixed_geometry_depth_tested(layer, camera, viewport, geometry, depth, render.line_width);
            return blit_to_canvas(layer, presenter, canvas, viewport);
        },
        batch_drawing(triangles.size()));
    triangles.clear();
    return result;
}

// Segments are drawn in the order given, without sorting, and the list is emptied whatever the
// result.
DrawResult draw_depth_tested_screen_geometry(SoftwarePresenter& presenter, canvas::Canvas& canvas,
                                             const Camera& camera, const ViewportRect& viewport,
                                             std::vector<WorldSegment>& segments) {
    RenderContext& render = presenter.render;
    DrawResult result = run_framebuffer_pass(
        render, viewport.width, viewport.height, [&](SoftFramebuffer& layer, std::span<float> depth) {
            raster_world_segments_depth_tested(layer, camera, viewport, segments, depth, render.line_width);
            return blit_to_canvas(layer, presenter, canvas, viewport);
        });
    segments.clear();
    return result;
}

// With no depth test, the order of the list decides what ends on top, so the caller must sort it
// beforehand if that matters. Only the flat colour is used, even for a triangle with per-vertex
// colours, and the list is left as it was.
void raster_projected_triangles_no_depth(SoftFramebuffer& layer, const ViewportRect& viewport,
                                         std::span<const ProjectedTriangle> triangles, RenderStats& stats) {
    for (const ProjectedTriangle& t : triangles) {
        fill_triangle_no_depth(layer, viewport, t.screen, t.color);
        stats.rasterized = saturating_add(stats.rasterized, 1);
    }
}

}  // namespace zorv_client::view3d
