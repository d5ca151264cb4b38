#include "zorv_client/state/ownship_smoothing.hpp"

namespace zorv_client::state {

void LocalOwnshipSubTickSmoother::clear() {
    anchor.reset();
    eff_age_us = 0;
    residual_mdeg = 0;
    residual_mm = 0;
    reanchored = false;
}

// Not built yet: the target is drawn as it is.

zorv_protocol::AircraftSnapshot LocalOwnshipSubTickSmoother::visual_target(Duration,
                                                                           const zorv_protocol::AircraftSnapshot& target,
                                                                           std::uint32_t) {
    return target;
}

void LocalOwnshipSubTickSmoother::record_reanchor_residual(Duration, const LocalOwnshipSubTickAnchor&,
                                                           const zorv_protocol::AircraftSnapshot&) {}

Duration tapered_extrapolation_age(Duration) { return Duration{0}; }

}  // namespace zorv_client::state

#include "zorv_client/state/client_state.hpp"

namespace zorv_client::state {

// Not built yet: the tail leaves the prediction as it is.
void ClientState::update_free_running_ownship_presentation_tail(Duration, const zorv_protocol::FlightControlInput&,
                                                                Duration) {}

}  // namespace zorv_client::state
