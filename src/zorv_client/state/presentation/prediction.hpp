// Local prediction of the ownship: the control inputs sent and not yet
// acknowledged, replayed each frame over the newest authoritative record
// with the simulation's flight model.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "zorv_protocol/aircraft.hpp"
#include "zorv_protocol/uplink.hpp"
#include "zorv_protocol/world_runtime.hpp"

namespace zorv_client::state {

inline constexpr std::size_t kPendingLocalInputCapacity = 180;

struct PendingLocalInput {
    std::string aircraft_id;
    std::uint32_t sequence = 0;
    zorv_protocol::FlightControlInput control;
    friend bool operator==(const PendingLocalInput&, const PendingLocalInput&) = default;
};

// A fresh simulation seeded from `base`, one tick per queued input from the
// oldest on, read back against `base`. None when the simulation did not keep
// the aircraft.
std::optional<zorv_protocol::AircraftSnapshot> predict_pending_inputs(const zorv_protocol::AircraftSnapshot& base,
                                                                      const std::deque<PendingLocalInput>& inputs,
                                                                      zorv_protocol::FlightTuningMode tuning_mode);

// The same with one set of controls for `steps` ticks.
std::optional<zorv_protocol::AircraftSnapshot> predict_repeated_controls(
    const zorv_protocol::AircraftSnapshot& base, const zorv_protocol::FlightControlInput& controls,
    std::uint32_t steps, zorv_protocol::FlightTuningMode tuning_mode);

}  // namespace zorv_client::state
