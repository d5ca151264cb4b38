// The cockpit view overlays: the canopy frame, the coaming and instrument
// panel with its dials, the engine cowling and the two gun barrels seen from
// the pilot's seat, drawn over the 640 x 480 cockpit space. Each view is
// written twice: as a 640 x 480 RGBA PNG with smoothed edges (what the
// client draws) and as a quarter-size 8-bit palette BMP of the same art
// (the overlay asset's declared bitmap).
#pragma once

#include <cstdint>
#include <vector>

namespace bundle_generator {

enum class OverlayView { Forward, Left, Right, RearDown };

// The muzzles of the forward view's gun barrels, in the 640 x 480 cockpit
// space (the renderer's muzzle-flash anchors).
inline constexpr int overlay_left_gun_x = 248;
inline constexpr int overlay_right_gun_x = 392;
inline constexpr int overlay_gun_muzzle_y = 279;

// `type` 0, 1, 2 for aircraft type_a, type_b, type_c (their own colours).
std::vector<std::uint8_t> overlay_png(OverlayView view, int type);
std::vector<std::uint8_t> overlay_bmp(OverlayView view, int type);

}  // namespace bundle_generator
