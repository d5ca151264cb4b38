/*
 * Turns aircraft records into presentation samples, compares two samples and sorts sample spacing
 * into named detail tiers. A sample carries the record's pose, velocities and status beside the
 * whole record, and sample_with_extrapolation hands that record back. The free functions depend on
 * their arguments alone and share no state.
 */
#include "zorv_client/state/presentation_history.hpp"

namespace zorv_client::presentation {

AircraftPresentationSample AircraftPresentationSample::from_record(zorv_protocol::AircraftSnapshot record,
                                                                   std::uint32_t tick) {
    AircraftPresentationSample s;
    s.aircraft_id = record.aircraft_id;
    s.tick = tick;
    s.position = record.position;
    s.attitude = record.attitude;
    s.linear_velocity = record.linear_velocity;
    s.angular_velocity = record.angular_velocity;
    s.is_spawned = record.is_spawned;
    s.status = record.status;
    // The move comes last because every field above is copied out of the record first; reading its
    // aircraft_id after the move could yield an empty string.
    s.aircraft = std::move(record);
    return s;
}

// Only the spawned, fatal and crashed flags count. Two samples far apart in position or tick still
// compare as alike while these three agree.
bool differ_semantically(const AircraftPresentationSample& a, const AircraftPresentationSample& b) {
    return a.is_spawned != b.is_spawned || a.status.fatal != b.status.fatal || a.status.crashed != b.status.crashed;
}

std::string_view tier_name(PresentationLodTier tier) {
    switch (tier) {
        case PresentationLodTier::near: return "near";
        case PresentationLodTier::medium: return "medium";
        case PresentationLodTier::far: return "far";
    }
    return "near";
}

// Both bounds are inclusive: 3 ticks is near, 4 to 8 medium, 9 far. An absent interval counts as
// near, and testing for it first lets both lines dereference the optional.
PresentationLodTier tier_for_interval(std::optional<std::uint32_t> interval_ticks) {
    if (!interval_ticks || *interval_ticks <= 3) return PresentationLodTier::near;
    return *interval_ticks <= 8 ? PresentationLodTier::medium : PresentationLodTier::far;
}

// Not built yet: the history keeps nothing and samples nothing.

bool AircraftHistory::push(AircraftPresentationSample) { return false; }

std::optional<std::uint32_t> AircraftHistory::observed_interval_ticks() const { return std::nullopt; }

std::optional<zorv_protocol::AircraftSnapshot> AircraftHistory::sample_at_fractional_tick(std::uint32_t,
                                                                                        double) const {
    return std::nullopt;
}

zorv_protocol::AircraftSnapshot sample_with_extrapolation(const AircraftPresentationSample& sample, double) {
    return sample.aircraft;
}

zorv_protocol::AircraftOrientationBasis interpolate_orientation_basis(const zorv_protocol::AircraftOrientationBasis& a,
                                                                      const zorv_protocol::AircraftOrientationBasis&,
                                                                      double) {
    return a;
}

std::optional<zorv_protocol::AircraftSnapshot> present_remote_history(AircraftHistory&, std::uint32_t, std::uint32_t,
                                                                      Duration, const RemoteAircraftPresentationConfig&) {
    return std::nullopt;
}

}  // namespace zorv_client::presentation
