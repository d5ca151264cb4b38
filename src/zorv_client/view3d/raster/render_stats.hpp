// The per-frame record of what the software renderer did and how long each
// part took. Every pass adds to the frame's record; the frame driver resets
// it at the start of each 3D frame; the frame timing sample copies it out
// and merges it with add_assign. Every addition saturates.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "zorv_client/view3d/raster/render_lane.hpp"

namespace zorv_client::view3d {

// Seconds and nanoseconds (below 1,000,000,000), added with saturation at
// the largest value.
struct StatDuration {
    std::uint64_t seconds = 0;
    std::uint32_t nanoseconds = 0;

    static constexpr StatDuration max() { return {~0ull, 999'999'999u}; }
    static StatDuration from(std::chrono::nanoseconds elapsed);
    StatDuration& operator+=(StatDuration other);
    // As f32 milliseconds: (seconds + nanoseconds / 1e9) * 1000.
    float milliseconds() const;
    friend bool operator==(const StatDuration&, const StatDuration&) = default;
};

using LaneCounters = std::array<std::uint32_t, render_lane_count>;
using LaneDurations = std::array<StatDuration, render_lane_count>;

struct RenderStats {
    StatDuration horizon_sky_time;
    StatDuration horizon_ground_time;
    StatDuration horizon_band_time;
    StatDuration terrain_build_time;
    StatDuration terrain_cell_build_time;
    StatDuration terrain_raster_time;
    StatDuration terrain_base_raster_time;
    StatDuration terrain_skyline_edge_blend_time;
    StatDuration aircraft_edge_blend_time;
    StatDuration terrain_distant_visual_build_time;
    StatDuration terrain_ring1_build_time;
    StatDuration terrain_distant_visual_raster_time;
    StatDuration terrain_blit_time;
    StatDuration scene_finish_time;  // the scene composite
    StatDuration label_time;
    StatDuration gunsight_time;
    StatDuration hit_flash_time;
    StatDuration cockpit_time;
    StatDuration legend_time;
    LaneDurations phase_time{};

    LaneCounters depth_spans_by_phase{};
    LaneCounters depth_pixel_tests_by_phase{};
    LaneCounters depth_pixel_writes_by_phase{};
    LaneCounters blits_by_phase{};

    std::uint32_t submitted = 0, inside = 0, outside = 0, straddle = 0;

    std::uint32_t terrain_cells = 0, terrain_footprint_culled = 0, terrain_raw_cells = 0, terrain_far_lod_cells = 0,
                  terrain_distant_visual_cells = 0, terrain_ring1_cells = 0, terrain_ring1_pinned_cells = 0,
                  ring1_block_builds = 0, ring_stitched_quads = 0, ring_fine_adds = 0, ring_fine_removes = 0;

    // Peaks: merged by maximum.
    std::uint32_t ring_skyline_max_delta_px = 0, ring_skyline_columns = 0, ring_skyline_hole_px = 0;

    std::uint32_t terrain_skyline_cache_hits = 0, terrain_skyline_cache_misses = 0,
                  terrain_skyline_edge_blend_pixels = 0, aircraft_edge_blend_pixels = 0,
                  terrain_distant_visual_pixels = 0, terrain_quads_culled = 0, terrain_projected = 0,
                  terrain_distant_visual_projected = 0, terrain_horizon_rows_skipped = 0,
                  terrain_horizon_spans_skipped = 0, terrain_horizon_spans_clipped = 0;

    // The skyline sample of the frame: merged as a group, replaced by the
    // added record's when its visible_radius_mm or agl_mm is above 0.
    float agl_mm = 0, visible_radius_mm = 0, solid_radius_mm = 0;
    std::uint32_t horizon_clip = 0, far_lod = 0;

    std::uint32_t raw_solid_cells = 0, raw_guard_cells = 0, raw_boundary_cells = 0, horizon_cross_solid_tris = 0,
                  horizon_cross_guard_tris = 0, horizon_cross_boundary_tris = 0, horizon_cross_far_lod_tris = 0,
                  sky_side_solid_tris = 0, sky_side_guard_tris = 0, sky_side_boundary_tris = 0,
                  sky_side_far_lod_tris = 0;

    std::uint32_t rows_default = 0, rows_preserve = 0, rows_solid = 0, rows_guard = 0, rows_boundary = 0,
                  rows_far_lod = 0, writes_solid = 0, writes_guard = 0, writes_boundary = 0, writes_far_lod = 0,
                  preserve_tris = 0, preserved_sky_side_tris = 0, default_tris = 0;

    std::uint32_t terrain_depth_fast_spans = 0, terrain_depth_fast_pixels = 0, terrain_depth_fast_eligible_spans = 0,
                  terrain_depth_fast_eligible_pixels = 0, terrain_depth_slow_existing_depth_spans = 0,
                  terrain_depth_slow_existing_depth_pixels = 0, terrain_depth_slow_color_plane_spans = 0,
                  terrain_depth_slow_color_plane_pixels = 0;

    std::uint32_t world_instances_considered = 0, world_instances_culled = 0, world_instances_mesh = 0,
                  world_instances_impostor = 0, world_instances_point = 0;

    std::uint32_t backface_culled = 0, rasterized = 0, depth_spans = 0, depth_pixel_tests = 0, depth_pixel_writes = 0;

    std::uint32_t framebuffer_blits = 0, horizon_sky_spans = 0, horizon_sky_pixels = 0, horizon_sky_direct_rows = 0,
                  horizon_sky_direct_pixels = 0, horizon_sky_banded_spans = 0, horizon_sky_banded_pixels = 0,
                  horizon_ground_spans = 0, horizon_band_columns = 0;

    // Merges another record: sums saturate, peaks take the maximum, the
    // skyline sample is replaced as a group.
    void add_assign(const RenderStats& other);
    // The ten phase times plus the scene finish, label, gunsight, hit
    // flash, cockpit and legend times (the sub-times of the horizon,
    // terrain and blends are inside the phase times).
    StatDuration tracked_time() const;

    friend bool operator==(const RenderStats&, const RenderStats&) = default;
};

// The record with every duration zero: the counts alone, which are the
// same whatever the clock and the number of render threads.
RenderStats render_stats_counters(RenderStats stats);

// The statistics line, "view3d stats: submitted=..." without a line end.
std::string render_stats_line(const RenderStats& stats);

}  // namespace zorv_client::view3d
