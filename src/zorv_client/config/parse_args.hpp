// Turns the process arguments and the environment into a configuration, or
// into one of the informational commands, or into a ConfigError.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <variant>

#include "zorv_client/config/client_config.hpp"
#include "zorv_client/config/config_error.hpp"
#include "zorv_client/common/environment.hpp"

namespace zorv_client::config {

struct ShowHelp {
    friend bool operator==(const ShowHelp&, const ShowHelp&) = default;
};
struct ShowVersion {
    friend bool operator==(const ShowVersion&, const ShowVersion&) = default;
};
// The hidden --smoke-load-sdl option.
struct SmokeLoadSdl {
    friend bool operator==(const SmokeLoadSdl&, const SmokeLoadSdl&) = default;
};

using ParsedCommand = std::variant<ClientConfig, ShowHelp, ShowVersion, SmokeLoadSdl>;

// `args` starts with the program path. The environment is read first (a bad
// value fails even when the command line would replace it), then the
// arguments in order, then the asset bundle is selected.
std::expected<ParsedCommand, ConfigError> parse_args(std::span<const std::string> args, const Environment& env);

}  // namespace zorv_client::config
