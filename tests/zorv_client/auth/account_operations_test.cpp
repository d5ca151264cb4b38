// Every account operation: its method, path, body keys and token, and the
// checks its reply must pass.
#include <gtest/gtest.h>

#include <functional>

#include "account_test_support.hpp"
#include "zorv_client/auth/native_account_ui_state.hpp"

namespace zorv_client::auth::testing {
namespace {

using Operations = AccountServerTest;
// Replies that fail a check share this one text, whatever the fault, so the tables below need only
// say whether a reply is accepted.
const std::string invalid = "account service returned an invalid response";
// A session handle of the accepted form, used both as a revocation target and inside session
// lists.
const std::string handle = std::string(replies::session_handle);

// Requests are compared as exact text, so the order of the JSON keys is pinned along with their
// names.
TEST_F(Operations, MethodsPathsBodiesAndTokens) {
    // `call` runs one operation. An empty `authorization` means that the header must be absent,
    // not that it is left unchecked.
    struct Case {
        std::function<std::string(const NativeAccountApi&)> call;
        const char* method;
        const char* path;
        std::string body;
        std::optional<std::string> authorization;
    };
    // The operations return different result types; this generic lambda turns each into the same
    // string, "ok" or the error's text, so that they fit one table.
    auto ok = [](const auto& r) { return outcome(r); };
    // Confirming with and without a token gives the same body and differs only in the header. In
    // profile changes an unset field is left out of the body, while an empty string or false
    // counts as set and is sent. Listing sessions is a GET with an empty body. The client and
    // protocol versions go only with some operations, so a new row should copy the body of its own
    // operation, not that of a neighbour.
    const Case cases[] = {
        {[&](const auto& a) { return ok(a.signup({"e@x.test", "pw", "Red", "falcon", true, false})); }, "POST",
         "/api/account/native/signup",
         R"({"email":"e@x.test","password":"pw","requested_callsign":"Red","avatar_preset_id":"falcon",)"
         R"("public_presence_opt_in":true,"public_leaderboard_opt_in":false,"client_version":"v0.3.2",)"
         R"("protocol_version":"10","device_label":"ZORV macos"})",
         std::nullopt},
        {[&](const auto& a) { return ok(a.refresh("rt")); }, "POST", "/api/account/native/refresh",
         R"({"refresh_token":"rt","client_version":"v0.3.2","protocol_version":"10"})", std::nullopt},
        {[&](const auto& a) { return ok(a.logout("rt")); }, "POST", "/api/account/native/logout",
         R"({"refresh_token":"rt"})", std::nullopt},
        {[&](const auto& a) { return ok(a.confirm("123456", std::nullopt)); }, "POST", "/api/account/native/confirm",
         R"({"confirmation_code":"123456"})", std::nullopt},
        {[&](const auto& a) { return ok(a.confirm("123456", "tok")); }, "POST", "/api/account/native/confirm",
         R"({"confirmation_code":"123456"})", "Bearer tok"},
        {[&](const auto& a) { return ok(a.resend_confirmation("e@x.test")); }, "POST",
         "/api/account/native/resend-confirmation", R"({"email":"e@x.test"})", std::nullopt},
        {[&](const auto& a) { return ok(a.request_password_reset("e@x.test")); }, "POST",
         "/api/account/native/request-password-reset", R"({"email":"e@x.test"})", std::nullopt},
        {[&](const auto& a) { return ok(a.reset_password("code", "next")); }, "POST",
         "/api/account/native/reset-password", R"({"reset_code":"code","next_password":"next"})", std::nullopt},
        {[&](const auto& a) { return ok(a.callsign_availability("Red")); }, "POST",
         "/api/account/native/callsign-availability",
         R"({"callsign":"Red","client_version":"v0.3.2","protocol_version":"10"})", std::nullopt},
        {[&](const auto& a) { return ok(a.update_profile("tok", {std::nullopt, std::nullopt, false})); }, "PATCH",
         "/api/account/native/profile", R"({"public_leaderboard_opt_in":false})", "Bearer tok"},
        {[&](const auto& a) { return ok(a.update_profile("tok", {"", true, false})); }, "PATCH",
         "/api/account/native/profile",
         R"({"avatar_preset_id":"","public_presence_opt_in":true,"public_leaderboard_opt_in":false})", "Bearer tok"},
        {[&](const auto& a) { return ok(a.change_callsign("tok", "pw", "Blue")); }, "POST",
         "/api/account/native/change-callsign", R"({"current_password":"pw","next_callsign":"Blue"})", "Bearer tok"},
        {[&](const auto& a) { return ok(a.change_password("tok", "pw", "next")); }, "POST",
         "/api/account/native/change-password", R"({"current_password":"pw","next_password":"next"})", "Bearer tok"},
        {[&](const auto& a) { return ok(a.request_email_change("tok", "pw", "n@x.test")); }, "POST",
         "/api/account/native/change-email/request", R"({"current_password":"pw","next_email":"n@x.test"})",
         "Bearer tok"},
        {[&](const auto& a) { return ok(a.confirm_email_change("c0de")); }, "POST",
         "/api/account/native/change-email/confirm", R"({"confirmation_code":"c0de"})", std::nullopt},
        {[&](const auto& a) { return ok(a.sessions("tok")); }, "GET", "/api/account/native/sessions", "", "Bearer tok"},
        {[&](const auto& a) { return ok(a.revoke_sessions("tok", "pw", "all")); }, "POST",
         "/api/account/native/sessions/revoke", R"({"current_password":"pw","target":"all"})", "Bearer tok"},
        {[&](const auto& a) { return ok(a.revoke_sessions("tok", "pw", handle)); }, "POST",
         "/api/account/native/sessions/revoke", R"({"current_password":"pw","target":")" + handle + "\"}",
         "Bearer tok"},
        {[&](const auto& a) { return ok(a.deletion_proof("tok", "pw")); }, "POST", "/api/account/native/deletion-proof",
         R"({"current_password":"pw"})", "Bearer tok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // No reply is set in this test, so the fixture's default reply for the path has to pass
        // the operation's own checks. The assertion stops the test here because a failed call may
        // not have left a request to look at.
        ASSERT_EQ(c.call(api()), "ok");
        auto request = last_request();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.target, c.path);
        EXPECT_EQ(request.body, c.body);
        EXPECT_EQ(request.header("Authorization"), c.authorization);
    }
}

// Without a label the key is missing from the body, not sent as null. The default api() carries
// one, as the signup body above shows.
TEST_F(Operations, LoginLeavesTheDeviceLabelOutWhenThereIsNone) {
    ASSERT_EQ(outcome(api(std::nullopt).login("e", "p")), "ok");
    EXPECT_EQ(last_request().body, R"({"email":"e","password":"p","client_version":"v0.3.2","protocol_version":"10"})");
}

// Each case changes one piece of a valid reply, so the outcome can be put down to that piece
// alone.
TEST_F(Operations, SignInRepliesAreChecked) {
    // Tokens need at least 32 characters, so these two lie on either side of the limit.
    const std::string token31(31, 't'), token32(32, 't');
    struct Case {
        std::string from, to;
        bool accepted;
    };
    // Account ids are text that must read as a positive unsigned 64-bit number. A plus sign and
    // leading zeros pass, 18446744073709551615 is the largest accepted, and one more, zero, a
    // minus sign or a space is refused. In the token cases the raw strings hold JSON escapes, so
    // the control characters appear only once the reply is parsed; a plain space is accepted. The
    // resend time may be missing, email_verified may not, and an unknown key is refused. The
    // callsign state may also come as an object with one null member.
    const Case cases[] = {
        {R"("account_id":"42")", R"("account_id":"+17")", true},
        {R"("account_id":"42")", R"("account_id":"007")", true},
        {R"("account_id":"42")", R"("account_id":"18446744073709551615")", true},
        {R"("account_id":"42")", R"("account_id":"18446744073709551616")", false},
        {R"("account_id":"42")", R"("account_id":"0")", false},
        {R"("account_id":"42")", R"("account_id":"-5")", false},
        {R"("account_id":"42")", R"("account_id":"12a")", false},
        {R"("account_id":"42")", R"("account_id":"+")", false},
        {R"("account_id":"42")", R"("account_id":" 42")", false},
        {R"("client_session_id":"7")", R"("client_session_id":"abc")", false},
        {std::string(replies::access_token), token31, false},
        {std::string(replies::access_token), token32, true},
        {std::string(replies::refresh_token), token31, false},
        // Control characters would reach the header lines of later requests.
        {std::string(replies::access_token), token32 + R"(\r\nX-Injected: 1)", false},
        {std::string(replies::access_token), token32 + R"(\u0085)", false},
        {std::string(replies::refresh_token), token32 + R"(\u0000)", false},
        {std::string(replies::refresh_token), token32 + " x", true},
        {R"("state":"authenticated")", R"("state":"refreshed")", false},
        {R"("schema_version":1)", R"("schema_version":2)", false},
        {R"(,"confirmation_resend_available_at":null})", "}", true},
        {R"("callsign_state":"permanent")", R"("callsign_state":{"neutral":null})", true},
        {R"("callsign_state":"permanent")", R"("callsign_state":"temporary")", false},
        {R"("callsign_state":"permanent")", R"("callsign_state":"Permanent")", false},
        {R"("account_gate":"ready")", R"("account_gate":"callsign_claim_required")", true},
        {R"("account_gate":"ready")", R"("account_gate":"blocked")", false},
        {R"("email_verified":true,)", "", false},
        {R"("callsign":"Red_Baron",)", R"("callsign":"Red_Baron","extra":1,)", false},
    };
    for (const auto& c : cases) {
        reply_with(with_replaced(replies::authenticated(), c.from, c.to));
        auto account = api().login("e", "p");
        EXPECT_EQ(outcome(account), c.accepted ? "ok" : invalid) << c.to;
    }
    // Signup reads the same reply as login. The id is checked as a number but kept as the text
    // received, so "+17" is not turned into "17".
    reply_with(with_replaced(replies::authenticated(), R"("account_id":"42")", R"("account_id":"+17")"));
    // The empty form is sent as it is; blank fields are not refused on the client side.
    auto account = api().signup({});
    ASSERT_TRUE(account);
    EXPECT_EQ(account->account_id, "+17");
    EXPECT_EQ(account->trust.callsign_state, CallsignTrustState::permanent);
    // The client session joins both tokens with the session id from the reply.
    EXPECT_EQ(account->client_session(),
              (AuthenticatedClientSession{std::string(replies::access_token), std::string(replies::refresh_token), "7"}));
}

TEST_F(Operations, SignInReplyWithoutTrustOrActionsIsUnreadable) {
    // Cuts one member out of the document, from its quoted key through the next "},". This works
    // only for an object that has no nested object before its end and is followed by another
    // member.
    auto without = [](std::string doc, std::string key) {
        auto start = doc.find("\"" + key + "\":");
        auto end = doc.find("},", start);
        return doc.erase(start, end + 2 - start);
    };
    // Both objects are required, unlike the optional resend time in the table above.
    for (const char* key : {"trust", "actions"}) {
        reply_with(without(replies::authenticated(), key));
        EXPECT_EQ(outcome(api().login("e", "p")), invalid) << key;
    }
}

TEST_F(Operations, RenewalRepliesAreChecked) {
    struct Case {
        std::string from, to;
        bool accepted;
    };
    // Unlike sign-in, a renewal accepts a session id that is not a number, but still refuses
    // control characters in it. The state must be the renewal's own word, so a sign-in reply is
    // not taken for one. The 32-character minimum holds for both new tokens.
    const Case cases[] = {
        {R"("client_session_id":"7")", R"("client_session_id":"not a number")", true},
        {R"("state":"refreshed")", R"("state":"authenticated")", false},
        {std::string(replies::refresh_token), std::string(31, 'r'), false},
        {std::string(replies::access_token), std::string(31, 'a'), false},
        {std::string(replies::access_token), std::string(replies::access_token) + R"(\n)", false},
        {std::string(replies::refresh_token), std::string(replies::refresh_token) + R"(\r)", false},
        {R"("client_session_id":"7")", R"("client_session_id":"7\r\nX-Injected: 1")", false},
    };
    for (const auto& c : cases) {
        reply_with(with_replaced(replies::refreshed(), c.from, c.to));
        EXPECT_EQ(outcome(api().refresh("rt")), c.accepted ? "ok" : invalid) << c.to;
    }
}

TEST_F(Operations, SmallAcknowledgementsAreChecked) {
    // A well-formed reply that says nothing was revoked counts as a failure.
    reply_with(R"({"schema_version":1,"revoked":false})");
    EXPECT_EQ(outcome(api().logout("rt")), invalid);

    // A null trust is accepted and reads as no value.
    reply_with(R"({"schema_version":1,"state":"confirmation_complete","trust":null})");
    auto confirmed = api().confirm("c", std::nullopt);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->trust, std::nullopt);
    reply_with(R"({"schema_version":1,"state":"confirmed"})");
    EXPECT_EQ(outcome(api().confirm("c", std::nullopt)), invalid);

