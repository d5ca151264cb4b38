#include "zorv_client/view3d/backdrop/horizon_prepass.hpp"

#include <algorithm>
#include <vector>

#include "zorv_client/view3d/backdrop/ground_backdrop.hpp"
#include "zorv_client/view3d/backdrop/sky.hpp"
#include "zorv_client/view3d/raster/view_env.hpp"

namespace zorv_client::view3d {

namespace {

// Runs one step and adds its time to `total`.
template <typename Step>
void timed(RenderContext& render, StatDuration RenderStats::*total, Step&& step) {
    const auto start = render.clock();
    step();
    render.stats.*total +=
        StatDuration::from(std::chrono::duration_cast<std::chrono::nanoseconds>(render.clock() - start));
}

// Layer rows first..=last to transparent black.
void clear_rows(SoftFramebuffer& layer, std::int64_t first, std::int64_t last) {
    const std::size_t begin = static_cast<std::size_t>(first) * layer.width;
    const std::size_t end = std::min(static_cast<std::size_t>(last + 1) * layer.width, layer.pixels.size());
    if (begin < end) std::fill(layer.pixels.begin() + static_cast<std::ptrdiff_t>(begin),
                               layer.pixels.begin() + static_cast<std::ptrdiff_t>(end), 0u);
}

}  // namespace

// The backdrop is drawn in strips of this many rows, each cleared and then
// painted over while it is still in the cache: sky, ground and the clear
// then cost one pass over the layer's memory instead of three.
constexpr std::int64_t strip_rows = 16;

DrawResult horizon_prepass_raster(SoftFramebuffer& layer, const zorv_assets::CanonicalWorld* world,
                                  const Camera& camera, const HorizonPlane& plane, const ViewportRect& viewport,
                                  SoftwarePresenter& presenter, canvas::Canvas& canvas) {
    RenderContext& render = presenter.render;
    const SkyTable table = sky_table(world);
    bool banded = false;
    if (world) {
        const auto fast = render.environment.text("ZORV_FAST_HORIZON_SKY");
        banded = enabled_by_default_env_value(fast ? std::optional<std::string_view>(*fast) : std::nullopt);
    }
    const SkyRows sky = SkyRows::of(table, plane, viewport, banded);
    std::vector<FallbackGroundColumn>& columns = render.fallback_ground_columns;
    if (!world)
        timed(render, &RenderStats::horizon_ground_time,
              [&] { fallback_ground_columns(camera, viewport, columns, render.stats); });
    const GroundFillSettings* ground = world ? &ground_fill_settings(render) : nullptr;

    const RowStrip rows = RowStrip::whole(viewport);
    for (std::int64_t first = rows.first; first <= rows.last; first += strip_rows) {
        const RowStrip strip{first, std::min(rows.last, first + strip_rows - 1)};
        clear_rows(layer, strip.first - viewport.y, strip.last - viewport.y);
        if (world) {
            timed(render, &RenderStats::horizon_sky_time,
                  [&] { fill_world_sky_rows(layer, sky, plane, viewport, strip, render.stats); });
            timed(render, &RenderStats::horizon_ground_time,
                  [&] { fill_world_ground_rows(layer, plane, viewport, *ground, strip, render.stats); });
        } else {
            timed(render, &RenderStats::horizon_sky_time,
                  [&] { fill_sky_gradient_rows(layer, sky, plane, viewport, strip, render.stats); });
            timed(render, &RenderStats::horizon_ground_time,
                  [&] { fill_fallback_ground_rows(layer, columns, viewport, strip); });
        }
    }
    // The band touches a few rows per column; drawn over the finished strips.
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
    return horizon_prepass_raster(layer, world, camera, plane, viewport, presenter, canvas);
}

}  // namespace zorv_client::view3d
