// Local prediction of the ownship over the sent, unacknowledged inputs.
#include "zorv_client/state/client_state.hpp"

namespace zorv_client::state {

// Not built yet: inputs are not recorded and nothing is predicted; the
// ownship is drawn from the authoritative record.

void ClientState::record_local_control_sent(std::uint32_t, std::string, const zorv_protocol::FlightControlInput&) {}

void ClientState::record_local_input_ack(std::string_view, std::optional<std::uint32_t>) {}

void ClientState::retain_pending_local_inputs_for_current_aircraft() {}

void ClientState::update_local_predicted_aircraft_for_render() {}

void ClientState::reset_local_prediction() {
    pending_local_inputs.clear();
    last_sent_input_seq.reset();
    presented_ownship.reset();
    last_correction_target.reset();
    last_correction_ack.reset();
    correction_blend.reset();
    correction_stats = {};
    ownship_subtick_smoother.clear();
    refresh_local_ownship_presentation_status(LocalOwnshipPresentationSource::authoritative_no_prediction, false,
                                              Duration{0}, 0, false);
}

}  // namespace zorv_client::state
