// The system runner of the keychain tool, on ordinary programs: captured
// outputs, standard input, exit codes and signals, a child that does not
// read its input, a program that cannot start, and the environment that
// children get.
#include "zorv_client/platform/child_process.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "support/temp_dir.hpp"

namespace zorv_client::platform {
namespace {

// Flattens a result into one string so that a single comparison covers both outputs, the exit code
// and the success flag, and a mismatch prints them all. A child without an exit code reads
// "status=none"; " ok" appears only on success.
std::string described(const std::expected<SecretCommandOutput, std::string>& r) {
    if (!r) return "error: " + r.error();
    return "out=" + r->stdout_text + " err=" + r->stderr_text +
           " status=" + (r->status_code ? std::to_string(*r->status_code) : "none") + (r->success ? " ok" : "");
}

TEST(SystemSecretCommandRunner, RunsByPathAndCollectsBothOutputs) {
    SystemSecretCommandRunner runner;
    // A non-zero exit is still a result, not an error: the code is reported and only " ok" is
    // missing.
    EXPECT_EQ(described(runner.run("/bin/sh", {"-c", "printf out; printf err >&2; exit 3"})), "out=out err=err status=3");
    // cat ends only at the end of its input, so run must leave the child nothing to wait for.
    EXPECT_EQ(described(runner.run("/bin/sh", {"-c", "cat"})), "out= err= status=0 ok");
    // Octal 377 is the byte 0xFF, which is never valid UTF-8; it comes back as U+FFFD (EF BF BD)
    // and the x after it is kept.
    EXPECT_EQ(described(runner.run("/bin/sh", {"-c", "printf '\\377x'"})), "out=\xEF\xBF\xBDx err= status=0 ok");
    EXPECT_EQ(described(runner.run("/bin/sh", {"-c", "kill -9 $$"})), "out= err= status=none");
    // A bare name is not looked up in PATH, so "sh" fails where "/bin/sh" starts.
    EXPECT_EQ(described(runner.run("sh", {"-c", "true"})), "error: secret command could not start: No such file or directory");
}

TEST(SystemSecretCommandRunner, FeedsStandardInputWhileReadingLargeOutputs) {
    SystemSecretCommandRunner runner;
    // One mebibyte exceeds a pipe's usual capacity: cat stops reading once its own output pipe is
    // full, so a runner that wrote all the input before reading would hang here.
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
    // The child exits without reading, and four mebibytes cannot all sit in the pipe, so a write
    // meets the closed end. SIGPIPE's default action would end the whole test program.
    auto result = runner.run_with_stdin("/bin/true", {}, std::string(4 << 20, 'x'));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "secret command stdin write failed: Broken pipe");
}

// The client's secrets, given in its environment, stay with it: the keychain
// tool and the browser launcher see every other variable.
TEST(ChildEnvironment, TheSecretVariablesAreNotPassedOn) {
    struct Variable {
        const char* name;
        const char* value;
    };
    const Variable variables[] = {{"ZORV_CLIENT_ACCESS_TOKEN", "secret-access-token-0123456789abcdef"},
                                  {"ZORV_CLIENT_AUTH_CALLBACK_URL", "zorv://auth/callback?code=secret-code&state=s"},
                                  {"ZORV_CHILD_ENV_KEPT", "kept-value"}};
    for (const auto& v : variables) ASSERT_EQ(::setenv(v.name, v.value, 1), 0);
    // The destructor also runs when an ASSERT below returns early, so later tests in this process
    // do not inherit the variables.
    struct Unset {
        ~Unset() {
            for (const char* name : {"ZORV_CLIENT_ACCESS_TOKEN", "ZORV_CLIENT_AUTH_CALLBACK_URL", "ZORV_CHILD_ENV_KEPT"})
                ::unsetenv(name);
        }
    } unset;
    const auto check = [](const std::string& seen, const char* how) {
        SCOPED_TRACE(how);
        EXPECT_NE(seen.find("ZORV_CHILD_ENV_KEPT=kept-value"), std::string::npos) << seen;
        EXPECT_NE(seen.find("PATH="), std::string::npos) << seen;
        // Both hidden values contain this word and the kept one does not, so a value passed on
        // under another name is caught too.
        EXPECT_EQ(seen.find("secret"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("ZORV_CLIENT_ACCESS_TOKEN"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("ZORV_CLIENT_AUTH_CALLBACK_URL"), std::string::npos) << seen;
    };

    SystemSecretCommandRunner runner;
    auto plain = runner.run("/usr/bin/env", {});
    ASSERT_TRUE(plain) << plain.error();
    check(plain->stdout_text, "run");
    // The shell drains its input before env runs, so the write does not meet a closed pipe.
    auto fed = runner.run_with_stdin("/bin/sh", {"-c", "cat >/dev/null; env"}, "input\n");
    ASSERT_TRUE(fed) << fed.error();
    check(fed->stdout_text, "run_with_stdin");

    testing::TempDir dir;
    const auto script = dir / "opener";
    // The launcher's result carries no output, so the script writes its environment to the file
    // named by its argument.
    testing::write_file(script, "#!/bin/sh\nenv > \"$1\"\n");
    ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
    const auto seen = dir / "seen.txt";
    auto launched = SystemProgramLauncher().launch(script.string(), seen.string());
    ASSERT_TRUE(launched) << launched.error();
    EXPECT_EQ(*launched, 0);
    check(testing::read_file(seen), "launch");

    // The entries themselves are passed on, in order.
    char a[] = "A=1", token[] = "ZORV_CLIENT_ACCESS_TOKEN=x", b[] = "ZORV_CLIENT_ACCESS_TOKEN_HINT=2", bare[] = "C";
    // Names must match whole: the _HINT entry only begins like a secret one and stays, as does an
    // entry without "=".
    char* env[] = {a, token, b, bare, nullptr};
    // Comparing char* compares addresses, so copies with equal text would fail; the closing null
    // is part of the result.
    EXPECT_EQ(child_environment(env), (std::vector<char*>{a, b, bare, nullptr}));
}

}  // namespace
}  // namespace zorv_client::platform
