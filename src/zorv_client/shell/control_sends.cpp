/*
 * Turns one frame's input into numbered control messages for the player's aircraft. The sampled
 * controls pass through the autopilot and then the shot bookkeeping, and the pacer decides how
 * many sends the elapsed time allows. The outcome returned holds the same controls that were
 * handed to the pacer.
 */
#include "zorv_client/shell/control_sends.hpp"

#include <limits>

namespace zorv_client {

std::expected<ControlSendsOutcome, ClientError> run_control_sends(state::ClientState& state,
                                                                  input::InputState& input, NetworkLink* link,
                                                                  ControlSendState& sends, AutopilotState& autopilot,
                                                                  nanoseconds dt, ControlSounds& sounds,
                                                                  const FrameClock& clock) {
    std::optional<zorv_protocol::AircraftSnapshot> aircraft;
    if (const auto* mine = state.my_aircraft()) aircraft = *mine;
    std::optional<std::string> aircraft_id;
    // Mode 1 is a dead or crashed aircraft, 2 a live one with a link, and 0 the rest, including a
    // live aircraft without a link.
    std::uint8_t mode = 0;
    if (aircraft && (aircraft->status.fatal || aircraft->status.crashed)) {
        mode = 1;
    } else if (aircraft && link) {
        mode = 2;
        if (const std::string* id = state.my_aircraft_id()) aircraft_id = *id;
    }
    if (mode != 2 && (mode == 1 || !state.has_local_aircraft_for_presence())) autopilot.mode = AutopilotMode::off;

    std::optional<zorv_protocol::FlightControlInput> controls = input.controls_for_send(mode);
    ControlSendsOutcome outcome;
    if (!aircraft || !link || !aircraft_id || !controls) {
        // A fresh pacer drops whatever the old one held, so none of it reaches a later send;
        // input_seq is left alone and the numbering carries on.
        sends.pacer = net::LocalInputSendPacer{};
        return outcome;
    }

    auto assisted = apply_autopilot_assist(*controls, autopilot, *aircraft);
    zorv_protocol::FlightControlInput pass_controls = assisted.controls;
    if (assisted.manual_override) state.set_notice("autopilot manual override");

    std::optional<zorv_protocol::ShotReport> primary;
    const auto fired = state.advance_primary_fire_for_frame(dt, pass_controls.fire_primary);
    if (std::holds_alternative<state::PrimaryFireOutcome::DryFire>(fired.value)) {
        sounds.primary_dry_fire_click();
    } else if (const auto* shot = std::get_if<state::PrimaryFireOutcome::Fired>(&fired.value)) {
        primary = shot->report;
    }
    std::optional<zorv_protocol::ShotReport> secondary;
    if (pass_controls.fire_secondary) secondary = state.try_emit_secondary_shot_report();
    if (primary) sounds.local_gun_fire();
    if (secondary) sounds.bomb_release_side_cue();
    // A bomb release without a report is taken out of the controls, so neither the sends nor the
    // outcome claim a drop that was not booked.
    if (pass_controls.fire_secondary && !secondary) pass_controls.fire_secondary = false;

    outcome.controls = pass_controls;
    outcome.sampled_at = clock.now();
    outcome.primary_report = primary;

    sends.pacer.observe_frame(pass_controls.toggle_ignition, primary, secondary);
    const int due = sends.pacer.due_sends(dt);
    for (int i = 0; i < due; ++i) {
        net::ControlSend send = sends.pacer.next_send(pass_controls);
        auto queued = link->send_control(sends.input_seq, *aircraft_id, send.controls, std::move(send.primary_report),
                                         std::move(send.secondary_report));
        if (!queued) return std::unexpected(ClientError(ClientError::Network{std::move(queued.error())}));
        // The number moves on only after a queued send: starting at 7, two due sends use 7 and 8
        // and leave 9. At the top of the range it stays put instead of wrapping to 0.
        if (sends.input_seq != std::numeric_limits<std::uint32_t>::max()) ++sends.input_seq;
    }
    return outcome;
}

}  // namespace zorv_client
