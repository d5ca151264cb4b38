// The sky of the horizon prepass: a gradient over a 32-colour table, from
// entry 0 at the top of the visible sky to entry 31 at the horizon, that
// follows the horizon's tilt. With a world only the sky part of each row is
// filled (quantised to 64 bands unless ZORV_FAST_HORIZON_SKY is switched
// off); without one every row is filled whole.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "zorv_client/view3d/backdrop/horizon_plane.hpp"
#include "zorv_client/view3d/raster/pixel_runs.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"
#include "zorv_client/view3d/raster/soft_framebuffer.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_assets {
struct CanonicalWorld;
}

namespace zorv_client::view3d {

// Opaque 0xAARRGGBB colours, entry 0 at the top of the sky.
using SkyTable = std::array<std::uint32_t, 32>;
// The table's colour at 64 evenly spaced points of the gradient.
using SkyBands = std::array<std::uint32_t, 64>;

// Entry k is the world palette's entry 224 + k when the palette has it,
// else the built-in default.
SkyTable sky_table(const zorv_assets::CanonicalWorld* world);

// The table as the gradient reads it: each entry's red, green and blue and
// the steps to the next entry (none after the last), as floats.
struct SkyRamp {
    std::array<std::array<float, 3>, 32> low;
    std::array<std::array<float, 3>, 32> step;
    static SkyRamp of(const SkyTable& table);
};

// The gradient colour at t in [0, 31] (0 the top, 31 the horizon).
std::uint32_t sky_gradient_colour_at(const SkyRamp& ramp, float t);
// The gradient colour of a plane value, against the visible sky's norm.
std::uint32_t sky_gradient_colour(const SkyRamp& ramp, float value, float norm);
SkyBands sky_bands(const SkyRamp& ramp);

// The largest plane value over the viewport's corner pixels and its centre
// (at least the f32 epsilon): the gradient spans the sky that is visible.
float sky_norm(const HorizonPlane& plane, const ViewportRect& viewport);

// One run x0..x1 of row y (canvas coordinates) of sky, banded when `bands`
// is given, else exact.
void fill_sky_span(SoftFramebuffer& layer, const SkyRamp& ramp, const SkyBands* bands, const HorizonPlane& plane,
                   const ViewportRect& viewport, std::int32_t y, std::int32_t x0, float norm, std::int32_t x1,
                   RenderStats& stats);

// What every row of sky needs: the table's ramp, its bands when banded
// (else exact) and the norm of the visible sky.
struct SkyRows {
    SkyRamp ramp;
    std::optional<SkyBands> bands;
    float norm = 0;
    static SkyRows of(const SkyTable& table, const HorizonPlane& plane, const ViewportRect& viewport, bool banded);
};

// Columns first..=last of one row, in canvas coordinates.
struct CanvasColumns {
    std::int64_t first = 0;
    std::int64_t last = 0;
};

// The part of row y of the columns x0..=x1 that lies above the horizon,
// where the world's sky is painted; none when the row has no sky.
std::optional<CanvasColumns> world_sky_columns(const HorizonPlane& plane, std::int64_t x0, std::int64_t x1,
                                               std::int64_t y);

// The sky part of every row; banded unless `fast` is false.
void fill_world_sky(SoftFramebuffer& layer, const SkyTable& table, const HorizonPlane& plane,
                    const ViewportRect& viewport, bool fast, RenderStats& stats);
// The sky part of the strip's rows.
void fill_world_sky_rows(SoftFramebuffer& layer, const SkyRows& sky, const HorizonPlane& plane,
                         const ViewportRect& viewport, RowStrip strip, RenderStats& stats);

// Every row across the whole width, exact.
void fill_sky_gradient(SoftFramebuffer& layer, const SkyTable& table, const HorizonPlane& plane,
                       const ViewportRect& viewport, RenderStats& stats);
// The strip's rows across the whole width, exact (`sky.bands` unused).
void fill_sky_gradient_rows(SoftFramebuffer& layer, const SkyRows& sky, const HorizonPlane& plane,
                            const ViewportRect& viewport, RowStrip strip, RenderStats& stats);

}  // namespace zorv_client::view3d
