// A small synthetic world for the terrain tests, scenes and benchmark:
// 65 x 65 height samples of 500 m cells centred on the origin (32 km
// across), a full 256-entry palette, one airfield pad and a lake.
//
//   - the plain: height 0 wherever no feature below lies, material 40
//     (64 in the south-east quadrant, x >= 0 and y < 0);
//   - a ridge to the north: from grid row 44 (y = 6 km) the height rises
//     100 m per row up to 800 m, with up to 40 m of jagging, material 80;
//   - a slope to the east: from grid column 48 (x = 8 km) 30 m per column;
//   - the lake: cells 36..41 x 36..41 (x and y 2 km to 5 km) are water (121,
//     cell (41, 41) has a land second triangle, material 40 on tri_byte_b);
//     with ring blocks of 4 cells, block (9, 9) is all water and blocks
//     (10, 9), (9, 10), (10, 10) are partly water;
//   - the pad: centre (-5 km, -5 km), half extents 750 m x 400 m, 300 m of
//     falloff, over bumps of up to 120 m south-west of (-3 km, -3 km);
//   - palette entry i: red 60 + 7i mod 100, green 90 + 11i mod 110, blue
//     40 + 3i mod 60, except the water entries 121..126 (30 + 8k, 70 + 10k,
//     150 + 12k for k = i - 121) and the sky entries 224..255.
#pragma once

#include "zorv_assets/canonical_world.hpp"

namespace zorv_client::view3d::testing {

inline constexpr std::int32_t terrain_world_cell_mm = 500'000;
inline constexpr std::uint8_t terrain_world_plain_material = 40;
inline constexpr std::uint8_t terrain_world_quadrant_material = 64;
inline constexpr std::uint8_t terrain_world_ridge_material = 80;

zorv_assets::CanonicalWorld synthetic_terrain_world();

// The natural height sample of grid vertex (i, j) of that world.
std::int32_t synthetic_terrain_height_sample(std::uint32_t i, std::uint32_t j);

}  // namespace zorv_client::view3d::testing
