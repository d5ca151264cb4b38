/*
 * Turns a projectile's stored positions, velocity and age into four points in space, and derives a
 * tracer's alpha and the mark sizes. No state is kept between calls, so a round has the same hash,
 * and so the same alpha, while its shot id or origin stays unchanged.
 */
#include "zorv_client/view3d/structures_effects/projectile_geometry.hpp"

#include <cmath>

#include "zorv_client/view3d/raster/numeric.hpp"

namespace zorv_client::view3d {

namespace {

// One 60 Hz step along a velocity, with 200 mm/s taken off its vertical
// speed.
Vec3 one_step_along(Vec3 from, Vec3 velocity) {
    return from + Vec3{velocity.x / 60.0f, velocity.y / 60.0f, (velocity.z - 200.0f) / 60.0f};
}

}  // namespace

ProjectilePresentationGeometry projectile_presentation_geometry(const state::LocalProjectile& projectile) {
    if (projectile.visual_origin && projectile.visual_velocity &&
        projectile.weapon == zorv_protocol::CombatWeaponKind::primary && projectile.age_steps <= 1) {
        const Vec3 muzzle = world_point(*projectile.visual_origin);
        const Vec3 ahead = one_step_along(muzzle, world_point(*projectile.visual_velocity));
        // At age 0 the current point is still the muzzle; at age 1 it is already the look-ahead
        // point.
        return {muzzle, muzzle, projectile.age_steps == 0 ? muzzle : ahead, ahead};
    }
    const Vec3 previous = world_point(projectile.previous_position);
    const Vec3 current = world_point(projectile.position);
    const Vec3 moved = current - previous;
    const float moved_sq = dot(moved, moved);
    // Once the round has moved, the look-ahead point is just the current one.
    const Vec3 ahead = moved_sq <= f32_epsilon ? one_step_along(current, world_point(projectile.velocity)) : current;
    return {world_point(projectile.origin), previous, current, ahead};
}

std::uint64_t projectile_shot_hash(const state::LocalProjectile& projectile) {
    if (projectile.client_shot_id) return *projectile.client_shot_id;
    // Going through uint32 keeps a negative coordinate from filling the upper 32 bits: -1 becomes
    // 4294967295.
    auto word = [](std::int32_t v) { return std::uint64_t{static_cast<std::uint32_t>(v)}; };
    return (word(projectile.origin.x) * 2654435761ull) ^ (word(projectile.origin.y) * 2246822519ull) ^
           (word(projectile.origin.z) * 3266489917ull);
}

std::uint8_t tracer_head_alpha(std::uint64_t hash) {
    std::uint64_t z = (hash ^ (hash >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    constexpr std::uint8_t alphas[] = {220, 235, 250};
    return alphas[(z >> 52) % 3];
}

std::uint32_t effect_target_width(std::uint8_t index) {
    constexpr std::uint32_t widths[] = {640, 1024, 1280, 1920};
    return index < 4 ? widths[index] : widths[0];
}

std::uint32_t effect_target_height(std::uint8_t index) { return effect_target_width(index) / 4 * 3; }

std::int32_t effect_units(std::int32_t k, std::uint8_t index) {
    // k turns double before it meets the unsigned width, so a negative k keeps its sign; 3 at
    // index 1 is 4.8, hence 5.
    return static_cast<std::int32_t>(std::lround(static_cast<double>(k) * effect_target_width(index) / 640.0));
}

}  // namespace zorv_client::view3d
