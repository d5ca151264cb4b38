// The ownship step of one frame, after the controls have been sent: the
// operation that the start-up settings choose (plain prediction, prediction
// with correction smoothing, the free-running tail on top, or with
// prediction off the local visual smoother or nothing).
#pragma once

#include <optional>

#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/state/presentation/presentation_settings.hpp"

namespace zorv_client::state {

// `now`: time since the start of the run. `controls`: the frame's flight
// controls, none when the frame built none. `visual_lead`: how far the
// free-running tail runs ahead (the frame's elapsed time, or the time since
// the last control frame went out when that is longer).
void present_ownship_for_frame(ClientState& state, const PresentationSettings& settings, Duration now,
                               const std::optional<zorv_protocol::FlightControlInput>& controls,
                               Duration visual_lead);

}  // namespace zorv_client::state
