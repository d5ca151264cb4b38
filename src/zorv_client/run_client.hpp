// The client session after the command line has been parsed.
#pragma once

#include <expected>

#include "zorv_client/client_error.hpp"
#include "zorv_client/config/client_config.hpp"

namespace zorv_client {

// Runs the start-up steps this build has and ends with the error that
// names the first missing one.
std::expected<void, ClientError> run_client(config::ClientConfig config);

}  // namespace zorv_client
