// Where a second client process leaves a sign-in callback URL for the
// running client to pick up.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

#include "zorv_client/common/environment.hpp"

namespace zorv_client::auth {

// A hand-off file holds one URL: the running client reads at most this
// many bytes of it, and the hand-off run writes no longer URL.
inline constexpr std::size_t callback_file_size_limit = 65536;

// ZORV_CLIENT_AUTH_CALLBACK_FILE, trimmed, when it is set, valid UTF-8 and
// not blank; otherwise HOME/Library/Application Support/ZORV/
// native-auth-callback.url; none when HOME is unset.
std::optional<std::filesystem::path> native_auth_callback_file_path(const Environment& env);

}  // namespace zorv_client::auth
