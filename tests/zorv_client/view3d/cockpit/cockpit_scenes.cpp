/*
 * Builds a fixed client state and draws it from the cockpit the way a frame is drawn, keeping
 * copies of the picture at several stages. The 3D passes paint into the scene framebuffer in the
 * order backdrop, ground shadows, aircraft, edge blend. That layer is then put on the pixel
 * canvas, and cracks, nameplates, gunsight, hit flash and cockpit are drawn over it. The passes
 * share the render context, the list of aircraft and the aircraft pass state, so they have to run
 * in this order. State, seed and settings are fixed here so that the same target gives the same
 * picture.
 */
#include "tests/zorv_client/view3d/cockpit/cockpit_scenes.hpp"

#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "support/development_bundle.hpp"
#include "tests/zorv_client/view3d/pixel_canvas.hpp"
#include "tests/zorv_client/view3d/scene_fixture.hpp"
#include "zorv_client/hud/layout_metrics.hpp"
#include "zorv_client/view3d/aircraft/aircraft_edge_blend.hpp"
#include "zorv_client/view3d/aircraft/aircraft_geometry.hpp"
#include "zorv_client/view3d/aircraft/ground_shadows.hpp"
#include "zorv_client/view3d/backdrop/horizon_prepass.hpp"
#include "zorv_client/view3d/cockpit/cockpit_view.hpp"
#include "zorv_client/view3d/cockpit/glass_cracks.hpp"
#include "zorv_client/view3d/cockpit/gunsight.hpp"
#include "zorv_client/view3d/context/camera_pose.hpp"
#include "zorv_client/view3d/frame/view_marks.hpp"

