// The code exchange against the loopback server: the request it sends, the
// address rule of the auth base URL and the replies it accepts.
#include "zorv_client/auth/native_auth_exchange.hpp"

#include <gtest/gtest.h>

#include "account_test_support.hpp"

namespace zorv_client::auth::testing {
namespace {

// Runs the exchange with one fixed request, so that the tests vary only the base URL, the settings
// and the scripted reply.
class Exchange : public AccountServerTest {
protected:
    NativeAuthExchangeRequest request() const {
        return NativeAuthExchangeRequest(VerifiedNativeAuthCallback{"code-1", "state-1", "verifier-1"}, "0.3.2", "10");
    }
    // Flattens both outcomes into one string, which lets a table hold sessions and errors side by
    // side: a session reads "a|r|1", a failure reads as its message.
    std::string result(std::string_view base, const NativeAuthExchangeSettings& settings = {}) const {
        auto session = exchange_native_auth_code(base, request(), settings);
        if (!session) return session.error().message();
        return session->access_token + "|" + session->refresh_token + "|" + session->client_session_id;
    }
};

TEST_F(Exchange, PostsTheFiveKeysWithOnlyAJsonContentType) {
    const std::string expected = std::string(replies::access_token) + "|" + std::string(replies::refresh_token) + "|7";
    // The base carries a path, a query and a fragment, none of which may reach the request: the
    // target checked below is the endpoint path alone. No reply is scripted, so the server's
    // default answer supplies the expected tokens and the session id 7.
    ASSERT_EQ(result(server.base_url() + "some/path?x=1#frag"), expected);
    auto sent = last_request();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/api/account/native/exchange");
    // Compared as text, not as parsed JSON, so the order of the keys and the lack of spaces are
    // fixed too.
    EXPECT_EQ(sent.body, R"({"code":"code-1","state":"state-1","codeVerifier":"verifier-1",)"
                         R"("clientVersion":"0.3.2","protocolVersion":"10"})");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    // HTTP libraries may add headers such as Accept or Expect by themselves, so their absence has
    // to be checked one by one.
    EXPECT_EQ(sent.header("Accept"), std::nullopt);
    EXPECT_EQ(sent.header("Authorization"), std::nullopt);
    EXPECT_EQ(sent.header("Expect"), std::nullopt);
}

TEST_F(Exchange, AuthBaseMustBeHttpsOrLoopbackHttp) {
    const std::string rule = "invalid native auth base URL: auth base URL must be https, except localhost for local testing";
    for (const char* base : {"http://auth.example.test/", "ftp://localhost/", "http://127.0.0.2/", "zorv://auth"}) {
        EXPECT_EQ(result(base), rule) << base;
    }
    EXPECT_EQ(result("nonsense"), "invalid native auth base URL: relative URL without a base");
    // The base is judged before anything is sent: after five refused bases the server has seen no
    // request.
    EXPECT_EQ(request_count(), 0u);
}

TEST_F(Exchange, RepliesBecomeASessionOrAnError) {
    const std::string parse = "native auth exchange response parse failed: ";
    struct Case {
        int status;
        std::string body;
        std::string result;
    };
    const Case cases[] = {
        {401, replies::exchange_authenticated(), "native auth code exchange failed: HTTP status 401"},
        {200, R"({"state":"pending"})", "native auth exchange rejected: authorization_exchange_rejected"},
        {200, R"({"state":"pending","code":null})", "native auth exchange rejected: authorization_exchange_rejected"},
        {200, R"({"state":"failed","code":"expired_code"})", "native auth exchange rejected: expired_code"},
        {200, R"({"state":"failed","code":""})", "native auth exchange rejected: "},
        {200, R"({"state":"Authenticated","access_token":"a","refresh_token":"r","client_session_id":"1"})",
         "native auth exchange rejected: authorization_exchange_rejected"},
        {200, R"({"state":"authenticated","access_token":"  ","refresh_token":"r","client_session_id":"1"})",
         parse + "authenticated exchange response missing access_token"},
        {200, R"({"state":"authenticated","access_token":"a","refresh_token":null,"client_session_id":"1"})",
         parse + "authenticated exchange response missing refresh_token"},
        {200, R"({"state":"authenticated","access_token":"a","refresh_token":"r"})",
         parse + "authenticated exchange response missing client_session_id"},
        {200, R"({"state":"authenticated","access_token":"a\r\nX-Injected: 1","refresh_token":"r","client_session_id":"1"})",
         parse + "authenticated exchange response has control characters in access_token"},
        {200, R"({"state":"authenticated","access_token":"a","refresh_token":"r\u0000","client_session_id":"1"})",
         parse + "authenticated exchange response has control characters in refresh_token"},
        {200, R"({"state":"authenticated","access_token":"a","refresh_token":"r","client_session_id":"1\n"})",
         parse + "authenticated exchange response has control characters in client_session_id"},
        {200, R"({"state":"authenticated","access_token":" a ","refresh_token":"r","client_session_id":"1","extra":[1]})",
         " a |r|1"},
        {200, R"(["authenticated",null,"a","r","1"])", "a|r|1"},
        {200, R"({"state":"authenticated","state":"authenticated"})", parse + "duplicate field `state` at line 1 column 33"},
        {200, "not json", parse + "expected ident at line 1 column 2"},
        {200, R"({"code":"x"})", parse + "missing field `state` at line 1 column 12"},
    };
    // The parse errors carry exact positions. In `{"code":"x"}` the missing state is noticed at
    // the closing brace, column 12; in "not json" the `n` could begin `null`, so the `o` in column
    // 2 is the first wrong character.
    for (const auto& c : cases) {
        // Each reply is labelled text/plain, and the good ones still become sessions, so the
        // content type of a reply does not decide the outcome.
        server.script(ScriptedReply{c.status, "text/plain", c.body, ScriptedReply::Stall::none});
        EXPECT_EQ(result(server.base_url()), c.result) << c.body;
    }
}

TEST_F(Exchange, HungOrOversizedRepliesFailInsteadOfBlocking) {
    NativeAuthExchangeSettings impatient;
    // Short enough to keep the test quick, since both stalled replies below have to run into this
    // limit.
    impatient.time_limit = std::chrono::milliseconds(300);
    server.script(ScriptedReply{200, "application/json", replies::exchange_authenticated(), ScriptedReply::Stall::before_headers});
    // Only the prefix is compared, which leaves the wording of the timeout itself open.
    EXPECT_TRUE(result(server.base_url(), impatient).starts_with("native auth code exchange failed: "));
    server.script(ScriptedReply{200, "application/json", replies::exchange_authenticated(), ScriptedReply::Stall::mid_body});
    EXPECT_TRUE(result(server.base_url(), impatient).starts_with("native auth code exchange failed: "));
    // JSON allows trailing spaces, so this document would parse; the 65536 spaces alone use up the
    // limit and the document pushes the body over it. The default settings apply here, so the
    // short time limit plays no part.
    server.script(ScriptedReply{200, "application/json", replies::exchange_authenticated() + std::string(65536, ' '),
                                ScriptedReply::Stall::none});
    EXPECT_EQ(result(server.base_url()),
              "native auth code exchange failed: response body exceeds the limit of 65536 bytes");
}

}  // namespace
}  // namespace zorv_client::auth::testing
