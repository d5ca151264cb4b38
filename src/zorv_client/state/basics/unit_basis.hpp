// Orientation bases in double precision: conversion from and to the integer
// basis, repair, rotation about an axis and by body rates, the attitude of a
// basis and the largest axis angle between two bases. Pure functions; every
// degenerate vector has a fixed fallback.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "zorv_client/state/basics/session_time.hpp"
#include "zorv_protocol/aircraft.hpp"

namespace zorv_client::state {

using Vec3d = std::array<double, 3>;

// A vector this long or shorter counts as degenerate, and a product of
// lengths this small as zero (the spacing of doubles at 1).
inline constexpr double kDegenerateLength = 0x1p-52;
inline constexpr double kDegreesPerRadian = 57.29577951308232;
inline constexpr double kRadiansPerDegree = 0.017453292519943295;

double dot(const Vec3d& a, const Vec3d& b);
Vec3d cross(const Vec3d& a, const Vec3d& b);
double length(const Vec3d& v);
// `v` divided by its length; none when it is degenerate.
std::optional<Vec3d> normalized(const Vec3d& v);

// Right, forward and up, meant to be unit length and orthogonal.
struct UnitBasis {
    Vec3d right{};
    Vec3d forward{};
    Vec3d up{};

    // Forward kept, up made orthogonal to it, right from both, with fixed
    // fallbacks for degenerate vectors.
    UnitBasis orthonormalized() const;

    friend bool operator==(const UnitBasis&, const UnitBasis&) = default;
};

// x 1,000,000, rounded half away from zero, held to the i32 range.
std::int32_t unit_component_to_i32(double component);
// Each vector divided by 1,000,000 and normalised separately (not made
// orthogonal); a degenerate vector becomes that of the level basis facing +x.
UnitBasis basis_to_unit_basis(const zorv_protocol::AircraftOrientationBasis& basis);
zorv_protocol::AircraftOrientationBasis unit_basis_to_basis(const UnitBasis& basis);

// Rodrigues' rotation of each vector; the result is not normalised again.
UnitBasis rotate_unit_basis_about_axis(const UnitBasis& basis, const Vec3d& axis, double angle_radians);
// One step: pitch about right, yaw about up, roll about forward, all three
// axes those of the basis before the step.
zorv_protocol::AircraftOrientationBasis rotate_basis_body_rate_step(
    const zorv_protocol::AircraftOrientationBasis& basis, const zorv_protocol::AngularVelocityMdegPerSec& rates,
    double step_seconds);

// How a rotation over an age is cut into steps: below one tick a single
// step of the whole age; from one tick on, the basis is repaired first and
// turned in whole 1 ms steps plus one shorter rest step when one is left.
struct BodyRateStepPlan {
    bool repair_first = false;
    std::uint32_t millisecond_steps = 0;
    double rest_seconds = 0.0;  // 0: no rest step
    friend bool operator==(const BodyRateStepPlan&, const BodyRateStepPlan&) = default;
};
// `age` below one second; only its part below one second is used.
BodyRateStepPlan body_rate_step_plan(Duration age);
// `age` below one second. An age of 0 or zero rates returns the basis as it is.
zorv_protocol::AircraftOrientationBasis rotate_basis_by_body_rates(const zorv_protocol::AircraftOrientationBasis& basis,
                                                                   const zorv_protocol::AngularVelocityMdegPerSec& rates,
                                                                   Duration age);

// Pitch within +-90,000, roll and yaw within +-180,000 millidegrees.
zorv_protocol::AttitudeMdeg attitude_from_basis(const zorv_protocol::AircraftOrientationBasis& basis);
// The largest of the angles between the right, forward and up vectors of
// the two bases, in millidegrees; never negative.
std::int32_t max_orientation_basis_delta_mdeg(const zorv_protocol::AircraftOrientationBasis& a,
                                              const zorv_protocol::AircraftOrientationBasis& b);

// Radians as millidegrees: x 57.29577951308232, then x 1000, rounded half
// away from zero, held to the i32 range.
std::int32_t radians_to_mdeg(double radians);

}  // namespace zorv_client::state
