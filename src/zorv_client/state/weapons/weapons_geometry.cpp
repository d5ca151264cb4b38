/*
 * Converts between direction vectors, millidegree angles and velocities, and places bomb releases.
 * Trigonometry runs in double and results return to 32-bit integers, so launch_velocity works from
 * angles already rounded by launch_direction.
 */
#include "zorv_client/state/weapons/weapons_geometry.hpp"

#include <cmath>
#include <limits>

#include "zorv_client/state/basics/pose_math.hpp"
#include "zorv_client/state/basics/unit_basis.hpp"

namespace zorv_client::state {

namespace {

double mdeg_to_radians(std::int32_t mdeg) { return static_cast<double>(mdeg) / 1000.0 * kRadiansPerDegree; }

}  // namespace

LaunchDirection launch_direction(const zorv_protocol::FixedVec3& forward) {
    // The squares are summed in 64 bits because they can exceed 32.
    const std::int64_t horizontal_sq = std::int64_t{forward.x} * forward.x + std::int64_t{forward.y} * forward.y;
    const double horizontal = std::sqrt(static_cast<double>(horizontal_sq));
    // atan2 also copes with a vertical vector, giving a pitch of 90,000 or -90,000 without
    // dividing by zero.
    return {radians_to_mdeg(std::atan2(static_cast<double>(forward.z), horizontal)),
            radians_to_mdeg(std::atan2(static_cast<double>(forward.y), static_cast<double>(forward.x)))};
}

zorv_protocol::FixedVec3 launch_velocity(const zorv_protocol::FixedVec3& base, const LaunchDirection& direction,
                                         std::int32_t speed_mm_per_s) {
    const double p = mdeg_to_radians(direction.pitch_mdeg);
    const double y = mdeg_to_radians(direction.yaw_mdeg);
    const double s = speed_mm_per_s;
    // Yaw 90,000 and pitch 0 at 500,000 mm/s add (0, 500,000, 0).
    const zorv_protocol::FixedVec3 added{round_to_i32(s * std::cos(y) * std::cos(p)),
                                         round_to_i32(s * std::sin(y) * std::cos(p)), round_to_i32(s * std::sin(p))};
    return saturating_add(base, added);
}

zorv_protocol::FixedVec3 bomb_release_point(const zorv_protocol::AircraftSnapshot& aircraft) {
    const zorv_protocol::FixedVec3 up = aircraft.orientation_basis().up;
    const auto below = [](std::int32_t axis) {
        // The axis is in millionths, so an upright aircraft gets z = -700; the division truncates
        // toward zero.
        return static_cast<std::int32_t>(std::int64_t{axis} * -kBombReleaseDepthMm / 1'000'000);
    };
    return saturating_add(aircraft.position, {below(up.x), below(up.y), below(up.z)});
}

std::uint32_t gun_index_for_shot(std::optional<std::uint32_t> client_shot_id) {
    // Testing for 0 first keeps the unsigned subtraction from wrapping; shots 0 and 1 both give
    // gun 0.
    return client_shot_id && *client_shot_id > 0 ? *client_shot_id - 1 : 0;
}

}  // namespace zorv_client::state
