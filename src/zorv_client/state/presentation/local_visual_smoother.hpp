// The local visual smoother: with prediction off, extrapolates the last
// authoritative ownship a little way so that it moves smoothly between
// server ticks.
#pragma once

#include <cstdint>
#include <optional>

#include "zorv_client/state/basics/session_time.hpp"
#include "zorv_protocol/aircraft.hpp"

namespace zorv_client::presentation {

using state::Duration;

struct LocalAircraftVisualSmoother {
    std::optional<zorv_protocol::AircraftSnapshot> last_observed;
    Duration observed_at{0};
    std::uint32_t observed_tick = 0;

    void observe_authoritative_aircraft(Duration now, std::uint32_t tick,
                                        const zorv_protocol::AircraftSnapshot* aircraft);
    std::optional<zorv_protocol::AircraftSnapshot> sample(Duration now, Duration max_extrapolation) const;

    friend bool operator==(const LocalAircraftVisualSmoother&, const LocalAircraftVisualSmoother&) = default;
};

}  // namespace zorv_client::presentation
