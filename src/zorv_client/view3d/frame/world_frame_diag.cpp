/*
 * Turns the frame's render statistics into text lines and hands them to the terrain's line sink.
 * The write function decides on each call which lines are due and passes the formatters a
 * snapshot, so the skyline and clip lines describe the same counters. The skyline switch is
 * remembered in the terrain state; the statistics switch is looked up again every time.
 */
#include "zorv_client/view3d/frame/world_frame_diag.hpp"

#include <cstdio>

namespace zorv_client::view3d {

namespace {

bool diag_read_once(std::optional<bool>& flag, const Environment& env, std::string_view name) {
    // An empty optional means not asked yet, so a "no" is remembered just like a "yes". Only
    // presence counts: a variable set to 0 still switches the lines on.
    if (!flag) flag = env.raw(name).has_value();
    return *flag;
}

}  // namespace

// A fixed priority, not a comparison of counts: 1 solid triangle across the horizon outranks 500
// far_lod ones. Each result views a string literal, whose terminating null the %s in
// terrain_skyline_diag_line depends on.
std::string_view terrain_skyline_dominant_band(const RenderStats& s) {
    if (s.horizon_cross_solid_tris != 0 || s.sky_side_solid_tris != 0) return "solid_raw";
    if (s.horizon_cross_boundary_tris != 0 || s.sky_side_boundary_tris != 0) return "boundary_raw";
    if (s.horizon_cross_guard_tris != 0 || s.sky_side_guard_tris != 0) return "guard_raw";
    if (s.horizon_cross_far_lod_tris != 0 || s.sky_side_far_lod_tris != 0) return "far_lod";
    return "none";
}

std::string terrain_skyline_diag_line(const RenderStats& s) {
    char buffer[1024];
    // Arguments must match the format in order and type. snprintf cuts at 1023 characters and
    // still terminates, so a line grown too long would lose its tail.
    std::snprintf(buffer, sizeof buffer,
                  "terrain_skyline_diag dominant_band=%s agl_mm=%.0f visible_radius_mm=%.0f solid_radius_mm=%.0f "
                  "horizon_clip=%u far_lod=%u raw_solid_cells=%u raw_guard_cells=%u raw_boundary_cells=%u "
                  "horizon_cross_solid_tris=%u horizon_cross_guard_tris=%u horizon_cross_boundary_tris=%u "
                  "horizon_cross_far_lod_tris=%u sky_side_solid_tris=%u sky_side_guard_tris=%u "
                  "sky_side_boundary_tris=%u sky_side_far_lod_tris=%u",
                  terrain_skyline_dominant_band(s).data(), static_cast<double>(s.agl_mm),
                  static_cast<double>(s.visible_radius_mm), static_cast<double>(s.solid_radius_mm), s.horizon_clip,
                  s.far_lod, s.raw_solid_cells, s.raw_guard_cells, s.raw_boundary_cells, s.horizon_cross_solid_tris,
                  s.horizon_cross_guard_tris, s.horizon_cross_boundary_tris, s.horizon_cross_far_lod_tris,
                  s.sky_side_solid_tris, s.sky_side_guard_tris, s.sky_side_boundary_tris, s.sky_side_far_lod_tris);
    return buffer;
}

std::string terrain_clip_diag_line(const RenderStats& s) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer,
                  "terrain_clip_diag default_tris=%u preserve_tris=%u preserved_sky_side_tris=%u rows_default=%u "
                  "rows_preserve=%u rows_solid=%u rows_guard=%u rows_boundary=%u rows_far_lod=%u writes_solid=%u "
                  "writes_guard=%u writes_boundary=%u writes_far_lod=%u",
                  s.default_tris, s.preserve_tris, s.preserved_sky_side_tris, s.rows_default, s.rows_preserve,
                  s.rows_solid, s.rows_guard, s.rows_boundary, s.rows_far_lod, s.writes_solid, s.writes_guard,
                  s.writes_boundary, s.writes_far_lod);
    return buffer;
}

void write_world_frame_diagnostics(RenderContext& render, TerrainState& terrain) {
    const LineSink& sink = terrain.diagnostic_lines;
    if (diag_read_once(terrain.skyline_diag, render.environment, "ZORV_TERRAIN_SKYLINE_DIAG")) {
        const RenderStats stats = render_stats_snapshot(render);
        // The formatters leave out the line end, so it is added here.
        sink(terrain_skyline_diag_line(stats) + "\n");
        sink(terrain_clip_diag_line(stats) + "\n");
        print_terrain_clip_offenders(terrain.clip_offenders, sink);
    }
    // The snapshot is taken only when this line is wanted.
    if (render.environment.raw("ZORV_RENDER_STATS")) sink(render_stats_line(render_stats_snapshot(render)) + "\n");
}

}  // namespace zorv_client::view3d
