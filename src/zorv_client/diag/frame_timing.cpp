/*
 * Adds up per-frame timings and renderer counts until a window of time is full, then reports them
 * as per-frame means and starts again. The meter's mode decides where a report goes: a short text
 * kept for the overlay, or a "render_timing" line on the error stream. Sums stop at the largest
 * value their type can hold, so a long or extreme window cannot wrap round to a small number.
 * Apart from the meter, ownship_feel_snapshot collects the player's input and correction state at
 * one moment, for printing by code such as FramePhaseLog.
 */
#include "zorv_client/diag/frame_timing.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "zorv_client/diag/log_file.hpp"

namespace zorv_client {
namespace {

using view3d::RenderLane;
using view3d::lane_index;

// Adds two durations and stops at the largest one. Only a positive second term can go over that
// top, so any other takes the plain sum.
nanoseconds add_saturating(nanoseconds a, nanoseconds b) {
    const auto max = std::numeric_limits<nanoseconds::rep>::max();
    // Compared by subtraction because the sum itself could overflow. If the maximum were 100, then
    // 70 plus 40 would be caught as 70 > 100 - 40 and give 100.
    if (b.count() > 0 && a.count() > max - b.count()) return nanoseconds{max};
    return a + b;
}

void add_counter(std::uint32_t& a, std::uint32_t b) {
    // The sum is made in 64 bits, where it cannot wrap, and then cut to 32: 4294967290 plus 10
    // gives 4294967295, not 4.
    a = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{a} + b, std::numeric_limits<std::uint32_t>::max()));
}

// The status without its remembered drawn aircraft, which no line prints
// and which would cost a copy of a whole aircraft record every pass.
void copy_report_fields(state::LocalOwnshipPresentationStatus& to, const state::LocalOwnshipPresentationStatus& from) {
    // Copied field by field, so a status field that a report is to print must be listed here; one
    // left out keeps whatever the target already had.
    to.free_running_ownship = from.free_running_ownship;
    to.pose_source = from.pose_source;
    to.pending_sent_inputs = from.pending_sent_inputs;
    to.latest_sent_seq = from.latest_sent_seq;
    to.latest_acked_seq = from.latest_acked_seq;
    to.tail_lead_ms = from.tail_lead_ms;
    to.tail_steps = from.tail_steps;
    to.tail_capped = from.tail_capped;
    to.authoritative_pose_age_ms = from.authoritative_pose_age_ms;
    to.visual_pose_age_ms = from.visual_pose_age_ms;
    to.frames_since_pose_changed = from.frames_since_pose_changed;
    to.visual_delta_pos_mm = from.visual_delta_pos_mm;
    to.visual_delta_attitude_mdeg = from.visual_delta_attitude_mdeg;
    to.visual_delta_rotation_mdeg = from.visual_delta_rotation_mdeg;
    to.orientation_basis = from.orientation_basis;
    to.subtick_eff_age_us = from.subtick_eff_age_us;
    to.subtick_reanchored = from.subtick_reanchored;
    to.subtick_residual_mdeg = from.subtick_residual_mdeg;
    to.subtick_residual_mm = from.subtick_residual_mm;
}

}  // namespace

// Folds one frame into a running total. A duration or map counter added to the sample needs an
// entry in one of the lists below, or it stays out of the sums without any error.
void FrameTimingSample::add_assign(const FrameTimingSample& o) {
    // Each pair joins a member of this sample to the same member of the other. The first is
    // spelled out as std::pair because it sets the element type; the bare braces after it are
    // converted to that type.
    for (auto [mine, theirs] : {std::pair{&input, &o.input}, {&network, &o.network}, {&control, &o.control},
                                {&scene, &o.scene}, {&overlay, &o.overlay}, {&title, &o.title},
                                {&present, &o.present}, {&active, &o.active}})
        *mine = add_saturating(*mine, *theirs);
    // The renderer's statistics have their own rule for adding up, so they are left to it.
    render.add_assign(o.render);
    for (auto [mine, theirs] : {std::pair{&map.total, &o.map.total}, {&map.terrain_raster, &o.map.terrain_raster},
                                {&map.texture_upload, &o.map.texture_upload},
                                {&map.terrain_cache_blit, &o.map.terrain_cache_blit}, {&map.overlay, &o.map.overlay},
                                {&map.range_ring, &o.map.range_ring}, {&map.labels, &o.map.labels},
                                {&map.trails, &o.map.trails}, {&map.layer_put, &o.map.layer_put}})
        *mine = add_saturating(*mine, *theirs);
    // The map's counts are 32-bit numbers and not durations, so they go through the other
    // saturating helper.
    add_counter(map.terrain_cache_hits, o.map.terrain_cache_hits);
    add_counter(map.terrain_cache_misses, o.map.terrain_cache_misses);
    add_counter(map.pixels, o.map.pixels);
    add_counter(map.window_calls, o.map.window_calls);
}