    // The trailing space is the point: state words must match exactly, without trimming.
    reply_with(replies::action("password_changed "));
    EXPECT_EQ(outcome(api().reset_password("c", "p")), invalid);
    // This word belongs to the password reset, so a resend must refuse it even though the reply
    // has the same shape.
    reply_with(replies::action("reset_requested"));
    EXPECT_EQ(outcome(api().resend_confirmation("e")), invalid);
    // The word is right for this operation; only the schema version is wrong.
    reply_with(R"({"schema_version":2,"state":"reset_requested"})");
    EXPECT_EQ(outcome(api().request_password_reset("e")), invalid);
    // The shared e-mail request leaves the word to its caller.
    reply_with(replies::action("anything"));
    // Same path as resend_confirmation, which refused a foreign word above. Code that calls this
    // function directly has to check the state itself.
    auto action = api().request_with_timeout("/api/account/native/resend-confirmation", "e");
    ASSERT_TRUE(action);
    EXPECT_EQ(action->state, "anything");
}

TEST_F(Operations, CallsignAvailabilityRepliesAreChecked) {
    struct Case {
        std::string from, to;
        bool accepted;
    };
    // Must repeat the list in the fixture's reply character for character, because the cases
    // replace it as text.
    const std::string suggestions = R"(["Red_Baron1","Red-Baron","RedBaron_7"])";
    // At most three suggestions are allowed, and none at all is fine even for a taken callsign. A
    // suggestion of 2 or of 17 characters is refused. The callsign itself is held to a looser
    // rule: a single letter passes, but an empty name or one with a space does not.
    const Case cases[] = {
        {R"("available":false,)", R"("available":true,)", true},
        {suggestions, "[]", true},
        {suggestions, R"(["Red_Baron1","Red-Baron","RedBaron_7","Four"])", false},
        {suggestions, R"(["ab"])", false},
        {suggestions, R"(["abcdefghijklmnopq"])", false},
        {R"("callsign":"Red_Baron")", R"("callsign":"Red Baron")", false},
        {R"("callsign":"Red_Baron")", R"("callsign":"")", false},
        {R"("callsign":"Red_Baron")", R"("callsign":"R")", true},
    };
    for (const auto& c : cases) {
        reply_with(with_replaced(replies::callsign_availability(), c.from, c.to));
        EXPECT_EQ(outcome(api().callsign_availability("Red_Baron")), c.accepted ? "ok" : invalid) << c.to;
    }
}

