#include "zorv_client/view3d/raster/triangle_fill.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "zorv_client/view3d/raster/argb.hpp"
#include "zorv_client/view3d/raster/channel_row.hpp"
#include "zorv_client/view3d/raster/exact_float.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"
#include "zorv_client/view3d/raster/screen_plane.hpp"
#include "zorv_client/view3d/raster/stepped_sums.hpp"
#include "zorv_client/view3d/raster/triangle_rows.hpp"

namespace zorv_client::view3d {

namespace {

constexpr float edge_epsilon = 1.1920929e-7f;  // 2^-23
constexpr float min_inverse_depth = 1e-12f;

// The counters of one fill or of many. The side and rejection details only
// feed a FillStats, so they are kept only when one is wanted.
struct Tally {
    FillCounts& counts;
    bool detail = false;
    std::uint64_t kept_side = 0, clip_side = 0;
    std::uint64_t rejected_count = 0;
    double rejected_sum = 0;
    float rejected_min = 0, rejected_max = 0;

    void reject(float d, float stored) {
        if (!detail) return;
        float margin = d - stored;
        if (!std::isfinite(d) || !std::isfinite(stored) || !std::isfinite(margin)) return;
        if (rejected_count == 0) {
            rejected_min = rejected_max = margin;
        } else {
            rejected_min = std::min(rejected_min, margin);
            rejected_max = std::max(rejected_max, margin);
        }
        ++rejected_count;
        rejected_sum += static_cast<double>(margin);
    }
};

// Everything a row's span drawing needs besides the span itself.
struct SpanTarget {
    SoftFramebuffer& layer;
    const ViewportRect& viewport;
    float* depth_row;               // depth of the span's viewport row, column 0
    std::int32_t layer_row;         // row - viewport y
    const TerrainHorizonClip* clip; // active clip (side counters), or null
    std::vector<PixelRun>* coverage;  // the runs written, or null
    float v;                        // row centre
    float depth_fallback;           // mean vertex depth, where 1/q is unusable
    Tally& tally;
};

// max(1/q, 1000.001) where q is usable, else the fallback; computed for
// every q and then selected, so that the loops around it vectorise.
inline float depth_from_inverse(float q, float fallback) {
    const float d = 1.0f / q;
    const float clamped = d > min_stored_depth_mm ? d : min_stored_depth_mm;
    return q > min_inverse_depth ? clamped : fallback;
}

// Spans are worked in chunks: the inverse depth is stepped along the chunk
// first (one rounded addition per pixel, in order, as stepped_sums gives
// them), then turned into depths in a loop without dependencies between
// pixels.
constexpr std::int32_t chunk_pixels = 512;

struct DepthChunk {
    float depth[chunk_pixels];
    // Fills depth[0..count) from q, stepping it; returns q past the chunk.
    float build(float q, float step, std::int32_t count, float fallback) {
        float* out = depth;
        return for_each_stepped_sum(q, step, count,
                                    [out, fallback](std::int32_t i, float v) { out[i] = depth_from_inverse(v, fallback); });
    }
};

// A pixel whose depth was stored: its side of the clip.
inline void count_write(const SpanTarget& t, std::int32_t column) {
    if (t.clip && t.clip->value_at(static_cast<float>(column) + 0.5f, t.v) > 0) ++t.tally.clip_side;
    else ++t.tally.kept_side;
}

// A run of pixels whose depth was stored, for the coverage record.
inline void cover(const SpanTarget& t, std::int32_t first, std::int32_t last) {
    if (t.coverage)
        t.coverage->push_back({t.layer_row, first - t.viewport.x, last - t.viewport.x});
}

// Whether columns first..=last all lie on one side of the clip: the sky
// side (true), the kept side (false), or neither. The clip's value along a
// row is a chain of rounded subtractions, products and sums of the column,
// each monotonic in it, so it is monotonic too: when both ends are on one
// side, so is every column between them. That needs finite values at both
// ends (then every value between them is finite).
std::optional<bool> run_side(const TerrainHorizonClip& clip, float v, std::int32_t first, std::int32_t last) {
    const float at_first = clip.value_at(static_cast<float>(first) + 0.5f, v);
    const float at_last = clip.value_at(static_cast<float>(last) + 0.5f, v);
    if (!std::isfinite(at_first) || !std::isfinite(at_last) || (at_first > 0) != (at_last > 0)) return std::nullopt;
    return at_first > 0;
}

inline void count_writes(const SpanTarget& t, std::int32_t first, std::int32_t count) {
    if (!t.tally.detail) return;
    if (t.clip == nullptr) {
        t.tally.kept_side += static_cast<std::uint64_t>(count);
        return;
    }
    if (const auto sky = run_side(*t.clip, t.v, first, first + count - 1)) {
        (*sky ? t.tally.clip_side : t.tally.kept_side) += static_cast<std::uint64_t>(count);
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) count_write(t, first + i);
}

// The runs of passing pixels of a span, coloured by the caller as each run
// closes.
struct RunTracker {
    std::int32_t first = 0;
    bool open = false;
};

// Depth-tests columns first..=last and colours each maximal run of passing
// pixels with one fill_span. Returns q stepped past the span.
float flat_tested_span(const SpanTarget& t, std::int32_t first, std::int32_t last, float q, float step,
                       std::uint32_t argb) {
    Tally& tally = t.tally;
    tally.counts.tests += static_cast<std::uint64_t>(last - first) + 1;
    float* stored_row = t.depth_row - t.viewport.x;
    RunTracker run;
    auto close_run = [&](std::int32_t end_column) {
        ++tally.counts.depth_spans;
        t.layer.fill_span(t.layer_row, run.first - t.viewport.x, end_column - t.viewport.x, argb);
        cover(t, run.first, end_column);
        run.open = false;
    };
    DepthChunk chunk;
    for (std::int32_t base = first; base <= last; base += chunk_pixels) {
        const std::int32_t count = std::min<std::int32_t>(chunk_pixels, last - base + 1);
        q = chunk.build(q, step, count, t.depth_fallback);
        float* stored = stored_row + base;
        std::int32_t passing = 0;
        for (std::int32_t i = 0; i < count; ++i) passing += chunk.depth[i] < stored[i] ? 1 : 0;
        if (passing == count) {
            // The whole chunk is nearer: one copy, the run goes on.
            std::copy(chunk.depth, chunk.depth + count, stored);
            tally.counts.writes += static_cast<std::uint64_t>(count);
            count_writes(t, base, count);
            if (!run.open) run = {base, true};
            continue;
        }
        for (std::int32_t i = 0; i < count; ++i) {
            const float d = chunk.depth[i];
            if (d < stored[i]) {
                stored[i] = d;
                ++tally.counts.writes;
                count_writes(t, base + i, 1);
                if (!run.open) run = {base + i, true};
                continue;
            }
            tally.reject(d, stored[i]);
            if (run.open) close_run(base + i - 1);
        }
    }
    if (run.open) close_run(last);
    return q;
}

// The terrain fast path: runs over empty (infinite) depth are written
// without a test; runs over drawn depth are tested as in the flat path.
void fast_span(const SpanTarget& t, std::int32_t first, std::int32_t last, float q, float step, std::uint32_t argb) {
    Tally& tally = t.tally;
    tally.counts.eligible_spans += 1;
    tally.counts.eligible_pixels += static_cast<std::uint64_t>(last - first) + 1;
    float* stored_row = t.depth_row - t.viewport.x;
    std::int32_t column = first;
    // The usual case, a span wholly over empty depth, found in one pass.
    std::int32_t empty_count = 0;
    for (std::int32_t c = first; c <= last; ++c) empty_count += std::isinf(stored_row[c]) ? 1 : 0;
    const bool all_empty = empty_count == last - first + 1;
    while (column <= last) {
        std::int32_t run_end = all_empty ? last : column;
        const bool empty = std::isinf(stored_row[column]);
        while (run_end < last && std::isinf(stored_row[run_end + 1]) == empty) ++run_end;
        const std::int32_t length = run_end - column + 1;
        if (empty) {
            // Stored as they are stepped.
            float* out = stored_row + column;
            const float fallback = t.depth_fallback;
            q = for_each_stepped_sum(q, step, length,
                                     [out, fallback](std::int32_t i, float v) { out[i] = depth_from_inverse(v, fallback); });
            count_writes(t, column, length);
            tally.counts.writes += static_cast<std::uint64_t>(length);
            ++tally.counts.depth_spans;
            ++tally.counts.fast_spans;
            tally.counts.fast_pixels += static_cast<std::uint64_t>(length);
            t.layer.fill_span(t.layer_row, column - t.viewport.x, run_end - t.viewport.x, argb);
            cover(t, column, run_end);
        } else {
            ++tally.counts.slow_spans;
            tally.counts.slow_pixels += static_cast<std::uint64_t>(length);
            q = flat_tested_span(t, column, run_end, q, step, argb);
        }
        column = run_end + 1;
    }
}

// Each passing pixel takes its colour from the four channel planes and is
// blended into the layer at once.
void plane_coloured_span(const SpanTarget& t, std::int32_t first, std::int32_t last, float q, float step,
                         const ColourPlanes& planes) {
    Tally& tally = t.tally;
    tally.counts.tests += static_cast<std::uint64_t>(last - first) + 1;
    float row_value[4];
    for (int ch = 0; ch < 4; ++ch)
        row_value[ch] = fused_multiply_add(planes.channel[ch].b, t.v, planes.channel[ch].c);
    const bool row_in_layer = t.layer_row >= 0 && static_cast<std::size_t>(t.layer_row) < t.layer.height &&
                              (static_cast<std::size_t>(t.layer_row) + 1) * t.layer.width <= t.layer.pixels.size();
    std::uint32_t* layer_row =
        row_in_layer ? t.layer.pixels.data() + static_cast<std::size_t>(t.layer_row) * t.layer.width : nullptr;
    // An alpha plane that is 255 everywhere: every colour replaces its pixel.
    const bool opaque = planes.channel[3].a == 0.0f && channel_from_float(row_value[3]) == 255;
    float* stored_row = t.depth_row - t.viewport.x;
    bool in_run = false;
    std::int32_t run_first = 0;
    auto open_run = [&](std::int32_t column) {
        if (in_run) return;
        in_run = true;
        run_first = column;
        ++tally.counts.depth_spans;
    };
    auto close_run = [&](std::int32_t end_column) {
        if (!in_run) return;
        in_run = false;
        cover(t, run_first, end_column);
    };
    DepthChunk chunk;
    std::uint32_t colour[chunk_pixels];
    for (std::int32_t base = first; base <= last; base += chunk_pixels) {
        const std::int32_t count = std::min<std::int32_t>(chunk_pixels, last - base + 1);
        q = chunk.build(q, step, count, t.depth_fallback);
        static constexpr unsigned shifts[4] = {16, 8, 0, 24};  // red, green, blue, alpha
        for (std::int32_t i = 0; i < count; ++i) colour[i] = 0;
        for (int ch = 0; ch < 4; ++ch) or_channel_row(planes.channel[ch].a, row_value[ch], base, count, shifts[ch], colour);
        float* stored = stored_row + base;
        const std::size_t layer_first = static_cast<std::size_t>(base - t.viewport.x);
        std::int32_t passing = 0;
        for (std::int32_t i = 0; i < count; ++i) passing += chunk.depth[i] < stored[i] ? 1 : 0;
        if (passing == count) {
            // The whole chunk is nearer: its depths and colours in bulk.
            std::copy(chunk.depth, chunk.depth + count, stored);
            tally.counts.writes += static_cast<std::uint64_t>(count);
            count_writes(t, base, count);
            open_run(base);
            if (layer_row && opaque && layer_first + static_cast<std::size_t>(count) <= t.layer.width) {
                std::copy(colour, colour + count, layer_row + layer_first);
                continue;
            }
            for (std::int32_t i = 0; i < count; ++i) {
                const std::size_t layer_column = layer_first + static_cast<std::size_t>(i);
                if (layer_row && layer_column < t.layer.width)
                    layer_row[layer_column] = blend_pixel(layer_row[layer_column], colour[i]);
            }
            continue;
        }
        for (std::int32_t i = 0; i < count; ++i) {
            const float d = chunk.depth[i];
            if (!(d < stored[i])) {
                tally.reject(d, stored[i]);
                close_run(base + i - 1);
                continue;
            }
            stored[i] = d;
            ++tally.counts.writes;
            count_writes(t, base + i, 1);
            open_run(base + i);
            const std::size_t layer_column = layer_first + static_cast<std::size_t>(i);
            if (layer_row && layer_column < t.layer.width) {
                std::uint32_t& pixel = layer_row[layer_column];
                pixel = blend_pixel(pixel, colour[i]);
            }
        }
    }
    close_run(last);
}

std::uint8_t channel_of(std::uint32_t rgba, int ch) { return static_cast<std::uint8_t>(rgba >> (8 * ch)); }

FillStats finish(const Tally& t, FillStats stats) {
    const FillCounts& c = t.counts;
    stats.rejected_margin_sum = t.rejected_sum;
    stats.depth_spans = saturating_u32(c.depth_spans);
    stats.depth_pixel_tests = saturating_u32(c.tests);
    stats.depth_pixel_writes = saturating_u32(c.writes);
    stats.kept_side_writes = saturating_u32(t.kept_side);
    stats.clip_side_writes = saturating_u32(t.clip_side);
    stats.rejected_margin_count = saturating_u32(t.rejected_count);
    stats.rejected_margin_min = t.rejected_min;
    stats.rejected_margin_max = t.rejected_max;
    stats.terrain_horizon_spans_skipped = saturating_u32(c.spans_skipped);
    stats.terrain_horizon_spans_clipped = saturating_u32(c.spans_clipped);
    stats.terrain_depth_fast_spans = saturating_u32(c.fast_spans);
    stats.terrain_depth_fast_pixels = saturating_u32(c.fast_pixels);
    stats.terrain_depth_fast_eligible_spans = saturating_u32(c.eligible_spans);
    stats.terrain_depth_fast_eligible_pixels = saturating_u32(c.eligible_pixels);
    stats.terrain_depth_slow_existing_depth_spans = saturating_u32(c.slow_spans);
    stats.terrain_depth_slow_existing_depth_pixels = saturating_u32(c.slow_pixels);
    stats.terrain_depth_slow_color_plane_spans = saturating_u32(c.plane_spans);
    stats.terrain_depth_slow_color_plane_pixels = saturating_u32(c.plane_pixels);
    return stats;
}

// The rows of a set-up triangle within `strip`.
void fill_rows(const TriangleSetup& s, SoftFramebuffer& layer, const ViewportRect& viewport, DepthTarget depth,
               const FillOptions& options, RowStrip strip, Tally& tally) {
    if (!s.draws) return;
    const std::array<ScreenPoint2, 3>& p = s.positions;
    const TerrainHorizonClip* clip = s.clip;
    const std::int64_t first_row = std::max<std::int64_t>(s.stats.clipped_rows.first, strip.first);
    const std::int64_t last_row = std::min<std::int64_t>(s.stats.clipped_rows.last, strip.last);
    const float step = s.inverse_depth.a;
    const std::int64_t viewport_last_col = last_of(viewport.x, viewport.width);
    for (std::int64_t row = first_row; row <= last_row; ++row) {
        const float v = static_cast<float>(row) + 0.5f;

        const auto span = triangle_row_span(p, v, viewport);
        if (!span) continue;
        std::int32_t first = span->first, last = span->last;

        if (clip) {
            float left_value = clip->value_at(static_cast<float>(viewport.x), v);
            float right_value = clip->value_at(static_cast<float>(viewport_last_col), v);
            std::int64_t keep_first = viewport.x, keep_last = viewport_last_col;
            if (left_value >= 0 && right_value >= 0) {
                ++tally.counts.spans_skipped;
                continue;
            }
            if (!(left_value <= 0 && right_value <= 0)) {
                float offset = clip->base + clip->y_coef * (v - clip->center_y);
                if (!(std::fabs(clip->x_coef) > edge_epsilon)) {
                    if (!(offset <= 0)) {
                        ++tally.counts.spans_skipped;
                        continue;
                    }
                } else {
                    float crossing = clip->center_x - offset / clip->x_coef;
                    const std::int64_t margin = std::max(clip->margin_px, 0);
                    if (left_value < 0)
                        keep_last = std::min<std::int64_t>(viewport_last_col, saturating_i32(std::floor(crossing)) + margin);
                    else if (left_value > 0)
                        keep_first = std::max<std::int64_t>(viewport.x, saturating_i32(std::ceil(crossing)) - margin);
                    if (keep_first > keep_last) {
                        ++tally.counts.spans_skipped;
                        continue;
                    }
                }
            }
            std::int64_t new_first = std::max<std::int64_t>(first, keep_first);
            std::int64_t new_last = std::min<std::int64_t>(last, keep_last);
            if (new_first > new_last) {
                ++tally.counts.spans_skipped;
                continue;
            }
            if (new_first != first || new_last != last) ++tally.counts.spans_clipped;
            first = static_cast<std::int32_t>(new_first);
            last = static_cast<std::int32_t>(new_last);
        }

        // The span must lie inside the viewport and the depth buffer.
        const std::int64_t layer_row = row - viewport.y;
        const std::int64_t last_offset = static_cast<std::int64_t>(last) - viewport.x;
        if (layer_row < 0 || layer_row >= static_cast<std::int64_t>(viewport.height)) continue;
        if (last_offset < 0 || static_cast<std::uint64_t>(last_offset) >= depth.stride) continue;
        const std::uint64_t row_base = static_cast<std::uint64_t>(layer_row) * depth.stride;
        if (row_base + depth.stride > depth.values.size()) continue;

        float q = fused_multiply_add(s.inverse_depth.a, static_cast<float>(first) + 0.5f,
                                     fused_multiply_add(s.inverse_depth.b, v, s.inverse_depth.c));
        SpanTarget target{layer,
                          viewport,
                          depth.values.data() + row_base,
                          static_cast<std::int32_t>(layer_row),
                          clip,
                          options.coverage ? &options.coverage->runs : nullptr,
                          v,
                          s.depth_mean,
                          tally};
        if (options.terrain_fast_fill && !s.per_pixel_colour) {
            fast_span(target, first, last, q, step, s.flat_argb);
        } else if (s.per_pixel_colour) {
            if (options.terrain_fast_fill) {
                ++tally.counts.plane_spans;
                tally.counts.plane_pixels += static_cast<std::uint64_t>(last - first) + 1;
            }
            plane_coloured_span(target, first, last, q, step, s.planes);
        } else {
            flat_tested_span(target, first, last, q, step, s.flat_argb);
        }
    }
}

}  // namespace

std::vector<std::size_t> covered_pixels(const CoverageRecord& coverage, std::size_t width) {
    std::vector<PixelRun> runs = coverage.runs;
    merge_pixel_runs(runs);
    std::vector<std::size_t> out;
    for (const PixelRun& run : runs)
        for (std::int64_t x = run.first; x <= run.last; ++x)
            out.push_back(static_cast<std::size_t>(run.row) * width + static_cast<std::size_t>(x));
    return out;
}

TriangleSetup setup_triangle(const ViewportRect& viewport, const std::array<ScreenPoint2, 3>& p,
                             const std::array<float, 3>& depths, const TriangleColors& colours, bool subpixel_planes,
                             const TerrainHorizonClip* horizon_clip) {
    TriangleSetup s;
    s.positions = p;

    // Rows: pixel centres from ymin to ymax, clamped to the viewport.
    const auto rows = triangle_rows(p, viewport);
    if (!rows) return s;
    const std::int32_t first_row = rows->first, last_row = rows->last;

    // Finite and area test; both windings are drawn.
    for (const auto& v : p) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) return s;
    }
    if (!triangle_area_is_usable(p)) return s;
    FillStats& stats = s.stats;
    stats.rows = {first_row, last_row};
    stats.clipped_rows = stats.rows;

    // Horizon clip: only for triangles wholly on one side of the line.
    if (horizon_clip) {
        const TerrainHorizonClip& h = *horizon_clip;
        float xmin = std::min({p[0].x, p[1].x, p[2].x});
        float xmax = std::max({p[0].x, p[1].x, p[2].x});
        std::int32_t first_col = clamp_to_range(first_covered(xmin), viewport.x, viewport.width);
        std::int32_t last_col = clamp_to_range(last_covered(xmax), viewport.x, viewport.width);
        if (last_col < first_col) return s;
        float l = static_cast<float>(first_col) + 0.5f, r = static_cast<float>(last_col) + 0.5f;
        float t = static_cast<float>(first_row) + 0.5f, b = static_cast<float>(last_row) + 0.5f;
        bool corner_on_sky = h.value_at(l, t) > 0 || h.value_at(r, t) > 0 || h.value_at(l, b) > 0 || h.value_at(r, b) > 0;
        if (corner_on_sky) {
            int above = 0;
            for (const auto& v : p) above += h.value_at(v.x, v.y) > 0 ? 1 : 0;
            if (above == 0 || above == 3) {
                std::int32_t width = static_cast<std::int32_t>(std::min<std::uint32_t>(viewport.width, 0x7FFFFFFFu));
                auto range = h.clip_triangle_y_range(viewport.x, width, first_row, last_row, first_col, last_col);
                if (!range) {
                    stats.terrain_horizon_rows_skipped =
                        saturating_u32(static_cast<std::uint64_t>(static_cast<std::int64_t>(last_row) - first_row + 1));
                    stats.clipped_rows = {1, 0};
                    return s;
                }
                stats.terrain_horizon_rows_skipped = range->rows_skipped;
                stats.clipped_rows = {range->first, range->last};
                s.clip = &h;
            }
        }
    }

    // Inverse-depth plane.
    std::array<float, 3> inverse;
    for (int i = 0; i < 3; ++i) inverse[i] = 1.0f / max_ignoring_nan(depths[i], min_stored_depth_mm);
    auto q_plane = screen_scalar_plane_from_triangle_values(p, inverse, subpixel_planes);
    if (!q_plane) return s;
    s.inverse_depth = *q_plane;
    s.depth_mean = (depths[0] + depths[1] + depths[2]) / 3.0f;

    // Colour: one flat colour, or four channel planes.
    std::uint32_t flat_rgba = colours.colours[0];
    if (colours.per_vertex && !(colours.colours[0] == colours.colours[1] && colours.colours[1] == colours.colours[2])) {
        bool use_planes = true;
        for (int ch = 0; ch < 4 && use_planes; ++ch) {
            std::array<float, 3> values;
            for (int i = 0; i < 3; ++i) values[i] = static_cast<float>(channel_of(colours.colours[i], ch));
            auto plane = screen_scalar_plane_from_triangle_values(p, values, subpixel_planes);
            if (plane) s.planes.channel[ch] = *plane;
            else use_planes = false;
        }
        s.per_pixel_colour = use_planes;
        if (!use_planes) {
            flat_rgba = 0;
            for (int ch = 0; ch < 4; ++ch) {
                std::uint32_t sum = 0;
                for (int i = 0; i < 3; ++i) sum += channel_of(colours.colours[i], ch);
                flat_rgba |= ((sum + 1) / 3) << (8 * ch);
            }
        }
    }
    s.flat_argb = swap_red_blue(flat_rgba);
    s.draws = stats.clipped_rows.first <= stats.clipped_rows.last;
    return s;
}

