// The renderer's working state between passes and frames that every pass
// shares: the scene layer, the scratch layer of immediate passes, the
// batched-mode flag, the frame's depth buffer, the current render lane, the
// frame's statistics and the render workers. One value, owned by the
// presenter and lent by reference to each step of a frame; nothing of it is
// global. What one pass keeps between frames is that pass's own state, which
// the frame driver holds and hands to it.
//
// Per frame: reset_render_stats, the scene layer sized and the batched
// flag set; the horizon prepass, which clears the layer as it paints;
// reset_frame_depth; the other passes, each
// through run_in_render_lane and run_framebuffer_pass; then the scene is
// finished (flag cleared, one upload). Allocations survive between frames.
//
// The render workers draw the large passes a strip of rows at a time
// (draw_strips): every strip is drawn by one thread, with the operations on
// each of its pixels in the same order as on one thread, so the picture is
// the same whatever the number of threads. A batched frame's backdrop and
// depth reset wait for the first pass drawn in strips and are done strip by
// strip just before it, while the strip is in the cache; a pass drawn
// whole, or anything that reads the layer or the depths, settles them
// first (settle_pending_strips).
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "zorv_client/common/environment.hpp"
#include "zorv_client/view3d/context/render_workers.hpp"
#include "zorv_client/view3d/raster/pixel_runs.hpp"
#include "zorv_client/view3d/raster/render_lane.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"
#include "zorv_client/view3d/raster/soft_framebuffer.hpp"
#include "zorv_client/view3d/raster/strip_triangles.hpp"
#include "zorv_client/view3d/raster/triangle_fill.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_client::view3d {

using RenderClock = std::function<std::chrono::steady_clock::time_point()>;

// Where a strip's backdrop time went (sky, ground, horizon band).
struct BackdropTimes {
    std::chrono::nanoseconds sky{0}, ground{0}, band{0};
};
using BackdropClock = std::function<std::chrono::steady_clock::time_point()>;

// A frame's backdrop, worked out by its first pass and painted a strip at a
// time as the strips are drawn (see draw_strips): `paint` clears the strip's
// rows of the layer and paints the backdrop over them. The backdrop itself
// belongs to the pass that worked it out and must live until the strips are
// settled.
struct PendingBackdrop {
    using Paint = void (*)(const void* backdrop, SoftFramebuffer& layer, RowStrip strip, RenderStats& stats,
                           BackdropTimes& times, const BackdropClock& clock);
    const void* backdrop = nullptr;
    Paint paint = nullptr;
    ViewportRect viewport;
};

// What one render thread gathers while it draws the strips of one job; its
// statistics are added to the frame's when the job is done. Each starts a
// cache line of its own, so that no two threads write to one line.
struct alignas(64) RenderSlot {
    RenderStats stats;
    // The counts of the depth-tested fills, in the lane of the pass.
    FillCounts fills;
    // Scratch of the passes drawn in strips, kept for its storage.
    std::vector<PixelRun> runs;
    // The runs of pixels the job's pass covered (the aircraft's coverage,
    // the shadow union's pixels).
    CoverageRecord coverage;
    // The time spent on the backdrop, the depth reset and the pass's own
    // drawing, to split the job's time between the lanes.
    BackdropTimes backdrop;
    std::chrono::nanoseconds depth_reset{0};
    std::chrono::nanoseconds drawing{0};
    // The part of `drawing` a pass spent on its first part (the terrain's
    // distant triangles).
    std::chrono::nanoseconds first_part{0};
};

