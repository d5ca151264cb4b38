/*
 * Builds correction and delay reports in which only the figures given by the caller are set. The
 * correction takes its aircraft id from the current sample, not the earlier one.
 */
#include "zorv_client/state/presentation_report.hpp"

namespace zorv_client::presentation {

// Not built yet: empty figures.

LocalCorrectionReport LocalCorrectionReport::from_samples(const AircraftPresentationSample&,
                                                          const AircraftPresentationSample& current) {
    LocalCorrectionReport report;
    report.aircraft_id = current.aircraft_id;
    return report;
}

PresentationDelayReport PresentationDelayReport::for_histories(std::uint32_t, std::uint32_t delay_ms,
                                                               const std::optional<std::string>&,
                                                               const state::IdMap<AircraftHistory>&) {
    // Fields other than the delay keep the values that the report's own declaration gives them.
    PresentationDelayReport report;
    report.delay_ms = delay_ms;
    return report;
}

std::int32_t vector_angle_delta_mdeg(const zorv_protocol::FixedVec3&, const zorv_protocol::FixedVec3&) { return 0; }

void fill_lod_interval_percentiles(PresentationLodTierReport&, std::span<const double>) {}

}  // namespace zorv_client::presentation
