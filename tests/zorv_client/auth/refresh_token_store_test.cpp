// The keychain refresh-token store: what it asks of the `security` tool and
// how it reads the tool's answers, first with scripted tool outputs, then
// with the real process runner and the fake_security stand-in. Opening the
// system browser runs the fake_open stand-in.
#include "zorv_client/auth/refresh_token_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>

#include "support/temp_dir.hpp"
#include "zorv_client/auth/system_browser.hpp"
#include "zorv_client/platform/child_process.hpp"

namespace zorv_client::auth {
namespace {

using zorv_client::testing::read_file;
using zorv_client::testing::TempDir;
using zorv_client::testing::write_file;

// Answers each run with the next scripted output and records the calls.
class ScriptedRunner final : public SecretCommandRunner {
public:
    struct Call {
        std::string program;
        std::vector<std::string> args;
        // Empty for a run without standard input, which keeps that case apart from a run given an
        // empty text.
        std::optional<std::string> input;
    };
    // Mutable because the interface declares both run methods const, while the script has to
    // record and consume.
    mutable std::vector<Call> calls;
    mutable std::deque<std::expected<SecretCommandOutput, std::string>> outputs;

    std::expected<SecretCommandOutput, std::string> run(const std::string& program,
                                                        const std::vector<std::string>& args) const override {
        calls.push_back({program, args, std::nullopt});
        return next();
    }
    std::expected<SecretCommandOutput, std::string> run_with_stdin(const std::string& program,
                                                                   const std::vector<std::string>& args,
                                                                   std::string_view input) const override {
        calls.push_back({program, args, std::string(input)});
        return next();
    }

private:
    // Hands out the answers in the order they were queued. There must be one for each run a test
    // causes: front() on an empty deque is undefined behaviour.
    std::expected<SecretCommandOutput, std::string> next() const {
        auto output = outputs.front();
        outputs.pop_front();
        return output;
    }
};

// A normal exit: the status is known, and success means exactly status 0.
SecretCommandOutput exited(int code, std::string out = {}, std::string err = {}) {
    return SecretCommandOutput{std::move(out), std::move(err), code, code == 0};
}
// An end by a signal: there is no exit status, which the store reports as "status none (ended by a
// signal)".
SecretCommandOutput killed(std::string err = {}) { return SecretCommandOutput{{}, std::move(err), std::nullopt, false}; }

// The standard identity, shared by the tests so that the expected service name is derived and not
// spelled out.
const auto identity = NativeTokenStorageAppIdentity::token_storage_identity(NativeTokenStorageAppIdentity::Flavour::standard);

struct Scripted {
    std::shared_ptr<ScriptedRunner> runner = std::make_shared<ScriptedRunner>();
    // Members are initialised in the order of their declaration, so the runner has to stand before
    // the store that receives it. The test keeps its own pointer to queue answers and read the
    // calls. The path is only recorded here, never run.
    MacosKeychainRefreshTokenStore store{identity, runner, "/opt/tools/security"};
};

TEST(KeychainStore, LoadReadsTheTokenWithoutItsLineEnds) {
    struct Case {
        std::expected<SecretCommandOutput, std::string> output;
        std::string result;  // "none", "token=...", or the error message
    };
    const std::string prefix = "refresh token storage failed: ";
    // Only line ends are cut from the token; spaces stay, and an output of nothing but line ends
    // is no token. A missing item shows as status 44 or through the text on standard error, and is
    // no failure. Other statuses, a signal and a tool that cannot start are errors, with the
    // tool's text trimmed: "  boom \n" becomes "boom".
    const Case cases[] = {
        {exited(0, "tok\r\n\n"), "token=tok"},
        {exited(0, " tok \n"), "token= tok "},
        {exited(0, "\n\n"), "none"},
        {exited(44), "none"},
        {exited(1, {}, "security: The specified item could not be found in the keychain."), "none"},
        {exited(1, {}, "No such keychain item"), "none"},
        {exited(51, {}, "  boom \n"), prefix + "macOS Keychain load refresh token command exited with status 51: boom"},
        {killed(), prefix + "macOS Keychain load refresh token command exited with status none (ended by a signal)"},
        {std::unexpected(std::string("secret command could not start: No such file or directory")),
         prefix + "secret command could not start: No such file or directory"},
    };
    for (const auto& c : cases) {
        // A new runner and store for each row, so that exactly one recorded call belongs to it.
        Scripted s;
        s.runner->outputs.push_back(c.output);
        auto loaded = s.store.load_refresh_token();
        // Two layers are unpacked: the outer one tells failure from an answer, the inner one tells
        // a token from none.
        std::string result = !loaded ? loaded.error().message() : *loaded ? "token=" + **loaded : "none";
        EXPECT_EQ(result, c.result);
        ASSERT_EQ(s.runner->calls.size(), 1u);
        EXPECT_EQ(s.runner->calls[0].program, "/opt/tools/security");
        // The option -w makes the tool print the password alone, so the whole output can be read
        // as the token.
        EXPECT_EQ(s.runner->calls[0].args,
                  (std::vector<std::string>{"find-generic-password", "-s", identity.service(), "-a", "active-session", "-w"}));
        EXPECT_EQ(s.runner->calls[0].input, std::nullopt);
    }
}

TEST(KeychainStore, StoreSendsTheHexTokenOnStandardInputOnly) {
    Scripted s;
    s.runner->outputs.push_back(exited(0));
    ASSERT_TRUE(s.store.store_refresh_token("A~"));
    ASSERT_EQ(s.runner->calls.size(), 1u);
    EXPECT_EQ(s.runner->calls[0].args, (std::vector<std::string>{"-q", "-i"}));
    // Other processes can read command lines, so the command with the token goes through standard
    // input, and the arguments only switch the tool to reading commands there. "A~" is the bytes
    // 41 7e, and hex digits need no quoting whatever the token contains. The option -U lets a
    // later store replace the item.
    EXPECT_EQ(s.runner->calls[0].input,
              "add-generic-password -s " + identity.service() + " -a active-session -X 417e -U\n");

    // A token of blanks is refused before the tool is involved. No answer is queued, and the empty
    // list of calls confirms that none was needed.
    for (const char* blank : {"", "   ", "\t\n"}) {
        Scripted none;
        auto stored = none.store.store_refresh_token(blank);
        ASSERT_FALSE(stored);
        EXPECT_EQ(stored.error().message(), "refresh token storage failed: refusing to store an empty refresh token");
        EXPECT_TRUE(none.runner->calls.empty());
    }
}

TEST(KeychainStore, StoreFailuresNeverShowTheTokenOrItsHex) {
    Scripted s;
    // The tool may repeat its input in an error, here as plain text and as the hex form 73 65 63
    // ... of the same token. Both forms have to be replaced before the text enters a message.
    s.runner->outputs.push_back(exited(1, {}, "bad item secret-tok (7365637265742d746f6b)"));
    auto stored = s.store.store_refresh_token("secret-tok");
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().message(), "refresh token storage failed: macOS Keychain store refresh token command "
                                        "exited with status 1: bad item [redacted] ([redacted])");
}

TEST(KeychainStore, ClearTreatsAMissingItemAsCleared) {
    struct Case {
        SecretCommandOutput output;
        std::string result;
    };
    // Clearing asks for the item to be gone, so an item that was never there is a success. The
    // last row has no exit status at all, yet its text alone marks the item as missing; the killed
    // row without such text is an error.
    const Case cases[] = {
        {exited(0), "ok"},
        {exited(44), "ok"},
        {exited(51, {}, "boom"),
         "refresh token storage failed: macOS Keychain clear refresh token command exited with status 51: boom"},
        {killed(), "refresh token storage failed: macOS Keychain clear refresh token command exited with status none "
                   "(ended by a signal)"},
        {killed("could not be found"), "ok"},
    };
    for (const auto& c : cases) {
        Scripted s;
        s.runner->outputs.push_back(c.output);
        auto cleared = s.store.clear_refresh_token();
        EXPECT_EQ(cleared ? "ok" : cleared.error().message(), c.result);
        EXPECT_EQ(s.runner->calls.at(0).args,
                  (std::vector<std::string>{"delete-generic-password", "-s", identity.service(), "-a", "active-session"}));
    }
}

TEST(KeychainStore, LoadFailureIsReportedAndCountsAsNoToken) {
    Scripted s;
    s.runner->outputs.push_back(exited(2, {}, "locked"));
    std::vector<std::string> lines;
    // The caller gets no error from this function: the failure goes to the callback as a single
    // line, and the result is the same empty value as for a keychain without a token.
    auto token = load_native_refresh_token(s.store, [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(token, std::nullopt);
    EXPECT_EQ(lines, (std::vector<std::string>{"native_refresh_token_load=failed detail=refresh token storage failed: "
                                               "macOS Keychain load refresh token command exited with status 2: locked"}));
}

TEST(KeychainStore, RedactionAndNotFoundRules) {
    // Every occurrence is replaced. An empty secret leaves the text as it is, although an empty
    // string would match at every position.
    EXPECT_EQ(redact_sensitive("a tok b tok", "tok"), "a [redacted] b [redacted]");
    EXPECT_EQ(redact_sensitive("text", ""), "text");
    // Status 44 is enough without any text. With another status the text decides, whatever its
    // case; status 1 alone, or a signal without text, says nothing about the item.
    EXPECT_TRUE(is_keychain_item_not_found(exited(44)));
    EXPECT_TRUE(is_keychain_item_not_found(exited(1, {}, "The Specified Item Could Not Be Found")));
    EXPECT_FALSE(is_keychain_item_not_found(exited(1, {}, "denied")));
    EXPECT_FALSE(is_keychain_item_not_found(killed()));
}

TEST(TokenStorageIdentity, ChosenOnceFromTheEnvironment) {
    const auto smoke =
        NativeTokenStorageAppIdentity::token_storage_identity(NativeTokenStorageAppIdentity::Flavour::release_smoke);
    EXPECT_EQ(smoke.app_id, identity.app_id + ".release-smoke");
    EXPECT_EQ(identity.service(), identity.app_id + ".native-refresh-token");
    // Runs the choice with the variable unset or set to the given value, and returns the chosen id
    // or the error as one string.
    auto pick = [](std::optional<std::string> value) {
        std::map<std::string, std::string, std::less<>> vars;
        if (value) vars["ZORV_CLIENT_TOKEN_STORAGE_APP_ID"] = *value;
        auto chosen = NativeTokenStorageAppIdentity::from_environment(Environment::from_map(vars));
        return chosen ? chosen->app_id : chosen.error();
    };
    const std::string invalid = "native refresh token storage namespace override is invalid";
    // Unset gives the standard identity. The one value accepted as an override is the exact
    // release-smoke id: the standard id is refused even though it is the default, and a trailing
    // space is not trimmed away.
    EXPECT_EQ(pick(std::nullopt), identity.app_id);
    EXPECT_EQ(pick(smoke.app_id), smoke.app_id);
    EXPECT_EQ(pick("x"), invalid);
    EXPECT_EQ(pick(identity.app_id), invalid);
    EXPECT_EQ(pick(smoke.app_id + " "), invalid);
    EXPECT_EQ(pick("\xFF"), invalid);
}

// The real runner against fake_security, through a wrapper script that
// gives it its folder.
class FakeSecurity : public ::testing::Test {
protected:
    // The folder is a member and therefore exists before this body runs; the script placed in it
    // is what the store starts as its tool.
    FakeSecurity() {
        program = (dir / "security").string();
        write_file(program, "#!/bin/sh\nFAKE_SECURITY_DIR='" + dir.path().string() + "' exec '" FAKE_SECURITY_PATH "' \"$@\"\n");
        ::chmod(program.c_str(), 0700);
    }
    // Each call builds a new store, but the items live in the folder, so all stores of one test
    // see the same keychain.
    MacosKeychainRefreshTokenStore store() {
        return MacosKeychainRefreshTokenStore(identity, std::make_shared<platform::SystemSecretCommandRunner>(), program);
    }
    std::string calls() const { return read_file(dir / "calls.log"); }

    TempDir dir;
    std::string program;
};

TEST_F(FakeSecurity, StoreLoadAndClearRoundTrip) {
    auto keychain = store();
    auto loaded = keychain.load_refresh_token();
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_EQ(*loaded, std::nullopt);
    ASSERT_TRUE(keychain.store_refresh_token("first-token"));
    // Replaces the first token instead of adding a second item, and the line end does not survive
    // the round trip.
    ASSERT_TRUE(keychain.store_refresh_token("tok\r\n"));
    loaded = keychain.load_refresh_token();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, "tok");
    struct stat st{};
    ASSERT_EQ(::stat((dir / "items").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(keychain.clear_refresh_token());
    // The second clear finds nothing to delete and has to succeed as well.
    ASSERT_TRUE(keychain.clear_refresh_token());
    EXPECT_EQ(*keychain.load_refresh_token(), std::nullopt);
    // The token never stood on a command line.
    EXPECT_EQ(calls().find("first-token"), std::string::npos);
    // The hex is "first-token" byte by byte: 66 is 'f', 69 is 'i', and so on. Finding it on the
    // stdin line proves that the log did record the store, so the check above does not pass merely
    // because nothing was written.
    EXPECT_NE(calls().find("argv: -q -i\nstdin: add-generic-password -s " + identity.service() +
                           " -a active-session -X 66697273742d746f6b656e -U\n"),
              std::string::npos);
}

TEST_F(FakeSecurity, FailuresOfTheToolReachTheCaller) {
    write_file(dir / "echo_secret", "");
    auto stored = store().store_refresh_token("secret-tok");
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().message(), "refresh token storage failed: macOS Keychain store refresh token command "
                                        "exited with status 1: could not store [redacted] ([redacted])");
    std::filesystem::remove(dir / "echo_secret");

    // Status 51 is not the missing-item status 44, and "boom" does not speak of a missing item, so
    // this clear has to fail.
    write_file(dir / "exit_code", "51");
    write_file(dir / "stderr", "boom\n");
    auto cleared = store().clear_refresh_token();
    ASSERT_FALSE(cleared);
    EXPECT_EQ(cleared.error().message(),
              "refresh token storage failed: macOS Keychain clear refresh token command exited with status 51: boom");
    std::filesystem::remove(dir / "exit_code");
    std::filesystem::remove(dir / "stderr");

    write_file(dir / "die", "");
    auto loaded = store().load_refresh_token();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message(), "refresh token storage failed: macOS Keychain load refresh token command "
                                        "exited with status none (ended by a signal)");
}

TEST(SystemBrowser, LauncherRunsWithTheUrlAndItsStatusIsChecked) {
    TempDir dir;
    const std::string log = (dir / "open.log").string();
    const std::string program = (dir / "open").string();
    // Rewrites the launcher script so that the next launch ends with the given status; the log
    // path stays the same, so launches add up in one file.
    auto wrapper = [&](int status) {
        write_file(program, "#!/bin/sh\nFAKE_OPEN_LOG='" + log + "' FAKE_OPEN_EXIT=" + std::to_string(status) +
                                " exec '" FAKE_OPEN_PATH "' \"$@\"\n");
        ::chmod(program.c_str(), 0700);
    };
    platform::SystemProgramLauncher launcher;
    // The first path belongs to the keychain tool and does not exist; opening a browser must use
    // only the second.
    SystemPrograms programs{"/nonexistent", program};
    wrapper(0);
    EXPECT_TRUE(open_system_browser("https://web.test/account/login/?a=1", launcher, programs));
    wrapper(1);
    auto failed = open_system_browser("https://web.test/x", launcher, programs);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "failed to open https://web.test/x in system browser: launcher exited with status 1");
    // The failed launch is logged too: the launcher did run with the URL, and only its status made
    // the call an error.
    EXPECT_EQ(read_file(log), "https://web.test/account/login/?a=1\nhttps://web.test/x\n");

    // Only https addresses may reach the launcher. A plain http page, a local file and the
    // client's own callback scheme are refused, and so is text that `open` would read as an
    // option.
    for (const char* refused : {"http://web.test/", "file:///etc/passwd", "-a Calculator", "zorv://auth/callback"}) {
        auto result = open_system_browser(refused, launcher, programs);
        ASSERT_FALSE(result) << refused;
        EXPECT_TRUE(result.error().message().starts_with(std::string("failed to open ") + refused + " in system browser: "));
    }
    // The log is unchanged, so the refused texts were stopped before a program was started.
    EXPECT_EQ(read_file(log), "https://web.test/account/login/?a=1\nhttps://web.test/x\n");
    // Here the URL is acceptable but the program does not exist, so the detail is the system's own
    // error text instead of an exit status.
    auto missing = open_system_browser("https://web.test/", launcher, SystemPrograms{"", (dir / "none").string()});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().detail, "No such file or directory");
}

}  // namespace
}  // namespace zorv_client::auth