struct RenderContext {
    SoftFramebuffer scene_framebuffer;
    SoftFramebuffer fill_framebuffer;
    // True between the frame's scene set-up and the scene finish: passes
    // then draw into the scene layer and their blits do nothing.
    bool scene_framebuffer_active = false;
    // Camera depth (mm) of the nearest surface drawn per viewport pixel;
    // +infinity where nothing is drawn.
    std::vector<float> frame_depth;
    RenderLane current_lane = RenderLane::Other;
    RenderStats stats;
    // The clock of the lane timers.
    RenderClock clock = [] { return std::chrono::steady_clock::now(); };
    // The line and point width of the active render target (1, 2, 2 or 3
    // pixels), set by the frame driver from the layout metrics.
    std::int32_t line_width = 1;
    // The index of the active render target (0 to 3 for 640 x 480, 1024 x
    // 768, 1280 x 960 and 1920 x 1440; anything else counts as 0), set by
    // the frame driver: the effects size their marks by it.
    std::uint8_t render_target = 0;
    // Where the view's settings are read from.
    Environment environment = Environment::process();
    // A triangle batch set up for drawing in strips, kept for its storage.
    StripTriangles batch_triangles;
    // The frame's backdrop, waiting for the strips of its viewport.
    std::optional<PendingBackdrop> pending_backdrop;
    // A depth reset waiting for the strips of this viewport.
    bool depth_reset_pending = false;
    ViewportRect depth_reset_viewport;
    // The rows of a viewport that strips draw: the first `rows`, those
    // below being hidden by a copy the frame makes over the scene later
    // (the cockpit's frame image). Every row of any other viewport.
    struct ShownRows {
        ViewportRect viewport;
        std::uint32_t rows = 0;
    };
    std::optional<ShownRows> shown_rows;
    // The rows a cover replaces, as the canvas tells them (scratch).
    std::vector<std::uint8_t> replaced_rows;
    // How many threads draw (ZORV_RENDER_THREADS when 0), the workers and
    // one slot per thread.
    std::size_t render_threads = 0;
    std::unique_ptr<RenderWorkers> workers;
    std::vector<RenderSlot> slots;
    // Time a lane pass spent drawing for other lanes (the backdrop) or for
    // none (the depth reset): taken off that pass's own time.
    std::chrono::nanoseconds lane_time_moved{0};
};

// The render workers, started on first use with render_threads threads
// (ZORV_RENDER_THREADS, or the default for this machine, when 0), and a
// slot for each.
RenderWorkers& render_workers(RenderContext& context);
// Rows per strip of the viewport for the context's workers. Several threads
// take strips of strip_rows, enough of them to share the rows evenly. One
// thread takes strips of as many pixels as a strip of the widest render
// target (at least strip_rows rows): a narrower viewport then has fewer
// strips, and every triangle fewer strips to be drawn in. The split changes
// no pixel: each pixel's triangles are drawn in the same order.
std::int64_t strip_rows_of(RenderContext& context, const ViewportRect& viewport);

// All statistics to zero.
void reset_render_stats(RenderContext& context);
// Sizes the scene layer to the viewport (storage kept) and clears it.
void prepare_scene_framebuffer(RenderContext& context, std::size_t width, std::size_t height);
// Sizes the scene layer to the viewport (storage kept), its pixels left as
// they were, for a frame whose first pass covers every pixel.
void size_scene_framebuffer(RenderContext& context, std::size_t width, std::size_t height);
// `pixel_count` depths, every one +infinity.
void reset_frame_depth(RenderContext& context, std::size_t pixel_count);
// Sizes the scene layer and the depth buffer for frames of width x height
// and writes them once, so that their memory is mapped before the first
// frame draws (called when a render target is chosen).
void reserve_frame_buffers(RenderContext& context, std::size_t width, std::size_t height);
// The same for the viewport's pixels, done strip by strip as the first
// pass drawn in strips (or a settle) reaches each strip.
void reset_frame_depth_by_strips(RenderContext& context, const ViewportRect& viewport);
// Draws every strip's pending backdrop and depth reset now.
void settle_pending_strips(RenderContext& context);
// A copy of the statistics so far.
inline RenderStats render_stats_snapshot(const RenderContext& context) { return context.stats; }

// Adds the blended pixel count and the time since `start` to the aircraft
// edge blend figures.
void record_aircraft_edge_blend(RenderContext& context, std::uint32_t pixels,
                                std::chrono::steady_clock::time_point start);

// Runs one scene pass in `lane`: the lane is current while it runs and
// restored afterwards, and its wall-clock time is added to the lane's time
// whether it succeeds or fails. Returns the pass's result unchanged.
template <typename Pass>
auto run_in_render_lane(RenderContext& context, RenderLane lane, Pass&& pass) {
    RenderLane saved = std::exchange(context.current_lane, lane);
    auto start = context.clock();
    struct Restore {
        RenderContext& context;
        RenderLane saved;
        std::chrono::steady_clock::time_point start;
        std::chrono::nanoseconds outer_moved;
        ~Restore() {
            auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(context.clock() - start);
            const auto moved = std::exchange(context.lane_time_moved, outer_moved);
            elapsed = elapsed > moved ? elapsed - moved : std::chrono::nanoseconds{0};
            context.current_lane = saved;
            context.stats.phase_time[lane_index(lane_of_pass)] += StatDuration::from(elapsed);
        }
        RenderLane lane_of_pass;
    } restore{context, saved, start, std::exchange(context.lane_time_moved, std::chrono::nanoseconds{0}), lane};
    return std::forward<Pass>(pass)();
}

