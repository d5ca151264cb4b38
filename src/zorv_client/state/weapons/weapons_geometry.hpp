// Shot geometry shared by the own guns, the remote fire and the projectile
// steps: the launch direction of an aircraft, the launch velocity along it,
// the bomb release point and the gun a shot leaves from. Every conversion
// rounds half away from zero and every sum saturates at the 32-bit limits.
#pragma once

#include <cstdint>
#include <optional>

#include "zorv_client/state/basics/pose_math.hpp"
#include "zorv_protocol/aircraft.hpp"

namespace zorv_client::state {

inline constexpr std::int32_t kPrimaryMuzzleSpeedMmPerS = 500'000;
inline constexpr std::int32_t kBombReleaseDepthMm = 700;

// Pitch and yaw of a forward vector, in millidegrees.
struct LaunchDirection {
    std::int32_t pitch_mdeg = 0;
    std::int32_t yaw_mdeg = 0;
    friend bool operator==(const LaunchDirection&, const LaunchDirection&) = default;
};

// pitch = atan2(fz, sqrt(fx^2 + fy^2)), yaw = atan2(fy, fx).
LaunchDirection launch_direction(const zorv_protocol::FixedVec3& forward);

// `base` plus `speed` along the direction:
// (s cos y cos p, s sin y cos p, s sin p), each component rounded.
zorv_protocol::FixedVec3 launch_velocity(const zorv_protocol::FixedVec3& base, const LaunchDirection& direction,
                                         std::int32_t speed_mm_per_s);

// 700 mm below the aircraft along its up axis.
zorv_protocol::FixedVec3 bomb_release_point(const zorv_protocol::AircraftSnapshot& aircraft);

// Shot n leaves gun n - 1 (0 for shot 0 and for no shot id).
std::uint32_t gun_index_for_shot(std::optional<std::uint32_t> client_shot_id);

// Per component, held within the i32 range.
inline zorv_protocol::FixedVec3 saturating_add(const zorv_protocol::FixedVec3& a, const zorv_protocol::FixedVec3& b) {
    return {saturate_i32(std::int64_t{a.x} + b.x), saturate_i32(std::int64_t{a.y} + b.y),
            saturate_i32(std::int64_t{a.z} + b.z)};
}
inline zorv_protocol::FixedVec3 saturating_sub(const zorv_protocol::FixedVec3& a, const zorv_protocol::FixedVec3& b) {
    return {saturate_i32(std::int64_t{a.x} - b.x), saturate_i32(std::int64_t{a.y} - b.y),
            saturate_i32(std::int64_t{a.z} - b.z)};
}

}  // namespace zorv_client::state
