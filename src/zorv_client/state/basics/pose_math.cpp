/*
 * Measures how far apart two poses are, widening before subtracting and clamping before narrowing.
 * The turn between records uses their bases if it can, and otherwise falls back on the largest
 * wrapped angle difference.
 */
#include "zorv_client/state/basics/pose_math.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "zorv_client/state/basics/unit_basis.hpp"

namespace zorv_client::state {

std::int32_t round_to_i32(double value) {
    if (std::isnan(value)) return 0;
    const double r = std::round(value);
    // The bounds are tested before the cast, which is undefined for a double outside the range;
    // infinities end here too.
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

std::uint32_t distance_mm(const zorv_protocol::FixedVec3& a, const zorv_protocol::FixedVec3& b) {
    // Two i32 coordinates can differ by nearly 2^32, so the subtraction is done in 64 bits.
    const double dx = static_cast<double>(static_cast<std::int64_t>(a.x) - b.x);
    const double dy = static_cast<double>(static_cast<std::int64_t>(a.y) - b.y);
    const double dz = static_cast<double>(static_cast<std::int64_t>(a.z) - b.z);
    const double d = std::round(std::sqrt(dx * dx + dy * dy + dz * dz));
    if (d >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(d);
}

std::int32_t wrapped_difference_mdeg(std::int32_t a, std::int32_t b) {
    const std::int64_t d = static_cast<std::int64_t>(a) - b;
    std::int64_t r = (d + 180'000) % 360'000;
    // The remainder keeps the dividend's sign: for d = -200000 it is -20000, becomes 340000 here,
    // and the result is 160000. A difference of exactly 180000 comes out as -180000.
    if (r < 0) r += 360'000;
    return static_cast<std::int32_t>(r - 180'000);
}

std::int32_t attitude_difference_mdeg(const zorv_protocol::AttitudeMdeg& a, const zorv_protocol::AttitudeMdeg& b) {
    const auto magnitude = [](std::int32_t x, std::int32_t y) { return std::abs(wrapped_difference_mdeg(x, y)); };
    return std::max({magnitude(a.pitch, b.pitch), magnitude(a.roll, b.roll), magnitude(a.yaw, b.yaw)});
}

std::int32_t pose_turn_mdeg(const zorv_protocol::AircraftSnapshot& a, const zorv_protocol::AircraftSnapshot& b) {
    // A basis on only one side is not enough; the angles of both records are then compared.
    if (a.orientation && b.orientation) return max_orientation_basis_delta_mdeg(*a.orientation, *b.orientation);
    return attitude_difference_mdeg(a.attitude, b.attitude);
}

}  // namespace zorv_client::state
