/*
 * Picks the fine cells and distant blocks that a frame draws and passes them on, either to the
 * triangle lists or to the frame's record. Without a ring, the fine cells are graded one at a time
 * by the octagonal footprint; with one, the rectangle is walked block by block and the cells are
 * bent toward the ring-1 surface by Ring1Morph, corners first. TerrainFineBlockBoxes keeps one box
 * per fine block between frames, and judge_row has to run for a block row before outside is asked
 * about it. The distant blocks are chosen separately, from a larger rectangle of their own and the
 * far cache.
 */
#include "zorv_client/view3d/terrain/terrain_cell_select.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <tuple>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"
#include "zorv_client/view3d/raster/view_env.hpp"

namespace zorv_client::view3d {

namespace {

// Takes the smaller from the larger, since the unsigned difference would wrap the other way round.
// The cap at the largest 32-bit signed value keeps the cast from turning a huge distance negative.
std::int32_t cell_distance(std::size_t a, std::size_t b) {
    const std::size_t d = a > b ? a - b : b - a;
    return static_cast<std::int32_t>(std::min<std::size_t>(d, 0x7FFFFFFF));
}

// The world position of the centre of cell (x, y).
Vec3 cell_centre(const TerrainGrid& grid, std::size_t x, std::size_t y) {
    // The z of the result stays 0 because the callers use the centre for horizontal distances
    // alone.
    const float half = static_cast<float>(grid.cell_size_mm) / 2.0f;
    return {grid.vertex_x(static_cast<std::int64_t>(x)) + half, grid.vertex_y(static_cast<std::int64_t>(y)) + half, 0};
}

// Adds to what the frame has counted so far; a full counter stays at its maximum instead of
// wrapping to a small number.
void add_counts(RenderStats& stats, std::uint32_t cells, std::uint32_t culled) {
    stats.terrain_cells = saturating_add(stats.terrain_cells, cells);
    stats.terrain_footprint_culled = saturating_add(stats.terrain_footprint_culled, culled);
}

}  // namespace

// The stride has to be settled before the filter and envelope radii, whose defaults come from it:
// a stride of 8 with neither radius set gives a filter radius of 4 and an envelope radius of 8.
TerrainDistantVisualConfig TerrainDistantVisualConfig::from_env(const Environment& env) {
    TerrainDistantVisualConfig c;
    auto stride = parse_env_usize(env, "ZORV_TERRAIN_DISTANT_VISUAL_STRIDE_CELLS");
    c.stride_cells = stride ? std::clamp<std::size_t>(*stride, 2, 16) : 4;
    auto flag = env.text("ZORV_TERRAIN_DISTANT_VISUAL");
    c.enabled = debug_flag_enabled_from_env(flag ? std::optional<std::string_view>(*flag) : std::nullopt);
    c.radius_mm = env_f32_clamped(env, "ZORV_TERRAIN_DISTANT_VISUAL_RADIUS_MM", 7'200'000.0f, 2'880'000.0f, 20'000'000.0f);
    c.start_mm = env_f32_clamped(env, "ZORV_TERRAIN_DISTANT_VISUAL_START_MM", 1'800'000.0f, 0.0f, 20'000'000.0f);
    c.overlap_mm = env_f32_clamped(env, "ZORV_TERRAIN_DISTANT_VISUAL_OVERLAP_MM", 1'200'000.0f, 0.0f, 10'000'000.0f);
    auto filter = parse_env_usize(env, "ZORV_TERRAIN_DISTANT_VISUAL_FILTER_RADIUS_CELLS");
    c.filter_radius = std::min<std::size_t>(filter ? *filter : c.stride_cells / 2, 16);
    auto envelope = parse_env_usize(env, "ZORV_TERRAIN_DISTANT_VISUAL_ENVELOPE_RADIUS_CELLS");
    c.envelope_radius = std::min<std::size_t>(envelope ? *envelope : c.stride_cells, 16);
    return c;
}

// Measures how far the cell lies inside the outer octagon and outside the solid one, and fades by
// the ratio. With radius 10, outer radius 15, solid radius 8 and solid outer radius 12, the cell
// at dx 9, dy 2 has e = min(8, 1, 4) = 1 and s = min(6, -1, 1) = -1, so u = 1 / 2 and the cell
// falls in band 1.
std::optional<FootprintBand> terrain_footprint_band(const TerrainCellRect& r, std::int32_t dx, std::int32_t dy) {
    // Summed in 64 bits because cell_distance can return the largest 32-bit value for both
    // distances.
    const std::int64_t sum = static_cast<std::int64_t>(dx) + dy;
    if (dy > r.radius || dx > r.radius || sum > r.outer_radius) return std::nullopt;
    if (dx <= r.solid_radius && dy <= r.solid_radius && sum <= r.solid_outer_radius) return FootprintBand{0, 0.0f};
    // The slack to the nearest outer side, in cells. It cannot be negative, as cells beyond a side
    // have already returned.
    const std::int64_t e = std::min({static_cast<std::int64_t>(r.radius) - dy, static_cast<std::int64_t>(r.radius) - dx,
                                     static_cast<std::int64_t>(r.outer_radius) - sum});
    // The same slack against the solid octagon. It is negative here: a cell with all three terms
    // at 0 or more was returned as solid above.
    const std::int64_t s =
        std::min({static_cast<std::int64_t>(r.solid_radius) - dy, static_cast<std::int64_t>(r.solid_radius) - dx,
                  static_cast<std::int64_t>(r.solid_outer_radius) - sum});
    // A cell exactly on an outer side, such as dx 10 with radius 10, is the boundary band at full
    // fade.
    if (e == 0) return FootprintBand{2, 1.0f};
    float fade = 1.0f;
    // With e at least 1 and s at most -1 the divisor is at least 2. The fade rises from the solid
    // octagon outward, as -s grows and e shrinks.
    if (e - s > 0) {
        const float u = std::clamp(static_cast<float>(-s) / static_cast<float>(e - s), 0.0f, 1.0f);
        fade = smoothstep01(u);
    }
    return FootprintBand{1, fade};
}

namespace {

// Where a point of a morphed cell goes: its weight toward the coarse surface
// and, when the weight is above 0, the coarse height and shade under it.
// All three depend on the point's x and y alone.
struct MorphTarget {
    // Where the target was worked out; same_place compares these to find a corner's target again.
    float x = 0, y = 0;
    float weight = 0;
    float height = 0;
    float shade = 0;
};

// The ring-1 surface's height and shade under vertex v: kept per grid
// vertex when the ring has them, else located in the coarse grid.
std::pair<float, float> ring1_surface_under(const TerrainRingContext& ring, const zorv_assets::CanonicalWorld& world,
                                            float height_scale, Vec3 v) {
    // Two cases fall through to the coarse lookup: no table was given, or the table has no entry
    // for this point.
    const std::pair<float, float>* under = ring.coarse_under ? ring.coarse_under->at_vertex(v.x, v.y) : nullptr;
    return under ? *under : ring.ring_cache.coarse_height_and_shade(world, height_scale, v.x, v.y);
}

// Compares bits, with no tolerance. A near miss, or 0.0 against -0.0, merely costs a second
// calculation, because target_of depends on x and y and not on which corner was matched.
bool same_place(const MorphTarget& target, Vec3 p) {
    return std::bit_cast<std::uint32_t>(target.x) == std::bit_cast<std::uint32_t>(p.x) &&
           std::bit_cast<std::uint32_t>(target.y) == std::bit_cast<std::uint32_t>(p.y);
}

// A fine cell bent toward the ring-1 surface, its corners first: a cell
// outside the view is known by them alone.
class Ring1Morph {
public:
    // Keeps references to all three arguments, so they must outlive this object. The references
    // are set before the body runs, which target_of needs, since it reads the frame and the ring.
    Ring1Morph(const TerrainCachedCell& source, const TerrainMeshFrame& frame, const TerrainRingContext& ring)
        : source_(source), frame_(frame), ring_(ring) {
        // The triangles' vertices are mostly the corners: their targets are
        // worked out once.
        for (int i = 0; i < 4; ++i) targets_[i] = target_of(source.corners[i]);
    }

