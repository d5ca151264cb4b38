/*
 * Supplies the basis functions as pure functions of their arguments, with no shared state. The
 * rotations return the basis they were given whatever the angle, rates or time, and the attitude
 * is a default value.
 */
#include "zorv_client/state/unit_basis.hpp"

namespace zorv_client::state {

// Not built yet: bases pass through unchanged.

UnitBasis UnitBasis::orthonormalized() const { return *this; }

// The default UnitBasis has all nine components at zero, which is not the identity basis.
UnitBasis basis_to_unit_basis(const zorv_protocol::AircraftOrientationBasis&) { return {}; }

UnitBasis rotate_unit_basis_about_axis(const UnitBasis& basis, const Vec3d&, double) { return basis; }

zorv_protocol::AircraftOrientationBasis rotate_basis_body_rate_step(
    const zorv_protocol::AircraftOrientationBasis& basis, const zorv_protocol::AngularVelocityMdegPerSec&, double) {
    return basis;
}

zorv_protocol::AircraftOrientationBasis rotate_basis_by_body_rates(const zorv_protocol::AircraftOrientationBasis& basis,
                                                                   const zorv_protocol::AngularVelocityMdegPerSec&,
                                                                   Duration) {
    return basis;
}

zorv_protocol::AttitudeMdeg attitude_from_basis(const zorv_protocol::AircraftOrientationBasis&) { return {}; }

std::int32_t max_orientation_basis_delta_mdeg(const zorv_protocol::AircraftOrientationBasis&,
                                              const zorv_protocol::AircraftOrientationBasis&) {
    // Zero for any pair, which keeps the header's promise of a result that is not negative.
    return 0;
}

}  // namespace zorv_client::state
