// Runs the real zorv_client executable for every way a run can end and
// compares standard output, standard error and the exit status exactly.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <regex>

#include "support/bootstrap_fixture.hpp"
#include "support/expected_usage.hpp"
#include "support/release_manifest_fixture.hpp"
#include "support/run_process.hpp"
#include "support/sanitizers.hpp"
#include "support/source_tree.hpp"
#include "support/temp_dir.hpp"

namespace zorv_client {
namespace {

using testing::ProcessResult;
using testing::TempDir;

// A callback the client accepts as a sign-in hand-off. The same URL with code=short&state=short is
// refused as an unexpected argument, as the configuration cases show.
const std::string callback_url =
    "zorv://auth/callback?code=code-ABCDEFGHIJKLMNOP&state=state_0123456789abcdef";

class RunCli : public ::testing::Test {
protected:
    // Gives the child the temporary home unless the case names its own, so files that default to a
    // place under HOME land there. A test that needs HOME unset has to call run_process itself.
    // The hook before_exec prepares the child, for instance with a resource limit.
    ProcessResult run(std::vector<std::string> args, std::map<std::string, std::string> env = {},
                      void (*before_exec)() = nullptr) {
        if (!env.contains("HOME")) env["HOME"] = home_.path().string();
        return testing::run_process(ZORV_CLIENT_PATH, {std::move(args), std::move(env), before_exec});
    }

    static std::string usage() { return testing::expected_usage_text(); }
    // The shape shared by configuration errors: the message, an empty line, then the usage. The
    // usage text has no newline of its own at the end, so one is added here.
    static std::string config_error(const std::string& message) {
        return "zorv_client: " + message + "\n\n" + usage() + "\n";
    }

