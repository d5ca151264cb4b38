#include "zorv_client/view3d/backdrop/sky.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/view3d/raster/argb.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/stepped_sums.hpp"

namespace zorv_client::view3d {

namespace {

constexpr SkyTable default_sky = {
    opaque_argb(75, 120, 190),  opaque_argb(76, 121, 190),  opaque_argb(78, 122, 191),  opaque_argb(81, 124, 192),
    opaque_argb(83, 126, 193),  opaque_argb(86, 128, 194),  opaque_argb(89, 130, 195),  opaque_argb(92, 133, 196),
    opaque_argb(96, 135, 197),  opaque_argb(99, 138, 198),  opaque_argb(103, 141, 200), opaque_argb(107, 144, 201),
    opaque_argb(111, 147, 202), opaque_argb(115, 150, 204), opaque_argb(119, 153, 205), opaque_argb(123, 156, 207),
    opaque_argb(128, 159, 208), opaque_argb(132, 163, 210), opaque_argb(137, 166, 212), opaque_argb(142, 170, 213),
    opaque_argb(146, 173, 215), opaque_argb(151, 177, 217), opaque_argb(156, 180, 218), opaque_argb(161, 184, 220),
    opaque_argb(166, 188, 222), opaque_argb(171, 192, 224), opaque_argb(177, 196, 225), opaque_argb(182, 200, 227),
    opaque_argb(187, 204, 229), opaque_argb(193, 208, 231), opaque_argb(198, 212, 233), opaque_argb(204, 216, 235),
};

std::int64_t floor_to_int(float v) { return saturating_i32(floor_inline(v)); }
std::int64_t ceil_to_int(float v) { return saturating_i32(ceil_inline(v)); }

}  // namespace

SkyTable sky_table(const zorv_assets::CanonicalWorld* world) {
    SkyTable table = default_sky;
    if (!world) return table;
    for (std::size_t k = 0; k < table.size(); ++k) {
        if (world->palette_rgb24.size() > 224 + k) {
            const auto& c = world->palette_rgb24[224 + k];
            table[k] = opaque_argb(c[0], c[1], c[2]);
        }
    }
    return table;
}

SkyRamp SkyRamp::of(const SkyTable& table) {
    SkyRamp ramp;
    for (std::size_t k = 0; k < table.size(); ++k) {
        const std::uint32_t lo = table[k];
        const std::uint32_t hi = table[std::min<std::size_t>(k + 1, table.size() - 1)];
        for (std::size_t c = 0; c < 3; ++c) {
            const unsigned shift = 16 - 8 * static_cast<unsigned>(c);
            const float l = static_cast<float>((lo >> shift) & 0xFF);
            ramp.low[k][c] = l;
            ramp.step[k][c] = static_cast<float>((hi >> shift) & 0xFF) - l;
        }
    }
    return ramp;
}

namespace {

// The colour between entries floor(t) and ceil(t): channel (hi - lo) * f + lo
// with f the fraction of t. A whole t takes the next entry's step times 0,
// which is exactly its own entry; within [0, 31] truncation is the floor.
// Inlined into the per-pixel rows.
inline std::uint32_t ramp_colour(const SkyRamp& ramp, float t) {
    const auto whole = static_cast<std::int32_t>(t > 0.0f ? std::min(t, 31.0f) : 0.0f);
    const float f = std::clamp(t - static_cast<float>(whole), 0.0f, 1.0f);
    const auto& low = ramp.low[static_cast<std::size_t>(whole)];
    const auto& step = ramp.step[static_cast<std::size_t>(whole)];
    return 0xFF000000u | channel_from_float(step[0] * f + low[0]) << 16 |
           channel_from_float(step[1] * f + low[1]) << 8 | channel_from_float(step[2] * f + low[2]);
}

inline std::uint32_t ramp_colour_of_value(const SkyRamp& ramp, float value, float norm) {
    const float t = std::clamp(1.0f - max_ignoring_nan(value, 0.0f) / norm, 0.0f, 1.0f);
    return ramp_colour(ramp, t * 31.0f);
}

}  // namespace

std::uint32_t sky_gradient_colour_at(const SkyRamp& ramp, float t) { return ramp_colour(ramp, t); }

std::uint32_t sky_gradient_colour(const SkyRamp& ramp, float value, float norm) {
    return ramp_colour_of_value(ramp, value, norm);
}

SkyBands sky_bands(const SkyRamp& ramp) {
    SkyBands bands;
    for (std::size_t i = 0; i < bands.size(); ++i)
        bands[i] = sky_gradient_colour_at(ramp, std::min((static_cast<float>(i) + 0.5f) / 64.0f, 1.0f) * 31.0f);
    return bands;
}

float sky_norm(const HorizonPlane& plane, const ViewportRect& viewport) {
    const float left = static_cast<float>(viewport.x);
    const float right = static_cast<float>(static_cast<std::int64_t>(viewport.x) + viewport.width - 1);
    const float top = static_cast<float>(viewport.y);
    const float bottom = static_cast<float>(static_cast<std::int64_t>(viewport.y) + viewport.height - 1);
    float norm = f32_epsilon;
    for (float v : {plane.value_at(left, top), plane.value_at(right, top), plane.value_at(left, bottom),
                    plane.value_at(right, bottom), plane.value_at(plane.center_x, plane.center_y)})
        norm = max_ignoring_nan(norm, v);
    return norm;
}

namespace {

// The run's pixels clipped to the layer, in canvas columns; none when the
// row or the whole run lies outside it.
struct ClippedRun {
    std::int64_t row;  // layer row
    std::int64_t first, last;
};
std::optional<ClippedRun> clip_run(const SoftFramebuffer& layer, const ViewportRect& viewport, std::int64_t y,
                                   std::int64_t x0, std::int64_t x1) {
    const std::int64_t row = y - viewport.y;
    if (row < 0 || static_cast<std::uint64_t>(row) >= layer.height || layer.width == 0) return std::nullopt;
    const std::int64_t first = std::max<std::int64_t>(x0 - viewport.x, 0);
    const std::int64_t last = std::min<std::int64_t>(static_cast<std::int64_t>(layer.width) - 1, x1 - viewport.x);
    if (first > last) return std::nullopt;
    return ClippedRun{row, first + viewport.x, last + viewport.x};
}

// A banded run of one row: the band at each column, and where the run of
// a band ends. The run starts at column xs with the gradient's value w0 and
// steps it by s a column.
struct BandedRun {
    float w0, s;
    std::int64_t xs, last;

