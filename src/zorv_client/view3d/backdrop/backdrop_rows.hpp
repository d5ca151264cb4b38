// The backdrop of a frame worked out once and drawn a strip of rows at a
// time: each strip is cleared and painted (sky, ground, horizon band) while
// it is in the cache, by whichever render worker draws that strip. The
// per-column work (the fallback ground's columns, the band's horizon row
// per column) and its statistics are done once, before any strip.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "zorv_client/view3d/backdrop/ground_backdrop.hpp"
#include "zorv_client/view3d/backdrop/ground_fill.hpp"
#include "zorv_client/view3d/backdrop/horizon_plane.hpp"
#include "zorv_client/view3d/backdrop/sky.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/pixel_runs.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"
#include "zorv_client/view3d/raster/soft_framebuffer.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_assets {
struct CanonicalWorld;
}

namespace zorv_client::view3d {

struct BackdropRows {
    bool world = false;  // a world's sky and ground, else the fallback's
    HorizonPlane plane;
    ViewportRect viewport;
    SkyRows sky;
    GroundFillSettings ground;                        // with a world
    std::vector<FallbackGroundColumn> fallback_ground;  // without one
    HorizonBand band;
};

// Where a strip's backdrop time went, read on the given clock.
struct BackdropTimes {
    std::chrono::nanoseconds sky{0}, ground{0}, band{0};
};
using BackdropClock = std::function<std::chrono::steady_clock::time_point()>;

// Clears the strip's rows of the layer and paints the backdrop over them.
void draw_backdrop_rows(SoftFramebuffer& layer, const BackdropRows& backdrop, RowStrip strip, RenderStats& stats,
                        BackdropTimes& times, const BackdropClock& clock);

}  // namespace zorv_client::view3d