TEST_F(Operations, ProfileRepliesAreChecked) {
    struct Case {
        std::string from, to;
        bool accepted;
    };
    // An unknown key is refused even when its value is null. The pending e-mail change may be
    // null, missing or an object, and a missing one is no fault.
    const Case cases[] = {
        {R"("schema_version":1)", R"("schema_version":2)", false},
        {R"("avatar_preset_id":"falcon")", R"("avatar_preset_id":"")", false},
        {R"("email":"pilot@example.test")", R"("email":"")", false},
        {R"("email":"pilot@example.test",)", R"("email":"pilot@example.test","extra":null,)", false},
        {R"(,"pending_email_change":null)", "", true},
        {R"("pending_email_change":null)",
         R"("pending_email_change":{"requires_current_approval":false,"requires_new_confirmation":true,"expires_at":"t"})",
         true},
    };
    for (const auto& c : cases) {
        reply_with(with_replaced(replies::profile(), c.from, c.to));
        EXPECT_EQ(outcome(api().profile("tok")), c.accepted ? "ok" : invalid) << c.to;
    }
    // The table shows only that the reply is accepted; this checks that a missing member reads as
    // no value.
    reply_with(with_replaced(replies::profile(), R"(,"pending_email_change":null)", ""));
    auto profile = api().profile("tok");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->actions.pending_email_change, std::nullopt);
}

