#include "zorv_client/view3d/terrain/terrain_raster.hpp"

#include <chrono>
#include <limits>

#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"
#include "zorv_client/view3d/raster/triangle_fill.hpp"

namespace zorv_client::view3d {

namespace {

StatDuration since(const RenderContext& render, std::chrono::steady_clock::time_point start) {
    return StatDuration::from(std::chrono::duration_cast<std::chrono::nanoseconds>(render.clock() - start));
}

}  // namespace

bool terrain_triangle_takes_clip(const ProjectedTriangle& t, const TerrainHorizonClip* clip) {
    if (!clip) return false;
    if (!t.preserve_sky_side) return true;
    for (const ScreenPoint2& p : t.screen)
        if (clip->value_at(p.x, p.y) > 0.0f) return false;
    return true;
}

DrawResult terrain_raster_step(SoftFramebuffer& layer, std::span<float> depth, const TerrainRasterInputs& in,
                               SoftwarePresenter& presenter, canvas::Canvas& canvas) {
    RenderContext& render = presenter.render;
    RenderStats& stats = render.stats;
    const std::size_t width = in.viewport.width, height = in.viewport.height;

    // 1. Distant triangles, against their own depth.
    if (!in.distant.empty()) {
        const auto start = render.clock();
        std::vector<float> private_depth(width * height, std::numeric_limits<float>::infinity());
        for (const ProjectedTriangle& t : in.distant) {
            const bool clipped = terrain_triangle_takes_clip(t, in.horizon_clip);
            const FillStats fill = fill_triangle_with_depth_shaded(
                layer, in.viewport, t.screen, t.depths, t.vertex_colors, DepthTarget{private_depth, width},
                FillOptions{.subpixel_planes = t.subpixel_planes,
                            .horizon_clip = clipped ? in.horizon_clip : nullptr,
                            .terrain_fast_fill = false});
            stats.terrain_distant_visual_pixels = saturating_add(stats.terrain_distant_visual_pixels, fill.depth_pixel_writes);
        }
        stats.terrain_distant_visual_raster_time += since(render, start);
    }

    // 2. The terrain triangles, in the order they were pushed.
    {
        const auto start = render.clock();
        TerrainClipDiagnostics diag{in.clip_diagnostics, stats, render.terrain_clip_offenders, render.terrain.clip_states,
                                    render.terrain.diagnostic_lines};
        for (const ProjectedTriangle& t : in.triangles) {
            const bool clipped = terrain_triangle_takes_clip(t, in.horizon_clip);
            const FillStats fill = fill_triangle_with_depth_shaded(
                layer, in.viewport, t.screen, t.depths, t.vertex_colors, DepthTarget{depth, width},
                FillOptions{.subpixel_planes = t.subpixel_planes,
                            .horizon_clip = clipped ? in.horizon_clip : nullptr,
                            .terrain_fast_fill = true});
            record_terrain_triangle_clip_diag(diag, t, clipped, fill);
            add_fill_stats(stats, render.current_lane, fill);
        }
        stats.terrain_base_raster_time += since(render, start);
    }

    // 3. The skyline soften.
    {
        const auto start = render.clock();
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
