// 2D marks of the 3D view over the uploaded scene: the callsign plates
// above other aircraft and the red flash along the viewport's edges after
// the player's aircraft is struck.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/common/canvas.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/view3d/aircraft/scene_aircraft.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/draw_result.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_assets {
struct CanonicalWorld;
}

namespace zorv_client::view3d {

// The aircraft tried for a plate in a frame: the nearest 128 of those with
// a callsign within the label distance. A real session has up to 64
// aircraft; a plate costs the projection of its mesh's points and three
// drawn texts (up to 64 characters each, about 12 filled rectangles a
// character), so the layer stays under 300,000 small fills however many
// aircraft the server gathers in front of the camera. Farther ones past
// the bound get no plate.
inline constexpr std::size_t max_nameplates = 128;
// A plate shows at most the first 64 characters of a callsign (white
// space at its ends trimmed after the cut): about 55 fit across the view
// at every render target, and callsigns are a few tens of characters. A
// longer one shows its start, centred, where the whole one would have run
// further off both edges.
inline constexpr std::size_t max_nameplate_characters = 64;

// The plate's text: the pilot's trimmed callsign with a-z upper-cased,
// cut to `max_nameplate_characters`; none without a member or for a blank
// callsign.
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

// Plates for the listed aircraft but the player's own, within the world's
// contact label distance (360 m without a world), farthest first; at most
// `max_nameplates` of the nearest are tried. The list is farthest first.
DrawResult draw_nameplates(canvas::Canvas& canvas, const state::ClientState& client,
                           const assets::ClientRenderAssets& assets, const zorv_assets::CanonicalWorld* world,
                           const Camera& camera, const ViewportRect& viewport, std::span<const SceneAircraftEntry> list,
                           std::uint8_t render_target);

// The alpha of the flash for the client's damage flash counter (0: none).
std::uint8_t hit_flash_alpha(std::uint32_t counter);

// Four red bars, 18 pixels thick, along the viewport's edges.
DrawResult draw_hit_flash(canvas::Canvas& canvas, const ViewportRect& viewport, std::uint32_t counter);

}  // namespace zorv_client::view3d
