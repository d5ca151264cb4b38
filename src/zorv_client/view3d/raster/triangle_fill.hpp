// The renderer's depth-tested triangle rasteriser. It walks a screen-space
// triangle row by row on pixel centres (top-left fill rule), interpolates
// inverse camera depth across it, keeps a pixel only where it is strictly
// nearer than the depth buffer, stores that depth and writes the colour
// into the pass's layer with the layer's blend. Terrain adds a horizon row
// clip and a fast path over empty depth; the aircraft pass adds a coverage
// record of the runs of pixels it wrote.
//
// A fill is its set-up (rows, the area test, the clip's row range, the
// inverse-depth and colour planes), done once per triangle, and its rows,
// which can be drawn a strip of rows at a time: every pixel is worked by
// the same operations whichever strip draws it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/horizon_clip.hpp"
#include "zorv_client/view3d/raster/pixel_runs.hpp"
#include "zorv_client/view3d/raster/render_lane.hpp"
#include "zorv_client/view3d/raster/screen_plane.hpp"
#include "zorv_client/view3d/raster/soft_framebuffer.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_client::view3d {

struct RenderStats;

// Stored depths are never nearer than this, just beyond the near plane.
inline constexpr float min_stored_depth_mm = 1000.001f;

// One flat colour or one colour per vertex; each colour is the bytes red,
// green, blue, alpha read as the u32 0xAABBGGRR.
struct TriangleColors {
    bool per_vertex = false;
    std::array<std::uint32_t, 3> colours{};

    static TriangleColors flat(std::uint32_t rgba) { return {false, {rgba, rgba, rgba}}; }
    static TriangleColors vertex(std::uint32_t c0, std::uint32_t c1, std::uint32_t c2) { return {true, {c0, c1, c2}}; }
    friend bool operator==(const TriangleColors&, const TriangleColors&) = default;
};

// Which pixels one pass wrote: each run of pixels of a row whose depth a
// fill stored, in the order written. Runs of different triangles may
// overlap; rows and columns are viewport-relative.
struct CoverageRecord {
    std::vector<PixelRun> runs;
};

// The pixels a record covers, each once, as indices row * width + column
// in ascending order.
std::vector<std::size_t> covered_pixels(const CoverageRecord& coverage, std::size_t width);

struct RowPair {
    std::int32_t first = 0;
    std::int32_t last = 0;
    friend bool operator==(const RowPair&, const RowPair&) = default;
};

struct FillStats {
    double rejected_margin_sum = 0;
    std::uint32_t depth_spans = 0;
    std::uint32_t depth_pixel_tests = 0;
    std::uint32_t depth_pixel_writes = 0;
    std::uint32_t kept_side_writes = 0;
    std::uint32_t clip_side_writes = 0;
    std::uint32_t rejected_margin_count = 0;
    float rejected_margin_min = 0;
    float rejected_margin_max = 0;
    std::uint32_t terrain_horizon_rows_skipped = 0;
    std::uint32_t terrain_horizon_spans_skipped = 0;
    std::uint32_t terrain_horizon_spans_clipped = 0;
    RowPair rows;
    RowPair clipped_rows;
    std::uint32_t terrain_depth_fast_spans = 0;
    std::uint32_t terrain_depth_fast_pixels = 0;
    std::uint32_t terrain_depth_fast_eligible_spans = 0;
    std::uint32_t terrain_depth_fast_eligible_pixels = 0;
    std::uint32_t terrain_depth_slow_existing_depth_spans = 0;
    std::uint32_t terrain_depth_slow_existing_depth_pixels = 0;
    std::uint32_t terrain_depth_slow_color_plane_spans = 0;
    std::uint32_t terrain_depth_slow_color_plane_pixels = 0;
    friend bool operator==(const FillStats&, const FillStats&) = default;
};

// The depth buffer a fill tests against: `stride` values per row (the
// viewport width), indexed like the layer.
struct DepthTarget {
    std::span<float> values;
    std::size_t stride = 0;
};

// Which kernels draw a fill's rows: the widest the processor runs (AVX2
// and the fused multiply-add where the build has them and the processor
// offers them, else the portable ones), or the portable ones every x86-64
// and Arm processor runs. Both give the same pixels, depths and counts.
enum class FillKernels : std::uint8_t { best, portable };

struct FillOptions {
    bool subpixel_planes = false;
    const TerrainHorizonClip* horizon_clip = nullptr;
    bool terrain_fast_fill = false;
    CoverageRecord* coverage = nullptr;
    FillKernels kernels = FillKernels::best;
};

// The four channel planes of a per-vertex coloured triangle.
struct ColourPlanes {
    ScreenPlane channel[4];  // red, green, blue, alpha
    friend bool operator==(const ColourPlanes&, const ColourPlanes&) = default;
};

