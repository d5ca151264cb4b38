/*
 * Merges, totals and prints the renderer's statistics records. Durations are whole seconds plus a
 * nanosecond remainder and clamp at their maximum instead of wrapping. Tables of member pointers
 * sort the fields by how two records combine: summed, summed lane by lane, or kept as the larger
 * value. add_assign walks those tables, and a compile-time size check ties them to the record's
 * layout. The text line and the copy without times use field lists of their own, so a new field
 * needs a decision in each of them as well as in a merge table.
 */
#include "zorv_client/view3d/raster/render_stats.hpp"

#include <algorithm>
#include <cstdio>

#include "zorv_client/view3d/raster/numeric.hpp"

namespace zorv_client::view3d {

// Splits a nanosecond count into whole seconds and a remainder below 1'000'000'000, the range that
// += and the printing rely on. 2'500'000'000 ns becomes {2, 500'000'000}.
StatDuration StatDuration::from(std::chrono::nanoseconds elapsed) {
    auto count = elapsed.count();
    // Tested while the count is still signed: cast to unsigned, -1 ns would turn into about 1.8e19
    // ns, some 584 years. Zero and negative spans both give the zero duration.
    if (count <= 0) return {};
    auto n = static_cast<std::uint64_t>(count);
    return {n / 1'000'000'000u, static_cast<std::uint32_t>(n % 1'000'000'000u)};
}

// Adds seconds and nanoseconds separately, carries at most one second, and sticks at max() when
// the seconds overflow. `other` is taken by value, so adding a duration to itself works.
StatDuration& StatDuration::operator+=(StatDuration other) {
    std::uint64_t s = seconds + other.seconds;
    // Unsigned addition wraps, so a sum smaller than one of its operands means overflow: all ones
    // plus 1 gives 0, and the result is clamped.
    if (s < seconds) return *this = max();
    // Both parts are below 1'000'000'000, so the sum stays under 2'000'000'000, fits 32 bits and
    // needs one subtraction at most. 0.7 s + 0.6 s gives 1'300'000'000, which becomes 300'000'000
    // and a carried second.
    std::uint32_t n = nanoseconds + other.nanoseconds;
    if (n >= 1'000'000'000u) {
        n -= 1'000'000'000u;
        // The seconds can reach all ones without wrapping, and then the carry alone would take
        // them to 0. This second check covers that case.
        if (s == ~0ull) return *this = max();
        ++s;
    }
    // Stored only after both overflow checks, which compare against the old value of `seconds`.
    seconds = s;
    nanoseconds = n;
    return *this;
}

// Works in single precision, which is meant for display: {1, 500'000'000} gives 1.5 and then 1500
// ms. From 8192 seconds up, neighbouring float values lie about a millisecond or more apart, so
// finer detail is lost.
float StatDuration::milliseconds() const {
    float secs = static_cast<float>(seconds) + static_cast<float>(nanoseconds) / 1e9f;
    return secs * 1000.0f;
}

