// The command-line runner: decides whether this process hands a sign-in
// callback to the running client, prints help or the version, runs the
// window-library smoke test, or runs the client.
#pragma once

#include <ostream>
#include <span>
#include <string>

#include "zorv_client/common/environment.hpp"

namespace zorv_client {

// `args` starts with the program path. Returns the exit status, 0 or 1.
int run_cli(std::span<const std::string> args, const Environment& env, std::ostream& out, std::ostream& err);

}  // namespace zorv_client
