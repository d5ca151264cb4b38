// The reflector gunsight of the forward cockpit view: a ring reticle
// around the point where the guns would hit, faded in and out with the
// cockpit power, and, with the lead assist on, the cue on the chosen
// target. Drawn on the canvas over the uploaded scene.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/view3d/cockpit/lead_assist.hpp"
#include "zorv_client/view3d/cockpit/reticle_cue_log.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/draw_result.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_client::view3d {

// The sight's colour (alpha set per stroke).
inline constexpr canvas::Color gunsight_colour{48, 216, 255, 255};

// The brightness from the cockpit power ticks at the current tick: none
// when neither tick is known; 0 while powering up during ticks 0-33, then
// rising over 18 ticks; after power-off 1 for 34 ticks, then falling.
std::optional<float> gunsight_fade(const state::ClientState& client);

struct ReticlePoints {
    std::pair<std::int32_t, std::int32_t> boresight;
    std::pair<std::int32_t, std::int32_t> centre;  // where the guns would hit: the reticle's centre
};

// The boresight 432 m ahead and the gun pipper from the aircraft's speed,
// turn rates and the tick's small shimmer; the boresight's screen point
// (or the sight's reference point) stands in for one behind the camera.
ReticlePoints reticle_points(const zorv_protocol::AircraftSnapshot& own, std::uint32_t tick, const Camera& camera,
                             const ViewportRect& viewport);

struct GunsightFrame {
    bool lead_assist = false;
    ReticleRangeLimits limits;
    std::uint8_t render_target = 0;  // index of the active render target
};

// The gunsight of one frame. Clears the lead-assist state without an own
// aircraft, without cockpit power and with the lead assist off; keeps it
// while the sight is faded out.
DrawResult draw_gunsight(canvas::Canvas& canvas, const state::ClientState& client, const Camera& camera,
                         const ViewportRect& viewport, const GunsightFrame& frame, LeadAssistState& lead,
                         ReticleCueLog& cue_log);

}  // namespace zorv_client::view3d
