// The signed-in session made from an access token that the player supplied,
// and the start-up line that says how the session was obtained.
#pragma once

#include <string>
#include <string_view>

#include "zorv_client/auth/account_documents.hpp"

namespace zorv_client::auth {

// The token unchanged with the fixed placeholders "mock-renewal-cookie" and
// "stub-player-handle-7". Such a session is never stored and never reaches
// the sign-in screens.
AuthenticatedClientSession local_access_token_session(std::string_view access_token);

// "client_auth_status access_token_present={0|1}
// access_token_source={supplied|native} token_storage=MacosKeychain
// native_session_present={0|1}"
std::string format_client_auth_status(bool access_token_present, bool supplied, bool native_session_present);

}  // namespace zorv_client::auth
