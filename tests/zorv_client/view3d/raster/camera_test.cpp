/*
 * Checks how view directions become camera bases, where the chase camera puts its eye, how points
 * project to the screen and what the debug ring appends. Many expectations are exact float
 * equality, on inputs that lie along axes or divide evenly; tolerances appear where roots or
 * angles round. The chase tests compare the pose's basis with one CameraBasis builds from a
 * hand-computed view vector, so they mean something only while the basis tests hold.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_protocol/aircraft.hpp"

namespace zorv_client::view3d {
namespace {

// Each expected row lists forward, right, up, with right = forward x hint and up = right x
// forward. For the view straight up, (0, 0, 1) x (0, 1, 0) = (-1, 0, 0).
TEST(CameraBasis, BuildsRightAndUpFromTheHint) {
    struct Case {
        Vec3 forward, hint;
        CameraBasis expected;
    };
    const Case cases[] = {
        // Level along +y: right +x, up +z.
        {{0, 5, 0}, {0, 0, 1}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}},
        // Straight up with an up hint: falls back to the hint (0, 1, 0).
        {{0, 0, 1}, {0, 0, 1}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}},
        // Zero forward: forward zero, right +x, up zero.
        {{0, 0, 0}, {0, 0, 1}, {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}},
        // Parallel to a sideways hint with |z| < 0.99: the fallback hint is +z.
        {{1, 0, 0}, {1, 0, 0}, {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}},
    };
    for (const auto& c : cases) {
        CameraBasis b = CameraBasis::from_forward_and_up_hint(c.forward, c.hint);
        EXPECT_EQ(b, c.expected) << c.forward.x << "," << c.forward.y << "," << c.forward.z;
    }
}

TEST(CameraBasis, FallbackHintDependsOnHowSteepTheViewIs) {
    // Steeper than 0.99: the fallback hint is (0, 1, 0), so right = f x (0, 1, 0)
    // has no y part.
    Vec3 steep{0.1f, 0, 0.99f};  // normalised z is about 0.995
    // A view passed as its own hint has a zero cross product with it, which forces the fallback.
    // Here right is about (-0.995, 0, 0.1).
    CameraBasis b = CameraBasis::from_forward_and_up_hint(steep, steep);
    EXPECT_GE(b.forward.z, 0.99f);
    EXPECT_EQ(b.right.y, 0.0f);
    EXPECT_LT(b.right.x, -0.99f);
    // Below 0.99: the fallback hint is (0, 0, 1), so right lies along -y.
    float t = std::sqrt(1.0f - 0.98f * 0.98f);
    // t makes the vector unit length, so z is still about 0.98 after normalising.
    Vec3 below{t, 0, 0.98f};
    CameraBasis c = CameraBasis::from_forward_and_up_hint(below, below);
    EXPECT_LT(c.forward.z, 0.99f);
    EXPECT_EQ(c.right.x, 0.0f);
    EXPECT_NEAR(c.right.y, -1.0f, 1e-6f);
}

// Each axis is scaled by its own length, so 2,000,000 and 1,000,000 both become 1, and a zero axis
// must come out zero rather than NaN.
TEST(OrientationBasis, NormalisesEachAxisAndKeepsZeroAxesZero) {
    zorv_protocol::AircraftSnapshot aircraft;
    aircraft.orientation = zorv_protocol::AircraftOrientationBasis{
        .right = {2'000'000, 0, 0}, .forward = {0, 1'000'000, 0}, .up = {0, 0, 0}};
    OrientationBasis b = OrientationBasis::from_snapshot(aircraft);
    EXPECT_EQ(b.right, (Vec3{1, 0, 0}));
    EXPECT_EQ(b.forward, (Vec3{0, 1, 0}));
    EXPECT_EQ(b.up, (Vec3{0, 0, 0}));

    aircraft.orientation = zorv_protocol::AircraftOrientationBasis{};
    OrientationBasis zero = OrientationBasis::from_snapshot(aircraft);
    EXPECT_EQ(zero, OrientationBasis{});
}

// All four samples hold one height, so the expected ground does not depend on which samples are
// read or how they are blended.
zorv_assets::CanonicalWorld flat_world(std::int32_t height_mm) {
    zorv_assets::CanonicalWorld world;
    world.definition.terrain.width = 2;
    world.definition.terrain.height = 2;
    world.definition.terrain.cell_size_mm = 10'000'000;
    world.definition.terrain.world_x_bias_mm = 5'000'000;
    world.definition.terrain.world_y_bias_mm = 5'000'000;
    world.height_samples.assign(4, height_mm);
    return world;
}

TEST(ChaseCamera, PresetsPlaceTheEyeAroundTheAircraft) {
    const OrientationBasis level{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    const Vec3 target{0, 0, 100'000};
    struct Case {
        std::uint8_t preset;
        Vec3 eye;
    };
    // Preset 6 puts the eye 26,400 behind the target and 8640 above it. Preset 4 shares its eye
    // with 0, 5 with 3, and 7 and 255 with 6.
    const Case cases[] = {
        {0, {0, 34000, 108640}},  {4, {0, 34000, 108640}},  {1, {-43200, 0, 116000}},
        {2, {43200, 0, 116000}},  {3, {0, -11880, 136640}}, {5, {0, -11880, 136640}},
        {6, {0, -26400, 108640}}, {7, {0, -26400, 108640}}, {255, {0, -26400, 108640}},
    };
    for (const auto& c : cases) {
        CameraPose pose = chase_camera_pose(target, level, c.preset, nullptr);
        EXPECT_EQ(pose.position, c.eye) << "preset " << int(c.preset);
    }
    // Behind: looking forward and a little down at T + 21000 F + 3000 U.
    CameraPose behind = chase_camera_pose(target, level, 6, nullptr);
    CameraBasis expected = CameraBasis::from_forward_and_up_hint(Vec3{0, 47400, -5640}, {0, 0, 1});
    EXPECT_EQ(behind.basis, expected);
}

TEST(ChaseCamera, KeepsClearOfTheTerrain) {
    const OrientationBasis level{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    zorv_assets::CanonicalWorld world = flat_world(50'000);
    // Unraised, the eye would be at 45,000 + 8640 = 53,640 and the look-at point at 48,000. Both
    // lie under their floors of 50,000 + 8000 and 50,000 + 2000.
    CameraPose pose = chase_camera_pose({0, 0, 45'000}, level, 6, &world);
    EXPECT_GE(pose.position.z, 58'000.0f);
    // The look-at point rises to 52,000 at least: the view points up from 58,000.
    EXPECT_EQ(pose.basis, CameraBasis::from_forward_and_up_hint(Vec3{0, 47400, 52'000 - 58'000}, {0, 0, 1}));

    // Without a world the floors are 8000 and 2000.
    CameraPose low = chase_camera_pose({0, 0, -50'000}, level, 6, nullptr);
    // Unraised, the eye would be at -50,000 + 8640 = -41,360.
    EXPECT_EQ(low.position.z, 8000.0f);
}

TEST(Camera, ProjectsFromTheNearPlaneOutward) {
    Camera camera;
    camera.viewport_x = 10;
    camera.viewport_y = 20;
    camera.viewport_width = 640;
    camera.viewport_height = 480;
    camera.forward = {0, 1, 0};
    camera.right = {1, 0, 0};
    camera.up = {0, 0, 1};
    camera.focal_x = 320;
    camera.focal_y = 320;

    // A depth of exactly 1000 still projects. A point on the view axis lands on the viewport's
    // centre, (10 + 640 / 2, 20 + 480 / 2).
    auto at_limit = camera.project({0, 1000, 0});
    ASSERT_TRUE(at_limit);
    EXPECT_EQ(*at_limit, (ScreenPoint2{330, 260}));
    EXPECT_FALSE(camera.project({0, 999.9f, 0}));
    EXPECT_FALSE(camera.project({0, -5000, 0}));

    // 2000 mm ahead, 500 right and 250 up: x = 330 + 320 * 500 / 2000, y = 260 - 320 * 250 / 2000.
    auto p = camera.project({500, 2000, 250});
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (ScreenPoint2{410, 220}));
    EXPECT_EQ(camera.depth_of({500, 2000, 250}), 2000.0f);
}

TEST(DebugRing, SixteenClosedSegmentsOfRadius700) {
    // One segment is there beforehand to show that the ring is appended: it must start at index 1.
    std::vector<WorldSegment> segments = {WorldSegment{}};
    push_debug_ring(segments, {100, 200, 300}, {1, 0, 0}, {0, 1, 0});
    ASSERT_EQ(segments.size(), 17u);
    EXPECT_EQ(segments[1].start, (Vec3{800, 200, 300}));
    for (std::size_t i = 1; i < segments.size(); ++i) {
        EXPECT_EQ(segments[i].colour, 0xFF78F6FFu);
        Vec3 r = segments[i].start - Vec3{100, 200, 300};
        EXPECT_NEAR(std::sqrt(r.x * r.x + r.y * r.y), 700.0f, 0.01f);
        EXPECT_EQ(r.z, 0.0f);
        if (i + 1 < segments.size()) {
            EXPECT_EQ(segments[i].end, segments[i + 1].start);
        }
    }
    // The last end returns to the first start only within rounding, while the joints between
    // neighbours are exactly equal.
    EXPECT_NEAR(segments[16].end.x, 800.0f, 0.01f);
    EXPECT_NEAR(segments[16].end.y, 200.0f, 0.01f);
}

}  // namespace
}  // namespace zorv_client::view3d
