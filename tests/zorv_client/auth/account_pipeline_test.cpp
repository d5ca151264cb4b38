// The request pipeline against the loopback account server: headers and
// exact body bytes, the request and reply limits, the reply's Content-Type,
// the rejection documents and replies that never come or break off.
#include <gtest/gtest.h>

#include "account_test_support.hpp"

namespace zorv_client::auth::testing {
namespace {

using Pipeline = AccountServerTest;
using Stall = ScriptedReply::Stall;

// Comparing the body as one string pins the order of the fields, the absence of spaces and the
// escaping, not just the values. The version goes in as "0.3.2" and comes out as "v0.3.2", and the
// device label is the default argument of the fixture's api().
TEST_F(Pipeline, PostCarriesTheJsonHeadersAndTheExactBody) {
    ASSERT_EQ(outcome(api().login("pilot@example.test", "pa\"ss")), "ok");
    auto request = last_request();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/account/native/login");
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Authorization"), std::nullopt);
    // An Expect header would ask the server to agree before the body is sent. Some HTTP libraries
    // add it only to larger bodies, which is why the size test below checks for it again.
    EXPECT_EQ(request.header("Expect"), std::nullopt);
    // In these raw strings the backslash before the inner quote is a real byte: the JSON escape of
    // the plain quote in the password given above.
    EXPECT_EQ(request.body, R"({"email":"pilot@example.test","password":"pa\"ss","client_version":"v0.3.2",)"
                            R"("protocol_version":"10","device_label":"ZORV macos"})");
}

TEST_F(Pipeline, GetSendsTheJsonHeadersAndTheBearerTokenWithoutABody) {
    // The space inside the token is deliberate: a token may contain spaces as long as something
    // visible is in it, and it reaches the header unchanged.
    ASSERT_EQ(outcome(api().profile("tok en")), "ok");
    auto request = last_request();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/api/account/native/profile");
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "Bearer tok en");
    EXPECT_EQ(request.body, "");
}

TEST_F(Pipeline, RequestsGoToTheBasesSchemeHostAndPortOnly) {
    // The base gets an extra path and a fragment. Neither may show up in the request target, which
    // still starts at /api.
    auto built = NativeAccountApi::create(server.base_url() + "some/path#fragment", "0.3.2", "10", std::nullopt);
    ASSERT_TRUE(built);
    ASSERT_EQ(outcome(built->sessions("token")), "ok");
    EXPECT_EQ(last_request().target, "/api/account/native/sessions");
}

// The limit applies to the encoded JSON body, not to the password. The frame is 76 bytes and each
// 'p' encodes to one byte, so a password of 16308 characters gives exactly 16384 bytes and one of
// 16309 goes over.
TEST_F(Pipeline, BodyOfSixteenKibibytesIsSentAndOneByteMoreIsNot) {
    // {"email":"","password":"<pw>","client_version":"v0.3.2","protocol_version":"10"}
    const std::size_t frame = std::string(R"({"email":"","password":"","client_version":"v0.3.2","protocol_version":"10"})").size();
    // Without a label the body has no device_label field. The default label of api() would add
    // bytes that the frame does not count.
    auto unlabelled = api(std::nullopt);
    ASSERT_EQ(outcome(unlabelled.login("", std::string(16384 - frame, 'p'))), "ok");
    EXPECT_EQ(last_request().body.size(), 16384u);
    EXPECT_EQ(last_request().header("Expect"), std::nullopt);

    // Comparing the count before and after shows that the oversized request is refused in the
    // client and never reaches the server.
    std::size_t before = request_count();
    auto too_large = unlabelled.login("", std::string(16385 - frame, 'p'));
    EXPECT_EQ(outcome(too_large), "request is too large");
    EXPECT_EQ(too_large.error().code(), "invalid_request");
    EXPECT_EQ(request_count(), before);
}

TEST_F(Pipeline, BodiesThatCannotBeEncodedAreNotSent) {
    // The byte 0xFF cannot occur in UTF-8, so the email has no valid JSON form. The failure is an
    // error result rather than an exception, and nothing is sent.
    EXPECT_EQ(outcome(api().login("bad\xFF", "pw")), "request could not be encoded");
    EXPECT_EQ(request_count(), 0u);
}

