#include "zorv_client/view3d/backdrop/backdrop_rows.hpp"

#include <algorithm>

namespace zorv_client::view3d {

void draw_backdrop_rows(SoftFramebuffer& layer, const BackdropRows& backdrop, RowStrip strip, RenderStats& stats,
                        BackdropTimes& times, const BackdropClock& clock) {
    // Runs one step and adds its time to `total`.
    auto timed = [&](std::chrono::nanoseconds& total, auto&& step) {
        const auto start = clock();
        step();
        total += clock() - start;
    };
    const ViewportRect& viewport = backdrop.viewport;
    const RowStrip rows = RowStrip::whole(viewport).within(strip);
    if (rows.empty()) return;
    // The strip's layer rows to transparent black, then painted over.
    const std::size_t begin = static_cast<std::size_t>(rows.first - viewport.y) * layer.width;
    const std::size_t end = std::min(static_cast<std::size_t>(rows.last - viewport.y + 1) * layer.width, layer.pixels.size());
    if (begin < end)
        std::fill(layer.pixels.begin() + static_cast<std::ptrdiff_t>(begin),
                  layer.pixels.begin() + static_cast<std::ptrdiff_t>(end), 0u);
    if (backdrop.world) {
        timed(times.sky, [&] { fill_world_sky_rows(layer, backdrop.sky, backdrop.plane, viewport, rows, stats); });
        timed(times.ground,
              [&] { fill_world_ground_rows(layer, backdrop.plane, viewport, backdrop.ground, rows, stats); });
    } else {
        timed(times.sky, [&] { fill_sky_gradient_rows(layer, backdrop.sky, backdrop.plane, viewport, rows, stats); });
        timed(times.ground, [&] { fill_fallback_ground_rows(layer, backdrop.fallback_ground, viewport, rows); });
    }
    timed(times.band, [&] { fill_horizon_band_rows(layer, backdrop.band, viewport, rows); });
}

}  // namespace zorv_client::view3d