// In this form nothing but position links a value to its field, so reordering or inserting fields
// in the document types changes what such a reply means.
TEST_F(Operations, DocumentsReadAsArraysOfTheirValuesInFieldOrder) {
    reply_with(R"([1,"pilot@example.test","Red","falcon",)"
               R"([true,"neutral",null,false,false,true,true],["email_unconfirmed",null,null,null]])");
    auto profile = api().profile("tok");
    ASSERT_TRUE(profile) << profile.error().message();
    EXPECT_EQ(profile->callsign, "Red");
    EXPECT_EQ(profile->trust.callsign_state, CallsignTrustState::neutral);
    EXPECT_EQ(profile->actions.account_gate, AccountGate::email_unconfirmed);
    // The trailing actions array is missing. A short array is refused, not filled up with
    // defaults.
    reply_with(R"([1,"pilot@example.test","Red","falcon",[true,"neutral",null,false,false,true,true]])");
    EXPECT_EQ(outcome(api().profile("tok")), invalid);
}

TEST_F(Operations, ProfileChangesAreChecked) {
    // An empty patch must be caught before anything is sent, so the request count may not move. An
    // empty token gives the same text, which shows that the patch is what gets reported.
    std::size_t before = request_count();
    for (const char* token : {"tok", ""}) {
        EXPECT_EQ(outcome(api().update_profile(token, {})), "profile patch is empty");
    }
    EXPECT_EQ(request_count(), before);

    // The fields of this reply are valid; only its state word differs from the expected one.
    reply_with(with_replaced(replies::profile_updated(), "profile_updated", "profile_saved"));
    EXPECT_EQ(outcome(api().update_profile("tok", {"falcon", {}, {}})), invalid);
    reply_with(with_replaced(replies::profile_updated(), R"("callsign":"Red_Baron")", R"("callsign":"")"));
    EXPECT_EQ(outcome(api().update_profile("tok", {"falcon", {}, {}})), invalid);
    // No new reply is set here. The refused one was used up by the call before, so this call gets
    // the fixture's default reply.
    auto updated = api().update_profile("tok", {"falcon", {}, {}});
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->avatar_preset_id, "falcon");

    // The key is part of the searched text, so the replacement hits the access token member and
    // not some other place with the same value.
    const std::string callsign_token = R"("access_token":")" + std::string(replies::access_token) + "\"";
    // Changing the callsign yields a new access token, which has to pass the same checks as one
    // from signing in: 31 characters are too few.
    reply_with(with_replaced(replies::callsign_changed(), callsign_token, R"("access_token":")" + std::string(31, 'a') + "\""));
    EXPECT_EQ(outcome(api().change_callsign("tok", "pw", "Blue")), invalid);
    // Long enough at 32 characters, but followed by an escaped carriage return and line feed.
    reply_with(with_replaced(replies::callsign_changed(), callsign_token,
                             R"("access_token":")" + std::string(32, 'a') + R"(\r\n")"));
    EXPECT_EQ(outcome(api().change_callsign("tok", "pw", "Blue")), invalid);
    // Exactly 32 characters, the shortest token that is accepted.
    reply_with(with_replaced(replies::callsign_changed(), callsign_token, R"("access_token":")" + std::string(32, 'a') + "\""));
    auto changed = api().change_callsign("tok", "pw", "Blue");
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->access_token, std::string(32, 'a'));

    reply_with(replies::action("password_changed"));
    EXPECT_EQ(outcome(api().change_password("tok", "pw", "next")), "ok");
    // A word from another operation is refused here as well.
    reply_with(replies::action("email_changed"));
    EXPECT_EQ(outcome(api().change_password("tok", "pw", "next")), invalid);
}

