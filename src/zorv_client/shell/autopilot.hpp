// The autopilot assist: it rewrites the pitch, roll and yaw of the controls
// about to be sent for the player's aircraft with a small integer control
// law, holding a height and heading (level), a speed and heading (climb) or
// a height while circling (orbit). Stick input switches it off.
#pragma once

#include <cstdint>

#include "zorv_client/state/model/client_state.hpp"
#include "zorv_protocol/aircraft.hpp"
#include "zorv_protocol/uplink.hpp"

namespace zorv_client {

enum class AutopilotMode : std::uint8_t { level = 0, climb = 1, orbit = 2, off = 3 };

struct AutopilotState {
    std::int32_t heading_target_mdeg = 0;  // attitude yaw to hold
    std::int32_t altitude_target_mm = 0;   // world z to hold
    AutopilotMode mode = AutopilotMode::off;
};

struct AutopilotResult {
    zorv_protocol::FlightControlInput controls;
    bool manual_override = false;
};

// The controls with the assist applied. Any stick input turns the mode off
// and passes the controls through with the override flag.
AutopilotResult apply_autopilot_assist(const zorv_protocol::FlightControlInput& controls, AutopilotState& autopilot,
                                       const zorv_protocol::AircraftSnapshot& aircraft);

// The autopilot key: steps off -> level -> climb -> orbit -> off for a
// usable aircraft, capturing the hold targets when a mode is entered, and
// sets the notice; without a usable aircraft the mode goes off.
void cycle_autopilot(AutopilotState& autopilot, state::ClientState& state);

}  // namespace zorv_client
