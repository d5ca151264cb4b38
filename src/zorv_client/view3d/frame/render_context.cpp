/*
 * Sizes and resets the buffers a frame draws into, and keeps the statistics and lazily read
 * settings that go with them. The scene layer can be sized with or without a clear, so a caller
 * that skips the clear must paint every pixel itself, while resetting the depth writes every
 * entry.
 */
#include "zorv_client/view3d/frame/render_context.hpp"

#include <algorithm>
#include <limits>

#include "zorv_client/view3d/raster/numeric.hpp"

namespace zorv_client::view3d {

void reset_render_stats(RenderContext& context) { context.stats = RenderStats{}; }

void prepare_scene_framebuffer(RenderContext& context, std::size_t width, std::size_t height) {
    size_scene_framebuffer(context, width, height);
    context.scene_framebuffer.clear();
}

void size_scene_framebuffer(RenderContext& context, std::size_t width, std::size_t height) {
    context.scene_framebuffer.resize(width, height);
}

void reset_frame_depth(RenderContext& context, std::size_t pixel_count) {
    context.frame_depth.resize(pixel_count);
    // resize gives a value only to new entries; depths left from the frame before must be
    // overwritten too, or they would still count as nearer surfaces.
    std::fill(context.frame_depth.begin(), context.frame_depth.end(), std::numeric_limits<float>::infinity());
}

void reserve_frame_buffers(RenderContext& context, std::size_t width, std::size_t height) {
    prepare_scene_framebuffer(context, width, height);
    reset_frame_depth(context, width * height);
}

const GroundFillSettings& ground_fill_settings(RenderContext& context) {
    // Later changes of the environment have no effect once the value is held.
    if (!context.ground_fill) context.ground_fill = GroundFillSettings::from_env(context.environment);
    return *context.ground_fill;
}

void record_aircraft_edge_blend(RenderContext& context, std::uint32_t pixels,
                                std::chrono::steady_clock::time_point start) {
    context.stats.aircraft_edge_blend_pixels = saturating_add(context.stats.aircraft_edge_blend_pixels, pixels);
    context.stats.aircraft_edge_blend_time +=
        StatDuration::from(std::chrono::duration_cast<std::chrono::nanoseconds>(context.clock() - start));
}

}  // namespace zorv_client::view3d
