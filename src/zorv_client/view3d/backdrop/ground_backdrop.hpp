// The ground of the horizon prepass and the haze band along the horizon.
// With a world the ground is one colour per row span (the ground fill
// gradient); without one, stripes of two greens on every second column. The
// band (a one-row sky line and up to 25 rows of seven haze colours, thicker
// the higher the camera) is drawn in both cases.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zorv_client/view3d/backdrop/ground_fill.hpp"
#include "zorv_client/view3d/backdrop/horizon_plane.hpp"
#include "zorv_client/view3d/backdrop/sky.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"
#include "zorv_client/view3d/raster/soft_framebuffer.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_assets {
struct CanonicalWorld;
}

namespace zorv_client::view3d {

// Seven opaque 0xAARRGGBB colours, the one nearest the horizon first.
using BandColours = std::array<std::uint32_t, 7>;

// The ground part of row y of the viewport: its columns (canvas
// coordinates) and its colour (0xAARRGGBB); none when the row has no
// ground or its ground lies wholly outside the viewport's columns.
struct GroundSpan {
    CanvasColumns columns;
    std::uint32_t colour = 0;
};
std::optional<GroundSpan> world_ground_span(const HorizonPlane& plane, const ViewportRect& viewport,
                                            const GroundFillSettings& settings, std::int64_t y);

void fill_world_ground(SoftFramebuffer& layer, const HorizonPlane& plane, const ViewportRect& viewport,
                       const GroundFillSettings& settings, RenderStats& stats);
// The ground part of the strip's rows.
void fill_world_ground_rows(SoftFramebuffer& layer, const HorizonPlane& plane, const ViewportRect& viewport,
                            const GroundFillSettings& settings, RowStrip strip, RenderStats& stats);

void fill_fallback_ground(SoftFramebuffer& layer, const Camera& camera, const ViewportRect& viewport,
                          RenderStats& stats);

// One striped column of the fallback ground: its layer column, its layer
// rows first..=last and its colour.
struct FallbackGroundColumn {
    std::int32_t column = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::uint32_t colour = 0;
};
// The columns of the fallback ground (each counted as a span), kept in
// `columns` (cleared first; its storage is kept between frames).
void fallback_ground_columns(const Camera& camera, const ViewportRect& viewport,
                             std::vector<FallbackGroundColumn>& columns, RenderStats& stats);
// Their parts within the strip's rows.
void fill_fallback_ground_rows(SoftFramebuffer& layer, std::span<const FallbackGroundColumn> columns,
                               const ViewportRect& viewport, RowStrip strip);

// The band's thickness in rows at a camera height above the ground (mm).
std::int32_t horizon_band_thickness(float altitude_mm);

void fill_horizon_band(SoftFramebuffer& layer, const zorv_assets::CanonicalWorld* world, const Camera& camera,
                       const HorizonPlane& plane, const ViewportRect& viewport, RenderStats& stats);

// A column the horizon band is drawn in: its layer column, the horizon row
// there and the canvas rows the band's two halves can reach in it.
struct HorizonBandColumn {
    std::int32_t column = 0;
    std::int32_t horizon_row = 0;
    RowStrip rows;
};

// The band over the columns it reaches.
struct HorizonBand {
    std::vector<HorizonBandColumn> columns;
    std::int32_t thickness = 0;
    bool upright = true;  // sky above: the ground band below the horizon row
    BandColours sky_line{};
    // The rows any column's band can reach.
    RowStrip rows{0, -1};
};

// The band's columns (each counted in horizon_band_columns); none when the
// band is not drawn at all.
void horizon_band_columns(HorizonBand& band, const zorv_assets::CanonicalWorld* world, const Camera& camera,
                          const HorizonPlane& plane, const ViewportRect& viewport, RenderStats& stats);
// The band's rows within the strip.
void fill_horizon_band_rows(SoftFramebuffer& layer, const HorizonBand& band, const ViewportRect& viewport,
                            RowStrip strip);


// One half of the band in one (layer) column: `thickness` rows cut into
// seven segments from the horizon row `horizon_row` upward or downward,
// clipped to the canvas rows top..bottom (the viewport's) and to the strip.
void fill_horizon_band_half(SoftFramebuffer& layer, std::int32_t column, std::int32_t horizon_row, std::int32_t top,
                            std::int32_t bottom, std::int32_t thickness, bool upward, const BandColours& colours,
                            RowStrip strip = RowStrip::all());

}  // namespace zorv_client::view3d
