// The client session after the command line has been parsed.
#pragma once

#include <expected>
#include <ostream>

#include "zorv_client/shell/client_error.hpp"
#include "zorv_client/config/client_config.hpp"

namespace zorv_client {

// Runs the start-up steps this build has (in live mode the bootstrap check,
// the update checks and the update gate) and ends with the error that names
// the first step it does not have yet. Start-up reports go to `out` and `err`.
std::expected<void, ClientError> run_client(config::ClientConfig config, std::ostream& out, std::ostream& err);

}  // namespace zorv_client
