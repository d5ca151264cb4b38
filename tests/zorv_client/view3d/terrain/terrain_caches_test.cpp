/*
 * Small worlds built by hand go through rebuild_if_needed, and the results are read back from the
 * public vectors and lookups of two caches. The fine cache holds one entry per grid cell with its
 * two triangles; the coarse one holds one entry per square block of cells, plus heights at the
 * block corners. A rebuild counter shows whether a call found its key changed. The worlds count
 * vertices, not cells, so 3 x 3 means four cells, and lengths are in millimetres. Changes to a
 * world must come before the rebuild that is meant to see them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/zorv_client/view3d/terrain/terrain_fixture.hpp"
#include "tests/zorv_client/view3d/terrain/terrain_world.hpp"
#include "zorv_client/view3d/terrain/terrain_caches.hpp"

namespace zorv_client::view3d {
namespace {

using testing::grid_world;
using testing::set_cell_materials;

TEST(TerrainRenderCache, OneCellOfATwoByTwoGrid) {
    auto world = grid_world(2, 2, 1000, 500);
    TerrainRenderCache cache;
    cache.rebuild_if_needed(world, 1.0f);
    ASSERT_EQ(cache.cells.size(), 1u);
    const TerrainCachedCell& cell = cache.cells[0];
    EXPECT_TRUE(cell.valid);
    // Triangle ids are numbered from 0 for the first cell, two per cell. Corner 3 is the one
    // opposite corner 0, and the unscaled height of 500 stays in its z.
    EXPECT_EQ(cell.triangle_ids[0], 0u);
    EXPECT_EQ(cell.triangle_ids[1], 1u);
    EXPECT_EQ(cell.corners[3], (Vec3{1000, 1000, 500}));
    EXPECT_EQ(cell.shades[0][0], 1.0f);
}

// The key holds the height scale and tells worlds apart even when their contents are equal: an
// identical copy still forces a rebuild. The repeated call with the same world and scale must
// leave the counter at 1.
TEST(TerrainRenderCache, RebuildsOnlyWhenItsKeyChanges) {
    auto world = grid_world(3, 3, 1000, 200);
    TerrainRenderCache cache;
    cache.rebuild_if_needed(world, 1.0f);
    cache.rebuild_if_needed(world, 1.0f);
    EXPECT_EQ(cache.rebuilds, 1u);
    cache.rebuild_if_needed(world, 2.0f);
    EXPECT_EQ(cache.rebuilds, 2u);
    // The scale is baked into the stored corners: 200 at scale 2 gives 400. Whoever reads the
    // cells must not scale them again.
    EXPECT_EQ(cache.cells[0].corners[0].z, 400.0f);
    auto other = world;
    cache.rebuild_if_needed(other, 2.0f);
    EXPECT_EQ(cache.rebuilds, 3u);

    // A 1 x N grid has no cells and is not rebuilt again.
    auto strip = grid_world(1, 5, 1000);
    TerrainRenderCache empty;
    empty.rebuild_if_needed(strip, 1.0f);
    empty.rebuild_if_needed(strip, 1.0f);
    EXPECT_TRUE(empty.cells.empty());
    EXPECT_EQ(empty.rebuilds, 1u);
}

TEST(TerrainRenderCache, SplitsFollowTheSelectorAndMaterialsMatchTheWorldQuery) {
    auto world = grid_world(3, 2, 1000);
    set_cell_materials(world, 0, 0, 7, 9);
    set_cell_materials(world, 1, 0, 7, 9);
    // One selector entry per cell turns the diagonal. Cell 0 is left at its default and cell 1 is
    // flipped, so both splits are covered under the same pair of materials.
    world.diagonal_selector[1] = 1;
    TerrainRenderCache cache;
    cache.rebuild_if_needed(world, 1.0f);
    ASSERT_EQ(cache.cells.size(), 2u);
    for (const TerrainCachedCell& cell : cache.cells) {
        // The first triangle takes the last argument of set_cell_materials and the second takes
        // the one before it, whichever way the diagonal runs.
        EXPECT_EQ(cell.first_material(), 9);
        EXPECT_EQ(cell.second_material(), 7);
        for (int t = 0; t < 2; ++t) {
            const auto& v = cell.triangles[t];
            // A centroid lies strictly inside its triangle, so the world query is never asked
            // about a point on the diagonal, where either material could be the answer. For the
            // first triangle of cell 0 it is about (667, 333).
            const float cx = (v[0].x + v[1].x + v[2].x) / 3, cy = (v[0].y + v[1].y + v[2].y) / 3;
            EXPECT_EQ(world.terrain_map_material_index_at(cx, cy), t == 0 ? 9 : 7);
        }
    }
    const Vec3 c00{0, 0, 0}, c10{1000, 0, 0}, c01{0, 1000, 0}, c11{1000, 1000, 0};
    // Cell 0 is cut from c00 to c11. With the selector set, cell 1 is cut from d10 to d01, which
    // changes the vertex order as well as the shared edge.
    EXPECT_EQ(cache.cells[0].triangles[0], (std::array<Vec3, 3>{c00, c11, c10}));
    EXPECT_EQ(cache.cells[0].triangles[1], (std::array<Vec3, 3>{c00, c01, c11}));
    const Vec3 d00{1000, 0, 0}, d10{2000, 0, 0}, d01{1000, 1000, 0}, d11{2000, 1000, 0};
    EXPECT_EQ(cache.cells[1].triangles[0], (std::array<Vec3, 3>{d00, d01, d10}));
    EXPECT_EQ(cache.cells[1].triangles[1], (std::array<Vec3, 3>{d10, d01, d11}));
    // Grid coordinates are kept for each triangle vertex: the last vertex of cell 1's second
    // triangle is d11, at x 2000 and y 1000, so column 2 and row 1.
    EXPECT_EQ(cache.cells[1].vertex_cells[1][2], (std::array<std::uint32_t, 2>{2, 1}));
}

TEST(TerrainRenderCache, WaterWeightsOfCornersAndShortPlanes) {
    auto world = grid_world(3, 3, 1000);
    set_cell_materials(world, 0, 0, 121, 122);
    TerrainRenderCache cache;
    cache.rebuild_if_needed(world, 1.0f);
    // Corner (0, 0) touches only the water cell; the middle vertex touches
    // four cells, 2 of 8 triangles water: 1.5 * 2 / 8.
    EXPECT_EQ(cache.cells[0].water_weights[0][0], 1.0f);
    // With the default diagonal, vertex 1 of the first triangle is the corner opposite corner 0,
    // here the middle of the grid. Cell 3 meets the same grid vertex as its corner 0 and must get
    // the same 0.375, though it has no water itself. At the outer corner 1.5 * 2 / 2 would be 1.5,
    // and the weight is held to 1.
    EXPECT_EQ(cache.cells[0].water_weights[0][1], 0.375f);
    EXPECT_EQ(cache.cells[3].water_weights[0][0], 0.375f);
    EXPECT_EQ(cache.cells[3].water_weights[0][1], 0.0f);

    // Cells beyond a short material plane are kept, invalid.
    world.tri_byte_a.resize(3);
    // The scale changes too, so the key differs whether or not it notices the shorter plane. The
    // plane is indexed by vertex row, three entries wide, so cell (0, 1) has index 3, one past the
    // last of the three bytes.
    cache.rebuild_if_needed(world, 3.0f);
    ASSERT_EQ(cache.cells.size(), 4u);
    EXPECT_TRUE(cache.cells[0].valid);
    EXPECT_TRUE(cache.cells[1].valid);
    EXPECT_FALSE(cache.cells[2].valid);  // grid index 3
    EXPECT_FALSE(cache.cells[3].valid);
    // Lookups hide invalid cells behind a null pointer, while cells keeps its full size so that
    // positions in it still follow from the column and row.
    EXPECT_EQ(cache.cell_at(0, 1), nullptr);
}

TEST(TerrainFarLodCache, BlockCountsAndThePartialLastBlock) {
    auto nine = grid_world(9, 9, 1000);
    TerrainFarLodCache cache;
    // After the scale come the block stride in cells, the radius of the averaging window, the
    // radius and flag of the peak window, then the water rule and its threshold.
    cache.rebuild_if_needed(nine, 1.0f, 4, 2, 0, false, true, 0.95f);
    EXPECT_EQ(cache.blocks_across, 2u);
    EXPECT_EQ(cache.blocks_down, 2u);
    // Nine vertices make eight cells, so two blocks of four fit exactly. Neighbouring blocks share
    // their corners, which gives 3 x 3 heights for 2 x 2 blocks.
    EXPECT_EQ(cache.coarse_heights.size(), 9u);
    EXPECT_EQ(cache.blocks.size(), 4u);

    auto ten = grid_world(10, 10, 1000);
    cache.rebuild_if_needed(ten, 1.0f, 4, 2, 0, false, true, 0.95f);
    EXPECT_EQ(cache.blocks_across, 3u);
    EXPECT_EQ(cache.blocks_down, 3u);
    EXPECT_EQ(cache.coarse_heights.size(), 16u);
    // Nine cells leave a third block only one cell wide, so it ends at the grid's last vertex,
    // 9000, and not at 12000.
    const TerrainCachedCell* last = cache.block_at(2, 0);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->corners[0].x, 8000.0f);
    EXPECT_EQ(last->corners[1].x, 9000.0f);
    // Block (2, 0) has index 2 and so triangle number 4. The high bit keeps block ids apart from
    // the small ids of fine cells.
    EXPECT_EQ(last->triangle_ids[0], (std::uint64_t{1} << 62) + 4);
    EXPECT_EQ(cache.rebuilds, 2u);
    cache.rebuild_if_needed(ten, 1.0f, 4, 2, 0, false, true, 0.95f);
    EXPECT_EQ(cache.rebuilds, 2u);
    cache.rebuild_if_needed(ten, 1.0f, 4, 2, 0, false, true, 0.9f);
    EXPECT_EQ(cache.rebuilds, 3u);
    // Without the water rule its threshold is not part of the key.
    cache.rebuild_if_needed(ten, 1.0f, 4, 2, 0, false, false, 0.9f);
    cache.rebuild_if_needed(ten, 1.0f, 4, 2, 0, false, false, 0.5f);
    EXPECT_EQ(cache.rebuilds, 4u);
}

// One row of five cells in one block of stride 5.
zorv_assets::CanonicalWorld strip_world(std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> cells) {
    // Six by two vertices give five cells in one row, so ten triangles are counted for the block.
    auto world = grid_world(6, 2, 1000);
    std::uint32_t i = 0;
    for (auto [a, b] : cells) set_cell_materials(world, i++, 0, a, b);
    return world;
}

TEST(TerrainFarLodCache, BlockMaterials) {
    struct Case {
        const char* name;
        zorv_assets::CanonicalWorld world;
        bool water_rule;
        std::uint8_t expected;
        float fraction;
    };
    // Triangles are counted, not cells. In the second case six of ten are water, 0.6 is below the
    // 0.95 threshold, and 30 and 31 tie at two each, so 31 wins. In the fourth, 5, 10 and 20 have
    // three each and 20 wins; 30 is higher but appears once.
    const Case cases[] = {
        {"all water takes the water material", strip_world({{121, 121}, {121, 121}, {121, 121}, {121, 121}, {121, 121}}),
         true, 121, 1.0f},
        {"60% water, water dominant, becomes land", strip_world({{121, 121}, {121, 121}, {121, 121}, {30, 30}, {31, 31}}),
         true, 31, 0.6f},
        {"without the water rule the dominant stays", strip_world({{121, 121}, {121, 121}, {121, 121}, {30, 30}, {31, 31}}),
         false, 121, 0.6f},
        {"equal counts: the higher index", strip_world({{20, 20}, {10, 10}, {10, 5}, {20, 5}, {5, 30}}), true, 20, 0.0f},
        {"equal water counts: 122", strip_world({{121, 122}, {121, 122}, {121, 122}, {121, 122}, {121, 122}}), true, 122,
         1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerrainFarLodCache cache;
        cache.rebuild_if_needed(c.world, 1.0f, 5, 0, 0, false, c.water_rule, 0.95f);
        ASSERT_EQ(cache.blocks.size(), 1u);
        ASSERT_TRUE(cache.blocks[0].valid);
        // Both halves of a block get the same material: one byte each, with the first triangle's
        // in the low byte.
        EXPECT_EQ(cache.blocks[0].materials, c.expected << 8 | c.expected);
        EXPECT_EQ(cache.block_water_fractions[0], c.fraction);
    }
}

TEST(TerrainFarLodCache, BlockWithoutCountedTrianglesIsInvalid) {
    auto world = grid_world(9, 9, 1000);
    world.tri_byte_b.resize(9 * 4);  // rows 0..3 only
    TerrainFarLodCache cache;
    cache.rebuild_if_needed(world, 1.0f, 4, 0, 0, false, true, 0.95f);
    EXPECT_NE(cache.block_at(1, 0), nullptr);
    // Rows 4 to 7 have no second material byte, so block (1, 1) has nothing to count. It is
    // reported as null and its water fraction as 0, without a division by a zero count.
    EXPECT_EQ(cache.block_at(1, 1), nullptr);
    EXPECT_EQ(cache.water_fraction_at(1, 1), 0.0f);
}

TEST(TerrainFarLodCache, CoarseHeightsAndTheSurfaceBetweenThem) {
    // Heights 100 * i + 10 * j at vertex (i, j) of a 9 x 9 grid of 1 m cells.
    auto world = grid_world(9, 9, 1000);
    for (std::uint32_t j = 0; j < 9; ++j)
        for (std::uint32_t i = 0; i < 9; ++i) world.height_samples[j * 9 + i] = static_cast<std::int32_t>(100 * i + 10 * j);
    TerrainFarLodCache single;
    single.rebuild_if_needed(world, 1.0f, 4, 0, 0, false, true, 0.95f);
    // With both radii at 0 each block corner takes the sample under it, at vertices 0, 4 and 8
    // each way, stored row by row.
    EXPECT_EQ(single.coarse_heights, (std::vector<float>{0, 400, 800, 40, 440, 840, 80, 480, 880}));

    // Mean over 5 x 5 (clamped at the border), and the peak over 3 x 3.
    TerrainFarLodCache mean;
    mean.rebuild_if_needed(world, 2.0f, 4, 2, 1, true, false, 0.95f);
    // Vertex (4, 4): mean of (i in 2..6, j in 2..6) = 2 * (400 + 40) = 880;
    // the peak over 3..5 is 2 * (500 + 50) = 1100.
    EXPECT_EQ(mean.coarse_heights[4], 1100.0f);
    // Vertex (0, 0) mean over 0..2 x 0..2 = 2 * (100 + 10) = 220, peak 2 * 110.
    EXPECT_EQ(mean.coarse_heights[0], 220.0f);

    // The surface over block (0, 0): h00 0, h10 400, h01 40, h11 440.
    const float fx = 0.75f, fy = 0.25f;
    // Which half of the block the point falls in decides the path taken along its edges: here 300
    // + 10 = 310. With x and y swapped the path goes up the other side first, 30 + 100 = 130.
    EXPECT_EQ(single.coarse_surface_height_mm(world, 1.0f, fx * 4000, fy * 4000), 0 + fx * 400 + fy * (440 - 400));
    EXPECT_EQ(single.coarse_surface_height_mm(world, 1.0f, fy * 4000, fx * 4000), 0 + fx * 40 + fy * (440 - 40));
    // A point off the grid is held to its edge: x 9000 is past 8000 and lands at the far end of
    // block 1, y -50 at the start of block 0.
    auto local = single.coarse_block_local_coords(world, 9000, -50);
    EXPECT_EQ(local.block_x, 1u);
    EXPECT_EQ(local.block_y, 0u);
    EXPECT_EQ(local.fraction_x, 1.0f);
    EXPECT_EQ(local.fraction_y, 0.0f);
    EXPECT_EQ(single.coarse_shade_at(world, 1000, 1000), 1.0f);

    // Without a grid: the scaled world height.
    TerrainFarLodCache none;
    // The unbuilt cache falls back on the world: vertex (1, 0) is 100 high, times the scale of 3.
    // Shade has no such source here and reads as full brightness.
    EXPECT_EQ(none.coarse_surface_height_mm(world, 3.0f, 1000, 0), 300.0f);
    EXPECT_EQ(none.coarse_shade_at(world, 1000, 0), 1.0f);

    // Height and shade at once: the two lookups, with or without the grids,
    // inside the grid, on its edges and beyond them.
    const Vec3 points[] = {{3000, 1000, 0}, {1000, 3000, 0}, {4000, 4000, 0}, {9000, -50, 0}, {-700, 8100, 0}};
    for (const TerrainFarLodCache* cache : {&single, &mean, &none}) {
        for (Vec3 p : points) {
            SCOPED_TRACE(::testing::PrintToString(std::pair{p.x, p.y}));
            // Both sides get the same scale argument, so it need not match the one a cache was
            // built with; single was built at 1. The comparison is exact because callers may use
            // either form for the same point.
            const auto [height, shade] = cache->coarse_height_and_shade(world, 2.0f, p.x, p.y);
            EXPECT_EQ(height, cache->coarse_surface_height_mm(world, 2.0f, p.x, p.y));
            EXPECT_EQ(shade, cache->coarse_shade_at(world, p.x, p.y));
        }
    }
}

TEST(TerrainFarLodCache, SyntheticWorldLakeBlocks) {
    const auto world = testing::synthetic_terrain_world();
    TerrainFarLodCache cache;
    cache.rebuild_if_needed(world, 1.0f, 4, 2, 0, false, true, 0.95f);
    EXPECT_EQ(cache.blocks_across, 16u);
    EXPECT_EQ(cache.water_fraction_at(9, 9), 1.0f);
    EXPECT_EQ(cache.blocks[9 * 16 + 9].materials, 121 << 8 | 121);
    EXPECT_EQ(cache.water_fraction_at(10, 9), 0.5f);  // cells 40, 41 of 40..43
    // A block has 4 * 4 * 2 = 32 triangles. Seven is odd, so at least one cell is water on one
    // side only, and at this share the block is drawn as land.
    EXPECT_EQ(cache.water_fraction_at(10, 10), 7.0f / 32.0f);
    EXPECT_EQ(cache.blocks[10 * 16 + 10].materials, 40 << 8 | 40);
    EXPECT_EQ(cache.water_fraction_at(0, 0), 0.0f);
}

}  // namespace
}  // namespace zorv_client::view3d
