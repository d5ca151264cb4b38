/*
 * Paints the ground half of the backdrop and the band along the horizon into a framebuffer layer.
 * Everything follows the sign of a horizon plane's value: above 0 is sky, below 0 is ground. The
 * fallback ground and the band work in two steps, first a list of columns with its statistics,
 * then a fill that may run once per strip of rows, so the list must be made before any strip is
 * drawn. The world's ground needs no list and finds its columns row by row. Strips and horizon
 * rows are in canvas coordinates, and the viewport's origin is subtracted to reach the layer's.
 */
#include "zorv_client/view3d/backdrop/ground_backdrop.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/view3d/raster/argb.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"

namespace zorv_client::view3d {

namespace {

// Shade 0 lies next to the horizon and shade 6 farthest from it, whichever way the band is drawn.
constexpr BandColours ground_band = {
    opaque_argb(146, 164, 150), opaque_argb(133, 154, 137), opaque_argb(120, 144, 124), opaque_argb(107, 134, 112),
    opaque_argb(94, 125, 99),   opaque_argb(81, 115, 87),   opaque_argb(81, 115, 87)};

// Entry 249 is read only from a palette of at least 250 entries; a shorter palette, or no world,
// gives the fixed colour.
std::uint32_t sky_line_colour(const zorv_assets::CanonicalWorld* world) {
    if (world && world->palette_rgb24.size() >= 250) {
        const auto& c = world->palette_rgb24[249];
        return opaque_argb(c[0], c[1], c[2]);
    }
    return opaque_argb(188, 204, 230);
}

// At its maximum the counter stays there instead of wrapping to 0.
void count_one(std::uint32_t& counter) { counter = saturating_add(counter, 1); }

// Values beyond the 32-bit range stop at its nearest end, so a far-off row or column stays on its
// own side of the layer instead of wrapping round into it.
std::int32_t to_i32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Calls draw_block(first, last) for rows first_row..=last_row of `layer` a
// few at a time, for a draw of every column over a block before the next
// one: the rows of a block stay in the cache from one column to the next
// (see column_block_rows).
template <class DrawBlock>
void for_each_row_block(const SoftFramebuffer& layer, std::int64_t first_row, std::int64_t last_row,
                        DrawBlock draw_block) {
    // The block's height is worked out from the bytes in one layer row. It must be at least 1, or
    // the loop below would not advance.
    const std::int64_t block_rows = column_block_rows(layer.width * sizeof(std::uint32_t));
    // With rows 0 to 9 and blocks of 4 the calls get 0-3, 4-7 and 8-9. A last row before the first
    // gives no call, which is how the callers pass an empty range.
    for (std::int64_t block = first_row; block <= last_row; block += block_rows)
        draw_block(block, std::min(block + block_rows - 1, last_row));
}

}  // namespace

void fill_world_ground(SoftFramebuffer& layer, const HorizonPlane& plane, const ViewportRect& viewport,
                       const GroundFillSettings& settings, RenderStats& stats) {
    fill_world_ground_rows(layer, plane, viewport, settings, RowStrip::whole(viewport), stats);
}

// Both the clearing in clear_unpainted_rows and the fill below take their columns from here, so
// the pixels left uncleared are the ones the fill covers. Keep it the single source of these
// columns: if the two disagreed, old pixels could show through.
std::optional<GroundSpan> world_ground_span(const HorizonPlane& plane, const ViewportRect& viewport,
                                            const GroundFillSettings& settings, std::int64_t y) {
    const std::int64_t x0 = viewport.x, x1 = static_cast<std::int64_t>(viewport.x) + viewport.width - 1;
    if (x1 < x0) return std::nullopt;
    // The value is linear along a row, so its two ends tell whether the row is all sky, all ground
    // or crosses the horizon once.
    const float vl = plane.value_at(static_cast<float>(x0), static_cast<float>(y));
    const float vr = plane.value_at(static_cast<float>(x1), static_cast<float>(y));
    std::int64_t first = x0, last = x1;
    if (vl > 0.0f && vr > 0.0f) return std::nullopt;
    // Exactly one end is sky here, so the crossing is where vl + slope_x * (x - x0) is 0. With x0
    // = 0, vl = 3 and slope_x = -0.5 that is x = 6, the first ground column. Rounding up at a left
    // edge and down at a right edge keeps the span on the ground side.
    if (vl > 0.0f) first = saturating_i32(std::ceil(static_cast<float>(x0) - vl / plane.slope_x));
    else if (vr > 0.0f) last = saturating_i32(std::floor(static_cast<float>(x0) - vl / plane.slope_x));
    // A range wholly outside the layer's columns is skipped uncounted.
    if (last < x0 || first > x1 || first > last) return std::nullopt;
    // The colour is asked for with the final columns, so this must come after the ends are
    // settled.
    const std::uint32_t colour =
        swap_red_blue(horizon_ground_fill_color(plane, to_i32(y), to_i32(first), to_i32(last), settings));
    return GroundSpan{{first, last}, colour};
}

// Spans are counted here as rows are drawn, so strips must not overlap if each row is to count
// once.
void fill_world_ground_rows(SoftFramebuffer& layer, const HorizonPlane& plane, const ViewportRect& viewport,
                            const GroundFillSettings& settings, RowStrip strip, RenderStats& stats) {
    const std::int64_t y0 = std::max<std::int64_t>(viewport.y, strip.first);
    const std::int64_t y1 = std::min<std::int64_t>(static_cast<std::int64_t>(viewport.y) + viewport.height - 1, strip.last);
    for (std::int64_t y = y0; y <= y1; ++y) {
        const auto span = world_ground_span(plane, viewport, settings, y);
        if (!span) continue;
        layer.fill_span(to_i32(y - viewport.y), to_i32(span->columns.first - viewport.x),
                        to_i32(span->columns.last - viewport.x), span->colour);
        count_one(stats.horizon_ground_spans);
    }
}

void fill_fallback_ground(SoftFramebuffer& layer, const Camera& camera, const ViewportRect& viewport,
                          RenderStats& stats) {
    std::vector<FallbackGroundColumn> columns;
    fallback_ground_columns(camera, viewport, columns, stats);
    fill_fallback_ground_rows(layer, columns, viewport, RowStrip::whole(viewport));
}

// Replaces the contents of `columns` with an entry for every second viewport column that has
// ground in it. Column and rows are stored relative to the viewport, ready for the layer. The
// count is taken here, so filling many strips does not raise it.
void fallback_ground_columns(const Camera& camera, const ViewportRect& viewport,
                             std::vector<FallbackGroundColumn>& columns, RenderStats& stats) {
    columns.clear();
    if (viewport.height == 0) return;
    const HorizonPlane plane = HorizonPlane::from_camera(camera);
    const std::int64_t top = viewport.y, bottom = static_cast<std::int64_t>(viewport.y) + viewport.height - 1;
    for (std::int64_t column = 0; column < viewport.width; column += 2) {
        const float x = static_cast<float>(viewport.x + column);
        const float vt = plane.value_at(x, static_cast<float>(top));
        const float vb = plane.value_at(x, static_cast<float>(bottom));
        // Past this test at least one end of the column is below 0.
        if (vt >= 0.0f && vb >= 0.0f) continue;
        std::int64_t first = top, last = bottom;
        // One end is sky and the other ground, so the column is cut at the horizon.
        if (!(vt <= 0.0f && vb <= 0.0f)) {
            // The middle row stands in when slope_y is too near 0 to divide by.
            std::int64_t horizon = (top + bottom) / 2;
            if (std::fabs(plane.slope_y) > f32_epsilon) {
                horizon = saturating_i32(std::round(
                    plane.center_y - (plane.center_value + plane.slope_x * (x - plane.center_x)) / plane.slope_y));
                horizon = std::clamp(horizon, top, bottom);
            }
            // Ground at the top means the view is upside down, and the column then runs from the
            // top down to the horizon.
            if (vt < 0.0f) last = horizon;
            else first = horizon;
        }
        // The lower the ground begins, the lighter its column. In a viewport 600 rows high, ground
        // from row 300 gives s = 12 and, in an even stripe, the colour 74, 98, 55. The first row
        // lies inside the viewport, so s stays far below the cap of 255.
        const float depth_share =
            static_cast<float>(first - top) / static_cast<float>(viewport.height) * 24.0f;
        const std::uint32_t s = static_cast<std::uint32_t>(std::min(255.0f, std::trunc(depth_share)));
        // Stripes are 36 columns wide: 0-35 even, 36-71 odd, and so on.
        const bool odd = (column / 36) % 2 == 1;
        const std::uint32_t colour =
            odd ? opaque_argb(s / 3 + 78, s / 2 + 98, s / 4 + 58) : opaque_argb(s / 3 + 70, s / 2 + 92, s / 4 + 52);
        columns.push_back({to_i32(column), to_i32(first - top), to_i32(last - top), colour});
        count_one(stats.horizon_ground_spans);
    }
}

void fill_fallback_ground_rows(SoftFramebuffer& layer, std::span<const FallbackGroundColumn> columns,
                               const ViewportRect& viewport, RowStrip strip) {
    // Layer rows of the strip, kept to the layer's.
    const std::int64_t first_row = std::max<std::int64_t>(strip.first - viewport.y, 0);
    const std::int64_t last_row =
        std::min<std::int64_t>(strip.last - viewport.y, static_cast<std::int64_t>(layer.height) - 1);
    const LayerColumns layer_columns(layer);
    // A column that misses a block yields a range whose last row is before its first, and blend
    // must draw nothing for it.
    for_each_row_block(layer, first_row, last_row, [&](std::int64_t block, std::int64_t block_last) {
        for (const FallbackGroundColumn& c : columns)
            layer_columns.blend(c.column, std::max<std::int64_t>(c.first, block),
                                std::min<std::int64_t>(c.last, block_last), c.colour);
    });
}

// Altitude 0 gives 100000 / 14400 = 6.94, so 7 rows. The clamp to at least 1 matters only for
// altitudes below 0, which horizon_band_columns does not pass.
std::int32_t horizon_band_thickness(float altitude_mm) {
    if (altitude_mm >= 180000.0f) return 25;
    const float rows = std::round((altitude_mm + 100000.0f) / 14400.0f);
    return static_cast<std::int32_t>(std::clamp(rows, 1.0f, 25.0f));
}

namespace {

// The rows of a band's seven shades as offsets from its horizon row: shade k
// covers from[k]..=to[k], none where to < from.
struct BandShades {
    // Integer division shares the rows out without gaps or overlaps, since each shade ends just
    // before the next begins. A thickness of 25 gives 0-2, 3-6, 7-9, 10-13, 14-16, 17-20 and
    // 21-24. A thickness of 3 leaves rows only to shades 2, 4 and 6, and 0 leaves none.
    std::array<std::int64_t, 7> from{}, to{};
    explicit BandShades(std::int64_t thickness) {
        for (std::int64_t k = 0; k < 7; ++k) {
            from[static_cast<std::size_t>(k)] = k * thickness / 7;
            to[static_cast<std::size_t>(k)] = (k + 1) * thickness / 7 - 1;
        }
    }
};

// Draws one column's half of the band, downward from the horizon row or upward from the row above
// it, so the two halves never share a row. With horizon row 100, shade 0 starts at row 100 going
// down and at row 99 going up.
void fill_band_half(SoftFramebuffer& layer, std::int32_t column, std::int32_t horizon_row, std::int32_t top,
                    std::int32_t bottom, const BandShades& shades, bool upward, const BandColours& colours,
                    RowStrip strip) {
    const LayerColumns layer_columns(layer);
    for (std::size_t k = 0; k < 7; ++k) {
        const std::int64_t from = shades.from[k], to = shades.to[k];
        if (to < from) continue;
        std::int64_t first = upward ? horizon_row - 1 - to : horizon_row + from;
        std::int64_t last = upward ? horizon_row - 1 - from : horizon_row + to;
        // Clipping is done in canvas rows; only the blend below works in layer rows.
        first = std::max<std::int64_t>({first, top, strip.first});
        last = std::min<std::int64_t>({last, bottom, strip.last});
        layer_columns.blend(column, first - top, last - top, colours[k]);
    }
}

}  // namespace

void fill_horizon_band_half(SoftFramebuffer& layer, std::int32_t column, std::int32_t horizon_row, std::int32_t top,
                            std::int32_t bottom, std::int32_t thickness, bool upward, const BandColours& colours,
                            RowStrip strip) {
    fill_band_half(layer, column, horizon_row, top, bottom, BandShades(thickness), upward, colours, strip);
}

// Fills `band` for the frame. The columns and row range are emptied first because the same band
// may be reused, and an early return must leave nothing for fill_horizon_band_rows to draw.
void horizon_band_columns(HorizonBand& band, const zorv_assets::CanonicalWorld* world, const Camera& camera,
                          const HorizonPlane& plane, const ViewportRect& viewport, RenderStats& stats) {
    band.columns.clear();
    band.rows = {0, -1};
    // The heading, level; none when looking straight up or down.
    float hx = camera.forward.x, hy = camera.forward.y;
    const float heading_length = std::sqrt(hx * hx + hy * hy);
    if (heading_length > f32_epsilon) {
        hx /= heading_length;
        hy /= heading_length;
    } else {
        hx = hy = 0.0f;
    }
    if (!(std::sqrt(hx * hx + hy * hy) > f32_epsilon)) return;

    const float ground = world ? world->terrain_height_mm_at(camera.position.x, camera.position.y).first : 0.0f;
    // A level line far ahead at ground height must lie beyond the near plane.
    constexpr float far = 4'320'000.0f;
    // The two points lie ahead at 45 degrees to either side of the heading. With heading (1, 0)
    // they are offset by (far, -far) and (far, far). Only whether the segment projects matters;
    // the result itself is not used.
    const Vec3 a{camera.position.x + far * (hx + hy), camera.position.y + far * (hy - hx), ground};
    const Vec3 b{camera.position.x + far * (hx - hy), camera.position.y + far * (hy + hx), ground};
    if (!camera.project_segment_with_camera_depth(a, b)) return;

    // A camera below the ground counts as altitude 0.
    band.thickness = horizon_band_thickness(std::max(camera.position.z - ground, 0.0f));
    // With slope_y near 0 the horizon runs almost straight up the screen, so a column has no
    // single horizon row and no band is drawn.
    if (viewport.width == 0 || !(std::fabs(plane.slope_y) > f32_epsilon)) return;
    band.sky_line = {};
    // The line is drawn as a band of thickness 1, where only shade 6 has a row (6 * 1 / 7 = 0 to 7
    // * 1 / 7 - 1 = 0), so this is the one entry that shows.
    band.sky_line[6] = sky_line_colour(world);
    // A value that falls going down the screen puts the ground below the horizon.
    band.upright = plane.slope_y <= 0.0f;
    const std::int64_t top = viewport.y, bottom = static_cast<std::int64_t>(viewport.y) + viewport.height - 1;
    for (std::int64_t i = 0; i < viewport.width; ++i) {
        const float x = static_cast<float>(viewport.x + i);
        // Solves the plane's value for 0 in this column; the saturation keeps a very distant
        // crossing within 32 bits.
        const std::int64_t m = saturating_i32(
            std::round(plane.center_y - (plane.center_value + plane.slope_x * (x - plane.center_x)) / plane.slope_y));
        // These rows must match what the two halves draw. For m = 100 and thickness 7, upright
        // gives the line row 99 and the band 100-106; upside down gives the line row 100 and the
        // band 93-99.
        const std::int64_t line_row = band.upright ? m - 1 : m;
        const std::int64_t band_first = band.upright ? m : m - band.thickness;
        const std::int64_t band_last = band.upright ? m + band.thickness - 1 : m - 1;
        const bool line_visible = line_row >= top && line_row <= bottom;
        const bool band_visible = band_first <= bottom && band_last >= top;
        if (!line_visible && !band_visible) continue;
        count_one(stats.horizon_band_columns);
        // The sky line's row and the band's rows, both sides of row m.
        const RowStrip reach{std::min(line_row, band_first), std::max(line_row, band_last)};
        band.columns.push_back({to_i32(i), to_i32(m), reach});
        // The first column sets the range outright, since joining it to the empty {0, -1} would
        // pull in rows near 0. The joined range lets a strip that misses the whole band be dropped
        // with one test.
        band.rows = band.columns.size() == 1 ? reach
                                             : RowStrip{std::min(band.rows.first, reach.first),
                                                        std::max(band.rows.last, reach.last)};
    }
}

namespace {

// The colours one band column gives its rows, by their offset from its
// horizon row: the sky line's half and the ground's, as fill_band_half
// draws them, alpha 0 where neither draws. The same for every column, so
// each column is then one short loop instead of fourteen segment fills.
// The halves lie on either side of the horizon row and a half's segments
// do not overlap, so every row takes at most one colour.
struct BandPattern {
    // The band made by horizon_band_columns is at most 25 rows plus the sky line, 26 in all, so it
    // fits.
    static constexpr std::int64_t most = 64;
    std::array<std::uint32_t, most> colours{};
    std::int64_t first_offset = 0;
    std::int64_t count = 0;

