// Browser sign-in material, the sign-in page URL and the callback check.
#include <gtest/gtest.h>

#include <set>

#include "zorv_client/auth/native_auth_callback.hpp"
#include "zorv_client/auth/native_auth_pkce.hpp"
#include "zorv_client/auth/website_account_links.hpp"
#include "zorv_client/common/deployment.hpp"

namespace zorv_client::auth {
namespace {

// A view of the same bytes without a copy, valid only as long as the text behind it lives.
std::span<const unsigned char> bytes_of(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

TEST(Base64Url, Rfc4648VectorsWithoutPaddingAndTheUrlSafeAlphabet) {
    // Inputs whose length is not a multiple of three would normally end in '=': "f" gives "Zg",
    // not "Zg==". The last vector covers the two characters that differ from plain base64: fb ff
    // bf splits into the six-bit values 62, 63, 62, 63, which are "-_-_" here and "+/+/" there.
    const std::pair<std::string_view, std::string_view> vectors[] = {
        {"", ""},          {"f", "Zg"},         {"fo", "Zm8"},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xbf", "-_-_"},
    };
    for (const auto& [input, encoded] : vectors) EXPECT_EQ(base64url_encode(bytes_of(input)), encoded) << encoded;
}

TEST(Pkce, ChallengeIsTheRfc7636ExampleForItsVerifier) {
    // The hash runs over the characters of the verifier as they stand, not over the bytes they
    // would decode to.
    EXPECT_EQ(pkce_code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, AttemptHasThreeDifferentSafeTokensAndExpiresAfterTenMinutes) {
    // The odd five nanoseconds show that created_at keeps the given time in full and is not cut to
    // whole seconds.
    const WallTime now = WallTime(std::chrono::seconds(1'700'000'000)) + std::chrono::nanoseconds(5);
    auto session = NativeAuthPkceSession::generate(now);
    ASSERT_TRUE(session) << session.error().message();
    // A set drops duplicates, so three entries prove that the tokens differ from one another.
    std::set<std::string> tokens{session->state, session->nonce, session->code_verifier};
    EXPECT_EQ(tokens.size(), 3u);
    for (const auto& token : tokens) {
        // 32 bytes give 43 characters without padding: ten groups of three bytes make 40, and the
        // two bytes left over make 3. The challenge below has the same length because a SHA-256
        // digest is 32 bytes long.
        EXPECT_EQ(token.size(), 43u);
        EXPECT_TRUE(is_safe_pkce_token(token)) << token;
    }
    EXPECT_EQ(session->code_challenge.size(), 43u);
    EXPECT_EQ(session->code_challenge, pkce_code_challenge(session->code_verifier));
    EXPECT_EQ(session->created_at, now);
    EXPECT_EQ(session->expires_at - session->created_at, std::chrono::seconds(600));
}

// One-letter values keep the expected URLs readable. They are too short for is_safe_pkce_token, so
// this session suits only calls that do not check the tokens again.
NativeAuthPkceSession fixed_session() {
    NativeAuthPkceSession session;
    session.state = "S";
    session.nonce = "N";
    session.code_verifier = "V";
    session.code_challenge = "C";
    session.created_at = WallTime(std::chrono::seconds(1000));
    session.expires_at = session.created_at + native_auth_attempt_lifetime;
    return session;
}

TEST(WebsiteAccountLinks, SignInPageUrlCarriesTheEightPairsInOrder) {
    // The state, the nonce and the challenge go into the URL, but the verifier "V" must not: it
    // stays with the client until the code is exchanged. The redirect address is percent-encoded,
    // so its "://" appears as %3A%2F%2F.
    const std::string query = "?nativeAuth=pkce&redirectUri=zorv%3A%2F%2Fauth%2Fcallback&state=S&nonce=N"
                              "&codeChallenge=C&codeChallengeMethod=S256&clientVersion=0.3.2&protocolVersion=10";
    struct Case {
        const char* base;
        WebsiteAccountPage page;
        std::string url;
    };
    // Blanks around the base and slashes at its end are dropped before the page path is added, so
    // exactly one slash joins them. A path inside the base, such as /site, is kept.
    const Case cases[] = {
        {" https://web.test/// ", WebsiteAccountPage::Login, "https://web.test/account/login/" + query},
        {"https://web.test", WebsiteAccountPage::Signup, "https://web.test/account/signup/" + query},
        {"https://web.test/site/", WebsiteAccountPage::ForgotPassword,
         "https://web.test/site/account/forgot-password/" + query},
    };
    for (const auto& c : cases) {
        auto url = WebsiteAccountLinks(c.base).native_auth_url(c.page, fixed_session(), "0.3.2", "10");
        ASSERT_TRUE(url) << url.error().message();
        EXPECT_EQ(*url, c.url);
    }
    // Building the links object does not report a bad base; the error comes only when a URL is
    // asked of it.
    auto bad = WebsiteAccountLinks("no scheme").native_auth_url(WebsiteAccountPage::Login, fixed_session(), "0.3.2", "10");
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().message().starts_with("invalid native auth handoff URL: ")) << bad.error().message();
}

TEST(WebsiteAccountLinks, BlankOrSlashOnlyBaseFallsBackToTheBuiltInSite) {
    // Nothing is left of these after trimming. " / " needs both blanks and slashes removed.
    for (const char* base : {"", "   ", "///", " / "}) {
        EXPECT_EQ(WebsiteAccountLinks(base).base_url(), deployment::default_website_base_url()) << base;
    }
    EXPECT_EQ(WebsiteAccountLinks(" https://web.test/// ").base_url(), "https://web.test");
}

TEST(NativeAuthCallback, VerifyChecksExpiryBeforeTheState) {
    const auto session = fixed_session();
    const NativeAuthCallback matching{"code-0123456789abcdef", "S"};
    const NativeAuthCallback other{"code-0123456789abcdef", "T"};
    struct Case {
        NativeAuthCallback callback;
        WallTime now;
        const char* result;
    };
    // The moment of expiry itself still counts as valid, and one nanosecond later does not. The
    // fourth row is both late and mismatched and must report the expiry, which fixes the order of
    // the two checks.
    const Case cases[] = {
        {matching, session.expires_at, "ok"},
        {matching, session.created_at, "ok"},
        {matching, session.expires_at + std::chrono::nanoseconds(1), "native auth callback expired"},
        {other, session.expires_at + std::chrono::seconds(1), "native auth callback expired"},
        {other, session.expires_at, "native auth callback state mismatch"},
    };
    for (const auto& c : cases) {
        auto verified = NativeAuthCallback::verify(c.callback, session, c.now);
        EXPECT_EQ(verified ? "ok" : verified.error().message(), c.result);
        if (verified) {
            // The code and state come from the callback, the verifier "V" from the session. The
            // extra parentheses keep the macro from splitting the braces at their commas.
            EXPECT_EQ(*verified, (VerifiedNativeAuthCallback{"code-0123456789abcdef", "S", "V"}));
        }
    }
}

TEST(QueryParam, FirstPairByDecodedName) {
    // `a%62` decodes to `ab`, so it is the first pair of that name and hides the later `ab=2`. In
    // values '+' becomes a space and %21 becomes '!'. A name without '=' yields an empty value,
    // which differs from a missing name.
    auto url = web::parse_url("zorv://auth/callback?a%62=1&ab=2&c=x+y%21&flag");
    ASSERT_TRUE(url);
    EXPECT_EQ(query_param(*url, "ab"), "1");
    EXPECT_EQ(query_param(*url, "c"), "x y!");
    EXPECT_EQ(query_param(*url, "flag"), "");
    EXPECT_EQ(query_param(*url, "missing"), std::nullopt);
}

}  // namespace
}  // namespace zorv_client::auth
