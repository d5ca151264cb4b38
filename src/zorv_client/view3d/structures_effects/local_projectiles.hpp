// The projectile pass, the last scene pass of a frame: bomb scorch marks,
// bombs in flight and their impact bursts, gun tracers with their streaks,
// muzzle flashes and impact sparks. Everything but a bomb with a loaded
// mesh becomes screen points, screen segments and world segments drawn in
// one depth-tested pass. It also records, for the cockpit view, the muzzle
// flashes of the viewed aircraft's own guns.
//
// Mark sizes are pixels of the 640-pixel-wide render target ("units"),
// scaled to the active one; points are squares of the line width.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/common/canvas.hpp"
#include "zorv_client/state/basics/id_maps.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/view3d/cockpit/cockpit_reaction.hpp"
#include "zorv_client/view3d/cockpit/cockpit_view.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/draw_result.hpp"
#include "zorv_client/view3d/structures_effects/effect_pass_state.hpp"

namespace zorv_client::view3d {

// The most bombs drawn as meshes, each through passes of its own, and the
// viewports' worth of screen their boxes may cover, summed: far above the
// few bombs of a bomb run in the air at once, so that a sky full of bombs
// costs a bounded number of passes. The nearest are drawn as meshes, the
// rest as the flat bomb mark drawn without a mesh. A bomb out of sight
// (behind the camera, beside the view) is not drawn and takes no place;
// one partly behind the near plane weighs the part of the view it may
// cover (placed_box_weight, as the aircraft meshes are weighed).
inline constexpr std::size_t bomb_most_meshes = 64;
inline constexpr std::uint32_t bomb_mesh_screens = 4;

// The most gun reactions on the cockpit glass in one frame (each a crack of
// thousands of pixels): the guns' own young rounds give a handful; past it,
// the later rounds of the list give none.
inline constexpr std::size_t cockpit_most_reactions = 16;

// `muzzle_flash`: flashes are drawn (not in the cockpit camera).
// `near_margin_mm` (600 in the cockpit camera, else 25) keeps streaks
// beyond 1000 mm plus it; `streak_start_mm` (400 in the cockpit camera,
// else 0) hides the first stretch of a streak. The binding (or none) is the
// cockpit's forward overlay; the viewed aircraft's young shots append a
// reaction to `reactions` when it has a render target.
DrawResult draw_local_projectiles(SoftwarePresenter& presenter, EffectPassState& effects, canvas::Canvas& canvas,
                                  const state::ClientState& client, const assets::ClientRenderAssets& assets,
                                  const Camera& camera, bool muzzle_flash, const CockpitOverlayBinding* binding,
                                  std::vector<CockpitReaction>& reactions, float near_margin_mm,
                                  float streak_start_mm);

// The pieces of the pass.

// Colours, RGBA bytes (0xAABBGGRR).
inline constexpr std::uint32_t scorch_inner_rgb = 0x001C232Au;  // 42, 35, 28
inline constexpr std::uint32_t scorch_rim_rgb = 0x00344E69u;    // 105, 78, 52
inline constexpr std::uint32_t burst_core_colour = 0xFF76E2FFu;
inline constexpr std::uint32_t burst_spoke_colour = 0xFF54ACF4u;
inline constexpr std::uint32_t bomb_body_colour = 0xFF4C4844u;
inline constexpr std::uint32_t tracer_streak_colour = 0x1AE4FAFFu;
inline constexpr std::uint32_t tracer_head_rgb = 0x00E4FAFFu;
inline constexpr std::uint32_t muzzle_flash_colour = 0xFFF5FEFFu;
inline constexpr std::uint32_t spark_surface_colour = 0xFF7D9EC3u;
inline constexpr std::uint32_t spark_aircraft_colour = 0xFF55FFFFu;

struct ProjectileFrame {
    const Camera& camera;
    std::uint8_t render_target = 0;
    bool muzzle_flash = true;
    float near_margin_mm = 25.0f;
    float streak_start_mm = 0.0f;
    // The screen length within the view, in pixels, the streaks still to
    // be pushed may have in all: a streak whose length in view is longer
    // than what is left is not drawn, nor its head; one drawn takes that
    // length. None: no limit.
    float* streak_pixels_left = nullptr;
};

// The summed length of the tracer streaks of one frame within the view, in
// the viewport's width and height added: the demo's dogfight draws a tenth
// of one at most, a furball of a few dozen aircraft some dozen times that;
// thousands of rounds passing by the camera cost no more than this many
// pixels of streak. A streak weighs only its part in view (the line drawn
// along it is cut to the view). Past it, the later tracers of the list (the
// list runs oldest first) are not drawn.
inline constexpr std::uint32_t tracer_streak_screens = 8;

// The intensity of a scorch mark of this age: (120 - age) * 5 / 4, 0 from
// age 120.
std::uint32_t bomb_scorch_intensity(std::uint8_t age_steps);
void push_bomb_impact_decal(ProjectileGeometry& out, const ProjectileFrame& frame,
                            const state::BombImpactDecal& decal);

// Whether the pass draws a projectile: unowned, the player's own, or owned
// by a listed aircraft presented within 1 km of the camera. The verdict
// depends on the owner alone, so one filter serves a frame's projectiles:
// it finds the player's id once and keeps each remote owner's verdict for
// that owner's other rounds (a burst is many rounds of a few owners). It
// reads the projectiles' owner strings, which must outlive it.
class LocalProjectileFilter {
public:
    LocalProjectileFilter(const state::ClientState& client, const Camera& camera);
    bool drawn(const state::LocalProjectile& projectile);

private:
    bool remote_owner_is_near(std::string_view owner) const;

    const state::ClientState& client_;
    const Camera& camera_;
    const std::string* mine_;
    state::IdMemo<bool> verdicts_;
};

// Marks in the pass state how each falling bomb the filter lets through is
// drawn: the nearest in sight as meshes, within the limits above, the
// others in sight as the flat mark; those out of sight not at all.
void choose_bomb_meshes(EffectPassState& effects, const state::ClientState& client, LocalProjectileFilter& filter,
                        const Camera& camera, const assets::LoadedMesh& mesh);

// A bomb's burst (after a surface impact, while it lingers) or its body
// drawn as a small cross (without a bomb mesh, or past the meshes' limits).
void push_bomb(ProjectileGeometry& out, const ProjectileFrame& frame, const state::LocalProjectile& projectile);

// A gun round in flight (flash and streak) or its sparks while it lingers
// after an impact.
void push_gun_round(ProjectileGeometry& out, const ProjectileFrame& frame, const state::LocalProjectile& projectile);

// Where the reactions of the binding's left or right gun sit: the gun's
// anchor on the 640 x 480 frame image scaled to the binding's render
// target, from the viewport's corner (x, y).
std::pair<std::int32_t, std::int32_t> cockpit_gun_on_screen(const CockpitOverlayBinding& binding, bool right_gun,
                                                             std::int32_t viewport_x, std::int32_t viewport_y);

// The reaction of a young shot of the viewed aircraft (the binding's), or
// none.
std::optional<CockpitReaction> projectile_cockpit_reaction(const state::LocalProjectile& projectile,
                                                           const CockpitOverlayBinding& binding,
                                                           const Camera& camera);

// The framebuffer pass of the three lists (emptied afterwards).
DrawResult draw_projectile_geometry(SoftwarePresenter& presenter, canvas::Canvas& canvas, const Camera& camera,
                                    ProjectileGeometry& geometry);

}  // namespace zorv_client::view3d
