// The terrain meshes kept between frames: one mesh per terrain cell
// (TerrainRenderCache) and coarse block meshes with a coarse height grid
// (TerrainFarLodCache). Each rebuilds only when its key changes, so an
// unchanged world costs a key comparison per frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "zorv_client/view3d/terrain/terrain_cell.hpp"

namespace zorv_client::view3d {

// Which world a cache was built from: the object and its height storage,
// so that a world replaced in the same place is noticed.
struct TerrainWorldKey {
    const void* world = nullptr;
    const void* heights = nullptr;
    std::size_t height_count = 0;

    static TerrainWorldKey of(const zorv_assets::CanonicalWorld& world);
    friend bool operator==(const TerrainWorldKey&, const TerrainWorldKey&) = default;
};

// The scaled heights of every grid vertex, row by row: max(scale, 0) times
// the world's terrain height at the vertex.
std::vector<float> scaled_grid_heights(const zorv_assets::CanonicalWorld& world, float height_scale);

struct TerrainRenderCache {
    // One entry per cell, row by row (index j * cells_across + i); an
    // entry is invalid where a material plane does not reach the cell.
    std::vector<TerrainCachedCell> cells;
    std::size_t cells_across = 0;
    std::size_t cells_down = 0;
    TerrainWorldKey world;
    std::uint32_t height_scale_bits = 0;
    bool built = false;
    std::uint64_t rebuilds = 0;

    // Brings the cache up to date for the world and the height scale.
    void rebuild_if_needed(const zorv_assets::CanonicalWorld& world, float height_scale);
    // The cell at (i, j), or null outside the cache or when it is invalid.
    const TerrainCachedCell* cell_at(std::size_t i, std::size_t j) const;
};

struct TerrainFarLodCache {
    std::vector<TerrainCachedCell> blocks;  // row by row
    std::vector<float> block_water_fractions;
    // (blocks across + 1) x (blocks down + 1) coarse vertex values.
    std::vector<float> coarse_heights;
    std::vector<float> coarse_shades;

    TerrainWorldKey world;
    std::uint32_t height_scale_bits = 0;
    std::size_t stride_cells = 0;
    std::size_t mean_radius = 0;
    std::size_t peak_radius = 0;
    bool use_peak = false;
    std::uint32_t water_fraction_min_bits = 0;
    std::size_t blocks_across = 0;
    std::size_t blocks_down = 0;
    bool built = false;
    std::uint64_t rebuilds = 0;

    // Brings the cache up to date: blocks of `stride_cells` cells whose
    // corners take the mean height over a window of `mean_radius` grid
    // vertices (with `use_peak`, at least the peak over `peak_radius`); with
    // the water rule a block of at least `water_fraction_min` water is drawn
    // as water and one below it as land.
    void rebuild_if_needed(const zorv_assets::CanonicalWorld& world, float height_scale, std::size_t stride_cells,
                           std::size_t mean_radius, std::size_t peak_radius, bool use_peak, bool use_water_rule,
                           float water_fraction_min);

    struct LocalCoords {
        std::size_t block_x = 0;
        std::size_t block_y = 0;
        float fraction_x = 0;
        float fraction_y = 0;
    };
    // The coarse cell holding world (x, y), clamped into the grid, and the
    // point's fractional position in it.
    LocalCoords coarse_block_local_coords(const zorv_assets::CanonicalWorld& world, float x, float y) const;
    // The coarse surface height at world (x, y): the coarse cell split on
    // its diagonal; without a usable grid the scaled world height.
    float coarse_surface_height_mm(const zorv_assets::CanonicalWorld& world, float height_scale, float x,
                                   float y) const;
    // The coarse shade at world (x, y) interpolated as the heights are;
    // 1 without a usable grid.
    float coarse_shade_at(const zorv_assets::CanonicalWorld& world, float x, float y) const;
    // Both of the above at once, the point located in the coarse grid once.
    std::pair<float, float> coarse_height_and_shade(const zorv_assets::CanonicalWorld& world, float height_scale, float x,
                                                    float y) const;
    // Whether the coarse grid (of heights, of shades) matches the block
    // counts.
    bool has_coarse_grid() const;
    bool has_coarse_shades() const;
    // The block at (bx, by), or null outside the grid or when invalid.
    const TerrainCachedCell* block_at(std::size_t bx, std::size_t by) const;
    float water_fraction_at(std::size_t bx, std::size_t by) const;
};

// A coarse cache's surface (coarse_height_and_shade) under every grid
// vertex of the world, worked out once for the cache: the fine cells bent
// toward the ring-1 surface read their corners' here instead of locating
// them in the coarse grid every frame.
struct TerrainCoarseUnderVertices {
    std::vector<std::pair<float, float>> values;  // height and shade, row by row
    std::size_t across = 0;
    std::size_t down = 0;
    TerrainGrid grid;
    float inverse_cell_mm = 0;
    TerrainWorldKey world;
    std::uint32_t height_scale_bits = 0;
    const TerrainFarLodCache* coarse = nullptr;
    std::uint64_t coarse_rebuilds = 0;
    bool built = false;

    // Brings the values up to date for the world, the height scale and the
    // coarse cache (after that cache's own rebuild_if_needed).
    void rebuild_if_needed(const zorv_assets::CanonicalWorld& world, float height_scale,
                           const TerrainFarLodCache& coarse);
    // The value under world (x, y) when that is exactly a grid vertex, else
    // null.
    const std::pair<float, float>* at_vertex(float x, float y) const;
};

}  // namespace zorv_client::view3d
