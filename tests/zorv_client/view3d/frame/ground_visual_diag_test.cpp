/*
 * Runs the ground diagnostic frame by frame for one own aircraft and compares the text lines it
 * emits. DiagFixture sets up the settings, a flat world, a camera and the client state, and
 * collects the lines through the terrain state's callback. A report comes at each multiple of the
 * interval and covers two records, raw and presented, with 8 lines each: one for the origin, three
 * for ground probes and four for structural probes. The frame count lives in the terrain state and
 * carries on between calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/zorv_client/view3d/terrain/terrain_fixture.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/view3d/frame/ground_visual_diag.hpp"

namespace zorv_client::view3d {
namespace {

TEST(GroundVisualDiag, Interval) {
    // The default 15 stands in for an unset value, zero, a negative number, a leading blank or
    // text without a number. A plus sign is accepted.
    const std::pair<std::optional<std::string_view>, std::uint64_t> cases[] = {
        {std::nullopt, 15}, {"0", 15}, {"-5", 15}, {" 7", 15}, {"abc", 15}, {"1", 1}, {"+7", 7}, {"30", 30}};
    for (auto [text, expected] : cases) EXPECT_EQ(ground_visual_diag_interval(text), expected) << text.value_or("unset");
}

// The own aircraft 10 m ahead of a level camera and 3 m up, over flat
// ground 1 m high, drawn with a height scale of 2.
struct DiagFixture {
    RenderContext render;
    TerrainState terrain;
    state::ClientState state{"pilot", "bundle", "/tmp"};
    zorv_assets::CanonicalWorld world = testing::grid_world(3, 3, 100'000, 1000);
    Camera camera = testing::terrain_camera(640, 480, {0, 0, 0});
    std::vector<std::string> lines;

    explicit DiagFixture(std::map<std::string, std::string, std::less<>> vars) {
        render.environment = Environment::from_map(std::move(vars));
        // The callback holds a pointer to this fixture, so a copied or moved fixture would still
        // send its lines to the old one.
        terrain.diagnostic_lines = [this](std::string_view line) { lines.emplace_back(line); };
        // Infinity marks a pixel where nothing was drawn, which the report prints as
        // framebuffer_z=none.
        render.frame_depth.assign(640 * 480, std::numeric_limits<float>::infinity());
        world.definition.world_id = "w1";
        state.tick = 42;
        state.world.terrain_enabled = true;
        // The own aircraft is found in steps: the local player id names the member, and the member
        // names the aircraft. All three entries must match or there is nothing to report on.
        state.local_player_id = "p1";
        zorv_protocol::SessionMemberSnapshot member;
        member.player_id = "p1";
        member.aircraft_id = "a1";
        state.members["p1"] = member;
        zorv_protocol::AircraftSnapshot a;
        a.aircraft_id = "a1";
        a.is_spawned = true;
        a.position = {0, 10'000, 3'000};
        a.linear_velocity = {1, 2, 3};
        a.attitude = {4, 5, 6};
        // The axes are stored in millionths, so these three are unit vectors and the aircraft's
        // right, forward and up match the world's x, y and z.
        a.orientation = zorv_protocol::AircraftOrientationBasis{{1'000'000, 0, 0}, {0, 1'000'000, 0}, {0, 0, 1'000'000}};
        // The reported ground height is the position less this value: 3000 - 2000 = 1000, the same
        // as the world's flat ground.
        a.height_above_ground_mm = 2'000;
        // Binary 101: the first and third probes touch. That is why forward_right reads active=1
        // and forward_left active=0.
        a.ground_contact_probe_mask = 5;
        state.aircraft["a1"] = a;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) run_ground_visual_diag(render, terrain, state, &world, camera, {0, 0, 640, 480});
    }
};

TEST(GroundVisualDiag, LinesOfTheOwnAircraft) {
    DiagFixture f({{"ZORV_GROUND_VISUAL_DIAG", "1"}, {"ZORV_TERRAIN_VISUAL_HEIGHT_SCALE", "2"}});
    f.frames(14);
    EXPECT_TRUE(f.lines.empty());
    f.frames(1);
    // The presented aircraft is the authoritative one here: 16 lines.
    ASSERT_EQ(f.lines.size(), 16u);
    // The screen rows follow from a focal length of 480 and a middle row of 240. The origin is at
    // 240 - 480 x 3000 / 10000 = 96, the physics ground (1000) at 192 and the drawn ground (2000)
    // at 144, hence the distances 96 and 48.
    EXPECT_EQ(f.lines[0],
              "ground_visual_diag frame=15 kind=raw same_as_raw=0 tick=42 world_id=w1 terrain_enabled=1 "
              "visual_height_scale=2.000 aircraft_id=a1 spawned=1 fatal=0 crashed=0 pos_mm=0,10000,3000 "
              "vel_mmps=1,2,3 attitude_mdeg=4,5,6 agl_mm=2000 probe_mask=5 reported_ground_z_mm=1000 "
              "client_physics_terrain_z_mm=1000 client_render_terrain_z_mm=2000 origin_physics_clearance_mm=2000 "
              "origin_render_clearance_mm=1000 origin_screen=320,96:camera_z=10000 framebuffer_z=none "
              "camera_minus_framebuffer=none physics_ground_screen=320,192 render_ground_screen=320,144 "
              "origin_to_physics_screen_dy=96 origin_to_render_screen_dy=48\n");
    // forward_right: 1.6 m right, 1.28 m down, 0.25 m ahead.
    EXPECT_EQ(f.lines[1],
              "ground_visual_probe_diag frame=15 kind=raw aircraft_id=a1 probe=forward_right active=1 "
              "offset_right_up_forward_mm=1600,-1280,250 world_pos_mm=1600,10250,1720 physics_terrain_z_mm=1000 "
              "render_terrain_z_mm=2000 physics_clearance_mm=720 render_clearance_mm=-280 "
              "probe_screen=395,159:camera_z=10250 framebuffer_z=none camera_minus_framebuffer=none "
              "physics_ground_screen=395,193 render_ground_screen=395,146 probe_to_physics_screen_dy=34 "
              "probe_to_render_screen_dy=-13\n");
    EXPECT_NE(f.lines[2].find("probe=forward_left active=0 "), std::string::npos);
    EXPECT_NE(f.lines[4].find("ground_visual_structural_probe_diag frame=15 kind=raw aircraft_id=a1 probe_index=0 "
                              "damage_section=RightWing offset_right_up_forward_mm=4200,1200,100 "),
              std::string::npos);
    EXPECT_NE(f.lines[7].find("probe_index=3 damage_section=Elevator "), std::string::npos);
    EXPECT_EQ(f.lines[8].rfind("ground_visual_diag frame=15 kind=presented same_as_raw=1 ", 0), 0u);

    // A presented record that differs, and an aircraft behind the camera.
    f.lines.clear();
    f.state.presented_ownship = f.state.aircraft["a1"];
    f.state.presented_ownship->position.y = -10'000;
    // The count stands at 15 after the first report, so 15 more frames reach 30, the next
    // multiple.
    f.frames(15);
    ASSERT_EQ(f.lines.size(), 16u);
    EXPECT_NE(f.lines[8].find("kind=presented same_as_raw=0 "), std::string::npos);
    EXPECT_NE(f.lines[8].find(" origin_screen=none physics_ground_screen=none render_ground_screen=none "
                              "origin_to_physics_screen_dy=none origin_to_render_screen_dy=none\n"),
              std::string::npos);
}

TEST(GroundVisualDiag, CadenceAndSwitch) {
    // The leading blank makes the interval invalid, so it falls back to 15. An interval of 7 would
    // have reported four times in 30 frames.
    DiagFixture f({{"ZORV_GROUND_VISUAL_DIAG", "1"}, {"ZORV_GROUND_VISUAL_DIAG_FRAME_MOD", " 7"}});
    f.frames(30);
    EXPECT_EQ(f.lines.size(), 2u * 16);  // frames 15 and 30
    // Off: nothing, and the count stops; on again it goes on from 30.
    f.render.environment = Environment::from_map({{"ZORV_GROUND_VISUAL_DIAG", " 1"}});
    f.frames(20);
    EXPECT_EQ(f.terrain.ground_visual_diag_frame, 30u);
    f.render.environment = Environment::from_map({{"ZORV_GROUND_VISUAL_DIAG", "on"}, {"ZORV_GROUND_VISUAL_DIAG_FRAME_MOD", "1"}});
    f.lines.clear();
    f.frames(2);
    EXPECT_EQ(f.lines.size(), 2u * 16);
    EXPECT_EQ(f.lines[0].rfind("ground_visual_diag frame=31 ", 0), 0u);

    // No world: heights 0 and world id none.
    f.lines.clear();
    // The interval is still 1, so this single call reports. With both ground heights at 0, each
    // clearance is the aircraft's full height of 3000.
    run_ground_visual_diag(f.render, f.terrain, f.state, nullptr, f.camera, {0, 0, 640, 480});
    EXPECT_NE(f.lines[0].find(" world_id=none "), std::string::npos);
    EXPECT_NE(f.lines[0].find(" client_physics_terrain_z_mm=0 client_render_terrain_z_mm=0 "
                              "origin_physics_clearance_mm=3000 origin_render_clearance_mm=3000 "),
              std::string::npos);
}

}  // namespace
}  // namespace zorv_client::view3d
