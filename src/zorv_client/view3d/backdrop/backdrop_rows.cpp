#include "zorv_client/view3d/backdrop/backdrop_rows.hpp"

#include <algorithm>
#include <array>
#include <span>

namespace zorv_client::view3d {

namespace {

// Sets the layer columns of one row outside `painted` (at most two runs of
// canvas columns) to transparent black.
void clear_row_outside(SoftFramebuffer& layer, const ViewportRect& viewport, std::int64_t y,
                       std::span<const CanvasColumns> painted) {
    const std::int64_t row = y - viewport.y;
    if (row < 0 || static_cast<std::uint64_t>(row) >= layer.height) return;
    const auto width = static_cast<std::int64_t>(layer.width);
    std::array<CanvasColumns, 2> runs{};  // in layer columns, clipped to the row, by first column
    std::size_t count = 0;
    for (const CanvasColumns& c : painted) {
        const std::int64_t first = std::max<std::int64_t>(c.first - viewport.x, 0);
        const std::int64_t last = std::min<std::int64_t>(c.last - viewport.x, width - 1);
        if (first <= last) runs[count++] = {first, last};
    }
    if (count == 2 && runs[1].first < runs[0].first) std::swap(runs[0], runs[1]);
    std::uint32_t* pixels = layer.data() + static_cast<std::size_t>(row) * layer.width;
    std::int64_t next = 0;  // the first column not yet cleared or painted
    for (std::size_t i = 0; i < count; ++i) {
        if (runs[i].first > next) std::fill(pixels + next, pixels + runs[i].first, 0u);
        next = std::max(next, runs[i].last + 1);
    }
    if (next < width) std::fill(pixels + next, pixels + width, 0u);
}

// The strip's layer rows to transparent black, except the pixels the sky or
// the ground paint over with an opaque colour: those take their colour
// whatever they held. (Every sky colour is opaque; a ground colour need not
// be.) The fallback sky paints every row whole.
void clear_unpainted_rows(SoftFramebuffer& layer, const BackdropRows& backdrop, RowStrip rows) {
    const ViewportRect& viewport = backdrop.viewport;
    if (viewport.width == 0) return;
    const std::int64_t x0 = viewport.x, x1 = static_cast<std::int64_t>(viewport.x) + viewport.width - 1;
    for (std::int64_t y = rows.first; y <= rows.last; ++y) {
        std::array<CanvasColumns, 2> painted{};
        std::size_t count = 0;
        if (!backdrop.world) {
            painted[count++] = {x0, x1};
        } else {
            if (const auto sky = world_sky_columns(backdrop.plane, x0, x1, y)) painted[count++] = *sky;
            const auto ground = world_ground_span(backdrop.plane, viewport, backdrop.ground, y);
            if (ground && (ground->colour >> 24) == 255) painted[count++] = ground->columns;
        }
        clear_row_outside(layer, viewport, y, std::span<const CanvasColumns>(painted.data(), count));
    }
}

}  // namespace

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
    clear_unpainted_rows(layer, backdrop, rows);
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