TEST_F(Operations, EmailChangesAreChecked) {
    // A pending change must require confirmation from the new address. Without that the reply is
    // refused, whether or not approval from the current address is required.
    for (const char* approval : {"true", "false"}) {
        // The inner replacement turns the new confirmation off and the outer one then writes the
        // approval value. For "true" the outer one puts back the same text, so only the inner
        // change counts.
        reply_with(with_replaced(with_replaced(replies::email_change_pending(), R"("requires_new_confirmation":true)",
                                               R"("requires_new_confirmation":false)"),
                                 R"("requires_current_approval":true)",
                                 std::string(R"("requires_current_approval":)") + approval));
        EXPECT_EQ(outcome(api().request_email_change("tok", "pw", "n@x.test")), invalid);
    }
    struct Case {
        std::string word;
        std::string result;
    };
    // Two words are successes with different values: email_changed gives true and
    // approval_recorded gives false. The word of the earlier request step is an error here.
    const Case cases[] = {{"email_changed", "true"}, {"approval_recorded", "false"}, {"email_change_pending", invalid}};
    for (const auto& c : cases) {
        reply_with(replies::action(c.word));
        auto done = api().confirm_email_change("c0de");
        // The result holds a bool, so success and value are tested separately; testing `done`
        // alone would not tell a recorded approval from a finished change.
        EXPECT_EQ(done ? (*done ? "true" : "false") : done.error().message(), c.result) << c.word;
    }
}

