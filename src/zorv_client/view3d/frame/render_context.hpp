// The renderer's working state between passes and frames: the scene layer,
// the scratch layer of immediate passes, the batched-mode flag, the frame's
// depth buffer, the current render lane, the frame's statistics and the
// terrain clip offenders. One value, owned by the presenter and lent by
// reference to each step of a frame; nothing of it is global.
//
// Per frame: reset_render_stats, the scene layer sized and the batched
// flag set; the horizon prepass, which clears the layer as it paints;
// reset_frame_depth; the other passes, each
// through run_in_render_lane and run_framebuffer_pass; then the scene is
// finished (flag cleared, one upload). Allocations survive between frames.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "zorv_client/common/environment.hpp"
#include "zorv_client/view3d/aircraft/aircraft_pass_state.hpp"
#include "zorv_client/view3d/backdrop/ground_backdrop.hpp"
#include "zorv_client/view3d/backdrop/ground_fill.hpp"
#include "zorv_client/view3d/raster/render_lane.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"
#include "zorv_client/view3d/raster/soft_framebuffer.hpp"
#include "zorv_client/view3d/structures_effects/effect_pass_state.hpp"
#include "zorv_client/view3d/terrain/terrain_clip_offenders.hpp"
#include "zorv_client/view3d/terrain/terrain_state.hpp"

namespace zorv_client::view3d {

using RenderClock = std::function<std::chrono::steady_clock::time_point()>;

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
    std::vector<TerrainClipOffender> terrain_clip_offenders;
    // The terrain's caches and memory between frames.
    TerrainState terrain;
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
    // Settings read on first use and kept for the run.
    std::optional<GroundFillSettings> ground_fill;
    // The aircraft passes' coverage, scratch and settings.
    AircraftPassState aircraft;
    // The structure and effect passes' lists.
    EffectPassState effects;
    // The horizon prepass's fallback ground columns, kept for their storage.
    std::vector<FallbackGroundColumn> fallback_ground_columns;
};

// The ground fill settings, read from the environment on first use.
const GroundFillSettings& ground_fill_settings(RenderContext& context);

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
        ~Restore() {
            auto elapsed = context.clock() - start;
            context.current_lane = saved;
            context.stats.phase_time[lane_index(lane_of_pass)] +=
                StatDuration::from(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed));
        }
        RenderLane lane_of_pass;
    } restore{context, saved, start, lane};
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

// The protocol of every framebuffer pass: the depth buffer sized to the
// viewport (contents kept, new entries +infinity); in batched mode the scene
// layer (resized, not cleared), otherwise the scratch layer (resized and
// cleared). The rasterise step receives the layer and the depth values and
// ends with the layer's blit; its result is returned unchanged.
template <typename Rasterise>
auto run_framebuffer_pass(RenderContext& context, std::size_t width, std::size_t height, Rasterise&& rasterise) {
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

}  // namespace zorv_client::view3d
