// The backdrop of a frame worked out once and drawn a strip of rows at a
// time: each strip is cleared and painted (sky, ground, horizon band) while
// it is in the cache, by whichever render worker draws that strip. The
// per-column work (the fallback ground's columns, the band's horizon row
// per column) and its statistics are done once, before any strip.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "zorv_client/view3d/backdrop/ground_backdrop.hpp"
#include "zorv_client/view3d/backdrop/ground_fill.hpp"
#include "zorv_client/view3d/backdrop/horizon_plane.hpp"
#include "zorv_client/view3d/backdrop/sky.hpp"
#include "zorv_client/view3d/context/render_context.hpp"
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

// Clears the strip's rows of the layer and paints the backdrop over them,
// the time of each part read on the given clock.
void draw_backdrop_rows(SoftFramebuffer& layer, const BackdropRows& backdrop, RowStrip strip, RenderStats& stats,
                        BackdropTimes& times, const BackdropClock& clock);

// What the horizon prepass keeps between frames: the frame's backdrop,
// which the strips paint after the pass, and the ground fill settings, read
// on first use.
struct BackdropState {
    BackdropRows rows;
    std::optional<GroundFillSettings> ground_fill;
};

}  // namespace zorv_client::view3d