namespace {

using Counter = std::uint32_t RenderStats::*;
using Duration = StatDuration RenderStats::*;
using Lanes = LaneCounters RenderStats::*;

// Single durations that add up when records merge. The per-lane phase times are an array, not
// single members, so add_assign handles them in a loop of their own.
constexpr Duration summed_durations[] = {
    &RenderStats::horizon_sky_time,
    &RenderStats::horizon_ground_time,
    &RenderStats::horizon_band_time,
    &RenderStats::terrain_build_time,
    &RenderStats::terrain_cell_build_time,
    &RenderStats::terrain_raster_time,
    &RenderStats::terrain_base_raster_time,
    &RenderStats::terrain_skyline_edge_blend_time,
    &RenderStats::aircraft_edge_blend_time,
    &RenderStats::terrain_distant_visual_build_time,
    &RenderStats::terrain_ring1_build_time,
    &RenderStats::terrain_distant_visual_raster_time,
    &RenderStats::terrain_blit_time,
    &RenderStats::scene_finish_time,
    &RenderStats::label_time,
    &RenderStats::gunsight_time,
    &RenderStats::hit_flash_time,
    &RenderStats::cockpit_time,
    &RenderStats::legend_time,
};

// Arrays with one counter per render lane. They merge element by element, so a lane's count never
// flows into another lane.
constexpr Lanes summed_lanes[] = {
    &RenderStats::depth_spans_by_phase,
    &RenderStats::depth_pixel_tests_by_phase,
    &RenderStats::depth_pixel_writes_by_phase,
    &RenderStats::blits_by_phase,
};

// Counters that merge by maximum: 3 and 5 give 5, not 8. A field listed here must stay out of
// summed_counters, or a merge would both add and compare it.
constexpr Counter peak_counters[] = {
    &RenderStats::ring_skyline_max_delta_px,
    &RenderStats::ring_skyline_columns,
    &RenderStats::ring_skyline_hole_px,
};

// Counters that merge by addition, each record holding its own share of the total. The order of
// the entries has no effect on the result.
constexpr Counter summed_counters[] = {
    &RenderStats::submitted,
    &RenderStats::inside,
    &RenderStats::outside,
    &RenderStats::straddle,
    &RenderStats::terrain_cells,
    &RenderStats::terrain_footprint_culled,
    &RenderStats::terrain_raw_cells,
    &RenderStats::terrain_far_lod_cells,
    &RenderStats::terrain_distant_visual_cells,
    &RenderStats::terrain_ring1_cells,
    &RenderStats::terrain_ring1_pinned_cells,
    &RenderStats::ring1_block_builds,
    &RenderStats::ring_stitched_quads,
    &RenderStats::ring_fine_adds,
    &RenderStats::ring_fine_removes,
    &RenderStats::terrain_skyline_cache_hits,
    &RenderStats::terrain_skyline_cache_misses,
    &RenderStats::terrain_skyline_edge_blend_pixels,
    &RenderStats::aircraft_edge_blend_pixels,
    &RenderStats::terrain_distant_visual_pixels,
    &RenderStats::terrain_quads_culled,
    &RenderStats::terrain_projected,
    &RenderStats::terrain_distant_visual_projected,
    &RenderStats::terrain_horizon_rows_skipped,
    &RenderStats::terrain_horizon_spans_skipped,
    &RenderStats::terrain_horizon_spans_clipped,
    &RenderStats::raw_solid_cells,
    &RenderStats::raw_guard_cells,
    &RenderStats::raw_boundary_cells,
    &RenderStats::horizon_cross_solid_tris,
    &RenderStats::horizon_cross_guard_tris,
    &RenderStats::horizon_cross_boundary_tris,
    &RenderStats::horizon_cross_far_lod_tris,
    &RenderStats::sky_side_solid_tris,
    &RenderStats::sky_side_guard_tris,
    &RenderStats::sky_side_boundary_tris,
    &RenderStats::sky_side_far_lod_tris,
    &RenderStats::rows_default,
    &RenderStats::rows_preserve,
    &RenderStats::rows_solid,
    &RenderStats::rows_guard,
    &RenderStats::rows_boundary,
    &RenderStats::rows_far_lod,
    &RenderStats::writes_solid,
    &RenderStats::writes_guard,
    &RenderStats::writes_boundary,
    &RenderStats::writes_far_lod,
    &RenderStats::preserve_tris,
    &RenderStats::preserved_sky_side_tris,
    &RenderStats::default_tris,
    &RenderStats::terrain_depth_fast_spans,
    &RenderStats::terrain_depth_fast_pixels,
    &RenderStats::terrain_depth_fast_eligible_spans,
    &RenderStats::terrain_depth_fast_eligible_pixels,
    &RenderStats::terrain_depth_slow_existing_depth_spans,
    &RenderStats::terrain_depth_slow_existing_depth_pixels,
    &RenderStats::terrain_depth_slow_color_plane_spans,
    &RenderStats::terrain_depth_slow_color_plane_pixels,
    &RenderStats::world_instances_considered,
    &RenderStats::world_instances_culled,
    &RenderStats::world_instances_mesh,
    &RenderStats::world_instances_impostor,
    &RenderStats::world_instances_point,
    &RenderStats::backface_culled,
    &RenderStats::rasterized,
    &RenderStats::depth_spans,
    &RenderStats::depth_pixel_tests,
    &RenderStats::depth_pixel_writes,
    &RenderStats::framebuffer_blits,
    &RenderStats::horizon_sky_spans,
    &RenderStats::horizon_sky_pixels,
    &RenderStats::horizon_sky_direct_rows,
    &RenderStats::horizon_sky_direct_pixels,
    &RenderStats::horizon_sky_banded_spans,
    &RenderStats::horizon_sky_banded_pixels,
    &RenderStats::horizon_ground_spans,
    &RenderStats::horizon_band_columns,
};

// Every field of the record is in exactly one of the merge tables above
// (plus the phase times and the five skyline sample fields): a new field
// that is left out of them changes the size and stops the build here.
constexpr std::size_t sample_bytes = 3 * sizeof(float) + 2 * sizeof(std::uint32_t);
// Adds up the bytes of the fields reached by the tables. The render_lane_count extra durations
// stand for phase_time, which has no table entry.
constexpr std::size_t listed_bytes = (std::size(summed_durations) + render_lane_count) * sizeof(StatDuration) +
                                     std::size(summed_lanes) * sizeof(LaneCounters) +
                                     (std::size(peak_counters) + std::size(summed_counters)) * sizeof(std::uint32_t) +
                                     sample_bytes;
// The sum is rounded up to the record's alignment because the compiler pads the end of a struct:
// at alignment 8, 100 listed bytes become (100 + 7) / 8 * 8 = 104. Reordering fields so that gaps
// between them enlarge the struct also stops the build.
static_assert(sizeof(RenderStats) == (listed_bytes + alignof(RenderStats) - 1) / alignof(RenderStats) * alignof(RenderStats),
              "a RenderStats field is missing from the merge tables");

}  // namespace

