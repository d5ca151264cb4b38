#include <gtest/gtest.h>

#include <vector>

#include "tools/recording_canvas/recording_canvas.hpp"
#include "tests/zorv_client/view3d/scene_fixture.hpp"
#include "zorv_client/view3d/context/camera_pose.hpp"

namespace zorv_client::view3d {
namespace {

using testing::add_aircraft;
using testing::empty_client;
using testing::flat_world_at;
using testing::level_aircraft;
using testing::make_own;

hud::WorldRenderFlags flags(std::uint8_t mode, std::uint8_t preset) {
    hud::WorldRenderFlags f;
    f.camera_mode = mode;
    f.view_preset = preset;
    return f;
}

CameraBasis looking(Vec3 forward) { return CameraBasis::from_forward_and_up_hint(forward, {0, 0, 1}); }

TEST(CameraPose, OverviewWithoutAnAircraft) {
    state::ClientState client = empty_client();
    CameraPose pose = target_camera_pose_from_state(client, nullptr, flags(0, 6));
    EXPECT_EQ(pose.position, (Vec3{-70000, -110000, 40000}));
    EXPECT_EQ(pose.basis, looking({70000, 110000, 10000 - 40000}));

    // High ground lifts both points: 50 m + 8 m and 50 m + 2 m.
    zorv_assets::CanonicalWorld world = flat_world_at(50'000);
    CameraPose high = target_camera_pose_from_state(client, &world, flags(2, 6));
    EXPECT_EQ(high.position, (Vec3{-70000, -110000, 58000}));
    EXPECT_EQ(high.basis, looking({70000, 110000, 52000 - 58000}));
}

TEST(CameraPose, CockpitEyeLooksAlongThePreset) {
    // An aircraft pitched 90 degrees up: forward +z, up -x, right -y.
    zorv_protocol::AircraftSnapshot a = level_aircraft("a", 1000, 2000, 300000);
    a.orientation = zorv_protocol::AircraftOrientationBasis{{0, -1'000'000, 0}, {0, 0, 1'000'000}, {-1'000'000, 0, 0}};
    state::ClientState client = empty_client();
    add_aircraft(client, a);
    make_own(client, "a");

    const Vec3 eye{500, 2000, 300000};
    for (std::uint8_t preset : {6, 7, 200}) {
        CameraPose pose = target_camera_pose_from_state(client, nullptr, flags(2, preset));
        EXPECT_EQ(pose.position, eye) << int(preset);
        EXPECT_EQ(pose.basis, CameraBasis::from_forward_and_up_hint({0, 0, 1}, {-1, 0, 0})) << int(preset);
    }

    // Preset 0 looks back and 15 degrees below the aircraft's horizontal
    // plane; presets 1 and 2 along -right and +right; 5 straight up.
    const OrientationBasis level{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
    CameraPose back = pov_camera_pose({0, 0, 0}, level, 0);
    EXPECT_NEAR(back.basis.forward.x, -0.9659258f, 1e-6f);
    EXPECT_NEAR(back.basis.forward.z, -0.25881904f, 1e-6f);
    EXPECT_EQ(pov_camera_pose({0, 0, 0}, level, 1).basis.forward, (Vec3{0, 1, 0}));
    EXPECT_EQ(pov_camera_pose({0, 0, 0}, level, 2).basis.forward, (Vec3{0, -1, 0}));
    EXPECT_EQ(pov_camera_pose({0, 0, 0}, level, 5).basis.forward, (Vec3{0, 0, 1}));
    EXPECT_EQ(pov_camera_pose({0, 0, 0}, level, 5).basis.up, (Vec3{-1, 0, 0}));
}

TEST(CameraPose, BombViewWithoutBombsOrImpactIsTheChaseView) {
    state::ClientState client = empty_client();
    add_aircraft(client, level_aircraft("a", 0, 0, 200000));
    make_own(client, "a");
    const zorv_protocol::AircraftSnapshot& a = client.aircraft.at("a");
    const CameraPose chase =
        chase_camera_pose({0, 0, 200000}, OrientationBasis::from_snapshot(a), 6, nullptr);
    EXPECT_EQ(target_camera_pose_from_state(client, nullptr, flags(1, 6)), chase);
    // With bombs aboard but no predicted impact the chase view stays.
    client.aircraft.at("a").bombs_remaining = 2;
    EXPECT_EQ(target_camera_pose_from_state(client, nullptr, flags(1, 6)), chase);
}

TEST(CameraPose, BombViewBacksOffBeyondTheImpact) {
    const OrientationBasis level{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
    // Straight below: the back-off runs along the forward axis, 56 m.
    CameraPose below = bomb_camera_pose({1000, 0, 300000}, level, {1000, 0, 0}, nullptr);
    EXPECT_EQ(below.position, (Vec3{57000, 0, 70000}));
    // The look-at point: 70% of the way down plus 5 m.
    EXPECT_EQ(below.basis, looking(Vec3{1000, 0, 300000.0f + 0.7f * -300000.0f + 5000.0f} - Vec3{57000, 0, 70000}));

    // Far ahead: 0.48 x 400 km is capped at 150 km.
    CameraPose far = bomb_camera_pose({0, 0, 300000}, level, {0, 400000, 0}, nullptr);
    EXPECT_EQ(far.position, (Vec3{0, 550000, 70000}));

    // Terrain keeps both points up.
    zorv_assets::CanonicalWorld world = flat_world_at(100'000);
    CameraPose over = bomb_camera_pose({0, 0, 300000}, level, {0, 100000, 100000}, &world);
    EXPECT_EQ(over.position, (Vec3{0, 156000, 170000}));
    CameraPose deep = bomb_camera_pose({0, 0, 0}, level, {0, 100000, -200000}, &world);
    EXPECT_EQ(deep.position.z, 108000.0f);
}

TEST(CameraPose, FocusViewAimsAtTheNearestOtherAircraft) {
    state::ClientState client = empty_client();
    add_aircraft(client, level_aircraft("me", 0, 0, 100000));
    make_own(client, "me");

    // Alone: aim 20 km ahead, look 7.2 km ahead from a fixed world offset.
    CameraPose alone = target_camera_pose_from_state(client, nullptr, flags(3, 6));
    const Vec3 eye{-43200, -33600, 113440};
    EXPECT_EQ(alone.position, eye);
    EXPECT_EQ(alone.basis, looking(Vec3{7200, 0, 100000} - eye));

    // Two others equally near (3-4-5 triangles): the smaller id wins; a
    // farther one with a smaller id does not.
    add_aircraft(client, level_aircraft("c", 3000, 4000, 100000));
    add_aircraft(client, level_aircraft("b", -4000, 3000, 100000));
    add_aircraft(client, level_aircraft("a", 0, 6000, 100000));
    const auto& me = client.aircraft.at("me");
    Vec3 aim = focus_aim_point(client, me, {0, 0, 100000}, OrientationBasis::from_snapshot(me));
    EXPECT_EQ(aim, (Vec3{-4000, 3000, 100000}));

    // Another preset than 6 gives the chase view of that preset.
    EXPECT_EQ(target_camera_pose_from_state(client, nullptr, flags(3, 2)),
              chase_camera_pose({0, 0, 100000}, OrientationBasis::from_snapshot(me), 2, nullptr));
}

TEST(CameraPose, ReplayFocusAircraftIsFollowed) {
    state::ClientState client = empty_client();
    add_aircraft(client, level_aircraft("me", 0, 0, 100000));
    add_aircraft(client, level_aircraft("other", 50000, 0, 80000));
    make_own(client, "me");
    client.replay_focus_aircraft_id = "other";
    EXPECT_EQ(target_camera_pose_from_state(client, nullptr, flags(2, 6)).position, (Vec3{50000, 0, 80500}));
    // A focus id that names no aircraft falls back to the own aircraft.
    client.replay_focus_aircraft_id = "gone";
    EXPECT_EQ(target_camera_pose_from_state(client, nullptr, flags(2, 6)).position, (Vec3{0, 0, 100500}));
}

TEST(PovDebugMarker, AxesRingsAndTheLineToTheAircraft) {
    const OrientationBasis level{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
    std::vector<WorldSegment> segments;
    push_pov_camera_debug_marker(segments, {0, 0, 1000}, level);
    ASSERT_EQ(segments.size(), 52u);
    const Vec3 eye{0, 0, 1500};
    EXPECT_EQ(segments[0], (WorldSegment{eye, {3000, 0, 1500}, 0xFF84F066u}));
    EXPECT_EQ(segments[1], (WorldSegment{eye, {0, -3000, 1500}, 0xFF8080FFu}));
    EXPECT_EQ(segments[2], (WorldSegment{eye, {0, 0, 4500}, 0xFFFFB480u}));
    for (std::size_t i = 3; i < 51; ++i) EXPECT_EQ(segments[i].colour, 0xFF78F6FFu);
    EXPECT_EQ(segments[51], (WorldSegment{{0, 0, 1000}, eye, 0xAA78F6FFu}));
}

TEST(PovDebugMarker, DrawsNothingWithoutTheOwnAircraft) {
    recording_canvas::RecordingCanvas canvas;
    SoftwarePresenter presenter;
    Camera camera;
    camera.viewport_width = 8;
    camera.viewport_height = 8;
    state::ClientState client = empty_client();
    ASSERT_TRUE(draw_pov_camera_debug_marker(presenter, canvas, client, camera));
    EXPECT_TRUE(canvas.log().empty());

    add_aircraft(client, level_aircraft("me", 0, 0, 100000));
    make_own(client, "me");
    ASSERT_TRUE(draw_pov_camera_debug_marker(presenter, canvas, client, camera));
    EXPECT_FALSE(canvas.lines_starting("copy").empty());  // one pass, blitted
}

}  // namespace
}  // namespace zorv_client::view3d
