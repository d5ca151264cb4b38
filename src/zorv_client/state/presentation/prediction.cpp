// Local prediction of the ownship: queued inputs, or one set of controls,
// replayed over an authoritative record.
#include "zorv_client/state/presentation/prediction.hpp"

#include "zorv_client/state/basics/core_bridge.hpp"

namespace zorv_client::state {

using zorv_protocol::AircraftSnapshot;

// The inputs' aircraft ids and sequences are not looked at: the caller must pass a queue that
// belongs to `base` and holds what it has not yet applied. An empty queue reads back the seeded
// state.
std::optional<AircraftSnapshot> predict_pending_inputs(const AircraftSnapshot& base,
                                                       const std::deque<PendingLocalInput>& inputs,
                                                       zorv_protocol::FlightTuningMode tuning_mode) {
    auto seed = core_bridge::seed_prediction(base, tuning_mode);
    if (!seed) return std::nullopt;
    // Each replay changes the seed in place, so the order of the queue decides the result.
    for (const PendingLocalInput& input : inputs) core_bridge::replay_input(*seed, input.control);
    return core_bridge::read_back_prediction(base, *seed);
}

// Zero steps replay nothing. The cost grows with `steps`, which has no bound here, so the caller
// must limit it.
std::optional<AircraftSnapshot> predict_repeated_controls(const AircraftSnapshot& base,
                                                          const zorv_protocol::FlightControlInput& controls,
                                                          std::uint32_t steps,
                                                          zorv_protocol::FlightTuningMode tuning_mode) {
    auto seed = core_bridge::seed_prediction(base, tuning_mode);
    if (!seed) return std::nullopt;
    for (std::uint32_t i = 0; i < steps; ++i) core_bridge::replay_input(*seed, controls);
    return core_bridge::read_back_prediction(base, *seed);
}

}  // namespace zorv_client::state
