/*
 * Wraps a supplied access token in a session whose other two fields are fixed text, and formats
 * three start-up flags as one status line, with each presence flag written as 1 or 0.
 */
#include "zorv_client/auth/signin_session.hpp"

namespace zorv_client::auth {

AuthenticatedClientSession local_access_token_session(std::string_view access_token) {
    return {std::string(access_token), "mock-renewal-cookie", "stub-player-handle-7"};
}

std::string format_client_auth_status(bool access_token_present, bool supplied, bool native_session_present) {
    std::string line = "client_auth_status access_token_present=";
    line += access_token_present ? '1' : '0';
    line += supplied ? " access_token_source=supplied" : " access_token_source=native";
    line += " token_storage=MacosKeychain native_session_present=";
    line += native_session_present ? '1' : '0';
    return line;
}

}  // namespace zorv_client::auth
