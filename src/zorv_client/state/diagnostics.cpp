/*
 * Reads trace switches from the held environment and hands log lines to standard error.
 */
#include "zorv_client/state/diagnostics.hpp"

#include "zorv_client/common/env_flags.hpp"
#include "zorv_client/common/log_line.hpp"

namespace zorv_client::state {

bool StateDiagnostics::switched_on(std::string_view name) const {
    const auto value = environment.text(name);
    // An unset variable is off, whatever truthy_env_value accepts.
    return value && truthy_env_value(std::string_view(*value));
}

void StateDiagnostics::write_standard_error(std::string_view line) {
    write_log_text_to_stderr(line);
}

}  // namespace zorv_client::state