FrameTimingMeter::FrameTimingMeter(MeterMode mode) : mode_(mode) {
    // Gives the overlay something to show before the first window has filled; later reports
    // replace it.
    if (mode == MeterMode::overlay) overlay_text_ = std::string(initial_overlay_text);
}

// The frame is added before the window is tested, so the frame that fills a window is part of its
// report. If the window were 1000 ms, frames of 600 and 500 ms would report at the second one,
// over 1100 ms.
void FrameTimingMeter::observe_frame(nanoseconds frame, const FrameTimingSample& sample, std::ostream& err) {
    elapsed_ = add_saturating(elapsed_, frame);
    // The count stays at its maximum instead of wrapping to zero, since the report divides by it.
    if (frames_ != std::numeric_limits<std::uint32_t>::max()) ++frames_;
    max_frame_ = std::max(max_frame_, frame);
    accumulated_.add_assign(sample);
    if (elapsed_ < window) return;
    report(err);
    // The sums are cleared only after the report has read them. Time past the window's end is not
    // carried over: the next window starts from zero.
    elapsed_ = nanoseconds{0};
    max_frame_ = nanoseconds{0};
    accumulated_ = FrameTimingSample{};
    frames_ = 0;
}

// Called by observe_frame once a window is full, so at least one frame has been counted and the
// divisions below have a divisor.
void FrameTimingMeter::report(std::ostream& err) {
    const float n = static_cast<float>(frames_);
    const float s = milliseconds_f32(elapsed_) / 1000.0f;
    // Divides whole nanoseconds before turning them into milliseconds, so a fraction of a
    // nanosecond is dropped: 1000000000 over 60 frames is 16666666, about 16.7 ms.
    const auto per_frame = [&](nanoseconds total) { return static_cast<double>(milliseconds_f32(total / frames_)); };
    // The mean rate over the window: 120 frames in 2000 ms give 120 / 2 = 60.
    const double fps = static_cast<double>(n / s);
    // Idle time is taken from the totals, not summed per frame. With 2000 ms elapsed and 500 ms
    // active, 1500 ms are idle, or 12.5 ms for each of 120 frames; it is zero if the active total
    // is the larger.
    const nanoseconds idle_total = elapsed_ > accumulated_.active ? elapsed_ - accumulated_.active : nanoseconds{0};
    const FrameTimingSample& a = accumulated_;
    // Overlay mode ends here: it only replaces the stored text, which stands until the next window
    // is full, and writes nothing to the stream.
    if (mode_ == MeterMode::overlay) {
        char text[160];
        std::snprintf(text, sizeof text, "FPS %.1f  ACT %.1f  IDL %.1f  SCN %.1f  HUD %.1f  PRE %.1f", fps,
                      per_frame(a.active), per_frame(idle_total), per_frame(a.scene), per_frame(a.overlay),
                      per_frame(a.present));
        overlay_text_ = text;
        return;
    }
    std::string line = "render_timing";
    LineBuilder b(line);
    // The maximum is the longest single frame of the window and the only figure in this line that
    // is not a mean or a rate, so a lone stall shows up beside a good average.
    b.decimal("fps", fps)
        .ms("max_ms", max_frame_)
        .decimal("active_ms", per_frame(a.active))
        .decimal("idle_wait_ms", per_frame(idle_total))
        .decimal("input_ms", per_frame(a.input))
        .decimal("network_ms", per_frame(a.network))
        .decimal("control_ms", per_frame(a.control))
        .decimal("scene_ms", per_frame(a.scene))
        .decimal("overlay_ms", per_frame(a.overlay))
        .decimal("title_ms", per_frame(a.title))
        .decimal("present_ms", per_frame(a.present));
    const view3d::RenderStats& r = a.render;
    // Means of counts keep their fraction: 90 blits over 60 frames are printed from 1.5.
    const auto avg = [&](std::uint32_t v) { return static_cast<double>(static_cast<float>(v) / n); };
    // Totals over the window, divided only when they are printed. The rows set the order of the
    // fields in the line.
    const std::pair<std::string_view, std::uint32_t> counters[] = {
        {"tris_submitted", r.submitted},
        {"tris_rasterized", r.rasterized},
        {"depth_spans", r.depth_spans},
        {"depth_pixel_tests", r.depth_pixel_tests},
        {"depth_pixel_writes", r.depth_pixel_writes},
        {"terrain_depth_spans", r.depth_spans_by_phase[lane_index(RenderLane::Terrain)]},
        {"terrain_depth_pixel_tests", r.depth_pixel_tests_by_phase[lane_index(RenderLane::Terrain)]},
        {"terrain_depth_pixel_writes", r.depth_pixel_writes_by_phase[lane_index(RenderLane::Terrain)]},
        {"terrain_depth_fast_spans", r.terrain_depth_fast_spans},
        {"terrain_depth_fast_pixels", r.terrain_depth_fast_pixels},
        {"terrain_depth_fast_eligible_spans", r.terrain_depth_fast_eligible_spans},
        {"terrain_depth_fast_eligible_pixels", r.terrain_depth_fast_eligible_pixels},
        {"terrain_depth_slow_existing_depth_spans", r.terrain_depth_slow_existing_depth_spans},
        {"terrain_depth_slow_existing_depth_pixels", r.terrain_depth_slow_existing_depth_pixels},
        {"terrain_depth_slow_color_plane_spans", r.terrain_depth_slow_color_plane_spans},
        {"terrain_depth_slow_color_plane_pixels", r.terrain_depth_slow_color_plane_pixels},
        {"framebuffer_blits", r.framebuffer_blits},
        {"terrain_cells", r.terrain_cells},
        {"terrain_footprint_culled", r.terrain_footprint_culled},
        {"terrain_raw_cells", r.terrain_raw_cells},
        {"terrain_far_lod_cells", r.terrain_far_lod_cells},
        {"terrain_skyline_cache_hits", r.terrain_skyline_cache_hits},
        {"terrain_skyline_cache_misses", r.terrain_skyline_cache_misses},
        {"terrain_culled", r.terrain_quads_culled},
        {"terrain_projected", r.terrain_projected},
        {"terrain_horizon_rows_skipped", r.terrain_horizon_rows_skipped},
        {"terrain_horizon_spans_skipped", r.terrain_horizon_spans_skipped},
        {"terrain_horizon_spans_clipped", r.terrain_horizon_spans_clipped},
        {"world_seen", r.world_instances_considered},
        {"world_mesh", r.world_instances_mesh},
        {"world_impostor", r.world_instances_impostor},
        {"world_point", r.world_instances_point},
        {"world_culled", r.world_instances_culled},
        {"horizon_sky_spans", r.horizon_sky_spans},
        {"horizon_sky_pixels", r.horizon_sky_pixels},
        {"horizon_sky_direct_rows", r.horizon_sky_direct_rows},
        {"horizon_sky_direct_pixels", r.horizon_sky_direct_pixels},
        {"horizon_sky_banded_spans", r.horizon_sky_banded_spans},
        {"horizon_sky_banded_pixels", r.horizon_sky_banded_pixels},
        {"horizon_ground_spans", r.horizon_ground_spans},
        {"horizon_band_columns", r.horizon_band_columns},
    };
    for (const auto& [key, value] : counters) b.decimal(key, avg(value));
    // The keys are put together from the lane names, so the name table and blits_by_phase must
    // share one lane order; a lane counted in render_lane_count gets its field without a change
    // here.
    for (std::size_t lane = 0; lane < view3d::render_lane_count; ++lane) {
        std::string key = "blit_";
        key += view3d::render_lane_names[lane];
        b.decimal(key, avg(r.blits_by_phase[lane]));
    }
    // Renderer timers are converted to milliseconds first and divided as floats, while the stage
    // and map durations go through per_frame.
    const auto timer = [&](const view3d::StatDuration& d) { return static_cast<double>(d.milliseconds() / n); };
    const auto lane_timer = [&](RenderLane lane) { return timer(r.phase_time[lane_index(lane)]); };
    b.decimal("horizon_ms", lane_timer(RenderLane::Horizon))
        .decimal("horizon_sky_ms", timer(r.horizon_sky_time))
        .decimal("horizon_ground_ms", timer(r.horizon_ground_time))
        .decimal("horizon_band_ms", timer(r.horizon_band_time))
        .decimal("terrain_ms", lane_timer(RenderLane::Terrain))
        .decimal("terrain_build_ms", timer(r.terrain_build_time))
        .decimal("terrain_cell_build_ms", timer(r.terrain_cell_build_time))
        .decimal("terrain_raster_ms", timer(r.terrain_raster_time))
        .decimal("terrain_base_raster_ms", timer(r.terrain_base_raster_time))
        .decimal("terrain_blit_ms", timer(r.terrain_blit_time))
        .decimal("shadow_ms", lane_timer(RenderLane::Shadow))
        .decimal("world_ms", lane_timer(RenderLane::World))
        .decimal("trail_ms", lane_timer(RenderLane::Trail))
        .decimal("aircraft_ms", lane_timer(RenderLane::Aircraft))
        .decimal("smoke_ms", lane_timer(RenderLane::Smoke))
        .decimal("projectile_ms", lane_timer(RenderLane::Projectile))
        .decimal("debug_ms", lane_timer(RenderLane::Debug))
        .decimal("other_ms", lane_timer(RenderLane::Other))
        .decimal("map_total_ms", per_frame(a.map.total))
        .decimal("map_terrain_raster_ms", per_frame(a.map.terrain_raster))
        .decimal("map_texture_upload_ms", per_frame(a.map.texture_upload))
        .decimal("map_terrain_cache_blit_ms", per_frame(a.map.terrain_cache_blit))
        .decimal("map_terrain_cache_hits", avg(a.map.terrain_cache_hits))
        .decimal("map_terrain_cache_misses", avg(a.map.terrain_cache_misses))
        .decimal("map_overlay_ms", per_frame(a.map.overlay))
        .decimal("map_range_ring_ms", per_frame(a.map.range_ring))
        .decimal("map_labels_ms", per_frame(a.map.labels))
        .decimal("map_trails_ms", per_frame(a.map.trails))
        .decimal("map_pixels", avg(a.map.pixels));
    // The line goes out in one piece with its newline, after all the fields have been added.
    err << line << '\n';
}

