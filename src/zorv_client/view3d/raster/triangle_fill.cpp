/*
 * Fills triangles into the pixel layer with a depth test, in two stages: a set-up that works out
 * rows, horizon clip, inverse-depth plane and colour once, and a row fill that may then run for
 * any strip of rows. The row kernels are compiled from one include, on some builds twice, with the
 * faster copy picked at run time. A fill counts into a FillCounts through a Tally. A single whole
 * fill turns that into FillStats, while fills by strip share one FillCounts, and each form has its
 * own function that adds it to the render statistics.
 */
#include "zorv_client/view3d/raster/triangle_fill.hpp"

#include <algorithm>
#include <bit>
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
// The counters of one fill or of many. The side and rejection details only
// feed a FillStats, so they are kept only when one is wanted.
struct Tally {
    // A reference, so counts go straight to the caller's object and can build up over many fills;
    // the other fields last only as long as this Tally.
    FillCounts& counts;
    bool detail = false;
    std::uint64_t kept_side = 0, clip_side = 0;
    std::uint64_t rejected_count = 0;
    double rejected_sum = 0;
    float rejected_min = 0, rejected_max = 0;

    // Notes by how much a pixel failed the depth test, as d minus the stored value: d = 2 against
    // 5 gives -3. Values that are not finite are left out, including a difference of two finite
    // floats that overflows, because one of them would spoil the sum for the whole fill.
    void reject(float d, float stored) {
        if (!detail) return;
        float margin = d - stored;
        if (!std::isfinite(d) || !std::isfinite(stored) || !std::isfinite(margin)) return;
        if (rejected_count == 0) {
            // The first margin sets both bounds. Starting from the initial 0 would report a
            // maximum of 0 for a fill whose margins are all negative.
            rejected_min = rejected_max = margin;
        } else {
            rejected_min = std::min(rejected_min, margin);
            rejected_max = std::max(rejected_max, margin);
        }
        ++rejected_count;
        rejected_sum += static_cast<double>(margin);
    }
};

// The fill's kernels for any x86-64 or Arm processor, with the fused
// multiply-add emulated where the processor may lack the instruction
// (kernel_fma_is_instruction says which).
inline float kernel_fma(float a, float b, float c) { return fused_multiply_add(a, b, c); }
// The sign bits of eight 32-bit lanes, lane i in bit i.
inline unsigned lane_signs(const std::int32_t __attribute__((vector_size(32))) & lanes) {
    std::int32_t values[8];
    __builtin_memcpy(values, &lanes, sizeof values);
    unsigned bits = 0;
    // The cast to unsigned makes the shift bring in zeros, so each lane gives 0 or 1 and not -1.
    // Lanes 0 and 3 negative, the rest not, give binary 1001, which is 9.
    for (unsigned i = 0; i < 8; ++i) bits |= (static_cast<std::uint32_t>(values[i]) >> 31) << i;
    return bits;
}
#if defined(__aarch64__) || defined(__FMA__)
constexpr bool kernel_fma_is_instruction = true;
#else
constexpr bool kernel_fma_is_instruction = false;
#endif
// The include is compiled into the namespace this macro names. It needs kernel_fma, lane_signs and
// kernel_fma_is_instruction declared first.
#define FILL_KERNELS portable_kernels
#include "zorv_client/view3d/raster/triangle_fill_kernels.inc"
#undef FILL_KERNELS

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__AVX2__)
// The same kernels compiled for processors with AVX2 and the fused
// multiply-add instruction (nearly all of them), chosen at run time: eight
// pixels to a vector instruction and the multiply-add in one. The
// instruction rounds once exactly as the emulation does, and no other
// operation is contracted or reordered (-ffp-contract=off holds here too),
// so both copies give the same pixels.
#pragma GCC push_options
#pragma GCC target("avx2,fma")
namespace avx2_kernels {
// Has the same name as the portable helper outside, which it hides within this namespace, so the
// kernels included below use the instruction without any change to their text.
inline float kernel_fma(float a, float b, float c) { return std::fma(a, b, c); }
constexpr bool kernel_fma_is_instruction = true;
// The sign bits of eight 32-bit lanes, lane i in bit i: one instruction.
inline unsigned lane_signs(const std::int32_t __attribute__((vector_size(32))) & lanes) {
    return static_cast<unsigned>(
        __builtin_ia32_movmskps256(reinterpret_cast<const float __attribute__((vector_size(32)))&>(lanes)));
}
}  // namespace avx2_kernels
#define FILL_KERNELS avx2_kernels
#include "zorv_client/view3d/raster/triangle_fill_kernels.inc"
#undef FILL_KERNELS
#pragma GCC pop_options