// Folds another record into this one. Durations, counters and peaks come out the same whichever
// record is merged first; the sample fields at the end do not, as the last record that carries a
// sample wins.
void RenderStats::add_assign(const RenderStats& other) {
    for (Duration d : summed_durations) this->*d += other.*d;
    for (std::size_t lane = 0; lane < render_lane_count; ++lane) phase_time[lane] += other.phase_time[lane];
    for (Lanes l : summed_lanes)
        for (std::size_t lane = 0; lane < render_lane_count; ++lane)
            (this->*l)[lane] = saturating_add((this->*l)[lane], (other.*l)[lane]);
    // Goes through saturating_add because plain + on 32-bit counters would wrap a large pixel
    // total round to a small number.
    for (Counter c : summed_counters) this->*c = saturating_add(this->*c, other.*c);
    for (Counter c : peak_counters) this->*c = std::max(this->*c, other.*c);
    // A positive radius or height marks a record that carries a sample. All five fields are then
    // copied together, so they describe one sample and not a mix of two. A record with both values
    // at zero leaves the present sample untouched, even if its other three fields are set.
    if (other.visible_radius_mm > 0.0f || other.agl_mm > 0.0f) {
        agl_mm = other.agl_mm;
        visible_radius_mm = other.visible_radius_mm;
        solid_radius_mm = other.solid_radius_mm;
        horizon_clip = other.horizon_clip;
        far_lod = other.far_lod;
    }
}

// Sums every lane's phase time and six durations listed by hand. The remaining entries of
// summed_durations do not count towards this total, and a new duration enters it only when named
// here.
StatDuration RenderStats::tracked_time() const {
    StatDuration total;
    for (const StatDuration& d : phase_time) total += d;
    for (Duration d : {&RenderStats::scene_finish_time, &RenderStats::label_time, &RenderStats::gunsight_time,
                       &RenderStats::hit_flash_time, &RenderStats::cockpit_time, &RenderStats::legend_time})
        total += this->*d;
    return total;
}

namespace {

// Builds one line of space-separated key=value pairs behind a prefix.
class LineBuilder {
public:
    explicit LineBuilder(std::string prefix) : text_(std::move(prefix)) {}
    void counter(const char* key, std::uint32_t value) {
        separate();
        text_ += key;
        text_ += '=';
        text_ += std::to_string(value);
    }
    // Prints with two decimals, so 1.5 ms reads "1.50"; the decimal separator follows the C
    // locale.
    void millis(const char* key, StatDuration value) {
        separate();
        // The longest key passed in has 32 characters, and the largest duration prints as 23
        // digits plus ".00", 59 characters with the equals sign. Keys of up to 36 characters fit;
        // snprintf would cut a longer entry short instead of overrunning the buffer.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s=%.2f", key, static_cast<double>(value.milliseconds()));
        text_ += buffer;
    }
    // Moves the text out, so this is the last call on a builder.
    std::string take() { return std::move(text_); }

private:
    // Puts the space before each entry except the first, which leaves no trailing space and relies
    // on the prefix ending in its own separator.
    void separate() {
        if (!first_) text_ += ' ';
        first_ = false;
    }
    std::string text_;
    bool first_ = true;
};

}  // namespace

