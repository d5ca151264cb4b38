#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/zorv_client/view3d/terrain/terrain_fixture.hpp"
#include "zorv_client/view3d/terrain/terrain_cell_select.hpp"

namespace zorv_client::view3d {
namespace {

TEST(TerrainCellRect, RadiiAndRangeAroundAPoint) {
    const auto world = testing::grid_world(41, 41, 1000);
    auto rect = terrain_cell_rect_for_radius_mm(world, 20'500, 20'500, 10'000, 0.8f);
    ASSERT_TRUE(rect);
    EXPECT_EQ(*rect, (TerrainCellRect{20, 20, 10, 30, 10, 30, 10, 15, 8, 12}));

    // A camera outside the grid clamps to the nearest cell.
    rect = terrain_cell_rect_for_radius_mm(world, -5'000, 99'999, 2'500, 0.8f);
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->center_x, 0u);
    EXPECT_EQ(rect->center_y, 39u);
    EXPECT_EQ(rect->radius, 3);
    EXPECT_EQ(rect->solid_radius, 2);
    EXPECT_EQ(rect->min_x, 0u);
    EXPECT_EQ(rect->max_y, 39u);

    // No radius: the centre cell alone, all limits 0.
    for (float radius : {0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        rect = terrain_cell_rect_for_radius_mm(world, 1'500, 1'500, radius, 0.8f);
        ASSERT_TRUE(rect);
        EXPECT_EQ(*rect, (TerrainCellRect{1, 1, 1, 1, 1, 1, 0, 0, 0, 0}));
    }

    EXPECT_FALSE(terrain_cell_rect_for_radius_mm(testing::grid_world(1, 5, 1000), 0, 0, 1000, 0.8f));
    EXPECT_FALSE(terrain_cell_rect_for_radius_mm(testing::grid_world(5, 5, 0), 0, 0, 1000, 0.8f));
    EXPECT_EQ(terrain_solid_radius_fraction(Environment::from_map({{"ZORV_TERRAIN_SOLID_RADIUS_FRACTION", "2"}})), 1.0f);
    EXPECT_EQ(terrain_solid_radius_fraction(Environment::from_map({{"ZORV_TERRAIN_SOLID_RADIUS_FRACTION", "x"}})), 0.8f);
}

TEST(TerrainFootprint, BandsAndEdgeFadesOfTheOctagon) {
    const TerrainCellRect rect{20, 20, 10, 30, 10, 30, 10, 15, 8, 12};
    struct Case {
        std::int32_t dx, dy;
        std::optional<FootprintBand> expected;
    };
    const Case cases[] = {
        {9, 6, FootprintBand{2, 1.0f}},  // e = min(4, 1, 0) = 0
        {9, 7, std::nullopt},            // dx + dy = 16 > 15
        {9, 0, FootprintBand{1, 0.5f}},  // e = 1, s = -1
        {8, 4, FootprintBand{0, 0.0f}},  // inside the solid octagon
        {0, 0, FootprintBand{0, 0.0f}},
        {11, 0, std::nullopt},
        {10, 0, FootprintBand{2, 1.0f}},
        {7, 6, FootprintBand{1, smoothstep01(1.0f / 3.0f)}},  // e = 2, s = -1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy);
        EXPECT_EQ(terrain_footprint_band(rect, c.dx, c.dy), c.expected);
    }
    const TerrainCellRect single{1, 1, 1, 1, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(terrain_footprint_band(single, 0, 0), (FootprintBand{0, 0.0f}));
}

TEST(TerrainCellSelection, RectangleModeCountsAndBands) {
    testing::MeshFixture f;
    f.world = testing::grid_world(41, 41, 1000);
    f.camera = testing::downward_camera(100, {20'500, 20'500, 20'000});
    TerrainRenderCache cache;
    cache.rebuild_if_needed(f.world, 1.0f);
    const auto rect = terrain_cell_rect_for_radius_mm(f.world, 20'500, 20'500, 3'000, 0.8f);
    ASSERT_TRUE(rect);  // radius 3: 7 x 7 cells, outer radius 4
    push_visible_terrain_cells(f.triangles, f.frame(), *rect, cache, nullptr);
    EXPECT_EQ(f.stats.terrain_cells, 49u);
    EXPECT_EQ(f.stats.terrain_footprint_culled, 12u);  // dx + dy > 4: three per corner
    EXPECT_EQ(f.stats.terrain_raw_cells, 37u);
    std::array<int, 3> bands{};
    for (const ProjectedTriangle& t : f.triangles) ++bands[t.band];
    // Solid radius round(2.4) = 2, solid outer 3: 25 cells minus 4 corners.
    EXPECT_EQ(bands[0], 2 * 21);
    EXPECT_EQ(bands[1] + bands[2], 2 * 16);
}

// Heights 1000 mm at grid columns 1, 5, 9, ... and 0 elsewhere: the ring-1
// surface (vertices every 4 columns) is flat at 0.
struct MorphFixture : testing::MeshFixture {
    TerrainRenderCache render_cache;
    TerrainFarLodCache ring_cache;
    TerrainRingFineSet fine_set;
    TerrainRingParams params;
    MorphFixture() {
        world = testing::grid_world(17, 17, 1000);
        for (std::uint32_t j = 0; j < 17; ++j)
            for (std::uint32_t i = 0; i < 17; ++i) world.height_samples[j * 17 + i] = i % 4 == 1 ? 1000 : 0;
        camera = testing::downward_camera(100, {0, 0, 30'000});
        render_cache.rebuild_if_needed(world, 1.0f);
        ring_cache.rebuild_if_needed(world, 1.0f, 4, 0, 0, false, true, 0.95f);
        params.stride = 4;
        params.block_mm = 4000;
        params.ring0_radius = 7000;
        params.morph_start = 3000;
        params.ring0_inner = 6000;
        params.fog_start = 1e9f;
        params.ring1_effective = 2e9f;
    }
    TerrainRingContext ring() const { return {ring_cache, fine_set, params}; }
};

TEST(TerrainCellSelection, RingMorphBendsFineHeightsToTheRingOneSurface) {
    MorphFixture f;
    const auto frame = f.frame();
    const TerrainRingContext ring = f.ring();
    // Cell (0, 0): vertex (1, 0) is 1 m away, before the morph: kept.
    const TerrainCachedCell near = morph_toward_ring1(*f.render_cache.cell_at(0, 0), frame, ring);
    EXPECT_EQ(near.corners[1].z, 1000.0f);
    EXPECT_EQ(near.triangles[0][2].z, 1000.0f);
    // Cell (8, 0): vertex (9, 0) is 9 m away, past the inner radius: on the
    // ring-1 surface exactly.
    const TerrainCachedCell far = morph_toward_ring1(*f.render_cache.cell_at(8, 0), frame, ring);
    EXPECT_EQ(far.corners[1].z, 0.0f);
    EXPECT_EQ(far.triangles[0][2].z, 0.0f);
    // Cell (4, 0): vertex (5, 0) at 5 m, two thirds into the band.
    const TerrainCachedCell middle = morph_toward_ring1(*f.render_cache.cell_at(4, 0), frame, ring);
    const float t = smoothstep01((5000.0f - 3000.0f) / 3000.0f);
    EXPECT_EQ(middle.corners[1].z, 1000.0f + t * (0.0f - 1000.0f));
    EXPECT_EQ(middle.shades[0][2], 1.0f);
}

// The coarse surface kept per grid vertex is the one the coarse cache
// gives there, and bending reads it to the same heights and shades; a
// point between vertices is not looked up.
TEST(TerrainCellSelection, RingMorphReadsTheCoarseSurfaceKeptPerVertex) {
    MorphFixture f;
    // Corners that take the mean over a window: a surface that varies.
    f.ring_cache.rebuild_if_needed(f.world, 1.0f, 4, 1, 0, false, true, 0.95f);
    TerrainCoarseUnderVertices under;
    under.rebuild_if_needed(f.world, 1.0f, f.ring_cache);
    const TerrainGrid grid = TerrainGrid::of(f.world);
    for (std::int64_t j : {0, 5, 16}) {
        for (std::int64_t i : {0, 1, 7, 16}) {
            const auto* kept = under.at_vertex(grid.vertex_x(i), grid.vertex_y(j));
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(*kept, f.ring_cache.coarse_height_and_shade(f.world, 1.0f, grid.vertex_x(i), grid.vertex_y(j)));
        }
    }
    EXPECT_EQ(under.at_vertex(grid.vertex_x(3) + 0.5f, grid.vertex_y(3)), nullptr);
    EXPECT_EQ(under.at_vertex(grid.vertex_x(17), grid.vertex_y(0)), nullptr);
    EXPECT_EQ(under.at_vertex(grid.vertex_x(-1), grid.vertex_y(0)), nullptr);
    EXPECT_NE(*under.at_vertex(grid.vertex_x(0), grid.vertex_y(0)), *under.at_vertex(grid.vertex_x(1), grid.vertex_y(0)));

    const auto frame = f.frame();
    const TerrainRingContext plain = f.ring();
    const TerrainRingContext kept{f.ring_cache, f.fine_set, f.params, &under};
    for (std::size_t j = 0; j < 16; ++j)
        for (std::size_t i = 0; i < 16; ++i)
            EXPECT_EQ(morph_toward_ring1(*f.render_cache.cell_at(i, j), frame, kept),
                      morph_toward_ring1(*f.render_cache.cell_at(i, j), frame, plain))
                << i << " " << j;
}

TEST(TerrainCellSelection, RingModeDrawsOnlyFineBlocks) {
    MorphFixture f;
    const auto rect = terrain_cell_rect_for_radius_mm(f.world, 2'000, 2'000, 8'000, 0.8f);
    ASSERT_TRUE(rect);  // cells 0..10 both ways
    const TerrainRingContext ring = f.ring();
    push_visible_terrain_cells(f.triangles, f.frame(), *rect, f.render_cache, &ring);
    EXPECT_TRUE(f.triangles.empty());
    EXPECT_EQ(f.stats.terrain_cells, 121u);
    EXPECT_EQ(f.stats.terrain_footprint_culled, 121u);

    f.stats = {};
    f.fine_set.blocks.insert({0, 0});
    push_visible_terrain_cells(f.triangles, f.frame(), *rect, f.render_cache, &ring);
    EXPECT_EQ(f.stats.terrain_cells, 121u);
    EXPECT_EQ(f.stats.terrain_footprint_culled, 105u);
    EXPECT_EQ(f.stats.terrain_raw_cells, 16u);
    std::array<int, 6> bands{};
    for (const ProjectedTriangle& t : f.triangles) {
        ++bands[t.band];
        EXPECT_LT(t.cell_x, 4u);
        EXPECT_LT(t.cell_y, 4u);
    }
    // Cell centres nearer than 3 m: (0..1, 0..1), (2, 0), (0, 2), (2, 1), (1, 2).
    EXPECT_EQ(bands[0], 2 * 8);
    EXPECT_EQ(bands[1], 2 * 8);
}

TEST(TerrainCellSelection, RingModeCountsPartBlocksAtTheRectanglesEdges) {
    // Rectangles whose edges cut through blocks: every cell is counted once,
    // culled unless its block is fine, and each cell of a fine block drawn.
    MorphFixture f;
    f.fine_set.blocks.insert({1, 0});
    f.fine_set.blocks.insert({0, 2});
    f.fine_set.blocks.insert({3, 3});
    const TerrainRingContext ring = f.ring();
    for (const auto& [min_x, max_x, min_y, max_y] : std::vector<std::array<std::size_t, 4>>{
             {0, 15, 0, 15}, {3, 9, 1, 10}, {5, 6, 0, 2}, {1, 14, 7, 15}, {2, 2, 9, 9}}) {
        SCOPED_TRACE(::testing::Message() << min_x << ".." << max_x << " x " << min_y << ".." << max_y);
        TerrainCellRect rect;
        rect.min_x = min_x, rect.max_x = max_x, rect.min_y = min_y, rect.max_y = max_y;
        std::uint32_t fine_cells = 0;
        for (std::size_t y = min_y; y <= max_y; ++y)
            for (std::size_t x = min_x; x <= max_x; ++x) fine_cells += f.fine_set.contains(x / 4, y / 4);
        const auto all = static_cast<std::uint32_t>((max_x - min_x + 1) * (max_y - min_y + 1));
        f.stats = {};
        f.triangles.clear();
        push_visible_terrain_cells(f.triangles, f.frame(), rect, f.render_cache, &ring);
        EXPECT_EQ(f.stats.terrain_cells, all);
        EXPECT_EQ(f.stats.terrain_footprint_culled, all - fine_cells);
        EXPECT_EQ(f.stats.terrain_raw_cells, fine_cells);
    }
}

// A camera at `position` turned `yaw` degrees from +y toward +x and
// pitched `pitch` degrees up.
Camera turned_camera(Vec3 position, float yaw, float pitch) {
    Camera camera = testing::terrain_camera(640, 480, position);
    const float a = yaw * 3.14159265f / 180.0f, b = pitch * 3.14159265f / 180.0f;
    camera.forward = {std::sin(a) * std::cos(b), std::cos(a) * std::cos(b), std::sin(b)};
    camera.right = {std::cos(a), -std::sin(a), 0};
    camera.up = cross(camera.right, camera.forward);
    return camera;
}

// Fine blocks outside the view by their boxes are counted as culled
// without bending their cells: the triangles and the counts are those of
// bending and culling every cell, and fewer cells are pushed.
TEST(TerrainCellSelection, RingModeSkipsFineBlocksOutsideTheViewAsItsCellsWould) {
    MorphFixture f;
    // Varied heights with a ridge across the middle, and a spike that
    // raises the ring-1 surface (a mean over 3 x 3 vertices) above the flat
    // fine cells around its coarse vertex: their boxes must reach up to
    // the surface they are bent toward.
    for (std::uint32_t j = 0; j < 17; ++j)
        for (std::uint32_t i = 0; i < 17; ++i)
            f.world.height_samples[j * 17 + i] =
                static_cast<std::int32_t>((i * 7 + j * 13) % 5) * 300 + (j == 8 ? 4000 : 0);
    for (std::uint32_t j = 0; j < 7; ++j)
        for (std::uint32_t i = 0; i < 7; ++i) f.world.height_samples[j * 17 + i] = 0;
    f.world.height_samples[5 * 17 + 5] = 9000;
    TerrainCoarseUnderVertices under;
    for (std::uint64_t by = 0; by < 4; ++by)
        for (std::uint64_t bx = 0; bx < 4; ++bx) f.fine_set.blocks.insert({bx, by});
    TerrainFineBlockBoxes boxes;
    const TerrainRingContext each{f.ring_cache, f.fine_set, f.params, &under};
    const TerrainRingContext boxed{f.ring_cache, f.fine_set, f.params, &under, &boxes};
    TerrainCellRect rect;
    rect.min_x = 0, rect.max_x = 15, rect.min_y = 0, rect.max_y = 15;

    auto build = [&](float scale) {
        f.render_cache.rebuild_if_needed(f.world, scale);
        f.ring_cache.rebuild_if_needed(f.world, scale, 4, 1, 0, false, true, 0.95f);
        under.rebuild_if_needed(f.world, scale, f.ring_cache);
        f.settings.height_scale = scale;
    };
    // Pushes the fine cells as seen from many cameras, with and without
    // the boxes; the number of cell pushes the boxes saved.
    auto compare = [&]() {
        struct Pose {
            Vec3 position;
            float yaw, pitch;
        };
        std::vector<Pose> poses = {
            {{8000, 8000, 3000}, 0, -10},  {{8000, 8000, 3000}, 180, -10}, {{8000, 8000, 20000}, 0, -89},
            {{8000, 8000, 500}, 0, 40},    {{8000, 4000, 9000}, 0, 0},     {{-2000, 4000, 200}, 90, 30},
        };
        std::uint32_t seed = 12345;
        auto next = [&seed](float low, float high) {
            seed = seed * 1664525u + 1013904223u;
            return low + (high - low) * static_cast<float>(seed >> 8) / 16777216.0f;
        };
        for (int k = 0; k < 300; ++k)
            poses.push_back({{next(-4000, 20000), next(-4000, 20000), next(100, 12000)}, next(0, 360), next(-60, 60)});
        std::size_t saved = 0;
        for (const Pose& pose : poses) {
            SCOPED_TRACE(::testing::Message() << pose.yaw << " " << pose.pitch << " from " << pose.position.x << ","
                                              << pose.position.y << "," << pose.position.z);
            f.camera = turned_camera(pose.position, pose.yaw, pose.pitch);
            auto run = [&](const TerrainRingContext& ring) {
                f.stats = {};
                f.triangles.clear();
                push_visible_terrain_cells(f.triangles, f.frame(), rect, f.render_cache, &ring);
                const RenderStats stats = f.stats;
                // The same cells listed for the render workers instead.
                std::vector<TerrainCellPush> pushes;
                TerrainMeshFrame recording = f.frame();
                recording.recorded = &pushes;
                std::vector<ProjectedTriangle> unused;
                push_visible_terrain_cells(unused, recording, rect, f.render_cache, &ring);
                return std::tuple{f.triangles, stats, pushes.size()};
            };
            const auto [each_triangles, each_stats, each_pushes] = run(each);
            const auto [boxed_triangles, boxed_stats, boxed_pushes] = run(boxed);
            EXPECT_EQ(boxed_triangles.size(), each_triangles.size());
            EXPECT_TRUE(boxed_triangles == each_triangles);
            EXPECT_EQ(boxed_stats, each_stats);
            EXPECT_LE(boxed_pushes, each_pushes);
            saved += each_pushes - boxed_pushes;
        }
        return saved;
    };

    build(2.0f);
    // The spike's coarse vertex: flat fine cells, a raised surface.
    const TerrainGrid grid = TerrainGrid::of(f.world);
    ASSERT_NE(under.at_vertex(grid.vertex_x(4), grid.vertex_y(4)), nullptr);
    EXPECT_GT(under.at_vertex(grid.vertex_x(4), grid.vertex_y(4))->first, 1000.0f);
    EXPECT_EQ(f.render_cache.cell_at(3, 3)->corners[3].z, 0.0f);
    EXPECT_GT(compare(), 10'000u);
    EXPECT_EQ(boxes.size(), 16u);
    // Other heights (another scale) give other boxes.
    build(6.0f);
    EXPECT_GT(compare(), 10'000u);

    // A box is judged only when usable (its block has cells, all finite).
    TerrainFineBlockBox box{0, 1000, 0, 1000, 0, 1000, true};
    f.camera = turned_camera({500, 5000, 500}, 0, 0);  // the box lies behind
    EXPECT_TRUE(terrain_box_outside_view(f.frame(), box));
    box.usable = false;
    EXPECT_FALSE(terrain_box_outside_view(f.frame(), box));
}

TEST(TerrainCellSelection, DistantBlocksBeyondTheFineFootprint) {
    testing::MeshFixture f;
    f.world = testing::grid_world(41, 41, 1000, 5000);
    f.camera = testing::downward_camera(100, {20'500, 20'500, 60'000});
    TerrainFarLodCache cache;
    cache.rebuild_if_needed(f.world, 1.0f, 4, 2, 4, true, false, 0.0f);
    // The fine footprint reaches 8 cells (8.5 km on the diagonals).
    const auto visible = terrain_cell_rect_for_radius_mm(f.world, 20'500, 20'500, 8'000, 0.8f);
    TerrainDistantVisualConfig config;
    config.radius_mm = 20'000;
    config.start_mm = 0;
    push_distant_visual_terrain_cells(f.triangles, f.frame(), *visible, cache, config, 0.8f);
    ASSERT_FALSE(f.triangles.empty());
    // The four blocks around the camera lie within it; of the 10 x 10
    // blocks, 12 corner blocks are outside the distant octagon.
    for (const ProjectedTriangle& t : f.triangles) {
        EXPECT_EQ(t.band, terrain_kind_distant);
        EXPECT_FALSE((t.cell_x == 4 || t.cell_x == 5) && (t.cell_y == 4 || t.cell_y == 5));
    }
    EXPECT_EQ(f.stats.terrain_distant_visual_cells, 84u);
}

TEST(TerrainCellSelection, DistantSettings) {
    auto config = [](std::map<std::string, std::string, std::less<>> vars) {
        return TerrainDistantVisualConfig::from_env(Environment::from_map(std::move(vars)));
    };
    EXPECT_EQ(config({{"ZORV_TERRAIN_DISTANT_VISUAL_STRIDE_CELLS", "1"}}).stride_cells, 2u);
    EXPECT_EQ(config({{"ZORV_TERRAIN_DISTANT_VISUAL_STRIDE_CELLS", "40"}}).stride_cells, 16u);
    EXPECT_EQ(config({{"ZORV_TERRAIN_DISTANT_VISUAL_RADIUS_MM", "abc"}}).radius_mm, 7'200'000.0f);
    EXPECT_EQ(config({{"ZORV_TERRAIN_DISTANT_VISUAL_RADIUS_MM", "inf"}}).radius_mm, 7'200'000.0f);
    EXPECT_EQ(config({{"ZORV_TERRAIN_DISTANT_VISUAL_RADIUS_MM", "1000"}}).radius_mm, 2'880'000.0f);
    const auto defaults = config({});
    EXPECT_FALSE(defaults.enabled);
    EXPECT_EQ(defaults.filter_radius, 2u);
    EXPECT_EQ(defaults.envelope_radius, 4u);
    const auto wide = config({{"ZORV_TERRAIN_DISTANT_VISUAL_STRIDE_CELLS", "12"},
                              {"ZORV_TERRAIN_DISTANT_VISUAL_ENVELOPE_RADIUS_CELLS", "99"},
                              {"ZORV_TERRAIN_DISTANT_VISUAL", "on"}});
    EXPECT_TRUE(wide.enabled);
    EXPECT_EQ(wide.filter_radius, 6u);
    EXPECT_EQ(wide.envelope_radius, 16u);
    EXPECT_FALSE(config({{"ZORV_TERRAIN_DISTANT_VISUAL", " on"}}).enabled);
}

}  // namespace
}  // namespace zorv_client::view3d
