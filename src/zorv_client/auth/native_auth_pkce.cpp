/*
 * Draws the random strings of one sign-in attempt and derives the S256 challenge from the
 * verifier. NativeAuthPkceSession::generate takes three strings from random_url_token, checks them
 * all, and only then hashes the verifier. The random strings and the digest are each 32 bytes put
 * through the same base64url encoder, so each comes out as 43 characters.
 */
#include "zorv_client/auth/native_auth_pkce.hpp"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <array>

#include "zorv_client/auth/native_auth_callback.hpp"

namespace zorv_client::auth {

std::string base64url_encode(std::span<const unsigned char> bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // The exact length, rounded up: 32 bytes give (128 + 2) / 3 = 43, which is 10 groups of 4
    // characters and 3 more for the last 2 bytes.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t v = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        // The leftover 8 bits fill two characters; the low 4 bits of the second are zero.
        std::uint32_t v = std::uint32_t(bytes[i]) << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
    } else if (rest == 2) {
        std::uint32_t v = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
    }
    return out;
}

std::string pkce_code_challenge(std::string_view code_verifier) {
    std::array<unsigned char, 32> digest{};
    gnutls_hash_fast(GNUTLS_DIG_SHA256, code_verifier.data(), code_verifier.size(), digest.data());
    return base64url_encode(digest);
}

std::expected<std::string, NativeAuthError> random_url_token() {
    std::array<unsigned char, 32> bytes{};
    int rc = gnutls_rnd(GNUTLS_RND_KEY, bytes.data(), bytes.size());
    if (rc < 0) return std::unexpected(NativeAuthError::RandomGeneration{gnutls_strerror(rc)});
    return base64url_encode(bytes);
}

std::expected<NativeAuthPkceSession, NativeAuthError> NativeAuthPkceSession::generate(WallTime now) {
    NativeAuthPkceSession session;
    // The first failed draw ends the attempt, so a partly filled session is never returned.
    for (std::string* token : {&session.state, &session.nonce, &session.code_verifier}) {
        auto drawn = random_url_token();
        if (!drawn) return std::unexpected(std::move(drawn.error()));
        *token = std::move(*drawn);
    }
    for (const std::string* token : {&session.state, &session.nonce, &session.code_verifier}) {
        if (!is_safe_pkce_token(*token)) return std::unexpected(NativeAuthError::InvalidPkceMaterial{});
    }
    // The hash covers the verifier's 43 characters, not the 32 bytes they encode.
    session.code_challenge = pkce_code_challenge(session.code_verifier);
    session.created_at = now;
    session.expires_at = now + native_auth_attempt_lifetime;
    return session;
}

}  // namespace zorv_client::auth