    // Moves heights only; x and y stay, so the targets remain valid for the bent points. A corner
    // at 1000 over a surface at 1400 with weight 0.25 goes to 1100.
    std::array<Vec3, 4> corners() const {
        std::array<Vec3, 4> corners = source_.corners;
        for (int i = 0; i < 4; ++i) {
            Vec3& corner = corners[i];
            const float w = targets_[i].weight;
            // Written as a negation so that a NaN weight also leaves the corner where it is.
            if (!(w > 0.0f)) continue;
            const float hc = targets_[i].height;
            // At full weight the surface height is assigned outright, because the blend could
            // round to a slightly different value and leave the edge off the ring-1 surface.
            corner.z = w < 1.0f ? corner.z + w * (hc - corner.z) : hc;
        }
        return corners;
    }

    // Works on a copy, so the cached cell keeps its unbent heights for later frames. Vertices
    // lying on a corner take that corner's target, which keeps the triangles in step with the
    // corners used for culling.
    TerrainCachedCell cell() const {
        TerrainCachedCell cell = source_;
        for (int t = 0; t < 2; ++t) {
            for (int v = 0; v < 3; ++v) {
                Vec3& point = cell.triangles[t][v];
                const MorphTarget target = target_at(point);
                const float w = target.weight;
                if (!(w > 0.0f)) continue;
                float& a = cell.shades[t][v];
                // The shade is blended with the same weight as the height, so that the lighting
                // reaches the coarse surface's value where the shape does.
                if (w < 1.0f) {
                    point.z = point.z + w * (target.height - point.z);
                    a = a + w * (target.shade - a);
                } else {
                    point.z = target.height;
                    a = target.shade;
                }
            }
        }
        // Taken from the source's corners again, not from already bent ones, so nothing is bent
        // twice.
        cell.corners = corners();
        return cell;
    }

private:
    // The weight climbs from 0 at morph_start to 1 at ring0_inner, which must be the larger of the
    // two for the division to hold. With 1000 and 2000, a point at distance 1250 has u = 0.25 and
    // a weight of about 0.16.
    MorphTarget target_of(Vec3 v) const {
        const TerrainRingParams& p = ring_.params;
        MorphTarget target{v.x, v.y};
        const float d = horizontal_distance(v, frame_.camera.position);
        const float u = std::clamp((d - p.morph_start) / (p.ring0_inner - p.morph_start), 0.0f, 1.0f);
        target.weight = std::clamp(smoothstep01(u), 0.0f, 1.0f);
        // The surface is looked up only for points that move; for the others height and shade stay
        // 0 and must not be read.
        if (target.weight > 0.0f)
            std::tie(target.height, target.shade) =
                ring1_surface_under(ring_, frame_.world, frame_.settings.height_scale, v);
        return target;
    }
    // Falls back to a fresh calculation for a vertex that is not on a corner.
    MorphTarget target_at(Vec3 v) const {
        for (const MorphTarget& corner : targets_)
            if (same_place(corner, v)) return corner;
        return target_of(v);
    }