namespace zorv_client::view3d::testing {

namespace {

// Indexed by render target together with heights, so a target must be 0 to 3. The four sizes are
// all 4:3.
constexpr std::uint32_t widths[] = {640, 1024, 1280, 1920};
constexpr std::uint32_t heights[] = {480, 768, 960, 1440};

// The own aircraft flies along +x at 90 m/s, 100 m up; positions are in millimetres. The bandit is
// 150 m ahead, 8 m to the left and 3 m higher, at the same speed, and the far aircraft is 700 m
// ahead, 100 m to the right and 20 m higher.
state::ClientState cockpit_client() {
    state::ClientState client = empty_client();
    auto me = level_aircraft("me", 0, 0, 100000);
    me.linear_velocity = {90000, 0, 0};
    me.height_above_ground_mm = 100000;
    me.fuel_remaining_milli = 60000;
    me.bombs_remaining = 2;
    me.primary_ammo_remaining = 240;
    add_aircraft(client, me);
    make_own(client, "me");

    auto bandit = level_aircraft("b1", 150000, 8000, 103000);
    bandit.aircraft_profile_id = "aircraft/type_b";
    bandit.linear_velocity = {90000, 0, 0};
    add_aircraft(client, bandit);
    add_member(client, "pilot-b1", "b1", "side_b", " bandit ");
    add_aircraft(client, level_aircraft("far", 700000, -100000, 120000));

    client.tick = 1000;
    // 900 ticks before the current one, so the power-up fade is long over: an element with a delay
    // of 40 is complete at 57.
    client.cockpit_power_on_tick = 100;
    client.damage_flash_ticks = 6;
    // Five ticks old at tick 1000, which is young enough for the damage readout to be shown.
    client.incoming_damage_feedback = state::DamageFeedback{23, 995, 0, state::DamageFeedbackDirection::Incoming};
    return client;
}

}  // namespace

std::string cockpit_scene_name(std::uint8_t target) { return "cockpit_" + std::to_string(widths[target]); }

// Throws if a drawing pass fails, so a caller never receives a half-drawn frame.
CockpitSceneFrame draw_cockpit_scene(std::uint8_t target, std::size_t render_threads) {
    const assets::ClientRenderAssets& assets = zorv_client::testing::development_bundle_assets();
    const state::ClientState client = cockpit_client();
    const std::uint32_t w = widths[target], h = heights[target];
    const ViewportRect viewport{0, 0, w, h};

    const CameraPose pose = target_camera_pose_from_state(client, nullptr, [] {
        hud::WorldRenderFlags flags;
        flags.camera_mode = camera_mode_pov;
        flags.view_preset = look_preset_forward;
        return flags;
    }());
    Camera camera;
    camera.viewport_width = w;
    camera.viewport_height = h;
    camera.position = pose.position;
    camera.forward = pose.basis.forward;
    camera.right = pose.basis.right;
    camera.up = pose.basis.up;
    // The focal lengths grow with the target, which keeps the field of view the same at each size:
    // 1920 x 1440 gives 1050 and 951, three times the 350 and 317 of 640 x 480.
    camera.focal_x = static_cast<float>(w) / 640.0f * 350.0f;
    camera.focal_y = static_cast<float>(h) / 480.0f * 317.0f;
    camera.camera_mode = camera_mode_pov;

    PixelCanvas canvas(w, h);
    SoftwarePresenter presenter;
    RenderContext& render = presenter.render;
    // Built from an empty map and not from the process's variables, so the machine's settings
    // cannot change the picture.
    render.environment = Environment::from_map({});
    render.render_threads = render_threads;
    render.line_width = layout::metric_value(layout::Metric::TEXT_SCALE, target);
    BackdropState backdrop;
    AircraftPassState aircraft;
    CockpitState cockpit;

    CockpitSceneFrame out;
    std::vector<SceneAircraftEntry> list;
    state::AircraftSides sides;
    // Shadows, geometry and nameplates all work from this one list, so it must be built after the
    // camera is complete.
    build_scene_aircraft_list(list, sides, client, client.my_aircraft_id(), camera_mode_pov, false, camera);
    auto check = [](const DrawResult& r) {
        if (!r) throw std::runtime_error(r.error());
    };

    reset_render_stats(render);
    prepare_scene_framebuffer(render, w, h);
    render.scene_framebuffer_active = true;
    check(draw_horizon_prepass(presenter, backdrop, canvas, nullptr, camera, viewport));
    // Depth is cleared after the backdrop, so that the backdrop cannot hide an aircraft drawn
    // later.
    reset_frame_depth(render, std::size_t{w} * h);
    // Strips may still be waiting to be painted at this point; without this the copy taken next
    // could miss part of the backdrop.
    settle_pending_strips(render);  // the backdrop is painted
    out.before_shadows = render.scene_framebuffer;
    check(draw_scene_ground_shadows(presenter, aircraft, canvas, client, assets, nullptr, camera, viewport, list));
    out.shadow_mask.assign(std::size_t{w} * h, 0);
    // Both ends of a run are included, so 5 to 7 marks three pixels. Overlapping runs set the same
    // 1 again, which makes the mask the union of the shadows. It is read straight after the shadow
    // pass, because the same pass state goes on to the geometry and edge blend.
    for (const PixelRun& run : aircraft.shadow_coverage)
        for (std::int32_t x = run.first; x <= run.last; ++x)
            out.shadow_mask[static_cast<std::size_t>(run.row) * w + static_cast<std::size_t>(x)] = 1;
    check(draw_scene_aircraft_geometry(presenter, aircraft, canvas, assets, camera, list, client.my_aircraft_id(),
                                       camera_mode_pov, false));
    run_aircraft_edge_blend(render, aircraft, w, h);
    // Taken after the edge blend and before any 2D layer, so it differs from before_shadows only
    // by the shadow and aircraft passes.
    out.scene = render.scene_framebuffer;
    check(finish_scene_framebuffer(presenter, canvas, viewport));

    // A shot from the right gun one step ago.
    CockpitReaction shot;
    // Position and size are given for 640 x 480 and scaled to the target: at 1920 x 1440 the point
    // (392, 279) becomes (1176, 837) and the size 14 becomes 42. The decimal constants keep the
    // division from dropping fractions before the rounding.
    shot.screen_x = static_cast<std::int32_t>(std::lround(392.0 * w / 640));
    shot.screen_y = static_cast<std::int32_t>(std::lround(279.0 * h / 480));
    shot.direction_x = -40;
    shot.direction_y = -60;
    // A fixed seed, so whatever is derived from it comes out the same on each run.
    shot.seed = splitmix64_finalize(7);
    shot.size_px = static_cast<std::int32_t>(std::lround(14.0 * w / 640));
    // At age 1 the reaction's glow is still drawn at its full alpha of 255.
    shot.age_steps = 1;
    shot.render_target = target;
    shot.right_gun = true;
    const std::vector<CockpitReaction> reactions{shot};

    LeadAssistState lead;
    ReticleCueLog cue_log{Environment::from_map({})};
    // The 2D layers go from back to front, starting once the scene is on the canvas. The cockpit
    // comes last, so its frame covers cracks, nameplates, sight and flash where they overlap.
    // Cracks and cockpit get the same list, so both show the same shot.
    check(draw_glass_cracks(canvas, render.scene_framebuffer, viewport, reactions));
    check(draw_nameplates(canvas, client, assets, nullptr, camera, viewport, list, target));
    check(draw_gunsight(canvas, client, camera, viewport, GunsightFrame{true, {324000, 360000}, target}, lead, cue_log));
    check(draw_hit_flash(canvas, viewport, client.damage_flash_ticks));
    check(draw_cockpit(presenter, cockpit, canvas, client, assets, viewport, look_preset_forward, 0, reactions));
    out.image = canvas.image();
    return out;
}

}  // namespace zorv_client::view3d::testing
