// One replicated tick update applied to the session model.
#include "zorv_client/state/client_state.hpp"

namespace zorv_client::state {

// Not built yet.
PresentationUpdateReport ClientState::apply_tick(zorv_protocol::SessionReplicatedUpdate, bool) { return {}; }

}  // namespace zorv_client::state
