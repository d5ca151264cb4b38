// One frame of the 3D view: the camera, the aircraft draw list, the scene
// passes in their fixed order (each in its render lane), the single upload
// of the scene layer, the 2D marks over it (glass cracks, nameplates,
// gunsight, hit flash, cockpit, legend) and the closing diagnostic lines.
//
// Scene passes, in order: horizon prepass; depth reset; terrain; ground
// visual diagnostic; ground shadows; world structures; ground grid (only
// without a world); trails (ZORV_WORLD_TRAILS); aircraft; aircraft edge
// blend; smoke (unless ZORV_SMOKE_RENDER is off); cockpit debug marker
// (ZORV_POV_CAMERA_DEBUG); local projectiles; scene upload.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/common/canvas.hpp"
#include "zorv_client/hud/frame_composition.hpp"
#include "zorv_client/hud/layout_metrics.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/view3d/aircraft/aircraft_pass_state.hpp"
#include "zorv_client/view3d/aircraft/scene_aircraft.hpp"
#include "zorv_client/view3d/backdrop/backdrop_rows.hpp"
#include "zorv_client/view3d/cockpit/cockpit_reaction.hpp"
#include "zorv_client/view3d/cockpit/cockpit_view.hpp"
#include "zorv_client/view3d/cockpit/lead_assist.hpp"
#include "zorv_client/view3d/cockpit/reticle_cue_log.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"
#include "zorv_client/view3d/frame/world_frame_camera.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/draw_result.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"
#include "zorv_client/view3d/structures_effects/effect_pass_state.hpp"
#include "zorv_client/view3d/terrain/terrain_state.hpp"

namespace zorv_client::view3d {

// Byte 0 legend shown, 1 nameplates, 2 lead assist, 3 camera mode, 4 the
// autopilot mode byte, 5 look preset; built by the frame composition.
using WorldRenderFlags = hud::WorldRenderFlags;

inline constexpr std::string_view world_legend_hint = "TAB MAP  V CAM  J/L/K/U HOME/END LOOK";

// What the frame loop keeps for the 3D view for the whole run and lends to
// every frame.
struct WorldViewState {
    // The camera's move between modes; none: every frame takes the target
    // pose as it is, without ground clearance.
    std::optional<CameraTransitionState> camera_transition = CameraTransitionState{};
    LeadAssistState lead_assist;
    ReticleCueLog reticle_cue_log;
    // The frame's lists; their storage is kept between frames.
    std::vector<SceneAircraftEntry> aircraft_list;
    state::AircraftSides aircraft_sides;
    std::vector<CockpitReaction> cockpit_reactions;
    // What each pass keeps between frames.
    BackdropState backdrop;
    TerrainState terrain;
    AircraftPassState aircraft;
    EffectPassState effects;
    CockpitState cockpit;

    // Drops the window textures the passes hold (after a change of render
    // target or window mode, or before the canvas goes); the next use
    // creates them again.
    void release_textures(canvas::Canvas& canvas) { cockpit.textures.release(canvas); }
};

// What the frame drew with, for the frame's callers and tests.
struct WorldFrameSetup {
    WorldChoice world;
    Camera camera;
    bool pov_camera_debug = false;
};

// The camera of the frame: the world choice, the target pose of the camera
// mode, its transition and ground clearance, then ZORV_DEBUG_CAMERA.
WorldFrameSetup prepare_world_frame(const RenderContext& render, const state::ClientState& client,
                                    const assets::ClientRenderAssets& assets, const ViewportRect& viewport,
                                    const WorldRenderFlags& flags, CameraTransitionState* transition,
                                    std::chrono::nanoseconds frame_delta);

// Makes ahead, when a render target is chosen, what the first frames at
// it would otherwise make at the moment of an action: the scene's texture
// (for a canvas that cannot take the scene in place), the textures of
// every aircraft profile's cockpit frame images and of the glows around
// the guns of the pinned forward images, and the canvas's plans for
// copying each over `viewport` (`render_target` its index, 0 to 3). Each
// copy is drawn once onto the canvas (the glows with alpha 0, adding
// nothing), which the next frame covers.
DrawResult prepare_world_view(WorldViewState& view, SoftwarePresenter& presenter, canvas::Canvas& canvas,
                              const assets::ClientRenderAssets& assets, const ViewportRect& viewport,
                              std::uint8_t render_target);

// Draws one frame of the 3D view into `viewport` of the canvas, every pixel
// of it opaque (the canvas needs no clear under it). The first failing step
// ends the frame and its error text is returned; the upload, 2D marks and
// diagnostics of a failed frame are not drawn.
// `frame_delta` is the duration of the previous frame.
DrawResult render_world(SoftwarePresenter& presenter, canvas::Canvas& canvas, const layout::LayoutContext& layout,
                        const state::ClientState& client, const assets::ClientRenderAssets& assets,
                        const ViewportRect& viewport, const WorldRenderFlags& flags, WorldViewState& view,
                        std::chrono::nanoseconds frame_delta);

}  // namespace zorv_client::view3d
