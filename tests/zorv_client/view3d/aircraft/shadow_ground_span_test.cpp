#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/zorv_client/view3d/raster/same_triangles.hpp"
#include "tests/zorv_client/view3d/scene_fixture.hpp"
#include "zorv_client/assets/terrain_visual.hpp"
#include "zorv_client/view3d/aircraft/aircraft_geometry.hpp"
#include "zorv_client/view3d/aircraft/ground_shadows.hpp"
#include "zorv_client/view3d/aircraft/shadow_ground_span.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"

namespace zorv_client::view3d {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();

// 40 x 40 samples 10 m apart, the grid's corner at (-150 m, -100 m):
// rolling low ground everywhere, a 900 m peak around sample (30, 30), and
// two flattened pads, one pulled toward a reference on the peak.
zorv_assets::CanonicalWorld hilly_world() {
    zorv_assets::CanonicalWorld world;
    world.definition.terrain.width = 40;
    world.definition.terrain.height = 40;
    world.definition.terrain.cell_size_mm = 10'000;
    world.definition.terrain.world_x_bias_mm = 150'000;
    world.definition.terrain.world_y_bias_mm = 100'000;
    std::uint32_t state = 12345;
    for (int j = 0; j < 40; ++j) {
        for (int i = 0; i < 40; ++i) {
            state = state * 1664525u + 1013904223u;
            const int d = std::abs(i - 30) + std::abs(j - 30);
            const int peak = d < 6 ? 900'000 - 150'000 * d : 0;
            world.height_samples.push_back(static_cast<std::int32_t>(state >> 20) - 2'000 + peak);
        }
    }
    zorv_assets::FieldFlatteningPlan toward_peak;
    toward_peak.center_x_mm = -100'000;
    toward_peak.center_y_mm = -50'000;
    toward_peak.half_extent_x_mm = 20'000;
    toward_peak.half_extent_y_mm = 10'000;
    toward_peak.falloff_mm = 15'000;
    toward_peak.reference_x_mm = 150'000;  // sample (30, 30)
    toward_peak.reference_y_mm = 200'000;
    zorv_assets::FieldFlatteningPlan no_falloff;
    no_falloff.center_x_mm = 50'000;
    no_falloff.center_y_mm = 0;
    no_falloff.half_extent_x_mm = 5'000;
    no_falloff.half_extent_y_mm = 5'000;
    no_falloff.reference_x_mm = 0;
    no_falloff.reference_y_mm = 0;
    world.field_flattening_plans = {toward_peak, no_falloff};
    return world;
}

// Every drawn ground height under a box, at a grid of points over it
// (edges and corners included), lies within the bounds' span for it.
TEST(GroundHeightBounds, EveryGroundHeightUnderABoxLiesWithinItsSpan) {
    const zorv_assets::CanonicalWorld hills = hilly_world();
    zorv_assets::CanonicalWorld missing_samples = hills;
    missing_samples.height_samples.pop_back();
    const struct {
        const char* name;
        GroundBox box;
    } boxes[] = {
        {"inside, small", {-20'000, -12'000, 30'000, 36'000}},
        {"on the peak", {130'000, 170'000, 180'000, 220'000}},
        {"over the pad pulled to the peak", {-125'000, -110'000, -70'000, -55'000}},
        {"in the pad's falloff only", {-80'000, -76'000, -45'000, -41'000}},
        {"over the pad without falloff", {48'000, 52'000, -2'000, 2'000}},
        {"across the grid's edge", {-170'000, -140'000, 0, 10'000}},
        {"at the far edges", {230'000, 240'000, 280'000, 290'000}},
        {"off the grid", {400'000, 410'000, -300'000, -290'000}},
        {"the whole grid and more", {-200'000, 300'000, -150'000, 350'000}},
        {"a point", {1'234.5f, 1'234.5f, -5'678.25f, -5'678.25f}},
    };
    const struct {
        const char* name;
        const zorv_assets::CanonicalWorld* world;
        float scale;
    } grounds[] = {{"hills", &hills, 2.0f},           {"hills at half height", &hills, 0.5f},
                   {"hills scaled to 0", &hills, 0.0f}, {"hills scaled below 0", &hills, -1.0f},
                   {"missing samples", &missing_samples, 2.0f}, {"no world", nullptr, 2.0f}};
    for (const auto& g : grounds) {
        SCOPED_TRACE(g.name);
        const GroundHeightBounds bounds = GroundHeightBounds::of(g.world, g.scale);
        for (const auto& b : boxes) {
            SCOPED_TRACE(b.name);
            const auto span = bounds.over(b.box);
            ASSERT_TRUE(span.has_value());
            EXPECT_LE(span->low, span->high);
            for (int i = 0; i <= 40; ++i) {
                for (int j = 0; j <= 40; ++j) {
                    const float x = b.box.min_x + (b.box.max_x - b.box.min_x) * static_cast<float>(i) / 40.0f;
                    const float y = b.box.min_y + (b.box.max_y - b.box.min_y) * static_cast<float>(j) / 40.0f;
                    const float h =
                        g.world ? terrain_visual::scaled_terrain_height_mm(*g.world, g.scale, x, y) : 0.0f;
                    ASSERT_GE(h, span->low) << x << ", " << y;
                    ASSERT_LE(h, span->high) << x << ", " << y;
                }
            }
        }
    }

    const GroundHeightBounds bounds = GroundHeightBounds::of(&hills, 2.0f);
    // Far from the peak and from the pad pulled toward it, the span stays
    // low: the bound is the ground's there, not the world's.
    EXPECT_LT(bounds.over({-20'000, -12'000, 30'000, 36'000})->high, 20'000.0f);
    // Over that pad it reaches up to the peak's reference.
    EXPECT_GT(bounds.over({-125'000, -110'000, -70'000, -55'000})->high, 1'700'000.0f);

    // Nothing to bound with heights or boxes that are not numbers.
    EXPECT_FALSE(GroundHeightBounds::of(&hills, std::nanf("")).over({0, 1, 0, 1}));
    EXPECT_FALSE(GroundHeightBounds::of(&hills, inf).over({0, 1, 0, 1}));
    EXPECT_FALSE(bounds.over({std::nanf(""), 1, 0, 1}));
    EXPECT_FALSE(bounds.over({0, inf, 0, 1}));
}

// A camera 1 km up at the origin looking along +x, pitched down by
// `pitch` radians, with a 64 x 48 view 32 pixels of focal length across.
Camera camera_looking(float pitch) {
    Camera camera;
    camera.viewport_width = 64;
    camera.viewport_height = 48;
    camera.focal_x = camera.focal_y = 32;
    camera.position = {0, 0, 1'000'000};
    camera.forward = {std::cos(pitch), 0, -std::sin(pitch)};
    camera.right = {0, -1, 0};
    camera.up = {std::sin(pitch), 0, std::cos(pitch)};
    return camera;
}

TEST(GroundBoxOutsideView, OutsideOnlyWhenEveryCornerIsBeyondOnePlaneByTheMargin) {
    const Camera camera = camera_looking(0.0f);
    const FrustumSlopes slopes = FrustumSlopes::of(64, 48, 32, 32);  // e = 1, f = 0.75
    const GroundHeightSpan low_ground{-1'000, 50'000};
    const struct {
        const char* name;
        GroundBox box;
        GroundHeightSpan heights;
        bool outside;
    } cases[] = {
        {"behind the camera", {-50'000, -40'000, -5'000, 5'000}, low_ground, true},
        {"ahead, in view", {500'000'00, 500'100'00, -5'000, 5'000}, {900'000, 1'100'000}, false},
        {"ahead, below the bottom plane", {100'000, 110'000, -5'000, 5'000}, low_ground, true},
        {"ahead, far out to the left", {100'000, 110'000, 500'000, 510'000}, {900'000, 1'100'000}, true},
        {"reaching up into the view", {100'000, 110'000, -5'000, 5'000}, {-1'000, 1'000'000}, false},
        {"straight below the camera", {-10'000, 10'000, -10'000, 10'000}, low_ground, true},
        {"around the camera", {-10'000, 10'000, -10'000, 10'000}, {-1'000, 2'000'000}, false},
        // Beyond the bottom plane by about 0.1 m at 1 km: inside the margin.
        {"beyond by less than the margin", {1'333'000, 1'333'000, 0, 0}, {-100, -100}, false},
        {"not a number", {std::nanf(""), 10'000, 0, 1}, low_ground, false},
        {"infinite ground", {-50'000, -40'000, -5'000, 5'000}, {-inf, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ground_box_outside_view(camera, slopes, c.box, c.heights), c.outside);
    }
}

// With the ground's bounds the aircraft shadows give the same triangles
// and statistics as laying every one on the ground: those passed over
// would have been wholly outside the view. Aircraft all around a camera
// at several pitches, over the hills, the peak and the pads; some
// shadows are passed over and some are not.
TEST(GroundShadows, ShadowsPassedOverByTheGroundBoundsGiveTheSameTrianglesAndCounts) {
    const zorv_assets::CanonicalWorld world = hilly_world();
    assets::ClientRenderAssets assets;
    assets::LoadedAircraftProfile profile;
    profile.shadow_asset_id = "aircraft/type_a/shadow";
    // A 24 m delta with a notch, in metres.
    profile.shadow = testing::mesh_of({{{12, 0, 0}, {-12, 10, 0}, {-6, 0, 0}, {}},
                                       {{12, 0, 0}, {-6, 0, 0}, {-12, -10, 0}, {}}},
                                      {}, 1000.0f);
    assets.aircraft_profiles.emplace("aircraft/type_a", profile);
    std::vector<zorv_protocol::AircraftSnapshot> aircraft;
    for (int i = -4; i <= 4; ++i)
        for (int j = -4; j <= 4; ++j)
            aircraft.push_back(
                testing::level_aircraft("a", i * 60'000, j * 60'000, 200'000 + 150'000 * ((i + j + 8) % 5)));
    std::vector<SceneAircraftEntry> list;
    for (const auto& a : aircraft) list.push_back({&a, 0, 0});
    const ViewportRect viewport{0, 0, 64, 48};
    const FrustumSlopes slopes = FrustumSlopes::of(64, 48, 32, 32);
    const GroundHeightBounds bounds = GroundHeightBounds::of(&world, 2.0f);

    int passed_over = 0, shadows = 0;
    for (const float pitch : {0.0f, 0.3f, 0.9f, 1.5f, -0.4f}) {
        SCOPED_TRACE(pitch);
        const Camera camera = camera_looking(pitch);
        std::vector<ProjectedTriangle> laid, bounded;
        std::vector<WorldSegment> segments;
        RenderStats laid_stats, bounded_stats;
        push_aircraft_shadows(laid, segments, laid_stats, assets, &world, 2.0f, camera, viewport, list);
        push_aircraft_shadows(bounded, segments, bounded_stats, assets, &world, 2.0f, camera, viewport, list,
                              &bounds);
        testing::expect_same_triangles(bounded, laid);
        EXPECT_EQ(bounded_stats, laid_stats);

        // How many were passed over, by the same box the pass uses.
        for (const auto& a : aircraft) {
            ++shadows;
            const OrientationBasis axes = OrientationBasis::from_snapshot(a);
            GroundBox box{inf, -inf, inf, -inf};
            for (const auto& t : profile.shadow.mesh.triangles)
                for (const assets::MeshPoint* p : {&t.a, &t.b, &t.c}) {
                    const Vec3 placed = place_on_aircraft(world_point(a.position), axes, 1000.0f, *p);
                    box = {std::min(box.min_x, placed.x), std::max(box.max_x, placed.x),
                           std::min(box.min_y, placed.y), std::max(box.max_y, placed.y)};
                }
            if (ground_box_outside_view(camera, slopes, box, *bounds.over(box))) ++passed_over;
        }
    }
    EXPECT_GT(passed_over, shadows / 4);
    EXPECT_LT(passed_over, shadows * 3 / 4);
}

}  // namespace
}  // namespace zorv_client::view3d
