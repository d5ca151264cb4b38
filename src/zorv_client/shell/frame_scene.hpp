// The scene under the HUD in a game frame: the 3D view (through the
// software presenter) or the tactical map. It keeps what both views carry
// from frame to frame and lends it to every frame; the frame loop tells it
// the frame's layout, time step and selected airfield before drawing. On a
// window canvas that queues its calls for the present (a GPU driver's), the
// map's thousands of calls are drawn in memory, on a layer put on the
// window as one picture; elsewhere they go to the window's canvas.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/common/environment.hpp"
#include "zorv_client/hud/frame_composition.hpp"
#include "zorv_client/hud/layout_metrics.hpp"
#include "zorv_client/map/map_view.hpp"
#include "zorv_client/platform/drawn_layer.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"
#include "zorv_client/view3d/frame/world_frame.hpp"

namespace zorv_client {

// Replay control's view of the 3D camera's transition: a fresh start at a
// camera mode.
struct CameraFollow {
    std::optional<view3d::CameraTransitionState>& transition;
    void reset_to_mode(std::uint8_t mode) {
        view3d::CameraTransitionState fresh;
        fresh.from_mode = mode;
        fresh.current_mode = mode;
        transition = fresh;
    }
};

class GameFrameScene final : public hud::FrameScene {
public:
    GameFrameScene(const assets::ClientRenderAssets& assets, map::MapTerrainRenderer map_renderer,
                   const Environment& environment);

    // Before each frame.
    void begin_frame(layout::LayoutContext layout, std::chrono::nanoseconds frame_delta,
                     const zorv_protocol::WorldRuntimeFieldSnapshot* selected_field);

    canvas::Result render_map_world(canvas::Canvas& canvas, const state::ClientState& client,
                                    std::uint8_t map_zoom_level, canvas::Rect viewport) override;
    canvas::Result render_world(canvas::Canvas& canvas, const state::ClientState& client, canvas::Rect viewport,
                                hud::WorldRenderFlags flags) override;

    // Drops every texture the scene holds (after a render-target, window
    // mode or render-device change, and before the canvas goes); the next
    // frame makes them again.
    void release_textures(canvas::Canvas& canvas);
    // When the render target is chosen: sizes the 3D view's frame buffers
    // for the canvas's logical size, so that the first frame drawn at it
    // does not pay for mapping their memory, and makes the cockpit's
    // textures and the canvas's plans for copying them, which the first
    // frames with gunfire would otherwise make.
    void prepare_render_target(canvas::Canvas& canvas);

    // Which view the last frame drew.
    bool drew_world() const { return drew_world_; }
    bool drew_map() const { return drew_map_; }
    // The statistics of the last map frame, with how it reached the window.
    map::MapRenderStats map_stats() const;

    view3d::SoftwarePresenter presenter;
    view3d::WorldViewState world;
    map::TacticalMap map;

private:
    const assets::ClientRenderAssets& assets_;
    layout::LayoutContext layout_;
    std::chrono::nanoseconds frame_delta_{0};
    const zorv_protocol::WorldRuntimeFieldSnapshot* selected_field_ = nullptr;
    bool drew_world_ = false;
    bool drew_map_ = false;
    // The map's layer, whether the last map frame was drawn on it, and
    // how that frame reached the window.
    platform::DrawnLayer map_layer_;
    bool map_in_layer_ = false;
    std::chrono::nanoseconds map_layer_put_{0};
    std::uint32_t map_window_calls_ = 0;
};

}  // namespace zorv_client
