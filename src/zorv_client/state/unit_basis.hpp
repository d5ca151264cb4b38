// Orientation bases in double precision: conversion from and to the integer
// basis, repair, rotation about an axis and by body rates, the attitude of a
// basis and the largest axis angle between two bases.
#pragma once

#include <array>
#include <cstdint>

#include "zorv_client/state/session_time.hpp"
#include "zorv_protocol/aircraft.hpp"

namespace zorv_client::state {

using Vec3d = std::array<double, 3>;

// Right, forward and up, meant to be unit length and orthogonal.
struct UnitBasis {
    Vec3d right{};
    Vec3d forward{};
    Vec3d up{};

    UnitBasis orthonormalized() const;

    friend bool operator==(const UnitBasis&, const UnitBasis&) = default;
};

UnitBasis basis_to_unit_basis(const zorv_protocol::AircraftOrientationBasis& basis);
UnitBasis rotate_unit_basis_about_axis(const UnitBasis& basis, const Vec3d& axis, double angle_radians);
zorv_protocol::AircraftOrientationBasis rotate_basis_body_rate_step(
    const zorv_protocol::AircraftOrientationBasis& basis, const zorv_protocol::AngularVelocityMdegPerSec& rates,
    double step_seconds);
// `age` below one second.
zorv_protocol::AircraftOrientationBasis rotate_basis_by_body_rates(const zorv_protocol::AircraftOrientationBasis& basis,
                                                                   const zorv_protocol::AngularVelocityMdegPerSec& rates,
                                                                   Duration age);
zorv_protocol::AttitudeMdeg attitude_from_basis(const zorv_protocol::AircraftOrientationBasis& basis);
// Never negative.
std::int32_t max_orientation_basis_delta_mdeg(const zorv_protocol::AircraftOrientationBasis& a,
                                              const zorv_protocol::AircraftOrientationBasis& b);

}  // namespace zorv_client::state
