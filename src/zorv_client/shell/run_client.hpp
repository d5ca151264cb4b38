// The client session after the command line has been parsed: the start-up
// steps on the main thread, the frame loop until the player quits, and the
// release of everything in a fixed order.
#pragma once

#include <expected>
#include <ostream>

#include "zorv_client/common/environment.hpp"
#include "zorv_client/config/client_config.hpp"
#include "zorv_client/shell/client_error.hpp"

namespace zorv_client {

// Live mode (no replay manifest): bootstrap, update gate, configuration
// completed from the bootstrap document, sign-in and the network thread.
// Replay mode: the replay bundle instead, and no network. Both then load the
// asset bundle, open the game window with sound and run the frame loop.
// A quit on any screen is a success. Start-up reports go to `out` and `err`.
std::expected<void, ClientError> run_client(config::ClientConfig config, const Environment& env, std::ostream& out,
                                            std::ostream& err);

}  // namespace zorv_client
