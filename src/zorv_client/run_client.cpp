/*
 * Takes the parsed configuration and returns a start-up error at once, without using it.
 */
#include "zorv_client/run_client.hpp"

namespace zorv_client {

std::expected<void, ClientError> run_client(config::ClientConfig config) {
    (void)config;
    return std::unexpected<ClientError>(ClientError::StartupUnavailable{"this build has no game session yet"});
}

}  // namespace zorv_client
