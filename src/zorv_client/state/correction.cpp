#include "zorv_client/state/correction.hpp"

#include "zorv_client/state/client_state.hpp"

namespace zorv_client::state {

// Not built yet: no blend runs, targets are not moved, and the corrected
// prediction is the plain one.

std::optional<std::pair<Duration, Duration>> remaining_blend(const CorrectionBlend&, Duration) { return std::nullopt; }

zorv_protocol::AircraftSnapshot extrapolate_local_prediction_target(const zorv_protocol::AircraftSnapshot& target,
                                                                    Duration) {
    return target;
}

void ClientState::update_local_predicted_aircraft_for_render_with_correction(Duration,
                                                                             const LocalPredictionCorrectionConfig&) {
    update_local_predicted_aircraft_for_render();
}

}  // namespace zorv_client::state
