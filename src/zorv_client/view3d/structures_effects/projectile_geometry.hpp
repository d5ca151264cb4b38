// Where a projectile is drawn, and the small figures the effect passes
// derive from it: the four presentation points of a tracer or bomb, the
// shot hash that picks a tracer's head alpha and flash size, and the sizes
// of effect marks, given in pixels of the 640-pixel-wide render target and
// scaled to the active one.
#pragma once

#include <cstdint>

#include "zorv_client/state/weapons/projectiles.hpp"
#include "zorv_client/view3d/raster/vec3.hpp"

namespace zorv_client::view3d {

// Start, previous, current and look-ahead point (mm).
struct ProjectilePresentationGeometry {
    Vec3 origin;
    Vec3 previous;
    Vec3 current;
    Vec3 ahead;
    friend bool operator==(const ProjectilePresentationGeometry&, const ProjectilePresentationGeometry&) = default;
};

// A gun round of age 0 or 1 with a visual origin and velocity starts at the
// muzzle of the aircraft as presented; everything else at its simulated
// positions. The look-ahead point of a round that has not moved yet is one
// 60 Hz step along its velocity, the vertical speed 200 mm/s lower.
ProjectilePresentationGeometry projectile_presentation_geometry(const state::LocalProjectile& projectile);

// The client shot id, or a mix of the origin's coordinates without one.
std::uint64_t projectile_shot_hash(const state::LocalProjectile& projectile);

// The alpha of a tracer's head (220, 235 or 250) picked by the shot hash.
std::uint8_t tracer_head_alpha(std::uint64_t hash);

// The width in pixels of render target `index` (640, 1024, 1280 or 1920;
// an index of 4 or more counts as 0) and its height (480 .. 1440).
std::uint32_t effect_target_width(std::uint8_t index);
std::uint32_t effect_target_height(std::uint8_t index);

// k pixels of the 640-pixel-wide target at render target `index`:
// round(k * width / 640), halves away from zero.
std::int32_t effect_units(std::int32_t k, std::uint8_t index);

}  // namespace zorv_client::view3d
