// The start-up's sign-in step in a process of its own (the probe program),
// on the dummy video driver: the lines it reports on standard error, with
// the loopback account service and the keychain and browser stand-ins.
#include <gtest/gtest.h>

#include "gate_harness.hpp"
#include "support/run_process.hpp"
#include "support/text_lines.hpp"

namespace zorv_client::gates {
namespace {

using testing::GateHarness;
namespace replies = testing::replies;

// It carries no line end, so a test can compare it both with one element of lines_of and, with
// "\n" added, with the whole error output.
const std::string native_status =
    "client_auth_status access_token_present=1 access_token_source=native token_storage=MacosKeychain "
    "native_session_present=1";

using zorv_client::testing::has_line;
using zorv_client::testing::lines_of;

// Compares only the start of each line, for reports whose text after "detail=" is not fixed by
// these tests. It is also used the other way round, to show that no line of a kind was printed.
bool has_line_starting(const std::string& text, std::string_view prefix) {
    for (const auto& l : lines_of(text)) {
        if (l.starts_with(prefix)) return true;
    }
    return false;
}

class SignInStepProbe : public ::testing::Test {
protected:
    // Runs the probe program against this test's own harness. The three shared options go first
    // and the test's arguments follow, so a test names only what differs, such as a script or a
    // time limit.
    zorv_client::testing::ProcessResult probe(std::vector<std::string> args) {
        std::vector<std::string> all = {"--account-api", harness.server.base_url(),
                                        "--security",    harness.security_program().string(),
                                        "--open",        harness.open_program().string()};
        all.insert(all.end(), args.begin(), args.end());
        zorv_client::testing::ProcessOptions options;
        options.args = std::move(all);
        // HOME lies inside the harness, so files the probe looks up under it are the test's and
        // not those of the person running the tests.
        options.env = {{"HOME", harness.home().string()},
                       {"SDL_VIDEODRIVER", "dummy"},
                       {"ZORV_INPUT_LOG", "off"},
                       {"PATH", "/usr/bin:/bin"}};
        return zorv_client::testing::run_process(ACCOUNT_GATE_PROBE_PATH, options);
    }
    // ASSERT_TRUE needs a function returning void. On failure it leaves only this helper, and the
    // calling test goes on with the failure recorded.
    void store_token(std::string_view token) { ASSERT_TRUE(harness.keychain()->store_refresh_token(token)); }
    // Flattens two levels into one: a failed read and a keychain without a token both come back as
    // nullopt.
    std::optional<std::string> stored_token() { return harness.keychain()->load_refresh_token().value_or(std::nullopt); }

