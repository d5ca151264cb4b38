// A diagnostic for checking that the own aircraft sits on the ground where
// the ground is drawn: every N frames with ZORV_GROUND_VISUAL_DIAG on, one
// summary line and seven probe lines per own-aircraft record on standard
// error, comparing the height the physics uses with the height drawn (the
// world's height times the visual height scale), on screen and in the
// depth buffer.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "zorv_client/view3d/context/render_context.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"
#include "zorv_client/view3d/terrain/terrain_state.hpp"

namespace zorv_assets {
struct CanonicalWorld;
}
namespace zorv_protocol {
struct AircraftSnapshot;
}
namespace zorv_client::state {
class ClientState;
}

namespace zorv_client::view3d {

// The interval from ZORV_GROUND_VISUAL_DIAG_FRAME_MOD's text: a whole
// number from 1 (optional leading "+", no blanks), else 15.
std::uint64_t ground_visual_diag_interval(std::optional<std::string_view> text);

// Writes the eight lines of one aircraft record to `sink`. `kind` is "raw"
// or "presented"; `world` is the world the scene passes draw, if any.
void log_aircraft_ground_visual_diag(const LineSink& sink, std::uint64_t frame, std::string_view kind,
                                     bool same_as_raw, const state::ClientState& state, std::string_view world_id,
                                     const zorv_protocol::AircraftSnapshot& aircraft, float visual_height_scale,
                                     const zorv_assets::CanonicalWorld* world, const Camera& camera,
                                     const ViewportRect& viewport, std::span<const float> depth);

// The frame driver's step right after the terrain pass: with the switch on,
// counts the frame and, on every N-th, logs the authoritative and the
// presented own aircraft.
void run_ground_visual_diag(RenderContext& render, TerrainState& terrain, const state::ClientState& state,
                            const zorv_assets::CanonicalWorld* world, const Camera& camera,
                            const ViewportRect& viewport);

}  // namespace zorv_client::view3d
