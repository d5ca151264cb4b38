// Local prediction of the ownship: the control inputs sent and not yet
// acknowledged, replayed each frame over the newest authoritative record
// with the simulation's flight model.
#pragma once

#include <cstdint>
#include <string>

#include "zorv_protocol/uplink.hpp"

namespace zorv_client::state {

inline constexpr std::size_t kPendingLocalInputCapacity = 180;

struct PendingLocalInput {
    std::string aircraft_id;
    std::uint32_t sequence = 0;
    zorv_protocol::FlightControlInput control;
    friend bool operator==(const PendingLocalInput&, const PendingLocalInput&) = default;
};

}  // namespace zorv_client::state
