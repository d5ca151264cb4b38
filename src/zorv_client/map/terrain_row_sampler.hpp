// The terrain material under the pixels of a map raster: the same indices
// as `CanonicalWorld::terrain_map_material_index_at` gives for every sample
// point (the same single-precision steps in the same order), with the work
// that depends only on the column done once per raster and the work that
// depends only on the row done once per row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zorv_assets/canonical_world.hpp"

namespace zorv_client::map {

// Where one column of sample points falls in the terrain grid.
struct TerrainColumn {
    static constexpr std::uint32_t outside = 0xFFFFFFFF;
    std::uint32_t cell = outside;  // the cell's column, or `outside`
    float offset = 0.0f;           // position within the cell, mm
    // On the first column of each run of neighbouring columns in one cell:
    // one past the run's last column, and whether the offsets never fall
    // along the run.
    std::size_t run_end = 0;
    bool rising = false;
};

class TerrainRowSampler {
public:
    // Samples the columns x0, x0 + step, ... (`count` of them, each step
    // saturating at the 32-bit limits); `columns` is reused working space.
    TerrainRowSampler(const zorv_assets::CanonicalWorld& world, std::int32_t x0, std::int32_t step, std::size_t count,
                      std::vector<TerrainColumn>& columns);

    // For every column along world row y, writes `colors[index]` for points
    // with a material and `outside` for the others; `out` holds one entry
    // per column.
    void sample_row(std::int32_t y, std::span<const std::uint32_t, 256> colors, std::uint32_t outside,
                    std::span<std::uint32_t> out) const;

private:
    const zorv_assets::CanonicalWorld& world_;
    std::span<const TerrainColumn> columns_;
    bool usable_ = false;  // a grid of at least 2 x 2 samples with both planes
    std::uint64_t width_ = 0;
    std::uint64_t height_ = 0;
    float cell_ = 1.0f;
    float bias_y_ = 0.0f;
    float max_y_ = 0.0f;
};

}  // namespace zorv_client::map
