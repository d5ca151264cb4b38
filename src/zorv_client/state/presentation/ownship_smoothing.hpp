// Sub-tick smoothing of the predicted ownship between server ticks, and the
// age taper of its extrapolation.
#pragma once

#include <cstdint>
#include <optional>

#include "zorv_client/state/basics/session_time.hpp"
#include "zorv_protocol/aircraft.hpp"

namespace zorv_client::state {

// One server tick, 1,000,000,000 / 60 ns truncated: the step of the
// free-running tail.
inline constexpr std::int64_t kTickNs = ticks_to_duration(1).count();
static_assert(kTickNs == 16'666'666);

// The point from which the sub-tick smoother extrapolates.
struct LocalOwnshipSubTickAnchor {
    zorv_protocol::AircraftSnapshot origin;
    zorv_protocol::AircraftSnapshot target;
    Duration anchored_at{0};
    std::uint32_t tick = 0;
    zorv_protocol::AircraftOrientationBasis basis;
    friend bool operator==(const LocalOwnshipSubTickAnchor&, const LocalOwnshipSubTickAnchor&) = default;
};

struct LocalOwnshipSubTickSmoother {
    std::optional<LocalOwnshipSubTickAnchor> anchor;
    std::uint32_t eff_age_us = 0;
    std::uint32_t residual_mdeg = 0;
    std::uint32_t residual_mm = 0;
    bool reanchored = false;

    // The visual target for this frame from the prediction target of
    // `predicted_tick`.
    zorv_protocol::AircraftSnapshot visual_target(Duration now, const zorv_protocol::AircraftSnapshot& target,
                                                  std::uint32_t predicted_tick);
    void record_reanchor_residual(Duration now, const LocalOwnshipSubTickAnchor& old_anchor,
                                  const zorv_protocol::AircraftSnapshot& new_target);
    // The anchor none and the four figures zero.
    void clear();

    friend bool operator==(const LocalOwnshipSubTickSmoother&, const LocalOwnshipSubTickSmoother&) = default;
};

// The effective extrapolation age: the age itself up to 33 ms, then closing
// in on 50 ms; never above 49,999,999 ns.
Duration tapered_extrapolation_age(Duration age);

}  // namespace zorv_client::state