TEST_F(Operations, SessionListsAreChecked) {
    // Builds one complete list entry around a handle. The cases that drop a member depend on this
    // exact text.
    auto entry = [](const std::string& h) {
        return R"({"handle":")" + h + R"(","label":"L","client_version":"v0.3.2","created_at":"a","last_used_at":"b","current":false})";
    };
    // Repeats the same entry `count` times, with a comma before each one but the first. Equal
    // handles are therefore accepted within one list.
    auto list = [&](std::size_t count, const std::string& h) {
        std::string text = R"({"schema_version":1,"sessions":[)";
        for (std::size_t i = 0; i < count; ++i) text += (i ? "," : "") + entry(h);
        return text + "]}";
    };
    struct Case {
        std::string body;
        bool accepted;
    };
    // Fifty sessions are the most a list may hold, and an empty list is valid. Handles may mix
    // upper and lower case. The first refused handle has the right length but its first hyphen is
    // one place late, and the second ends in "g", which is not a hex digit. A label may be
    // missing; the `current` flag may not.
    const Case cases[] = {
        {list(0, handle), true},
        {list(50, handle), true},
        {list(51, handle), false},
        {list(2, "0F8FAD5B-d9cb-469F-a165-70867728950E"), true},
        {list(1, "0f8fad5bd-9cb-469f-a165-70867728950e"), false},
        {list(1, "0f8fad5b-d9cb-469f-a165-70867728950g"), false},
        {with_replaced(list(1, handle), R"("label":"L",)", ""), true},
        {with_replaced(list(1, handle), R"(,"current":false)", ""), false},
        {with_replaced(list(1, handle), R"("schema_version":1)", R"("schema_version":2)"), false},
    };
    for (const auto& c : cases) {
        reply_with(c.body);
        // Only the start of the body is printed, because a list of 50 entries would bury the
        // message.
        EXPECT_EQ(outcome(api().sessions("tok")), c.accepted ? "ok" : invalid) << c.body.substr(0, 120);
    }
    reply_with(replies::sessions());
    auto sessions = api().sessions("tok");
    ASSERT_TRUE(sessions);
    // Stops the test before the indexing below could run past the end.
    ASSERT_EQ(sessions->size(), 2u);
    EXPECT_EQ((*sessions)[0].label, "ZORV macos");
    EXPECT_TRUE((*sessions)[0].current);
    // A session without a label reads as no value, not as an empty string.
    EXPECT_EQ((*sessions)[1].label, std::nullopt);
}

