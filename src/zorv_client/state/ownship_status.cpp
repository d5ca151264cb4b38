/*
 * Names the sources an ownship pose can be drawn from and stores the figures of the latest
 * presentation in `ownship_status`. Each refresh overwrites the same five fields and accumulates
 * nothing. A prediction reset refreshes them with authoritative_no_prediction and an empty tail.
 */
#include "zorv_client/state/ownship_status.hpp"

#include "zorv_client/state/client_state.hpp"

namespace zorv_client::state {

// The labels are string literals, so the returned view stays valid for the whole run.
std::string_view source_label(LocalOwnshipPresentationSource source) {
    switch (source) {
        case LocalOwnshipPresentationSource::authoritative_no_prediction: return "authoritative_no_prediction";
        case LocalOwnshipPresentationSource::predicted_sent_inputs: return "predicted_sent_inputs";
        case LocalOwnshipPresentationSource::predicted_current_input_tail: return "predicted_current_input_tail";
        case LocalOwnshipPresentationSource::correction_smoothing: return "correction_smoothing";
        case LocalOwnshipPresentationSource::fallback_authoritative: return "fallback_authoritative";
        case LocalOwnshipPresentationSource::tail_capped: return "tail_capped";
    }
    // Reached only by a value outside the listed enumerators, which is reported as if nothing were
    // predicted.
    return "authoritative_no_prediction";
}

// Not built yet: only the source and the tail figures are recorded.
void ClientState::refresh_local_ownship_presentation_status(LocalOwnshipPresentationSource source, bool free_running,
                                                            Duration tail_lead, std::uint32_t tail_steps,
                                                            bool tail_capped) {
    ownship_status.pose_source = source;
    ownship_status.free_running_ownship = free_running;
    // Nanoseconds become whole milliseconds, rounded down: 2,999,999 ns is stored as 2.
    ownship_status.tail_lead_ms = static_cast<std::uint32_t>(tail_lead.count() / 1'000'000);
    ownship_status.tail_steps = tail_steps;
    ownship_status.tail_capped = tail_capped;
}

void ClientState::update_local_visual_aircraft_for_render(Duration, Duration) {}

void ClientState::clear_local_visual_aircraft_for_render() {}

}  // namespace zorv_client::state
