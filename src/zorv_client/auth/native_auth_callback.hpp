// The sign-in callback URL "zorv://auth/callback?code=...&state=..." that
// the browser hands to a second client process.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <optional>

#include "zorv_client/auth/native_auth_error.hpp"
#include "zorv_client/auth/native_auth_pkce.hpp"
#include "zorv_client/web/url.hpp"

namespace zorv_client::auth {

// 16 to 256 bytes, each an ASCII letter, digit, '-', '.', '_' or '~'.
bool is_safe_pkce_token(std::string_view text);

// The form-decoded value of the first query pair whose decoded name is
// `name`, or none.
std::optional<std::string> query_param(const web::Url& url, std::string_view name);

// Whether a command-line argument is handed to the running client: a
// callback that parses, or the browser's rejection (an "error" parameter) at
// the callback target, so that the waiting screen shows the rejection
// instead of waiting until its deadline.
bool is_native_auth_handoff_url(std::string_view text);

// A callback that matched its attempt, with the attempt's code verifier.
struct VerifiedNativeAuthCallback {
    std::string code;
    std::string state;
    std::string code_verifier;
    friend bool operator==(const VerifiedNativeAuthCallback&, const VerifiedNativeAuthCallback&) = default;
};

struct NativeAuthCallback {
    std::string code;
    std::string state;

    // Accepts only scheme "zorv", host "auth" and path "/callback" with a
    // safe code and state; an "error" parameter is a browser rejection.
    static std::expected<NativeAuthCallback, NativeAuthError> parse(std::string_view url_text);

    // Expired when `now` is past the attempt's expiry (exactly at it is still
    // in time), then StateMismatch when the states differ.
    static std::expected<VerifiedNativeAuthCallback, NativeAuthError> verify(NativeAuthCallback callback,
                                                                             const NativeAuthPkceSession& session,
                                                                             WallTime now);

    friend bool operator==(const NativeAuthCallback&, const NativeAuthCallback&) = default;
};

}  // namespace zorv_client::auth