bool has_avx2_and_fma() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

void fill_rows(const TriangleSetup& s, SoftFramebuffer& layer, const ViewportRect& viewport, DepthTarget depth,
               const FillOptions& options, RowStrip strip, Tally& tally) {
    // A caller can ask for the portable copy through options.kernels; even with best, the faster
    // one runs only where the processor supports it.
    if (options.kernels == FillKernels::best && has_avx2_and_fma())
        avx2_kernels::fill_rows(s, layer, viewport, depth, options, strip, tally);
    else portable_kernels::fill_rows(s, layer, viewport, depth, options, strip, tally);
}
void checker_run_kernel(std::uint32_t* pixels, const float* depths, std::int32_t count, float d, float slack,
                                std::uint32_t argb) {
    // There are no options here, so the processor alone decides which copy runs.
    if (has_avx2_and_fma()) avx2_kernels::soft_tested_checker_run(pixels, depths, count, d, slack, argb);
    else portable_kernels::soft_tested_checker_run(pixels, depths, count, d, slack, argb);
}
#else
using portable_kernels::fill_rows;
void checker_run_kernel(std::uint32_t* pixels, const float* depths, std::int32_t count, float d, float slack,
                                std::uint32_t argb) {
    portable_kernels::soft_tested_checker_run(pixels, depths, count, d, slack, argb);
}
#endif

// Channel 0 is the lowest byte: for 0x44332211, channel 0 is 0x11 and channel 3 is 0x44.
std::uint8_t channel_of(std::uint32_t rgba, int ch) { return static_cast<std::uint8_t>(rgba >> (8 * ch)); }

// Joins the two sources of a fill's statistics: row figures from the set-up, pixel and span
// figures from the tally. Counters are narrowed to 32 bits by saturating_u32.
FillStats finish(const Tally& t, const SetupStats& setup) {
    const FillCounts& c = t.counts;
    FillStats stats;
    stats.rows = setup.rows;
    stats.clipped_rows = setup.clipped_rows;
    stats.terrain_horizon_rows_skipped = setup.terrain_horizon_rows_skipped;
    stats.rejected_margin_sum = t.rejected_sum;
    stats.depth_spans = saturating_u32(c.depth_spans);
    stats.depth_pixel_tests = saturating_u32(c.tests);
    stats.depth_pixel_writes = saturating_u32(c.writes);
    stats.kept_side_writes = saturating_u32(t.kept_side);
    stats.clip_side_writes = saturating_u32(t.clip_side);
    stats.rejected_margin_count = saturating_u32(t.rejected_count);
    // Both margins are 0 when nothing was rejected, so they mean something only together with a
    // rejected_margin_count above zero.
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

}  // namespace

// Gives code outside the unnamed namespace a way to the kernel chosen for this build and
// processor.
void soft_tested_checker_run(std::uint32_t* pixels, const float* depths, std::int32_t count, float d, float slack,
                             std::uint32_t argb) {
    checker_run_kernel(pixels, depths, count, d, slack, argb);
}

std::vector<std::size_t> covered_pixels(const CoverageRecord& coverage, std::size_t width) {
    // Works on a copy, because merging changes the list in place and the record is const.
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
    setup_triangle_into(s, viewport, p, depths, colours, subpixel_planes, horizon_clip);
    return s;
}

