// Map scale per zoom level, the centre without an aircraft, and the
// projection from world millimetres to map pixels.
#include "zorv_client/map/map_geometry.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "map_fixtures.hpp"

namespace zorv_client::map {
namespace {

using fixtures::field;
using zorv_protocol::WorldRuntimeSnapshot;

// The extremes make differences and sums that do not fit in 32 bits: i32_max - i32_min is 2^32 -
// 1.
constexpr std::int32_t i32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t i32_max = std::numeric_limits<std::int32_t>::max();

// The terrain bounds keep their defaults, so the fields are the one thing that sets this world
// apart from an empty one.
WorldRuntimeSnapshot with_fields(std::vector<zorv_protocol::WorldRuntimeFieldSnapshot> fields) {
    WorldRuntimeSnapshot world;
    world.fields = std::move(fields);
    return world;
}

// Just the x extent varies; y stays at 2,000 mm, and there are no fields that could take
// precedence over the terrain.
WorldRuntimeSnapshot with_terrain(std::int32_t min_x, std::int32_t max_x) {
    WorldRuntimeSnapshot world;
    world.terrain_bounds_min_mm = {min_x, -1000};
    world.terrain_bounds_max_mm = {max_x, 1000};
    return world;
}

// Levels 2 to 4 divide the fitted level 1 scale by 2, 4 and 8, dropping fractions: 65,625 gives
// 32,812, 16,406 and 8,203. A result under the floor is raised to it: 37,500 / 8 is 4,687, below
// 4,800,000 / 640 = 7,500. The table worlds follow other steps, a quarter at level 2 (60,000 to
// 15,000).
TEST(MapScale, ByZoomLevel) {
    struct Case {
        const char* what;
        std::int32_t w, h;
        WorldRuntimeSnapshot world;
        // Expected millimetres per pixel, with level n at index n - 1.
        std::int32_t levels[4];
    };
    const Case cases[] = {
        // 24 km across 640 pixels, halved per level down to the 4.8 km floor.
        {"fields within a few km", 640, 480, with_fields({field("a", 0, 0), field("b", 3'000'000, 1'000'000)}),
         {37'500, 18'750, 9'375, 7'500}},
        // 20 km x 2.1 / 640 = 65,625; 10 km x 1.8 / 480 = 37,500.
        {"fields 20 km by 10 km apart", 640, 480,
         with_fields({field("a", 0, 0), field("b", 20'000'000, 10'000'000)}), {65'625, 32'812, 16'406, 8'203}},
        {"a single field", 640, 480, with_fields({field("a", 5'000'000, -7'000'000)}), {37'500, 18'750, 9'375, 7'500}},
        {"no fields, no terrain width: the table", 640, 480, WorldRuntimeSnapshot{}, {60'000, 15'000, 7'500, 7'500}},
        // 40 km of terrain over 640 pixels.
        {"terrain wider than 24 km", 640, 480, with_terrain(-20'000'000, 20'000'000), {62'500, 31'250, 15'625, 7'812}},
        {"terrain narrower than 24 km", 640, 480, with_terrain(-5'000'000, 5'000'000), {37'500, 18'750, 9'375, 7'500}},
        // 60,000 x 640 / 1920 = 20,000; the floor is 4.8 km / 1920 = 2,500.
        {"table at 1920", 1920, 1440, WorldRuntimeSnapshot{}, {20'000, 5'000, 2'500, 2'500}},
        // 60,000 x 640 / 17 = 2,258,823.5 rounds up.
        {"table rounds to nearest", 17, 10, WorldRuntimeSnapshot{}, {2'258'824, 564'706, 282'353, 282'353}},
        {"no width: the table unscaled, floor 7,500", 0, 480, WorldRuntimeSnapshot{},
         {60'000, 15'000, 7'500, 7'500}},
        {"no height: fields are not used", 640, 0, with_fields({field("a", 0, 0), field("b", 90'000'000, 0)}),
         {60'000, 15'000, 7'500, 7'500}},
        // The spread saturates at 2^31 - 1: x 2.1 / 640 rounded up.
        {"fields at the 32-bit limits", 640, 480, with_fields({field("a", i32_min, 0), field("b", i32_max, 0)}),
         {7'046'431, 3'523'215, 1'761'607, 880'803}},
        // At one pixel the spread term passes 2^31 and counts as nothing.
        {"a spread term of 2^31 or more", 1, 1, with_fields({field("a", i32_min, 0), field("b", i32_max, 0)}),
         {24'000'000, 12'000'000, 6'000'000, 4'800'000}},
    };
    for (const auto& c : cases) {
        for (std::uint8_t level = 1; level <= 4; ++level) {
            // The level is cast for the message because a uint8_t would be streamed as a
            // character.
            EXPECT_EQ(map_scale(c.w, c.h, level, c.world), c.levels[level - 1]) << c.what << " level " << int(level);
        }
    }
}

// The terrain is this wide so that level 4 stays well above the 7,500 floor. With a smaller world,
// a level read wrongly as 5 or more could hide behind the floor.
TEST(MapScale, LevelsOutsideOneToFourReadAsTheNearestLevel) {
    // 400 km of terrain: 625,000 mm per pixel at level 1, 78,125 at level 4.
    const auto world = with_terrain(-200'000'000, 200'000'000);
    EXPECT_EQ(map_scale(640, 480, 0, world), 625'000);
    EXPECT_EQ(map_scale(640, 480, 4, world), 78'125);
    EXPECT_EQ(map_scale(640, 480, 5, world), 78'125);
    EXPECT_EQ(map_scale(640, 480, 255, world), 78'125);
    // In a world without fields or terrain, the level 4 table value and the floor are both 7,500,
    // and they stay so when the viewport has no width.
    EXPECT_EQ(map_scale(640, 480, 9, WorldRuntimeSnapshot{}), 7'500);
    EXPECT_EQ(map_scale(0, 0, 200, WorldRuntimeSnapshot{}), 7'500);
}

// In y the sum is 15, and 15 / 2 gives 7.
TEST(MapCentre, MeanOfTheFieldsElseMiddleOfTheTerrain) {
    // Sums divide with truncation toward zero: -1 / 2 is 0.
    EXPECT_EQ(map_centre_without_aircraft(with_fields({field("a", -1, 7), field("b", 0, 8)})), (WorldPoint{0, 7}));
    // The y sum is 3,001, and a third of it truncates to 1,000.
    EXPECT_EQ(map_centre_without_aircraft(
                  with_fields({field("a", 1000, -3000), field("b", 2000, 0), field("c", 6000, 6001)})),
              (WorldPoint{3000, 1000}));
    // Two values of i32_max add up to 4,294,967,294, so the sums need more than 32 bits for the
    // mean to come back as i32_max.
    EXPECT_EQ(map_centre_without_aircraft(with_fields({field("a", i32_max, i32_min), field("b", i32_max, i32_min)})),
              (WorldPoint{i32_max, i32_min}));

    // Half the extent is added to the minimum: in x, 7 / 2 = 3 and -3 + 3 = 0; in y, 15 / 2 = 7
    // and -7 + 7 = 0.
    WorldRuntimeSnapshot terrain;
    terrain.terrain_bounds_min_mm = {-3, -7};
    terrain.terrain_bounds_max_mm = {4, 8};
    EXPECT_EQ(map_centre_without_aircraft(terrain), (WorldPoint{0, 0}));
    // The width saturates at 2^31 - 1 before it is halved.
    terrain.terrain_bounds_min_mm = {i32_min, 0};
    // Half of 2^31 - 1 is 1,073,741,823, and adding it to i32_min gives -1,073,741,825 rather than
    // a value near zero.
    terrain.terrain_bounds_max_mm = {i32_max, 0};
    EXPECT_EQ(map_centre_without_aircraft(terrain), (WorldPoint{-1'073'741'825, 0}));
}

TEST(MapProjection, NorthUpEastRightTruncatingTowardTheCentre) {
    const MapProjection p{{0, 0, 640, 480}, {1000, 2000}, 100};
    EXPECT_EQ(p.to_pixel(1000, 2000), (Point{320, 240}));
    // 250 mm east is 2.5 pixels and counts as 2; 150 mm north is 1.5 and counts as 1, subtracted
    // because pixel y grows downward.
    EXPECT_EQ(p.to_pixel(1250, 2150), (Point{322, 239}));
    EXPECT_EQ(p.to_pixel(850, 1801), (Point{319, 241}));  // -1.5 -> -1, -1.99 -> -1
    // 99 mm either way is still less than a pixel, so the centre pixel takes in offsets from -99
    // to 99 mm on both axes.
    EXPECT_EQ(p.to_pixel(1099, 1901), (Point{320, 240}));
    // Odd sizes halve downward before the viewport's corner is added: 10 + 101 / 2 = 60 and 20 +
    // 51 / 2 = 45.
    const MapProjection offset{{10, 20, 101, 51}, {0, 0}, 1};
    EXPECT_EQ(offset.to_pixel(0, 0), (Point{60, 45}));
}

// The offsets here are 2^32 - 1 pixels, too large for 32 bits, and end at the limits -2^30 and
// 2^30 - 1. The first projection looks far east and south, where both pixel coordinates are
// positive; the second looks the opposite way.
TEST(MapProjection, ClampsToTheCanvasRange) {
    const MapProjection p{{0, 0, 640, 480}, {i32_min, i32_max}, 1};
    EXPECT_EQ(p.to_pixel(i32_max, i32_min), (Point{1'073'741'823, 1'073'741'823}));
    const MapProjection q{{0, 0, 640, 480}, {i32_max, i32_min}, 1};
    EXPECT_EQ(q.to_pixel(i32_min, i32_max), (Point{-1'073'741'824, -1'073'741'824}));
}

}  // namespace
}  // namespace zorv_client::map