void fill_triangle_rows(const TriangleSetup& setup, SoftFramebuffer& layer, const ViewportRect& viewport,
                        DepthTarget depth, const FillOptions& options, RowStrip strip, FillCounts& counts) {
    Tally tally{counts};
    fill_rows(setup, layer, viewport, depth, options, strip, tally);
}

FillStats fill_triangle_with_depth_shaded(SoftFramebuffer& layer, const ViewportRect& viewport,
                                          const std::array<ScreenPoint2, 3>& p, const std::array<float, 3>& depths,
                                          const TriangleColors& colours, DepthTarget depth,
                                          const FillOptions& options) {
    const TriangleSetup setup = setup_triangle(viewport, p, depths, colours, options.subpixel_planes, options.horizon_clip);
    FillCounts counts;
    Tally tally{counts, true};
    fill_rows(setup, layer, viewport, depth, options, RowStrip::all(), tally);
    return finish(tally, setup.stats);
}

void add_fill_stats(RenderStats& stats, RenderLane lane, const FillStats& fill) {
    const std::size_t i = lane_index(lane);
    stats.rasterized = saturating_add(stats.rasterized, 1);
    stats.depth_spans = saturating_add(stats.depth_spans, fill.depth_spans);
    stats.depth_pixel_tests = saturating_add(stats.depth_pixel_tests, fill.depth_pixel_tests);
    stats.depth_pixel_writes = saturating_add(stats.depth_pixel_writes, fill.depth_pixel_writes);
    stats.depth_spans_by_phase[i] = saturating_add(stats.depth_spans_by_phase[i], fill.depth_spans);
    stats.depth_pixel_tests_by_phase[i] = saturating_add(stats.depth_pixel_tests_by_phase[i], fill.depth_pixel_tests);
    stats.depth_pixel_writes_by_phase[i] = saturating_add(stats.depth_pixel_writes_by_phase[i], fill.depth_pixel_writes);
    stats.terrain_horizon_rows_skipped = saturating_add(stats.terrain_horizon_rows_skipped, fill.terrain_horizon_rows_skipped);
    stats.terrain_horizon_spans_skipped = saturating_add(stats.terrain_horizon_spans_skipped, fill.terrain_horizon_spans_skipped);
    stats.terrain_horizon_spans_clipped = saturating_add(stats.terrain_horizon_spans_clipped, fill.terrain_horizon_spans_clipped);
    stats.terrain_depth_fast_spans = saturating_add(stats.terrain_depth_fast_spans, fill.terrain_depth_fast_spans);
    stats.terrain_depth_fast_pixels = saturating_add(stats.terrain_depth_fast_pixels, fill.terrain_depth_fast_pixels);
    stats.terrain_depth_fast_eligible_spans =
        saturating_add(stats.terrain_depth_fast_eligible_spans, fill.terrain_depth_fast_eligible_spans);
    stats.terrain_depth_fast_eligible_pixels =
        saturating_add(stats.terrain_depth_fast_eligible_pixels, fill.terrain_depth_fast_eligible_pixels);
    stats.terrain_depth_slow_existing_depth_spans =
        saturating_add(stats.terrain_depth_slow_existing_depth_spans, fill.terrain_depth_slow_existing_depth_spans);
    stats.terrain_depth_slow_existing_depth_pixels =
        saturating_add(stats.terrain_depth_slow_existing_depth_pixels, fill.terrain_depth_slow_existing_depth_pixels);
    stats.terrain_depth_slow_color_plane_spans =
        saturating_add(stats.terrain_depth_slow_color_plane_spans, fill.terrain_depth_slow_color_plane_spans);
    stats.terrain_depth_slow_color_plane_pixels =
        saturating_add(stats.terrain_depth_slow_color_plane_pixels, fill.terrain_depth_slow_color_plane_pixels);
}

