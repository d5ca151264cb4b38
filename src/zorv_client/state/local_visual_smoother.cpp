#include "zorv_client/state/local_visual_smoother.hpp"

namespace zorv_client::presentation {

// Not built yet: nothing is observed, nothing is drawn from it.

void LocalAircraftVisualSmoother::observe_authoritative_aircraft(Duration, std::uint32_t,
                                                                 const zorv_protocol::AircraftSnapshot*) {}

std::optional<zorv_protocol::AircraftSnapshot> LocalAircraftVisualSmoother::sample(Duration, Duration) const {
    return std::nullopt;
}

}  // namespace zorv_client::presentation
