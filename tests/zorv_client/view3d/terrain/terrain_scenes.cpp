/*
 * Builds the scene specs and cameras and renders one scene off screen in software. A spec pairs a
 * view with a render target; drawing derives the camera from it, paints the backdrop, then the
 * terrain over it in the same framebuffer, and hands back both stages with the depth and the
 * counters. All scenes read one shared world, while the presenter and the backdrop and terrain
 * state start fresh on each call.
 */
#include "tests/zorv_client/view3d/terrain/terrain_scenes.hpp"

#include <cmath>

#include "tools/recording_canvas/recording_canvas.hpp"
#include "tests/zorv_client/view3d/terrain/terrain_world.hpp"
#include "zorv_client/view3d/backdrop/horizon_prepass.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"
#include "zorv_client/view3d/terrain/terrain_frame.hpp"

namespace zorv_client::view3d::testing {

namespace {

const zorv_assets::CanonicalWorld& scene_world() {
    static const zorv_assets::CanonicalWorld world = synthetic_terrain_world();
    return world;
}

const char* view_name(TerrainView view) {
    switch (view) {
        case TerrainView::Level2m: return "level_2m";
        case TerrainView::Level360m: return "level_360m";
        case TerrainView::Rolled360m: return "rolled_360m";
    }
    return "?";
}

}  // namespace

std::vector<TerrainSceneSpec> terrain_scene_specs() {
    std::vector<TerrainSceneSpec> specs;
    for (TerrainView view : {TerrainView::Level2m, TerrainView::Level360m, TerrainView::Rolled360m}) {
        for (std::uint8_t i = 0; i < render_target::RenderTarget::count; ++i) {
            const auto target = render_target::RenderTarget::from_index(i);
            // The scene test uses this as its gtest parameter name, so it must be unique and hold
            // only letters, digits and underscores. Two targets of equal width would collide.
            specs.push_back({std::string("terrain_") + view_name(view) + "_" + std::to_string(target.logical_width()), view,
                             target});
        }
    }
    return specs;
}

Camera terrain_scene_camera(TerrainView view, render_target::RenderTarget target) {
    Camera camera;
    camera.viewport_width = target.logical_width();
    camera.viewport_height = target.logical_height();
    // A 1280 pixel wide target gets 960, which keeps the horizontal field of view the same at
    // every width; focal_y comes out equal to the height.
    camera.focal_x = static_cast<float>(camera.viewport_width) / 640.0f * 480.0f;
    camera.focal_y = static_cast<float>(camera.viewport_height) / 480.0f * 480.0f;
    camera.position = {1'000'000, 1'000'000, view == TerrainView::Level2m ? 2'000.0f : 360'000.0f};
    camera.forward = {0, 1, 0};
    camera.right = {1, 0, 0};
    camera.up = {0, 0, 1};
    if (view == TerrainView::Rolled360m) {
        // Right wing down: right dips below the horizon, up leans right.
        camera.right = {0.8660254f, 0, -0.5f};
        // Cosine and sine of 30 degrees keep right and up perpendicular: 0.866 * 0.5 - 0.5 * 0.866
        // = 0.
        camera.up = {0.5f, 0, 0.8660254f};
    }
    return camera;
}

TerrainSceneImage draw_terrain_scene(const TerrainSceneSpec& spec, std::size_t render_threads) {
    const Camera camera = terrain_scene_camera(spec.view, spec.target);
    const ViewportRect viewport{0, 0, camera.viewport_width, camera.viewport_height};
    const std::size_t w = viewport.width, h = viewport.height;
    recording_canvas::RecordingCanvas canvas;
    canvas.set_logical_size({viewport.width, viewport.height});
    SoftwarePresenter presenter;
    RenderContext& render = presenter.render;
    // An empty map keeps variables set in the process from changing the picture.
    render.environment = Environment::from_map({});
    render.render_threads = render_threads;
    BackdropState backdrop;
    TerrainState terrain;

    TerrainSceneImage image;
    reset_render_stats(render);
    prepare_scene_framebuffer(render, w, h);
    render.scene_framebuffer_active = true;
    (void)run_in_render_lane(render, RenderLane::Horizon, [&] {
        return draw_horizon_prepass(presenter, backdrop, canvas, &scene_world(), camera, viewport);
    });
    // Must come before the copy below, or strips still pending would be absent from it.
    settle_pending_strips(render);  // the backdrop is painted
    image.backdrop = render.scene_framebuffer;
    // Cleared between the passes, so finite depth afterwards marks terrain; the scene test counts
    // holes that way.
    reset_frame_depth(render, w * h);
    (void)run_in_render_lane(render, RenderLane::Terrain, [&] {
        return draw_terrain_surface(presenter, terrain, canvas, &scene_world(), nullptr, camera, viewport);
    });
    image.scene = render.scene_framebuffer;
    image.depth = render.frame_depth;
    image.stats = render.stats;
    return image;
}

}  // namespace zorv_client::view3d::testing
