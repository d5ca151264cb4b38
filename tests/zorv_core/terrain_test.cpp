#include "zorv_core/terrain.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace zorv_core {
namespace {

WorldTerrain grid(std::uint32_t width, std::uint32_t height, std::int32_t cell, std::vector<std::int32_t> samples) {
    WorldTerrain t;
    t.width = width;
    t.height = height;
    t.cell_size_mm = cell;
    t.height_samples = std::move(samples);
    return t;
}

TEST(Terrain, DefaultIsFlatEverywhere) {
    const WorldTerrain t;
    for (std::int32_t x : {kI32Min, -1, 0, 1, 12'345, kI32Max}) {
        for (std::int32_t y : {kI32Min, 0, kI32Max}) EXPECT_EQ(t.height_mm_at(x, y), 0);
    }
}

TEST(Terrain, DegenerateGridsGiveZero) {
    WorldTerrain no_width = grid(0, 3, 10, {1, 2, 3});
    EXPECT_EQ(no_width.height_mm_at(5, 5), 0);
    WorldTerrain small_cell = grid(2, 2, 0, {9, 9, 9, 9});
    EXPECT_EQ(small_cell.height_mm_at(0, 0), 0);
    WorldTerrain empty_line = grid(3, 1, 10, {});
    EXPECT_EQ(empty_line.height_mm_at(5, 0), 0);
    WorldTerrain short_grid = grid(2, 2, 10, {9, 9, 9});
    EXPECT_EQ(short_grid.height_mm_at(5, 5), 0);
}

TEST(Terrain, SingleRowInterpolatesAndHoldsItsEnds) {
    const WorldTerrain one = grid(1, 1, 1, {500});
    EXPECT_EQ(one.height_mm_at(-99'999, 7), 500);
    EXPECT_EQ(one.height_mm_at(kI32Max, kI32Min), 500);

    const WorldTerrain row = grid(3, 1, 10, {0, 100, 200});
    struct Case {
        std::int32_t x, height;
    } cases[] = {{5, 50}, {1'000, 200}, {-30, 0}, {0, 0}, {10, 100}, {15, 150}, {20, 200}};
    for (const Case& c : cases) {
        for (std::int32_t y : {-1'000, 0, 3, 99'999}) EXPECT_EQ(row.height_mm_at(c.x, y), c.height) << c.x << "," << y;
    }
    const WorldTerrain column = grid(1, 3, 10, {0, 100, 200});
    EXPECT_EQ(column.height_mm_at(77, 5), 50);
    EXPECT_EQ(column.height_mm_at(77, 25), 200);
}

TEST(Terrain, RoundsHalvesAwayFromZero) {
    EXPECT_EQ(grid(2, 1, 2, {0, 5}).height_mm_at(1, 0), 3);     // 2.5
    EXPECT_EQ(grid(2, 1, 2, {0, -5}).height_mm_at(1, 0), -3);   // -2.5
    EXPECT_EQ(grid(2, 1, 4, {0, 5}).height_mm_at(1, 0), 1);     // 1.25
    EXPECT_EQ(grid(2, 1, 4, {0, -7}).height_mm_at(1, 0), -2);   // -1.75
    EXPECT_EQ(grid(1, 1, 1, {kI32Max}).height_mm_at(0, 0), kI32Max);  // saturates
    EXPECT_EQ(grid(1, 1, 1, {kI32Min}).height_mm_at(0, 0), kI32Min);
}

TEST(Terrain, RegularGridBoundsAndTriangles) {
    // h00 = 0, h10 = 100, h01 = 200, h11 = 400: not a plane, so each
    // triangle gives its own values.
    WorldTerrain t = grid(2, 2, 1'000, {0, 100, 200, 400});
    EXPECT_EQ(t.height_mm_at(-1, 500), 0);
    EXPECT_EQ(t.height_mm_at(500, 1'001), 0);
    EXPECT_EQ(t.height_mm_at(1'001, 0), 0);
    EXPECT_EQ(t.height_mm_at(1'000, 0), 100);  // the far edge lies in the cell
    EXPECT_EQ(t.height_mm_at(1'000, 1'000), 400);
    EXPECT_EQ(t.height_mm_at(0, 1'000), 200);
    EXPECT_EQ(t.height_mm_at(700, 300), 160);  // triangle h00, h10, h11
    EXPECT_EQ(t.height_mm_at(300, 700), 200);  // triangle h00, h01, h11
    EXPECT_EQ(t.height_mm_at(500, 500), 200);

    t.diagonal_selector = {1};
    EXPECT_EQ(t.height_mm_at(300, 300), 90);   // triangle h00, h10, h01
    EXPECT_EQ(t.height_mm_at(700, 700), 250);  // triangle h01, h11, h10
    EXPECT_EQ(t.height_mm_at(400, 600), 160);  // lx + ly = s stays in the first

    // The bias moves the grid under the world.
    t.diagonal_selector.clear();
    t.world_x_bias_mm = 1'000;
    EXPECT_EQ(t.height_mm_at(0, 0), 100);
    EXPECT_EQ(t.height_mm_at(-1'000, 0), 0);
}

TEST(Terrain, NaturalSamplerHandlesNaN) {
    const WorldTerrain t = grid(2, 2, 1'000, {0, 100, 200, 400});
    EXPECT_EQ(sample_natural_terrain_height_mm(t, std::numeric_limits<float>::quiet_NaN(), 5.0f), 0.0f);
    const WorldTerrain row = grid(3, 1, 10, {0, 100, 200});
    EXPECT_TRUE(std::isnan(sample_natural_terrain_height_mm(row, std::numeric_limits<float>::quiet_NaN(), 0.0f)));
    EXPECT_EQ(sample_natural_terrain_height_mm(row, std::numeric_limits<float>::infinity(), 0.0f), 200.0f);
}

TEST(Terrain, FlatteningPads) {
    // Natural ground rises 1 mm per 10 mm along x.
    WorldTerrain t = grid(2, 1, 100'000, {0, 10'000});
    const TerrainFlatteningPad flat_zero{0, 0, 50'000, 0, 1'000, 1'000, 2'000};
    t.flattening_pads = {flat_zero};
    EXPECT_EQ(t.height_mm_at(50'000, 0), 0);       // inside the rectangle
    EXPECT_EQ(t.height_mm_at(51'000, 999), 0);     // on its edge
    EXPECT_EQ(t.height_mm_at(52'000, 0), 2'600);   // halfway across the margin
    EXPECT_EQ(t.height_mm_at(53'000, 0), 5'300);   // at the margin: natural
    EXPECT_EQ(t.height_mm_at(10'000, 0), 1'000);   // out of reach

    // Equal weights: the earlier pad decides.
    const TerrainFlatteningPad flat_high{100'000, 0, 50'000, 0, 1'000, 1'000, 0};
    t.flattening_pads = {flat_high, flat_zero};
    EXPECT_EQ(t.height_mm_at(50'000, 0), 10'000);
    t.flattening_pads = {flat_zero, flat_high};
    EXPECT_EQ(t.height_mm_at(50'000, 0), 0);
    // No margin: full weight inside, nothing outside.
    t.flattening_pads = {flat_high};
    EXPECT_EQ(t.height_mm_at(51'000, 0), 10'000);
    EXPECT_EQ(t.height_mm_at(51'001, 0), 5'100);
    // A stronger later pad wins over a weaker earlier one.
    t.flattening_pads = {flat_zero, TerrainFlatteningPad{100'000, 0, 53'000, 0, 1'000, 1'000, 0}};
    EXPECT_EQ(t.height_mm_at(52'000, 0), 10'000);
    // Half extent 0 is inert.
    t.flattening_pads = {TerrainFlatteningPad{0, 0, 50'000, 0, 0, 1'000, 5'000}};
    EXPECT_EQ(t.height_mm_at(50'000, 0), 5'000);
}

}  // namespace
}  // namespace zorv_core
