// Which terrain cells and coarse blocks a frame draws, and how: the fine
// cells of the visible rectangle (an octagonal footprint in three bands, or
// the fine ring-0 blocks bent toward the ring-1 surface at their outer
// edge), and the distant coarse blocks beyond the footprint, pulled to the
// true ground across an overlap band.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "zorv_client/common/environment.hpp"
#include "zorv_client/view3d/terrain/terrain_caches.hpp"
#include "zorv_client/view3d/terrain/terrain_cell_mesh.hpp"
#include "zorv_client/view3d/terrain/terrain_cell_rect.hpp"
#include "zorv_client/view3d/terrain/terrain_ring.hpp"

namespace zorv_client::view3d {

struct TerrainRingContext;

// The box around each fine block's cells as they may be bent toward the
// ring-1 surface: the extent of their corners across, and from the lowest
// to the highest of the corners' own heights and the surface's under them.
// A block wholly outside the view by its box has every cell culled by its
// corners, so the cells' bending and culling can be skipped together. The
// boxes are kept while the render cache, the ring cache and the height
// scale they were worked out from stay the same.
struct TerrainFineBlockBox {
    float x_low = 0, x_high = 0, y_low = 0, y_high = 0, z_low = 0, z_high = 0;
    // Whether the box may be judged: the block has cells, all finite.
    bool usable = false;
};

class TerrainFineBlockBoxes {
public:
    // Judges the blocks first_bx..=last_bx of block row `by` against the
    // frame's view once, for the cell rows of that block row to ask
    // outside(); a block not in the fine set is not judged (never outside).
    void judge_row(const TerrainMeshFrame& frame, const TerrainRenderCache& render_cache,
                   const TerrainRingContext& ring, std::uint64_t by, std::uint64_t first_bx, std::uint64_t last_bx);
    // Whether block bx of the row last judged lies outside the view by its
    // box.
    bool outside(std::uint64_t bx) const { return row_outside_[bx - row_first_bx_] != 0; }
    // Drops the box of a block that left the fine set.
    void forget(std::uint64_t bx, std::uint64_t by) { boxes_.erase(id_of(bx, by)); }
    std::size_t size() const { return boxes_.size(); }

private:
    struct Key {
        std::uint64_t render_rebuilds = 0, ring_rebuilds = 0;
        std::uint32_t height_scale_bits = 0;
        std::size_t stride = 0;
        const void* render_cache = nullptr;
        const void* ring_cache = nullptr;
        const void* coarse_under = nullptr;
        friend bool operator==(const Key&, const Key&) = default;
    };
    // The box of fine block (bx, by) of the ring's stride, worked out when
    // first asked.
    const TerrainFineBlockBox& box(const TerrainRenderCache& render_cache, const TerrainRingContext& ring,
                                   const zorv_assets::CanonicalWorld& world, float height_scale, std::uint64_t bx,
                                   std::uint64_t by);
    // Block coordinates are below 2^32: the grid's sizes are 32-bit.
    static std::uint64_t id_of(std::uint64_t bx, std::uint64_t by) { return by << 32 | (bx & 0xFFFFFFFFu); }
    Key key_;
    std::unordered_map<std::uint64_t, TerrainFineBlockBox> boxes_;
    // The last row's judgements, from block row_first_bx_ on.
    std::vector<std::uint8_t> row_outside_;
    std::uint64_t row_first_bx_ = 0;
};

// The ring path's caches and parameters for the fine cells.
struct TerrainRingContext {
    const TerrainFarLodCache& ring_cache;
    const TerrainRingFineSet& fine_set;
    const TerrainRingParams& params;
    // The ring cache's surface under the grid vertices, when worked out.
    const TerrainCoarseUnderVertices* coarse_under = nullptr;
    // The fine blocks' boxes, when kept: blocks outside the view by them are
    // counted as culled without their cells being bent.
    TerrainFineBlockBoxes* block_boxes = nullptr;
};

// Whether a box lies wholly outside one plane of the frame's view with room
// to spare for the rounding of the corner tests: then every cell corner
// inside the box is outside that plane by terrain_cell_culled's test too.
bool terrain_box_outside_view(const TerrainMeshFrame& frame, const TerrainFineBlockBox& box);

// One push of a cached cell or block, as push_terrain_cached_cell takes it;
// a fine cell of the ring path is bent toward the ring-1 surface first. The
// cell, the ring and the sub-triangles belong to the caches of the frame.
struct TerrainCellPush {
    const TerrainCachedCell* cell = nullptr;
    const TerrainRingContext* morph = nullptr;  // the ring toward which to bend it, if any
    std::uint64_t cell_x = 0, cell_y = 0;
    float footprint_radius_mm = 0, edge_fade = 0;
    std::uint8_t kind = 0;
    const TerrainRingParams* ring_params = nullptr;
    const TerrainSubTriangles* sub_triangles = nullptr;
};

// Pushes it now.
void push_terrain_cell(std::vector<ProjectedTriangle>& triangles, const TerrainMeshFrame& frame,
                       const TerrainCellPush& push);
// Lists it when the frame records its pushes, else pushes it now.
void push_or_record_terrain_cell(std::vector<ProjectedTriangle>& triangles, const TerrainMeshFrame& frame,
                                 const TerrainCellPush& push);

// The distant coarse ring of the single-rectangle terrain.
struct TerrainDistantVisualConfig {
    std::size_t stride_cells = 4;     // ZORV_TERRAIN_DISTANT_VISUAL_STRIDE_CELLS, 2..16
    std::size_t filter_radius = 2;    // ..._FILTER_RADIUS_CELLS, at most 16, default stride / 2
    std::size_t envelope_radius = 4;  // ..._ENVELOPE_RADIUS_CELLS, at most 16, default stride
    float radius_mm = 7'200'000.0f;   // ..._RADIUS_MM, 2.88e6..2e7
    float start_mm = 1'800'000.0f;    // ..._START_MM, 0..2e7
    float overlap_mm = 1'200'000.0f;  // ..._OVERLAP_MM, 0..1e7
    bool enabled = false;             // ZORV_TERRAIN_DISTANT_VISUAL

