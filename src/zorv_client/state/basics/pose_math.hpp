// Small measures between two aircraft poses, shared by the prediction, the
// correction smoothing and the ownship status.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "zorv_protocol/aircraft.hpp"

namespace zorv_client::state {

// The distance in millimetres, computed in double precision, rounded half
// away from zero and held at the u32 maximum.
std::uint32_t distance_mm(const zorv_protocol::FixedVec3& a, const zorv_protocol::FixedVec3& b);

// a - b wrapped into [-180000, 180000) millidegrees.
std::int32_t wrapped_difference_mdeg(std::int32_t a, std::int32_t b);

// The largest of |wrapped a - b| over pitch, roll and yaw.
std::int32_t attitude_difference_mdeg(const zorv_protocol::AttitudeMdeg& a, const zorv_protocol::AttitudeMdeg& b);

// The turn between two records: the basis angle when both store a basis,
// else the attitude difference.
std::int32_t pose_turn_mdeg(const zorv_protocol::AircraftSnapshot& a, const zorv_protocol::AircraftSnapshot& b);

// Rounded half away from zero and held within the i32 range (NaN gives 0).
std::int32_t round_to_i32(double value);

// Saturating to the i32 range. Inline: the projectile steps saturate every
// coordinate of every tracer against every aircraft.
inline std::int32_t saturate_i32(std::int64_t value) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}
inline std::int32_t saturate_i32(__int128 value) {
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

}  // namespace zorv_client::state
