/*
 * Draws one frame of terrain in two stages: cells around the camera become projected triangles in
 * TerrainState, then a framebuffer pass rasterises those lists. The entry point derives a search
 * radius and a cell rectangle, and the frame function reads the tunables, has the triangles built
 * and runs the pass. TerrainState carries caches, vertex memos, scratch lists and once-read flags
 * from frame to frame. Order matters in the build: caches are rebuilt before the pushes that read
 * them, and recorded pushes must be turned into triangles before the lists are counted or drawn.
 */
#include "zorv_client/view3d/terrain/terrain_frame.hpp"

#include <algorithm>
#include <chrono>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/assets/river_network.hpp"
#include "zorv_client/assets/terrain_visual.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"
#include "zorv_client/view3d/terrain/terrain_raster.hpp"

namespace zorv_client::view3d {

namespace {

StatDuration since(const RenderClock& clock, std::chrono::steady_clock::time_point start) {
    return StatDuration::from(std::chrono::duration_cast<std::chrono::nanoseconds>(clock() - start));
}

// Presence alone counts, so a variable set to "0" still reads as true.
bool variable_present(const Environment& env, std::string_view name) { return env.raw(name).has_value(); }

// The environment is asked on the first call and the answer stays in the caller's flag; a variable
// changed later has no effect while that state lives.
bool read_once(std::optional<bool>& flag, const Environment& env, std::string_view name) {
    if (!flag) flag = variable_present(env, name);
    return *flag;
}

}  // namespace

// With ring detail on, the radius is the inner ring plus a margin of two ring strides: 100000 mm,
// a stride of 4 and cells of 1000 mm give 108000 mm. Otherwise it follows from the camera's height
// above the ground beneath it.
float terrain_search_radius_mm(const Environment& env, const zorv_assets::CanonicalWorld& world, const Camera& camera,
                               const TerrainRingLodConfig& config) {
    if (config.ring_lod) {
        const float cell = TerrainGrid::of(world).cell_mm();
        return config.ring0_radius_mm + 2.0f * static_cast<float>(config.ring_stride_cells) * cell;
    }
    const float ground = world.terrain_height_mm_at(camera.position.x, camera.position.y).first;
    // A camera below the terrain surface would give a negative height, so it counts as standing on
    // the ground.
    return terrain_visible_radius_for_height_mm(env, std::max(camera.position.z - ground, 0.0f));
}

// Gathers what the cell pushes need for one frame. The result counts into render.stats and points
// at the skyline cache in the state, so both must outlive it.
TerrainMeshFrame terrain_mesh_frame(RenderContext& render, TerrainState& state, const zorv_assets::CanonicalWorld& world,
                                    bool river_network_present, const Camera& camera, const ViewportRect& viewport,
                                    RiverRenderMode river_mode, const TerrainSkylineSmoothParams& smoothing) {
    if (!state.variant_depth_view) state.variant_depth_view = terrain_variant_depth_is_view(render.environment);
    const bool skyline_diag = read_once(state.skyline_diag, render.environment, "ZORV_TERRAIN_SKYLINE_DIAG");
    const float ground = world.terrain_height_mm_at(camera.position.x, camera.position.y).first;
    // The values are positional and must follow the member order of TerrainMeshFrame, as must the
    // per-thread copy in push_recorded_terrain_cells. The recording list and the vertex memo are
    // left at their defaults here; push_terrain_frame_cells sets them on its own copy.
    return TerrainMeshFrame{world,
                            river_network_present,
                            camera,
                            viewport,
                            river_mode,
                            TerrainMeshSettings::from_env(render.environment),
                            *state.variant_depth_view,
                            skyline_diag,
                            std::max(camera.position.z - ground, 0.0f),
                            ground_fill_settings(state.ground_fill, render.environment),
                            FarFadeHorizon::of(camera),
                            TerrainSkylineSmoothContext{&state.skyline_smooth, smoothing},
                            render.stats};
}

namespace {

// The recorded pushes turned into triangles on the render workers: runs of
// pushes, each into a list of its own with the statistics of its thread,
// the lists then appended to the frame's in order.
void push_recorded_terrain_cells(RenderContext& render, TerrainState& state, const TerrainMeshFrame& frame) {
    const std::vector<TerrainCellPush>& pushes = state.cell_pushes;
    // Runs long enough that a thread's vertex memo still holds the cells
    // before (with runs of 32 the threads' summed time came to nearly twice
    // one thread's), and many enough to keep every thread busy.
    constexpr std::size_t run = 128;
    // Rounds up, so a short last run is kept: 300 pushes give 427 / 128 = 3 runs, and no pushes
    // give none.
    const std::size_t runs = (pushes.size() + run - 1) / run;
    // The vector grows but is not shrunk, which keeps the lists' storage. Lists past `runs` may
    // still hold triangles of a busier frame, so the append at the end must stop at `runs`.
    if (state.cell_push_lists.size() < runs) state.cell_push_lists.resize(runs);
    RenderWorkers& workers = render_workers(render);
    // Each thread's memo, emptied for the frame's camera.
    for (TerrainVertexMemo& memo : state.vertex_memos) memo.forget();
    // Zeroed so that the sum taken after the run adds just what this pass counted.
    for (RenderSlot& slot : render.slots) slot.stats = RenderStats{};
    // The item picks the pushes and the output list, the slot picks the memo and the statistics,
    // so threads write to separate places without a lock. The skyline cache behind frame.smoothing
    // is still shared, which is why the caller records pushes only while smoothing is inactive.
    // The null in the copy below is the recording list: here the pushes are carried out, not
    // listed again.
    workers.run(runs, [&](std::size_t item, std::size_t slot) {
        TerrainVertexMemo& memo = state.vertex_memos[slot];
        // The frame's pushes, counted in the thread's slot.
        const TerrainMeshFrame on_slot{frame.world,
                                       frame.river_network_present,
                                       frame.camera,
                                       frame.viewport,
                                       frame.river_mode,
                                       frame.settings,
                                       frame.variant_depth_view,
                                       frame.skyline_diag,
                                       frame.camera_height_above_ground_mm,
                                       frame.ground,
                                       frame.far_fade_horizon,
                                       frame.smoothing,
                                       render.slots[slot].stats,
                                       nullptr,
                                       &memo};
        // The last run may be short: with 300 pushes, item 2 covers 256 to 299.
        const std::size_t end = std::min(pushes.size(), (item + 1) * run);
        fill_item_list(state.cell_push_lists[item], [&](std::vector<ProjectedTriangle>& list) {
            for (std::size_t i = item * run; i < end; ++i) push_terrain_cell(list, on_slot, pushes[i]);
        });
    });
    for (const RenderSlot& slot : render.slots) frame.stats.add_assign(slot.stats);
    // Joined by run number and not by which thread finished first, so the order of the triangles
    // does not change with scheduling.
    for (std::size_t i = 0; i < runs; ++i)
        state.triangles.insert(state.triangles.end(), state.cell_push_lists[i].begin(), state.cell_push_lists[i].end());
}

}  // namespace

// Appends to state.triangles and, when the distant visual is on, to state.distant, clearing
// neither; the caller must have emptied both. Ring mode and the distant visual exclude each other:
// with ring_lod set, the distant settings are ignored.
void push_terrain_frame_cells(RenderContext& render, TerrainState& state, const TerrainMeshFrame& shared,
                              const TerrainCellRect& rect, const TerrainRingLodConfig& config,
                              const TerrainDistantVisualConfig& distant, float solid_fraction) {
    const RenderClock& clock = render.clock;
    // A copy, because the memo and the recording list are set for this build while the caller's
    // frame stays as it was.
    TerrainMeshFrame frame = shared;
    // One vertex memo per thread, kept for its storage: the pushes done
    // here use the first one, pushes done on the workers each thread's own.
    const std::size_t threads = render_workers(render).threads();
    // Resized before the address of the first memo is taken, since growing the vector can move its
    // elements and leave frame.vertex_memo dangling. There must be at least one thread for front()
    // to be valid.
    state.vertex_memos.resize(threads);
    state.vertex_memos.front().forget();
    frame.vertex_memo = &state.vertex_memos.front();
    // Last frame's records must go, or they would be pushed again with this frame's camera.
    state.cell_pushes.clear();
    // The pushes are listed and done on the workers, unless the skyline
    // smoothing's cache is in use or there are no workers to share them.
    if (!frame.smoothing.params.active() && threads > 1) frame.recorded = &state.cell_pushes;
    const zorv_assets::CanonicalWorld& world = frame.world;
    const TerrainGrid grid = TerrainGrid::of(world);
    const float scale = frame.settings.height_scale;
    RenderStats& stats = frame.stats;
    state.skyline_smooth.begin_frame(grid.width, grid.height);

    if (config.ring_lod) {
        const TerrainRingParams params = TerrainRingParams::derive(config, grid.cell_size_mm);
        const auto ring_start = clock();
        // Updated ahead of everything else in this branch, because the invalidation, the ring 1
        // push and the ring context below all depend on which blocks are fine now.
        const auto& changes = state.fine_set.update(world, frame.camera, params);
        stats.ring_fine_adds = saturating_add(stats.ring_fine_adds, saturating_u32(changes.added.size()));
        stats.ring_fine_removes = saturating_add(stats.ring_fine_removes, saturating_u32(changes.removed.size()));
        // The filter radius is half the stride in whole cells, so a stride of 5 gives 2, and the
        // envelope radius is 0.
        state.ring1_cache.rebuild_if_needed(world, scale, params.stride, params.stride / 2, 0, false, true,
                                            params.water_fraction_min);
        // Derived from ring1_cache, so it has to follow that cache's rebuild.
        state.ring1_under_vertices.rebuild_if_needed(world, scale, state.ring1_cache);
        state.render_cache.rebuild_if_needed(world, scale);
        // A block that joins or leaves the fine set makes the ring 1 geometry kept for it and its
        // neighbours stale. Both loops must run before the ring 1 push, which works from
        // ring1_built.
        for (const BlockCoord& b : changes.added) state.ring1_built.invalidate_block_and_neighbors(b.x, b.y);
        for (const BlockCoord& b : changes.removed) {
            state.ring1_built.invalidate_block_and_neighbors(b.x, b.y);
            state.fine_block_boxes.forget(b.x, b.y);
        }
        push_terrain_ring1_cells(state.triangles, frame, state.ring1_cache, state.render_cache, state.ring1_built, params,
                                 state.fine_set, solid_fraction);
        // Covers the set update, the cache rebuilds and the ring 1 push, but not the visible cells
        // pushed next.
        stats.terrain_ring1_build_time += since(clock, ring_start);
        // Gives the visible-cell push the ring data and the fine set; the branch without rings
        // passes null instead. It lives on the stack and points into the state, so it is good for
        // this call's duration.
        const TerrainRingContext ring{state.ring1_cache, state.fine_set, params, &state.ring1_under_vertices,
                                      &state.fine_block_boxes};
        push_visible_terrain_cells(state.triangles, frame, rect, state.render_cache, &ring);
        // Until this runs, recorded pushes are not yet triangles, and the caller's counts and the
        // raster pass would miss them.
        if (frame.recorded) push_recorded_terrain_cells(render, state, frame);
    } else {
        if (distant.enabled) {
            const auto start = clock();
            state.distant_visual_cache.rebuild_if_needed(world, scale, distant.stride_cells, distant.filter_radius,
                                                         distant.envelope_radius, true, false, 0.0f);
            // These triangles go to a list of their own, which the raster step receives separately
            // from the near terrain.
            push_distant_visual_terrain_cells(state.distant, frame, rect, state.distant_visual_cache, distant,
                                              solid_fraction);
            stats.terrain_distant_visual_build_time += since(clock, start);
        }
        state.render_cache.rebuild_if_needed(world, scale);
        push_visible_terrain_cells(state.triangles, frame, rect, state.render_cache, nullptr);
        if (frame.recorded) push_recorded_terrain_cells(render, state, frame);
    }
    // Read after the pushes, so that this frame's lookups are included; the saturating sum stops
    // at the maximum instead of wrapping.
    stats.terrain_skyline_cache_hits = saturating_add(stats.terrain_skyline_cache_hits, state.skyline_smooth.hits());
    stats.terrain_skyline_cache_misses = saturating_add(stats.terrain_skyline_cache_misses, state.skyline_smooth.misses());
}

// Expects state.triangles to be empty on entry, as draw_terrain_surface leaves it, and appends the
// frame's terrain to it. state.distant is handled here, at both ends of the function.
DrawResult draw_terrain_surface_for_cell_rect(SoftwarePresenter& presenter, TerrainState& state,
                                              canvas::Canvas& canvas, const zorv_assets::CanonicalWorld& world,
                                              bool river_network_present, const Camera& camera,
                                              const ViewportRect& viewport, const TerrainCellRect& rect,
                                              RiverRenderMode river_mode, const TerrainRingLodConfig& config) {
    RenderContext& render = presenter.render;
    const Environment& env = render.environment;
    const auto total_start = render.clock();

    // The frame's tunables.
    const TerrainDistantVisualConfig distant = TerrainDistantVisualConfig::from_env(env);
    const float height_scale = terrain_visual::terrain_visual_height_scale(env);
    const TerrainSkylineSmoothParams smoothing =
        TerrainSkylineSmoothParams::from_env(env, camera, config.ring_lod, height_scale);
    const bool skyline_diag = read_once(state.skyline_diag, env, "ZORV_TERRAIN_SKYLINE_DIAG");
    const bool horizon_clip_on = terrain_horizon_clip_enabled(env);
    const bool ring_diag = read_once(state.ring_diag, env, "ZORV_TERRAIN_RING_DIAG");
    const float solid_fraction = terrain_solid_radius_fraction(env);

    if (skyline_diag) {
        record_terrain_skyline_diag_stats(render.stats, world, camera, rect, horizon_clip_on);
        // Advances the frame count of the remembered clip states before rasterising, so that
        // states stored for this frame carry its number.
        state.clip_states.begin_frame();
    }
    // Ring mode does not refill this list, so anything left in it would be drawn along with the
    // frame.
    state.distant.clear();
    if (config.ring_lod && ring_diag) {
        // With fog_max below 1 even the farthest terrain is not fully fogged, so the cutoff is
        // infinite and terrain at any finite depth counts as skyline. With full fog, the skyline
        // is limited to the effective radius of ring 1.
        state.ring_skyline.depth_cutoff =
            config.fog_max < 1.0f ? std::numeric_limits<float>::infinity()
                                  : TerrainRingParams::derive(config, world.definition.terrain.cell_size_mm).ring1_effective;
    }

    const TerrainMeshFrame frame =
        terrain_mesh_frame(render, state, world, river_network_present, camera, viewport, river_mode, smoothing);
    push_terrain_frame_cells(render, state, frame, rect, config, distant, solid_fraction);

    RenderStats& stats = render.stats;
    stats.terrain_build_time += since(render.clock, total_start);
    stats.terrain_cell_build_time += since(render.clock, total_start);
    // Counted once the build is complete, so triangles made by the workers are included.
    stats.terrain_projected = saturating_add(stats.terrain_projected, saturating_u32(state.triangles.size()));
    stats.terrain_distant_visual_projected =
        saturating_add(stats.terrain_distant_visual_projected, saturating_u32(state.distant.size()));

    const auto raster_start = render.clock();
    // Held in this function because the raster inputs take a pointer to it: it must stay alive
    // until the pass returns. An empty optional becomes a null pointer, meaning no horizon clip.
    std::optional<TerrainHorizonClip> clip;
    if (horizon_clip_on) clip = TerrainHorizonClip::from_camera(camera, env);
    const TerrainRasterInputs inputs{state.triangles,
                                     state.distant,
                                     viewport,
                                     clip ? &*clip : nullptr,
                                     TerrainSkylineEdgeBlendSettings::from_env(env),
                                     skyline_diag};
    // lane_time_moved is a running total, so this pass's share is the difference between a reading
    // before and one after it.
    const auto moved_before = render.lane_time_moved;
    DrawResult result = run_framebuffer_pass(
        render, viewport.width, viewport.height,
        [&](SoftFramebuffer& layer, std::span<float> depth) {
            return terrain_raster_step(layer, depth, inputs, presenter, state, canvas);
        },
        PassDrawing::strips);
    // Less the time its strips spent on the backdrop and the depth reset.
    const auto raster_elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(render.clock() - raster_start);
    const auto moved = render.lane_time_moved - moved_before;
    // With 9 ms elapsed and 2 ms moved, 7 ms is added. If the moved time is the larger, 0 is added
    // instead of a negative duration.
    stats.terrain_raster_time +=
        StatDuration::from(raster_elapsed > moved ? raster_elapsed - moved : std::chrono::nanoseconds{0});

    // At least 32 pixels of width are needed for the scan's 32 columns to be distinct. It comes
    // after the pass because it reads the depth the terrain left behind.
    if (ring_diag && config.ring_lod && viewport.width >= 32 && viewport.height >= 1) {
        const RingSkylineScan scan =
            scan_ring_skyline_columns(render.frame_depth, viewport.width, viewport.height, state.ring_skyline.depth_cutoff);
        update_ring_skyline_diag(state.ring_skyline, stats, scan, viewport.width, viewport.height, camera.forward);
    }
    state.distant.clear();
    return result;
}

// Returns an empty result, with nothing drawn, when there is no world or when the radius yields no
// cell rectangle.
DrawResult draw_terrain_surface(SoftwarePresenter& presenter, TerrainState& state, canvas::Canvas& canvas,
                                const zorv_assets::CanonicalWorld* world, const assets::LoadedRiverNetwork* rivers,
                                const Camera& camera, const ViewportRect& viewport) {
    if (!world) return {};
    const Environment& env = presenter.render.environment;
    const TerrainRingLodConfig config = TerrainRingLodConfig::from_env(env);
    // The same config goes on to the build, so the searched area and the rings pushed into it rest
    // on the same settings.
    const float radius = terrain_search_radius_mm(env, *world, camera, config);
    const auto rect = terrain_cell_rect_for_radius_mm(*world, camera.position.x, camera.position.y, radius,
                                                      terrain_solid_radius_fraction(env));
    if (!rect) return {};
    const RiverRenderMode river_mode = RiverRenderConfig::from_env(env).mode;
    state.triangles.clear();
    // A loaded network without polylines is treated like no network at all.
    const bool rivers_present = rivers && !rivers->polylines.empty();
    return draw_terrain_surface_for_cell_rect(presenter, state, canvas, *world, rivers_present, camera, viewport, *rect,
                                              river_mode, config);
}

}  // namespace zorv_client::view3d
