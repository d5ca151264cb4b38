#include "zorv_client/state/diagnostics.hpp"

#include <cstdio>

#include "zorv_client/common/env_flags.hpp"

namespace zorv_client::state {

bool StateDiagnostics::switched_on(std::string_view name) const {
    const auto value = environment.text(name);
    return value && truthy_env_value(std::string_view(*value));
}

void StateDiagnostics::write_standard_error(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace zorv_client::state
