// Where terrain lies against the flat horizon (the screen line along which
// view rays are horizontal), and the colour distant terrain fades toward:
// the backdrop's ground colour below the horizon, the pale horizon haze
// above it. Colours are RGBA bytes with red in the low byte.
#pragma once

#include <array>
#include <cstdint>

#include "zorv_client/view3d/backdrop/ground_fill.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"

namespace zorv_client::view3d {

struct RenderStats;

inline constexpr std::uint32_t terrain_far_ground_rgba = 0xFF577351u;  // red 81, green 115, blue 87
inline constexpr std::uint32_t terrain_far_haze_rgba = 0xFFE6CCBCu;    // red 188, green 204, blue 230

// `base` blended by `fraction` (clamped to 0..1) toward the far colour at
// world point p: the ground colour nearer than the near plane; otherwise
// the backdrop ground colour at p's screen position, turning into the haze
// over 32 pixels centred on the flat horizon.
std::uint32_t terrain_far_fade_color_for_point(const Camera& camera, Vec3 p, std::uint32_t base, float fraction,
                                               const GroundFillSettings& ground);

// What the far fade reads of the camera's horizon, the same for a whole
// frame: its plane, and the length of the plane's slope (the pixels per unit
// of ray height).
struct FarFadeHorizon {
    HorizonPlane plane;
    float slope_length = 0;
    static FarFadeHorizon of(const Camera& camera);
};
// The same with the camera's horizon worked out beforehand.
std::uint32_t terrain_far_fade_color_for_point(const Camera& camera, const FarFadeHorizon& horizon, Vec3 p,
                                               std::uint32_t base, float fraction, const GroundFillSettings& ground);
// The far colour itself (what `base` is blended toward) at the point c,
// already in camera space (c = to_camera_space(p)).
std::uint32_t terrain_far_fade_target(const Camera& camera, const FarFadeHorizon& horizon, Vec3 c,
                                      const GroundFillSettings& ground);
// The same for a point at least 1000 mm deep whose whole-pixel projection
// (whole_pixel_projection) is known.
std::uint32_t terrain_far_fade_target_at(const FarFadeHorizon& horizon, ScreenPoint2 whole_pixel_screen,
                                         const GroundFillSettings& ground);

// All three vertices at least 1000 mm in front of the camera, some on the
// sky side of the flat horizon and some not.
bool terrain_triangle_crosses_flat_horizon(const Camera& camera, const std::array<Vec3, 3>& triangle);
// Some vertex at least 1000 mm in front of the camera on the sky side.
bool terrain_triangle_touches_flat_horizon_sky(const Camera& camera, const std::array<Vec3, 3>& triangle);

// Counts the triangle's horizon class for bands 0 to 3 (bands 4 and 5
// count nothing).
void record_terrain_triangle_horizon_class(RenderStats& stats, std::uint8_t band, bool crosses, bool touches_sky);

}  // namespace zorv_client::view3d
