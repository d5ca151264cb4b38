// The system runner of the keychain tool, on ordinary programs: captured
// outputs, standard input, exit codes and signals, a child that does not
// read its input, and a program that cannot start.
#include "zorv_client/platform/child_process.hpp"

#include <gtest/gtest.h>

namespace zorv_client::platform {
namespace {

std::string described(const std::expected<SecretCommandOutput, std::string>& r) {
    if (!r) return "error: " + r.error();
    return "out=" + r->stdout_text + " err=" + r->stderr_text +
           " status=" + (r->status_code ? std::to_string(*r->status_code) : "none") + (r->success ? " ok" : "");
}

TEST(SystemSecretCommandRunner, RunsByPathAndCollectsBothOutputs) {
    SystemSecretCommandRunner runner;
    EXPECT_EQ(described(runner.run("/bin/sh", {"-c", "printf out; printf err >&2; exit 3"})), "out=out err=err status=3");
    EXPECT_EQ(described(runner.run("/bin/sh", {"-c", "cat"})), "out= err= status=0 ok");
    EXPECT_EQ(described(runner.run("/bin/sh", {"-c", "printf '\\377x'"})), "out=\xEF\xBF\xBDx err= status=0 ok");
    EXPECT_EQ(described(runner.run("/bin/sh", {"-c", "kill -9 $$"})), "out= err= status=none");
    EXPECT_EQ(described(runner.run("sh", {"-c", "true"})), "error: secret command could not start: No such file or directory");
}

TEST(SystemSecretCommandRunner, FeedsStandardInputWhileReadingLargeOutputs) {
    SystemSecretCommandRunner runner;
    std::string input(1 << 20, 'x');
    auto echoed = runner.run_with_stdin("/bin/sh", {"-c", "cat; cat /dev/null >&2"}, input);
    ASSERT_TRUE(echoed) << echoed.error();
    EXPECT_EQ(echoed->stdout_text.size(), input.size());
    EXPECT_TRUE(echoed->success);
    EXPECT_EQ(described(runner.run_with_stdin("/bin/sh", {"-c", "read line; printf \"$line\""}, "hex 616263\n")),
              "out=hex 616263 err= status=0 ok");
}

TEST(SystemSecretCommandRunner, ChildThatStopsReadingGivesAWriteErrorNotASignal) {
    SystemSecretCommandRunner runner;
    auto result = runner.run_with_stdin("/bin/true", {}, std::string(4 << 20, 'x'));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "secret command stdin write failed: Broken pipe");
}

}  // namespace
}  // namespace zorv_client::platform