TEST_F(Pipeline, AccessTokenMustHoldAVisibleCharacterAndAtMostFourKibibytes) {
    // The limit of 4096 counts the token alone, without the "Bearer " in front of it.
    const std::string max_token(4096, 'a');
    ASSERT_EQ(outcome(api().profile(max_token)), "ok");
    EXPECT_EQ(last_request().header("Authorization"), "Bearer " + max_token);
    // A control character would end the header line and start another.
    const std::string refused[] = {"", "   ", "\t\n", std::string(4097, 'a'), "tok\r\nX-Injected: 1",
                                   std::string("tok\0en", 6), "tok\xC2\x85"};
    // The list covers blank tokens, one byte too many, a line break, a NUL and the two-byte UTF-8
    // form of the control character U+0085. The NUL case needs its explicit length of 6, or the
    // string would end after "tok".
    for (const std::string& token : refused) {
        std::size_t before = request_count();
        // The size names the failing case without writing control characters into the test output.
        EXPECT_EQ(outcome(api().profile(token)), "invalid access token") << token.size();
        // The same check has to guard calls that carry a body. The patch holds a callsign-like
        // value so that the token is what gets refused.
        EXPECT_EQ(outcome(api().update_profile(token, NativeProfilePatch{"falcon", {}, {}})), "invalid access token");
        EXPECT_EQ(request_count(), before);
    }
}

// Trailing spaces are legal after a JSON document, so padding changes only the size. At 65536
// bytes the reply still parses; at 65537 it is refused although its content is just as valid.
TEST_F(Pipeline, RepliesAreReadUpToSixtyFourKibibytes) {
    std::string document = replies::profile();
    reply_with(document + std::string(65536 - document.size(), ' '));
    EXPECT_EQ(outcome(api().profile("token")), "ok");
    reply_with(document + std::string(65537 - document.size(), ' '));
    EXPECT_EQ(outcome(api().profile("token")), "account service returned an invalid response");
}

