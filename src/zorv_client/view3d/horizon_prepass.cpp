/*
 * Paints the background of a 3D frame into a software layer, in the order sky, ground, horizon
 * band, and then blits that layer to the canvas. The drawing entry point picks and clears the
 * layer and derives the horizon plane from the camera; the raster step then uses one pair of fills
 * for a loaded world and another for the fallback view. Each fill's time goes to its own counter
 * in the shared render statistics.
 */
#include "zorv_client/view3d/horizon_prepass.hpp"

#include "zorv_client/view3d/ground_backdrop.hpp"
#include "zorv_client/view3d/sky.hpp"
#include "zorv_client/view3d/view_env.hpp"

namespace zorv_client::view3d {

namespace {

// Runs one step and adds its time to `total`.
template <typename Step>
void timed(RenderContext& render, StatDuration RenderStats::*total, Step&& step) {
    const auto start = render.clock();
    step();
    // Added, not assigned, so several runs in one statistics period sum up.
    render.stats.*total +=
        StatDuration::from(std::chrono::duration_cast<std::chrono::nanoseconds>(render.clock() - start));
}

}  // namespace

DrawResult horizon_prepass_raster(SoftFramebuffer& layer, const zorv_assets::CanonicalWorld* world,
                                  const Camera& camera, const HorizonPlane& plane, const ViewportRect& viewport,
                                  SoftwarePresenter& presenter, canvas::Canvas& canvas) {
    RenderContext& render = presenter.render;
    const SkyTable table = sky_table(world);
    if (world) {
        const auto fast = render.environment.text("ZORV_FAST_HORIZON_SKY");
        // An unset variable is passed on as nullopt, which leaves the default to the helper.
        const bool banded = enabled_by_default_env_value(fast ? std::optional<std::string_view>(*fast) : std::nullopt);
        timed(render, &RenderStats::horizon_sky_time,
              [&] { fill_world_sky(layer, table, plane, viewport, banded, render.stats); });
        const GroundFillSettings& ground = ground_fill_settings(render);
        timed(render, &RenderStats::horizon_ground_time,
              [&] { fill_world_ground(layer, plane, viewport, ground, render.stats); });
    } else {
        timed(render, &RenderStats::horizon_sky_time,
              [&] { fill_sky_gradient(layer, table, plane, viewport, render.stats); });
        timed(render, &RenderStats::horizon_ground_time,
              [&] { fill_fallback_ground(layer, camera, viewport, render.stats); });
    }
    // Runs after both fills, whichever branch was taken, so that it lands on top of them.
    timed(render, &RenderStats::horizon_band_time,
          [&] { fill_horizon_band(layer, world, camera, plane, viewport, render.stats); });
    return blit_to_canvas(layer, presenter, canvas, viewport);
}

DrawResult draw_horizon_prepass(SoftwarePresenter& presenter, canvas::Canvas& canvas,
                                const zorv_assets::CanonicalWorld* world, const Camera& camera,
                                const ViewportRect& viewport) {
    RenderContext& render = presenter.render;
    const HorizonPlane plane = HorizonPlane::from_camera(camera);
    SoftFramebuffer& layer = render.scene_framebuffer_active ? render.scene_framebuffer : render.fill_framebuffer;
    layer.resize(viewport.width, viewport.height);
    // Cleared after the resize so that the new size is covered. This also wipes anything already
    // in the scene framebuffer, so passes sharing it must draw later.
    layer.clear();
    return horizon_prepass_raster(layer, world, camera, plane, viewport, presenter, canvas);
}

}  // namespace zorv_client::view3d
