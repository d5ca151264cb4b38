// The sign-in callback URL "zorv://auth/callback?code=...&state=..." that
// the browser hands to a second client process.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "zorv_client/auth/native_auth_error.hpp"

namespace zorv_client::auth {

// 16 to 256 bytes, each an ASCII letter, digit, '-', '.', '_' or '~'.
bool is_safe_pkce_token(std::string_view text);

struct NativeAuthCallback {
    std::string code;
    std::string state;

    // Accepts only scheme "zorv", host "auth" and path "/callback" with a
    // safe code and state; an "error" parameter is a browser rejection.
    static std::expected<NativeAuthCallback, NativeAuthError> parse(std::string_view url_text);

    friend bool operator==(const NativeAuthCallback&, const NativeAuthCallback&) = default;
};

}  // namespace zorv_client::auth
