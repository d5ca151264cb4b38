// The test game server's command line, through the executable: bad values
// are refused with a message and the usage instead of ending the process
// any other way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_process.hpp"

namespace {

using zorv_client::testing::run_process;

const std::string usage =
    "usage: test_game_server --listen 127.0.0.1|::1 --cert-out PATH --transcript PATH [--summary PATH]\n"
    "                        [--dev-auth-fixture] [--misbehave WORD] [--time-limit SECONDS]\n";

struct BadOptions {
    std::vector<std::string> args;
    std::string message;
};

TEST(GameServerOptions, BadValuesAreRefusedWithAMessage) {
    const std::vector<std::string> files = {"--cert-out", "/nonexistent/cert.der", "--transcript",
                                            "/nonexistent/transcript.txt"};
    const auto with_files = [&](std::vector<std::string> args) {
        args.insert(args.begin(), files.begin(), files.end());
        return args;
    };
    const std::vector<BadOptions> cases = {
        {with_files({"--time-limit", "abc"}), "--time-limit takes whole seconds from 1 to 86400, not 'abc'"},
        {with_files({"--time-limit", "5s"}), "--time-limit takes whole seconds from 1 to 86400, not '5s'"},
        {with_files({"--time-limit", "0"}), "--time-limit takes whole seconds from 1 to 86400, not '0'"},
        {with_files({"--time-limit", "-3"}), "--time-limit takes whole seconds from 1 to 86400, not '-3'"},
        {with_files({"--time-limit", "99999999999"}),
         "--time-limit takes whole seconds from 1 to 86400, not '99999999999'"},
        {with_files({"--time-limit"}), "--time-limit needs a value"},
        {with_files({"--listen", "10.0.0.1"}), "--listen takes 127.0.0.1 or ::1 (loopback only), not '10.0.0.1'"},
        {with_files({"--misbehave", "explode"}),
         "--misbehave takes one of wrong-certificate, unknown-lane, silent, finish-update-lane, zero-length-frame, "
         "bad-json, huge-length, close, not 'explode'"},
        {with_files({"--summary", ""}), "--summary needs a non-empty value"},
        {with_files({"--frobnicate"}), "unknown option '--frobnicate'"},
        {{"--transcript", "/nonexistent/t.txt"}, "--cert-out is required"},
        {{"--cert-out", "/nonexistent/c.der"}, "--transcript is required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        zorv_client::testing::ProcessOptions options;
        options.args = c.args;
        const auto result = run_process(ZORV_TEST_GAME_SERVER_PATH, options);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "test_game_server: " + c.message + "\n" + usage);
    }
}

}  // namespace
