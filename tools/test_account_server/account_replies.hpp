// Valid canned documents of the account service for every reply type, and
// its error document. Tests take them whole or change one value.
#pragma once

#include <string>
#include <string_view>

namespace zorv_tools::account_replies {

// 40 characters, long enough for every token check.
inline constexpr std::string_view access_token = "access-token-0123456789abcdefghijklmnopq";
inline constexpr std::string_view refresh_token = "refresh-token-0123456789abcdefghijklmnop";
inline constexpr std::string_view session_handle = "0f8fad5b-d9cb-469f-a165-70867728950e";

std::string trust();
std::string actions();
std::string profile();

// login and signup.
std::string authenticated();
// refresh.
std::string refreshed();
std::string logout();
std::string confirmation();
std::string callsign_availability();
// {"schema_version":1,"state":<word>}
std::string action(std::string_view word);
std::string profile_updated();
std::string callsign_changed();
std::string email_change_pending();
std::string sessions();
std::string deletion_proof();
// The website's answer to a code exchange.
std::string exchange_authenticated();

// {"schema_version":1,"state":"rejected","code":<code>,"message":<message>}
std::string error_document(std::string_view code, std::string_view message);

}  // namespace zorv_tools::account_replies