// A target is either exactly "all" or a full session handle.
TEST_F(Operations, RevocationTargetsAndReplies) {
    // Case and surrounding spaces count, so "ALL" and "all " are refused. The last target is a
    // handle that lacks its final digit.
    for (const std::string target : {"ALL", "all ", "", " all", "0f8fad5b-d9cb-469f-a165-70867728950"}) {
        std::size_t before = request_count();
        // The target is refused before a request is made. The token is empty as well, yet the text
        // names the target.
        EXPECT_EQ(outcome(api().revoke_sessions("", "pw", target)), "invalid session target") << target;
        EXPECT_EQ(request_count(), before);
    }
    // Here the state word is right and the version wrong; the next reply has the version right and
    // the word wrong.
    reply_with(R"({"schema_version":2,"state":"sessions_revoked"})");
    EXPECT_EQ(outcome(api().revoke_sessions("tok", "pw", "all")), invalid);
    reply_with(replies::action("revoked"));
    EXPECT_EQ(outcome(api().revoke_sessions("tok", "pw", "all")), invalid);
}

TEST_F(Operations, DeletionProofLengthIsChecked) {
    // Has to match the proof in the fixture's reply, since it is the text being replaced.
    const std::string proof = "proof-0123456789abcdefghij";
    struct Case {
        std::size_t length;
        bool accepted;
    };
    // Both ends of the accepted range, 22 to 128 characters, are tested together with the length
    // just outside each.
    for (const Case c : {Case{21, false}, Case{22, true}, Case{128, true}, Case{129, false}}) {
        reply_with(with_replaced(replies::deletion_proof(), proof, std::string(c.length, 'p')));
        EXPECT_EQ(outcome(api().deletion_proof("tok", "pw")), c.accepted ? "ok" : invalid) << c.length;
    }
    // A state word that is only the beginning of the expected one is refused.
    reply_with(with_replaced(replies::deletion_proof(), "deletion_proof_created", "deletion_proof"));
    EXPECT_EQ(outcome(api().deletion_proof("tok", "pw")), invalid);
}

// Checks how a failed request turns into the status and text shown to the user, and that the same
// error can end differently for a signup.
TEST(NativeAccountUiState, RequestFailedSetsStatusAndText) {
    using E = NativeAccountError;
    using S = NativeAccountUiStatus;
    const std::string unknown =
        "Signup outcome unknown. Try normal sign in with the same email; do not submit signup again yet.";
    const std::string unavailable =
        "Account service is unavailable. Your stored sign-in remains intact; retry when status recovers.";
    // `signup` tells request_failed which kind of request it was. `start` is the status before the
    // failure, so that cases where it must stay the same can be told apart from those where it
    // changes.
    struct Case {
        E error;
        bool signup;
        S start;
        S status;
        std::string message;
    };
    // If the service is unavailable or its reply unreadable, a signup may still have gone through,
    // so the status becomes unknown and the text advises against signing up again. The same outage
    // outside a signup only reports the service as unavailable. A required update is definite even
    // for a signup. Among rejections the code account_disabled sets a status of its own; the wrong
    // password and the oversized request keep the starting status and only set the message.
    const Case cases[] = {
        {E::ServiceUnavailable{}, true, S::SubmittingSignup, S::SignupOutcomeUnknown, unknown},
        {E::InvalidResponse{}, true, S::SubmittingSignup, S::SignupOutcomeUnknown, unknown},
        {E::ServiceUnavailable{}, false, S::Submitting, S::AccountServiceUnavailable, unavailable},
        {E::UpdateRequired{}, true, S::SubmittingSignup, S::ClientUpdateRequired, "client update required"},
        {E::Rejected{"account_disabled", "Your account is disabled.", 403}, false, S::Submitting, S::AccountDisabled,
         "Your account is disabled."},
        {E::Rejected{"bad_password", "Wrong password.", 401}, false, S::Submitting, S::Submitting, "Wrong password."},
        {E::InvalidRequest{"request is too large"}, true, S::SubmittingSignup, S::SubmittingSignup,
         "request is too large"},
    };
    for (const auto& c : cases) {
        // The state starts busy and without a message, so the checks below prove that the call
        // cleared the one and set the other.
        NativeAccountUiState state{std::nullopt, true, c.start};
        NativeAccountUiState::request_failed(state, c.error, c.signup);
        EXPECT_FALSE(state.busy);
        // Leaving `busy` set would keep the state marked as waiting for a request that has already
        // ended, so it is cleared even where the status stays at a submitting value.
        EXPECT_EQ(state.status, c.status) << c.error.message();
        EXPECT_EQ(state.message, c.message);
    }
}

}  // namespace
}  // namespace zorv_client::auth::testing