// Switches between an overlay meter and no meter. A meter in another mode is replaced by an
// overlay one, its half-filled window is lost, and switching the overlay off again leaves none.
void toggle_perf_overlay(std::optional<FrameTimingMeter>& meter) {
    if (meter && meter->mode() == MeterMode::overlay) {
        meter.reset();
    } else {
        meter.emplace(MeterMode::overlay);
    }
}

// The tracker is judged at the time it was read, the other ages at the present moment, which is
// why two instants are passed in.
OwnshipFeelSnapshot ownship_feel_snapshot(const state::ClientState& state,
                                          const net::LocalInputAckTimingTracker& tracker,
                                          const ControlTiming& controls, MonoInstant tracker_read_at, MonoInstant now) {
    // An age is never negative: an event stamped 3 ms after the present moment counts as 0.
    auto since = [&](MonoInstant then) { return now > then ? now - then : nanoseconds{0}; };
    OwnshipFeelSnapshot s;
    s.local_input_next_seq = controls.input_next_seq;
    s.local_input_ack_seq = state.last_acked_input_seq;
    // The queue's length is a size_t and the field has 32 bits, so a larger length is capped
    // instead of losing its upper bits.
    s.local_inputs_pending = static_cast<std::uint32_t>(
        std::min<std::size_t>(state.pending_local_inputs.size(), std::numeric_limits<std::uint32_t>::max()));
    s.local_prediction_dropped = state.pending_inputs_dropped;
    s.oldest_unacked_input_age = tracker.oldest_unacked_age(tracker_read_at);
    // Before any acknowledgement there is no time to measure from, so the age keeps its initial
    // value; the two control ages below do the same.
    if (auto at = tracker.last_ack_at()) s.latest_ack_age = since(*at);
    s.latest_ack_rtt = tracker.last_ack_latency();
    // Takes only what the reports print, to spare this per-pass call the aircraft record.
    copy_report_fields(s.ownship, state.ownship_status);
    if (controls.sampled_controls_at) s.current_sampled_input_age = since(*controls.sampled_controls_at);
    if (controls.last_control_sent_at) s.last_control_sent_age = since(*controls.last_control_sent_at);
    s.control_sent_interval = controls.control_sent_interval;
    s.correction = state.correction_stats;
    return s;
}

}  // namespace zorv_client