    // None when the band is too thick to keep.
    static std::optional<BandPattern> of(const HorizonBand& band) {
        // The high end below the low one marks that no segment has been seen yet.
        std::int64_t low = 0, high = -1;
        for_each_segment(band, [&](std::int64_t first, std::int64_t last, std::uint32_t) {
            low = high < low ? first : std::min(low, first);
            high = std::max(high, last);
        });
        BandPattern pattern;
        if (high < low) return pattern;
        if (high - low + 1 > most) return std::nullopt;
        pattern.first_offset = low;
        pattern.count = high - low + 1;
        for_each_segment(band, [&](std::int64_t first, std::int64_t last, std::uint32_t colour) {
            for (std::int64_t offset = first; offset <= last; ++offset)
                pattern.colours[static_cast<std::size_t>(offset - low)] = colour;
        });
        return pattern;
    }

private:
    // each(first, last, colour) for every segment of both halves, its rows
    // as offsets from the horizon row.
    template <typename Each>
    static void for_each_segment(const HorizonBand& band, Each&& each) {
        const BandShades line(1), ground(band.thickness);
        struct Half {
            const BandShades& shades;
            bool upward;
            const BandColours& colours;
        };
        // The line and the ground go opposite ways from the horizon row, and `upright` decides
        // which goes up. An upward segment is mirrored about that row, so offsets 0-2 become -3 to
        // -1.
        for (const Half& half : {Half{line, band.upright, band.sky_line}, Half{ground, !band.upright, ground_band}})
            for (std::size_t k = 0; k < 7; ++k) {
                const std::int64_t from = half.shades.from[k], to = half.shades.to[k];
                if (to < from) continue;
                if (half.upward) each(-1 - to, -1 - from, half.colours[k]);
                else each(from, to, half.colours[k]);
            }
    }
};

}  // namespace

// Expects a band already made by horizon_band_columns for the same viewport. The colours by row
// are worked out once per call and then laid down each column.
void fill_horizon_band_rows(SoftFramebuffer& layer, const HorizonBand& band, const ViewportRect& viewport,
                            RowStrip strip) {
    const auto top = to_i32(viewport.y);
    const auto bottom = to_i32(static_cast<std::int64_t>(viewport.y) + viewport.height - 1);
    if (band.rows.within(strip).empty()) return;
    const std::optional<BandPattern> pattern = BandPattern::of(band);
    // A band too thick for the pattern is drawn segment by segment, with the same rows and
    // colours.
    if (!pattern) {
        const BandShades line(1), ground(band.thickness);
        for (const HorizonBandColumn& c : band.columns) {
            if (c.rows.within(strip).empty()) continue;
            fill_band_half(layer, c.column, c.horizon_row, top, bottom, line, band.upright, band.sky_line, strip);
            fill_band_half(layer, c.column, c.horizon_row, top, bottom, ground, !band.upright, ground_band, strip);
        }
        return;
    }
    // The canvas rows any column may draw: the viewport's and the strip's,
    // kept to the layer's rows.
    const std::int64_t first_row = std::max<std::int64_t>(top, strip.first);
    const std::int64_t last_row = std::min<std::int64_t>(
        {std::int64_t{bottom}, strip.last, top + static_cast<std::int64_t>(layer.height) - 1});
    // The rows the columns reach within those.
    std::int64_t low = last_row + 1, high = first_row - 1;
    // Narrows the blocks to rows the band can touch. A column wholly above the range moves only
    // `low` and one wholly below moves only `high`, so either kind alone leaves the range empty.
    for (const HorizonBandColumn& c : band.columns) {
        const std::int64_t base = std::int64_t{c.horizon_row} + pattern->first_offset;
        low = std::min(low, std::max(base, first_row));
        high = std::max(high, std::min(base + pattern->count - 1, last_row));
    }
    const LayerColumns layer_columns(layer);
    for_each_row_block(layer, low, high, [&](std::int64_t block, std::int64_t block_last) {
        for (const HorizonBandColumn& c : band.columns) {
            // The pattern's first row, in layer rows.
            const std::int64_t base = std::int64_t{c.horizon_row} + pattern->first_offset - top;
            // The range is cut to the pattern's own rows, which keeps the index below within
            // bounds. With horizon row 100, top 20 and first offset -1, base is 79, and layer row
            // 79 takes colour 0 of the pattern.
            layer_columns.blend(c.column, std::max(base, block - top),
                                std::min(base + pattern->count - 1, block_last - top), [&](std::int64_t row) {
                                    return pattern->colours[static_cast<std::size_t>(row - base)];
                                });
        }
    });
}

// Both steps in one call. The unbounded strip is cut to the viewport and the layer by the fill.
void fill_horizon_band(SoftFramebuffer& layer, const zorv_assets::CanonicalWorld* world, const Camera& camera,
                       const HorizonPlane& plane, const ViewportRect& viewport, RenderStats& stats) {
    HorizonBand band;
    horizon_band_columns(band, world, camera, plane, viewport, stats);
    fill_horizon_band_rows(layer, band, viewport, RowStrip::all());
}

}  // namespace zorv_client::view3d
