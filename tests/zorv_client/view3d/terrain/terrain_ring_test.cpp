#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>

#include "tests/zorv_client/view3d/terrain/terrain_fixture.hpp"
#include "tests/zorv_client/view3d/terrain/terrain_world.hpp"
#include "zorv_client/view3d/terrain/terrain_ring.hpp"
#include "zorv_client/view3d/terrain/terrain_stitch.hpp"

namespace zorv_client::view3d {
namespace {

using BlockList = std::set<std::pair<std::uint64_t, std::uint64_t>>;

BlockList as_set(const std::vector<BlockCoord>& blocks) {
    BlockList out;
    for (const auto& b : blocks) out.insert({b.x, b.y});
    return out;
}
BlockList as_set(const BlockSet& blocks) {
    BlockList out;
    for (const auto& b : blocks) out.insert({b.x, b.y});
    return out;
}

// The synthetic world's blocks of 4 cells are 2 km; block b's centre lies
// at 2 km * b - 15 km. Ring 0 of 3 km with one block of hysteresis: a block
// enters within 1 km and leaves beyond 3 km.
TEST(TerrainRingFineSet, BlocksEnterInsideTheHysteresisAndLeaveOutsideTheRadius) {
    const auto world = testing::synthetic_terrain_world();
    const TerrainRingParams params = TerrainRingParams::derive(TerrainRingLodConfig{}, world.definition.terrain.cell_size_mm);
    TerrainRingFineSet set;
    struct Step {
        float x, y;
        BlockList added, removed, after;
    };
    const Step steps[] = {
        {1e6f, 1e6f, {{8, 8}}, {}, {{8, 8}}},
        {0, 1e6f, {{7, 8}}, {}, {{7, 8}, {8, 8}}},
        {-2e6f, 1e6f, {{6, 8}}, {}, {{6, 8}, {7, 8}, {8, 8}}},  // (8, 8) is 3 km away: kept
        {-2.5e6f, 1e6f, {}, {{8, 8}}, {{6, 8}, {7, 8}}},
        {-2.5e6f, 1e6f, {}, {}, {{6, 8}, {7, 8}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.x);
        const Camera camera = testing::terrain_camera(640, 480, {s.x, s.y, 2000});
        auto changes = set.update(world, camera, params);
        EXPECT_EQ(as_set(changes.added), s.added);
        EXPECT_EQ(as_set(changes.removed), s.removed);
        EXPECT_EQ(as_set(set.blocks), s.after);
    }
    // A new key empties the set: every block in range is added again.
    TerrainRingParams wider = params;
    wider.hysteresis_mm = 0;
    auto changes = set.update(world, testing::terrain_camera(640, 480, {-2.5e6f, 1e6f, 2000}), wider);
    EXPECT_TRUE(changes.removed.empty());
    EXPECT_EQ(as_set(changes.added), as_set(set.blocks));
    EXPECT_GT(set.blocks.size(), 2u);
}

// Membership asked inside, on and just past the corners of the set's
// extent, after inserts, a clear and swaps (the extent goes with the blocks).
TEST(TerrainBlockSet, AnswersMembershipAroundItsExtentAfterInsertClearAndSwap) {
    BlockSet set;
    EXPECT_FALSE(set.contains({0, 0}));
    for (const BlockCoord b : {BlockCoord{5, 3}, BlockCoord{2, 7}, BlockCoord{9, 4}, BlockCoord{5, 3}}) set.insert(b);
    EXPECT_EQ(set.size(), 3u);
    const struct {
        BlockCoord block;
        bool in;
    } cases[] = {
        {{5, 3}, true},  {{2, 7}, true},   {{9, 4}, true},  {{2, 3}, false}, {{9, 7}, false},
        {{5, 4}, false}, {{1, 7}, false},  {{10, 4}, false}, {{5, 2}, false}, {{2, 8}, false},
        {{0, 0}, false}, {{std::numeric_limits<std::uint64_t>::max(), 3}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.block.x << ", " << c.block.y);
        EXPECT_EQ(set.contains(c.block), c.in);
    }

    BlockSet other;
    other.insert({0, 0});
    set.swap(other);
    EXPECT_TRUE(set.contains({0, 0}));
    EXPECT_FALSE(set.contains({5, 3}));
    EXPECT_TRUE(other.contains({9, 4}));
    EXPECT_FALSE(other.contains({0, 0}));

    other.clear();
    EXPECT_FALSE(other.contains({9, 4}));
    other.insert({4, 4});
    EXPECT_TRUE(other.contains({4, 4}));
    EXPECT_FALSE(other.contains({5, 3}));
    EXPECT_EQ(as_set(other), (BlockList{{4, 4}}));
}

TEST(TerrainRing1BuiltCache, InvalidationRemovesTheBlockAndItsEdgeNeighbours) {
    TerrainRing1BuiltCache cache;
    for (std::uint64_t y = 0; y < 3; ++y)
        for (std::uint64_t x = 0; x < 3; ++x) cache.blocks[{x, y}] = Ring1Empty{};
    cache.invalidate_block_and_neighbors(0, 0);
    BlockList left;
    for (const BlockCoord& b : cache.blocks.coordinates()) left.insert({b.x, b.y});
    EXPECT_EQ(left, (BlockList{{2, 0}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}));
    cache.invalidate_block_and_neighbors(1, 2);  // (1, 3) was never built
    EXPECT_EQ(cache.blocks.size(), 2u);
}

TEST(TerrainRing1BuiltCache, TheBlockGridKeepsItsBlocksAsItGrows) {
    Ring1BlockGrid grid;
    grid.clear(2, 2);
    Ring1Coarse coarse;
    coarse.block.materials = 0x2A2A;
    grid[{1, 1}] = coarse;
    grid[{5, 3}] = Ring1Empty{};  // beyond the grid: it grows
    EXPECT_EQ(grid.size(), 2u);
    ASSERT_TRUE(grid.contains({1, 1}));
    EXPECT_EQ(std::get<Ring1Coarse>(*grid.find({1, 1})), coarse);
    EXPECT_EQ(grid.coordinates(), (std::vector<BlockCoord>{{1, 1}, {5, 3}}));
    EXPECT_EQ(grid.find({9, 9}), nullptr);
    grid.erase({9, 9});
    grid.erase({0, 0});
    EXPECT_EQ(grid.size(), 2u);
    grid[{1, 1}];  // asking for a stored block keeps it
    EXPECT_EQ(std::get<Ring1Coarse>(*grid.find({1, 1})), coarse);
    grid.clear();
    EXPECT_EQ(grid.size(), 0u);
    EXPECT_FALSE(grid.contains({1, 1}));
}

TEST(TerrainRingPinning, PadsPinTheBlocksTheyReach) {
    BlockSet pinned;
    find_pinned_blocks(testing::synthetic_terrain_world(), 4, pinned);
    // Cells 19..25 across and 20..24 down (pad, falloff, rounded outward).
    EXPECT_EQ(as_set(pinned), (BlockList{{4, 5}, {5, 5}, {6, 5}, {4, 6}, {5, 6}, {6, 6}}));

    auto world = testing::grid_world(20, 20, 1000);
    zorv_assets::FieldFlatteningPlan pad;
    pad.center_x_mm = 500;
    pad.center_y_mm = 5000;
    pad.half_extent_x_mm = 1000;
    pad.half_extent_y_mm = 1000;
    pad.falloff_mm = 500;
    world.field_flattening_plans = {pad};
    find_pinned_blocks(world, 4, pinned);
    EXPECT_EQ(as_set(pinned), (BlockList{{0, 0}, {0, 1}}));  // columns from -1, clamped to 0

    world.field_flattening_plans[0].center_x_mm = 30'000;  // first column beyond the last cell
    find_pinned_blocks(world, 4, pinned);
    EXPECT_TRUE(pinned.empty());
    world.field_flattening_plans[0].center_x_mm = 500;
    world.field_flattening_plans[0].half_extent_y_mm = 0;
    find_pinned_blocks(world, 4, pinned);
    EXPECT_TRUE(pinned.empty());
}

// The ring caches of the synthetic world for a camera at the origin.
struct RingFixture : testing::MeshFixture {
    TerrainFarLodCache ring_cache;
    TerrainRenderCache render_cache;
    TerrainRingFineSet fine_set;
    TerrainRing1BuiltCache built;
    TerrainRingParams params;
    BlockSet pinned;

    RingFixture() {
        world = testing::synthetic_terrain_world();
        camera = testing::terrain_camera(640, 480, {0, 0, 2000});
        params = TerrainRingParams::derive(TerrainRingLodConfig{}, world.definition.terrain.cell_size_mm);
        ring_cache.rebuild_if_needed(world, 1.0f, 4, 2, 0, false, true, params.water_fraction_min);
        render_cache.rebuild_if_needed(world, 1.0f);
        find_pinned_blocks(world, 4, pinned);
    }
    Ring1Block build(std::uint64_t bx, std::uint64_t by) {
        return build_ring1_block(frame(), ring_cache, render_cache, params, fine_set, pinned, bx, by);
    }
    void push() {
        push_terrain_ring1_cells(triangles, frame(), ring_cache, render_cache, built, params, fine_set, 0.8f);
    }
};

TEST(TerrainRing1Blocks, KindsOfBlock) {
    RingFixture f;
    // All water: one water block, stitched to its partly-water neighbours.
    auto water = f.build(9, 9);
    ASSERT_TRUE(std::holds_alternative<Ring1Stitched>(water));
    EXPECT_EQ(std::get<Ring1Stitched>(water).block.materials, 121 << 8 | 121);
    EXPECT_EQ(std::get<Ring1Stitched>(water).sides, (std::array<bool, 4>{false, true, true, false}));
    // With a threshold that makes those neighbours whole, a plain block.
    f.params.water_fraction_min = 0.4f;
    EXPECT_TRUE(std::holds_alternative<Ring1Coarse>(f.build(9, 9)));
    f.params.water_fraction_min = 0.95f;
    auto land = f.build(0, 0);
    ASSERT_TRUE(std::holds_alternative<Ring1Coarse>(land));
    EXPECT_EQ(std::get<Ring1Coarse>(land).block.materials, 40 << 8 | 40);

    // Half water: its 16 fine cells on the coarse surface, with the corners.
    auto partial = f.build(10, 9);
    ASSERT_TRUE(std::holds_alternative<Ring1Detailed>(partial));
    const auto& detailed = std::get<Ring1Detailed>(partial);
    EXPECT_EQ(detailed.cells.size(), 16u);
    ASSERT_TRUE(detailed.corners.has_value());
    EXPECT_EQ(*detailed.corners, f.ring_cache.block_at(10, 9)->corners);
    const Ring1DetailedCell& first = detailed.cells.front();
    EXPECT_EQ(first.cell_x, 40u);
    EXPECT_EQ(first.cell_y, 36u);
    for (const auto& v : first.cell.triangles[0])
        EXPECT_EQ(v.z, f.ring_cache.coarse_surface_height_mm(f.world, 1.0f, v.x, v.y));

    // Pinned by the pad.
    EXPECT_TRUE(std::holds_alternative<Ring1Detailed>(f.build(5, 5)));
    // Beyond the grid: empty, or fine cells (none) when pinned.
    EXPECT_TRUE(std::holds_alternative<Ring1Empty>(f.build(16, 0)));
}

TEST(TerrainRing1Blocks, AFineRightNeighbourStitchesOnlyThatSide) {
    RingFixture f;
    f.fine_set.blocks.insert({9, 2});
    auto block = f.build(8, 2);
    ASSERT_TRUE(std::holds_alternative<Ring1Stitched>(block));
    const auto& stitched = std::get<Ring1Stitched>(block);
    EXPECT_EQ(stitched.sides, (std::array<bool, 4>{false, true, false, false}));
    // Triangle 0 (c00, c11, c10) meets side 1 from corner 3 to corner 1: its
    // outline gains grid vertices (36, 11), (36, 10), (36, 9) on the flat plain.
    ASSERT_EQ(stitched.fans[0].size(), 6u);
    EXPECT_TRUE(stitched.fans[1].empty());
    const TerrainGrid grid = TerrainGrid::of(f.world);
    EXPECT_EQ(stitched.fans[0][1].vertices[2], (Vec3{grid.vertex_x(36), grid.vertex_y(11), 0}));
    EXPECT_EQ(stitched.fans[0][3].vertices[2], (Vec3{grid.vertex_x(36), grid.vertex_y(9), 0}));

    // Once the neighbour has left the fine set and the blocks around it were
    // invalidated, the block is built plain again.
    f.built.blocks[{8, 2}] = block;
    f.fine_set.blocks.clear();
    f.built.invalidate_block_and_neighbors(9, 2);
    EXPECT_FALSE(f.built.blocks.contains({8, 2}));
    EXPECT_TRUE(std::holds_alternative<Ring1Coarse>(f.build(8, 2)));

    // A partly-water neighbour is fine-resolution; an all-water one is not.
    EXPECT_TRUE(std::holds_alternative<Ring1Coarse>(f.build(8, 9)));
    auto by_lake = f.build(11, 10);
    ASSERT_TRUE(std::holds_alternative<Ring1Stitched>(by_lake));
    EXPECT_EQ(std::get<Ring1Stitched>(by_lake).sides, (std::array<bool, 4>{false, false, false, true}));
}

TEST(TerrainRing1Blocks, PushSkipsFineBlocksAndCountsBuilds) {
    RingFixture f;
    f.fine_set.blocks.insert({5, 5});  // pinned and fine: ring 0 draws it
    f.fine_set.blocks.insert({8, 8});
    f.push();
    EXPECT_FALSE(f.built.blocks.contains({5, 5}));
    EXPECT_FALSE(f.built.blocks.contains({8, 8}));
    EXPECT_TRUE(f.built.blocks.contains({4, 5}));
    ASSERT_TRUE(f.built.blocks.contains({8, 7}));
    EXPECT_TRUE(std::holds_alternative<Ring1Stitched>(*f.built.blocks.find({8, 7})));
    const std::uint32_t builds = f.stats.ring1_block_builds;
    EXPECT_EQ(builds, f.built.blocks.size());
    EXPECT_GT(f.stats.ring_stitched_quads, 0u);
    EXPECT_GT(f.stats.terrain_ring1_pinned_cells, 0u);
    EXPECT_FALSE(f.triangles.empty());
    for (const ProjectedTriangle& t : f.triangles) EXPECT_EQ(t.band, terrain_kind_ring1);

    // The next frame only looks the blocks up.
    f.stats = {};
    f.push();
    EXPECT_EQ(f.stats.ring1_block_builds, 0u);

    // A new water threshold clears every built block.
    f.params.water_fraction_min = 0.9f;
    f.stats = {};
    f.push();
    EXPECT_EQ(f.stats.ring1_block_builds, builds);
}

// A block of 4 one-metre cells whose coarse surface rises 100 mm per
// metre in x; triangle 0 runs corner 0 -> corner 1 -> corner 3.
struct StitchFixture {
    zorv_assets::CanonicalWorld world = testing::grid_world(9, 9, 1000);
    TerrainFarLodCache cache;
    TerrainCachedCell block;
    StitchFixture() {
        for (std::uint32_t j = 0; j < 9; ++j)
            for (std::uint32_t i = 0; i < 9; ++i) world.height_samples[j * 9 + i] = static_cast<std::int32_t>(100 * i);
        cache.rebuild_if_needed(world, 1.0f, 4, 0, 0, false, true, 0.95f);
        block = *cache.block_at(0, 0);
        const auto& c = block.corners;
        block.triangles = {{{c[0], c[1], c[3]}, {c[1], c[0], c[2]}}};
        block.water_weights = {{{0.0f, 0.4f, 0.8f}, {0.4f, 0.0f, 1.0f}}};
    }
    TerrainBlockStitch stitch(std::array<bool, 4> sides) const { return {cache, 0, 0, 4, sides}; }
};

// The fan covers its triangle: the fan's areas add up to the triangle's.
double area(const std::array<Vec3, 3>& v) {
    return std::abs((static_cast<double>(v[1].x) - v[0].x) * (static_cast<double>(v[2].y) - v[0].y) -
                    (static_cast<double>(v[2].x) - v[0].x) * (static_cast<double>(v[1].y) - v[0].y)) /
           2;
}
double fan_area(const std::vector<TerrainFanTriangle>& fan) {
    double sum = 0;
    for (const auto& t : fan) sum += area(t.vertices);
    return sum;
}

TEST(TerrainStitchedFan, ForwardEdgeGainsTheSidePointsInOrder) {
    StitchFixture f;
    auto fan = terrain_ring_stitched_fan(f.world, 1.0f, f.stitch({true, false, false, false}), f.block, 0);
    ASSERT_TRUE(fan.has_value());
    // Outline P0, (1,0), (2,0), (3,0), P1, P3: one fan triangle per outline
    // edge, the last closing back to P0.
    ASSERT_EQ(fan->size(), 6u);
    EXPECT_NEAR(fan_area(*fan), area(f.block.triangles[0]), 1.0);
    const Vec3 centre = (*fan)[0].vertices[0];
    EXPECT_EQ(centre.x, (0.0f + 4000 + 4000) * 0.33333334f);
    EXPECT_EQ((*fan)[0].vertices[1], f.block.corners[0]);
    EXPECT_EQ((*fan)[0].vertices[2], (Vec3{1000, 0, 100}));
    EXPECT_EQ((*fan)[1].vertices[2], (Vec3{2000, 0, 200}));
    EXPECT_EQ((*fan)[2].vertices[2], (Vec3{3000, 0, 300}));
    EXPECT_EQ((*fan)[3].vertices[2], f.block.corners[1]);
    EXPECT_EQ((*fan)[4].vertices[2], f.block.corners[3]);
    EXPECT_EQ((*fan)[5].vertices[2], f.block.corners[0]);
    EXPECT_EQ((*fan)[0].water_weights[2], 0.1f);  // 0 + 0.4 * 1 / 4
    EXPECT_EQ((*fan)[0].shades, (std::array<float, 3>{1, 1, 1}));
}

TEST(TerrainStitchedFan, ReversedEdgeWalksBack) {
    StitchFixture f;
    auto fan = terrain_ring_stitched_fan(f.world, 1.0f, f.stitch({true, false, false, false}), f.block, 1);
    ASSERT_TRUE(fan.has_value());
    ASSERT_EQ(fan->size(), 6u);  // P1, (3,0), (2,0), (1,0), P0, P2
    EXPECT_NEAR(fan_area(*fan), area(f.block.triangles[1]), 1.0);
    EXPECT_EQ((*fan)[0].vertices[2], (Vec3{3000, 0, 300}));
    EXPECT_EQ((*fan)[1].vertices[2], (Vec3{2000, 0, 200}));
    EXPECT_EQ((*fan)[2].vertices[2], (Vec3{1000, 0, 100}));
    // Water from the edge's first vertex (0.4) toward its second (0.0).
    EXPECT_EQ((*fan)[0].water_weights[2], 0.4f + (0.0f - 0.4f) * 1.0f / 4.0f);
    EXPECT_EQ((*fan)[1].water_weights[2], 0.4f + (0.0f - 0.4f) * 2.0f / 4.0f);
    EXPECT_EQ((*fan)[2].water_weights[2], 0.4f + (0.0f - 0.4f) * 3.0f / 4.0f);
}

TEST(TerrainStitchedFan, TwoStitchedEdgesAndNone) {
    StitchFixture f;
    auto both = terrain_ring_stitched_fan(f.world, 1.0f, f.stitch({true, true, false, false}), f.block, 0);
    ASSERT_TRUE(both.has_value());
    EXPECT_EQ(both->size(), 9u);
    EXPECT_NEAR(fan_area(*both), area(f.block.triangles[0]), 1.0);
    EXPECT_EQ((*both)[4].vertices[2], (Vec3{4000, 1000, 400}));  // side 1, k = 1

    EXPECT_FALSE(terrain_ring_stitched_fan(f.world, 1.0f, f.stitch({false, false, true, false}), f.block, 0));
    auto pair = terrain_ring_stitched_fan_pair(f.world, 1.0f, f.stitch({false, false, false, false}), f.block);
    EXPECT_TRUE(pair[0].empty());
    EXPECT_TRUE(pair[1].empty());
}

}  // namespace
}  // namespace zorv_client::view3d