    // GoogleTest builds a new fixture object for each test, so a callback stored by one test is
    // not there for the next.
    TempDir home_;
};

// Uses EXPECT for all three, so a wrong exit status is still reported together with the text that
// explains it. Failures point at these lines, not at the caller, which is why the loops below set
// a SCOPED_TRACE.
void expect_result(const ProcessResult& r, const std::string& out, const std::string& err, int status) {
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.status, status);
}

// Version and help end the parsing where they stand: the "bogus" after them is not reported. The
// other order, "bogus" before --help, is an error in the configuration cases below.
TEST_F(RunCli, VersionAndHelpGoToStandardOutput) {
    expect_result(run({"--version"}), "zorv_client 0.3.2\n", "", 0);
    expect_result(run({"-V", "bogus"}), "zorv_client 0.3.2\n", "", 0);
    expect_result(run({"--help", "bogus"}), usage() + "\n", "", 0);
    expect_result(run({"-h"}), usage() + "\n", "", 0);
}

TEST_F(RunCli, UsageNamesTheBundleRootFromTheEnvironment) {
    ProcessResult r = run({"--help"}, {{"ZORV_ASSET_BUNDLE_ROOT", "/srv/bundle"}});
    expect_result(r, testing::expected_usage_text("/srv/bundle") + "\n", "", 0);
    // A root holding controls stays on its line of the usage.
    ProcessResult hostile = run({"--help"}, {{"ZORV_ASSET_BUNDLE_ROOT", "/srv/b\nforged=1 \x1b[2J\xC2\x9B"}});
    expect_result(hostile, testing::expected_usage_text("/srv/b\\x0aforged=1 \\x1b[2J\\u009b") + "\n", "", 0);
}

TEST_F(RunCli, ConfigurationErrorsPrintTheErrorAndTheUsageOnStandardError) {
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string message;
    };
    // Values are matched with their case, so "Fullscreen" and "Software" are refused. The bad
    // backend also shows that --help does not get past an invalid environment: the error is
    // printed in place of the help. A server address has to be numeric, so a host name such as
    // localhost fails as a syntax error.
    const Case cases[] = {
        {{"bogus", "--help"}, {}, "unexpected argument: bogus"},
        {{"--vsync"}, {}, "--vsync requires a following value"},
        {{"--window-mode", "Fullscreen"}, {}, "invalid window mode Fullscreen; expected windowed or fullscreen"},
        {{"--help"}, {{"ZORV_RENDER_BACKEND", "Software"}},
         "invalid render backend Software; expected auto, software, or gpu"},
        {{"--server-addr", "localhost:5000"}, {}, "invalid socket address localhost:5000: invalid socket address syntax"},
        {{"zorv://auth/callback?code=short&state=short"}, {},
         "unexpected argument: zorv://auth/callback?code=short&state=short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        expect_result(run(c.args, c.env), "", config_error(c.message), 1);
    }
}

// SDL's dummy driver needs no display, so this also passes on a machine without one.
TEST_F(RunCli, SmokeTestLoadsTheWindowLibrary) {
    expect_result(run({"--smoke-load-sdl"}, {{"SDL_VIDEODRIVER", "dummy"}}), "zorv_client SDL load smoke ok\n", "", 0);
}

// Texts the client quotes from its files and its command line reach the
// terminal with whatever it would act on written out: a chunk path that holds
// the 8-bit control sequence introducer and a right-to-left override, and an
// option value that holds them too.
TEST_F(RunCli, QuotedTextsReachStandardErrorWithTheirControlsEscaped) {
    // The literal is split after \x9B because a hex escape takes in every hex digit that follows:
    // the "2" of "2J" would become part of it.
    const std::string hostile = "c\xC2\x9B" "2J\xE2\x80\xAEzg.json\x1b[0m";
    const std::string shown = "c\\u009b2J\\u202ezg.json\\x1b[0m";

    TempDir dir;
    std::string manifest = testing::read_file(testing::demo_replay);
    const std::string first_chunk = "\"path\":\"chunks/000.json.gz\"";
    const auto at = manifest.find(first_chunk);
    // Without this check a changed replay fixture would make the replace below throw instead of
    // failing with a clear message.
    ASSERT_NE(at, std::string::npos);
    // The doubled backslashes put JSON escapes into the manifest. The client's parser decodes
    // them, so the path it holds has the same characters as `hostile` although the manifest gains
    // only plain ASCII.
    manifest.replace(at, first_chunk.size(), "\"path\":\"c\\u009b2J\\u202ezg.json\\u001b[0m\"");
    testing::write_file(dir / "manifest.json", manifest);
    ProcessResult r = run({"--replay", (dir / "manifest.json").string(), "--bundle-root", testing::runtime_bundle});
    // The chunk's path is resolved against the manifest's folder. No such file exists there, so
    // the read fails and the message has to quote the path.
    EXPECT_EQ(r.err, "zorv_client: replay load error: failed to read replay chunk " + (dir / shown).string() +
                         ": No such file or directory\n");
    EXPECT_EQ(r.status, 1);

    r = run({"--server-addr", hostile});
    EXPECT_EQ(r.err, config_error("invalid socket address " + shown + ": invalid socket address syntax"));
    EXPECT_EQ(r.status, 1);
}

TEST_F(RunCli, AcceptedRenderTargetReachesTheRun) {
    // Replay mode needs no network; the run then stops at the missing bundle.
    TempDir dir;
    const std::string root = (dir / "nb").string();
    // The target is accepted with spaces around it and in capitals. The replay manifest is only
    // named, never written: the error is about the bundle, so the bundle is checked before the
    // manifest is read.
    ProcessResult r = run({"--render-target", " HI-1920 ", "--replay", "r.json", "--bundle-root", root});
    EXPECT_EQ(r.out, "replay_mode=active manifest=r.json\nbundle_source=command_line\nbundle_root=" + root +
                         "\nbundle_manifest=" + root + "/manifest.json\n");
    EXPECT_EQ(r.err, "zorv_client: asset bundle root does not exist: " + root + "\n");
    EXPECT_EQ(r.status, 1);
}

// ------------------------------------------------------- bootstrap check

TEST_F(RunCli, BootstrapFromALocalFileIsCheckedAndFailuresArePrinted) {
    using testing::num;
    using testing::set;
    using testing::str;
    TempDir dir;
    std::filesystem::path file = dir.path() / "bootstrap.json";
    std::filesystem::path manifest = dir.path() / "manifest.json";
    testing::write_file(manifest,
                        testing::to_text(testing::valid_release_manifest(release_metadata::ReleaseHosts::deployed())));
    // A run that gets past the bootstrap signs in with the supplied token and
    // stops at the missing asset bundle.
    const std::string bundle = (dir / "missing").string();
    // Shared by both runs of each case, which differ only in how they name the bootstrap file.
    const std::vector<std::string> past_bootstrap = {"--server-addr", "127.0.0.1:9", "--dev-auth-fixture",
                                                     "--bundle-root", bundle};
    // `change` edits a valid document in place. There is no field for the status because each case
    // ends with 1, even the valid one, which gets as far as the missing bundle.
    struct Case {
        const char* name;
        void (*change)(testing::json::Value&);
        std::string out;
        std::string err;
    };
    // Where the bootstrap stops the run, standard output stays empty although the release manifest
    // is valid, so the release lines may be printed only after the bootstrap has passed. Installed
    // is 0.3.2: a required v0.3.2 lets it through even with v0.3.4 as the latest, while a required
    // 0.3.3 leads to the update gate. A ttl of 59 is one below the lowest value allowed.
    const Case cases[] = {
        {"valid", [](testing::json::Value&) {},
         "release_metadata_source=" + manifest.string() + "\nrelease_metadata_status=current\n" +
             "client_bootstrap_source=" + file.string() + "\n" +
             "client_bootstrap_status=current latest=v0.3.4 required=v0.3.2 protocol=10 "
             "website_base_url=https://zorv.test/ auth_base_url=https://auth.zorv.test/ "
             "account_api_base_url=https://auth.zorv.test/ status_url=https://skarnveil.example/api/status "
             "endpoint=play.zorv.test:4433 server_name=play.zorv.test trust_mode=public-pki region=eu-west_1 "
             "environment=production\n"
             "bundle_source=command_line\nbundle_root=" + bundle + "\nbundle_manifest=" + bundle + "/manifest.json\n",
         // The keychain tool does not exist here; the stored token counts as
         // none.
         "native_refresh_token_load=failed detail=refresh token storage failed: secret command could not start: "
         "No such file or directory\n"
         "client_auth_status access_token_present=1 access_token_source=supplied token_storage=MacosKeychain "
         "native_session_present=1\n"
         "zorv_client: asset bundle root does not exist: " + bundle + "\n"},
        // The retry screen cannot open: no such video driver.
        {"ttl 59", [](testing::json::Value& d) { set(d, {"cache", "ttlSeconds"}, num(59)); }, "",
         "zorv_client: client bootstrap validation failed: cache ttlSeconds must be between 60 and 3600\n"
         "zorv_client: SDL client error: none not available\n"},
        // Nor can the update gate's window.
        {"update required", [](testing::json::Value& d) { set(d, {"requiredClientVersion"}, str("0.3.3")); }, "",
         "zorv_client: SDL client error: none not available\n"},
        {"protocol mismatch", [](testing::json::Value& d) {
             set(d, {"protocol", "requiredVersion"}, num(9));
             set(d, {"protocol", "minimumVersion"}, num(9));
         },
         "", "zorv_client: client bootstrap validation failed: protocol version mismatch: installed 10, required 9\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case, so that one case's change does not carry over into the
        // next.
        testing::json::Value doc = testing::valid_document();
        c.change(doc);
        testing::write_file(file, testing::to_text(doc));
        // With a video driver that does not exist, a screen that would wait for the player fails
        // to open and the run ends by itself.
        std::map<std::string, std::string> env = {{"ZORV_RELEASE_METADATA_FILE", manifest.string()},
                                                  {"SDL_VIDEODRIVER", "none"}};
        std::vector<std::string> args = {"--client-bootstrap-file", file.string()};
        args.insert(args.end(), past_bootstrap.begin(), past_bootstrap.end());
        expect_result(run(args, env), c.out, c.err, 1);
        // The second run names the file through the environment instead of the option and must
        // give the same output to the byte, the source line included.
        env["ZORV_CLIENT_BOOTSTRAP_FILE"] = file.string();
        expect_result(run(past_bootstrap, env), c.out, c.err, 1);
    }
}

// With no display to reach and no video driver asked for, the window library
// would fall back to drawing offscreen: the run would go on with a window no
// one sees. It ends with an error instead.
TEST_F(RunCli, WithoutADisplayTheFirstWindowEndsTheRunWithAnError) {
    // Never written, so the bootstrap fails and the client turns to its retry screen, the first
    // window of the run.
    const std::string missing = (home_ / "bootstrap.json").string();
    const std::map<std::string, std::string> no_display[] = {{}, {{"DISPLAY", ":4093"}}};
    // Copied, not referenced, because HOME and the sanitizer options are added below. The trace
    // text is chosen before that, while an empty map still means that DISPLAY is unset.
    for (auto env : no_display) {
        SCOPED_TRACE(env.empty() ? "no DISPLAY" : "DISPLAY without a server");
        // Set by hand because this test starts timeout rather than the client and so cannot go
        // through run().
        env["HOME"] = home_.path().string();
        // With a display named, the message-bus library the window library
        // starts keeps an allocation past the end of the run.
        env["ASAN_OPTIONS"] = testing::asan_options_without_leak_check();
        // A run that goes on unseen is killed after a minute.
        const ProcessResult r = testing::run_process(
            "/usr/bin/timeout", {{"-s", "KILL", "60", ZORV_CLIENT_PATH, "--client-bootstrap-file", missing}, env});
        EXPECT_EQ(r.out, "");
        // Only the beginning and the end are compared, which leaves room for what the libraries
        // may print in between.
        EXPECT_TRUE(r.err.starts_with("zorv_client: client bootstrap fetch failed from " + missing +
                                      ": No such file or directory\n"))
            << r.err;
        EXPECT_TRUE(r.err.ends_with("zorv_client: SDL client error: no display to open a window on (the window "
                                    "library fell back to its offscreen driver)\n"))
            << r.err;
        // timeout passes on the client's own status if it ends in time. A client that had to be
        // killed gives 137 instead, so 1 also proves that the run ended by itself.
        EXPECT_EQ(r.status, 1);
    }
}

// The domain and the path are ones the client accepts, so only the scheme can be the reason for
// the refusal. The second error line comes from the retry screen, which cannot open with this
// driver.
TEST_F(RunCli, PlainHttpBootstrapUrlIsRefusedBeforeAnyRequest) {
    std::string url = "http://" + std::string(deployment::official_website_domain()) + "/api/client-bootstrap.json";
    expect_result(run({"--client-bootstrap-url", url}, {{"SDL_VIDEODRIVER", "none"}}), "",
                  "zorv_client: client bootstrap validation failed: bootstrap source URL must be an " +
                      std::string(deployment::official_website_domain()) +
                      " client bootstrap URL path (/api/client-bootstrap.json or "
                      "/api/client-bootstrap-prod-canary.json), got " +
                      url + "\nzorv_client: SDL client error: none not available\n",
                  1);
}

// ------------------------------------------------------------ hand-off runs

std::vector<std::string> leftovers(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        // Temporary files are written beside the callback file under a name such as
        // cb.url.123.tmp, so it is enough to look at the folder itself and not below it.
        if (name.ends_with(".tmp")) names.push_back(name);
    }
    return names;
}

// A hand-off run does nothing but store the URL: --version prints nothing, --bogus is not
// reported, and the status is 0. The path from the environment is trimmed, and its missing folders
// are created.
TEST_F(RunCli, CallbackUrlIsStoredForTheRunningClient) {
    TempDir dir;
    std::filesystem::path file = dir.path() / "nested" / "deeper" / "cb.url";
    // The callback wins over the options beside it, wherever it stands.
    ProcessResult r = run({"--version", callback_url, "--bogus"}, {{"ZORV_CLIENT_AUTH_CALLBACK_FILE", " " + file.string() + " "}});
    expect_result(r, "", "zorv_client: native auth callback stored for running client at " + file.string() + "\n", 0);
    // The file holds the URL alone, with no newline after it.
    EXPECT_EQ(testing::read_file(file), callback_url);
    EXPECT_TRUE(leftovers(file.parent_path()).empty());

    // A second hand-off replaces the first.
    std::string second = callback_url + "&extra=1";
    r = run({second}, {{"ZORV_CLIENT_AUTH_CALLBACK_FILE", file.string()}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testing::read_file(file), second);
}

TEST_F(RunCli, CallbackFileDefaultsToTheApplicationSupportFolder) {
    std::filesystem::path file =
        home_.path() / "Library" / "Application Support" / "ZORV" / "native-auth-callback.url";
    // A value of blanks counts as unset, so the path falls back to the one under HOME.
    ProcessResult r = run({callback_url}, {{"ZORV_CLIENT_AUTH_CALLBACK_FILE", " \t"}});
    expect_result(r, "", "zorv_client: native auth callback stored for running client at " + file.string() + "\n", 0);
    EXPECT_EQ(testing::read_file(file), callback_url);
}

// The callback file's path comes from the environment: the lines that name
// it keep it on their line and let it act on no terminal.
TEST_F(RunCli, CallbackPathsReachStandardErrorWithTheirControlsEscaped) {
    TempDir dir;
    const std::string hostile = "cb\nforged=1 \x1b[2J\xC2\x9B";
    const std::string shown = "cb\\x0aforged=1 \\x1b[2J\\u009b";
    // A plain file where a folder is needed: creating anything below it fails with ENOTDIR.
    testing::write_file(dir / "plain", "x");
    struct Case {
        std::filesystem::path file;
        std::string err;
        int status;
    };
    // Only the message is escaped. In the first case the folder is really created under its raw
    // name, so the store succeeds. In the second the error names the folder that could not be
    // created, not the callback file in it.
    const Case cases[] = {
        {dir / hostile / "cb.url",
         "zorv_client: native auth callback stored for running client at " + (dir / shown / "cb.url").string() + "\n", 0},
        {dir / "plain" / hostile / "cb.url",
         "zorv_client: failed to store native auth callback: failed to create " + (dir / "plain" / shown).string() +
             ": " + std::strerror(ENOTDIR) + "\n",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        expect_result(run({callback_url}, {{"ZORV_CLIENT_AUTH_CALLBACK_FILE", c.file.string()}}), "", c.err, c.status);
    }
}

TEST_F(RunCli, CallbackWithoutAnyPathFails) {
    // Calls run_process directly because run() would fill in HOME, and the default path would then
    // be available.
    ProcessResult r = testing::run_process(ZORV_CLIENT_PATH, {{callback_url}, {}, nullptr});
    expect_result(r, "", "zorv_client: failed to store native auth callback: native auth callback file path is unavailable\n",
                  1);
}

TEST_F(RunCli, CallbackFolderThatCannotBeCreatedFails) {
    TempDir dir;
    testing::write_file(dir / "plain", "x");
    // The error names the parent, "plain/sub", because creating the folder fails before the file
    // is touched.
    std::filesystem::path file = dir.path() / "plain" / "sub" / "cb.url";
    ProcessResult r = run({callback_url}, {{"ZORV_CLIENT_AUTH_CALLBACK_FILE", file.string()}});
    expect_result(r, "",
                  "zorv_client: failed to store native auth callback: failed to create " +
                      file.parent_path().string() + ": " + std::strerror(ENOTDIR) + "\n",
                  1);
}

TEST_F(RunCli, FailedReplaceRetriesOnceAndLeavesNoTemporaryFile) {
    TempDir dir;
    // A non-empty directory can be neither replaced nor removed.
    std::filesystem::path file = dir.path() / "cb.url";
    std::filesystem::create_directories(file / "keep");
    ProcessResult r = run({callback_url}, {{"ZORV_CLIENT_AUTH_CALLBACK_FILE", file.string()}});
    std::string eisdir = std::strerror(EISDIR);
    // EISDIR appears twice because the rename is tried twice, before and after the attempt to
    // remove the old entry. The error of the removal itself is not part of the message.
    expect_result(r, "",
                  "zorv_client: failed to store native auth callback: failed to replace " + file.string() + ": " +
                      eisdir + "; retry after removing old callback failed: " + eisdir + "\n",
                  1);
    EXPECT_TRUE(leftovers(dir.path()).empty());
    // The attempt to clear the way must not delete recursively: a folder with contents has to
    // survive it.
    EXPECT_TRUE(std::filesystem::is_directory(file / "keep"));
}

// Meant for the child just before exec, since ignored signals and resource limits both carry over
// into the new program. By default SIGXFSZ would kill the client at the limit; with the signal
// ignored, the write fails with EFBIG and the client can handle it.
void limit_file_size_to_8_bytes() {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{8, 8};
    setrlimit(RLIMIT_FSIZE, &limit);
}

// The new text goes to a temporary file first and replaces the old one only when complete, so a
// failed write leaves the old callback as it was. The limit holds for the child alone: the test
// itself can still write the 12 bytes of "old callback".
TEST_F(RunCli, FailedWriteRemovesItsTemporaryFileAndKeepsTheOldOne) {
    TempDir dir;
    std::filesystem::path file = dir.path() / "cb.url";
    testing::write_file(file, "old callback");
    ProcessResult r = run({callback_url}, {{"ZORV_CLIENT_AUTH_CALLBACK_FILE", file.string()}}, limit_file_size_to_8_bytes);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
    // Matched by pattern because the digits in the temporary file's name are not known beforehand.
    std::regex expected("zorv_client: failed to store native auth callback: failed to write " + dir.path().string() +
                        "/cb\\.url\\.[0-9]+\\.tmp: " + std::strerror(EFBIG) + "\n");
    EXPECT_TRUE(std::regex_match(r.err, expected)) << r.err;
    EXPECT_EQ(testing::read_file(file), "old callback");
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

}  // namespace
}  // namespace zorv_client