// Writes the counters, then the blits by lane, then the times, as in "view3d stats: submitted=12
// inside=9 ...". Zero values are printed too, so the keys and their order are the same for every
// record. Some merged fields are left out, among them the rows_ and writes_ counters, the sample
// fields and the label and cockpit times.
std::string render_stats_line(const RenderStats& s) {
    LineBuilder line("view3d stats: ");
    // Keys are written out by hand and need not match a member's name: terrain_depth_spans, for
    // one, is the Terrain element of a per-lane array.
    const std::pair<const char*, std::uint32_t> counters[] = {
        {"submitted", s.submitted},
        {"inside", s.inside},
        {"outside", s.outside},
        {"straddle", s.straddle},
        {"terrain_cells", s.terrain_cells},
        {"terrain_footprint_culled", s.terrain_footprint_culled},
        {"terrain_raw_cells", s.terrain_raw_cells},
        {"terrain_far_lod_cells", s.terrain_far_lod_cells},
        {"terrain_distant_visual_cells", s.terrain_distant_visual_cells},
        {"terrain_ring1_cells", s.terrain_ring1_cells},
        {"terrain_ring1_pinned_cells", s.terrain_ring1_pinned_cells},
        {"ring1_block_builds", s.ring1_block_builds},
        {"ring_stitched_quads", s.ring_stitched_quads},
        {"ring_fine_adds", s.ring_fine_adds},
        {"ring_fine_removes", s.ring_fine_removes},
        {"ring_skyline_max_delta_px", s.ring_skyline_max_delta_px},
        {"ring_skyline_columns", s.ring_skyline_columns},
        {"ring_skyline_hole_px", s.ring_skyline_hole_px},
        {"terrain_skyline_cache_hits", s.terrain_skyline_cache_hits},
        {"terrain_skyline_cache_misses", s.terrain_skyline_cache_misses},
        {"terrain_skyline_edge_blend_pixels", s.terrain_skyline_edge_blend_pixels},
        {"aircraft_edge_blend_pixels", s.aircraft_edge_blend_pixels},
        {"terrain_distant_visual_pixels", s.terrain_distant_visual_pixels},
        {"terrain_quads_culled", s.terrain_quads_culled},
        {"terrain_projected", s.terrain_projected},
        {"terrain_distant_visual_projected", s.terrain_distant_visual_projected},
        {"terrain_horizon_rows_skipped", s.terrain_horizon_rows_skipped},
        {"terrain_horizon_spans_skipped", s.terrain_horizon_spans_skipped},
        {"terrain_horizon_spans_clipped", s.terrain_horizon_spans_clipped},
        {"terrain_depth_fast_spans", s.terrain_depth_fast_spans},
        {"terrain_depth_fast_pixels", s.terrain_depth_fast_pixels},
        {"terrain_depth_fast_eligible_spans", s.terrain_depth_fast_eligible_spans},
        {"terrain_depth_fast_eligible_pixels", s.terrain_depth_fast_eligible_pixels},
        {"terrain_depth_slow_existing_depth_spans", s.terrain_depth_slow_existing_depth_spans},
        {"terrain_depth_slow_existing_depth_pixels", s.terrain_depth_slow_existing_depth_pixels},
        {"terrain_depth_slow_color_plane_spans", s.terrain_depth_slow_color_plane_spans},
        {"terrain_depth_slow_color_plane_pixels", s.terrain_depth_slow_color_plane_pixels},
        {"world_instances_considered", s.world_instances_considered},
        {"world_instances_culled", s.world_instances_culled},
        {"world_instances_mesh", s.world_instances_mesh},
        {"world_instances_impostor", s.world_instances_impostor},
        {"world_instances_point", s.world_instances_point},
        {"backface_culled", s.backface_culled},
        {"rasterized", s.rasterized},
        {"depth_spans", s.depth_spans},
        {"depth_pixel_tests", s.depth_pixel_tests},
        {"depth_pixel_writes", s.depth_pixel_writes},
        {"terrain_depth_spans", s.depth_spans_by_phase[lane_index(RenderLane::Terrain)]},
        {"terrain_depth_pixel_tests", s.depth_pixel_tests_by_phase[lane_index(RenderLane::Terrain)]},
        {"terrain_depth_pixel_writes", s.depth_pixel_writes_by_phase[lane_index(RenderLane::Terrain)]},
        {"framebuffer_blits", s.framebuffer_blits},
        {"horizon_sky_spans", s.horizon_sky_spans},
        {"horizon_sky_pixels", s.horizon_sky_pixels},
        {"horizon_sky_direct_rows", s.horizon_sky_direct_rows},
        {"horizon_sky_direct_pixels", s.horizon_sky_direct_pixels},
        {"horizon_sky_banded_spans", s.horizon_sky_banded_spans},
        {"horizon_sky_banded_pixels", s.horizon_sky_banded_pixels},
        {"horizon_ground_spans", s.horizon_ground_spans},
        {"horizon_band_columns", s.horizon_band_columns},
    };
    for (const auto& [key, value] : counters) line.counter(key, value);
    // Must follow the numeric order of RenderLane, since the loop uses one index for both key and
    // count. A list shorter than render_lane_count would still compile and leave null keys at its
    // end.
    static constexpr const char* blit_keys[render_lane_count] = {
        "blit_horizon", "blit_terrain", "blit_shadow", "blit_world", "blit_trail",
        "blit_aircraft", "blit_smoke", "blit_projectile", "blit_debug", "blit_other"};
    for (std::size_t lane = 0; lane < render_lane_count; ++lane) line.counter(blit_keys[lane], s.blits_by_phase[lane]);

    auto phase = [&](RenderLane lane) { return s.phase_time[lane_index(lane)]; };
    // The lane totals come from phase_time and the finer times from their own members. They are
    // printed side by side, with nothing subtracted from either.
    const std::pair<const char*, StatDuration> times[] = {
        {"horizon_ms", phase(RenderLane::Horizon)},
        {"horizon_sky_ms", s.horizon_sky_time},
        {"horizon_ground_ms", s.horizon_ground_time},
        {"horizon_band_ms", s.horizon_band_time},
        {"terrain_ms", phase(RenderLane::Terrain)},
        {"terrain_build_ms", s.terrain_build_time},
        {"terrain_cell_build_ms", s.terrain_cell_build_time},
        {"terrain_distant_visual_build_ms", s.terrain_distant_visual_build_time},
        {"terrain_ring1_build_ms", s.terrain_ring1_build_time},
        {"terrain_raster_ms", s.terrain_raster_time},
        {"terrain_base_raster_ms", s.terrain_base_raster_time},
        {"terrain_distant_visual_raster_ms", s.terrain_distant_visual_raster_time},
        {"terrain_skyline_edge_blend_ms", s.terrain_skyline_edge_blend_time},
        {"aircraft_edge_blend_ms", s.aircraft_edge_blend_time},
        {"terrain_blit_ms", s.terrain_blit_time},
        {"shadow_ms", phase(RenderLane::Shadow)},
        {"world_ms", phase(RenderLane::World)},
        {"trail_ms", phase(RenderLane::Trail)},
        {"aircraft_ms", phase(RenderLane::Aircraft)},
        {"smoke_ms", phase(RenderLane::Smoke)},
        {"projectile_ms", phase(RenderLane::Projectile)},
        {"debug_ms", phase(RenderLane::Debug)},
        {"other_ms", phase(RenderLane::Other)},
    };
    for (const auto& [key, value] : times) line.millis(key, value);
    return line.take();
}

// Takes the record by value and clears the copy, so the caller's times survive. Counters, peaks
// and sample fields pass through unchanged, which lets two records be compared without their
// timings.
RenderStats render_stats_counters(RenderStats stats) {
    // Names the same durations as summed_durations, but as pointers into this copy. The size check
    // does not cover this list, so a new duration has to be added here by hand to be cleared.
    for (StatDuration* d : {&stats.horizon_sky_time, &stats.horizon_ground_time, &stats.horizon_band_time,
                            &stats.terrain_build_time, &stats.terrain_cell_build_time, &stats.terrain_raster_time,
                            &stats.terrain_base_raster_time, &stats.terrain_skyline_edge_blend_time,
                            &stats.aircraft_edge_blend_time, &stats.terrain_distant_visual_build_time,
                            &stats.terrain_ring1_build_time, &stats.terrain_distant_visual_raster_time,
                            &stats.terrain_blit_time, &stats.scene_finish_time, &stats.label_time,
                            &stats.gunsight_time, &stats.hit_flash_time, &stats.cockpit_time, &stats.legend_time})
        *d = StatDuration{};
    stats.phase_time = {};
    return stats;
}

}  // namespace zorv_client::view3d
