// The secret material of one browser sign-in attempt (PKCE with S256):
// random state, nonce and code verifier, and the code challenge.
#pragma once

#include <chrono>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "zorv_client/auth/native_auth_error.hpp"

namespace zorv_client::auth {

using WallTime = std::chrono::system_clock::time_point;

// How long an attempt may wait for its callback.
inline constexpr std::chrono::seconds native_auth_attempt_lifetime{600};

// RFC 4648 base64 with the URL-safe alphabet and no '=' padding.
std::string base64url_encode(std::span<const unsigned char> bytes);

// SHA-256 of the text's bytes, base64url without padding (43 characters).
std::string pkce_code_challenge(std::string_view code_verifier);

// 32 bytes from the system's secure random source as base64url without
// padding (43 characters).
std::expected<std::string, NativeAuthError> random_url_token();

struct NativeAuthPkceSession {
    std::string state;
    std::string nonce;
    std::string code_verifier;
    std::string code_challenge;
    WallTime created_at;
    WallTime expires_at;

    // A new attempt made at `now`, expiring 600 seconds later.
    static std::expected<NativeAuthPkceSession, NativeAuthError> generate(WallTime now);

    friend bool operator==(const NativeAuthPkceSession&, const NativeAuthPkceSession&) = default;
};

}  // namespace zorv_client::auth
