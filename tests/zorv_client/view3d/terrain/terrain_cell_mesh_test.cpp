/*
 * Cells are turned into coloured, clipped screen triangles, and the tests check the colour
 * functions first and the push itself afterwards. A push culls the cell against the view, picks a
 * material and colour for each half, fades the colour toward the far colour, and cuts the triangle
 * at the near plane if needed. MeshFixture carries the world, camera, settings, output triangles
 * and counters between these steps. Output and counters accumulate over pushes, so a test that
 * reads from index 0 again clears the triangles first. World and camera must be set before a push.
 */
#include <gtest/gtest.h>

#include "tests/zorv_client/view3d/raster/same_triangles.hpp"
#include "tests/zorv_client/view3d/terrain/terrain_fixture.hpp"
#include "tests/zorv_client/view3d/terrain/terrain_world.hpp"
#include "zorv_client/view3d/terrain/terrain_caches.hpp"
#include "zorv_client/view3d/terrain/terrain_cell_mesh.hpp"

namespace zorv_client::view3d {
namespace {

using testing::MeshFixture;
using testing::single_triangle_cell;

TEST(TerrainColours, HighAltitudeBandSteps) {
    // Distances are in cells. The half values mark the middle of short ramps between whole bands,
    // at 6, 12, 24 and 48, and beyond the last ramp the result stays at 4.
    const std::pair<float, float> cases[] = {{0.0f, 0.0f},  {5.0f, 0.0f},  {6.0f, 0.5f},  {7.0f, 1.0f}, {11.0f, 1.0f},
                                             {12.0f, 1.5f}, {20.0f, 2.0f}, {24.0f, 2.5f}, {30.0f, 3.0f}, {48.0f, 3.5f},
                                             {49.0f, 4.0f}, {1e9f, 4.0f}};
    for (auto [d, band] : cases) EXPECT_EQ(high_agl_variant_scalar(d), band) << d;
}

TEST(TerrainColours, BandNearTheGroundEasesInAroundTwelveCells) {
    MeshFixture f;
    f.world = testing::grid_world(2, 2, 1000);
    f.camera = testing::terrain_camera(640, 480, {0, 0, 1000});
    // 12 cells away, low: smoothstep(0.5) of the band at 12.2 cells.
    EXPECT_NEAR(terrain_colour_band(f.frame(), {0, 12'000, 0}), 0.5f * high_agl_variant_scalar(12.2f), 1e-6);
    // The plain value at 12.2 cells is about 1.7, already on the ramp from 1 to 2, and half of it
    // is 0.85.
    EXPECT_NEAR(terrain_colour_band(f.frame(), {0, 12'000, 0}), 0.85f, 0.01f);
    // At 11 cells the plain value would be 1, but low over the ground it is held at 0. By 20 cells
    // the easing has finished and the plain 2 comes through.
    EXPECT_EQ(terrain_colour_band(f.frame(), {0, 11'000, 0}), 0.0f);
    EXPECT_EQ(terrain_colour_band(f.frame(), {0, 20'000, 0}), 2.0f);
    // Higher than two cells above the ground: the plain steps.
    f.camera.position.z = 5000;
    // Height does not lengthen the distance here: the slant to this point is 13 cells, yet the
    // band is the one for 12.
    EXPECT_EQ(terrain_colour_band(f.frame(), {0, 12'000, 0}), 1.5f);
    EXPECT_EQ(terrain_colour_band(f.frame(), {0, 20'000, 0}), 2.0f);
}

TEST(TerrainColours, PaletteEntriesByBandAndMaterial) {
    auto world = testing::grid_world(2, 2, 1000);
    world.palette_rgb24 = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    // The colour is packed with red in the lowest byte, so (7, 8, 9) reads as 090807. The band
    // normally moves the index upward, but with three entries there is nothing after entry 2, and
    // it must answer for every band.
    for (float band : {0.0f, 1.5f, 4.0f}) EXPECT_EQ(terrain_palette_colour(world, 2, band), 0xFF090807u) << band;
    world.palette_rgb24.resize(20);
    world.palette_rgb24[10] = {10, 20, 30};
    world.palette_rgb24[11] = {11, 25, 40};
    // A fractional band blends two neighbouring entries, here halfway between 10 and 11, and
    // halves round up: 10.5 becomes 11 and 22.5 becomes 23.
    EXPECT_EQ(terrain_palette_colour(world, 10, 0.5f), 0xFF23170Bu);  // 10.5, 22.5, 35 rounded
    // Band 1 moves material 9 on to entry 10 entirely, while a negative band counts as 0 and
    // leaves material 10 where it is.
    EXPECT_EQ(terrain_palette_colour(world, 9, 1.0f), 0xFF1E140Au);
    EXPECT_EQ(terrain_palette_colour(world, 10, -3.0f), 0xFF1E140Au);
}

TEST(TerrainColours, WithoutAPaletteFromHeightAndSlope) {
    struct Case {
        std::array<float, 3> z;
        std::uint32_t expected;
    };
    // hb grows with the mean height and sb with the height difference inside the triangle. The
    // green byte shows both: it starts at 114, gains hb and loses sb, so 114 + 3 - 34 = 83, or
    // 0x53, in the fifth case. The last case gives 114 + 28 = 142, or 0x8E. Ground far below zero
    // takes a separate bluish colour with a lower alpha.
    const Case cases[] = {
        {{0, 0, 0}, 0xDE4A7254u},
        {{-30'000, -30'000, -30'000}, 0xD6845836u},
        {{12'000, 12'000, 12'000}, 0xDE4A7454u},    // hb 2
        {{0, 0, 3400}, 0xDE4A7054u},                // sb 2
        {{0, 0, 60'000}, 0xDE3F5349u},              // hb 3, sb 34
        {{500'000, 500'000, 500'000}, 0xDE4F8E5Bu}, // hb 28
    };
    for (const Case& c : cases) {
        EXPECT_EQ(terrain_unpaletted_colour({Vec3{0, 0, c.z[0]}, Vec3{1, 0, c.z[1]}, Vec3{0, 1, c.z[2]}}), c.expected)
            << c.z[0] << " " << c.z[2];
    }
}

// A flat triangle below a camera looking straight down.
TerrainCachedCell flat_cell(float z, std::uint8_t material) {
    return single_triangle_cell({-1000, -1000, z}, {1000, -1000, z}, {0, 1000, z}, material);
}

TEST(TerrainCellPush, UnpalettedVerticesTakeTheCentroidColour) {
    MeshFixture f;
    f.world = testing::grid_world(2, 2, 1000);
    f.camera = testing::downward_camera(100, {0, 0, 10'000});
    f.push(flat_cell(0, 10));
    // One cell always stands for two triangle halves, so even this single-triangle cell yields two
    // entries and counts twice as inside, but once as a cell.
    ASSERT_EQ(f.triangles.size(), 2u);
    EXPECT_EQ(f.triangles[0].vertex_colors, TriangleColors::vertex(0xDE4A7254u, 0xDE4A7254u, 0xDE4A7254u));
    EXPECT_EQ(f.triangles[0].color, 0xDE4A7254u);
    EXPECT_EQ(f.stats.inside, 2u);
    EXPECT_EQ(f.stats.terrain_raw_cells, 1u);

    f.triangles.clear();
    // The camera moves down with the ground and stays 10 m above it, so only the height used for
    // the colour changes.
    f.camera.position.z = -20'000;
    f.push(flat_cell(-30'000, 10));
    ASSERT_FALSE(f.triangles.empty());
    EXPECT_EQ(f.triangles[0].color, 0xD6845836u);
}

TEST(TerrainCellPush, RiverRulesChooseTheDrawnMaterial) {
    struct Case {
        const char* name;
        RiverRenderMode mode;
        bool rivers;
        std::uint8_t kind;
        std::uint8_t first, second;
    };
    // The first triangle is water (121) and the second land (40). Hidden water is drawn with 181,
    // which river drawing or distance calls for, and only the cell fill mode alters the land half.
    const Case cases[] = {
        {"cell fill floods the land half", RiverRenderMode::CellFill, false, 0, 121, 121},
        {"literal keeps them apart", RiverRenderMode::Literal, false, 0, 121, 40},
        {"off with rivers hides grid water", RiverRenderMode::Off, true, 0, 181, 40},
        {"off without rivers keeps it", RiverRenderMode::Off, false, 0, 121, 40},
        {"distant blocks always hide it", RiverRenderMode::Literal, false, 4, 181, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshFixture f;
        f.world = testing::grid_world(2, 2, 1000);
        f.camera = testing::downward_camera(100, {0, 0, 10'000});
        f.river_mode = c.mode;
        f.rivers = c.rivers;
        TerrainCachedCell cell = flat_cell(0, 0);
        // Replaces the single material given to flat_cell. The low byte belongs to the first
        // triangle and the high byte to the second.
        cell.materials = 40 << 8 | 121;
        f.push(cell, c.kind);
        ASSERT_EQ(f.triangles.size(), 2u);
        EXPECT_EQ(f.triangles[0].triangle_number, 0u);
        // The authored material survives beside the drawn one, so later stages can still tell what
        // the map says after a river rule has replaced it.
        EXPECT_EQ(f.triangles[0].authored_palette, 121);
        EXPECT_EQ(f.triangles[0].base_palette, c.first);
        EXPECT_EQ(f.triangles[1].authored_palette, 40);
        EXPECT_EQ(f.triangles[1].base_palette, c.second);
        EXPECT_EQ(f.triangles[0].band, c.kind);
        // 2 stands for not classified, since the skyline diagnostics are off in this fixture.
        EXPECT_EQ(f.triangles[0].crosses_horizon, 2);
        EXPECT_TRUE(f.triangles[0].preserve_sky_side);
    }
}

// A level camera 300 m (or 400 m) up; the triangle lies 16 to 25 pixels
// below the horizon, where the far colour is the plain ground colour
// 0xFF577351: the backdrop's first 25 rows below the horizon, and more than
// 16 pixels below the line where the haze begins.
struct FadeFixture : MeshFixture {
    explicit FadeFixture(float camera_height) {
        // With cells of 1 km the triangles lie 5 to 10 cells away and the camera is well under two
        // cells high. There the colour band is still 0, so the index is not moved on to the black
        // entries next to 20 and 121.
        world = testing::grid_world(3, 3, 1'000'000);
        world.palette_rgb24.assign(200, {0, 0, 0});
        // Land and water share one colour, so a difference between them in a result can only come
        // from the fade rules.
        world.palette_rgb24[20] = {100, 201, 50};
        world.palette_rgb24[121] = {100, 201, 50};
        camera = testing::terrain_camera(640, 480, {0, 0, camera_height});
    }
    // Centroid straight ahead at distance `d`.
    static TerrainCachedCell ahead(float d, std::uint8_t material) {
        // The y values add up to 3 * d and the x values to 0, which puts the centroid exactly at
        // (0, d).
        return single_triangle_cell({-200'000, d - 200'000, 0}, {200'000, d - 200'000, 0}, {0, d + 400'000, 0},
                                    material);
    }
    static TerrainRingParams fog() {
        TerrainRingParams p;
        // The fog runs from 6 km to 10 km, reaching full strength at ring1_effective. Thus 8 km is
        // the midpoint, where a linear and a smooth ramp both give 0.5.
        p.fog_start = 6'000'000;
        p.ring1_effective = 10'000'000;
        p.fog_max = 1;
        p.water_fraction_min = 0.95f;
        return p;
    }
};

TEST(TerrainCellPush, RingFogFadesEveryMaterialByCentroidDistance) {
    const TerrainRingParams fog = FadeFixture::fog();
    struct Case {
        float camera_height, distance;
        std::uint8_t material;
        std::uint32_t expected;
    };
    // The camera is raised for the 10 km case to keep the drop below the horizon nearly the same,
    // 0.04 against 0.0375. At halfway the channels are 90.5, 158 and 68.5, which round to 0x5B,
    // 0x9E and 0x45.
    const Case cases[] = {
        {300'000, 8'000'000, 20, 0xFF459E5Bu},   // halfway: (100, 201, 50) + 0.5 of the way to (81, 115, 87)
        {300'000, 8'000'000, 121, 0xFF459E5Bu},  // water too
        {400'000, 10'000'000, 20, 0xFF577351u},  // at the fog end: the far colour
        {300'000, 5'000'000, 20, 0xFF32C964u},   // before the fog start: untouched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        FadeFixture f(c.camera_height);
        // The edge fade argument is 0, so the ring parameters are the only cause of fading. Kind 5
        // is what makes the cell count as a ring-1 cell.
        f.push(FadeFixture::ahead(c.distance, c.material), 5, 12'000'000, 0, &fog);
        ASSERT_EQ(f.triangles.size(), 2u);
        EXPECT_EQ(f.triangles[0].vertex_colors, TriangleColors::vertex(c.expected, c.expected, c.expected));
        EXPECT_EQ(f.triangles[0].color, c.expected);
        EXPECT_EQ(f.stats.terrain_ring1_cells, 1u);
    }
}

// The vertex memo only saves work: a run of cells pushed through one memo
// (shared corners, two materials at one vertex, more vertices than it
// keeps, fogged and unfogged triangles, triangles outside the view), after
// it was emptied of another camera's vertices, gives the triangles and
// counts of the same cells pushed without it.
TEST(TerrainCellPush, TheVertexMemoChangesNoTriangle) {
    const zorv_assets::CanonicalWorld world = testing::synthetic_terrain_world();
    TerrainRenderCache cache;
    cache.rebuild_if_needed(world, 1.0f);
    TerrainRingParams fog = FadeFixture::fog();
    fog.fog_start = 2'000'000;
    fog.ring1_effective = 12'000'000;
    auto push_all = [&](TerrainVertexMemo* memo, Vec3 position) {
        MeshFixture f;
        f.world = world;
        f.camera = testing::terrain_camera(640, 480, position);
        f.camera.forward = normalize_or_zero({0.3f, 1, -0.2f});
        // Right is derived from forward, and up from both, so forward must be set first. The
        // result is a perpendicular basis of unit length.
        f.camera.right = normalize_or_zero(cross(f.camera.forward, {0, 0, 1}));
        f.camera.up = cross(f.camera.right, f.camera.forward);
        TerrainMeshFrame frame = f.frame();
        frame.vertex_memo = memo;
        // Within a row neighbouring cells share vertices, which is what the memo can reuse. Odd
        // columns get the fog and even ones do not, so a shared vertex is asked for with and
        // without it.
        for (std::size_t y = 0; y < cache.cells_down; y += 3)
            for (std::size_t x = 0; x < cache.cells_across; ++x)
                if (const TerrainCachedCell* cell = cache.cell_at(x, y))
                    push_terrain_cached_cell(f.triangles, frame, *cell, x, y, 12'000'000, 0, terrain_kind_guard,
                                             x % 2 ? &fog : nullptr, nullptr);
        return std::pair{f.triangles, render_stats_counters(f.stats)};
    };
    const Vec3 here{-3'000'000, -9'000'000, 900'000};
    const auto [plain, plain_stats] = push_all(nullptr, here);
    // A memo filled for another camera, then emptied, as from frame to frame.
    TerrainVertexMemo kept;
    push_all(&kept, {-2'500'000, -8'000'000, 1'400'000});
    // What the memo holds depends on the camera it was filled for. Without this call, vertices
    // projected from the first position could be taken for those of the second.
    kept.forget();
    const auto [memo, memo_stats] = push_all(&kept, here);
    // These bounds keep the comparison from passing on empty or one-sided input: some triangles
    // must be rejected and many drawn.
    EXPECT_GT(plain_stats.outside, 0u);
    EXPECT_GT(plain.size(), 1000u);
    EXPECT_EQ(memo_stats, plain_stats);
    testing::expect_same_triangles(memo, plain);
    std::size_t faded = 0;
    // Odd columns are the ones pushed with fog, so this counts their triangles in the output.
    for (const ProjectedTriangle& t : plain) faded += t.cell_x % 2;
    EXPECT_GT(faded, 0u);
}

TEST(TerrainCellPush, EdgeFadeWithoutRingParameters) {
    FadeFixture f(300'000);
    f.push(FadeFixture::ahead(8'000'000, 20), 0, 9'000'000, 0.3f);
    ASSERT_FALSE(f.triangles.empty());
    // Three tenths of the way from (100, 201, 50) to the far colour (81, 115, 87): 100 - 5.7, 201
    // - 25.8 and 50 + 11.1.
    EXPECT_EQ(f.triangles[0].color, 0xFF3DAF5Eu);  // 94.3, 175.2, 61.1 rounded

    // The default far fade maximum is 0: no fade at all without an edge fade.
    FadeFixture none(300'000);
    none.push(FadeFixture::ahead(8'000'000, 20), 0, 9'000'000, 0.0f);
    EXPECT_EQ(none.triangles[0].color, 0xFF32C964u);

    // The footprint limit caps the edge fade; water is never faded here.
    FadeFixture capped(300'000);
    // The smaller of the two values counts, so the requested 0.3 becomes 0 and the colour stays as
    // it was.
    capped.settings.footprint_edge_fade_max = 0.0f;
    capped.push(FadeFixture::ahead(8'000'000, 20), 0, 9'000'000, 0.3f);
    EXPECT_EQ(capped.triangles[0].color, 0xFF32C964u);
    FadeFixture water(300'000);
    // This differs from ring fog, which fades water and land alike.
    water.push(FadeFixture::ahead(8'000'000, 121), 0, 9'000'000, 0.3f);
    EXPECT_EQ(water.triangles[0].color, 0xFF32C964u);
}

TEST(TerrainCellPush, TriangleThroughTheNearPlaneBecomesTwoFanPieces) {
    MeshFixture f;
    f.world = testing::grid_world(2, 2, 1000);
    f.camera = testing::terrain_camera(640, 480, {0, 0, 0});
    // The camera looks along +y, so c lies behind it while a and b are in front. Cutting off c
    // leaves a quad of a, b and two cut points, which a fan splits into two triangles.
    const Vec3 a{-500, 5000, -200}, b{500, 5000, -200}, c{0, -1000, -200};
    f.push(single_triangle_cell(a, b, c, 10));
    ASSERT_EQ(f.triangles.size(), 4u);
    EXPECT_EQ(f.stats.straddle, 2u);
    // Pieces number from 1 within their half, and the halves have the bases 10 and 11. This gives
    // pieces of one triangle distinct ids that still relate to their source.
    EXPECT_EQ(f.triangles[0].sort_id, fan_sort_id(10, 1));
    EXPECT_EQ(f.triangles[1].sort_id, fan_sort_id(10, 2));
    EXPECT_EQ(f.triangles[2].sort_id, fan_sort_id(11, 1));
    // The cut points lie on the near plane.
    EXPECT_EQ(f.triangles[0].depths[0], 1000.001f);
    EXPECT_EQ(f.triangles[1].depths[2], 1000.001f);
}

TEST(TerrainCellPush, CellsOutsideTheViewAreDroppedAndCounted) {
    MeshFixture f;
    f.world = testing::grid_world(2, 2, 1000);
    f.camera = testing::terrain_camera(640, 480, {0, 0, 0});
    f.push(single_triangle_cell({-500, -5000, -200}, {500, -5000, -200}, {0, -6000, -200}, 10));
    EXPECT_TRUE(f.triangles.empty());
    EXPECT_EQ(f.stats.terrain_quads_culled, 1u);
    // The whole cell is rejected before its triangles are submitted, so it appears in the culled
    // count alone and not among the drawn cells.
    EXPECT_EQ(f.stats.submitted, 0u);
    EXPECT_EQ(f.stats.terrain_raw_cells, 0u);
}

TEST(TerrainCellPush, SkylineDiagnosticsClassifyAgainstTheFlatHorizon) {
    for (bool diag : {false, true}) {
        SCOPED_TRACE(diag);
        MeshFixture f;
        f.world = testing::grid_world(2, 2, 1000);
        f.camera = testing::terrain_camera(640, 480, {0, 0, 0});
        f.skyline_diag = diag;
        // Camera and horizon are both at height 0. This cell runs from -500 to 500 and crosses the
        // line, while the next one stays below it.
        f.push(single_triangle_cell({-1000, 5000, -500}, {1000, 5000, -500}, {0, 5000, 500}, 10), 1);
        f.push(single_triangle_cell({-1000, 5000, -500}, {1000, 5000, -500}, {0, 6000, -400}, 10), 3);
        ASSERT_EQ(f.triangles.size(), 4u);
        // The two halves of the first cell take indices 0 and 1, and those of the second 2 and 3.
        // Without diagnostics the classification is skipped and stays at 2.
        EXPECT_EQ(f.triangles[0].crosses_horizon, diag ? 1 : 2);
        EXPECT_EQ(f.triangles[0].touches_sky, diag);
        EXPECT_EQ(f.triangles[2].crosses_horizon, diag ? 0 : 2);
        EXPECT_FALSE(f.triangles[2].touches_sky);
        // This flag follows the kind passed to the push, 1 or 3, and not the diagnostics, so it
        // must be the same in both rounds.
        EXPECT_TRUE(f.triangles[0].preserve_sky_side);
        EXPECT_FALSE(f.triangles[2].preserve_sky_side);
        // Both halves of the crossing cell count, hence 2, while raw_guard_cells counts the cell
        // once. These stay 0 without diagnostics, unlike the far LOD cell count, which is kept in
        // either case.
        EXPECT_EQ(f.stats.horizon_cross_guard_tris, diag ? 2u : 0u);
        EXPECT_EQ(f.stats.sky_side_guard_tris, diag ? 2u : 0u);
        EXPECT_EQ(f.stats.horizon_cross_far_lod_tris, 0u);
        EXPECT_EQ(f.stats.raw_guard_cells, diag ? 1u : 0u);
        EXPECT_EQ(f.stats.terrain_far_lod_cells, 1u);
    }
}

}  // namespace
}  // namespace zorv_client::view3d