    static TerrainDistantVisualConfig from_env(const Environment& env);
};

// A cell's band and edge fade in the rectangle's octagonal footprint, or
// none when the cell lies outside it; dx, dy are the cell's distances (in
// cells) from the centre cell.
struct FootprintBand {
    std::uint8_t band = 0;
    float fade = 0;
    friend bool operator==(const FootprintBand&, const FootprintBand&) = default;
};
std::optional<FootprintBand> terrain_footprint_band(const TerrainCellRect& rect, std::int32_t dx, std::int32_t dy);

// The fine cells of `rect`. Without a ring context: every cell inside the
// footprint with its band and edge fade. With one: the cells of fine
// blocks, morphed toward the ring-1 surface, without fades.
void push_visible_terrain_cells(std::vector<ProjectedTriangle>& triangles, const TerrainMeshFrame& frame,
                                const TerrainCellRect& rect, const TerrainRenderCache& render_cache,
                                const TerrainRingContext* ring);

// The distant blocks between the visible rectangle and the distant radius.
void push_distant_visual_terrain_cells(std::vector<ProjectedTriangle>& distant, const TerrainMeshFrame& frame,
                                       const TerrainCellRect& rect, const TerrainFarLodCache& distant_cache,
                                       const TerrainDistantVisualConfig& config, float solid_fraction);

// A fine cell bent toward the ring-1 surface: vertices from the morph start
// on, fully on it from the inner radius.
TerrainCachedCell morph_toward_ring1(const TerrainCachedCell& cell, const TerrainMeshFrame& frame,
                                     const TerrainRingContext& ring);

}  // namespace zorv_client::view3d
