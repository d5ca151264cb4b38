/*
 * Checks how a frame of the 3D view is put together, from choosing the camera and the world,
 * through the drawing passes, to the legend and the diagnostic lines. The first tests call the
 * choosing and parsing functions directly with small flat worlds, and the later ones render whole
 * frames. FrameFixture builds on WorldFixture and replaces the canvas, the environment and the
 * clock with recorded or scripted ones, so that calls, settings and times can be compared exactly.
 * Its view state and presenter live on from one frame() to the next, which the tests with two
 * frames rely on. World positions are in millimetres with z up.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "tools/recording_canvas/recording_canvas.hpp"
#include "tests/zorv_client/view3d/scene_fixture.hpp"
#include "zorv_client/view3d/cockpit/cockpit_overlay_pins.hpp"
#include "zorv_client/view3d/context/camera_pose.hpp"
#include "zorv_client/view3d/frame/world_frame.hpp"
#include "zorv_client/view3d/frame/world_frame_diag.hpp"
#include "zorv_client/view3d/structures_effects/local_projectiles.hpp"

namespace zorv_client::view3d::testing {
namespace {

using namespace std::chrono_literals;
using recording_canvas::RecordingCanvas;

// The up hint is world z, so a forward vector straight up or down would leave the basis without a
// sideways direction; the tests keep to level or gently sloping views.
CameraPose pose_at(Vec3 position, Vec3 forward) {
    return {position, CameraBasis::from_forward_and_up_hint(forward, Vec3{0, 0, 1})};
}

// ---- Camera transitions ----

TEST(CameraTransition, MoveIntoTheCockpitKeepsTheOutsideLayersUntilTheEasedProgressReaches082) {
    // e(531 ms) = 0.81995, e(532 ms) = 0.82157.
    const CameraPose chase = pose_at({0, 0, 50'000}, {1, 0, 0});
    // The pose is 100 m ahead of the chase pose with the same axes, so only the mode and the time
    // decide the expected values here.
    const CameraPose cockpit = pose_at({100'000, 0, 50'000}, {1, 0, 0});
    for (auto [delta, expected] : std::vector<std::pair<std::chrono::nanoseconds, std::uint8_t>>{
             {1ms, camera_mode_chase}, {531ms, camera_mode_chase}, {532ms, camera_mode_pov}, {727ms, camera_mode_pov},
             {728ms, camera_mode_pov}}) {
        // Each row starts from a fresh state. The first call only makes the chase view the current
        // one, and its 16 ms do not count towards the move, which begins with the second call and
        // is therefore exactly delta old.
        CameraTransitionState t;
        (void)choose_frame_camera(&t, chase, camera_mode_chase, 16ms, nullptr);
        const FrameCameraChoice c = choose_frame_camera(&t, cockpit, camera_mode_pov, delta, nullptr);
        EXPECT_EQ(c.effective_mode, expected) << delta.count();
        // The mode switches before the move is over. At 532 ms and 727 ms the cockpit mode is
        // already in effect while elapsed still holds a value; it is emptied only when the full
        // 728 ms are reached.
        EXPECT_EQ(t.elapsed.has_value(), delta < 728ms) << delta.count();
    }
    // The figures fit e = 3s² - 2s³ with s = delta / 728 ms: 531 / 728 = 0.7294 gives 0.8199, and
    // 532 / 728 = 0.7308 gives 0.8216. One millisecond therefore separates the two sides of the
    // threshold.
    EXPECT_LT(camera_transition_progress(531ms, camera_transition_duration), 0.82f);
    EXPECT_GE(camera_transition_progress(532ms, camera_transition_duration), 0.82f);
}

TEST(CameraTransition, BlendsPositionAndAxesWithTheEasedProgress) {
    const CameraPose from = pose_at({0, 0, 50'000}, {1, 0, 0});
    // The target differs in both position and heading, a quarter turn to the left, so that a blend
    // which left out either of them would be noticed.
    const CameraPose to = pose_at({1000, 2000, 50'000}, {0, 1, 0});
    CameraTransitionState t;
    (void)choose_frame_camera(&t, from, camera_mode_chase, 16ms, nullptr);
    // Half way: s = 0.5, e = 0.5.
    const FrameCameraChoice c = choose_frame_camera(&t, to, camera_mode_bomb, 364ms, nullptr);
    EXPECT_EQ(c.pose.position, (Vec3{500, 1000, 50'000}));
    // The forward axes (1, 0, 0) and (0, 1, 0) are mixed half and half to (0.5, 0.5, 0), and the
    // basis is built anew from that. Mixing the axes alone would leave them shorter than unit
    // length.
    EXPECT_EQ(c.pose.basis, CameraBasis::from_forward_and_up_hint({0.5f, 0.5f, 0}, {0, 0, 1}));
    // Between two outside views the new mode counts at once; the wait for 0.82 belongs to the move
    // into the cockpit.
    EXPECT_EQ(c.effective_mode, camera_mode_bomb);
    // The move ends after 728 ms of frames: the target pose as it is.
    const FrameCameraChoice end = choose_frame_camera(&t, to, camera_mode_bomb, 364ms, nullptr);
    // The second 364 ms bring the total to 728 ms. The comparison is exact, so the last frame has
    // to hand over the target itself and not a blend that rounding has left slightly off.
    EXPECT_EQ(end.pose, to);
    EXPECT_FALSE(t.elapsed);
}

TEST(CameraTransition, ASecondChangeStartsFromThePoseDrawnLast) {
    const CameraPose a = pose_at({0, 0, 50'000}, {1, 0, 0});
    const CameraPose b = pose_at({10'000, 0, 50'000}, {1, 0, 0});
    const CameraPose c = pose_at({20'000, 0, 50'000}, {1, 0, 0});
    CameraTransitionState t;
    (void)choose_frame_camera(&t, a, camera_mode_chase, 16ms, nullptr);
    const FrameCameraChoice mid = choose_frame_camera(&t, b, camera_mode_bomb, 364ms, nullptr);
    // The later checks mean something only if the first move really stands half way, 5 m along the
    // 10 m, hence the assertion that stops the test.
    ASSERT_EQ(mid.pose.position.x, 5000.0f);
    (void)choose_frame_camera(&t, c, camera_mode_focus, 0ns, nullptr);
    // A step of 0 ns starts the second move without advancing it, so the state shows its starting
    // point. That is the blended pose at x = 5000 and not b at x = 10'000; starting from b would
    // make the picture jump by 5 m.
    EXPECT_EQ(t.from_pose, mid.pose);
    EXPECT_EQ(t.from_mode, camera_mode_bomb);
    EXPECT_EQ(t.current_mode, camera_mode_focus);
}

TEST(CameraTransition, GroundClearanceOutsideTheCockpitOnly) {
    const auto world = flat_world_at(100'000);
    // The camera is 1 m above ground that lies at 100 m. The clearance is 8 m, so a raised camera
    // ends at 108'000 and an untouched one stays at 101'000.
    const CameraPose low = pose_at({0, 0, 101'000}, {1, 0, 0});
    struct Case {
        const char* name;
        std::uint8_t previous_mode;
        std::uint8_t mode;
        float z;
    };
    // The clearance applies only when neither the previous nor the new mode is the cockpit. A move
    // into or out of it passes close to the aircraft, and lifting the camera on the way would tear
    // it off that path.
    for (const Case& k : std::vector<Case>{
             {"chase", camera_mode_chase, camera_mode_chase, 108'000},
             {"cockpit", camera_mode_pov, camera_mode_pov, 101'000},
             {"move out of the cockpit", camera_mode_pov, camera_mode_chase, 101'000},
             {"move into the cockpit", camera_mode_chase, camera_mode_pov, 101'000},
             {"move between outside views", camera_mode_chase, camera_mode_bomb, 108'000},
         }) {
        CameraTransitionState t;
        // The remembered mode is set by hand and not by an earlier frame, so that each row can
        // pair any previous mode with any new one.
        t.current_mode = k.previous_mode;
        const FrameCameraChoice c = choose_frame_camera(&t, low, k.mode, 16ms, &world);
        EXPECT_EQ(c.pose.position.z, k.z) << k.name;
        // The state has to remember the pose after it was raised, because the next move starts
        // from the pose drawn last.
        EXPECT_EQ(t.last_pose, c.pose) << k.name;
    }
    // Without a transition state nothing is changed.
    EXPECT_EQ(choose_frame_camera(nullptr, low, camera_mode_chase, 16ms, &world).pose, low);
    // Without a world the floor is 8 m above z = 0.
    CameraTransitionState t;
    // The missing world counts as ground at z = 0, so even a camera below that, at -5, comes up to
    // 8000. The mode 0 is treated as an outside view here, as the lift shows.
    EXPECT_EQ(choose_frame_camera(&t, pose_at({0, 0, -5}, {1, 0, 0}), 0, 16ms, nullptr).pose.position.z, 8000.0f);
}

// ---- Debug camera ----

TEST(DebugCamera, ParsesEyeAndTargetStrictly) {
    const DebugCameraPoints placed{{0, 0, 0}, {100, 0, 0}};
    struct Case {
        const char* text;
        std::optional<DebugCameraPoints> expected;
    };
    // Both points are needed, in either order and with spaces anywhere around the numbers, but an
    // empty last part or an unknown key rejects the whole text. Of a repeated key the last one
    // decides, good or bad: a bad eye followed by a good one is accepted, the reverse is not. Eye
    // and target must also lie apart, as 0.5 is refused and 1.5 accepted; too short a distance
    // gives no usable direction.
    for (const Case& k : std::vector<Case>{
             {"eye=0,0,0;target=100,0,0", placed},
             {"eye=0,0,0;target=100,0,0;", std::nullopt},
             {" eye = 0, 0 ,0 ;  target=100 , 0,0 ", placed},
             {"target=100,0,0;eye=0,0,0", placed},
             {"eye=0,0,0", std::nullopt},
             {"eye=0,0,0;target=0.5,0,0", std::nullopt},
             {"eye=0,0,0;target=1.5,0,0", DebugCameraPoints{{0, 0, 0}, {1.5f, 0, 0}}},
             {"eye=0,0,0;target=100,0,0;fov=60", std::nullopt},
             {"eye=0,0,0;target", std::nullopt},
             {"eye=0,0;target=100,0,0", std::nullopt},
             {"eye=0,0,0,0;target=100,0,0", std::nullopt},
             {"eye=0,0,x;target=100,0,0", std::nullopt},
             {"eye=0,0,0;eye=bad;target=100,0,0", std::nullopt},
             {"eye=bad;eye=0,0,0;target=100,0,0", placed},
             {"eye=9,9,9;target=100,0,0;eye=0,0,0", placed},
             {"", std::nullopt},
         }) {
        EXPECT_EQ(parse_debug_camera(k.text), k.expected) << k.text;
    }
}

TEST(DebugCamera, KeepsTheEyeAndTargetAboveTheGround) {
    const auto world = flat_world_at(50'000);
    // The eye at z = 0 lies below the ground at 50'000 and is raised to 8 m above it. The target
    // has a smaller clearance of its own, 2 m, so a view that was level in the text ends up
    // looking slightly down.
    const CameraPose pose = debug_camera_pose({{0, 0, 0}, {100'000, 0, 0}}, &world);
    EXPECT_EQ(pose.position, (Vec3{0, 0, 58'000}));
    // Target raised to 52 m: looking down 6 m over 100 m.
    EXPECT_EQ(pose.basis, CameraBasis::from_forward_and_up_hint({100'000, 0, -6'000}, {0, 0, 1}));
    // The clearance only ever lifts: an eye that is already 20 m up keeps its height.
    EXPECT_EQ(debug_camera_pose({{0, 0, 20'000}, {0, 100, 20'000}}, nullptr).position, (Vec3{0, 0, 20'000}));
}

// ---- World choice ----

struct WorldFixture {
    assets::ClientRenderAssets assets;
    state::ClientState client = empty_client();

    WorldFixture() {
        auto world = flat_world_at(0);
        world.definition.world_id = "flat";
        // The scale is given for a 640 x 480 picture and grows with the viewport. The two numbers
        // differ, so that a mix-up of the axes would show in the focal lengths.
        world.definition.presentation.projection_scale_px = {480, 400};
        world.definition.presentation.contact_label_max_distance_mm = 500'000;
        assets.world = assets::LoadedWorldScene{std::move(world), std::nullopt};
        // The client has to name the same id as the loaded world and have terrain enabled, or the
        // fallback is drawn. The tests for the fallback undo one of these at a time.
        client.world.world_id = "flat";
        client.world.terrain_enabled = true;
    }
};

TEST(WorldChoice, DrawsTheLoadedWorldOnlyWhenTheSessionNamesIt) {
    // The viewport is exactly twice the reference size in both directions, which gives the round
    // focal lengths below.
    const ViewportRect viewport{0, 0, 1280, 960};
    struct Case {
        const char* name;
        // A lambda without captures converts to this plain function pointer. Each one changes a
        // fixture made afresh for its row, so the rows cannot influence one another.
        void (*change)(WorldFixture&);
        bool drawn;
        std::string_view title;
    };
    for (const Case& k : std::vector<Case>{
             {"matching", [](WorldFixture&) {}, true, "3D BUNDLE WORLD"},
             {"with an airfield", [](WorldFixture& f) { f.client.world.fields.emplace_back(); }, true,
              "3D AUTH WORLD"},
             {"other id", [](WorldFixture& f) { f.client.world.world_id = "other"; }, false, "3D FALLBACK"},
             {"no id", [](WorldFixture& f) { f.client.world.world_id.reset(); }, false, "3D FALLBACK"},
             {"terrain off", [](WorldFixture& f) { f.client.world.terrain_enabled = false; }, false, "3D FALLBACK"},
             {"no world loaded", [](WorldFixture& f) { f.assets.world.reset(); }, false, "3D FALLBACK"},
         }) {
        WorldFixture f;
        k.change(f);
        const WorldChoice c = choose_world(f.client, f.assets, viewport);
        EXPECT_EQ(c.world != nullptr, k.drawn) << k.name;
        // A loaded world has two titles, depending on whether the session lists any field; the
        // fallback has one title whatever the reason for it.
        EXPECT_EQ(c.legend_title, k.title) << k.name;
        if (k.drawn) {
            EXPECT_EQ(c.focal_x, 960.0f) << k.name;  // 1280 / 640 x 480
            EXPECT_EQ(c.focal_y, 800.0f) << k.name;  // 960 / 480 x 400
            EXPECT_EQ(c.limits.sticky, 500'000.0f) << k.name;
            // The normal limit is nine tenths of the sticky one, 0.9 x 500'000 = 450'000, and 0.9
            // x 360'000 = 324'000 in the fallback. The gap keeps a label near the limit from
            // flickering on and off.
            EXPECT_EQ(c.limits.normal, 450'000.0f) << k.name;
        } else {
            EXPECT_EQ(c.focal_x, 700.0f) << k.name;  // 1280 / 640 x 350
            EXPECT_EQ(c.focal_y, 634.0f) << k.name;  // 960 / 480 x 317
            EXPECT_EQ(c.limits.sticky, 360'000.0f) << k.name;
            EXPECT_EQ(c.limits.normal, 324'000.0f) << k.name;
        }
    }
    WorldFixture far;
    far.assets.world->world.definition.presentation.contact_label_max_distance_mm = 900'000;
    // A world may ask for a longer distance, but the sticky limit is capped: 900'000 becomes
    // 700'000, while the 500'000 used above passes unchanged.
    EXPECT_EQ(choose_world(far.client, far.assets, viewport).limits.sticky, 700'000.0f);
}

// ---- Whole frames ----

// A 640x480 frame of an own aircraft over the flat world, with an
// environment of its own, a clock that ticks 1 ms per reading and records
// the lane of every reading, and the diagnostic lines collected.
struct FrameFixture : WorldFixture {
    SoftwarePresenter presenter;
    RecordingCanvas canvas{{640, 480}};
    layout::LayoutContext layout{0};
    ViewportRect viewport{0, 0, 640, 480};
    WorldRenderFlags flags;
    WorldViewState view;
    std::vector<RenderLane> lanes;
    std::string diagnostics;
    std::chrono::steady_clock::time_point now{};

    using Env = std::map<std::string, std::string, std::less<>>;
    FrameFixture() : FrameFixture(Env{}) {}
    // The settings must be in place before the first frame. The clock and the line collector
    // capture this, so a fixture must stay where it was built; a copy would go on writing to the
    // one it was copied from.
    explicit FrameFixture(Env env) {
        make_own(client, "a1");
        add_aircraft(client, level_aircraft("a1", 0, 0, 100'000));
        add_aircraft(client, level_aircraft("b2", 60'000, 0, 100'000));
        RenderContext& render = presenter.render;
        render.environment = Environment::from_map(std::move(env));
        render.clock = [this] {
            const RenderLane lane = presenter.render.current_lane;
            // Successive readings in one lane are recorded once, so lanes is the sequence of lane
            // changes and not a count of readings.
            if (lanes.empty() || lanes.back() != lane) lanes.push_back(lane);
            now += 1ms;
            return now;
        };
        // The lines are joined as they come, with nothing put between them, so the line breaks in
        // diagnostics are those the renderer sends.
        view.terrain.diagnostic_lines = [this](std::string_view line) { diagnostics += line; };
    }

    DrawResult frame() {
        // Only the lanes start afresh with each frame. The clock, the collected diagnostics, the
        // view state and the presenter carry on.
        lanes.clear();
        return render_world(presenter, canvas, layout, client, assets, viewport, flags, view, 16ms);
    }
    // The lanes the passes ran in, in order (drawing outside a pass: Other).
    std::vector<RenderLane> pass_lanes() const {
        // A lane that is left for Other and entered again appears twice in the result, so a pass
        // split in two would not go unnoticed.
        std::vector<RenderLane> out;
        for (RenderLane lane : lanes)
            if (lane != RenderLane::Other) out.push_back(lane);
        return out;
    }
    bool legend_drawn(std::string_view title) const {
        for (const auto& t : canvas.texts())
            if (t.text == title) return true;
        return false;
    }
};

// ---- Preparation for a render target ----

assets::CockpitOverlay cockpit_frame_of(std::uint8_t shade) {
    assets::OverlayRuns runs;
    runs.width = 64;
    runs.height = 48;
    // Each run covers the full width, columns 0 to 63, in one opaque grey. Rows 20 to 47 are
    // covered and the 20 rows above them stay open.
    for (std::int32_t y = 20; y < 48; ++y) runs.runs.push_back({y, 0, 63, {shade, shade, shade, 255}});
    return runs;
}

// Gunfire in the cockpit finds every texture it copies made when the render
// target was chosen: the scene's, the frame images of every profile and the
// glows of both guns of the pinned forward images, each copied once (the
// glows adding nothing), so that no frame with gunfire makes one.
TEST(PrepareWorldView, GunfireInTheCockpitMakesNoTexture) {
    assets::ClientRenderAssets assets;
    // Each pinned profile brings a forward and a left image. The id and the hash of the forward
    // image have to match the pin for its gun glows to be prepared.
    for (const CockpitOverlayPin& pin : cockpit_overlay_pins) {
        assets::LoadedAircraftProfile profile;
        profile.forward_overlay_asset_id = std::string(pin.overlay_asset_id);
        profile.forward_overlay_sha256 = std::string(pin.sha256);
        profile.overlay_forward = cockpit_frame_of(40);
        profile.overlay_left = cockpit_frame_of(50);
        assets.aircraft_profiles.emplace(pin.profile_id, std::move(profile));
    }
    // This profile has an image but neither asset id nor hash, so it adds a frame image and no
    // glows. With two pinned profiles that makes 2 x 2 + 1 = 5 images.
    assets::LoadedAircraftProfile unpinned;
    unpinned.overlay_forward = cockpit_frame_of(60);
    assets.aircraft_profiles.emplace("aircraft/type_c", std::move(unpinned));

    for (const std::uint8_t target : {std::uint8_t{0}, std::uint8_t{3}}) {
        // The smallest and the largest target are tried, since the textures depend on the target:
        // 640 x 480 for 0 and three times that in each direction for 3.
        const ViewportRect viewport{0, 0, target == 0 ? 640u : 1920u, target == 0 ? 480u : 1440u};
        RecordingCanvas canvas({viewport.width, viewport.height});
        SoftwarePresenter presenter;
        WorldViewState view;
        ASSERT_TRUE(prepare_world_view(view, presenter, canvas, assets, viewport, target));
        // The scene's; five frame images; two pinned images, two guns, two
        // passes.
        EXPECT_EQ(canvas.lines_starting("texture.create").size(), 1u + 5u + 8u);
        EXPECT_TRUE(presenter.scene_texture.valid());
        EXPECT_EQ(presenter.scene_texture_width, viewport.width);
        EXPECT_EQ(presenter.scene_texture_height, viewport.height);
        EXPECT_EQ(presenter.scene_texture_blend, canvas::BlendMode::none);
        // The scene texture is made but not copied, as it has no content before the first frame:
        // 14 textures and 13 copies.
        EXPECT_EQ(canvas.lines_starting("copy").size(), 5u + 8u);
        std::size_t added_nothing = 0;
        // The eight glows, 2 images x 2 guns x 2 passes, are copied with an alpha of 0, which
        // leaves the picture unchanged; the recorded line ends with that alpha.
        for (const std::string& line : canvas.lines_starting("texture.alpha"))
            added_nothing += line.ends_with(" 0") ? 1 : 0;
        EXPECT_EQ(added_nothing, 8u);

        for (const CockpitOverlayPin& pin : cockpit_overlay_pins) {
            // The client is new for each profile, but presenter, view and canvas are those just
            // prepared. Drawing with others would find no textures and have to make them.
            state::ClientState client = empty_client();
            auto me = level_aircraft("me", 0, 0, 100000);
            me.aircraft_profile_id = std::string(pin.profile_id);
            add_aircraft(client, me);
            make_own(client, "me");
            const auto binding = find_cockpit_overlay_binding(client, assets, camera_mode_pov, look_preset_forward, target);
            ASSERT_TRUE(binding);
            // Young shots of both guns: the frame shakes, and the glow of
            // the chosen one is drawn.
            std::vector<CockpitReaction> reactions;
            for (const bool right_gun : {false, true}) {
                CockpitReaction r;
                // The reaction is placed where the binding puts that gun on the screen, so it
                // belongs to the gun whose glow was prepared.
                std::tie(r.screen_x, r.screen_y) = cockpit_gun_on_screen(*binding, right_gun, viewport.x, viewport.y);
                r.right_gun = right_gun;
                r.age_steps = right_gun ? 0 : 2;
                r.render_target = target;
                reactions.push_back(r);
            }
            for (std::size_t first = 0; first < 2; ++first) {
                // Without clearing the log the copies and textures of the preparation would be
                // counted as well.
                canvas.clear_log();
                // The subspan first passes both reactions, then only that of the right gun. Either
                // way one glow is drawn: the frame image and the two passes of the glow make 3
                // copies, where glows of both guns would make 5.
                ASSERT_TRUE(draw_cockpit(presenter, view.cockpit, canvas, client, assets, viewport,
                                         look_preset_forward, 0, std::span(reactions).subspan(first)));
                EXPECT_EQ(canvas.lines_starting("copy").size(), 3u) << pin.profile_id;
                EXPECT_TRUE(canvas.lines_starting("texture.create").empty()) << pin.profile_id << " " << first;
            }
        }
    }
}

TEST(RenderWorld, RunsTheScenePassesInTheirOrder) {
    using L = RenderLane;
    struct Case {
        const char* name;
        std::map<std::string, std::string, std::less<>> env;
        bool world;
        std::vector<RenderLane> lanes;
    };
    // The rows differ from the first by optional passes. The fallback draws its grid in the Debug
    // lane before the aircraft, the cockpit marker uses the same lane after the smoke, and trails
    // come just before the aircraft. The value " On " also shows that case and surrounding spaces
    // do not matter.
    for (const Case& k : std::vector<Case>{
             {"world", {}, true, {L::Horizon, L::Terrain, L::Shadow, L::World, L::Aircraft, L::Smoke, L::Projectile}},
             {"fallback: ground grid",
              {},
              false,
              {L::Horizon, L::Terrain, L::Shadow, L::World, L::Debug, L::Aircraft, L::Smoke, L::Projectile}},
             {"trails on, smoke off",
              {{"ZORV_WORLD_TRAILS", " On "}, {"ZORV_SMOKE_RENDER", "off"}},
              true,
              {L::Horizon, L::Terrain, L::Shadow, L::World, L::Trail, L::Aircraft, L::Projectile}},
             {"cockpit debug marker",
              {{"ZORV_POV_CAMERA_DEBUG", "1"}},
              true,
              {L::Horizon, L::Terrain, L::Shadow, L::World, L::Aircraft, L::Smoke, L::Debug, L::Projectile}},
         }) {
        FrameFixture f(k.env);
        if (!k.world) f.client.world.world_id = "other";
        ASSERT_TRUE(f.frame()) << k.name;
        EXPECT_EQ(f.pass_lanes(), k.lanes) << k.name;
        // The scene is written once, after the last pass.
        EXPECT_EQ(f.canvas.lines_starting("pixels ").size(), 1u) << k.name;
        // The scene has to reach its texture by the pixel write alone; a texture update beside it
        // would upload it twice.
        EXPECT_EQ(f.canvas.lines_starting("texture.update").size(), 0u) << k.name;
        EXPECT_EQ(f.presenter.render.stats.framebuffer_blits, 1u) << k.name;
        EXPECT_FALSE(f.presenter.render.scene_framebuffer_active) << k.name;
        EXPECT_TRUE(f.legend_drawn(k.world ? "3D BUNDLE WORLD" : "3D FALLBACK")) << k.name;
    }
}

TEST(RenderWorld, TimesEveryLaneAndTheUploadIntoTheFrameStatistics) {
    FrameFixture f;
    ASSERT_TRUE(f.frame());
    const RenderStats& s = f.presenter.render.stats;
    for (RenderLane lane : {RenderLane::Horizon, RenderLane::Terrain, RenderLane::Shadow, RenderLane::Aircraft,
                            RenderLane::Projectile})
        EXPECT_GT(s.phase_time[lane_index(lane)].nanoseconds, 0u) << render_lane_names[lane_index(lane)];
    // Trails are off unless asked for, so their lane must stay at zero and not pick up time from
    // its neighbours.
    EXPECT_EQ(s.phase_time[lane_index(RenderLane::Trail)], StatDuration{});
    EXPECT_GT(s.scene_finish_time.nanoseconds, 0u);
    EXPECT_GT(s.aircraft_edge_blend_time.nanoseconds, 0u);
    // The clock moves on 1 ms per reading, so exactly 1 ms means two successive readings around
    // the legend. A further reading in between would make it longer.
    EXPECT_EQ(s.legend_time.nanoseconds, 1'000'000u);
    // A second frame starts its statistics afresh.
    const RenderStats first = s;
    ASSERT_TRUE(f.frame());
    EXPECT_EQ(f.presenter.render.stats.legend_time, first.legend_time);
    EXPECT_EQ(f.presenter.render.stats.framebuffer_blits, 1u);
}

TEST(RenderWorld, LineWidthFollowsTheRenderTarget) {
    const std::int32_t widths[] = {1, 2, 2, 3};
    for (std::uint8_t target : {0, 1, 2, 3}) {
        // The viewport stays at 640 x 480 for every target, so the width can only come from the
        // target index.
        FrameFixture f;
        f.layout.active_target_index = target;
        ASSERT_TRUE(f.frame());
        EXPECT_EQ(f.presenter.render.line_width, widths[target]);
    }
}

TEST(RenderWorld, LegendOnlyWhenShown) {
    FrameFixture f;
    f.flags.hud_shown = 0;
    ASSERT_TRUE(f.frame());
    // The legend is the only text in these frames, so with it hidden no text at all may be
    // recorded, and no time either.
    EXPECT_TRUE(f.canvas.texts().empty());
    EXPECT_EQ(f.presenter.render.stats.legend_time, StatDuration{});
}

TEST(RenderWorld, AFailedUploadEndsTheFrameWithoutMarksOrDiagnostics) {
    // The statistics are requested so that there is a line which could appear; otherwise the empty
    // diagnostics would prove nothing.
    FrameFixture f(FrameFixture::Env{{"ZORV_RENDER_STATS", ""}});
    // Calls are counted from 0, so this is the first canvas call of the frame, part of the upload.
    // The failure happens once, which lets the next frame succeed.
    f.canvas.fail_call(0, "no texture today");
    const DrawResult r = f.frame();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "no texture today");
    EXPECT_TRUE(f.canvas.texts().empty());
    EXPECT_TRUE(f.diagnostics.empty());
    // The flag has to be lowered on the way out with an error too, or the next frame would begin
    // as if the scene were still being drawn.
    EXPECT_FALSE(f.presenter.render.scene_framebuffer_active);
    // The next frame draws as usual.
    ASSERT_TRUE(f.frame());
    EXPECT_TRUE(f.legend_drawn("3D BUNDLE WORLD"));
}

TEST(RenderWorld, AFailedLegendIsTheFramesError) {
    FrameFixture f;
    // The upload's three calls succeed; the legend box fails.
    f.canvas.fail_call(3, "legend broke");
    const DrawResult r = f.frame();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "legend broke");
}

TEST(RenderWorld, LeadAssistStateIsClearedWhileTheLeadAssistIsOff) {
    FrameFixture f;
    // The target is set by hand to see who clears it: it must survive a frame with the assist on,
    // and the whole state must return to its defaults once the assist is off.
    f.view.lead_assist.sticky_target_id = "b2";
    f.flags.reticle_mode = 1;
    ASSERT_TRUE(f.frame());
    EXPECT_EQ(f.view.lead_assist.sticky_target_id, "b2");  // chase view: the gunsight does not run
    f.flags.reticle_mode = 0;
    ASSERT_TRUE(f.frame());
    EXPECT_EQ(f.view.lead_assist, LeadAssistState{});
}

TEST(RenderWorld, DebugCameraReplacesThePoseAndShowsTheOutsideView) {
    // The first text is refused for its trailing semicolon. A refused text does not fail the
    // frame; the ordinary cockpit camera is used as if nothing had been set.
    for (auto [text, placed] : std::vector<std::pair<std::string, bool>>{
             {"eye=0,0,0;target=100,0,0;", false}, {"eye=0,0,0;target=100,0,0", true}}) {
        FrameFixture f(FrameFixture::Env{{"ZORV_DEBUG_CAMERA", text}});
        f.flags.camera_mode = camera_mode_pov;
        // Without a transition state the requested mode and pose are taken as they are, so the
        // first frame is already in the cockpit with no move to wait for.
        f.view.camera_transition.reset();
        const WorldFrameSetup setup = prepare_world_frame(f.presenter.render, f.client, f.assets, f.viewport, f.flags,
                                                          nullptr, 16ms);
        if (placed) {
            EXPECT_EQ(setup.camera.position, (Vec3{0, 0, 8000})) << text;
            // The target is raised to 2 m above the ground.
            EXPECT_EQ(setup.camera.forward, CameraBasis::from_forward_and_up_hint({100, 0, -6000}, {0, 0, 1}).forward)
                << text;
            // The flags still ask for the cockpit. Reporting the chase mode makes the rest of the
            // frame treat the view as an outside one.
            EXPECT_EQ(setup.camera.camera_mode, camera_mode_chase) << text;
        } else {
            // The cockpit eye 500 mm above the aircraft.
            EXPECT_EQ(setup.camera.position, (Vec3{0, 0, 100'500})) << text;
            EXPECT_EQ(setup.camera.camera_mode, camera_mode_pov) << text;
        }
        // The focal length comes from the world and the viewport, 640 / 640 x 480, whichever
        // camera is in use.
        EXPECT_EQ(setup.camera.focal_x, 480.0f);
    }
}

TEST(RenderWorld, OwnAircraftLeavesTheDrawListInTheCockpit) {
    // The fixture has two aircraft, a1 as the own one and b2. From the cockpit only b2 remains,
    // but the debug marker keeps the own aircraft in the list.
    for (auto [mode, debug, size] : std::vector<std::tuple<std::uint8_t, bool, std::size_t>>{
             {camera_mode_chase, false, 2}, {camera_mode_pov, false, 1}, {camera_mode_pov, true, 2}}) {
        FrameFixture f(debug ? std::map<std::string, std::string, std::less<>>{{"ZORV_POV_CAMERA_DEBUG", "1"}}
                             : std::map<std::string, std::string, std::less<>>{});
        f.flags.camera_mode = mode;
        f.view.camera_transition.reset();
        ASSERT_TRUE(f.frame());
        EXPECT_EQ(f.view.aircraft_list.size(), size) << int(mode) << debug;
    }
}

// From the cockpit (the eye 500 mm above the own aircraft, looking along
// +x), a fighter in close formation ahead-right at the eye's height, yawed
// 45 degrees so that its left wing points at the eye: its centre 5, 6 and
// 7 m off, the wing tip 1, 2 and 3 m from the eye. It is drawn: the side of
// its fuselage, 3 m ahead of its centre and 0.4 m up, is seen at column
// 320 + 480 (d - 3) / (d + 3) and row 240 - 400 x 0.4 / ((d + 3) / sqrt 2)
// for d metres, in its colour (200, 100, 50) lit edge-on to the light,
// 0.62 of it. Around the eye it is not drawn.
TEST(RenderWorld, AnAircraftBesideTheCockpitIsDrawnOneAroundTheEyeIsNot) {
    struct Case {
        const char* name;
        std::int32_t off_mm;
        bool drawn;
    };
    for (const Case& k : std::vector<Case>{{"5 m off", 5'000, true},
                                           {"6 m off", 6'000, true},
                                           {"7 m off", 7'000, true},
                                           {"around the eye", 0, false}}) {
        SCOPED_TRACE(k.name);
        FrameFixture f;
        assets::LoadedAircraftProfile profile;
        profile.near_asset_id = "aircraft/fighter/near";
        profile.near = fighter_mesh({200, 100, 50, 255}, {100, 200, 50, 255});
        f.assets.aircraft_profiles.emplace("aircraft/fighter", std::move(profile));
        // The aircraft of the fixture is replaced by one with the same id, so that it is the only
        // other aircraft in view.
        f.client.aircraft.erase("b2");
        // The offset is split evenly between ahead and right, which is -y: 5'000 mm becomes 3'536
        // along each axis.
        const auto along = static_cast<std::int32_t>(std::lround(k.off_mm * std::sqrt(0.5)));
        add_aircraft(f.client, yawed_aircraft("b2", {along, -along, 100'500}, 45));
        f.flags.camera_mode = camera_mode_pov;
        f.view.camera_transition.reset();
        ASSERT_TRUE(f.frame());

        // Around the eye there is no distance to calculate with, so the pixel of the 5 m row is
        // examined there as well.
        const double d = k.off_mm > 0 ? k.off_mm / 1000.0 : 5.0;
        // For 5 m this gives column 320 + 480 x 2 / 8 = 440 and row 240 - 160 / 5.657 = 211, the
        // fraction dropped; for 7 m, column 512 and row 217.
        const auto column = static_cast<std::size_t>(320 + 480 * (d - 3) / (d + 3));
        const auto row = static_cast<std::size_t>(240 - 400 * 0.4 / ((d + 3) * std::sqrt(0.5)));
        const std::uint32_t pixel = f.presenter.render.scene_framebuffer.pixels.at(row * 640 + column);
        EXPECT_EQ(f.view.aircraft.silhouette_coverage.runs.empty(), !k.drawn);
        if (k.drawn) {
            // The colour is packed with alpha on top: 0.62 x 200 = 124 = 7C, 0.62 x 100 = 62 = 3E
            // and 0.62 x 50 = 31 = 1F.
            EXPECT_EQ(pixel, 0xFF7C3E1Fu) << column << "," << row;
        } else {
            EXPECT_NE(pixel, 0xFF7C3E1Fu) << column << "," << row;
        }
    }
}

TEST(RenderWorld, DiagnosticLinesAtTheEndOfTheFrame) {
    // The statistics line is expected below although its setting is "0", so that value does not
    // switch it off. The "+1" shows that a number may carry a plus sign.
    FrameFixture f(FrameFixture::Env{{"ZORV_TERRAIN_SKYLINE_DIAG", ""},
                    {"ZORV_RENDER_STATS", "0"},
                    {"ZORV_GROUND_VISUAL_DIAG", "1"},
                    {"ZORV_GROUND_VISUAL_DIAG_FRAME_MOD", "+1"}});
    ASSERT_TRUE(f.frame());
    const std::string& d = f.diagnostics;
    // The ground line comes first and is searched for without a line break before it. The others
    // include one, which proves that each starts on a line of its own.
    const auto ground = d.find("ground_visual_diag frame=1 ");
    const auto skyline = d.find("\nterrain_skyline_diag dominant_band=");
    const auto clip = d.find("\nterrain_clip_diag default_tris=");
    const auto stats = d.find("\nview3d stats: ");
    // These stop the test because npos is the largest value: a missing line would otherwise make
    // the order checks below misleading.
    ASSERT_NE(ground, std::string::npos) << d;
    ASSERT_NE(skyline, std::string::npos) << d;
    ASSERT_NE(clip, std::string::npos) << d;
    ASSERT_NE(stats, std::string::npos) << d;
    EXPECT_LT(ground, skyline);
    EXPECT_LT(skyline, clip);
    EXPECT_LT(clip, stats);
    EXPECT_EQ(d.back(), '\n');
}

TEST(WorldFrameDiag, SkylineAndClipLines) {
    RenderStats s;
    EXPECT_EQ(terrain_skyline_dominant_band(s), "none");
    // The counters are set from the weakest band to the strongest and never taken back, so each
    // step shows that the new band outranks those before it. Triangles on the sky side and
    // triangles crossing the horizon both count for their band.
    s.sky_side_far_lod_tris = 1;
    EXPECT_EQ(terrain_skyline_dominant_band(s), "far_lod");
    s.horizon_cross_guard_tris = 1;
    EXPECT_EQ(terrain_skyline_dominant_band(s), "guard_raw");
    s.sky_side_boundary_tris = 1;
    EXPECT_EQ(terrain_skyline_dominant_band(s), "boundary_raw");
    s.sky_side_solid_tris = 1;
    EXPECT_EQ(terrain_skyline_dominant_band(s), "solid_raw");

    RenderStats t;
    // Halves go to the even neighbour: 2.5 becomes 2, 1.5 becomes 2 and 3'500'000.5 becomes
    // 3'500'000. A float holds all three exactly, so they are true ties.
    t.agl_mm = 2.5f;  // to even
    t.visible_radius_mm = 3'500'000.5f;
    t.solid_radius_mm = 1.5f;
    t.horizon_clip = 1;
    t.raw_guard_cells = 7;
    t.horizon_cross_boundary_tris = 3;
    EXPECT_EQ(terrain_skyline_diag_line(t),
              "terrain_skyline_diag dominant_band=boundary_raw agl_mm=2 visible_radius_mm=3500000 solid_radius_mm=2 "
              "horizon_clip=1 far_lod=0 raw_solid_cells=0 raw_guard_cells=7 raw_boundary_cells=0 "
              "horizon_cross_solid_tris=0 horizon_cross_guard_tris=0 horizon_cross_boundary_tris=3 "
              "horizon_cross_far_lod_tris=0 sky_side_solid_tris=0 sky_side_guard_tris=0 sky_side_boundary_tris=0 "
              "sky_side_far_lod_tris=0");
    // The three values differ and the other fields stay 0, so a counter printed under the wrong
    // name would change the text.
    t.rows_guard = 4;
    t.writes_far_lod = 9;
    t.preserve_tris = 2;
    EXPECT_EQ(terrain_clip_diag_line(t),
              "terrain_clip_diag default_tris=0 preserve_tris=2 preserved_sky_side_tris=0 rows_default=0 "
              "rows_preserve=0 rows_solid=0 rows_guard=4 rows_boundary=0 rows_far_lod=0 writes_solid=0 "
              "writes_guard=0 writes_boundary=0 writes_far_lod=9");
}

}  // namespace
}  // namespace zorv_client::view3d::testing
