// The session model's local prediction: the sent, unacknowledged inputs
// kept for the player's aircraft, trimmed by acknowledgements, and replayed
// each frame over the newest authoritative record.
#include <algorithm>
#include <limits>

#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/state/presentation/prediction.hpp"

namespace zorv_client::state {

using zorv_protocol::AircraftSnapshot;

namespace {

// Counts above the 32-bit range are held at its largest value instead of wrapping.
std::uint32_t count_u32(std::size_t n) {
    return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(n);
}

// Removes the inputs up to and including `sequence`; the number removed.
std::uint32_t remove_acknowledged(std::deque<PendingLocalInput>& queue, std::uint32_t sequence) {
    const auto kept = std::remove_if(queue.begin(), queue.end(),
                                     [&](const PendingLocalInput& input) { return input.sequence <= sequence; });
    // Counted before the erase, which invalidates `kept`. The inputs that stay keep their order,
    // as the replay needs.
    const auto removed = static_cast<std::size_t>(queue.end() - kept);
    queue.erase(kept, queue.end());
    return count_u32(removed);
}

}  // namespace

// Queues an input for replay until an acknowledgement covers it. An input for an aircraft that is
// not the player's empties the queue and drops the drawn prediction, since neither belongs to the
// player's present aircraft.
void ClientState::record_local_control_sent(std::uint32_t sequence, std::string aircraft_id,
                                            const zorv_protocol::FlightControlInput& control) {
    const std::string* mine = my_aircraft_id();
    if (mine == nullptr || *mine != aircraft_id) {
        pending_local_inputs.clear();
        presented_ownship.reset();
        last_sent_input_seq.reset();
        refresh_local_ownship_presentation_status(LocalOwnshipPresentationSource::fallback_authoritative, false,
                                                  Duration{0}, 0, false);
        return;
    }
    // An input the server has already acknowledged would be replayed a second time, so it is
    // neither queued nor noted as the last one sent.
    if (last_acked_input_seq && sequence <= *last_acked_input_seq) return;
    last_sent_input_seq = sequence;
    pending_local_inputs.push_back({std::move(aircraft_id), sequence, control});
    // Beyond the capacity the oldest inputs go first, and each one lost is counted.
    while (pending_local_inputs.size() > kPendingLocalInputCapacity) {
        pending_local_inputs.pop_front();
        pending_inputs_dropped = saturating_increment(pending_inputs_dropped);
    }
}

// The acknowledged number only rises here, so a late or repeated acknowledgement changes nothing.
// `last_ack_tick` is therefore the tick of the last rise, not of the last message.
void ClientState::raise_last_acked_input_seq(std::uint32_t sequence) {
    if (last_acked_input_seq && *last_acked_input_seq >= sequence) return;
    last_acked_input_seq = sequence;
    last_ack_tick = tick;
}

void ClientState::record_local_input_ack(std::string_view aircraft_id, std::optional<std::uint32_t> sequence) {
    const std::string* mine = my_aircraft_id();
    if (mine == nullptr || *mine != aircraft_id || !sequence) return;
    raise_last_acked_input_seq(*sequence);
    const AircraftSnapshot* record = my_aircraft();
    // When the record says which input it has applied, the queue is trimmed by the record alone.
    // With input 12 acknowledged but the record at 10, inputs 11 and 12 must stay queued, or the
    // replay over that record would miss them.
    if (record != nullptr && record->applied_input_seq) return;
    inputs_trimmed_by_last_ack = remove_acknowledged(pending_local_inputs, *sequence);
}

// Runs before each replay, so that inputs sent for a former aircraft are not applied to the
// present one. Without an aircraft the whole queue goes, and the last sent number with it.
void ClientState::retain_pending_local_inputs_for_current_aircraft() {
    const std::string* mine = my_aircraft_id();
    if (mine == nullptr) {
        pending_local_inputs.clear();
        last_sent_input_seq.reset();
        return;
    }
    std::erase_if(pending_local_inputs, [&](const PendingLocalInput& input) { return input.aircraft_id != *mine; });
}

void ClientState::trim_pending_local_inputs_by_record(const AircraftSnapshot& record) {
    if (!record.applied_input_seq) return;
    raise_last_acked_input_seq(*record.applied_input_seq);
    const std::uint32_t removed = remove_acknowledged(pending_local_inputs, *record.applied_input_seq);
    // A record that trims nothing leaves the count of the last trim that did, so the status does
    // not fall to zero between acknowledgements.
    if (removed > 0) inputs_trimmed_by_last_ack = removed;
}

void ClientState::clear_local_correction_state() {
    last_correction_target.reset();
    last_correction_target_at = Duration{0};
    last_correction_ack.reset();
    correction_blend.reset();
    correction_stats = {};
}

// Plain prediction without smoothing: drop the inputs of other aircraft, trim those the record
// already contains, then replay the rest over it. Every branch settles `presented_ownship` before
// it refreshes the status, because the status is read from it.
void ClientState::update_local_predicted_aircraft_for_render() {
    retain_pending_local_inputs_for_current_aircraft();
    const AircraftSnapshot* record = my_aircraft();
    if (record == nullptr) {
        presented_ownship.reset();
        clear_local_correction_state();
        refresh_local_ownship_presentation_status(LocalOwnshipPresentationSource::authoritative_no_prediction, false,
                                                  Duration{0}, 0, false);
        return;
    }
    const AircraftSnapshot authoritative = *record;
    trim_pending_local_inputs_by_record(authoritative);
    // A destroyed aircraft is not flown on by queued inputs, and with an empty queue there is
    // nothing to replay. Both draw the authoritative record and end any correction.
    if (authoritative.status.fatal || authoritative.status.crashed || pending_local_inputs.empty()) {
        presented_ownship.reset();
        clear_local_correction_state();
        refresh_local_ownship_presentation_status(LocalOwnshipPresentationSource::fallback_authoritative, false,
                                                  Duration{0}, 0, false);
        return;
    }
    // A simulation that did not take the aircraft, or lost it, leaves
    // nothing predicted: the authoritative record is drawn.
    presented_ownship = predict_pending_inputs(authoritative, pending_local_inputs, world.flight_tuning_mode);
    refresh_local_ownship_presentation_status(LocalOwnshipPresentationSource::predicted_sent_inputs, false,
                                              Duration{0}, 0, false);
}

// Forgets what was sent and drawn, but leaves `last_acked_input_seq` alone: inputs numbered at or
// below it are still refused by `record_local_control_sent`.
void ClientState::reset_local_prediction() {
    pending_local_inputs.clear();
    last_sent_input_seq.reset();
    presented_ownship.reset();
    clear_local_correction_state();
    ownship_subtick_smoother.clear();
    refresh_local_ownship_presentation_status(LocalOwnshipPresentationSource::authoritative_no_prediction, false,
                                              Duration{0}, 0, false);
}

}  // namespace zorv_client::state
