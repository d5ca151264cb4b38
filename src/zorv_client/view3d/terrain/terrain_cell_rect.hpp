// The rectangle of terrain cells within a radius of a world point, with the
// octagonal footprint (and its solid inner octagon) that the fine cells are
// drawn in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "zorv_client/common/environment.hpp"

namespace zorv_assets {
struct CanonicalWorld;
}

namespace zorv_client::view3d {

struct TerrainCellRect {
    std::size_t center_x = 0, center_y = 0;  // the cell holding the point, clamped into the grid
    std::size_t min_x = 0, max_x = 0;        // inclusive
    std::size_t min_y = 0, max_y = 0;
    std::int32_t radius = 0;         // cells
    std::int32_t outer_radius = 0;   // 3 * radius / 2: the octagon's diagonal limit
    std::int32_t solid_radius = 0;
    std::int32_t solid_outer_radius = 0;
    friend bool operator==(const TerrainCellRect&, const TerrainCellRect&) = default;
};

// ZORV_TERRAIN_SOLID_RADIUS_FRACTION: untrimmed float, 0..1, default 0.8.
float terrain_solid_radius_fraction(const Environment& env);

// None for a grid smaller than 2 x 2 samples or a cell size below 1 mm.
std::optional<TerrainCellRect> terrain_cell_rect_for_radius_mm(const zorv_assets::CanonicalWorld& world, float x_mm,
                                                               float y_mm, float radius_mm, float solid_fraction);

}  // namespace zorv_client::view3d
