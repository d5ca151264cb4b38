// The development world's land: a 32 km square of rolling lowland between
// two sides' airfields, a mountain range along the north with its ridges
// and valleys and foothills before it, lower ridges in the south-west and
// the south-east, a plateau in the south-east
// that carries an airfield, two lakes and the rivers that join them. Heights
// come from one integer function of the world position, so a denser grid
// samples the same land; the material planes, the diagonal split of each
// cell and the river polylines follow from the sampled grid.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bundle_generator {

// The land's extent: 32 km from edge to edge, centred on the origin.
inline constexpr std::int32_t world_span_mm = 32'000'000;

// An airfield of the world: where it lies, who holds it and which way its
// runway (along x) is flown off.
struct FieldSite {
    std::string field_id;
    std::string display_name;
    std::string side_id;
    std::int32_t x_mm;
    std::int32_t y_mm;
    std::int32_t takeoff_yaw_degrees;  // 0 = towards +x (east), 180 = towards -x
};

// Every airfield, side_a's first.
const std::vector<FieldSite>& field_sites();

// The airfield pad and runway, from the field centre (the scale contract's
// layout says the same).
inline constexpr std::int32_t field_pad_width_mm = 2'400'000;
inline constexpr std::int32_t field_pad_height_mm = 1'400'000;
inline constexpr std::int32_t runway_length_mm = 1'800'000;
inline constexpr std::int32_t runway_width_mm = 60'000;

// Terrain materials (palette entries; each has four distance variants after
// it, and land materials an alternate five entries on).
namespace material {
inline constexpr std::uint8_t grass = 40;
inline constexpr std::uint8_t hills = 50;
inline constexpr std::uint8_t high_ground = 60;
inline constexpr std::uint8_t summit = 70;
inline constexpr std::uint8_t farmland = 80;
inline constexpr std::uint8_t forest = 90;
inline constexpr std::uint8_t rock = 100;
inline constexpr std::uint8_t airfield = 110;
inline constexpr std::uint8_t lake = 121;
inline constexpr std::uint8_t river = 122;
inline constexpr std::uint8_t runway = 130;
inline constexpr std::uint8_t alternate = 5;
}  // namespace material

struct TerrainGrid {
    std::int32_t samples = 0;  // per side
    std::int32_t cell_mm = 0;
    std::int32_t bias_mm = 0;  // the same along x and y
    std::vector<std::int32_t> heights;  // row by row, x fastest
    std::vector<std::uint8_t> tri_a;
    std::vector<std::uint8_t> tri_b;
    std::vector<std::uint8_t> diagonal;

    std::int32_t world_of(std::int32_t index) const { return index * cell_mm - bias_mm; }
    // The height at a world point, from the samples (the renderer's and the
    // world's interpolation), in whole millimetres.
    std::int32_t height_at(std::int32_t x_mm, std::int32_t y_mm) const;
};

// The grid at `density` samples per 125 m (1: 257 x 257 samples, 2: 513 x
// 513 at 62.5 m, ...).
TerrainGrid make_terrain(std::int32_t density);

struct RiverLine {
    std::int32_t width_mm;
    std::int32_t tier;
    std::vector<std::array<std::int32_t, 3>> points;  // x, y, z (on the grid's surface)
};

std::vector<RiverLine> river_lines(const TerrainGrid& grid);

}  // namespace bundle_generator