// Works through rows, area, horizon, depth plane and colour, and stops at the first stage that
// leaves nothing to draw. The draws flag is assigned only by the last line, so after any early
// return it is as clear() left it, and callers must check it rather than expect an error. The same
// object can be reused for the next triangle, since clear() runs first.
void setup_triangle_into(TriangleSetup& s, const ViewportRect& viewport, const std::array<ScreenPoint2, 3>& p,
                         const std::array<float, 3>& depths, const TriangleColors& colours, bool subpixel_planes,
                         const TerrainHorizonClip* horizon_clip) {
    s.clear();
    s.positions = p;

    // Rows: pixel centres from ymin to ymax, clamped to the viewport.
    const auto rows = triangle_rows(p, viewport);
    if (!rows) return;
    const std::int32_t first_row = rows->first, last_row = rows->last;

    // Finite and area test; both windings are drawn.
    for (const auto& v : p) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) return;
    }
    if (!triangle_area_is_usable(p)) return;
    SetupStats& stats = s.stats;
    // Filled only after the row, finiteness and area tests, so a triangle refused by them reports
    // what clear() left here. A triangle that fails later keeps its rows in the statistics
    // although it draws nothing.
    stats.rows = {first_row, last_row};
    stats.clipped_rows = stats.rows;

    // Horizon clip: only for triangles wholly on one side of the line.
    if (horizon_clip) {
        const TerrainHorizonClip& h = *horizon_clip;
        float xmin = std::min({p[0].x, p[1].x, p[2].x});
        float xmax = std::max({p[0].x, p[1].x, p[2].x});
        std::int32_t first_col = clamp_to_range(first_covered(xmin), viewport.x, viewport.width);
        std::int32_t last_col = clamp_to_range(last_covered(xmax), viewport.x, viewport.width);
        // An empty column range is looked for only when a horizon clip is given, as the clip needs
        // the columns for its box.
        if (last_col < first_col) return;
        // The box runs through pixel centres, hence the half: columns 4 to 9 give 4.5 and 9.5.
        // With a straight horizon, a box without a corner on the sky has no pixel centre there,
        // and the clip can be passed over.
        float l = static_cast<float>(first_col) + 0.5f, r = static_cast<float>(last_col) + 0.5f;
        float t = static_cast<float>(first_row) + 0.5f, b = static_cast<float>(last_row) + 0.5f;
        // All four corners asked, not the first on the sky: which one that
        // is is hard to foretell, and each answer is a few instructions.
        const int corners_on_sky = int{h.value_at(l, t) > 0} + int{h.value_at(r, t) > 0} +
                                   int{h.value_at(l, b) > 0} + int{h.value_at(r, b) > 0};
        if (corners_on_sky != 0) {
            int above = 0;
            for (const auto& v : p) above += h.value_at(v.x, v.y) > 0 ? 1 : 0;
            // One or two corners above means that the horizon crosses the triangle itself. It is
            // then left unclipped, with clipped_rows still equal to rows and no clip stored.
            if (above == 0 || above == 3) {
                // The width is unsigned and is limited before it becomes signed; 0x80000000 would
                // otherwise turn negative.
                std::int32_t width = static_cast<std::int32_t>(std::min<std::uint32_t>(viewport.width, 0x7FFFFFFFu));
                auto range = h.clip_triangle_y_range(viewport.x, width, first_row, last_row, first_col, last_col);
                if (!range) {
                    // No row is left, so all of them count as skipped: rows 10 to 19 give 10. The
                    // subtraction is done in 64 bits so that it cannot overflow.
                    stats.terrain_horizon_rows_skipped =
                        saturating_u32(static_cast<std::uint64_t>(static_cast<std::int64_t>(last_row) - first_row + 1));
                    // First above last is the form of an empty range, which the draws test at the
                    // end and the strip lists read the same way.
                    stats.clipped_rows = {1, 0};
                    return;
                }
                stats.terrain_horizon_rows_skipped = range->rows_skipped;
                stats.clipped_rows = {range->first, range->last};
                // Points at the caller's clip and does not copy it, so the clip must outlive every
                // row fill that uses this set-up.
                s.clip = &h;
            }
        }
    }

    // Inverse-depth plane.
    std::array<float, 3> inverse;
    // The inverse of depth, unlike depth itself, varies linearly across the screen under
    // perspective, so one plane can describe it for every pixel. A depth below min_stored_depth_mm
    // is raised to it before the division; a depth of 2000 becomes 0.0005.
    for (int i = 0; i < 3; ++i) inverse[i] = 1.0f / max_ignoring_nan(depths[i], min_stored_depth_mm);
    // Worked out once from the corner positions, then used for the inverse depth and again for
    // each colour channel.
    const auto planes = TrianglePlanes::of_usable(p, subpixel_planes);
    if (!planes) return;
    auto q_plane = planes->plane(inverse);
    if (!q_plane) return;
    s.inverse_depth = *q_plane;
    // The mean of the depths as given, without the lower limit used for the plane: 1000, 2000 and
    // 3000 give 2000.
    s.depth_mean = (depths[0] + depths[1] + depths[2]) / 3.0f;

    // Colour: one flat colour, or four channel planes.
    std::uint32_t flat_rgba = colours.colours[0];
    // Three equal corner colours take the flat path, which gives the same colour without stepping
    // four channel planes.
    if (colours.per_vertex && !(colours.colours[0] == colours.colours[1] && colours.colours[1] == colours.colours[2])) {
        bool use_planes = true;
        // Either all four channels get a plane or none is used: the first failure ends the loop,
        // and planes already stored are ignored because per_pixel_colour stays false.
        for (int ch = 0; ch < 4 && use_planes; ++ch) {
            std::array<float, 3> values;
            for (int i = 0; i < 3; ++i) values[i] = static_cast<float>(channel_of(colours.colours[i], ch));
            auto plane = planes->plane(values);
            if (plane) s.planes.channel[ch] = *plane;
            else use_planes = false;
        }
        s.per_pixel_colour = use_planes;
        if (!use_planes) {
            // Without usable planes the corners are averaged, so the triangle does not simply take
            // the colour of its first corner.
            flat_rgba = channel_mean_of_three(colours.colours[0], colours.colours[1], colours.colours[2]);
        }
    }
    // Corner colours keep red in the low byte and the layer keeps blue there, so the two are
    // exchanged. The value is also set when colour varies per pixel, and then comes from the first
    // corner.
    s.flat_argb = swap_red_blue(flat_rgba);
    s.draws = stats.clipped_rows.first <= stats.clipped_rows.last;
}

