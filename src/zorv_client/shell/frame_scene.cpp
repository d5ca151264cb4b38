/*
 * Draws the map or the 3D world from what begin_frame left in the scene: the layout, the time step
 * and the selected airfield. begin_frame also clears the marks that tell which view was drawn, so
 * it has to run before either render call. A map frame goes straight to the window's canvas or
 * through a layer in memory, and its put time and window call count are merged into the map's own
 * statistics when asked for. Textures belong to a canvas, so release_textures needs that canvas
 * while it still exists.
 */
#include "zorv_client/shell/frame_scene.hpp"

#include <algorithm>
#include <cstdint>

#include "zorv_client/common/counted_canvas.hpp"
#include "zorv_client/common/render_target.hpp"
#include "zorv_client/view3d/context/render_context.hpp"

namespace zorv_client {

// The asset reference is kept, not copied, so the assets must outlive the scene.
GameFrameScene::GameFrameScene(const assets::ClientRenderAssets& assets, map::MapTerrainRenderer map_renderer,
                               const Environment& environment)
    : map(map_renderer), assets_(assets) {
    presenter.render.environment = environment;
}

void GameFrameScene::begin_frame(layout::LayoutContext layout, std::chrono::nanoseconds frame_delta,
                                 const zorv_protocol::WorldRuntimeFieldSnapshot* selected_field) {
    layout_ = layout;
    frame_delta_ = frame_delta;
    // Only the pointer is kept: the airfield snapshot must stay valid until the frame is drawn.
    selected_field_ = selected_field;
    drew_world_ = false;
    drew_map_ = false;
}

canvas::Result GameFrameScene::render_map_world(canvas::Canvas& canvas, const state::ClientState& client,
                                                std::uint8_t map_zoom_level, canvas::Rect viewport) {
    drew_map_ = true;
    map_layer_put_ = std::chrono::nanoseconds{0};
    view3d::RenderWorkersRunner rows(view3d::render_workers(presenter.render));
    // Counts what reaches the window. Drawing on the layer goes around this wrapper, so a layered
    // frame counts just the calls of the put.
    canvas::CountedCanvas window(canvas);
    // The layer is as large as the viewport and starts at 0,0, and the map draws on it with the
    // same viewport, so only a viewport at the origin fits. The size test keeps zero and negative
    // sides from the unsigned casts below.
    const bool layered = canvas.wants_drawn_layers() && viewport.x == 0 && viewport.y == 0 && viewport.w > 0 &&
                         viewport.h > 0;
    canvas::Canvas* target = &window;
    if (layered) {
        auto layer =
            map_layer_.canvas({static_cast<std::uint32_t>(viewport.w), static_cast<std::uint32_t>(viewport.h)}, canvas);
        if (!layer) return std::unexpected(layer.error());
        target = *layer;
    }
    // The terrain picture's texture, if any, belongs to the canvas it was
    // drawn on: a change of canvas drops it there.
    if (layered != map_in_layer_) {
        if (!map_in_layer_) map.invalidate(window);
        map_in_layer_ = layered;
    }
    auto drawn = map.render(*target, layout_, client, assets_, selected_field_, map_zoom_level, viewport, &rows);
    // A map that failed to draw is not put, and the caller gets its error; otherwise the result of
    // the put counts.
    if (drawn && layered) {
        const auto put_start = std::chrono::steady_clock::now();
        drawn = map_layer_.put(window, viewport);
        map_layer_put_ = std::chrono::steady_clock::now() - put_start;
    }
    map_window_calls_ = static_cast<std::uint32_t>(std::min<std::size_t>(window.calls(), UINT32_MAX));
    return drawn;
}

map::MapRenderStats GameFrameScene::map_stats() const {
    map::MapRenderStats stats = map.last_stats();
    stats.layer_put = map_layer_put_;
    stats.window_calls = map_window_calls_;
    return stats;
}

canvas::Result GameFrameScene::render_world(canvas::Canvas& canvas, const state::ClientState& client,
                                            canvas::Rect viewport, hud::WorldRenderFlags flags) {
    drew_world_ = true;
    // A negative side becomes 0 here; cast directly, -1 would turn into 4294967295.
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
    map_layer_.release(canvas);
    // The map's next frame starts afresh on whichever canvas it chooses.
    map_in_layer_ = false;
}

}  // namespace zorv_client
