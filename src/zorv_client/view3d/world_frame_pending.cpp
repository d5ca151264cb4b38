/*
 * Supplies bodies for the frame's drawing steps that leave their unnamed arguments untouched and
 * return a default DrawResult. The smoke switch is the exception: it reads the environment it is
 * given, and holds no state between calls.
 */
#include "zorv_client/view3d/world_frame_pending.hpp"

#include "zorv_client/view3d/view_env.hpp"

namespace zorv_client::view3d::pending_passes {

DrawResult draw_asset_world_instances(SoftwarePresenter&, canvas::Canvas&, const state::ClientState&,
                                      const zorv_assets::CanonicalWorld*, const assets::ClientRenderAssets&,
                                      const Camera&, const ViewportRect&) {
    return {};
}

DrawResult draw_ground_grid(SoftwarePresenter&, canvas::Canvas&, const zorv_assets::CanonicalWorld*, const Camera&,
                            const ViewportRect&) {
    return {};
}

DrawResult draw_world_trails(SoftwarePresenter&, canvas::Canvas&, const state::ClientState&,
                             std::span<const SceneAircraftEntry>, const Camera&) {
    return {};
}

bool smoke_render_visible_from_env(const Environment& env) {
    const auto value = env.text("ZORV_SMOKE_RENDER");
    // An unset variable is passed on as nullopt rather than as empty text, which leaves the
    // default to the shared helper.
    return enabled_by_default_env_value(value ? std::optional<std::string_view>(*value) : std::nullopt);
}

DrawResult draw_smoke_puffs(SoftwarePresenter&, canvas::Canvas&, const state::ClientState&,
                            const zorv_assets::CanonicalWorld*, const Camera&) {
    return {};
}

// The reactions vector is taken by mutable reference but nothing is appended, so entries already
// in it stay as they were.
DrawResult draw_local_projectiles(SoftwarePresenter&, canvas::Canvas&, const state::ClientState&,
                                  const assets::ClientRenderAssets&, const Camera&, bool, const CockpitOverlayBinding*,
                                  std::vector<CockpitReaction>&, float, float) {
    return {};
}

}  // namespace zorv_client::view3d::pending_passes