// What the set-up alone decides of a triangle's rows: before and after the
// horizon clip and the rows it removed (all zero for a triangle dropped
// before its rows are known). The fill adds the rest of its FillStats.
struct SetupStats {
    RowPair rows;
    RowPair clipped_rows;
    std::uint32_t terrain_horizon_rows_skipped = 0;
    friend bool operator==(const SetupStats&, const SetupStats&) = default;
};

// What a fill works out once per triangle (kept small: a frame sets up
// thousands, each written once and read by every strip it reaches).
struct TriangleSetup {
    std::array<ScreenPoint2, 3> positions{};
    SetupStats stats;
    // False when nothing is drawn: no rows, not finite, degenerate, no
    // inverse-depth plane, or every row clipped away.
    bool draws = false;
    // The horizon clip when it trims this triangle's rows and spans.
    const TerrainHorizonClip* clip = nullptr;
    ScreenPlane inverse_depth;
    float depth_mean = 0;
    bool per_pixel_colour = false;
    ColourPlanes planes;
    std::uint32_t flat_argb = 0;  // 0xAARRGGBB

    // Every member back to its value above, written member by member: a
    // set-up slot is reused for triangle after triangle, and cleared as one
    // block the compiler uses a string store that costs more than the rest
    // of a small triangle's set-up. A member added above is added here.
    void clear() {
        positions = {};
        stats = {};
        draws = false;
        clip = nullptr;
        inverse_depth = {};
        depth_mean = 0;
        per_pixel_colour = false;
        planes = {};
        flat_argb = 0;
    }
    friend bool operator==(const TriangleSetup&, const TriangleSetup&) = default;
};

TriangleSetup setup_triangle(const ViewportRect& viewport, const std::array<ScreenPoint2, 3>& positions,
                             const std::array<float, 3>& depths, const TriangleColors& colours, bool subpixel_planes,
                             const TerrainHorizonClip* horizon_clip);
// The same set-up written over `s` (a batch's slot, not copied in).
void setup_triangle_into(TriangleSetup& s, const ViewportRect& viewport, const std::array<ScreenPoint2, 3>& positions,
                         const std::array<float, 3>& depths, const TriangleColors& colours, bool subpixel_planes,
                         const TerrainHorizonClip* horizon_clip);

// The counters of fills that the frame's statistics keep, added up over
// any number of triangles and rows.
struct FillCounts {
    std::uint64_t depth_spans = 0, tests = 0, writes = 0;
    std::uint64_t spans_skipped = 0, spans_clipped = 0;
    std::uint64_t fast_spans = 0, fast_pixels = 0, eligible_spans = 0, eligible_pixels = 0;
    std::uint64_t slow_spans = 0, slow_pixels = 0, plane_spans = 0, plane_pixels = 0;
};

// Draws the rows of a set-up triangle that lie in `strip`, adding to
// `counts`. `options` gives the fast path and the coverage record.
void fill_triangle_rows(const TriangleSetup& setup, SoftFramebuffer& layer, const ViewportRect& viewport,
                        DepthTarget depth, const FillOptions& options, RowStrip strip, FillCounts& counts);

// Fills one triangle. Never fails: a triangle that cannot be drawn (not
// finite, degenerate, off the viewport) returns early with its statistics.
FillStats fill_triangle_with_depth_shaded(SoftFramebuffer& layer, const ViewportRect& viewport,
                                          const std::array<ScreenPoint2, 3>& positions,
                                          const std::array<float, 3>& depths, const TriangleColors& colours,
                                          DepthTarget depth, const FillOptions& options = {});

// Fills a triangle by the same row, span, finite and area rules as the
// depth-tested fill, without reading or writing depth; the colour (RGBA
// bytes) is blended by its alpha. Only the rows in `strip` are drawn.
void fill_triangle_no_depth(SoftFramebuffer& layer, const ViewportRect& clip,
                            const std::array<ScreenPoint2, 3>& positions, std::uint32_t rgba,
                            RowStrip strip = RowStrip::all());

// Every second pixel of a run of `count` (offsets 0, 2, 4, ...) whose
// depth `d` is at most its stored depth plus `slack` (a NaN fails) takes
// blend_pixel(pixel, argb): the soft depth test of the marks drawn over
// the scene, over a run of one row, eight pixels at a time.
void soft_tested_checker_run(std::uint32_t* pixels, const float* depths, std::int32_t count, float d, float slack,
                             std::uint32_t argb);

// Adds a fill's statistics to the frame's record: one rasterised triangle,
// its depth counts (also to the lane's), its horizon-clip and fast-path
// counts. All additions saturate.
void add_fill_stats(RenderStats& stats, RenderLane lane, const FillStats& fill);

// Adds the counts of fills drawn a strip at a time: their depth counts
// (also to the lane's), the spans the horizon clip removed or shortened and
// the fast-path counts. The triangles and the rows the clip removed are
// counted with their set-ups.
void add_fill_counts(RenderStats& stats, RenderLane lane, const FillCounts& counts);

}  // namespace zorv_client::view3d
