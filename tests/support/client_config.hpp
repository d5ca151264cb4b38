// A client configuration with the development defaults, for network tests.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "zorv_client/config/parse_args.hpp"

namespace zorv_client::net::testing {

// The configuration of these arguments with an empty environment.
inline config::ClientConfig client_config(std::vector<std::string> args = {}) {
    args.insert(args.begin(), "/opt/zorv/zorv_client");
    auto parsed = config::parse_args(args, Environment::from_map({}));
    if (!parsed || !std::holds_alternative<config::ClientConfig>(*parsed))
        throw std::runtime_error("test configuration did not parse");
    return std::get<config::ClientConfig>(*parsed);
}

}  // namespace zorv_client::net::testing
