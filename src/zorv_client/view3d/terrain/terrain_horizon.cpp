/*
 * Works out the colour that distant terrain fades toward and tells on which side of the flat
 * horizon a triangle's vertices lie. The colour functions form a chain: a world point is taken to
 * camera space, then to a whole-pixel screen position, where the horizon plane's value mixes the
 * backdrop's ground colour with the haze. A caller may enter at the step that matches what it
 * already knows, and can reuse one FarFadeHorizon for as long as the camera stays the same. The
 * triangle tests derive the plane from the camera on each call.
 */
#include "zorv_client/view3d/terrain/terrain_horizon.hpp"

#include <algorithm>
#include <cmath>

#include "zorv_client/view3d/backdrop/horizon_plane.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/projected_triangle.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"
#include "zorv_client/view3d/terrain/terrain_cell.hpp"

namespace zorv_client::view3d {

FarFadeHorizon FarFadeHorizon::of(const Camera& camera) {
    const HorizonPlane plane = HorizonPlane::from_camera(camera);
    return {plane, std::hypot(plane.slope_x, plane.slope_y)};
}

std::uint32_t terrain_far_fade_color_for_point(const Camera& camera, Vec3 p, std::uint32_t base, float fraction,
                                               const GroundFillSettings& ground) {
    return terrain_far_fade_color_for_point(camera, FarFadeHorizon::of(camera), p, base, fraction, ground);
}

std::uint32_t terrain_far_fade_color_for_point(const Camera& camera, const FarFadeHorizon& horizon, Vec3 p,
                                               std::uint32_t base, float fraction, const GroundFillSettings& ground) {
    const std::uint32_t target = terrain_far_fade_target(camera, horizon, camera.to_camera_space(p), ground);
    return lerp_channels(base, target, std::clamp(fraction, 0.0f, 1.0f));
}

std::uint32_t terrain_far_fade_target(const Camera& camera, const FarFadeHorizon& horizon, Vec3 c,
                                      const GroundFillSettings& ground) {
    // The negated comparison also catches a NaN depth, which then takes the plain ground colour
    // and never reaches the projection.
    if (!(c.z >= near_plane_mm)) return terrain_far_ground_rgba;
    return terrain_far_fade_target_at(horizon, whole_pixel_projection(camera, c), ground);
}

std::uint32_t terrain_far_fade_target_at(const FarFadeHorizon& horizon, ScreenPoint2 whole_pixel_screen,
                                         const GroundFillSettings& ground) {
    // Rounding a whole number again leaves it as it is.
    const std::int32_t sx = screen_coordinate(whole_pixel_screen.x);
    const std::int32_t sy = screen_coordinate(whole_pixel_screen.y);
    const HorizonPlane& plane = horizon.plane;
    const float r = plane.value_at(static_cast<float>(sx), static_cast<float>(sy));
    const float g = horizon.slope_length;
    float s;
    // With almost no slope the plane has nearly one value over the whole screen and dividing by g
    // would be meaningless, so the sign of r alone picks full haze or full ground.
    if (!(g > f32_epsilon)) {
        s = r > 0.0f ? 1.0f : 0.0f;
    } else {
        // r / g is the signed distance from the horizon in pixels, positive on the sky side. The
        // range -16 to +16 maps to 0 to 1: 8 pixels above gives (8 + 16) * 0.03125 = 0.75 before
        // smoothing.
        s = smoothstep01(std::clamp((r / g + 16.0f) * 0.03125f, 0.0f, 1.0f));
    }
    return lerp_channels(horizon_ground_fill_color(plane, sy, sx, sx, ground), terrain_far_haze_rgba, s);
}

bool terrain_triangle_crosses_flat_horizon(const Camera& camera, const std::array<Vec3, 3>& triangle) {
    const HorizonPlane plane = HorizonPlane::from_camera(camera);
    int above = 0;
    for (const Vec3& v : triangle) {
        auto screen = camera.project(v);
        // A single vertex without a projection rules out a crossing, whereas the sky test below
        // merely passes over such a vertex.
        if (!screen) return false;
        above += plane.value_at(screen->x, screen->y) > 0.0f ? 1 : 0;
    }
    return above > 0 && above < 3;
}

bool terrain_triangle_touches_flat_horizon_sky(const Camera& camera, const std::array<Vec3, 3>& triangle) {
    const HorizonPlane plane = HorizonPlane::from_camera(camera);
    for (const Vec3& v : triangle) {
        auto screen = camera.project(v);
        if (screen && plane.value_at(screen->x, screen->y) > 0.0f) return true;
    }
    return false;
}

void record_terrain_triangle_horizon_class(RenderStats& stats, std::uint8_t band, bool crosses, bool touches_sky) {
    std::uint32_t* cross = nullptr;
    std::uint32_t* sky = nullptr;
    switch (band) {
        case 0: cross = &stats.horizon_cross_solid_tris, sky = &stats.sky_side_solid_tris; break;
        case 1: cross = &stats.horizon_cross_guard_tris, sky = &stats.sky_side_guard_tris; break;
        case 2: cross = &stats.horizon_cross_boundary_tris, sky = &stats.sky_side_boundary_tris; break;
        case 3: cross = &stats.horizon_cross_far_lod_tris, sky = &stats.sky_side_far_lod_tris; break;
        default: return;
    }
    if (crosses) *cross = saturating_add(*cross, 1);
    if (touches_sky) *sky = saturating_add(*sky, 1);
}

}  // namespace zorv_client::view3d
