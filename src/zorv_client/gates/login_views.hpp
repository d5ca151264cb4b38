// The block lists of the login screen (sign in, create account, the two
// reset steps and the account-may-exist view) and the footer text that says
// what the confirm input does next. Both read the form only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/gates/gate_blocks.hpp"
#include "zorv_client/gates/gate_state.hpp"

namespace zorv_client::gate_ui {

std::vector<GateBlock> login_blocks(const gates::GateState& form, std::string_view status);

}  // namespace zorv_client::gate_ui

namespace zorv_client::gates {

// "{key}  NEXT FIELD" on a field followed by a field, else "{key}  {label}"
// of the focused entry; the key is "A" in controller mode, else "ENTER".
std::string native_login_footer(const GateState& form);

// The primary button's label: the form error's retry label, else the
// screen's own.
std::string submit_label(const GateState& form);

}  // namespace zorv_client::gates
