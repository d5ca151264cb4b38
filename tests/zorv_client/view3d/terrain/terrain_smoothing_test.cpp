#include <gtest/gtest.h>

#include "tests/zorv_client/view3d/terrain/terrain_fixture.hpp"
#include "zorv_client/view3d/terrain/terrain_horizon.hpp"
#include "zorv_client/view3d/terrain/terrain_skyline_smooth.hpp"

namespace zorv_client::view3d {
namespace {

using Vars = std::map<std::string, std::string, std::less<>>;

// A 5 x 5 grid of 1 m cells, flat but for a 2.5 m spike at vertex (2, 2);
// a level camera 10 m south of the spike at height 0 sees it a quarter of
// the way up the view ray (ray z 0.25, well above the horizon band).
struct SmoothFixture {
    zorv_assets::CanonicalWorld world = testing::grid_world(5, 5, 1000);
    Camera camera = testing::terrain_camera(640, 480, {2000, -8000, 0});
    TerrainSkylineSmoothFrameCache cache;
    TerrainSkylineSmoothParams params;
    SmoothFixture(std::map<std::string, std::string, std::less<>> vars = {{"ZORV_TERRAIN_SKYLINE_SMOOTH_START_FRACTION", "0"},
                                                                          {"ZORV_TERRAIN_SKYLINE_SMOOTH_RADIUS_CELLS", "1"}}) {
        world.height_samples[2 * 5 + 2] = 2500;
        params = TerrainSkylineSmoothParams::from_env(Environment::from_map(std::move(vars)), camera, false, 1.0f);
        cache.begin_frame(5, 5);
    }
    Vec3 smooth(Vec3 p, std::size_t gx = 2, std::size_t gy = 2, float radius = 10'000) {
        return terrain_smoothed_grid_point(world, camera, p, gx, gy, 0, radius, params, &cache);
    }
};

TEST(TerrainSkylineSmoothing, PullsTowardTheNeighbourhoodMean) {
    SmoothFixture f;
    // Distance 10 m = R: full weight; strength 0.85; mean of the 3 x 3
    // window 2500 / 9.
    const Vec3 out = f.smooth({2000, 2000, 2500});
    EXPECT_EQ(out.x, 2000.0f);
    EXPECT_EQ(out.z, 2500.0f + 0.85f * (2500.0f / 9.0f - 2500.0f));
    EXPECT_EQ(f.cache.misses(), 1u);
    // Asked again in the frame: the first answer, from the cache.
    EXPECT_EQ(f.smooth({2000, 2000, 9999}), out);
    EXPECT_EQ(f.cache.hits(), 1u);
    // The next frame computes afresh.
    f.cache.begin_frame(5, 5);
    EXPECT_EQ(f.smooth({2000, 2000, -2500}).z, -2500.0f);  // below the horizon band: unchanged
    EXPECT_EQ(f.cache.hits(), 0u);
}

TEST(TerrainSkylineSmoothing, PointsLeftAlone) {
    {
        SmoothFixture f(Vars{{"ZORV_TERRAIN_SKYLINE_SMOOTH_START_FRACTION", "0.5"}});
        EXPECT_EQ(f.smooth({2000, 2000, 2500}, 2, 2, 30'000).z, 2500.0f);  // 10 m <= 15 m
        EXPECT_EQ(f.cache.misses(), 1u);
        EXPECT_EQ(f.smooth({2000, 2000, 0}, 2, 2, 30'000).z, 2500.0f);  // stored all the same
    }
    {
        SmoothFixture f(Vars{{"ZORV_TERRAIN_SKYLINE_SMOOTH_START_FRACTION", "0"}, {"ZORV_TERRAIN_SKYLINE_SMOOTH", "0"}});
        EXPECT_FALSE(f.params.enabled);
        EXPECT_EQ(f.smooth({2000, 2000, 2500}).z, 2500.0f);
    }
    {
        SmoothFixture f;
        // Bands 3 and above are never smoothed.
        EXPECT_EQ(terrain_smoothed_grid_point(f.world, f.camera, {2000, 2000, 2500}, 2, 2, 3, 10'000, f.params, &f.cache).z,
                  2500.0f);
    }
}

TEST(TerrainSkylineSmoothing, GridPointsOutsideBypassTheCache) {
    SmoothFixture f(Vars{{"ZORV_TERRAIN_SKYLINE_SMOOTH_START_FRACTION", "0"},
                     {"ZORV_TERRAIN_SKYLINE_SMOOTH_RADIUS_CELLS", "1"}});
    // Grid point (7, 7) lies beyond the grid: its window is empty, so the
    // target is its own scaled height (0 outside the grid).
    const Vec3 out = f.smooth({7000, 7000, 2500}, 7, 7, 17'000);
    EXPECT_LT(out.z, 2500.0f);
    EXPECT_EQ(f.smooth({7000, 7000, 2500}, 7, 7, 17'000), out);
    EXPECT_EQ(f.cache.misses(), 2u);
    EXPECT_EQ(f.cache.hits(), 0u);
}

TEST(TerrainSkylineSmoothing, StampWrapEmptiesTheCache) {
    SmoothFixture f;
    f.cache.set_stamp_for_test(0xFFFFFFFFu);
    f.smooth({2000, 2000, 2500});
    f.cache.begin_frame(5, 5);
    EXPECT_EQ(f.cache.stamp(), 1u);
    f.smooth({2000, 2000, 2500});
    EXPECT_EQ(f.cache.misses(), 1u);
    // A new grid size starts over too.
    f.cache.begin_frame(6, 5);
    EXPECT_EQ(f.cache.stamp(), 1u);
}

TEST(TerrainSkylineSmoothing, SettingsFromTheEnvironment) {
    const Camera camera = testing::terrain_camera(640, 480, {0, 0, 0});
    auto params = [&](std::map<std::string, std::string, std::less<>> vars, bool ring) {
        return TerrainSkylineSmoothParams::from_env(Environment::from_map(std::move(vars)), camera, ring, 1.0f);
    };
    EXPECT_FALSE(params({}, true).enabled);  // the ring path never smooths
    EXPECT_TRUE(params({}, false).enabled);
    EXPECT_EQ(params({{"ZORV_TERRAIN_SKYLINE_SMOOTH_RADIUS_CELLS", "0"}}, false).radius_cells, 0u);
    EXPECT_EQ(params({{"ZORV_TERRAIN_SKYLINE_SMOOTH_RADIUS_CELLS", "99"}}, false).radius_cells, 16u);
    EXPECT_EQ(params({{"ZORV_TERRAIN_SKYLINE_SMOOTH_HORIZON_BAND", "0"}}, false).horizon_band, 0.001f);
    EXPECT_FALSE(params({{"ZORV_TERRAIN_SKYLINE_SMOOTH_CACHE", "off"}}, false).cache_enabled);
    EXPECT_EQ(params({}, false).slope_y, -1.0f / 480.0f);
}

TEST(TerrainFarFade, ColourTowardGroundOrHaze) {
    const Camera camera = testing::terrain_camera(640, 480, {0, 0, 0});
    const GroundFillSettings ground;
    const std::uint32_t base = 0xFF102030u;
    EXPECT_EQ(terrain_far_fade_color_for_point(camera, {0, 5000, 0}, base, 0.0f, ground), base);
    EXPECT_EQ(terrain_far_fade_color_for_point(camera, {0, -5000, 0}, base, 1.0f, ground), 0xFF577351u);
    // On the flat horizon: halfway from the ground colour to the haze.
    EXPECT_EQ(terrain_far_fade_color_for_point(camera, {0, 5000, 0}, base, 1.0f, ground), 0xFF9FA087u);
    EXPECT_EQ(terrain_far_fade_color_for_point(camera, {0, 5000, 0}, base, 7.0f, ground), 0xFF9FA087u);
    // Well above it: the haze.
    EXPECT_EQ(terrain_far_fade_color_for_point(camera, {0, 5000, 1000}, base, 1.0f, ground), 0xFFE6CCBCu);
    EXPECT_EQ(lerp_channels(0xFF000000u, 0xFF305070u, 0.5f), 0xFF182838u);
}

TEST(TerrainFlatHorizon, CrossingAndSkySideTests) {
    const Camera camera = testing::terrain_camera(640, 480, {0, 0, 0});
    const Vec3 low_a{-1000, 5000, -500}, low_b{1000, 5000, -500}, high{0, 5000, 500}, behind{0, 500, 500};
    EXPECT_TRUE(terrain_triangle_crosses_flat_horizon(camera, {low_a, low_b, high}));
    EXPECT_FALSE(terrain_triangle_crosses_flat_horizon(camera, {low_a, low_b, {0, 6000, -1}}));
    EXPECT_FALSE(terrain_triangle_crosses_flat_horizon(camera, {low_a, low_b, behind}));  // nearer than 1 m
    EXPECT_TRUE(terrain_triangle_touches_flat_horizon_sky(camera, {low_a, behind, high}));
    EXPECT_FALSE(terrain_triangle_touches_flat_horizon_sky(camera, {low_a, low_b, behind}));
    // On the line (ray z = 0) is ground.
    EXPECT_FALSE(terrain_triangle_touches_flat_horizon_sky(camera, {low_a, low_b, {0, 5000, 0}}));
}

}  // namespace
}  // namespace zorv_client::view3d
