#include "zorv_core/ground.hpp"

namespace zorv_core {

void run_ground_stage(CoreAircraftState& /*aircraft*/, const WorldTerrain& /*terrain*/,
                      const FlightTuning& /*tuning*/, std::uint64_t /*tick_number*/,
                      std::vector<CoreEvent>& /*events*/) {}

}  // namespace zorv_core
