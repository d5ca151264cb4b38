// Crack-free seams between coarse ring-1 blocks and fine terrain: a coarse
// triangle with an edge on a side that touches fine terrain is redrawn as a
// fan around its centroid whose outline passes through every grid vertex of
// that side, at the coarse surface height there, so the fine cells' edges
// meet it exactly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "zorv_client/view3d/terrain/terrain_caches.hpp"
#include "zorv_client/view3d/terrain/terrain_cell.hpp"

namespace zorv_client::view3d {

// A block and the sides of it to stitch. Sides, with their corners and grid
// vertices (k = 0..n): 0 corner 0 -> 1, (ox + k, oy); 1 corner 1 -> 3,
// (ox + n, oy + k); 2 corner 2 -> 3, (ox + k, oy + n); 3 corner 0 -> 2,
// (ox, oy + k). Sides 0..3 face lower y, higher x, higher y, lower x.
struct TerrainBlockStitch {
    const TerrainFarLodCache& cache;
    std::int64_t origin_x = 0;  // grid vertex of corner 0
    std::int64_t origin_y = 0;
    std::size_t cells = 0;      // the block's edge in cells
    std::array<bool, 4> sides{};
};

// Triangle `triangle` (0 or 1) of `block` as a fan whose outline carries
// the grid vertices of the stitched sides it lies on; none when none of its
// edges lies on a stitched side.
std::optional<std::vector<TerrainFanTriangle>> terrain_ring_stitched_fan(const zorv_assets::CanonicalWorld& world,
                                                                         float height_scale,
                                                                         const TerrainBlockStitch& stitch,
                                                                         const TerrainCachedCell& block, int triangle);

// Both triangles of a block; a triangle left unstitched gives an empty list.
std::array<std::vector<TerrainFanTriangle>, 2> terrain_ring_stitched_fan_pair(const zorv_assets::CanonicalWorld& world,
                                                                              float height_scale,
                                                                              const TerrainBlockStitch& stitch,
                                                                              const TerrainCachedCell& block);

}  // namespace zorv_client::view3d
