// The hit test of a tracer's step against one aircraft as the rules state
// it, with none of the client's shortcuts (no screen, no early stop per
// axis): the tests' answer for the client's strike test and its look-ups.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "zorv_core/weapons.hpp"
#include "zorv_protocol/aircraft.hpp"
#include "zorv_protocol/vectors.hpp"

namespace zorv_client::state::testing {

inline std::int32_t clamp_i32(__int128 v) {
    return static_cast<std::int32_t>(std::clamp<__int128>(v, std::numeric_limits<std::int32_t>::min(),
                                                          std::numeric_limits<std::int32_t>::max()));
}

// Both ends in the aircraft's body frame (saturating offsets, 64-bit-wide
// dot products over 1,000,000, clamped), then the core's test of the body
// start and the body delta (saturating).
inline zorv_core::BulletHit rules_bullet_hit(const zorv_protocol::FixedVec3& start,
                                             const zorv_protocol::FixedVec3& end,
                                             const zorv_protocol::AircraftSnapshot& aircraft) {
    const zorv_protocol::AircraftOrientationBasis basis = aircraft.orientation_basis();
    const auto body = [&](const zorv_protocol::FixedVec3& point) {
        const __int128 r[3] = {clamp_i32(__int128{point.x} - aircraft.position.x),
                               clamp_i32(__int128{point.y} - aircraft.position.y),
                               clamp_i32(__int128{point.z} - aircraft.position.z)};
        const auto along = [&](const zorv_protocol::FixedVec3& axis) {
            return clamp_i32((axis.x * r[0] + axis.y * r[1] + axis.z * r[2]) / 1'000'000);
        };
        return zorv_core::Vec3{along(basis.right), along(basis.forward), along(basis.up)};
    };
    const zorv_core::Vec3 from = body(start), to = body(end);
    const zorv_core::Vec3 delta{clamp_i32(__int128{to.x} - from.x), clamp_i32(__int128{to.y} - from.y),
                                clamp_i32(__int128{to.z} - from.z)};
    return zorv_core::aircraft_bullet_hit(from, delta);
}

// The rules' hit and the world point at its entry fraction.
inline std::optional<std::pair<zorv_protocol::FixedVec3, std::int32_t>> exact_impact(
    const zorv_protocol::FixedVec3& start, const zorv_protocol::FixedVec3& end,
    const zorv_protocol::AircraftSnapshot& aircraft) {
    const zorv_core::BulletHit hit = rules_bullet_hit(start, end, aircraft);
    if (!hit.hit) return std::nullopt;
    const auto at = [t = __int128{hit.entry}](std::int32_t a, std::int32_t b) {
        return clamp_i32(a + (__int128{b} - a) * t / 1'000'000);
    };
    return std::pair{zorv_protocol::FixedVec3{at(start.x, end.x), at(start.y, end.y), at(start.z, end.z)},
                     hit.entry};
}

}  // namespace zorv_client::state::testing
