/*
 * Builds a flat grid from numbered line segments and draws them with a depth test. The segment's
 * index alone fixes its position, direction and colour, so no list of segments is stored. While
 * the scene framebuffer is active the whole grid goes through one framebuffer pass with one blit;
 * otherwise each segment gets its own pass and blit, and the first error ends the drawing.
 */
#include "zorv_client/view3d/backdrop/ground_grid.hpp"

#include "zorv_client/view3d/raster/screen_geometry.hpp"

namespace zorv_client::view3d {

namespace {

// The counts in the header follow from these lengths and must change with them: 9,000,000 /
// 250,000 + 1 = 37 lines per direction and 9,000,000 / 125,000 = 72 segments per line.
constexpr std::int32_t half_extent_mm = 4'500'000;
constexpr std::int32_t spacing_mm = 250'000;
constexpr std::int32_t segment_mm = 125'000;
constexpr std::int32_t major_period_mm = 1'000'000;

}  // namespace

WorldSegment ground_grid_segment(std::size_t index) {
    const std::size_t per_line = ground_grid_segments_per_line;
    const auto line = static_cast<std::int32_t>(index / (2 * per_line));
    const bool along_y = (index / per_line) % 2 == 0;  // the line x = f first
    const auto step = static_cast<std::int32_t>(index % per_line);
    const std::int32_t f = -half_extent_mm + line * spacing_mm;
    const std::int32_t a = -half_extent_mm + step * segment_mm;
    const std::int32_t b = a + segment_mm;
    // The remainder takes the sign of f, but it is still zero on negative whole kilometres:
    // -4,000,000 gives 0, while -4,500,000 gives -500,000.
    const std::uint32_t colour = f % major_period_mm == 0 ? ground_grid_major_colour : ground_grid_minor_colour;
    // These whole numbers stay below 2^24, so they convert to float exactly and neighbouring
    // segments share the same end point.
    const float ff = static_cast<float>(f), fa = static_cast<float>(a), fb = static_cast<float>(b);
    if (along_y) return {{ff, fa, 0}, {ff, fb, 0}, colour};
    return {{fa, ff, 0}, {fb, ff, 0}, colour};
}

DrawResult draw_ground_grid_segment(SoftwarePresenter& presenter, canvas::Canvas& canvas, const Camera& camera,
                                    const ViewportRect& viewport, const WorldSegment& segment) {
    RenderContext& render = presenter.render;
    return run_framebuffer_pass(render, viewport.width, viewport.height,
                                [&](SoftFramebuffer& layer, std::span<float> depth) {
                                    // A segment without a projection draws nothing, but the blit
                                    // still runs and its result becomes the pass's result.
                                    if (auto p = camera.project_segment_with_camera_depth(segment.start, segment.end))
                                        raster_depth_tested_segment(layer, viewport, p->x0, p->y0, p->x1, p->y1,
                                                                    segment.colour, depth, p->depth0, p->depth1,
                                                                    render.line_width);
                                    return blit_to_canvas(layer, presenter, canvas, viewport);
                                });
}

DrawResult draw_ground_grid(SoftwarePresenter& presenter, canvas::Canvas& canvas, const zorv_assets::CanonicalWorld*,
                            const Camera& camera, const ViewportRect& viewport) {
    RenderContext& render = presenter.render;
    if (render.scene_framebuffer_active) {
        // Batched, a segment's pass draws into the scene layer and its blit
        // does nothing: the segments are drawn in one pass, in order.
        return run_framebuffer_pass(render, viewport.width, viewport.height,
                                    [&](SoftFramebuffer& layer, std::span<float> depth) {
                                        for (std::size_t i = 0; i < ground_grid_segment_count; ++i) {
                                            const WorldSegment segment = ground_grid_segment(i);
                                            if (auto p = camera.project_segment_with_camera_depth(segment.start,
                                                                                                   segment.end))
                                                raster_depth_tested_segment(layer, viewport, p->x0, p->y0, p->x1,
                                                                            p->y1, segment.colour, depth, p->depth0,
                                                                            p->depth1, render.line_width);
                                        }
                                        return blit_to_canvas(layer, presenter, canvas, viewport);
                                    });
    }
    // Stops at the first failed pass; the passes of earlier segments have already run by then.
    for (std::size_t i = 0; i < ground_grid_segment_count; ++i)
        if (auto r = draw_ground_grid_segment(presenter, canvas, camera, viewport, ground_grid_segment(i)); !r)
            return r;
    return {};
}

}  // namespace zorv_client::view3d
