// The second client process that hands a browser callback to the running
// client, run as the real executable: what it prints, its exit status and
// the file it leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace zorv_client {
namespace {

using testing::ProcessResult;
using testing::TempDir;

// A complete answer with code and state. The tests compare the stored file with it byte for byte,
// so a line break added on writing would fail them.
const std::string callback_url = "zorv://auth/callback?code=AAAAAAAAAAAAAAAAAAAA&state=BBBBBBBBBBBBBBBBBBBB";

// The null pointer leaves the last option of run_process unset; a test controls the arguments and
// the environment.
ProcessResult run(std::vector<std::string> args, std::map<std::string, std::string> env) {
    return testing::run_process(ZORV_CLIENT_PATH, {std::move(args), std::move(env), nullptr});
}

// Masks out the file type bits, so the result compares directly with an octal mode such as 0600.
unsigned mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

TEST(CallbackHandoffRun, StoresThePrivateFileUnderHomeWithoutAWindow) {
    TempDir home;
    // No display and no video driver: a window would fail the run.
    ProcessResult r = run({callback_url}, {{"HOME", home.path().string()}});
    // With HOME as the one variable given, the file goes to the default place below it; the
    // directories did not exist before the run.
    std::filesystem::path file = home.path() / "Library" / "Application Support" / "ZORV" / "native-auth-callback.url";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "zorv_client: native auth callback stored for running client at " + file.string() + "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(testing::read_file(file), callback_url);
    EXPECT_EQ(mode_of(file), 0600u);
}

// The old file is readable by group and others. Writing into it and keeping its mode would leave
// the new callback readable too, hence the check for 0600 after the replacement.
TEST(CallbackHandoffRun, AReplacedFileIsPrivateToo) {
    TempDir dir;
    std::filesystem::path file = dir.path() / "cb.url";
    testing::write_file(file, "old");
    ::chmod(file.c_str(), 0644);
    ProcessResult r = run({callback_url}, {{"ZORV_CLIENT_AUTH_CALLBACK_FILE", file.string()}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testing::read_file(file), callback_url);
    EXPECT_EQ(mode_of(file), 0600u);
}

// A rejection carries an error instead of a code and is stored just the same, so that the waiting
// client learns of it. The unknown argument in front must not keep the URL from being found.
TEST(CallbackHandoffRun, TheBrowsersRejectionIsHandedOffToo) {
    TempDir dir;
    std::filesystem::path file = dir.path() / "cb.url";
    const std::string rejection = "zorv://auth/callback?error=access_denied&state=BBBBBBBBBBBBBBBBBBBB";
    ProcessResult r = run({"--bogus", rejection}, {{"ZORV_CLIENT_AUTH_CALLBACK_FILE", file.string()}});
    EXPECT_EQ(r.err, "zorv_client: native auth callback stored for running client at " + file.string() + "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(testing::read_file(file), rejection);
}

TEST(CallbackHandoffRun, AUrlLongerThanTheRunningClientReadsIsRefused) {
    TempDir dir;
    std::filesystem::path file = dir.path() / "cb.url";
    // Fills the URL up to exactly the given size, which must be no smaller than the head, as the
    // unsigned subtraction would wrap around.
    const auto padded = [](std::size_t size) {
        const std::string head = callback_url + "&pad=";
        return head + std::string(size - head.size(), 'x');
    };
    // 65536 bytes is the largest length accepted, so this run marks the inner edge of the limit.
    ProcessResult r = run({padded(65536)}, {{"ZORV_CLIENT_AUTH_CALLBACK_FILE", file.string()}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testing::read_file(file), padded(65536));

    // One byte more: refused, and the file left as it was.
    testing::write_file(file, "old callback");
    r = run({padded(65537)}, {{"ZORV_CLIENT_AUTH_CALLBACK_FILE", file.string()}});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "zorv_client: failed to store native auth callback: callback URL is longer than 65536 bytes\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(testing::read_file(file), "old callback");
    // The old callback is the single entry left in the directory, so the refused run left no
    // partial file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

// A blank path in the variable counts as no path, and without HOME there is no default place to
// fall back on.
TEST(CallbackHandoffRun, NoPathFailsWithStatusOne) {
    ProcessResult r = run({callback_url}, {{"ZORV_CLIENT_AUTH_CALLBACK_FILE", " "}});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "zorv_client: failed to store native auth callback: native auth callback file path is unavailable\n");
    EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace zorv_client
