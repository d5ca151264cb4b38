// Steps of the 3D frame whose drawing is not written yet. The frame driver
// calls each at its place in the frame, with the arguments the finished
// step will take; until then each draws nothing and succeeds. When a step
// is written, its call in world_frame.cpp moves to the real function and
// its stand-in here goes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/common/canvas.hpp"
#include "zorv_client/common/environment.hpp"
#include "zorv_client/state/client_state.hpp"
#include "zorv_client/view3d/camera.hpp"
#include "zorv_client/view3d/cockpit_reaction.hpp"
#include "zorv_client/view3d/cockpit_view.hpp"
#include "zorv_client/view3d/draw_result.hpp"
#include "zorv_client/view3d/scene_aircraft.hpp"
#include "zorv_client/view3d/software_presenter.hpp"
#include "zorv_client/view3d/viewport.hpp"

namespace zorv_assets {
struct CanonicalWorld;
}

namespace zorv_client::view3d::pending_passes {

// Scene passes (each run in its render lane by the driver).

// World lane: airfield structures, hangar impostors, destroyed-hangar outlines.
DrawResult draw_asset_world_instances(SoftwarePresenter& presenter, canvas::Canvas& canvas,
                                      const state::ClientState& client, const zorv_assets::CanonicalWorld* world,
                                      const assets::ClientRenderAssets& assets, const Camera& camera,
                                      const ViewportRect& viewport);
// Debug lane, without a world: the ground grid.
DrawResult draw_ground_grid(SoftwarePresenter& presenter, canvas::Canvas& canvas,
                            const zorv_assets::CanonicalWorld* world, const Camera& camera,
                            const ViewportRect& viewport);
// Trail lane: the aircraft trails of the draw list.
DrawResult draw_world_trails(SoftwarePresenter& presenter, canvas::Canvas& canvas, const state::ClientState& client,
                             std::span<const SceneAircraftEntry> list, const Camera& camera);
// Whether the smoke pass runs (ZORV_SMOKE_RENDER); on by default.
bool smoke_render_visible_from_env(const Environment& env);
// Smoke lane: the smoke puffs and crash plumes.
DrawResult draw_smoke_puffs(SoftwarePresenter& presenter, canvas::Canvas& canvas, const state::ClientState& client,
                            const zorv_assets::CanonicalWorld* world, const Camera& camera);
// Projectile lane: tracers, bombs, impact bursts and decals; appends the
// cockpit reactions of the viewed aircraft's shots.
DrawResult draw_local_projectiles(SoftwarePresenter& presenter, canvas::Canvas& canvas,
                                  const state::ClientState& client, const assets::ClientRenderAssets& assets,
                                  const Camera& camera, bool muzzle_flash, const CockpitOverlayBinding* binding,
                                  std::vector<CockpitReaction>& reactions, float near_margin_mm,
                                  float streak_start_mm);

}  // namespace zorv_client::view3d::pending_passes
