// Where a second client process leaves a sign-in callback URL for the
// running client to pick up.
#pragma once

#include <filesystem>
#include <optional>

#include "zorv_client/common/environment.hpp"

namespace zorv_client::auth {

// ZORV_CLIENT_AUTH_CALLBACK_FILE, trimmed, when it is set, valid UTF-8 and
// not blank; otherwise HOME/Library/Application Support/ZORV/
// native-auth-callback.url; none when HOME is unset.
std::optional<std::filesystem::path> native_auth_callback_file_path(const Environment& env);

}  // namespace zorv_client::auth
