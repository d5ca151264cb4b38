// The cockpit camera's composition over the scene: the frame image of the
// look direction, the glow of a struck point and, looking forward, the
// instruments; the binding of the forward frame image that the gun
// reactions and the calibration aid need; and the gun calibration aid.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/common/canvas.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/view3d/cockpit/cockpit_overlay.hpp"
#include "zorv_client/view3d/cockpit/cockpit_reaction.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/draw_result.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"
#include "zorv_client/view3d/raster/view_env.hpp"

namespace zorv_client::view3d {

// What the cockpit keeps between frames: the window textures of its frame
// images and glows, and whether the gun calibration aid's line has been
// printed (once a run). The frame driver keeps one for the run.
struct CockpitState {
    CockpitTextureCaches textures;
    bool gun_calibration_printed = false;
};

// The forward overlay of the viewed aircraft when it is one of the pinned
// images, with the gun anchors measured on it.
struct CockpitOverlayBinding {
    const zorv_protocol::AircraftSnapshot* aircraft = nullptr;
    std::string profile_id;
    std::string overlay_asset_id;
    std::string hash;
    std::pair<std::int32_t, std::int32_t> left_anchor{248, 279};
    std::pair<std::int32_t, std::int32_t> right_anchor{392, 279};
    std::uint8_t render_target = 4;  // 0-3; 4 none
};

// Only in the cockpit camera looking forward, for a pinned profile whose
// forward overlay is the pinned image.
std::optional<CockpitOverlayBinding> find_cockpit_overlay_binding(const state::ClientState& client,
                                                                  const assets::ClientRenderAssets& assets,
                                                                  std::uint8_t camera_mode, std::uint8_t look_preset,
                                                                  std::uint8_t render_target);

// The viewed aircraft's profile ("aircraft/type_a" without one, then the
// assets' own fallbacks).
const assets::LoadedAircraftProfile* cockpit_profile(const state::ClientState& client,
                                                     const assets::ClientRenderAssets& assets);

// The overlay of a look preset: forward for 6 and above, rear-down for 0,
// left 1, right 2; none for 3 to 5.
const assets::CockpitOverlay* cockpit_overlay_for_preset(const assets::LoadedAircraftProfile& profile,
                                                         std::uint8_t look_preset);

// Where draw_cockpit puts the frame image: the overlay of the look preset
// on the viewport moved by the chosen reaction's shake.
struct CockpitPlacement {
    const assets::CockpitOverlay* overlay = nullptr;
    ViewportRect rect;
    std::optional<ChosenCockpitReaction> reaction;
};
std::optional<CockpitPlacement> place_cockpit(const state::ClientState& client, const assets::ClientRenderAssets& assets,
                                              const ViewportRect& viewport, std::uint8_t look_preset,
                                              std::span<const CockpitReaction> reactions);

// The copy of the frame image that draw_cockpit makes with the same
// arguments (its texture made now when it is not yet), for writing the
// scene under it; none without a frame image, or when its texture cannot
// be made.
std::optional<canvas::TextureCopy> cockpit_cover(CockpitState& cockpit, canvas::Canvas& canvas,
                                                 const state::ClientState& client,
                                                 const assets::ClientRenderAssets& assets, const ViewportRect& viewport,
                                                 std::uint8_t look_preset, std::span<const CockpitReaction> reactions);

// The frame image, the glow of the chosen reaction and, looking forward
// with glyph sheets loaded, the instruments.
DrawResult draw_cockpit(SoftwarePresenter& presenter, CockpitState& cockpit, canvas::Canvas& canvas,
                        const state::ClientState& client, const assets::ClientRenderAssets& assets,
                        const ViewportRect& viewport,
                        std::uint8_t look_preset, std::uint8_t autopilot_mode,
                        std::span<const CockpitReaction> reactions);

// The aid's crosses and lines for both guns when ZORV_POV_GUN_CALIBRATION_DEBUG
// is on, and, once per run, its line.
DrawResult draw_gun_calibration_aid(SoftwarePresenter& presenter, CockpitState& cockpit, canvas::Canvas& canvas,
                                    const CockpitOverlayBinding& binding, const Camera& camera,
                                    const ViewportRect& viewport, const LineSink& sink);

enum class CalibrationSide : std::uint8_t { Left = 0, Right = 1 };

// "pov gun calibration debug profile=... hash=... physical_depths_mm=[(Left,
// 1600.0), (Right, 1600.0)] near_mm=1000 padded_start_mm=1600
// first_step_mm=8333.3" and a line feed.
std::string pov_gun_calibration_profile_line(const CockpitOverlayBinding& binding,
                                             std::span<const std::pair<CalibrationSide, float>> depths);

}  // namespace zorv_client::view3d
