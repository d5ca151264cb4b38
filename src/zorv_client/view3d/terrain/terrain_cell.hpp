// The terrain's mesh records and grid conventions, shared by the caches,
// the cell meshing and the ring blocks.
//
// The world's terrain grid has width x height height samples; grid vertex
// (i, j) lies at world x = i * cell size - x bias, y = j * cell size - y
// bias. Cell (i, j) spans vertices i..i+1, j..j+1 and has the grid index
// j * width + i into the per-cell planes (two triangle materials and the
// diagonal selector). Materials 121 and 122 are water.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "zorv_client/view3d/raster/vec3.hpp"

namespace zorv_assets {
struct CanonicalWorld;
}

namespace zorv_client::view3d {

inline constexpr std::uint8_t water_material_a = 121;
inline constexpr std::uint8_t water_material_b = 122;
constexpr bool is_water_material(std::uint8_t material) {
    return material == water_material_a || material == water_material_b;
}

// The mesh of one terrain cell or coarse block. Points are (x, y, h) in
// world millimetres, h the drawn (scaled) height.
struct TerrainCachedCell {
    bool valid = false;
    // Grid vertex (i, j) of each triangle vertex.
    std::array<std::array<std::array<std::uint32_t, 2>, 3>, 2> vertex_cells{};
    // (x0, y0), (x1, y0), (x0, y1), (x1, y1).
    std::array<Vec3, 4> corners{};
    std::array<std::uint64_t, 2> triangle_ids{};
    std::array<std::array<Vec3, 3>, 2> triangles{};
    // Brightness factor and water share (0..1) of each triangle vertex.
    std::array<std::array<float, 3>, 2> shades{};
    std::array<std::array<float, 3>, 2> water_weights{};
    // Low byte: material of the first triangle; high byte: of the second.
    std::uint16_t materials = 0;

    std::uint8_t first_material() const { return static_cast<std::uint8_t>(materials & 0xFF); }
    std::uint8_t second_material() const { return static_cast<std::uint8_t>(materials >> 8); }
    friend bool operator==(const TerrainCachedCell&, const TerrainCachedCell&) = default;
};

// A triangle that replaces a cached triangle when drawn (the stitched fans
// of ring-1 blocks): three vertices, their shades and their water weights.
struct TerrainSubTriangle {
    std::array<Vec3, 3> vertices{};
    std::array<float, 3> shades{};
    std::array<float, 3> water_weights{};
    friend bool operator==(const TerrainSubTriangle&, const TerrainSubTriangle&) = default;
};
using TerrainFanTriangle = TerrainSubTriangle;

// A coarse block or fine block, (block x, block y).
struct BlockCoord {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    friend bool operator==(const BlockCoord&, const BlockCoord&) = default;
};

// The grid terms of a world's terrain.
struct TerrainGrid {
    std::uint32_t width = 0;   // samples across
    std::uint32_t height = 0;  // samples down
    std::int32_t cell_size_mm = 0;
    std::int32_t x_bias_mm = 0;
    std::int32_t y_bias_mm = 0;

    static TerrainGrid of(const zorv_assets::CanonicalWorld& world);

    std::size_t cells_across() const { return width == 0 ? 0 : width - 1; }
    std::size_t cells_down() const { return height == 0 ? 0 : height - 1; }
    // The cell size, at least 1 mm.
    float cell_mm() const { return static_cast<float>(cell_size_mm < 1 ? 1 : cell_size_mm); }
    float vertex_x(std::int64_t i) const {
        return static_cast<float>(i * static_cast<std::int64_t>(cell_size_mm) - x_bias_mm);
    }
    float vertex_y(std::int64_t j) const {
        return static_cast<float>(j * static_cast<std::int64_t>(cell_size_mm) - y_bias_mm);
    }
};

// The brightness of a surface point from its height gradient. The relief
// strength is 0, so every finite gradient gives 1.0; the formula is kept so
// that the lighting can be switched on in one place.
float terrain_relief_shade(float dh_dx, float dh_dy);

// smoothstep(u) = u * u * (3 - 2u), for u already in 0..1.
constexpr float smoothstep01(float u) { return u * u * (3.0f - 2.0f * u); }

}  // namespace zorv_client::view3d
