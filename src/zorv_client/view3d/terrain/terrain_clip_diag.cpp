/*
 * Gathers diagnostics on how horizon clipping treats terrain triangles and on how steady the
 * skyline is. For a triangle, the fill counts are turned into one state, added to the stats,
 * ranked among the worst offenders, and compared with the state stored under the same key so that
 * a change can be sent to the sink. TerrainClipPreviousStates carries those states across frames
 * and relies on begin_frame to advance the frame count by which it forgets them. For the skyline,
 * scan_ring_skyline_columns reads a depth buffer and update_ring_skyline_diag then compares the
 * result with the scan kept from before and replaces it.
 */
#include "zorv_client/view3d/terrain/terrain_clip_diag.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"
#include "zorv_client/view3d/terrain/terrain_cell.hpp"

namespace zorv_client::view3d {

namespace {

// The product of two 32-bit values fits in 64 bits, so it is exact before being capped.
std::uint32_t saturating_mul(std::uint32_t a, std::uint32_t b) {
    return saturating_u32(static_cast<std::uint64_t>(a) * b);
}

struct BoundingBox {
    std::int32_t x_from = 0, x_to = 0, y_from = 0, y_to = 0;
};

// Floor of the smallest and ceiling of the largest screen coordinate; 0
// where that is not finite.
BoundingBox bounding_box(const ProjectedTriangle& t) {
    // The four edges are converted separately, so one can fall back to 0 while the others keep
    // their values.
    const auto& s = t.screen;
    auto whole = [](float v) { return std::isfinite(v) ? saturating_i32(v) : 0; };
    return {whole(std::floor(std::min({s[0].x, s[1].x, s[2].x}))), whole(std::ceil(std::max({s[0].x, s[1].x, s[2].x}))),
            whole(std::floor(std::min({s[0].y, s[1].y, s[2].y}))), whole(std::ceil(std::max({s[0].y, s[1].y, s[2].y})))};
}

// The remaining states are those without clipping; a change between two of them is not worth a
// line.
bool marks_clipping(TerrainClipState s) {
    return s == TerrainClipState::RowSkipped || s == TerrainClipState::SpanSkipped ||
           s == TerrainClipState::SpanClipped || s == TerrainClipState::PreservedSkySide;
}

}  // namespace

// Band sits in the three bits below the triangle number, so triangle 1, band 1 gives 9 and bands
// up to 7 do not run into the next triangle. The last step folds high bits into the low ones,
// which matter most when a table picks its bucket. A collision costs time but not correctness, as
// the map still compares keys.
std::size_t TerrainClipPreviousStates::KeyHash::operator()(const Key& k) const noexcept {
    std::uint64_t h = k.cell_x * 0x9E3779B97F4A7C15ull;
    h ^= (k.cell_y + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= (k.triangle << 3 | k.band) * 0x165667B19E3779F9ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

// Has to run once per frame, ahead of that frame's exchanges. The map is swept only when the count
// is a multiple of the limit, so an entry can outlast it: with a limit of 100, one last seen at
// frame 150 survives the sweep at 200 and goes at 300.
void TerrainClipPreviousStates::begin_frame() {
    ++frame_;
    if (frame_ % forget_after_frames != 0) return;
    std::erase_if(entries_, [this](const auto& entry) { return entry.second.last_seen + forget_after_frames <= frame_; });
}

// Stores the new state and returns the old. A key seen for the first time, or again after being
// forgotten, returns nothing, so it cannot be reported as a change.
std::optional<TerrainClipState> TerrainClipPreviousStates::exchange(const Key& key, TerrainClipState state) {
    auto [it, inserted] = entries_.try_emplace(key, Entry{state, frame_});
    if (inserted) return std::nullopt;
    const TerrainClipState previous = it->second.state;
    it->second = {state, frame_};
    return previous;
}

// Two rows skipped, three spans skipped, four spans clipped and no writes score 2000 + 300 + 40 +
// 1 = 2341. Saturation keeps enormous counts at the top instead of wrapping them down the ranking.
std::uint32_t terrain_clip_severity(const TerrainClipOffender& o) {
    std::uint32_t s = saturating_mul(o.rows_skipped, 1000);
    s = saturating_add(s, saturating_mul(o.spans_skipped, 100));
    s = saturating_add(s, saturating_mul(o.spans_clipped, 10));
    return saturating_add(s, o.writes == 0 ? 1 : 0);
}

// Keeps the list sorted, worst first, and at most eight long. The sort is stable and the newcomer
// enters last, so on a tie the earlier offender stays ahead, and a full list drops a newcomer that
// merely equals its eighth.
void push_terrain_clip_offender(std::vector<TerrainClipOffender>& offenders, const TerrainClipOffender& offender) {
    offenders.push_back(offender);
    std::stable_sort(offenders.begin(), offenders.end(), [](const TerrainClipOffender& a, const TerrainClipOffender& b) {
        return terrain_clip_severity(a) > terrain_clip_severity(b);
    });
    if (offenders.size() > 8) offenders.resize(8);
}

// The order of the tests decides. An unclipped triangle kept on the sky side is named so whatever
// its fill counts say; after that, skipped rows outrank spans.
TerrainClipState terrain_clip_state(bool preserve_sky_side, bool touches_sky, bool clip_applied, const FillStats& f) {
    if (preserve_sky_side && touches_sky && !clip_applied) return TerrainClipState::PreservedSkySide;
    if (f.terrain_horizon_rows_skipped > 0) {
        // RowSkipped means that nothing was written. If rows were lost but some pixels still
        // landed, the triangle is reported by its spans instead.
        if (f.depth_pixel_writes == 0) return TerrainClipState::RowSkipped;
        return f.terrain_horizon_spans_skipped > 0 ? TerrainClipState::SpanSkipped : TerrainClipState::SpanClipped;
    }
    if (f.terrain_horizon_spans_skipped > 0) return TerrainClipState::SpanSkipped;
    if (f.terrain_horizon_spans_clipped > 0) return TerrainClipState::SpanClipped;
    return f.depth_pixel_writes > 0 ? TerrainClipState::Drawn : TerrainClipState::CulledNoWrites;
}

std::string terrain_clip_transition_line(const ProjectedTriangle& t, TerrainClipState from, TerrainClipState to,
                                         const FillStats& f) {
    // The names are copied into strings so that %s gets terminated text, and the casts match %llu
    // whatever the width of the fields. Text beyond the buffer is cut by snprintf, which still
    // terminates it.
    const BoundingBox box = bounding_box(t);
    const std::string band(terrain_band_name(t.band));
    const std::string from_name(terrain_clip_state_name(from)), to_name(terrain_clip_state_name(to));
    char buffer[640];
    std::snprintf(buffer, sizeof buffer,
                  "terrain_clip_transition band=%s cell=(%llu, %llu) tri=%llu policy=%s from=%s to=%s "
                  "bbox=%d..%d,%d..%d rows_skipped=%u spans_skipped=%u spans_clipped=%u writes=%u touches_sky=%d "
                  "crosses_horizon=%u authored_palette=0x%02x base_palette=0x%02x sort_id=%llu\n",
                  band.c_str(), static_cast<unsigned long long>(t.cell_x), static_cast<unsigned long long>(t.cell_y),
                  static_cast<unsigned long long>(t.triangle_number),
                  t.preserve_sky_side ? "preserve_sky_side" : "default", from_name.c_str(), to_name.c_str(), box.x_from,
                  box.x_to, box.y_from, box.y_to, f.terrain_horizon_rows_skipped, f.terrain_horizon_spans_skipped,
                  f.terrain_horizon_spans_clipped, f.depth_pixel_writes, t.touches_sky ? 1 : 0,
                  static_cast<unsigned>(t.crosses_horizon), static_cast<unsigned>(t.authored_palette),
                  static_cast<unsigned>(t.base_palette), static_cast<unsigned long long>(t.sort_id));
    return buffer;
}

// Expects the fill counts of this one triangle, not running totals, because they are added to the
// stats here. A triangle whose crosses_horizon is 2 is left out altogether, and its stored state
// is not touched.
void record_terrain_triangle_clip_diag(TerrainClipDiagnostics& diag, const ProjectedTriangle& t, bool clip_applied,
                                       const FillStats& f) {
    if (!diag.enabled || t.crosses_horizon == 2) return;
    const TerrainClipState state = terrain_clip_state(t.preserve_sky_side, t.touches_sky, clip_applied, f);
    const std::uint32_t rows = f.terrain_horizon_rows_skipped;
    const std::uint32_t writes = f.depth_pixel_writes;

    RenderStats& s = diag.stats;
    // Each triangle counts under exactly one of the two policies, so their row counts together
    // cover the triangles recorded.
    if (t.preserve_sky_side) {
        count_up(s.preserve_tris, 1);
        if (state == TerrainClipState::PreservedSkySide) count_up(s.preserved_sky_side_tris, 1);
        count_up(s.rows_preserve, rows);
    } else {
        count_up(s.default_tris, 1);
        count_up(s.rows_default, rows);
    }
    // A band above 3 is counted by policy above but in no band total.
    switch (t.band) {
        case 0: count_up(s.rows_solid, rows), count_up(s.writes_solid, writes); break;
        case 1: count_up(s.rows_guard, rows), count_up(s.writes_guard, writes); break;
        case 2: count_up(s.rows_boundary, rows), count_up(s.writes_boundary, writes); break;
        case 3: count_up(s.rows_far_lod, rows), count_up(s.writes_far_lod, writes); break;
        default: break;
    }

    // A triangle that wrote nothing but was not clipped is no offender; the point for zero writes
    // therefore only separates clipped ones.
    if (rows > 0 || f.terrain_horizon_spans_skipped > 0 || f.terrain_horizon_spans_clipped > 0) {
        const BoundingBox box = bounding_box(t);
        TerrainClipOffender o;
        o.cell_x = t.cell_x;
        o.cell_y = t.cell_y;
        o.tri = t.triangle_number;
        o.band = t.band;
        o.sort_id = t.sort_id;
        o.authored_palette = t.authored_palette;
        o.base_palette = t.base_palette;
        o.touches_sky = t.touches_sky;
        o.crosses_horizon = t.crosses_horizon == 1;
        o.bbox_x_from = box.x_from;
        o.bbox_x_to = box.x_to;
        o.bbox_y_from = box.y_from;
        o.bbox_y_to = box.y_to;
        o.y_pre_first = f.rows.first;
        o.y_pre_last = f.rows.last;
        o.y_post_first = f.clipped_rows.first;
        o.y_post_last = f.clipped_rows.last;
        o.rows_skipped = rows;
        o.spans_skipped = f.terrain_horizon_spans_skipped;
        o.spans_clipped = f.terrain_horizon_spans_clipped;
        o.writes = writes;
        o.state = state;
        o.preserve_sky_side = t.preserve_sky_side;
        push_terrain_clip_offender(diag.offenders, o);
    }

    // Exchanged even for an unclipped triangle, so that the next frame has a state to compare
    // with. Drawn to RowSkipped is sent to the sink, Drawn to CulledNoWrites is not.
    const auto previous = diag.previous.exchange({t.cell_x, t.cell_y, t.triangle_number, t.band}, state);
    if (previous && *previous != state && (marks_clipping(*previous) || marks_clipping(state)))
        diag.sink(terrain_clip_transition_line(t, *previous, state, f));
}

// These fields are overwritten rather than added up, so the last call in a frame stands.
void record_terrain_skyline_diag_stats(RenderStats& stats, const zorv_assets::CanonicalWorld& world,
                                       const Camera& camera, const TerrainCellRect& rect, bool horizon_clip) {
    const float cell_mm = TerrainGrid::of(world).cell_mm();
    // Height above the terrain under the camera, held at 0 when the camera is below it.
    stats.agl_mm =
        std::max(camera.position.z - world.terrain_height_mm_at(camera.position.x, camera.position.y).first, 0.0f);
    stats.visible_radius_mm = static_cast<float>(std::max(rect.radius, 0)) * cell_mm;
    stats.solid_radius_mm = static_cast<float>(std::max(rect.solid_radius, 0)) * cell_mm;
    stats.horizon_clip = horizon_clip ? 1 : 0;
    stats.far_lod = 0;
}

// Samples 32 columns from the top down. A row of -1 means that no skyline was found in that
// column.
RingSkylineScan scan_ring_skyline_columns(std::span<const float> depth, std::uint32_t width, std::uint32_t height,
                                          float depth_cutoff) {
    RingSkylineScan scan;
    scan.rows.fill(-1);
    // A buffer that does not match the size gives an empty scan, and a width of 0 is stopped here
    // because width - 1 would wrap.
    if (depth.size() != static_cast<std::size_t>(width) * height || width == 0) return scan;
    std::uint64_t holes = 0;
    for (std::uint32_t i = 0; i < 32; ++i) {
        // Spreads the columns from the first pixel to the last: with width 320, column 1 is x 10
        // and column 31 is x 319. Below 32 pixels some columns repeat.
        const std::uint64_t x = static_cast<std::uint64_t>(i) * (width - 1) / 31;
        std::uint32_t run = 0;
        for (std::uint32_t y = 0; y < height; ++y) {
            const float d = depth[static_cast<std::size_t>(y) * width + x];
            if (!std::isfinite(d)) {
                // Gaps count only under the skyline; above it a non-finite depth is open sky.
                if (scan.rows[i] != -1) ++run;
                continue;
            }
            // A gap of one to four pixels counts once a finite depth closes it. Two empty pixels
            // add 2, five add nothing, and a gap running to the bottom of the column is ignored.
            if (run >= 1 && run <= 4) holes += run;
            if (scan.rows[i] == -1 && d < depth_cutoff) scan.rows[i] = static_cast<std::int32_t>(y);
            run = 0;
        }
    }
    scan.holes = saturating_u32(holes);
    return scan;
}

// Compares only scans of the same size and nearly the same view direction, about a quarter of a
// degree for unit vectors, since a turn of the camera moves the skyline by itself.
void update_ring_skyline_diag(TerrainRingSkylineDiag& diag, RenderStats& stats, const RingSkylineScan& scan,
                              std::uint32_t width, std::uint32_t height, Vec3 forward) {
    if (diag.width == width && diag.height == height && dot(diag.forward, forward) >= 0.99999f &&
        diag.rows.size() == 32) {
        std::int64_t largest = 0;
        for (std::size_t i = 0; i < 32; ++i) {
            // Signed 64-bit values let -1 and the unsigned height mix without wrapping.
            const std::int64_t now = scan.rows[i], before = diag.rows[i];
            std::int64_t change = 0;
            // A skyline that appears or vanishes counts as a move from or to the bottom edge: at
            // height 200, going from row 150 to none is a change of 50.
            if (now == -1 && before == -1) change = 0;
            else if (now == -1 || before == -1) change = std::max<std::int64_t>(height - (now == -1 ? before : now), 0);
            else change = now > before ? now - before : before - now;
            largest = std::max(largest, change);
        }
        // Keeps the largest change if the stats are updated more than once.
        stats.ring_skyline_max_delta_px = std::max(stats.ring_skyline_max_delta_px, saturating_u32(static_cast<std::uint64_t>(largest)));
        stats.ring_skyline_columns = 32;
    }
    stats.ring_skyline_hole_px = std::max(stats.ring_skyline_hole_px, scan.holes);
    // Stored after the comparison and also when none was made, so a resize or a turn sets the base
    // for the next scan.
    diag.width = width;
    diag.height = height;
    diag.forward = forward;
    diag.rows.assign(scan.rows.begin(), scan.rows.end());
}

}  // namespace zorv_client::view3d
