/*
 * Sizes and clears the buffers that a frame's passes share, and runs a pass strip by strip on the
 * render workers. A backdrop or a depth reset may first be only recorded in the context; the next
 * strip job takes up both records and does that work on each strip before the pass draws there,
 * while a settle does it with no pass. The per-thread slots are merged on the calling thread once
 * the workers are done. Time spent on the recorded work goes into lane_time_moved, which
 * run_in_render_lane takes off the pass's own time.
 */
#include "zorv_client/view3d/context/render_context.hpp"

#include <algorithm>
#include <limits>

#include "zorv_client/common/render_target.hpp"
#include "zorv_client/view3d/context/render_threads.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"

namespace zorv_client::view3d {

void reset_render_stats(RenderContext& context) {
    context.stats = RenderStats{};
    context.lane_time_moved = std::chrono::nanoseconds{0};
}

void prepare_scene_framebuffer(RenderContext& context, std::size_t width, std::size_t height) {
    size_scene_framebuffer(context, width, height);
    context.scene_framebuffer.clear();
}

void size_scene_framebuffer(RenderContext& context, std::size_t width, std::size_t height) {
    context.scene_framebuffer.resize(width, height);
}

void reset_frame_depth(RenderContext& context, std::size_t pixel_count) {
    context.frame_depth.resize(pixel_count);
    fill_values(context.frame_depth.data(), context.frame_depth.size(), std::numeric_limits<float>::infinity());
}

void reserve_frame_buffers(RenderContext& context, std::size_t width, std::size_t height) {
    prepare_scene_framebuffer(context, width, height);
    reset_frame_depth(context, width * height);
}

void record_aircraft_edge_blend(RenderContext& context, std::uint32_t pixels,
                                std::chrono::steady_clock::time_point start) {
    context.stats.aircraft_edge_blend_pixels = saturating_add(context.stats.aircraft_edge_blend_pixels, pixels);
    context.stats.aircraft_edge_blend_time +=
        StatDuration::from(std::chrono::duration_cast<std::chrono::nanoseconds>(context.clock() - start));
}

// The wanted count is worked out on each call, so a changed render_threads takes effect at the
// next job. A nonzero render_threads goes before the environment's setting.
RenderWorkers& render_workers(RenderContext& context) {
    const std::size_t threads =
        context.render_threads != 0 ? context.render_threads : render_thread_count(context.environment);
    if (!context.workers || context.workers->threads() != threads) {
        // The old threads are joined here, before the new ones start; assigning alone would build
        // the new set while the old one still ran.
        context.workers.reset();
        context.workers = std::make_unique<RenderWorkers>(threads);
    }
    // Jobs index the slots by thread, slot 0 being the calling thread. Resizing can move the
    // slots, so references to them must not be kept across a change of thread count.
    if (context.slots.size() != context.workers->threads()) context.slots.resize(context.workers->threads());
    return *context.workers;
}

// One thread's strips grow as the viewport narrows, which keeps the pixels per strip about equal:
// a viewport half as wide as the widest target gets twice strip_rows. The test for a zero width
// also keeps the division below from dividing by zero.
std::int64_t strip_rows_of(RenderContext& context, const ViewportRect& viewport) {
    if (render_workers(context).threads() > 1 || viewport.width == 0) return strip_rows;
    const std::int64_t widest = render_target::RenderTarget::hi_1920().logical_width();
    return std::max<std::int64_t>(strip_rows, widest * strip_rows / viewport.width);
}

void reset_frame_depth_by_strips(RenderContext& context, const ViewportRect& viewport) {
    // Only entries added by the resize are written here. The others keep their old depths until a
    // strip or a settle reaches them, so the buffer must not be read while the flag is set.
    context.frame_depth.resize(std::size_t{viewport.width} * viewport.height, std::numeric_limits<float>::infinity());
    context.depth_reset_pending = true;
    context.depth_reset_viewport = viewport;
}

namespace {

// The pending backdrop, drawn in strips of its own with nothing over it.
void draw_pending_backdrop(RenderContext& context) {
    draw_strips(context, context.pending_backdrop->viewport, [](RowStrip, RenderSlot&) {});
}

// The pending depth reset, all at once: no strips drawn over it reset it.
void reset_pending_depth_at_once(RenderContext& context) {
    context.depth_reset_pending = false;
    fill_values(context.frame_depth.data(), context.frame_depth.size(), std::numeric_limits<float>::infinity());
}

}  // namespace

// The backdrop goes first because its strip job also deals with a waiting depth reset, on the
// strips when the viewports match and at once when they differ. The flag is therefore still set at
// the second test only when no backdrop was waiting.
void settle_pending_strips(RenderContext& context) {
    if (context.pending_backdrop) draw_pending_backdrop(context);
    if (context.depth_reset_pending) reset_pending_depth_at_once(context);
}

namespace {

std::chrono::nanoseconds share_of(std::chrono::nanoseconds whole, std::chrono::nanoseconds part,
                                  std::chrono::nanoseconds total) {
    if (total.count() <= 0) return std::chrono::nanoseconds{0};
    return std::chrono::nanoseconds{static_cast<std::int64_t>(static_cast<double>(whole.count()) *
                                                              static_cast<double>(part.count()) /
                                                              static_cast<double>(total.count()))};
}

}  // namespace

void draw_strips_with(RenderContext& context, const ViewportRect& viewport, void* object, StripDraw draw) {
    // What waits for another viewport's strips is drawn on its own first.
    if (context.pending_backdrop && !(context.pending_backdrop->viewport == viewport)) draw_pending_backdrop(context);
    if (context.depth_reset_pending && !(context.depth_reset_viewport == viewport)) reset_pending_depth_at_once(context);

    // Fetched before the slots are cleared, since this call may resize them.
    RenderWorkers& workers = render_workers(context);
    // Cleared at the start of a job and not at its end, so a pass can still read its coverage and
    // first_part from the slots until the next job.
    for (RenderSlot& slot : context.slots) {
        slot.stats = RenderStats{};
        slot.fills = FillCounts{};
        slot.backdrop = BackdropTimes{};
        slot.depth_reset = slot.drawing = slot.first_part = std::chrono::nanoseconds{0};
        slot.coverage.runs.clear();
    }
    const std::optional<PendingBackdrop> backdrop = std::exchange(context.pending_backdrop, std::nullopt);
    const bool reset_depth = std::exchange(context.depth_reset_pending, false);

    RowStrip whole = RowStrip::whole(viewport);
    // Rows below the shown ones get no strip, so neither the backdrop, the depth reset nor the
    // pass touches them.
    if (context.shown_rows && context.shown_rows->viewport == viewport)
        whole.last = std::min(whole.last, whole.first + std::int64_t{context.shown_rows->rows} - 1);
    const std::int64_t rows = whole.empty() ? 0 : whole.last - whole.first + 1;
    const std::int64_t rows_per_strip = strip_rows_of(context, viewport);
    // Rounded up, so that leftover rows get a short strip: 100 rows at 16 per strip make 7 strips,
    // the last with 4 rows. Bottom up, item 0 is then index 6, rows 96 to 99 from the top.
    const auto strips = static_cast<std::size_t>((rows + rows_per_strip - 1) / rows_per_strip);
    const std::size_t width = viewport.width;
    float* depth = context.frame_depth.data();
    const std::size_t depth_size = context.frame_depth.size();
    // The workers read the steady clock, not the context's, which need not
    // be safe to read from several threads.
    const BackdropClock steady_now = [] { return std::chrono::steady_clock::now(); };
    const auto start = context.clock();
    // Several threads take the strips from the bottom up: the ground below
    // the horizon costs more than the sky above it, and the threads run out
    // of work more evenly when the costly strips go first. One thread goes
    // top down, so that the bottom rows, which the cockpit's frame image
    // covers next, are the ones still in the cache.
    const bool bottom_up = workers.threads() > 1;
    workers.run(strips, [&](std::size_t item, std::size_t slot_index) {
        RenderSlot& slot = context.slots[slot_index];
        const std::size_t index = bottom_up ? strips - 1 - item : item;
        const std::int64_t first = whole.first + static_cast<std::int64_t>(index) * rows_per_strip;
        const RowStrip strip{first, std::min(whole.last, first + rows_per_strip - 1)};
        if (backdrop)
            backdrop->paint(backdrop->backdrop, context.scene_framebuffer, strip, slot.stats, slot.backdrop, steady_now);
        if (reset_depth) {
            const auto reset_start = std::chrono::steady_clock::now();
            // Strip rows are canvas rows while the depths start at the viewport's top row. With y
            // 40 and width 640, rows 48 to 55 are entries 5120 up to 10240. The end is held to the
            // buffer's size.
            const std::size_t begin = static_cast<std::size_t>(strip.first - viewport.y) * width;
            const std::size_t end = std::min(static_cast<std::size_t>(strip.last - viewport.y + 1) * width, depth_size);
            if (begin < end) fill_values(depth + begin, end - begin, std::numeric_limits<float>::infinity());
            slot.depth_reset += std::chrono::steady_clock::now() - reset_start;
        }
        const auto draw_start = std::chrono::steady_clock::now();
        draw(object, strip, slot);
        slot.drawing += std::chrono::steady_clock::now() - draw_start;
    });
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(context.clock() - start);

    // The slots' counts, and the job's time split between the backdrop (lane
    // Horizon), the depth reset (no lane) and the pass itself.
    BackdropTimes backdrop_total;
    std::chrono::nanoseconds reset_total{0}, drawing_total{0};
    for (const RenderSlot& slot : context.slots) {
        context.stats.add_assign(slot.stats);
        add_fill_counts(context.stats, context.current_lane, slot.fills);
        backdrop_total.sky += slot.backdrop.sky;
        backdrop_total.ground += slot.backdrop.ground;
        backdrop_total.band += slot.backdrop.band;
        reset_total += slot.depth_reset;
        drawing_total += slot.drawing;
    }
    // With no recorded work, all the time belongs to the pass and stays in its lane.
    if (!backdrop && !reset_depth) return;
    // These times are summed over the threads and can exceed the elapsed time, so they serve only
    // as proportions of it.
    const auto total = backdrop_total.sky + backdrop_total.ground + backdrop_total.band + reset_total + drawing_total;
    const auto sky = share_of(elapsed, backdrop_total.sky, total);
    const auto ground = share_of(elapsed, backdrop_total.ground, total);
    const auto band = share_of(elapsed, backdrop_total.band, total);
    const auto reset = share_of(elapsed, reset_total, total);
    context.stats.horizon_sky_time += StatDuration::from(sky);
    context.stats.horizon_ground_time += StatDuration::from(ground);
    context.stats.horizon_band_time += StatDuration::from(band);
    context.stats.phase_time[lane_index(RenderLane::Horizon)] += StatDuration::from(sky + ground + band);
    // Added to, not set, because one pass may run several strip jobs before its lane timer takes
    // the sum off.
    context.lane_time_moved += sky + ground + band + reset;
}

}  // namespace zorv_client::view3d
