/*
 * Works out the sky, ground and horizon band for one frame, then either paints them at once or
 * leaves them pending for painting strip by strip. The layer is chosen and sized first, then the
 * caller's backdrop state is filled from the camera's horizon plane, and both ways of painting
 * read that same state. A pending backdrop holds a pointer into the state, so the state must
 * neither move nor be refilled before its strips are painted.
 */
#include "zorv_client/view3d/backdrop/horizon_prepass.hpp"

#include "zorv_client/view3d/backdrop/ground_backdrop.hpp"
#include "zorv_client/view3d/backdrop/sky.hpp"
#include "zorv_client/view3d/raster/view_env.hpp"

namespace zorv_client::view3d {

namespace {

StatDuration prepass_since(const RenderContext& render, std::chrono::steady_clock::time_point start) {
    return StatDuration::from(std::chrono::duration_cast<std::chrono::nanoseconds>(render.clock() - start));
}

// The backdrop's per-frame and per-column work, each part timed into its
// statistics.
void prepare_backdrop(RenderContext& render, BackdropState& state, const zorv_assets::CanonicalWorld* world,
                      const Camera& camera, const HorizonPlane& plane, const ViewportRect& viewport) {
    BackdropRows& backdrop = state.rows;
    // Stays false without a world, so the fallback sky gets no colour bands. The variable is
    // looked up again on each call, unlike the ground fill settings, which are kept.
    bool banded = false;
    if (world) {
        const auto fast = render.environment.text("ZORV_FAST_HORIZON_SKY");
        banded = enabled_by_default_env_value(fast ? std::optional<std::string_view>(*fast) : std::nullopt);
    }
    backdrop.world = world != nullptr;
    backdrop.plane = plane;
    backdrop.viewport = viewport;
    backdrop.sky = SkyRows::of(sky_table(world), plane, viewport, banded);
    // The state is reused between frames, so striped columns from an earlier frame without a world
    // would otherwise remain when a world is present.
    backdrop.fallback_ground.clear();
    if (world) {
        backdrop.ground = ground_fill_settings(state.ground_fill, render.environment);
    } else {
        // Only the working out of the columns is timed here; their painting is timed separately
        // and added to the same statistic.
        const auto start = render.clock();
        fallback_ground_columns(camera, viewport, backdrop.fallback_ground, render.stats);
        render.stats.horizon_ground_time += prepass_since(render, start);
    }
    const auto start = render.clock();
    horizon_band_columns(backdrop.band, world, camera, plane, viewport, render.stats);
    render.stats.horizon_band_time += prepass_since(render, start);
}

// The cast holds only because the pending backdrop is registered with the address of a
// BackdropRows; the two must change together.
void paint_pending_backdrop(const void* backdrop, SoftFramebuffer& layer, RowStrip strip, RenderStats& stats,
                            BackdropTimes& times, const BackdropClock& clock) {
    draw_backdrop_rows(layer, *static_cast<const BackdropRows*>(backdrop), strip, stats, times, clock);
}

}  // namespace

DrawResult horizon_prepass_raster(SoftFramebuffer& layer, const zorv_assets::CanonicalWorld* world,
                                  const Camera& camera, const HorizonPlane& plane, const ViewportRect& viewport,
                                  SoftwarePresenter& presenter, BackdropState& backdrop, canvas::Canvas& canvas) {
    RenderContext& render = presenter.render;
    prepare_backdrop(render, backdrop, world, camera, plane, viewport);
    // Compares addresses as well as the flag, so a caller that passes some other layer has it
    // painted at once, even while the scene framebuffer is active.
    if (render.scene_framebuffer_active && &layer == &render.scene_framebuffer) {
        // Batched: each strip is painted as the first pass drawn in strips
        // reaches it (or when the frame settles its strips).
        render.pending_backdrop = PendingBackdrop{&backdrop.rows, paint_pending_backdrop, viewport};
    } else {
        BackdropTimes times;
        draw_backdrop_rows(layer, backdrop.rows, RowStrip::whole(viewport), render.stats, times, render.clock);
        // Added rather than assigned, because the preparation has already put its own time into
        // the ground and band statistics.
        render.stats.horizon_sky_time += StatDuration::from(times.sky);
        render.stats.horizon_ground_time += StatDuration::from(times.ground);
        render.stats.horizon_band_time += StatDuration::from(times.band);
    }
    return blit_to_canvas(layer, presenter, canvas, viewport);
}

DrawResult draw_horizon_prepass(SoftwarePresenter& presenter, BackdropState& backdrop, canvas::Canvas& canvas,
                                const zorv_assets::CanonicalWorld* world, const Camera& camera,
                                const ViewportRect& viewport) {
    RenderContext& render = presenter.render;
    const HorizonPlane plane = HorizonPlane::from_camera(camera);
    SoftFramebuffer& layer = render.scene_framebuffer_active ? render.scene_framebuffer : render.fill_framebuffer;
    layer.resize(viewport.width, viewport.height);
    return horizon_prepass_raster(layer, world, camera, plane, viewport, presenter, backdrop, canvas);
}

}  // namespace zorv_client::view3d
