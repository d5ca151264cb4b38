/*
 * Checks how the redirect URL of a browser sign-in is taken apart and which tokens it may carry. A
 * table of URLs goes through NativeAuthCallback::parse, and each result is either the code and
 * state or an error compared as a whole message. The length and alphabet rule that parse applies
 * to both values is then tested directly through is_safe_pkce_token.
 */
#include "zorv_client/auth/native_auth_callback.hpp"

#include <gtest/gtest.h>

namespace zorv_client::auth {
namespace {

// Both values must meet the token rule tested at the end: 21 and 22 bytes, made of letters,
// digits, '-' and '_'. Shortened below 16 bytes, they would turn the accepting rows into failures.
const std::string code = "code-ABCDEFGHIJKLMNOP";
const std::string state = "state_0123456789abcdef";

TEST(NativeAuthCallback, AcceptsOnlyTheCallbackTargetWithSafeMaterial) {
    struct Case {
        std::string url;
        std::string error;  // empty: accepted
    };
    const std::string target = "callback must target zorv://auth/callback";
    // The scheme matches in either case, but the host does not, and a trailing slash makes another
    // path. With two codes the first wins. An `error` parameter, even an empty one, outranks a
    // valid code and state. The `zorv:auth` row also lacks a state, yet reports the target, so the
    // target is checked first.
    const Case cases[] = {
        {"zorv://auth/callback?code=" + code + "&state=" + state, ""},
        {"ZORV://auth/callback?state=" + state + "&extra=1&code=" + code, ""},
        {"zorv://auth/callback?code=" + code + "&state=" + state + "&code=x", ""},
        {"zorv://auth/callback/?code=" + code + "&state=" + state, "invalid native auth callback URL: " + target},
        {"zorv://other/callback?code=" + code + "&state=" + state, "invalid native auth callback URL: " + target},
        {"zorv://AUTH/callback?code=" + code + "&state=" + state, "invalid native auth callback URL: " + target},
        {"https://auth/callback?code=" + code + "&state=" + state, "invalid native auth callback URL: " + target},
        {"zorv:auth/callback?code=" + code, "invalid native auth callback URL: " + target},
        {"auth/callback", "invalid native auth callback URL: relative URL without a base"},
        {"zorv://auth/callback?error=access_denied&code=" + code + "&state=" + state,
         "native auth browser authorization rejected: access_denied"},
        {"zorv://auth/callback?error=", "native auth browser authorization rejected: "},
        {"zorv://auth/callback?state=" + state, "native auth callback is missing code"},
        {"zorv://auth/callback?code=" + code, "native auth callback is missing state"},
        {"zorv://auth/callback?code=short&state=" + state,
         "invalid native auth callback URL: callback code/state contains invalid PKCE material"},
        {"zorv://auth/callback?code=" + code + "&state=bad+" + state,
         "invalid native auth callback URL: callback code/state contains invalid PKCE material"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto parsed = NativeAuthCallback::parse(c.url);
        if (c.error.empty()) {
            ASSERT_TRUE(parsed) << parsed.error().message();
            EXPECT_EQ(parsed->code, code);
            EXPECT_EQ(parsed->state, state);
        } else {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error().message(), c.error);
        }
    }
}

TEST(NativeAuthCallback, SafeTokensAreSixteenToTwoHundredFiftySixUnreservedBytes) {
    EXPECT_TRUE(is_safe_pkce_token(std::string(16, 'a')));
    EXPECT_TRUE(is_safe_pkce_token(std::string(256, '~')));
    EXPECT_TRUE(is_safe_pkce_token("Az09-._~Az09-._~"));
    EXPECT_FALSE(is_safe_pkce_token(std::string(15, 'a')));
    EXPECT_FALSE(is_safe_pkce_token(std::string(257, 'a')));
    // Each bad character follows 16 good ones, so the length is within range and only the alphabet
    // can cause the refusal. The last entry is a two-byte UTF-8 letter.
    for (const char* bad : {"+", "/", "=", " ", "\xC3\xA9"}) {
        EXPECT_FALSE(is_safe_pkce_token(std::string(16, 'a') + bad)) << bad;
    }
}

}  // namespace
}  // namespace zorv_client::auth
