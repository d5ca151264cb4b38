// Fixed-point vectors and angles: millimetres, millimetres per second,
// millidegrees and millionths, as signed 32-bit integers.
#pragma once

#include <cstdint>

#include "zorv_json/describe.hpp"

namespace zorv_protocol {

// x and y span the ground plane, z points up.
struct FixedVec3 {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
    friend bool operator==(const FixedVec3&, const FixedVec3&) = default;
};
constexpr auto describe(json::Type<FixedVec3>) {
    return json::record("FixedVec3", json::field("x", &FixedVec3::x), json::field("y", &FixedVec3::y),
                        json::field("z", &FixedVec3::z));
}

// An aircraft's body axes in world coordinates, unit vectors times 1,000,000.
struct AircraftOrientationBasis {
    FixedVec3 right;
    FixedVec3 forward;
    FixedVec3 up;
    friend bool operator==(const AircraftOrientationBasis&, const AircraftOrientationBasis&) = default;
};
constexpr auto describe(json::Type<AircraftOrientationBasis>) {
    return json::record("AircraftOrientationBasis", json::field("right", &AircraftOrientationBasis::right),
                        json::field("forward", &AircraftOrientationBasis::forward),
                        json::field("up", &AircraftOrientationBasis::up));
}

// Pitch (positive raises the nose), roll (positive lowers the right wing) and
// yaw (0 along +x, 90,000 along +y), in millidegrees, neither bounded nor
// normalised.
struct AttitudeMdeg {
    std::int32_t pitch = 0;
    std::int32_t roll = 0;
    std::int32_t yaw = 0;
    friend bool operator==(const AttitudeMdeg&, const AttitudeMdeg&) = default;
};
constexpr auto describe(json::Type<AttitudeMdeg>) {
    return json::record("AttitudeMdeg", json::field("pitch", &AttitudeMdeg::pitch),
                        json::field("roll", &AttitudeMdeg::roll), json::field("yaw", &AttitudeMdeg::yaw));
}

// Pitch, roll and yaw rates in millidegrees per second.
struct AngularVelocityMdegPerSec {
    std::int32_t pitch = 0;
    std::int32_t roll = 0;
    std::int32_t yaw = 0;
    friend bool operator==(const AngularVelocityMdegPerSec&, const AngularVelocityMdegPerSec&) = default;
};
constexpr auto describe(json::Type<AngularVelocityMdegPerSec>) {
    return json::record("AngularVelocityMdegPerSec", json::field("pitch", &AngularVelocityMdegPerSec::pitch),
                        json::field("roll", &AngularVelocityMdegPerSec::roll),
                        json::field("yaw", &AngularVelocityMdegPerSec::yaw));
}

}  // namespace zorv_protocol
