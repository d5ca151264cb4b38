#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/zorv_client/view3d/pixel_harness.hpp"
#include "tests/zorv_client/view3d/structures_effects/effects_fixture.hpp"
#include "zorv_client/view3d/structures_effects/hangar_impostors.hpp"

namespace zorv_client::view3d {
namespace {

using testing::layer_from_picture;
using testing::layers_match;
using testing::sky;

constexpr std::uint32_t ground = 0xFF203020u;
constexpr std::uint32_t grey = 0xFF969691u;     // red 150, green 150, blue 145
constexpr std::uint32_t outline = 0xFF040404u;

// A viewport of `w` x `h` pixels at canvas (x, y) over ground drawn at
// 10,000 mm everywhere.
struct ShapeFixture {
    ViewportRect viewport;
    SoftFramebuffer layer;
    std::vector<float> depth;
    ShapeFixture(std::uint32_t w, std::uint32_t h, std::int32_t x = 0, std::int32_t y = 0, float surface = 10'000)
        : viewport{x, y, w, h}, depth(std::size_t{w} * h, surface) {
        layer.resize(w, h);
        std::fill(layer.pixels.begin(), layer.pixels.end(), ground);
    }
};

HangarImpostorProjection flat_projection(std::int32_t x, std::int32_t y, float depth, float size) {
    return {x, y, x, y, depth, depth, size};
}

TEST(HangarImpostor, FlatBarOfSizeFive) {
    // t = ceil(1.75) = 2, u = ceil(1.25) = 2: five rows climbing from the
    // base, 5 pixels wide, the last 3.
    ShapeFixture f(12, 10);
    raster_airfield_hangar_impostor(f.layer, f.viewport, flat_projection(5, 8, 20'000, 5),
                                    ServiceSlotCondition::Intact, 0, f.depth);
    EXPECT_TRUE(layers_match(f.layer,
                             layer_from_picture({"............",
                                                 "............",
                                                 "............",
                                                 "............",
                                                 "....###.....",
                                                 "...#####....",
                                                 "...#####....",
                                                 "...#####....",
                                                 "...#####....",
                                                 "............"},
                                                {{'.', ground}, {'#', grey}}),
                             "impostor_flat"));
}

TEST(HangarImpostor, LeaningBarFollowsTheTopAndStopsAtEightRows) {
    // Size 2: t = 1 (raised to 2), u = 1; |dy| = 12 so N = 8; x moves from 2
    // toward 10 by G / 8 of the way.
    ShapeFixture f(16, 16);
    const HangarImpostorProjection p{2, 14, 10, 2, 20'000, 20'000, 2};
    raster_airfield_hangar_impostor(f.layer, f.viewport, p, ServiceSlotCondition::Intact, 0, f.depth);
    EXPECT_TRUE(layers_match(f.layer,
                             layer_from_picture({"................",
                                                 "................",
                                                 "................",
                                                 "................",
                                                 "................",
                                                 "................",
                                                 ".........###....",
                                                 ".......#####....",
                                                 "......#####.....",
                                                 ".....#####......",
                                                 "....#####.......",
                                                 "...#####........",
                                                 "..#####.........",
                                                 ".#####..........",
                                                 "#####...........",
                                                 "................"},
                                                {{'.', ground}, {'#', grey}}),
                             "impostor_leaning"));
}

TEST(HangarImpostor, DamageDarkensTheGrey) {
    struct Case {
        ServiceSlotCondition condition;
        std::uint16_t damage;
        std::uint32_t pixel;
    };
    const Case cases[] = {
        {ServiceSlotCondition::Intact, 900, grey},
        {ServiceSlotCondition::Damaged, 350, 0xFF6E6E6Au},  // weight 325: 110, 110, 106
        {ServiceSlotCondition::Damaged, 700, 0xFF474542u},  // weight 650: 71, 69, 66
        {ServiceSlotCondition::Damaged, 65535, 0xFF474542u},
    };
    for (const Case& c : cases) {
        ShapeFixture f(12, 10);
        raster_airfield_hangar_impostor(f.layer, f.viewport, flat_projection(5, 8, 20'000, 5), c.condition, c.damage,
                                        f.depth);
        EXPECT_EQ(f.layer.pixels[8 * 12 + 5], c.pixel) << c.damage;
    }
    EXPECT_EQ(structure_damage_tint(hangar_impostor_colour, 350), 0xFF6A6E6Eu);
}

TEST(HangarImpostor, DrawnOnlyNearWhatIsDrawnUnderItsBase) {
    struct Case {
        float surface;
        float base_depth;
        bool drawn;
    };
    const Case cases[] = {
        {10'000, 25'999, true},   // 15,999 mm behind the ground
        {10'000, 26'000, true},
        {10'000, 26'001, false},  // 16,001 mm behind
        {10'000, 2'000, true},    // in front
        {sky, 20'000, false},     // over empty sky
    };
    for (const Case& c : cases) {
        ShapeFixture impostor(12, 10, 0, 0, c.surface);
        raster_airfield_hangar_impostor(impostor.layer, impostor.viewport, flat_projection(5, 8, c.base_depth, 5),
                                        ServiceSlotCondition::Intact, 0, impostor.depth);
        EXPECT_EQ(impostor.layer.pixels[8 * 12 + 5] == grey, c.drawn) << c.base_depth;
        ShapeFixture wreck(12, 12, 0, 0, c.surface);
        raster_destroyed_hangar_outline(wreck.layer, wreck.viewport, flat_projection(5, 10, c.base_depth, 5),
                                        wreck.depth);
        EXPECT_EQ(wreck.layer.pixels[10 * 12 + 5] == outline, c.drawn) << c.base_depth;
    }

    // Each pixel is tested on its own: a bar climbing from 20 m to 40 m
    // deep over ground at 10 m shows only the rows up to 26 m.
    ShapeFixture f(12, 10);
    raster_airfield_hangar_impostor(f.layer, f.viewport, {5, 8, 5, 4, 20'000, 40'000, 5},
                                    ServiceSlotCondition::Intact, 0, f.depth);
    for (std::size_t row = 0; row < 10; ++row) {
        // Row 8 - G at depth 20,000 + 5,000 G: G = 0 and 1 pass.
        const bool expected = row == 8 || row == 7;
        EXPECT_EQ(f.layer.pixels[row * 12 + 5] == grey, expected) << row;
    }

    // Only the depth entries inside the viewport are examined: at the left
    // edge the block must not wrap to the previous row's last entries.
    ShapeFixture edge(8, 6, 10, 20, sky);
    edge.depth[7] = 10'000;  // row 0, last column
    raster_airfield_hangar_impostor(edge.layer, edge.viewport, flat_projection(10, 21, 12'000, 5),
                                    ServiceSlotCondition::Intact, 0, edge.depth);
    EXPECT_EQ(std::count(edge.layer.pixels.begin(), edge.layer.pixels.end(), grey), 0);
    edge.depth[8] = 10'000;  // row 1, column 0
    raster_airfield_hangar_impostor(edge.layer, edge.viewport, flat_projection(10, 21, 12'000, 5),
                                    ServiceSlotCondition::Intact, 0, edge.depth);
    EXPECT_GT(std::count(edge.layer.pixels.begin(), edge.layer.pixels.end(), grey), 0);

    // An empty viewport or a short depth buffer draws nothing.
    ShapeFixture short_depth(12, 10);
    short_depth.depth.pop_back();
    raster_airfield_hangar_impostor(short_depth.layer, short_depth.viewport, flat_projection(5, 8, 20'000, 5),
                                    ServiceSlotCondition::Intact, 0, short_depth.depth);
    EXPECT_EQ(std::count(short_depth.layer.pixels.begin(), short_depth.layer.pixels.end(), grey), 0);
}

TEST(DestroyedHangarOutline, SizeTwentyIsElevenWideAndEightHigh) {
    // half = min(ceil(7), 5) = 5; v = 2 x min(ceil(5), 4) = 8; N = 8. The
    // top edge is drawn 8 rows above the base row.
    ShapeFixture f(13, 11);
    raster_destroyed_hangar_outline(f.layer, f.viewport, flat_projection(6, 9, 20'000, 20), f.depth);
    EXPECT_TRUE(layers_match(f.layer,
                             layer_from_picture({".............",
                                                 ".###########.",
                                                 ".#.........#.",
                                                 ".#.........#.",
                                                 ".#.........#.",
                                                 ".#.........#.",
                                                 ".#.........#.",
                                                 ".#.........#.",
                                                 ".#.........#.",
                                                 ".###########.",
                                                 "............."},
                                                {{'.', ground}, {'#', outline}}),
                             "outline_size_20"));
}

TEST(DestroyedHangarOutline, TopRowOutsideTheViewportKeepsBaseAndSides) {
    // Size 5: half 2, v = 4, N = 4; the top row (base - 4) is above the
    // viewport, which starts at canvas row 3.
    ShapeFixture f(9, 5, 0, 3);
    raster_destroyed_hangar_outline(f.layer, f.viewport, flat_projection(4, 6, 20'000, 5), f.depth);
    EXPECT_TRUE(layers_match(f.layer,
                             layer_from_picture({"..#...#..",
                                                 "..#...#..",
                                                 "..#...#..",
                                                 "..#####..",
                                                 "........."},
                                                {{'.', ground}, {'#', outline}}),
                             "outline_top_clipped"));

    // A top below the base: the outline hangs downward (s = +1).
    ShapeFixture down(9, 8);
    raster_destroyed_hangar_outline(down.layer, down.viewport, {4, 1, 4, 6, 20'000, 20'000, 5}, down.depth);
    EXPECT_TRUE(layers_match(down.layer,
                             layer_from_picture({".........",
                                                 "..#####..",
                                                 "..#...#..",
                                                 "..#...#..",
                                                 "..#...#..",
                                                 "..#...#..",
                                                 "..#####..",
                                                 "........."},
                                                {{'.', ground}, {'#', outline}}),
                             "outline_downward"));
}

TEST(HangarImpostorProjection, BoxBottomAndTopOnTheScreen) {
    auto hangar = testing::slot_model("world/airfield_structure_a");
    hangar.mesh = testing::wall_mesh(5, 10, {1, 1, 1, 255}, 4);  // box centre (0, 4 m), z 0 to 10 m
    hangar.position_mm = {0, 96'000, 0};
    const zorv_assets::CanonicalWorld world = testing::flat_world_at(1'000);
    const Camera camera = testing::north_camera({0, 0, 6'000});
    // Base (0, 100 m, 1 m): 5 m below the eye, row 240 + 24; top 11 m: row
    // 240 - 24.
    auto p = airfield_hangar_impostor_projection(&world, 1.0f, camera, hangar, 4.5f);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (HangarImpostorProjection{320, 264, 320, 216, 100'000, 100'000, 4.5f}));

    // Turned a quarter to the left the box centre moves to (-4 m, 0).
    hangar.yaw_rad = std::acos(-1.0f) / 2;
    p = airfield_hangar_impostor_projection(&world, 1.0f, camera, hangar, 4.5f);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->base_x, 320 - 20);  // 480 x -4,000 / 96,000
    EXPECT_EQ(p->base_depth, 96'000.0f);

    // Nearer than the near plane: none.
    hangar.position_mm = {0, 900, 0};
    hangar.yaw_rad = 0;
    hangar.mesh = testing::wall_mesh(5, 10, {1, 1, 1, 255});
    EXPECT_FALSE(airfield_hangar_impostor_projection(&world, 1.0f, camera, hangar, 4.5f));
}

}  // namespace
}  // namespace zorv_client::view3d
