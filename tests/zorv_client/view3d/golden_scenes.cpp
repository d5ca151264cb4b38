/*
 * Lists the named drawing functions whose images are compared with stored goldens. The scenes
 * defined here come first, then one cockpit scene per render target, then the terrain scenes.
 * Building the list draws nothing: each entry is a callable that draws when the test or the tool
 * calls it, with the thread count the caller passes.
 */
#include "tests/zorv_client/view3d/golden_scenes.hpp"

#include "tools/recording_canvas/recording_canvas.hpp"
#include "tests/zorv_client/view3d/backdrop/backdrop_fixture.hpp"
#include "tests/zorv_client/view3d/cockpit/cockpit_scenes.hpp"
#include "tests/zorv_client/view3d/raster/fill_fixture.hpp"
#include "tests/zorv_client/view3d/terrain/terrain_scenes.hpp"
#include "zorv_client/view3d/backdrop/horizon_prepass.hpp"
#include "zorv_client/view3d/raster/horizon_clip.hpp"

namespace zorv_client::view3d::testing {

namespace {

// Overlapping triangles at several depths: flat, per-vertex and translucent
// colours, the terrain fast path and a rolled horizon clip.
SoftFramebuffer depth_tested_triangles() {
    FillFixture f(96, 64);
    std::fill(f.layer.pixels.begin(), f.layer.pixels.end(), 0xFF101820u);
    f.fill({{{4, 4}, {60, 10}, {20, 58}}}, {4000, 9000, 2500}, TriangleColors::vertex(0xFF2040E0u, 0xFF20E040u, 0xFFE04020u));
    f.fill({{{30, 2}, {92, 30}, {40, 62}}}, {3000, 3000, 8000}, TriangleColors::flat(0xFF30A0F0u),
           FillOptions{.terrain_fast_fill = true});
    f.fill({{{10, 40}, {90, 36}, {50, 63.5f}}}, {2000, 2000, 2000}, TriangleColors::flat(0x90FFFFFFu));
    TerrainHorizonClip clip{.center_x = 48, .center_y = 32, .x_coef = 1.0f / 128, .y_coef = -1.0f / 48, .base = 0,
                            .margin_px = 3};
    // The options hold only the address of the clip, so the clip has to stay alive until this fill
    // returns.
    f.fill({{{50, 0.5f}, {95, 3}, {94, 50}}}, {1500, 1500, 1500}, TriangleColors::flat(0xFF1060C0u),
           FillOptions{.subpixel_planes = true, .horizon_clip = &clip, .terrain_fast_fill = true});
    return f.layer;
}

// The backdrop of a rolled, slightly raised view, with and without a world.
SoftFramebuffer horizon_prepass(bool with_world, std::size_t render_threads) {
    recording_canvas::RecordingCanvas canvas;
    SoftwarePresenter presenter;
    // An empty environment keeps variables set on the developer's machine from changing the image.
    presenter.render.environment = Environment::from_map({});
    presenter.render.render_threads = render_threads;
    const auto world = flat_world();
    const Camera camera = rolled_camera(320, 240, 20, 0.1f);
    BackdropState backdrop;
    // A null world selects the fallback backdrop. The image is then read from the presenter's fill
    // framebuffer, as the canvas here only serves as the target of the draw calls.
    draw_horizon_prepass(presenter, backdrop, canvas, with_world ? &world : nullptr, camera, viewport_of_camera(camera));
    return presenter.render.fill_framebuffer;
}

}  // namespace

// The list is built on the first call and kept until the program ends, so references to its
// entries stay valid.
const std::vector<GoldenScene>& golden_scenes() {
    static const std::vector<GoldenScene> scenes = [] {
        std::vector<GoldenScene> list = {
            {"depth_tested_triangles", [](std::size_t) { return depth_tested_triangles(); }},
            {"horizon_prepass_world", [](std::size_t threads) { return horizon_prepass(true, threads); }},
            {"horizon_prepass_fallback", [](std::size_t threads) { return horizon_prepass(false, threads); }},
        };
        // The target is captured by value because the loop variable is gone by the time the scene
        // is drawn; the terrain specs below are copied for the same reason.
        for (std::uint8_t target = 0; target < 4; ++target)
            list.push_back({cockpit_scene_name(target),
                            [target](std::size_t threads) { return draw_cockpit_scene(target, threads).image; }});
        for (const TerrainSceneSpec& spec : terrain_scene_specs())
            list.push_back({spec.name, [spec](std::size_t threads) { return draw_terrain_scene(spec, threads).scene; }});
        return list;
    }();
    return scenes;
}

}  // namespace zorv_client::view3d::testing
