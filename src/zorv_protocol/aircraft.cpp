#include "zorv_protocol/aircraft.hpp"

#include <cmath>

namespace zorv_protocol {

namespace {

// The double nearest to pi/180.
constexpr double radians_per_degree = 0.017453292519943295;
constexpr double unit_scale = 1000000.0;

double radians(std::int32_t millidegrees) { return (static_cast<double>(millidegrees) / 1000.0) * radians_per_degree; }

// A unit-vector component in millionths, rounded half away from zero.
std::int32_t millionths(double component) { return static_cast<std::int32_t>(std::round(component * unit_scale)); }

}  // namespace

std::string default_aircraft_profile_id() { return "aircraft/type_a"; }

AircraftOrientationBasis orientation_basis(const AttitudeMdeg& attitude) {
    // The order of every operation below is part of the result: the basis
    // must come out bit-identical to the server's.
    const double yaw = radians(attitude.yaw);
    const double pitch = radians(attitude.pitch);
    const double roll = radians(attitude.roll);
    const double sy = std::sin(yaw), cy = std::cos(yaw);
    const double sp = std::sin(pitch), cp = std::cos(pitch);
    const double sr = std::sin(roll), cr = std::cos(roll);

    const FixedVec3 forward{millionths(cp * cy), millionths(cp * sy), millionths(sp)};
    const FixedVec3 up{millionths(sr * sy - cr * (sp * cy)), millionths((-(sy * sp)) * cr - sr * cy),
                       millionths(cp * cr)};

    // right = forward x up on the rounded integers, truncated toward zero.
    const std::int64_t fx = forward.x, fy = forward.y, fz = forward.z;
    const std::int64_t ux = up.x, uy = up.y, uz = up.z;
    constexpr std::int64_t scale = 1000000;
    const FixedVec3 right{static_cast<std::int32_t>((fy * uz - uy * fz) / scale),
                          static_cast<std::int32_t>((ux * fz - fx * uz) / scale),
                          static_cast<std::int32_t>((uy * fx - ux * fy) / scale)};
    return {right, forward, up};
}

AircraftOrientationBasis AircraftSnapshot::orientation_basis() const {
    if (orientation) return *orientation;
    return zorv_protocol::orientation_basis(attitude);
}

}  // namespace zorv_protocol