    // GoogleTest builds a new fixture for each test, so replies queued and faults set on one
    // harness object do not reach the next test.
    GateHarness harness;
};

TEST_F(SignInStepProbe, AStoredTokenRenewedQuicklyOpensNoWindowBeforeTheGate) {
    store_token("stored-refresh-token");
    auto run = probe({});
    ASSERT_EQ(run.status, 0) << run.err;
    // The whole error output is compared, so a second line of any kind would fail the test, not
    // just a wrong status line.
    EXPECT_EQ(run.err, native_status + "\n");
    // The first frame the probe sees is the gate's, in a window that takes
    // the whole 1024x768 dummy display.
    std::vector<std::string> stages;
    for (const auto& line : lines_of(run.out)) {
        if (line.starts_with("stage=")) stages.push_back(line);
    }
    // Has to stop the test here, since front() on an empty vector is undefined.
    ASSERT_FALSE(stages.empty());
    // Timing decides which stage is reported first, so two are accepted: the hand-off card already
    // shown, or the resume stage with shown=0.
    EXPECT_TRUE(stages.front() == "stage=handoff shown=1 window=1024x768" ||
                stages.front() == "stage=resume shown=0 window=1024x768")
        << run.out;
    // The check above covers only the first stage. This one looks through the whole output for a
    // resume stage that was shown later.
    EXPECT_FALSE(has_line(run.out, "stage=resume shown=1 window=1024x768")) << run.out;
    EXPECT_TRUE(has_line(run.out, "probe_result=signed_in access_token=" + std::string(replies::access_token)));
    // Renewal replaces the refresh token: "stored-refresh-token" went in, and the one from the
    // service's reply must be there afterwards.
    EXPECT_EQ(stored_token(), std::string(replies::refresh_token));
}

TEST_F(SignInStepProbe, ASuppliedAccessTokenOpensNoWindow) {
    auto run = probe({"--access-token", "supplied-token"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              "client_auth_status access_token_present=1 access_token_source=supplied token_storage=MacosKeychain "
              "native_session_present=1\n");
    // Equality with the single result line also proves that no "stage=" line was printed.
    EXPECT_EQ(run.out, "probe_result=signed_in access_token=supplied-token\n");
    // The keychain was read all the same.
    EXPECT_TRUE(std::filesystem::exists(harness.keychain_dir() / "calls.log"));
}

TEST_F(SignInStepProbe, ARenewalTimeOutKeepsTheTokenAndQuittingPrintsNoStatus) {
    store_token("stored-refresh-token");
    // With no answer coming, the 300 ms limit below is what ends the renewal, and the probe moves
    // on to the login stage.
    harness.reply_never();
    auto run = probe({"--time-limit-ms", "300", "--script", "login=key:escape,key:escape"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has_line_starting(run.err, "native_refresh_token_startup=transient detail=")) << run.err;
    EXPECT_FALSE(has_line_starting(run.err, "client_auth_status")) << run.err;
    EXPECT_TRUE(has_line(run.out, "probe_result=quit"));
    // A time-out says nothing about whether the token is still good, so it stays for the next
    // start. Only the refusal in the next test removes it.
    EXPECT_EQ(stored_token(), "stored-refresh-token");
}

TEST_F(SignInStepProbe, ARevokedTokenIsDeleted) {
    store_token("stored-refresh-token");
    // A 401 with refresh_revoked is a definite answer from the service, unlike the time-out above,
    // so the stored token is of no more use.
    harness.reply_with(replies::error_document("refresh_revoked", "revoked"), 401);
    auto run = probe({"--script", "login=quit"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Neither a transient line nor a status line appears: the revoked token is dropped silently,
    // and the script quits before anyone signs in.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(stored_token(), std::nullopt);
}

TEST_F(SignInStepProbe, AKeychainThatFailsLeavesASessionForThisRunOnly) {
    // Broken before the probe starts, so both the load at start-up and the store after sign-in
    // fail, which gives the first two error lines.
    harness.break_keychain("keychain is locked");
    // A script is a list of stages parted by semicolons. Each names its stage before the equals
    // sign and then its inputs, parted by commas, in the order they are given.
    auto run = probe({"--script",
                      "login=text:pilot@example.test,key:return,text:hunter22hunter,key:return;ready=key:return"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto err = lines_of(run.err);
    // Fatal, because the three elements are indexed below.
    ASSERT_EQ(err.size(), 3U) << run.err;
    EXPECT_TRUE(err[0].starts_with("native_refresh_token_load=failed detail=")) << err[0];
    EXPECT_TRUE(err[1].starts_with("native_refresh_token_store=session_only detail=refresh token storage failed: "))
        << err[1];
    // The status line is the same as after a stored sign-in. Only the store line before it tells
    // that the session ends with this run.
    EXPECT_EQ(err[2], native_status);
    // A session that could not be stored opens the ready screen, not the card.
    EXPECT_TRUE(has_line(run.out, "stage=ready shown=1 window=1024x768")) << run.out;
    EXPECT_FALSE(has_line_starting(run.out, "stage=handoff")) << run.out;
}

// Builds the sign-in reply of an unconfirmed account by changing one flag in the standard reply.
// The flag must occur there exactly as spelled, without a space after the colon: otherwise find
// gives npos and replace throws std::out_of_range.
std::string unconfirmed_sign_in() {
    std::string text = replies::authenticated();
    const std::string verified = R"("email_verified":true)";
    text.replace(text.find(verified), verified.size(), R"("email_verified":false)");
    return text;
}

TEST_F(SignInStepProbe, AnUnconfirmedAccountSignsOutWithTwoF10PressesEvenWhenTheServiceIsDown) {
    // Replies are used up in the order of the requests: sign-in, then the profile read on entry to
    // the ready screen, then the logout that never gets an answer.
    harness.reply_with(unconfirmed_sign_in());
    harness.reply_with(replies::profile());
    harness.reply_never();  // the logout
    auto run = probe({"--time-limit-ms", "300", "--script",
                      "login=text:pilot@example.test,key:return,text:hunter22hunter,key:return;"
                      "ready=key:f10,key:f10;login=key:escape,key:escape"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The order matters: the failed logout is reported first, and the local credential is cleared
    // in spite of it.
    EXPECT_EQ(run.err,
              "native_account_logout=remote_unavailable code=temporarily_unavailable\n"
              "native_account_signout=local credential cleared\n");
    EXPECT_TRUE(has_line(run.out, "probe_result=quit"));
    EXPECT_EQ(stored_token(), std::nullopt);
}

TEST_F(SignInStepProbe, APasswordChangeRevokesEverySessionAndSignsOut) {
    // Escape on the card leads to the ready screen. There Tab opens account management, three
    // Downs and Return open the password form, and the fields are filled with Tab between them.
    // The first of the last two Returns only asks for confirmation; the second sends the change.
    auto run = probe({"--script",
                      "login=text:pilot@example.test,key:return,text:hunter22hunter,key:return;"
                      "handoff=key:escape;"
                      "ready=key:tab,key:down,key:down,key:down,key:return,text:hunter22hunter,key:tab,"
                      "text:new-password-1,key:tab,key:return,key:return;"
                      "login=key:escape,key:escape"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              "native_account_security_action=PASSWORD CHANGED; EVERY SESSION WAS REVOKED\n"
              "native_account_signout=local credential cleared\n");
    // Exactly one request, although Return was pressed twice on the finished form.
    EXPECT_EQ(harness.requests_to("change-password"), 1U);
    EXPECT_TRUE(has_line(run.out, "probe_result=quit"));
}

TEST_F(SignInStepProbe, AnInvalidStorageNamespaceEndsTheRun) {
    // Does not go through probe(), whose environment is fixed, because this run needs one more
    // variable.
    zorv_client::testing::ProcessOptions options;
    options.args = {"--account-api", harness.server.base_url(), "--security", harness.security_program().string()};
    options.env = {{"HOME", harness.home().string()},
                   {"SDL_VIDEODRIVER", "dummy"},
                   {"ZORV_CLIENT_TOKEN_STORAGE_APP_ID", "com.example.other"}};
    auto run = zorv_client::testing::run_process(ACCOUNT_GATE_PROBE_PATH, options);
    // The other runs in these tests end with status 0, even when the player quits. A bad
    // configuration is the case that gives 1.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "account_gate_probe: account client error: native refresh token storage namespace override is "
              "invalid\n");
}

}  // namespace
}  // namespace zorv_client::gates