// The type must be exactly "application/json" in lower case, either alone or followed directly by
// a semicolon. A space before the semicolon or a longer word such as "application/jsonx" is
// refused, and so is a missing header.
TEST_F(Pipeline, SuccessRepliesMustBeTypedApplicationJson) {
    struct Case {
        std::optional<std::string> type;
        bool accepted;
    };
    const Case cases[] = {
        {"application/json", true},
        {"application/json; charset=utf-8", true},
        {"application/json;charset=utf-8", true},
        {"Application/JSON", false},
        {"text/json", false},
        {"application/json ;charset=utf-8", false},
        {"application/jsonx", false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        // The reply is scripted directly because reply_with() always sends application/json.
        server.script(ScriptedReply{200, c.type, replies::profile(), Stall::none});
        EXPECT_EQ(outcome(api().profile("token")), c.accepted ? "ok" : "account service returned an invalid response")
            << c.type.value_or("<none>");
    }
}

// A well-formed error document wins over the status and is read whatever its Content-Type, as the
// 401 sent as text/html shows. Without one, 503 and 426 become their own kinds of error, and the
// other statuses here become a rejection with the general message and the code "request_rejected".
TEST_F(Pipeline, RejectionsBecomeTheServicesCodeOrTheFallbackOfTheStatus) {
    const std::string general = "The account request was not accepted.";
    // Sixty-four characters is the longest code accepted. One more makes the whole document count
    // as unreadable, so its message is dropped too.
    const std::string code64(64, 'a');
    struct Case {
        int status;
        std::optional<std::string> type;
        std::string body;
        std::string message;
        std::string code;
        std::uint16_t rejected_status;  // 0: not a rejection
    };
    // Control characters are removed from the message, not replaced, so "Line one\nline two"
    // becomes "Line oneline two". If only blanks remain, the general message is used but the code
    // is kept. Outer spaces stay, and 200 characters are cut to 160. The last case exceeds the
    // 65536-byte reply limit, so its otherwise good document is not used.
    const Case cases[] = {
        {503, "text/html", "<html>down</html>", "account service is temporarily unavailable", "temporarily_unavailable", 0},
        {503, "application/json", replies::error_document("maintenance", "Back soon."), "Back soon.", "maintenance", 503},
        {426, std::nullopt, "", "client update required", "client_update_required", 0},
        {426, "application/json", replies::error_document("too_old", "Update."), "Update.", "too_old", 426},
        {418, "text/plain", "teapot", general, "request_rejected", 418},
        {401, "text/html", replies::error_document("bad_password", "Wrong."), "Wrong.", "bad_password", 401},
        {400, "application/json", replies::error_document("Bad_code", "x"), general, "request_rejected", 400},
        {400, "application/json", replies::error_document(code64, "x"), "x", code64, 400},
        {400, "application/json", replies::error_document(code64 + "a", "x"), general, "request_rejected", 400},
        {400, "application/json", replies::error_document("", "x"), general, "request_rejected", 400},
        {400, "application/json", with_replaced(replies::error_document("c", "x"), "rejected", "failed"), general,
         "request_rejected", 400},
        {400, "application/json", with_replaced(replies::error_document("c", "x"), "\"schema_version\":1", "\"schema_version\":2"),
         general, "request_rejected", 400},
        {400, "application/json", with_replaced(replies::error_document("c", "x"), "}", ",\"extra\":1}"), general,
         "request_rejected", 400},
        {400, "application/json", replies::error_document("c", " \x01\x1f \x7f"), general, "c", 400},
        {400, "application/json", replies::error_document("c", "\xC2\x85\xC2\x9F"), general, "c", 400},
        {400, "application/json", replies::error_document("c", "Line one\nline two"), "Line oneline two", "c", 400},
        {400, "application/json", replies::error_document("c", " padded "), " padded ", "c", 400},
        {400, "application/json", replies::error_document("c", std::string(200, 'm')), std::string(160, 'm'), "c", 400},
        {500, "application/json", replies::error_document("c", std::string(70000, 'm')), general, "request_rejected", 500},
    };
    for (const auto& c : cases) {
        server.script(ScriptedReply{c.status, c.type, c.body, Stall::none});
        auto result = api().login("pilot@example.test", "pw");
        ASSERT_FALSE(result) << c.status << " " << c.body.substr(0, 80);
        EXPECT_EQ(result.error().message(), c.message) << c.body.substr(0, 80);
        EXPECT_EQ(result.error().code(), c.code) << c.body.substr(0, 80);
        // get_if returns null when the error holds another kind, which turns into the 0 that the
        // table uses for 503 and 426 without a document.
        const auto* rejected = std::get_if<NativeAccountError::Rejected>(&result.error().value);
        EXPECT_EQ(rejected ? rejected->status : 0, c.rejected_status) << c.body.substr(0, 80);
    }
}

// What counts is how far the reply got. With nothing before the 300 ms limit the service is
// unavailable; once headers have arrived, a body that stops halfway makes a 200 reply invalid.
TEST_F(Pipeline, NoReplyIsUnavailableAndABrokenBodyIsInvalid) {
    auto patient = impatient_api();
    server.script(ScriptedReply{200, "application/json", replies::profile(), Stall::before_headers});
    EXPECT_EQ(outcome(patient.profile("token")), "account service is temporarily unavailable");
    server.script(ScriptedReply{200, "application/json", replies::profile(), Stall::mid_body});
    EXPECT_EQ(outcome(patient.profile("token")), "account service returned an invalid response");
    // A broken body of a rejection falls back to the status.
    server.script(ScriptedReply{401, "application/json", replies::error_document("c", "m"), Stall::mid_body});
    EXPECT_EQ(outcome(patient.profile("token")), "The account request was not accepted.");
    // The client stays usable after every failure.
    EXPECT_EQ(outcome(patient.profile("token")), "ok");
}

// This uses TEST rather than the fixture, whose server would be running for the whole test.
TEST(PipelineWithoutServer, RefusedConnectionIsUnavailable) {
    std::string base;
    {
        // The server must exist for a moment to supply an address. It is destroyed at the end of
        // the block, before the request, while the copied string in base lives on.
        zorv_tools::AccountServer gone;
        base = gone.base_url();
    }
    auto built = NativeAccountApi::create(base, "0.3.2", "10", std::nullopt);
    ASSERT_TRUE(built);
    EXPECT_EQ(outcome(built->profile("token")), "account service is temporarily unavailable");
}

}  // namespace
}  // namespace zorv_client::auth::testing
