#include "zorv_core/bombs.hpp"

#include "zorv_core/state.hpp"

namespace zorv_core {

void run_bomb_stage(CoreState& /*state*/, std::vector<CoreEvent>& /*events*/) {}

}  // namespace zorv_core