    const TerrainCachedCell& source_;
    const TerrainMeshFrame& frame_;
    const TerrainRingContext& ring_;
    std::array<MorphTarget, 4> targets_;
};

}  // namespace

// Returns the kept box or builds it from the block's cells. The reference survives later
// insertions, as an unordered_map does not move its elements, but not a forget of that block or a
// change of key.
const TerrainFineBlockBox& TerrainFineBlockBoxes::box(const TerrainRenderCache& render_cache,
                                                      const TerrainRingContext& ring,
                                                      const zorv_assets::CanonicalWorld& world, float height_scale,
                                                      std::uint64_t bx, std::uint64_t by) {
    // The rebuild counts catch a cache refilled in place, the addresses a different cache object.
    // The height scale is compared by its bits, so even a NaN equals itself and does not empty the
    // map on each call. The camera is left out because the boxes hold for any bending weight.
    const Key key{render_cache.rebuilds, ring.ring_cache.rebuilds, std::bit_cast<std::uint32_t>(height_scale),
                  ring.params.stride,    &render_cache,            &ring.ring_cache,
                  ring.coarse_under};
    if (!(key == key_)) {
        boxes_.clear();
        key_ = key;
    }
    // One lookup both finds and inserts. An unusable box is kept too, so a block without cells is
    // not scanned again under the same key.
    const auto [at, made] = boxes_.try_emplace(id_of(bx, by));
    TerrainFineBlockBox& box = at->second;
    if (!made) return box;
    constexpr float infinity = std::numeric_limits<float>::infinity();
    // Reversed infinities let the first corner set both ends of each range.
    box = {infinity, -infinity, infinity, -infinity, infinity, -infinity, false};
    bool cells = false, finite = true;
    // The minimum of 1 keeps the cell range from being empty. With stride 4, block 3 covers cells
    // 12 to 15.
    const std::uint64_t s = std::max<std::size_t>(ring.params.stride, 1);
    for (std::uint64_t j = by * s; j < (by + 1) * s; ++j) {
        for (std::uint64_t i = bx * s; i < (bx + 1) * s; ++i) {
            const TerrainCachedCell* cell = render_cache.cell_at(i, j);
            if (!cell) continue;
            cells = true;
            for (const Vec3& corner : cell->corners) {
                // A bent height lies between the corner's own and the surface's, so taking in both
                // covers every weight: a corner at 500 over a surface at 800 stays within 500 to
                // 800.
                const float surface = ring1_surface_under(ring, world, height_scale, corner).first;
                // Finiteness is tracked apart from the extents because min and max can silently
                // drop a NaN.
                finite = finite && std::isfinite(corner.x) && std::isfinite(corner.y) && std::isfinite(corner.z) &&
                         std::isfinite(surface);
                box.x_low = std::min(box.x_low, corner.x);
                box.x_high = std::max(box.x_high, corner.x);
                box.y_low = std::min(box.y_low, corner.y);
                box.y_high = std::max(box.y_high, corner.y);
                box.z_low = std::min({box.z_low, corner.z, surface});
                box.z_high = std::max({box.z_high, corner.z, surface});
            }
        }
    }
    box.usable = cells && finite;
    return box;
}

// Needs first_bx <= last_bx. Afterwards outside may be asked only for blocks in that range, since
// it indexes the row without a check.
void TerrainFineBlockBoxes::judge_row(const TerrainMeshFrame& frame, const TerrainRenderCache& render_cache,
                                      const TerrainRingContext& ring, std::uint64_t by, std::uint64_t first_bx,
                                      std::uint64_t last_bx) {
    row_first_bx_ = first_bx;
    // Starts the row at 0, not outside; blocks 5 to 8 take four entries. The previous row's
    // judgements are lost here.
    row_outside_.assign(last_bx - first_bx + 1, 0);
    for (std::uint64_t bx = first_bx; bx <= last_bx; ++bx) {
        // Passing over these blocks also avoids building and keeping boxes for them.
        if (!ring.fine_set.contains(bx, by)) continue;
        row_outside_[bx - first_bx] = terrain_box_outside_view(
            frame, box(render_cache, ring, frame.world, frame.settings.height_scale, bx, by));
    }
}

// True is a proof, false merely the lack of one: a box that is outside the view across two planes,
// but not wholly beyond either, gives false, and its cells are then tested one by one.
bool terrain_box_outside_view(const TerrainMeshFrame& frame, const TerrainFineBlockBox& box) {
    // An unusable box has no extents to rely on, so its cells go through the ordinary test.
    if (!box.usable) return false;
    const Camera& camera = frame.camera;
    // Slopes of the side planes in camera space: a point is in view when |x| <= e * z and |y| <= f
    // * z, beyond the near plane.
    const double e = frame.slopes.e, f = frame.slopes.f;
    // A corner bent toward the surface is rounded once or twice: it stays
    // within a few units of the largest height of the box.
    const double z_room = std::ldexp(std::max(std::fabs(double{box.z_low}), std::fabs(double{box.z_high})), -20) + 1.0;
    const auto dot = [](const double r[3], Vec3 axis) { return r[0] * axis.x + r[1] * axis.y + r[2] * axis.z; };
    // Each plane's value at the eight corners, exact but for double
    // rounding (values are affine in the point, so a box wholly below a
    // value is a box whose every point is), and how far the corners reach
    // from the camera.
    std::array<std::array<double, 8>, 5> values{};
    double reach = 0;
    // The three bits of k choose low or high for x, y and z: k = 5 is high x, low y, high z.
    for (int k = 0; k < 8; ++k) {
        const double r[3] = {double{(k & 1) ? box.x_high : box.x_low} - camera.position.x,
                             double{(k & 2) ? box.y_high : box.y_low} - camera.position.y,
                             ((k & 4) ? box.z_high + z_room : box.z_low - z_room) - camera.position.z};
        // The sum of the absolute offsets bounds the size of the camera-space coordinates for axes
        // of unit length, and so the rounding that the margin must cover.
        reach = std::max(reach, std::fabs(r[0]) + std::fabs(r[1]) + std::fabs(r[2]));
        const double x = dot(r, camera.right), y = dot(r, camera.up), z = dot(r, camera.forward);
        // Signed so that a point in view has all five values at 0 or above.
        values[0][k] = z - near_plane_mm;
        values[1][k] = x + e * z;
        values[2][k] = -x + e * z;
        values[3][k] = y + f * z;
        values[4][k] = -y + f * z;
    }
    // The corner tests round their camera-space coordinates and plane
    // values in float: a few units in the last place of the coordinates,
    // scaled by the slopes. The room left is many times that.
    const double margin = std::ldexp(reach * (1.0 + e + f) * (1.0 + e + f), -16) + 1.0;
    // One plane has to reject all eight corners by more than the margin. With a reach of 65536 and
    // both slopes 0.5 the margin is 65536 * 2 * 2 / 65536 + 1 = 5. A NaN fails the comparison and
    // so never counts as outside.
    for (const auto& plane : values)
        if (std::ranges::all_of(plane, [margin](double v) { return v < -margin; })) return true;
    return false;
}

// Bends the cell with no view test. The result is a copy that does not refer to the arguments.
TerrainCachedCell morph_toward_ring1(const TerrainCachedCell& source, const TerrainMeshFrame& frame,
                                     const TerrainRingContext& ring) {
    return Ring1Morph(source, frame, ring).cell();
}

// A push with a morph is bent here, at drawing time, so a recorded push stays small; one without
// is handed over with its cached shape.
void push_terrain_cell(std::vector<ProjectedTriangle>& triangles, const TerrainMeshFrame& frame,
                       const TerrainCellPush& push) {
    if (push.morph) {
        // Culled by its bent corners before the rest of it is bent.
        const Ring1Morph morph(*push.cell, frame, *push.morph);
        if (terrain_cell_culled(frame, morph.corners())) return;
        // The bent corners have just passed the cull test, so the triangles are pushed directly.
        // The bent cell is a temporary that ends with this call, and nothing may keep a pointer to
        // it.
        push_terrain_cell_triangles(triangles, frame, morph.cell(), push.cell_x, push.cell_y, push.footprint_radius_mm,
                                    push.edge_fade, push.kind, push.ring_params, push.sub_triangles);
        return;
    }
    push_terrain_cached_cell(triangles, frame, *push.cell, push.cell_x, push.cell_y, push.footprint_radius_mm,
                             push.edge_fade, push.kind, push.ring_params, push.sub_triangles);
}

// Recording copies the push but not what it points at: the cell, the ring context and its
// parameters must stay in place until the list is drawn. The triangles are left untouched in that
// case.
void push_or_record_terrain_cell(std::vector<ProjectedTriangle>& triangles, const TerrainMeshFrame& frame,
                                 const TerrainCellPush& push) {
    if (frame.recorded) frame.recorded->push_back(push);
    else push_terrain_cell(triangles, frame, push);
}

// Counts rectangle cells and footprint culls in locals and adds them to the stats once at the end.
// A cell that is missing from the render cache counts as a cell but is neither drawn nor counted
// as culled by the footprint, unless its footprint or block is rejected.
void push_visible_terrain_cells(std::vector<ProjectedTriangle>& triangles, const TerrainMeshFrame& frame,
                                const TerrainCellRect& rect, const TerrainRenderCache& render_cache,
                                const TerrainRingContext* ring) {
    const TerrainGrid grid = TerrainGrid::of(frame.world);
    const float cell_mm = grid.cell_mm();
    std::uint32_t cells = 0, culled = 0;
    // The bounds are inclusive, hence the + 1: x 10 to 19 and y 0 to 4 make 50 cells.
    const std::uint64_t rect_cells = static_cast<std::uint64_t>(rect.max_x - rect.min_x + 1) * (rect.max_y - rect.min_y + 1);

    if (ring) {
        // With no fine blocks the whole rectangle is culled, so it is counted without being
        // walked.
        if (ring->fine_set.blocks.empty()) {
            const std::uint32_t all = saturating_u32(rect_cells);
            add_counts(frame.stats, all, all);
            return;
        }
        // At least 1, as it is divided by below.
        const std::size_t stride = std::max<std::size_t>(ring->params.stride, 1);
        TerrainFineBlockBoxes* const boxes = ring->block_boxes;
        // The rectangle may begin inside a block row, which is why its first row is judged as well
        // as the multiples of the stride: from y 6 with stride 4, rows are judged at 6, 8, 12 and
        // so on.
        for (std::size_t y = rect.min_y; y <= rect.max_y; ++y) {
            // The blocks are judged against the view once per block row.
            if (boxes && (y == rect.min_y || y % stride == 0))
                boxes->judge_row(frame, render_cache, *ring, y / stride, rect.min_x / stride, rect.max_x / stride);
            // The fine set is asked once per block along the row, and the
            // cells of a block outside it are counted together.
            for (std::size_t x = rect.min_x; x <= rect.max_x;) {
                // The last cell of the block holding x, cut at the rectangle: with stride 4 and x
                // 5 it is 7, giving a run of three cells.
                const std::size_t block_end = std::min((x / stride + 1) * stride - 1, rect.max_x);
                const auto block_cells = static_cast<std::uint32_t>(block_end - x + 1);
                cells = saturating_add(cells, block_cells);
                if (!ring->fine_set.contains(x / stride, y / stride)) {
                    culled = saturating_add(culled, block_cells);
                    // The row loop has no step of its own, so each branch must carry x past the
                    // block or the loop would not end.
                    x = block_end + 1;
                    continue;
                }
                // A block outside the view has all its cells culled by
                // their corners: counted so without bending them.
                if (boxes && boxes->outside(x / stride)) {
                    // Counts just the cells that exist, because a missing one would not have
                    // reached the cull test either.
                    std::uint32_t outside = 0;
                    for (; x <= block_end; ++x)
                        if (render_cache.cell_at(x, y)) ++outside;
                    frame.stats.terrain_quads_culled = saturating_add(frame.stats.terrain_quads_culled, outside);
                    continue;
                }
                for (; x <= block_end; ++x) {
                    const TerrainCachedCell* cached = render_cache.cell_at(x, y);
                    if (!cached) continue;
                    // The band goes by the cell's centre while bending goes by each vertex, so a
                    // solid cell close to the morph start can still have bent vertices.
                    const float d = horizontal_distance(cell_centre(grid, x, y), frame.camera.position);
                    const std::uint8_t band = d >= ring->params.morph_start ? terrain_kind_guard : terrain_kind_solid;
                    // The push keeps the ring pointer itself, so when the frame records, the
                    // context must outlive this call.
                    push_or_record_terrain_cell(triangles, frame,
                                                {cached, ring, x, y, ring->params.ring0_radius, 0.0f, band,
                                                 &ring->params, nullptr});
                }
            }
        }
        add_counts(frame.stats, cells, culled);
        return;
    }

    // A negative radius counts as 0.
    const float footprint = static_cast<float>(std::max(rect.radius, 0)) * cell_mm;
    for (std::size_t y = rect.min_y; y <= rect.max_y; ++y) {
        for (std::size_t x = rect.min_x; x <= rect.max_x; ++x) {
            cells = saturating_add(cells, 1);
            const auto band = terrain_footprint_band(rect, cell_distance(x, rect.center_x), cell_distance(y, rect.center_y));
            if (!band) {
                culled = saturating_add(culled, 1);
                continue;
            }
            // Looked up after the footprint test, so cells outside the octagon cost no cache
            // access.
            const TerrainCachedCell* cached = render_cache.cell_at(x, y);
            if (!cached) continue;
            push_or_record_terrain_cell(triangles, frame,
                                        {cached, nullptr, x, y, footprint, band->fade, band->band, nullptr, nullptr});
        }
    }
    add_counts(frame.stats, cells, culled);
}

// Walks the far cache's blocks within the distant radius, skips those too near the camera, and
// pulls the rest to the ground near the fine footprint. Draws nothing when the world is too small
// for a rectangle or the cache is empty.
void push_distant_visual_terrain_cells(std::vector<ProjectedTriangle>& distant, const TerrainMeshFrame& frame,
                                       const TerrainCellRect& rect, const TerrainFarLodCache& cache,
                                       const TerrainDistantVisualConfig& config, float solid_fraction) {
    const Camera& camera = frame.camera;
    auto outer = terrain_cell_rect_for_radius_mm(frame.world, camera.position.x, camera.position.y, config.radius_mm,
                                                 solid_fraction);
    if (!outer) return;
    const TerrainGrid grid = TerrainGrid::of(frame.world);
    const float cell_mm = grid.cell_mm();
    // The octagon's straight sides lie radius cells out and its diagonal sides outer_radius /
    // sqrt(2), as that limit is on dx + dy. For 10 and 15 the larger is 15 / 1.414, about 10.6
    // cells.
    const float near_r = std::max(static_cast<float>(std::max(rect.radius, 0)),
                                  static_cast<float>(std::max(rect.outer_radius, 0)) / 1.4142135f) *
                         cell_mm;
    const float inner = std::max(config.start_mm, near_r);
    const std::size_t s = std::max<std::size_t>(config.stride_cells, 1);
    const std::size_t nx = cache.blocks_across, ny = cache.blocks_down;
    // Must come before the last block indices, where 0 - 1 would wrap.
    if (nx == 0 || ny == 0) return;
    // Rounded up, then held to the cache: max_x 17 with stride 4 gives 5, or 4 when the cache is
    // five blocks across.
    const std::size_t last_bx = std::min((outer->max_x + s - 1) / s, nx - 1);
    const std::size_t last_by = std::min((outer->max_y + s - 1) / s, ny - 1);
    const float scale = std::max(frame.settings.height_scale, 0.0f);
    // The distance from a block's centre to its corners: four cells of 1000 mm give about 2828 mm.
    const float half_diagonal = static_cast<float>(grid.cell_size_mm) * static_cast<float>(s) * 1.4142135f * 0.5f;

    // The weight is 1 up to near_r and falls to 0 across the overlap, so blocks meet the true
    // ground beside the fine cells and keep their coarse shape farther out. With near_r 10000 and
    // overlap 4000, a point at 11000 has u = 0.25 and a weight of about 0.84.
    auto pull = [&](Vec3& p) {
        const float d = horizontal_distance(p, camera.position);
        float w;
        // With practically no overlap the division is avoided and the weight becomes a step at
        // near_r.
        if (config.overlap_mm <= f32_epsilon) {
            w = d <= near_r ? 1.0f : 0.0f;
        } else {
            const float u = std::clamp((d - near_r) / config.overlap_mm, 0.0f, 1.0f);
            w = std::clamp(1.0f - smoothstep01(u), 0.0f, 1.0f);
        }
        p.z = p.z + w * (scale * frame.world.terrain_height_mm_at(p.x, p.y).first - p.z);
    };

    for (std::size_t by = outer->min_y / s; by <= last_by; ++by) {
        for (std::size_t bx = outer->min_x / s; bx <= last_bx; ++bx) {
            // The block's middle cell stands for the block: block 3 of stride 4 uses cell 14. At
            // the rim it is held to the rectangle's last cell.
            const std::size_t cx = std::min(bx * s + s / 2, outer->max_x);
            const std::size_t cy = std::min(by * s + s / 2, outer->max_y);
            const std::int32_t dx = cell_distance(cx, outer->center_x), dy = cell_distance(cy, outer->center_y);
            if (dx > outer->radius || dy > outer->radius || static_cast<std::int64_t>(dx) + dy > outer->outer_radius)
                continue;
            const float d = horizontal_distance(cell_centre(grid, cx, cy), camera.position);
            // The half diagonal keeps a block whose centre is nearer than inner but whose far
            // corner may reach it, so no gap opens there.
            if (!(inner <= d + half_diagonal)) continue;
            const TerrainCachedCell* cached = cache.block_at(bx, by);
            if (!cached) continue;
            // Copied because the pull depends on the camera, while the cached block is reused.
            TerrainCachedCell block = *cached;
            for (auto& triangle : block.triangles)
                for (Vec3& v : triangle) pull(v);
            // The corners follow the same rule as the vertices, so the two still agree.
            for (Vec3& c : block.corners) pull(c);
            // The block's indices go in as the cell coordinates. These pushes go straight to the
            // distant list, even when the frame records its fine cells.
            push_terrain_cached_cell(distant, frame, block, bx, by, config.radius_mm, 0.0f, terrain_kind_distant, nullptr,
                                     nullptr);
        }
    }
}

}  // namespace zorv_client::view3d
