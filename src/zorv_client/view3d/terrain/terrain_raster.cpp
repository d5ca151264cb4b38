/*
 * Draws the frame's terrain triangles into the pass's layer in one of two ways, then finishes the
 * image. With clip diagnostics on, triangles are filled one by one so that each fill can be
 * recorded; otherwise they are set up first and drawn in strips of rows on the render workers.
 * Both ways keep distant triangles in a depth buffer held by the terrain state, so they leave
 * nothing in the frame's depth. The skyline soften and the blit follow, and each stage adds its
 * time to the render statistics.
 */
#include "zorv_client/view3d/terrain/terrain_raster.hpp"

#include <chrono>
#include <algorithm>
#include <limits>

#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"
#include "zorv_client/view3d/raster/triangle_fill.hpp"

namespace zorv_client::view3d {

namespace {

// `start` has to come from render.clock() too, since the end of the interval is read from that
// clock.
StatDuration since(const RenderContext& render, std::chrono::steady_clock::time_point start) {
    return StatDuration::from(std::chrono::duration_cast<std::chrono::nanoseconds>(render.clock() - start));
}

}  // namespace

// Both drawing paths ask this function, so they agree on which triangles are clipped. A plane
// value of exactly 0 is not yet the sky side.
bool terrain_triangle_takes_clip(const ProjectedTriangle& t, const TerrainHorizonClip* clip) {
    if (!clip) return false;
    if (!t.preserve_sky_side) return true;
    for (const ScreenPoint2& p : t.screen)
        if (clip->value_at(p.x, p.y) > 0.0f) return false;
    return true;
}

namespace {

// One terrain triangle filled whole against `target`, under the horizon
// clip when it takes it.
FillStats fill_terrain_triangle(SoftFramebuffer& layer, const TerrainRasterInputs& in, const ProjectedTriangle& t,
                                bool clipped, DepthTarget target, bool fast_fill) {
    return fill_triangle_with_depth_shaded(layer, in.viewport, t.screen, t.depths, t.vertex_colors, target,
                                           FillOptions{.subpixel_planes = t.subpixel_planes,
                                                       .horizon_clip = clipped ? in.horizon_clip : nullptr,
                                                       .terrain_fast_fill = fast_fill});
}

// The triangles one at a time, each whole, with the clip diagnostics
// recorded after each fill in list order.
void raster_triangles_whole(SoftFramebuffer& layer, std::span<float> depth, const TerrainRasterInputs& in,
                            RenderContext& render, TerrainState& state) {
    RenderStats& stats = render.stats;
    const std::size_t width = in.viewport.width, height = in.viewport.height;
    if (!in.distant.empty()) {
        const auto start = render.clock();
        std::vector<float>& private_depth = state.distant_depth;
        // Starting from infinity, distant triangles compete for a pixel only with one another and
        // not with depths already in the frame.
        private_depth.assign(width * height, std::numeric_limits<float>::infinity());
        for (const ProjectedTriangle& t : in.distant) {
            const FillStats fill =
                fill_terrain_triangle(layer, in, t, terrain_triangle_takes_clip(t, in.horizon_clip),
                                      DepthTarget{private_depth, width}, false);
            stats.terrain_distant_visual_pixels = saturating_add(stats.terrain_distant_visual_pixels, fill.depth_pixel_writes);
        }
        stats.terrain_distant_visual_raster_time += since(render, start);
    }
    const auto start = render.clock();
    TerrainClipDiagnostics diag{in.clip_diagnostics, stats, state.clip_offenders, state.clip_states,
                                state.diagnostic_lines};
    for (const ProjectedTriangle& t : in.triangles) {
        const bool clipped = terrain_triangle_takes_clip(t, in.horizon_clip);
        const FillStats fill = fill_terrain_triangle(layer, in, t, clipped, DepthTarget{depth, width}, true);
        record_terrain_triangle_clip_diag(diag, t, clipped, fill);
        // Only terrain triangles enter the lane's fill statistics; the distant fills above
        // contribute just their pixel count.
        add_fill_stats(stats, render.current_lane, fill);
    }
    stats.terrain_base_raster_time += since(render, start);
}

// The same drawn a strip at a time on the render workers: on each strip the
// distant triangles against their own depths, then the terrain triangles.
void raster_triangles_in_strips(SoftFramebuffer& layer, std::span<float> depth, const TerrainRasterInputs& in,
                                RenderContext& render, TerrainState& state) {
    RenderStats& stats = render.stats;
    const ViewportRect& viewport = in.viewport;
    const std::size_t width = viewport.width;
    // Remembered so that only the time moved to other lanes during this job is subtracted at the
    // end.
    const auto moved_before = render.lane_time_moved;
    const auto start = render.clock();

    auto set_up = [&](const std::vector<ProjectedTriangle>& list, StripTriangles& out) {
        set_up_strip_triangles(render, viewport, list.size(), [&](std::size_t i, TriangleSetup& setup) {
            const ProjectedTriangle& t = list[i];
            // The clip goes into the set-up here, which is why the row fills further down pass no
            // horizon clip in their options.
            const bool clipped = terrain_triangle_takes_clip(t, in.horizon_clip);
            setup_triangle_into(setup, viewport, t.screen, t.depths, t.vertex_colors, t.subpixel_planes,
                                clipped ? in.horizon_clip : nullptr);
        }, out);
    };
    set_up(in.triangles, state.strip_triangles);
    // Cleared even when the frame has no distant triangles, because the strip job tests this list
    // and would otherwise draw those of an earlier frame.
    state.strip_distant.setups.clear();
    if (!in.distant.empty()) {
        set_up(in.distant, state.strip_distant);
        // Only the size is settled here. Each strip resets its own rows before using them, so the
        // reset is shared out among the workers too.
        state.distant_depth.resize(width * viewport.height);
    }
    // Every terrain triangle is one rasterised triangle, with the rows the
    // clip removed from it; its spans and pixels are counted as drawn.
    count_up(stats.rasterized, in.triangles.size());
    count_up(stats.terrain_horizon_rows_skipped, state.strip_triangles.rows_skipped);

    const StripTriangles& distant = state.strip_distant;
    const StripTriangles& triangles = state.strip_triangles;
    draw_strips(render, viewport, [&](RowStrip rows, RenderSlot& slot) {
        if (!distant.setups.empty()) {
            const auto distant_start = std::chrono::steady_clock::now();
            float* own = state.distant_depth.data();
            // Strip rows are screen rows with both ends included, while the buffer begins at the
            // viewport's top row. With viewport.y 10, a width of 100 and rows 20 to 29, entries
            // 1000 to 1999 are reset.
            std::fill(own + static_cast<std::size_t>(rows.first - viewport.y) * width,
                      own + static_cast<std::size_t>(rows.last - viewport.y + 1) * width,
                      std::numeric_limits<float>::infinity());
            // Kept apart from slot.fills so that distant triangles do not count among the terrain
            // fills.
            FillCounts counts;
            for_each_strip_triangle(distant, viewport, rows, [&](const TriangleSetup& setup) {
                fill_triangle_rows(setup, layer, viewport, DepthTarget{state.distant_depth, width}, FillOptions{}, rows,
                                   counts);
            });
            count_up(slot.stats.terrain_distant_visual_pixels, counts.writes);
            slot.first_part += std::chrono::steady_clock::now() - distant_start;
        }
        // The distant triangles of the strip must be finished by now: their depths are not in
        // `depth`, so drawn later they would paint over nearer terrain.
        for_each_strip_triangle(triangles, viewport, rows, [&](const TriangleSetup& setup) {
            fill_triangle_rows(setup, layer, viewport, DepthTarget{depth, width},
                               FillOptions{.terrain_fast_fill = true}, rows, slot.fills);
        });
    });

    // The job's time less what it drew for other lanes, split between the
    // distant and the terrain triangles.
    auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(render.clock() - start);
    const auto moved = render.lane_time_moved - moved_before;
    // Held at zero in case the moved time exceeds the measured time, which would otherwise give a
    // negative duration.
    elapsed = elapsed > moved ? elapsed - moved : std::chrono::nanoseconds{0};
    std::chrono::nanoseconds distant_time{0}, drawing{0};
    // Times of workers running side by side overlap, so their sums serve only as a ratio for
    // splitting the elapsed time. With 6 ms elapsed and 4 ms of 16 ms drawing spent on distant
    // triangles, 1.5 ms goes to them and 4.5 ms to the terrain.
    for (const RenderSlot& slot : render.slots) {
        distant_time += slot.first_part;
        drawing += slot.drawing;
    }
    const auto distant_share =
        drawing.count() > 0 ? std::chrono::nanoseconds{static_cast<std::int64_t>(
                                  static_cast<double>(elapsed.count()) * static_cast<double>(distant_time.count()) /
                                  static_cast<double>(drawing.count()))}
                            : std::chrono::nanoseconds{0};
    if (!in.distant.empty()) stats.terrain_distant_visual_raster_time += StatDuration::from(distant_share);
    stats.terrain_base_raster_time += StatDuration::from(elapsed - distant_share);
}

}  // namespace

// Both drawing paths address `depth` with rows of the viewport's width, starting at its top left,
// so the buffer must be laid out for this same viewport.
DrawResult terrain_raster_step(SoftFramebuffer& layer, std::span<float> depth, const TerrainRasterInputs& in,
                               SoftwarePresenter& presenter, TerrainState& state, canvas::Canvas& canvas) {
    RenderContext& render = presenter.render;
    RenderStats& stats = render.stats;
    const std::size_t width = in.viewport.width, height = in.viewport.height;

    // 1, 2. The distant triangles, against their own depth, then the
    // terrain triangles in the order they were pushed. The clip
    // diagnostics follow the triangles one by one: with them on, each is
    // drawn whole.
    if (in.clip_diagnostics) {
        // Pending strip work is settled first, because the whole-triangle path writes the layer
        // and the depth directly, outside the strips.
        settle_pending_strips(render);
        raster_triangles_whole(layer, depth, in, render, state);
    } else {
        raster_triangles_in_strips(layer, depth, in, render, state);
    }

    // 3. The skyline soften, over the finished image.
    {
        const auto start = render.clock();
        // The depth passed in holds no distant triangles, so where only those were drawn the
        // soften sees the depth that was there before them.
        const std::uint32_t changed = apply_terrain_skyline_edge_blend(layer, width, height, depth, in.edge_blend);
        stats.terrain_skyline_edge_blend_pixels = saturating_add(stats.terrain_skyline_edge_blend_pixels, changed);
        stats.terrain_skyline_edge_blend_time += since(render, start);
    }

    // 4. The blit.
    const auto start = render.clock();
    DrawResult result = blit_to_canvas(layer, presenter, canvas, in.viewport);
    stats.terrain_blit_time += since(render, start);
    return result;
}

}  // namespace zorv_client::view3d
