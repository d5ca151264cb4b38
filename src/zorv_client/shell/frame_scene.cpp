#include "zorv_client/shell/frame_scene.hpp"

#include "zorv_client/common/render_target.hpp"
#include "zorv_client/view3d/context/render_context.hpp"

namespace zorv_client {

GameFrameScene::GameFrameScene(const assets::ClientRenderAssets& assets, map::MapTerrainRenderer map_renderer,
                               const Environment& environment)
    : map(map_renderer), assets_(assets) {
    presenter.render.environment = environment;
}

void GameFrameScene::begin_frame(layout::LayoutContext layout, std::chrono::nanoseconds frame_delta,
                                 const zorv_protocol::WorldRuntimeFieldSnapshot* selected_field) {
    layout_ = layout;
    frame_delta_ = frame_delta;
    selected_field_ = selected_field;
    drew_world_ = false;
    drew_map_ = false;
}

canvas::Result GameFrameScene::render_map_world(canvas::Canvas& canvas, const state::ClientState& client,
                                                std::uint8_t map_zoom_level, canvas::Rect viewport) {
    drew_map_ = true;
    view3d::RenderWorkersRunner rows(view3d::render_workers(presenter.render));
    return map.render(canvas, layout_, client, assets_, selected_field_, map_zoom_level, viewport, &rows);
}

canvas::Result GameFrameScene::render_world(canvas::Canvas& canvas, const state::ClientState& client,
                                            canvas::Rect viewport, hud::WorldRenderFlags flags) {
    drew_world_ = true;
    const view3d::ViewportRect rect{viewport.x, viewport.y, static_cast<std::uint32_t>(std::max(viewport.w, 0)),
                                    static_cast<std::uint32_t>(std::max(viewport.h, 0))};
    return view3d::render_world(presenter, canvas, layout_, client, assets_, rect, flags, world, frame_delta_);
}

void GameFrameScene::prepare_render_target(canvas::Canvas& canvas) {
    const canvas::Size size = canvas.logical_size();
    view3d::reserve_frame_buffers(presenter.render, size.width, size.height);
    // The target of that size (anything else counts as the first).
    std::uint8_t index = 0;
    for (std::uint8_t i = 0; i < render_target::RenderTarget::count; ++i) {
        const auto target = render_target::RenderTarget::from_index(i);
        if (target.logical_width() == size.width && target.logical_height() == size.height) index = i;
    }
    const view3d::ViewportRect viewport{0, 0, size.width, size.height};
    // A failure here leaves the work to the frame that needs it.
    (void)view3d::prepare_world_view(world, presenter, canvas, assets_, viewport, index);
}

void GameFrameScene::release_textures(canvas::Canvas& canvas) {
    presenter.release_textures(canvas);
    world.release_textures(canvas);
    map.invalidate(canvas);
}

}  // namespace zorv_client