    std::int64_t band_at(std::int64_t v) const {
        const float w = w0 + s * static_cast<float>(v - xs);
        return std::min<std::int64_t>(floor_to_int(std::clamp(w, 0.0f, 1.0f) * 64.0f), 63);
    }
    // The last column of a run of `band` by the band's edge on the row,
    // before it is kept within the run's columns.
    std::int64_t end_of(std::int64_t band) const {
        if (!(std::fabs(s) > f32_epsilon)) return last;
        if (s > 0.0f && band <= 62) {
            const float upper = static_cast<float>(std::min<std::int64_t>(band + 1, 64)) / 64.0f;
            return ceil_to_int((upper - w0) / s + static_cast<float>(xs)) - 1;
        }
        if (s < 0.0f && band > 0) return floor_to_int((static_cast<float>(band) / 64.0f - w0) / s + static_cast<float>(xs));
        return last;
    }
};

// One band's run of a row, as blend_run stores it. The bands are opaque
// and their runs mostly short (a rolled horizon crosses dozens of bands a
// row), so they are stored here, four pixels a store, without a call per
// run; a long run (a level horizon's rows are one band each) goes to the
// framebuffer's vector fill.
inline void store_band_run(std::uint32_t* first, std::size_t count, std::uint32_t colour) {
    if ((colour >> 24) != 0xFFu || count >= 64) {
        blend_run(first, count, colour);
        return;
    }
    using FourPixels = std::uint32_t __attribute__((vector_size(16)));
    const FourPixels four = {colour, colour, colour, colour};
    if (count < 4) {
        for (std::size_t i = 0; i < count; ++i) first[i] = colour;
        return;
    }
    // Fours from the run's start, and its last four (overlapping the one
    // before when the run is not a whole number of fours: the same colour).
    for (std::size_t i = 0; i + 4 < count; i += 4) std::memcpy(first + i, &four, sizeof four);
    std::memcpy(first + count - 4, &four, sizeof four);
}

void fill_banded(SoftFramebuffer& layer, const SkyBands& bands, const HorizonPlane& plane,
                 const ViewportRect& viewport, std::int64_t y, std::int64_t x0, float norm, std::int64_t x1,
                 RenderStats& stats) {
    const auto clipped = clip_run(layer, viewport, y, x0, x1);
    if (!clipped) return;
    const std::int64_t xs = clipped->first;
    const float w0 = 1.0f - max_ignoring_nan(plane.value_at(static_cast<float>(xs), static_cast<float>(y)), 0.0f) /
                                max_ignoring_nan(norm, f32_epsilon);
    const BandedRun run{w0, -plane.slope_x / norm, xs, clipped->last};
    // Span after span, each band's run from where the last one ended: a
    // chain of dependent roundings and a division each. The band a column
    // falls in and the end of each band's run depend on nothing else, so
    // they are worked out first for every band between those of the run's
    // ends, independently of each other, and the chain only looks them up.
    // A band outside them, or a span whose end was moved to keep it within
    // the run, is worked out as it comes.
    const std::int64_t first_band = run.band_at(xs), last_band = run.band_at(run.last);
    const std::int64_t low = std::min(first_band, last_band), high = std::max(first_band, last_band);
    std::int64_t end_of_band[64], band_after[64];
    for (std::int64_t b = low; b <= high; ++b) {
        end_of_band[b] = run.end_of(b);
        const std::int64_t e = end_of_band[b];
        band_after[b] = e >= xs && e < run.last ? run.band_at(e + 1) : -1;
    }
    auto tabled = [&](std::int64_t band) { return band >= low && band <= high; };
    // The run lies in the layer: its bands go straight into the row.
    std::uint32_t* row = layer.data() + static_cast<std::size_t>(clipped->row) * layer.width;
    std::uint64_t spans = 0;
    std::int64_t band = first_band;
    for (std::int64_t v = xs;;) {
        const std::int64_t end = tabled(band) ? end_of_band[band] : run.end_of(band);
        const std::int64_t e = std::clamp(end, v, run.last);
        store_band_run(row + (v - viewport.x), static_cast<std::size_t>(e - v + 1), bands[static_cast<std::size_t>(band)]);
        ++spans;
        if (e == run.last) break;
        band = e == end && tabled(band) ? band_after[band] : run.band_at(e + 1);
        v = e + 1;
    }
    const auto pixels = static_cast<std::uint64_t>(run.last - xs + 1);
    count_up(stats.horizon_sky_spans, spans);
    count_up(stats.horizon_sky_banded_spans, spans);
    count_up(stats.horizon_sky_pixels, pixels);
    count_up(stats.horizon_sky_banded_pixels, pixels);
}

void fill_exact(SoftFramebuffer& layer, const SkyRamp& ramp, const HorizonPlane& plane, const ViewportRect& viewport,
                std::int64_t y, std::int64_t x0, float norm, std::int64_t x1, RenderStats& stats) {
    const float start_value = plane.value_at(static_cast<float>(x0), static_cast<float>(y));
    auto colour = [&](std::int64_t x) {
        return ramp_colour_of_value(ramp, start_value + plane.slope_x * static_cast<float>(x - x0), norm);
    };
    const auto row = static_cast<std::int32_t>(std::clamp<std::int64_t>(y - viewport.y, -1, 0x7FFFFFFF));
    auto fill = [&](std::int64_t a, std::int64_t b, std::uint32_t c) {
        layer.fill_span(row, static_cast<std::int32_t>(std::clamp<std::int64_t>(a - viewport.x, -0x7FFFFFFF, 0x7FFFFFFF)),
                        static_cast<std::int32_t>(std::clamp<std::int64_t>(b - viewport.x, -0x7FFFFFFF, 0x7FFFFFFF)), c);
        count_up(stats.horizon_sky_spans, 1);
        count_up(stats.horizon_sky_pixels, static_cast<std::uint64_t>(b - a + 1));
    };

    const std::uint32_t first_colour = colour(x0);
    if (first_colour == colour(x1)) {
        fill(x0, x1, first_colour);
        return;
    }
    if (x1 - x0 >= 95) {
        // Many colour changes along the run: pixel by pixel is cheaper.
        int changes = 0;
        std::uint32_t previous = first_colour;
        for (std::int64_t k = 1; k <= 47 && changes < 12; ++k) {
            const std::uint32_t c = colour(x0 + (k * (x1 - x0) + 23) / 47);
            if (c != previous) ++changes;
            previous = c;
        }
        if (changes >= 12) {
            const auto run = clip_run(layer, viewport, y, x0, x1);
            if (!run) return;
            std::uint32_t* pixel = layer.data() + static_cast<std::size_t>(run->row) * layer.width +
                                   static_cast<std::size_t>(run->first - viewport.x);
            float value = plane.value_at(static_cast<float>(run->first), static_cast<float>(y));
            const std::uint64_t count = static_cast<std::uint64_t>(run->last - run->first + 1);
            // Each pixel's value is the previous one's plus the slope, one
            // rounded addition each: stepped a chunk at a time.
            constexpr std::int32_t chunk = 64;
            float values[chunk];
            for (std::uint64_t base = 0; base < count; base += chunk) {
                const auto n = static_cast<std::int32_t>(std::min<std::uint64_t>(chunk, count - base));
                value = stepped_sums(value, plane.slope_x, n, values);
                for (std::int32_t i = 0; i < n; ++i) pixel[base + static_cast<std::uint64_t>(i)] = ramp_colour_of_value(ramp, values[i], norm);
            }
            count_up(stats.horizon_sky_spans, 1);
            count_up(stats.horizon_sky_pixels, count);
            count_up(stats.horizon_sky_direct_rows, 1);
            count_up(stats.horizon_sky_direct_pixels, count);
            return;
        }
    }
    // Runs of equal colour, found by doubling probes and a bisection (the
    // colour is monotonic along a row).
    for (std::int64_t e0 = x0; e0 <= x1;) {
        const std::uint32_t c = colour(e0);
        std::int64_t end = e0;
        if (e0 < x1 && colour(e0 + 1) == c) {
            std::int64_t lo = e0 + 1;
            for (std::int64_t step = 2;; step *= 2) {
                const std::int64_t probe = std::min(e0 + step, x1);
                if (colour(probe) == c) {
                    lo = probe;
                    if (probe == x1) break;
                    continue;
                }
                std::int64_t hi = probe;
                while (hi - lo > 1) {
                    const std::int64_t mid = lo + (hi - lo) / 2;
                    (colour(mid) == c ? lo : hi) = mid;
                }
                break;
            }
            end = lo;
        }
        fill(e0, end, c);
        e0 = end + 1;
    }
}

}  // namespace

void fill_sky_span(SoftFramebuffer& layer, const SkyRamp& ramp, const SkyBands* bands, const HorizonPlane& plane,
                   const ViewportRect& viewport, std::int32_t y, std::int32_t x0, float norm, std::int32_t x1,
                   RenderStats& stats) {
    if (x1 < x0) return;
    if (bands) fill_banded(layer, *bands, plane, viewport, y, x0, norm, x1, stats);
    else fill_exact(layer, ramp, plane, viewport, y, x0, norm, x1, stats);
}

SkyRows SkyRows::of(const SkyTable& table, const HorizonPlane& plane, const ViewportRect& viewport, bool banded) {
    SkyRows sky{SkyRamp::of(table), std::nullopt, sky_norm(plane, viewport)};
    if (banded) sky.bands = sky_bands(sky.ramp);
    return sky;
}

namespace {

// The strip's rows clipped to the viewport's; empty when first > last.
RowStrip rows_within(const ViewportRect& viewport, RowStrip strip) {
    const RowStrip whole = RowStrip::whole(viewport);
    return {std::max(strip.first, whole.first), std::min(strip.last, whole.last)};
}

}  // namespace

std::optional<CanvasColumns> world_sky_columns(const HorizonPlane& plane, std::int64_t x0, std::int64_t x1,
                                               std::int64_t y) {
    const float vl = plane.value_at(static_cast<float>(x0), static_cast<float>(y));
    const float vr = plane.value_at(static_cast<float>(x1), static_cast<float>(y));
    std::int64_t first = x0, last = x1;
    if (vl <= 0.0f && vr <= 0.0f) return std::nullopt;
    if (vl <= 0.0f) first = floor_to_int(static_cast<float>(x0) - vl / plane.slope_x) + 1;
    else if (vr <= 0.0f) last = ceil_to_int(static_cast<float>(x0) - vl / plane.slope_x) - 1;
    if (first > last) return std::nullopt;
    return CanvasColumns{first, last};
}

void fill_world_sky(SoftFramebuffer& layer, const SkyTable& table, const HorizonPlane& plane,
                    const ViewportRect& viewport, bool fast, RenderStats& stats) {
    fill_world_sky_rows(layer, SkyRows::of(table, plane, viewport, fast), plane, viewport, RowStrip::whole(viewport),
                        stats);
}

void fill_world_sky_rows(SoftFramebuffer& layer, const SkyRows& sky, const HorizonPlane& plane,
                         const ViewportRect& viewport, RowStrip strip, RenderStats& stats) {
    const std::int64_t x0 = viewport.x, x1 = static_cast<std::int64_t>(viewport.x) + viewport.width - 1;
    if (x1 < x0) return;
    const RowStrip rows = rows_within(viewport, strip);
    for (std::int64_t y = rows.first; y <= rows.last; ++y) {
        const auto columns = world_sky_columns(plane, x0, x1, y);
        if (!columns) continue;
        fill_sky_span(layer, sky.ramp, sky.bands ? &*sky.bands : nullptr, plane, viewport,
                      static_cast<std::int32_t>(y), static_cast<std::int32_t>(columns->first), sky.norm,
                      static_cast<std::int32_t>(columns->last), stats);
    }
}

void fill_sky_gradient(SoftFramebuffer& layer, const SkyTable& table, const HorizonPlane& plane,
                       const ViewportRect& viewport, RenderStats& stats) {
    fill_sky_gradient_rows(layer, SkyRows::of(table, plane, viewport, false), plane, viewport,
                           RowStrip::whole(viewport), stats);
}

void fill_sky_gradient_rows(SoftFramebuffer& layer, const SkyRows& sky, const HorizonPlane& plane,
                            const ViewportRect& viewport, RowStrip strip, RenderStats& stats) {
    const std::int64_t x1 = static_cast<std::int64_t>(viewport.x) + viewport.width - 1;
    if (x1 < viewport.x) return;
    const RowStrip rows = rows_within(viewport, strip);
    for (std::int64_t y = rows.first; y <= rows.last; ++y)
        fill_sky_span(layer, sky.ramp, nullptr, plane, viewport, static_cast<std::int32_t>(y), viewport.x, sky.norm,
                      static_cast<std::int32_t>(x1), stats);
}

}  // namespace zorv_client::view3d