// When the scene finish succeeded, adds the time since `start` to the
// scene composite time. Returns the result unchanged.
template <typename Result>
Result record_scene_composite(RenderContext& context, Result result, std::chrono::steady_clock::time_point start) {
    if (result) {
        context.stats.scene_finish_time +=
            StatDuration::from(std::chrono::duration_cast<std::chrono::nanoseconds>(context.clock() - start));
    }
    return result;
}

// How a framebuffer pass draws: whole, on the calling thread (anything
// pending on the strips is settled first), or in strips (what is pending is
// drawn on each strip before the pass).
enum class PassDrawing : std::uint8_t { whole, strips };

// The protocol of every framebuffer pass: the depth buffer sized to the
// viewport (contents kept, new entries +infinity); in batched mode the scene
// layer (resized, not cleared), otherwise the scratch layer (resized and
// cleared). The rasterise step receives the layer and the depth values and
// ends with the layer's blit; its result is returned unchanged.
template <typename Rasterise>
auto run_framebuffer_pass(RenderContext& context, std::size_t width, std::size_t height, Rasterise&& rasterise,
                          PassDrawing drawing = PassDrawing::whole) {
    if (drawing == PassDrawing::whole) settle_pending_strips(context);
    std::size_t pixel_count = width * height;
    context.frame_depth.resize(pixel_count, std::numeric_limits<float>::infinity());
    SoftFramebuffer* layer = &context.scene_framebuffer;
    if (context.scene_framebuffer_active) {
        layer->resize(width, height);
    } else {
        layer = &context.fill_framebuffer;
        layer->resize(width, height);
        layer->clear();
    }
    return std::forward<Rasterise>(rasterise)(*layer, std::span<float>(context.frame_depth));
}

// One strip of a job: its canvas rows and the slot of the thread drawing it.
using StripDraw = void (*)(void* object, RowStrip rows, RenderSlot& slot);
void draw_strips_with(RenderContext& context, const ViewportRect& viewport, void* object, StripDraw draw);

// Draws the viewport's rows a strip at a time on the render workers: on each
// strip what is pending there (the backdrop, the depth reset), then
// draw(rows, slot), which must draw nothing outside `rows`. Afterwards the
// slots' statistics are added to the frame's (the fills' counts in the
// current lane), and the time the job took is split between the lanes it
// drew for in proportion to the time each part took.
template <typename Draw>
void draw_strips(RenderContext& context, const ViewportRect& viewport, Draw&& draw) {
    auto call = [](void* object, RowStrip rows, RenderSlot& slot) {
        (*static_cast<std::remove_reference_t<Draw>*>(object))(rows, slot);
    };
    draw_strips_with(context, viewport, const_cast<void*>(static_cast<const void*>(&draw)), call);
}

// Calls job(item, slot) for every item in [0, items) on the render workers;
// `slot` indexes context.slots.
template <typename Job>
void run_on_workers(RenderContext& context, std::size_t items, Job&& job) {
    render_workers(context).run(items, std::forward<Job>(job));
}

// Sets up `count` triangles, triangle i by make(i, setup) into its slot, on
// the render workers, then bins them by strip.
template <typename Make>
void set_up_strip_triangles(RenderContext& context, const ViewportRect& viewport, std::size_t count, Make&& make,
                            StripTriangles& out) {
    out.setups.resize(count);
    constexpr std::size_t chunk = 64;
    run_on_workers(context, (count + chunk - 1) / chunk, [&](std::size_t item, std::size_t) {
        const std::size_t end = std::min(count, (item + 1) * chunk);
        for (std::size_t i = item * chunk; i < end; ++i) make(i, out.setups[i]);
    });
    bin_strip_triangles(viewport, strip_rows_of(context, viewport), out);
}

}  // namespace zorv_client::view3d
