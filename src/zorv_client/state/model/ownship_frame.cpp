/*
 * Picks one way of posing the player's aircraft per frame. With prediction off, the visual
 * smoother runs or the drawn pose is cleared; with it on, the prediction runs first and the
 * free-running tail then extends its result.
 */
#include "zorv_client/state/model/ownship_frame.hpp"

namespace zorv_client::state {

void present_ownship_for_frame(ClientState& state, const PresentationSettings& settings, Duration now,
                               const std::optional<zorv_protocol::FlightControlInput>& controls,
                               Duration visual_lead) {
    if (!settings.local_prediction) {
        if (settings.local_presentation) {
            state.update_local_visual_aircraft_for_render(now, settings.local_presentation->max_extrapolation);
        } else {
            state.clear_local_visual_aircraft_for_render();
        }
        return;
    }
    if (settings.correction) {
        state.update_local_predicted_aircraft_for_render_with_correction(now, *settings.correction);
    } else {
        state.update_local_predicted_aircraft_for_render();
    }
    // Set after the prediction, whose status refresh writes false. It thus holds even in a frame
    // without controls, when no tail runs.
    state.ownship_status.free_running_ownship = settings.free_running.has_value();
    if (settings.free_running && controls) {
        state.update_free_running_ownship_presentation_tail(visual_lead, *controls,
                                                            settings.free_running->max_visual_prediction_lead);
    }
}

}  // namespace zorv_client::state