// Draws the part of a finished set-up that lies in one strip, so the same set-up can serve several
// strips. Counts are added to those already in the caller's object, and the detail of rejected
// margins is not kept.
void fill_triangle_rows(const TriangleSetup& setup, SoftFramebuffer& layer, const ViewportRect& viewport,
                        DepthTarget depth, const FillOptions& options, RowStrip strip, FillCounts& counts) {
    Tally tally{counts};
    fill_rows(setup, layer, viewport, depth, options, strip, tally);
}

FillStats fill_triangle_with_depth_shaded(SoftFramebuffer& layer, const ViewportRect& viewport,
                                          const std::array<ScreenPoint2, 3>& p, const std::array<float, 3>& depths,
                                          const TriangleColors& colours, DepthTarget depth,
                                          const FillOptions& options) {
    // Set-up and fill are one step here, over every row, so nothing of the set-up outlives the
    // call and the horizon clip need only last until it returns.
    const TriangleSetup setup = setup_triangle(viewport, p, depths, colours, options.subpixel_planes, options.horizon_clip);
    FillCounts counts;
    // Detail is switched on, as the FillStats returned carries the rejection margins.
    Tally tally{counts, true};
    fill_rows(setup, layer, viewport, depth, options, RowStrip::all(), tally);
    return finish(tally, setup.stats);
}

// Adds one whole triangle. It goes up by one in rasterized even if the set-up refused it and no
// pixel was drawn.
void add_fill_stats(RenderStats& stats, RenderLane lane, const FillStats& fill) {
    const std::size_t i = lane_index(lane);
    stats.rasterized = saturating_add(stats.rasterized, 1);
    stats.depth_spans = saturating_add(stats.depth_spans, fill.depth_spans);
    stats.depth_pixel_tests = saturating_add(stats.depth_pixel_tests, fill.depth_pixel_tests);
    stats.depth_pixel_writes = saturating_add(stats.depth_pixel_writes, fill.depth_pixel_writes);
    // The same amounts go to the overall total and to the slot of the lane, so both must be
    // changed together.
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

// The counterpart for fills done by strip. It leaves rasterized and terrain_horizon_rows_skipped
// alone: both belong to a triangle as a whole, and one triangle may be filled in several strips,
// so adding them here could count it more than once. The skipped rows are summed once per set-up
// when the strips are listed.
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
