/*
 * Builds one long "frame_phase" line per pass from numbers the caller has already gathered, and
 * hands it to the log file. Nothing is averaged or carried over between passes, in contrast to
 * FrameTimingMeter, which reports per-frame means over a window. The line grows from front to back
 * through a single LineBuilder: player input and correction first, then stage timings, network and
 * load counts, renderer counters and timers, and map figures last. The text is assembled in a
 * scratch string owned by the log file, so the file object has to stay in place while a line is
 * being built.
 */
#include "zorv_client/diag/frame_phase_log.hpp"

namespace zorv_client {
namespace {

using view3d::RenderLane;
using view3d::lane_index;


}  // namespace

// The inputs hold references to the caller's sample, network counts, server timing, pressure
// figures and snapshot, so those must stay alive until this returns. None of the references is
// kept afterwards.
void FramePhaseLog::observe_frame(const FramePhaseInputs& in, std::ostream& err) {
    // Checked before any formatting, so once the file reports a failed write the later passes cost
    // almost nothing and add no lines.
    if (file_.write_failed()) return;
    const FrameTimingSample& sample = in.sample;
    const OwnshipFeelSnapshot& s = in.snapshot;
    // In a snapshot made by ownship_feel_snapshot this status is only partly filled:
    // copy_report_fields picks the fields one by one. A field newly printed here has to be added
    // there as well, or the log shows the value a fresh snapshot starts with.
    const state::LocalOwnshipPresentationStatus& o = s.ownship;
    const state::LocalCorrectionStats& c = s.correction;
    const view3d::RenderStats& r = sample.render;
    // A reference, not a copy: the builder below appends to the file's own string.
    std::string& line = file_.scratch();
    // The assignment drops the text of the previous pass; without it each line would be tacked
    // onto the one before.
    line = "frame_phase";
    LineBuilder b(line);
    // Time is counted from the opening of the file, so it is an offset within this log and not a
    // clock time. The idle wait is what the frame took beyond its active part, held at zero when
    // the active part is the longer: a 16 ms frame with 5 ms active gives 11, and a 5 ms frame
    // with 6 ms active gives 0. Both correction values with an attitude offset or lead are cast to
    // a signed 32-bit number so that they are printed with their sign.
    b.seconds("t", in.now - file_.opened_at())
        .text("view", in.view_is_map ? "map" : "3d")
        .text("camera", camera_mode_name(in.camera_mode))
        .uint("replicated_tick", in.replicated_tick)
        .uint("local_input_next_seq", s.local_input_next_seq)
        .uint("local_input_ack_seq", s.local_input_ack_seq)
        .uint("local_inputs_pending", s.local_inputs_pending)
        .uint("local_prediction_dropped", s.local_prediction_dropped)
        .ms("oldest_unacked_input_age_ms", s.oldest_unacked_input_age)
        .ms("latest_ack_age_ms", s.latest_ack_age)
        .ms("latest_ack_rtt_ms", s.latest_ack_rtt)
        .flag("free_running_ownship", o.free_running_ownship)
        .text("ownship_pose_source", state::source_label(o.pose_source))
        .uint("ownship_pending_sent_inputs", o.pending_sent_inputs)
        .uint("ownship_latest_sent_seq", o.latest_sent_seq)
        .uint("ownship_latest_acked_seq", o.latest_acked_seq)
        .uint("ownship_tail_lead_ms", o.tail_lead_ms)
        .uint("ownship_tail_steps", o.tail_steps)
        .flag("ownship_tail_capped", o.tail_capped)
        .uint("ownship_authoritative_pose_age_ms", o.authoritative_pose_age_ms)
        .uint("ownship_visual_pose_age_ms", o.visual_pose_age_ms)
        .uint("ownship_frames_since_pose_changed", o.frames_since_pose_changed)
        .uint("ownship_visual_delta_pos_mm", o.visual_delta_pos_mm)
        .sint("ownship_visual_delta_attitude_mdeg", o.visual_delta_attitude_mdeg)
        .uint("ownship_visual_delta_rotation_mdeg", o.visual_delta_rotation_mdeg)
        .flag("ownship_orientation_basis", o.orientation_basis)
        .uint("ownship_subtick_eff_age_us", o.subtick_eff_age_us)
        .flag("ownship_subtick_reanchored", o.subtick_reanchored)
        .uint("ownship_subtick_residual_mdeg", o.subtick_residual_mdeg)
        .uint("ownship_subtick_residual_mm", o.subtick_residual_mm)
        .ms("current_sampled_input_age_ms", s.current_sampled_input_age)
        .ms("last_control_sent_age_ms", s.last_control_sent_age)
        .ms("control_sent_interval_ms", s.control_sent_interval)
        .flag("local_correction_enabled", c.enabled)
        .flag("local_correction_active", c.active)
        .uint("local_correction_started", c.started)
        .uint("local_correction_snapped", c.snapped)
        .uint("local_correction_ack_trimmed", c.ack_trimmed)
        .uint("local_correction_offset_mm", c.offset_mm)
        .sint("local_correction_offset_attitude_mdeg", static_cast<std::int32_t>(c.offset_attitude_mdeg))
        .uint("local_correction_remaining_ms", c.remaining_ms)
        .uint("local_correction_blend_ms", c.blend_ms)
        .uint("local_correction_error_mm", c.error_mm)
        .sint("local_correction_error_attitude_mdeg", c.error_attitude_mdeg)
        .uint("local_prediction_lead_mm", c.lead_mm)
        .sint("local_prediction_lead_attitude_mdeg", static_cast<std::int32_t>(c.lead_attitude_mdeg))
        .ms("frame_ms", in.frame)
        .ms("active_ms", sample.active)
        .ms("idle_wait_ms", in.frame > sample.active ? in.frame - sample.active : nanoseconds{0})
        .ms("input_ms", sample.input)
        .ms("network_ms", sample.network)
        .ms("control_ms", sample.control)
        .ms("scene_ms", sample.scene)
        .ms("overlay_ms", sample.overlay)
        .ms("title_ms", sample.title)
        .ms("present_ms", sample.present);
    const FrameNetworkStats& n = in.network;
    // The same builder carries on, so these fields land on the same line, after the stage timings.
    b.uint("reliable_frames", n.reliable_frames)
        .uint("update_frames", n.update_frames)
        .uint("ownship_movement_updates_coalesced", n.ownship_movement_updates_coalesced)
        .uint("local_control_frames", n.local_control_frames)
        .uint("tick_frames", n.tick_frames)
        .uint("snapshot_frames", n.snapshot_frames)
        .uint("authoritative_events", n.authoritative_events)
        .uint("lifecycle_signals", n.lifecycle_signals)
        .uint("combat_signals", n.combat_signals);
    const FrameServerUpdateTiming& u = in.server_updates;
    // Timing of the server updates, kept apart from the frame counts above because it comes from
    // its own input structure.
    b.uint("server_update_samples", u.samples)
        .uint("server_update_min_tick", u.min_tick)
        .uint("server_update_max_tick", u.max_tick)
        .uint("server_update_tick_span", u.tick_span)
        .ms("max_network_receive_gap_ms", u.max_network_receive_gap)
        .ms("max_main_drain_gap_ms", u.max_main_drain_gap)
        .ms("max_main_drain_delay_ms", u.max_main_drain_delay);
    const state::PressureStats& p = in.pressure;
    // The scene's load at this pass, printed beside the timings so that a slow frame can be set
    // against how much there was to draw.
    b.uint("aircraft", p.aircraft)
        .uint("smoke_aircraft", p.smoke_aircraft)
        .uint("crashed_aircraft", p.crashed_aircraft)
        .uint("smoke_puffs", p.smoke_puffs)
        .uint("crash_plumes", p.crash_plumes)
        .uint("projectiles", p.projectiles)
        .uint("bomb_decals", p.bomb_decals);
    // The map's total is added to the renderer's tracked time because the scene stage is compared
    // with both together, whichever view is shown.
    const float tracked_ms = r.tracked_time().milliseconds() + milliseconds_f32(sample.map.total);
    const float scene_ms = milliseconds_f32(sample.scene);
    // The untracked part is the scene time no timer accounts for. With 10 ms of scene, 6 ms
    // tracked by the renderer and 1.5 ms by the map, tracked is 7.5 and untracked 2.5. If the
    // tracked sum is the larger, the remainder is given as 0 and not as a negative time.
    b.decimal("scene_tracked_ms", static_cast<double>(tracked_ms))
        .decimal("scene_untracked_ms", static_cast<double>(scene_ms > tracked_ms ? scene_ms - tracked_ms : 0.0f));
    // Raw counts of this one pass, not means. The order of the rows is the order of the fields in
    // the line, and the key is free to differ from the member it reads: "world_seen" takes
    // world_instances_considered. Rows ending in "_by_phase" members pick out a single lane,
    // terrain or aircraft, from a per-lane array.
    const std::pair<std::string_view, std::uint32_t> counters[] = {
        {"tris_submitted", r.submitted},
        {"tris_rasterized", r.rasterized},
        {"depth_spans", r.depth_spans},
        {"depth_pixel_tests", r.depth_pixel_tests},
        {"depth_pixel_writes", r.depth_pixel_writes},
        {"terrain_depth_spans", r.depth_spans_by_phase[lane_index(RenderLane::Terrain)]},
        {"terrain_depth_pixel_tests", r.depth_pixel_tests_by_phase[lane_index(RenderLane::Terrain)]},
        {"terrain_depth_pixel_writes", r.depth_pixel_writes_by_phase[lane_index(RenderLane::Terrain)]},
        {"terrain_depth_fast_pixels", r.terrain_depth_fast_pixels},
        {"terrain_depth_fast_eligible_pixels", r.terrain_depth_fast_eligible_pixels},
        {"terrain_depth_slow_existing_depth_pixels", r.terrain_depth_slow_existing_depth_pixels},
        {"terrain_depth_slow_color_plane_pixels", r.terrain_depth_slow_color_plane_pixels},
        {"aircraft_depth_pixel_writes", r.depth_pixel_writes_by_phase[lane_index(RenderLane::Aircraft)]},
        {"framebuffer_blits", r.framebuffer_blits},
        {"terrain_cells", r.terrain_cells},
        {"terrain_raw_cells", r.terrain_raw_cells},
        {"terrain_far_lod_cells", r.terrain_far_lod_cells},
        {"terrain_ring1_cells", r.terrain_ring1_cells},
        {"terrain_ring1_pinned_cells", r.terrain_ring1_pinned_cells},
        {"ring1_block_builds", r.ring1_block_builds},
        {"ring_stitched_quads", r.ring_stitched_quads},
        {"ring_fine_adds", r.ring_fine_adds},
        {"ring_fine_removes", r.ring_fine_removes},
        {"ring_skyline_max_delta_px", r.ring_skyline_max_delta_px},
        {"ring_skyline_columns", r.ring_skyline_columns},
        {"ring_skyline_hole_px", r.ring_skyline_hole_px},
        {"terrain_skyline_cache_hits", r.terrain_skyline_cache_hits},
        {"terrain_skyline_cache_misses", r.terrain_skyline_cache_misses},
        {"terrain_projected", r.terrain_projected},
        {"terrain_horizon_rows_skipped", r.terrain_horizon_rows_skipped},
        {"terrain_horizon_spans_clipped", r.terrain_horizon_spans_clipped},
        {"world_seen", r.world_instances_considered},
        {"world_mesh", r.world_instances_mesh},
        {"world_impostor", r.world_instances_impostor},
        {"world_point", r.world_instances_point},
        {"world_culled", r.world_instances_culled},
        {"horizon_sky_pixels", r.horizon_sky_pixels},
        {"horizon_sky_direct_pixels", r.horizon_sky_direct_pixels},
        {"horizon_sky_banded_spans", r.horizon_sky_banded_spans},
        {"horizon_sky_banded_pixels", r.horizon_sky_banded_pixels},
        {"horizon_ground_spans", r.horizon_ground_spans},
    };
    for (const auto& [key, value] : counters) b.uint(key, value);
    const auto timer = [&](std::string_view key, const view3d::StatDuration& d) {
        b.decimal(key, static_cast<double>(d.milliseconds()));
    };
    // Lane timings sit in an array indexed by lane_index, while the finer timers are members of
    // their own. Both helpers lead to the same output, so the two kinds can be mixed freely below.
    const auto lane = [&](std::string_view key, RenderLane l) { timer(key, r.phase_time[lane_index(l)]); };
    // The finer timers follow the lane they are named after, which keeps related numbers side by
    // side in the line.
    lane("horizon_ms", RenderLane::Horizon);
    timer("horizon_sky_ms", r.horizon_sky_time);
    timer("horizon_ground_ms", r.horizon_ground_time);
    timer("horizon_band_ms", r.horizon_band_time);
    lane("terrain_ms", RenderLane::Terrain);
    timer("terrain_build_ms", r.terrain_build_time);
    timer("terrain_cell_build_ms", r.terrain_cell_build_time);
    timer("terrain_ring1_build_ms", r.terrain_ring1_build_time);
    timer("terrain_raster_ms", r.terrain_raster_time);
    timer("terrain_base_raster_ms", r.terrain_base_raster_time);
    timer("terrain_blit_ms", r.terrain_blit_time);
    lane("shadow_ms", RenderLane::Shadow);
    lane("world_ms", RenderLane::World);
    lane("trail_ms", RenderLane::Trail);
    lane("aircraft_ms", RenderLane::Aircraft);
    lane("smoke_ms", RenderLane::Smoke);
    lane("projectile_ms", RenderLane::Projectile);
    lane("debug_ms", RenderLane::Debug);
    lane("other_ms", RenderLane::Other);
    // Several keys from here on differ from the members behind them: the composite is
    // scene_finish_time, the reticle gunsight_time and the damage flash hit_flash_time. Search for
    // the member, not the key, when tracing a number back to the renderer.
    timer("scene_composite_ms", r.scene_finish_time);
    timer("contact_label_ms", r.label_time);
    timer("reticle_ms", r.gunsight_time);
    timer("damage_flash_ms", r.hit_flash_time);
    timer("cockpit_ms", r.cockpit_time);
    timer("world_legend_ms", r.legend_time);
    const map::MapRenderStats& m = sample.map;
    // These come straight from the map's own statistics; the total is the same value that went
    // into scene_tracked_ms above. The presentation delay closes the line and is passed on as an
    // optional, since a pass may have none.
    b.ms("map_total_ms", m.total)
        .ms("map_terrain_raster_ms", m.terrain_raster)
        .ms("map_texture_upload_ms", m.texture_upload)
        .ms("map_terrain_cache_blit_ms", m.terrain_cache_blit)
        .uint("map_terrain_cache_hits", m.terrain_cache_hits)
        .uint("map_terrain_cache_misses", m.terrain_cache_misses)
        .ms("map_overlay_ms", m.overlay)
        .ms("map_range_ring_ms", m.range_ring)
        .ms("map_labels_ms", m.labels)
        .ms("map_trails_ms", m.trails)
        .uint("map_pixels", m.pixels)
        .ms("map_layer_put_ms", m.layer_put)
        .uint("map_window_calls", m.window_calls)
        .uint("presentation_delay_ms", in.presentation_delay_ms);
    // The line is complete only here. A write that fails is noticed at the top of the next call
    // through write_failed.
    file_.write_line(line, err);
}

// The log exists only if LogFile::from_env yields a file for the names in frame_phase_log_spec;
// otherwise the result is empty and the caller has nothing to feed.
std::optional<FramePhaseLog> frame_phase_log_from_env(const Environment& env, MonoInstant now, std::ostream& err,
                                                      std::string_view terrain_settings_line) {
    auto file = LogFile::from_env(frame_phase_log_spec, env, now, err, terrain_settings_line);
    if (!file) return std::nullopt;
    // The file is moved into the log, which from then on is its only owner here.
    return FramePhaseLog(std::move(*file));
}

}  // namespace zorv_client
