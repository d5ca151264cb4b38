// Where the session model's diagnostic lines go and where its trace
// switches are read: standard error and the process environment in a run,
// a buffer and a fixed table in tests.
#pragma once

#include <functional>
#include <string_view>

#include "zorv_client/common/environment.hpp"

namespace zorv_client::state {

struct StateDiagnostics {
    // Receives one whole line, ending in a line feed.
    using LineSink = std::function<void(std::string_view)>;

    Environment environment = Environment::process();
    LineSink error_line = write_standard_error;

    // Whether the opt-in switch `name` is on at this moment (read afresh on
    // every call).
    bool switched_on(std::string_view name) const;

    static void write_standard_error(std::string_view line);
};

}  // namespace zorv_client::state
