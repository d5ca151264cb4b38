/*
 * Chooses which blocks of terrain cells around the camera are fine, and builds, caches and pushes
 * the coarser blocks of the ring beyond them. TerrainRingFineSet::update picks the fine blocks and
 * reports what changed since its last call. push_terrain_ring1_cells walks the wider ring, skips
 * the fine blocks and builds each other block the first time it is needed. A built block depends
 * on how its four side neighbours are drawn, so the blocks update reports must go through
 * invalidate_block_and_neighbors before the push, or old stitching would stay in use.
 */
#include "zorv_client/view3d/terrain/terrain_ring.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"
#include "zorv_client/view3d/terrain/terrain_cell_rect.hpp"
#include "zorv_client/view3d/terrain/terrain_cell_select.hpp"
#include "zorv_client/view3d/terrain/terrain_stitch.hpp"

namespace zorv_client::view3d {

namespace {

// Cache keys compare floats by their bits, so a NaN setting equals itself and does not force a
// rebuild on every frame. The price is that 0 and -0 count as different.
std::uint32_t ring_bits_of(float value) { return std::bit_cast<std::uint32_t>(value); }

// floor(value) as a signed index, kept well inside the 64-bit range (NaN
// gives 0).
std::int64_t floor_index(double value) {
    if (std::isnan(value)) return 0;
    // The clamp has to come before the cast, because converting a double beyond the 64-bit range
    // is undefined. Infinities end up at the limits.
    return static_cast<std::int64_t>(std::clamp(std::floor(value), -1e15, 1e15));
}

// The centre of block `index` along one axis, in world millimetres.
float block_centre(float block_mm, std::uint64_t index, std::int32_t bias) {
    // The bias shifts grid coordinates to world coordinates. With 8000 mm blocks, index 3 and a
    // bias of 10000, the centre is 24000 + 4000 - 10000 = 18000.
    return block_mm * static_cast<float>(index) + block_mm / 2.0f - static_cast<float>(bias);
}

// Integer division rounds toward zero, so an inexact quotient of operands with opposite signs is
// one too high: -7 / 4 gives -1 and is corrected to -2. ceil_div builds on this, giving -1 for the
// same pair. `b` must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return -floor_div(-a, b); }

// Whether a block is drawn at fine resolution: in the fine set, pinned, or
// partly water.
bool fine_resolution(const TerrainFarLodCache& ring_cache, const TerrainRingFineSet& fine_set, const BlockSet& pinned,
                     const TerrainRingParams& params, std::uint64_t bx, std::uint64_t by) {
    if (fine_set.contains(bx, by) || pinned.contains({bx, by})) return true;
    const float water = ring_cache.water_fraction_at(bx, by);
    // A block whose water fraction reaches the minimum does not count as partly water.
    // build_ring1_block applies the same test to the block it builds, so the two must change
    // together, or neighbours would be stitched to a resolution that is not drawn.
    return water > 0.0f && water < params.water_fraction_min;
}

// Row first, then column. Insertion and lookup in BlockSet both depend on this one order.
bool block_before(const BlockCoord& a, const BlockCoord& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; }

}  // namespace

// Keeps the list sorted and free of duplicates. Blocks arriving row by row, as in
// TerrainRingFineSet::update, land at the end and shift nothing.
void BlockSet::insert(BlockCoord block) {
    const auto at = std::lower_bound(blocks_.begin(), blocks_.end(), block, block_before);
    if (at != blocks_.end() && *at == block) return;
    blocks_.insert(at, block);
    low_ = {std::min(low_.x, block.x), std::min(low_.y, block.y)};
    high_ = {std::max(high_.x, block.x), std::max(high_.y, block.y)};
}

bool BlockSet::contains_within_bounds(BlockCoord block) const {
    return std::binary_search(blocks_.begin(), blocks_.end(), block, block_before);
}

// Returns a reference to a member that the next call overwrites. After a change of world or
// parameters the old set is dropped first, so every chosen block is reported as added and none as
// removed.
const TerrainRingFineSet::Changes& TerrainRingFineSet::update(const zorv_assets::CanonicalWorld& world, const Camera& camera,
                                                       const TerrainRingParams& params) {
    const TerrainWorldKey key = TerrainWorldKey::of(world);
    if (!keyed || key != this->world || params.stride != stride || ring_bits_of(params.ring0_radius) != ring0_radius_bits ||
        ring_bits_of(params.hysteresis_mm) != hysteresis_bits) {
        keyed = true;
        this->world = key;
        stride = params.stride;
        ring0_radius_bits = ring_bits_of(params.ring0_radius);
        hysteresis_bits = ring_bits_of(params.hysteresis_mm);
        blocks.clear();
    }
    const TerrainGrid grid = TerrainGrid::of(world);
    const std::size_t s = std::max<std::size_t>(params.stride, 1);
    // Rounded up so that a partial block at the edge counts: 10 cells with a stride of 4 make (10
    // + 3) / 4 = 3 blocks.
    const std::int64_t nx = static_cast<std::int64_t>((grid.cells_across() + s - 1) / s);
    const std::int64_t ny = static_cast<std::int64_t>((grid.cells_down() + s - 1) / s);
    const float cell = grid.cell_mm();
    const float stride_f = static_cast<float>(params.stride);
    const std::int64_t camera_x = floor_index((camera.position.x + static_cast<float>(grid.x_bias_mm)) / cell / stride_f);
    const std::int64_t camera_y = floor_index((camera.position.y + static_cast<float>(grid.y_bias_mm)) / cell / stride_f);
    // Covers the radius with blocks to spare, since the distance is measured to block centres.
    // With 8000 mm blocks and a 20000 mm radius, 28000 / 8000 = 3.5 rounds up to 4, and one more
    // makes 5.
    const std::int64_t reach =
        floor_index(std::ceil((params.block_mm + params.ring0_radius) / params.block_mm)) + 1;

    BlockSet& next = next_;
    next.clear();
    // Limited to blocks that exist. A camera far outside the world leaves the range empty, and the
    // set with it.
    const std::int64_t y0 = std::max<std::int64_t>(camera_y - reach, 0), y1 = std::min(camera_y + reach, ny - 1);
    const std::int64_t x0 = std::max<std::int64_t>(camera_x - reach, 0), x1 = std::min(camera_x + reach, nx - 1);
    for (std::int64_t by = y0; by <= y1; ++by) {
        for (std::int64_t bx = x0; bx <= x1; ++bx) {
            const BlockCoord block{static_cast<std::uint64_t>(bx), static_cast<std::uint64_t>(by)};
            const float dx = block_centre(params.block_mm, block.x, grid.x_bias_mm) - camera.position.x;
            const float dy = block_centre(params.block_mm, block.y, grid.y_bias_mm) - camera.position.y;
            const float d = std::sqrt(dx * dx + dy * dy);
            // Hysteresis: a block already fine stays until its centre is beyond the radius, while
            // a new one must come closer by the margin. With a radius of 20000 and a margin of
            // 2000, a centre at 19000 mm stays as it was, so small camera movements at the edge do
            // not flip it back and forth.
            const bool keep = blocks.contains(block) ? d <= params.ring0_radius
                                                     : d <= params.ring0_radius - params.hysteresis_mm;
            if (keep) next.insert(block);
        }
    }
    // The comparison must precede the swap, while `blocks` still holds the previous set. The swap
    // then leaves the old storage in next_ for reuse.
    changes_.added.clear();
    changes_.removed.clear();
    for (const BlockCoord& b : next)
        if (!blocks.contains(b)) changes_.added.push_back(b);
    for (const BlockCoord& b : blocks)
        if (!next.contains(b)) changes_.removed.push_back(b);
    blocks.swap(next);
    return changes_;
}

// Null means outside the grid; an empty optional means inside it with no block stored.
std::optional<Ring1Block>* Ring1BlockGrid::slot(BlockCoord block) {
    if (block.x >= across_ || block.y >= down_) return nullptr;
    return &slots_[block.y * across_ + block.x];
}

const Ring1Block* Ring1BlockGrid::find(BlockCoord block) const {
    if (block.x >= across_ || block.y >= down_) return nullptr;
    const std::optional<Ring1Block>& stored = slots_[block.y * across_ + block.x];
    return stored ? &*stored : nullptr;
}

// Grows the grid to reach the block and stores a default one if the slot is empty. Growth changes
// the row length, so each block moves to a new index: going from 4 to 6 across, block (1, 2) moves
// from 9 to 13. Pointers and references obtained earlier are then no longer valid.
Ring1Block& Ring1BlockGrid::operator[](BlockCoord block) {
    if (block.x >= across_ || block.y >= down_) {
        const std::size_t across = std::max<std::size_t>(across_, block.x + 1);
        const std::size_t down = std::max<std::size_t>(down_, block.y + 1);
        std::vector<std::optional<Ring1Block>> grown(across * down);
        for (std::size_t y = 0; y < down_; ++y)
            for (std::size_t x = 0; x < across_; ++x) grown[y * across + x] = std::move(slots_[y * across_ + x]);
        slots_ = std::move(grown);
        across_ = across;
        down_ = down;
    }
    std::optional<Ring1Block>& stored = *slot(block);
    if (!stored) {
        stored.emplace();
        ++count_;
    }
    return *stored;
}

// Does nothing for a block outside the grid or not stored, which keeps count_ equal to the number
// of filled slots.
void Ring1BlockGrid::erase(BlockCoord block) {
    std::optional<Ring1Block>* stored = slot(block);
    if (!stored || !*stored) return;
    stored->reset();
    --count_;
}

void Ring1BlockGrid::clear(std::size_t across, std::size_t down) {
    // Emptied before resizing, because resize alone would keep old blocks and they would be read
    // under the new row length.
    slots_.clear();
    slots_.resize(across * down);
    across_ = across;
    down_ = down;
    count_ = 0;
}

// Listed row by row, the same order that BlockSet keeps.
std::vector<BlockCoord> Ring1BlockGrid::coordinates() const {
    std::vector<BlockCoord> stored;
    for (std::size_t y = 0; y < down_; ++y)
        for (std::size_t x = 0; x < across_; ++x)
            if (slots_[y * across_ + x]) stored.push_back({x, y});
    return stored;
}

// The side neighbours go as well, since their stitching depends on whether this block is fine.
// Diagonal neighbours can stay: build_ring1_block looks only across the four sides.
void TerrainRing1BuiltCache::invalidate_block_and_neighbors(std::uint64_t x, std::uint64_t y) {
    const std::int64_t sx = static_cast<std::int64_t>(x), sy = static_cast<std::int64_t>(y);
    const std::int64_t around[5][2] = {{sx, sy}, {sx - 1, sy}, {sx + 1, sy}, {sx, sy - 1}, {sx, sy + 1}};
    for (const auto& c : around) {
        if (c[0] < 0 || c[1] < 0) continue;
        blocks.erase({static_cast<std::uint64_t>(c[0]), static_cast<std::uint64_t>(c[1])});
    }
}

// Collects the blocks touched by the flattening plans, each taken as a rectangle widened by its
// falloff. Plans without a positive extent on both axes pin nothing, and a negative falloff counts
// as zero.
void find_pinned_blocks(const zorv_assets::CanonicalWorld& world, std::size_t stride, BlockSet& pinned) {
    pinned.clear();
    const TerrainGrid grid = TerrainGrid::of(world);
    if (grid.width < 2 || grid.height < 2 || grid.cell_size_mm < 1) return;
    const std::int64_t cell = grid.cell_size_mm;
    // A row of `width` grid points bounds width - 1 cells, so the last cell index is width - 2.
    const std::int64_t last_column = static_cast<std::int64_t>(grid.width) - 2;
    const std::int64_t last_row = static_cast<std::int64_t>(grid.height) - 2;
    const std::uint64_t s = std::max<std::size_t>(stride, 1);
    for (const auto& pad : world.field_flattening_plans) {
        if (pad.half_extent_x_mm <= 0 || pad.half_extent_y_mm <= 0) continue;
        const std::int64_t margin = std::max(pad.falloff_mm, 0);
        const std::int64_t cx = static_cast<std::int64_t>(pad.center_x_mm) + grid.x_bias_mm;
        const std::int64_t cy = static_cast<std::int64_t>(pad.center_y_mm) + grid.y_bias_mm;
        // Both ends round outward. With 1000 mm cells, a centre at 5500, a half extent of 1200 and
        // a margin of 500, the span 3800 to 7200 becomes cells 3 to 8, which at a stride of 4 are
        // blocks 0 to 2.
        std::int64_t first_x = floor_div(cx - pad.half_extent_x_mm - margin, cell);
        std::int64_t last_x = ceil_div(cx + pad.half_extent_x_mm + margin, cell);
        std::int64_t first_y = floor_div(cy - pad.half_extent_y_mm - margin, cell);
        std::int64_t last_y = ceil_div(cy + pad.half_extent_y_mm + margin, cell);
        // Has to be tested before the clamp, which would otherwise pull a plan lying wholly
        // outside the grid onto its border blocks.
        if (first_x > last_column || first_y > last_row || last_x < 0 || last_y < 0) continue;
        first_x = std::clamp<std::int64_t>(first_x, 0, last_column);
        last_x = std::clamp<std::int64_t>(last_x, 0, last_column);
        first_y = std::clamp<std::int64_t>(first_y, 0, last_row);
        last_y = std::clamp<std::int64_t>(last_y, 0, last_row);
        for (std::uint64_t by = static_cast<std::uint64_t>(first_y) / s; by <= static_cast<std::uint64_t>(last_y) / s; ++by)
            for (std::uint64_t bx = static_cast<std::uint64_t>(first_x) / s; bx <= static_cast<std::uint64_t>(last_x) / s; ++bx)
                pinned.insert({bx, by});
    }
}

// Gives the block one of four forms: empty, fine cells laid on the coarse surface, the plain
// coarse block, or the coarse block with fans toward finer neighbours. The fine set and the pinned
// blocks must already be those of the current frame, because the neighbours are judged by them.
Ring1Block build_ring1_block(const TerrainMeshFrame& frame, const TerrainFarLodCache& ring_cache,
                             const TerrainRenderCache& render_cache, const TerrainRingParams& params,
                             const TerrainRingFineSet& fine_set, const BlockSet& pinned, std::uint64_t bx,
                             std::uint64_t by) {
    const zorv_assets::CanonicalWorld& world = frame.world;
    const float scale = frame.settings.height_scale;
    const std::uint64_t s = std::max<std::size_t>(params.stride, 1);
    const bool in_range = bx < ring_cache.blocks_across && by < ring_cache.blocks_down;
    const bool is_pinned = pinned.contains({bx, by});
    const float water = ring_cache.water_fraction_at(bx, by);
    const bool partly_water = water > 0.0f && water < params.water_fraction_min;
    const TerrainCachedCell* coarse = ring_cache.block_at(bx, by);

    auto fine_cells = [&](Ring1Detailed& detailed) {
        for (std::uint64_t j = by * s; j < (by + 1) * s; ++j) {
            for (std::uint64_t i = bx * s; i < (bx + 1) * s; ++i) {
                const TerrainCachedCell* cell = render_cache.cell_at(i, j);
                // Cells missing from the render cache are left out, so a block at the edge of the
                // world can hold fewer than s * s cells.
                if (!cell) continue;
                Ring1DetailedCell laid{i, j, *cell};
                for (int t = 0; t < 2; ++t) {
                    for (int v = 0; v < 3; ++v) {
                        Vec3& p = laid.cell.triangles[t][v];
                        // The fine cell supplies only the horizontal layout. Height and shade are
                        // taken from the coarse surface, so the block lies on the same surface as
                        // the coarse blocks beside it.
                        p.z = ring_cache.coarse_surface_height_mm(world, scale, p.x, p.y);
                        laid.cell.shades[t][v] = ring_cache.coarse_shade_at(world, p.x, p.y);
                    }
                }
                for (Vec3& c : laid.cell.corners) c.z = ring_cache.coarse_surface_height_mm(world, scale, c.x, c.y);
                detailed.cells.push_back(laid);
            }
        }
    };

    if (!in_range) {
        if (!is_pinned) return Ring1Empty{};
        Ring1Detailed detailed;
        fine_cells(detailed);
        return detailed;
    }
    // Tested before the check for a missing coarse block, so that a pinned block still gets its
    // fine cells without one. It then has no corners, and the push cannot cull it as a whole.
    if (is_pinned || partly_water) {
        Ring1Detailed detailed;
        if (coarse) detailed.corners = coarse->corners;
        fine_cells(detailed);
        return detailed;
    }
    if (!coarse) return Ring1Empty{};

    TerrainBlockStitch stitch{ring_cache, static_cast<std::int64_t>(bx * s), static_cast<std::int64_t>(by * s), s, {}};
    const std::int64_t x = static_cast<std::int64_t>(bx), y = static_cast<std::int64_t>(by);
    // Sides run toward lower y, higher x, higher y and lower x. The same index goes into
    // stitch.sides, so this order must agree with the stitching code.
    const std::int64_t neighbours[4][2] = {{x, y - 1}, {x + 1, y}, {x, y + 1}, {x - 1, y}};
    bool any = false;
    for (int side = 0; side < 4; ++side) {
        const std::int64_t nx = neighbours[side][0], ny = neighbours[side][1];
        // A side at the edge of the grid has no neighbour and stays unmarked, so nothing is
        // stitched there.
        if (nx < 0 || ny < 0 || static_cast<std::uint64_t>(nx) >= ring_cache.blocks_across ||
            static_cast<std::uint64_t>(ny) >= ring_cache.blocks_down)
            continue;
        stitch.sides[side] = fine_resolution(ring_cache, fine_set, pinned, params, static_cast<std::uint64_t>(nx),
                                             static_cast<std::uint64_t>(ny));
        any = any || stitch.sides[side];
    }
    if (!any) return Ring1Coarse{*coarse};
    TerrainSubTriangles fans = terrain_ring_stitched_fan_pair(world, scale, stitch, *coarse);
    // Without any fan triangles the block falls back to its plain coarse form.
    if (fans[0].empty() && fans[1].empty()) return Ring1Coarse{*coarse};
    return Ring1Stitched{*coarse, stitch.sides, std::move(fans)};
}

void push_terrain_ring1_cells(std::vector<ProjectedTriangle>& triangles, const TerrainMeshFrame& frame,
                              const TerrainFarLodCache& ring_cache, const TerrainRenderCache& render_cache,
                              TerrainRing1BuiltCache& built, const TerrainRingParams& params,
                              const TerrainRingFineSet& fine_set, float solid_fraction) {
    const zorv_assets::CanonicalWorld& world = frame.world;
    const Camera& camera = frame.camera;
    auto rect = terrain_cell_rect_for_radius_mm(world, camera.position.x, camera.position.y, params.ring1_radius,
                                                solid_fraction);
    if (!rect) return;
    const TerrainGrid grid = TerrainGrid::of(world);
    const std::size_t s = std::max<std::size_t>(params.stride, 1);
    const float block_mm = static_cast<float>(s) * grid.cell_mm();

    // Refreshed before any block is built, because the building below reads it for the block and
    // its neighbours.
    find_pinned_blocks(world, s, built.pinned);

    const TerrainWorldKey key = TerrainWorldKey::of(world);
    // A change in any of these values drops every built block and fits the grid to the ring cache.
    // Changes in the fine set are not part of the key, so they must have been invalidated block by
    // block before this call.
    if (!built.keyed || built.world != key || built.stride != s || built.ring0_radius_bits != ring_bits_of(params.ring0_radius) ||
        built.hysteresis_bits != ring_bits_of(params.hysteresis_mm) || built.ring1_rebuilds != ring_cache.rebuilds ||
        built.water_fraction_min_bits != ring_bits_of(params.water_fraction_min)) {
        built.keyed = true;
        built.world = key;
        built.stride = s;
        built.ring0_radius_bits = ring_bits_of(params.ring0_radius);
        built.hysteresis_bits = ring_bits_of(params.hysteresis_mm);
        built.ring1_rebuilds = ring_cache.rebuilds;
        built.water_fraction_min_bits = ring_bits_of(params.water_fraction_min);
        built.blocks.clear(ring_cache.blocks_across, ring_cache.blocks_down);
    }

    std::uint32_t pinned_cells = 0, stitched = 0, builds = 0;
    // The rectangle is in cells and is divided down to blocks. Signed arithmetic matters here: a
    // ring cache without blocks gives a last row of -1, and the loop does not run.
    const std::int64_t last_row = std::min<std::int64_t>(static_cast<std::int64_t>(rect->max_y / s),
                                                         static_cast<std::int64_t>(ring_cache.blocks_down) - 1);
    const std::int64_t last_column = std::min<std::int64_t>(static_cast<std::int64_t>(rect->max_x / s),
                                                            static_cast<std::int64_t>(ring_cache.blocks_across) - 1);
    for (std::int64_t y = static_cast<std::int64_t>(rect->min_y / s); y <= last_row; ++y) {
        for (std::int64_t x = static_cast<std::int64_t>(rect->min_x / s); x <= last_column; ++x) {
            const std::uint64_t bx = static_cast<std::uint64_t>(x), by = static_cast<std::uint64_t>(y);
            if (fine_set.contains(bx, by)) continue;
            const float dx = block_centre(block_mm, bx, grid.x_bias_mm) - camera.position.x;
            const float dy = block_centre(block_mm, by, grid.y_bias_mm) - camera.position.y;
            // The rectangle reaches past the circle at its corners; blocks centred beyond the
            // radius are skipped before anything is built for them.
            if (std::sqrt(dx * dx + dy * dy) > params.ring1_radius) continue;

            const Ring1Block* found = built.blocks.find({bx, by});
            if (!found) {
                // The reference stays valid for the rest of this pass of the loop, as nothing else
                // is added to the grid until the next block.
                Ring1Block& made = built.blocks[{bx, by}];
                made = build_ring1_block(frame, ring_cache, render_cache, params, fine_set, built.pinned, bx, by);
                found = &made;
                builds = saturating_add(builds, 1);
            }
            const float radius = params.ring1_radius;
            if (const auto* coarse = std::get_if<Ring1Coarse>(found)) {
                push_or_record_terrain_cell(triangles, frame,
                                            {&coarse->block, nullptr, bx, by, radius, 0.0f, terrain_kind_ring1, &params,
                                             nullptr});
            } else if (const auto* st = std::get_if<Ring1Stitched>(found)) {
                push_or_record_terrain_cell(triangles, frame,
                                            {&st->block, nullptr, bx, by, radius, 0.0f, terrain_kind_ring1, &params,
                                             &st->fans});
                stitched = saturating_add(stitched, 1);
            } else if (const auto* detailed = std::get_if<Ring1Detailed>(found)) {
                // Where the coarse corners are known, one test can reject the whole block before
                // its cells are visited.
                if (detailed->corners && terrain_cell_culled(frame, *detailed->corners)) continue;
                for (const Ring1DetailedCell& cell : detailed->cells) {
                    push_or_record_terrain_cell(triangles, frame,
                                                {&cell.cell, nullptr, cell.cell_x, cell.cell_y, radius, 0.0f,
                                                 terrain_kind_ring1, &params, nullptr});
                    // Cells of partly water blocks are counted here as well, since they take the
                    // same detailed form as pinned ones.
                    pinned_cells = saturating_add(pinned_cells, 1);
                }
            }
        }
    }
    // The counts are gathered locally and added once after the walk; the additions stop at the
    // largest value instead of wrapping round.
    RenderStats& stats = frame.stats;
    stats.terrain_ring1_pinned_cells = saturating_add(stats.terrain_ring1_pinned_cells, pinned_cells);
    stats.ring_stitched_quads = saturating_add(stats.ring_stitched_quads, stitched);
    stats.ring1_block_builds = saturating_add(stats.ring1_block_builds, builds);
}

}  // namespace zorv_client::view3d
