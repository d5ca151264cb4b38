// The trail pass: the recent positions of every aircraft of the frame's
// draw list joined into translucent lines in the aircraft's tint, drawn
// with the soft depth test. Shown only while ZORV_WORLD_TRAILS asks for it
// (the frame driver decides).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/view3d/aircraft/scene_aircraft.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"
#include "zorv_client/view3d/structures_effects/effect_pass_state.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/draw_result.hpp"
#include "zorv_client/view3d/raster/world_segment.hpp"

namespace zorv_client::view3d {

inline constexpr std::uint32_t trail_alpha = 110;

DrawResult draw_world_trails(SoftwarePresenter& presenter, EffectPassState& effects, canvas::Canvas& canvas,
                             const state::ClientState& client, std::span<const SceneAircraftEntry> list,
                             const Camera& camera);

// One segment per pair of consecutive trail positions, oldest first, in
// the entry's tint at the trail alpha (appended to `segments`).
void push_world_trail_segments(std::vector<WorldSegment>& segments, const state::ClientState& client,
                               std::span<const SceneAircraftEntry> list);

}  // namespace zorv_client::view3d
