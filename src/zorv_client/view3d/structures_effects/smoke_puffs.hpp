// The smoke pass: every smoke puff of the client state in front of the
// camera becomes a dithered screen diamond in its grey (or the world
// palette's shade), drawn farthest first with the soft depth test.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/common/environment.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"
#include "zorv_client/view3d/structures_effects/effect_pass_state.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/draw_result.hpp"
#include "zorv_client/view3d/raster/screen_geometry.hpp"

namespace zorv_assets {
struct CanonicalWorld;
}

namespace zorv_client::view3d {

// ZORV_SMOKE_RENDER, read on every call: on unless its trimmed value is
// "0", "no", "NO", "off", "OFF", "false" or "FALSE".
bool smoke_render_visible_from_env(const Environment& env);

DrawResult draw_smoke_puffs(SoftwarePresenter& presenter, EffectPassState& effects, canvas::Canvas& canvas,
                            const state::ClientState& client, const zorv_assets::CanonicalWorld* world,
                            const Camera& camera);

// The pieces of the pass.

// The opaque colour (RGBA bytes) of a puff's shade: the world palette's
// entry when the palette has it, else the built-in greys of shades 16 to 31,
// else grey 128.
std::uint32_t smoke_puff_colour(std::uint8_t palette_index, const zorv_assets::CanonicalWorld* world);

// The smallest radius in pixels at render target `index` (1, 2, 2, 3).
std::int32_t smallest_smoke_radius(std::uint8_t index);

// The puff on the screen (its width and height are the radii), or none
// nearer than 1000 mm.
std::optional<ScreenSmokePuff> project_smoke_puff(const Camera& camera, const state::SmokePuff& puff,
                                                  const zorv_assets::CanonicalWorld* world, std::uint8_t target);

// The drawing order: depth by the total order of IEEE floats, largest
// first; stable. `buffer` is scratch for long lists.
bool smoke_puff_drawn_before(const ScreenSmokePuff& a, const ScreenSmokePuff& b);
void sort_smoke_puffs(std::vector<ScreenSmokePuff>& puffs, std::vector<ScreenSmokePuff>& buffer);

// The viewports' worth of screen the puffs of one frame may cover, summed
// over the boxes around their ellipses: well above what a crash plume the
// camera passes through shows (ten at most in the demo sortie), so that
// the capacity's puffs at the camera cost a bounded number of pixels.
// The nearest are drawn, the farther past the limit are not.
inline constexpr std::uint32_t smoke_puff_screens = 24;

// The pixels of the viewport the box around a puff's ellipse covers.
std::uint64_t smoke_puff_screen_pixels(const ScreenSmokePuff& puff, const ViewportRect& viewport);
// Drops from the far end of the sorted list the puffs beyond the limit, the
// nearest always kept; the order of the rest is kept.
void keep_nearest_smoke_puffs(std::vector<ScreenSmokePuff>& puffs, const ViewportRect& viewport);

// The framebuffer pass of the puffs, in list order (the list is emptied).
DrawResult draw_smoke_puff_pass(SoftwarePresenter& presenter, canvas::Canvas& canvas, const ViewportRect& viewport,
                                std::vector<ScreenSmokePuff>& puffs);

}  // namespace zorv_client::view3d
