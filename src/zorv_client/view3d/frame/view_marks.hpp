// 2D marks of the 3D view over the uploaded scene: the callsign plates
// above other aircraft and the red flash along the viewport's edges after
// the player's aircraft is struck.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/common/canvas.hpp"
#include "zorv_client/state/client_state.hpp"
#include "zorv_client/view3d/aircraft/scene_aircraft.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/draw_result.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_assets {
struct CanonicalWorld;
}

namespace zorv_client::view3d {

// The plate's text: the pilot's trimmed callsign with a-z upper-cased;
// none without a member or for a blank callsign.
std::optional<std::string> nameplate_text(const state::ClientState& client,
                                          const zorv_protocol::AircraftSnapshot& aircraft);

struct NameplateBox {
    std::int32_t min_x = 0, max_x = 0, min_y = 0;
    friend bool operator==(const NameplateBox&, const NameplateBox&) = default;
};

// The screen box (minimum x, maximum x, minimum y) of the aircraft's near
// (else mid) mesh points, or of the built-in outline's points; none when
// no point lies beyond the near plane.
std::optional<NameplateBox> nameplate_box(const assets::ClientRenderAssets& assets,
                                          const zorv_protocol::AircraftSnapshot& aircraft, const Camera& camera);

// Plates for every listed aircraft but the player's own, within the world's
// contact label distance (360 m without a world), farthest first.
DrawResult draw_nameplates(canvas::Canvas& canvas, const state::ClientState& client,
                           const assets::ClientRenderAssets& assets, const zorv_assets::CanonicalWorld* world,
                           const Camera& camera, const ViewportRect& viewport, std::span<const SceneAircraftEntry> list,
                           std::uint8_t render_target);

// The alpha of the flash for the client's damage flash counter (0: none).
std::uint8_t hit_flash_alpha(std::uint32_t counter);

// Four red bars, 18 pixels thick, along the viewport's edges.
DrawResult draw_hit_flash(canvas::Canvas& canvas, const ViewportRect& viewport, std::uint32_t counter);

}  // namespace zorv_client::view3d