void add_fill_counts(RenderStats& stats, RenderLane lane, const FillCounts& c) {
    const std::size_t i = lane_index(lane);
    count_up(stats.depth_spans, c.depth_spans);
    count_up(stats.depth_pixel_tests, c.tests);
    count_up(stats.depth_pixel_writes, c.writes);
    count_up(stats.depth_spans_by_phase[i], c.depth_spans);
    count_up(stats.depth_pixel_tests_by_phase[i], c.tests);
    count_up(stats.depth_pixel_writes_by_phase[i], c.writes);
    count_up(stats.terrain_horizon_spans_skipped, c.spans_skipped);
    count_up(stats.terrain_horizon_spans_clipped, c.spans_clipped);
    count_up(stats.terrain_depth_fast_spans, c.fast_spans);
    count_up(stats.terrain_depth_fast_pixels, c.fast_pixels);
    count_up(stats.terrain_depth_fast_eligible_spans, c.eligible_spans);
    count_up(stats.terrain_depth_fast_eligible_pixels, c.eligible_pixels);
    count_up(stats.terrain_depth_slow_existing_depth_spans, c.slow_spans);
    count_up(stats.terrain_depth_slow_existing_depth_pixels, c.slow_pixels);
    count_up(stats.terrain_depth_slow_color_plane_spans, c.plane_spans);
    count_up(stats.terrain_depth_slow_color_plane_pixels, c.plane_pixels);
}

}  // namespace zorv_client::view3d
