// What the sign-in screen tests share: a loopback account service, a
// private home folder, the keychain stand-in (fake_security) and the browser
// stand-in (fake_open) behind small wrapper scripts, a recorded clipboard
// and the report lines, and a keychain in memory for tests that only need
// to see what happened to the token.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "account_replies.hpp"
#include "account_server.hpp"
#include "support/temp_dir.hpp"
#include "zorv_client/auth/refresh_token_store.hpp"
#include "zorv_client/gates/gate_memory.hpp"
#include "zorv_client/gates/gate_services.hpp"
#include "zorv_client/platform/child_process.hpp"
#include "memory_token_store.hpp"

namespace zorv_client::testing {

namespace replies = zorv_tools::account_replies;
using zorv_client::testing::read_file;
using zorv_client::testing::TempDir;
using zorv_client::testing::write_file;
using zorv_tools::ScriptedReply;

class GateHarness {
public:
    GateHarness() {
        std::filesystem::create_directories(home());
        std::filesystem::create_directories(keychain_dir());
        write_script(security_program(),
                     "FAKE_SECURITY_DIR='" + keychain_dir().string() + "' exec '" FAKE_SECURITY_PATH "' \"$@\"");
        write_script(open_program(), "FAKE_OPEN_LOG='" + (dir / "open.log").string() + "' exec '" FAKE_OPEN_PATH
                                     "' \"$@\"");
        env["HOME"] = home().string();
        config.account_api_base_url = server.base_url();
        config.website_links = auth::WebsiteAccountLinks("https://www.skarnveil.test");
        config.callback.auth_base_url = server.base_url();
    }

    std::filesystem::path home() const { return dir / "home"; }
    std::filesystem::path keychain_dir() const { return dir / "keychain"; }
    std::filesystem::path security_program() const { return dir / "security"; }
    std::filesystem::path open_program() const { return dir / "open"; }
    std::filesystem::path support_dir() const { return home() / "Library/Application Support/ZORV"; }
    std::filesystem::path handoff_file() const { return support_dir() / "native-auth-callback.url"; }
    std::filesystem::path memory_file() const { return support_dir() / "account-gate.json"; }

    // Services over the current `env`; build them again after changing it.
    gates::GateServices& services() {
        services_ = std::make_unique<gates::GateServices>();
        services_->env = Environment::from_map(env);
        services_->report = [this](std::string_view line) { reported.emplace_back(line); };
        services_->browser = auth::BrowserLauncher{std::make_shared<platform::SystemProgramLauncher>(),
                                                   SystemPrograms{security_program(), open_program()}};
        services_->set_clipboard = [this](std::string_view text) {
            if (clipboard_refuses) return false;
            clipboard.emplace_back(text);
            return true;
        };
        return *services_;
    }

    // The keychain over fake_security in this harness's folder.
    std::unique_ptr<auth::MacosKeychainRefreshTokenStore> keychain() const {
        return std::make_unique<auth::MacosKeychainRefreshTokenStore>(
            auth::NativeTokenStorageAppIdentity::token_storage_identity(
                auth::NativeTokenStorageAppIdentity::Flavour::standard),
            std::make_shared<platform::SystemSecretCommandRunner>(), security_program());
    }
    // The next keychain command fails with this text on standard error.
    void break_keychain(std::string_view text) const {
        write_file(keychain_dir() / "stderr", std::string(text));
        write_file(keychain_dir() / "exit_code", "1");
    }

    std::vector<std::string> opened_urls() const {
        std::vector<std::string> urls;
        std::string text = read_file(dir / "open.log");
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            urls.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return urls;
    }

    gate_memory::GateMemory memory() const { return gate_memory::load(Environment::from_map(env)); }

    void reply_with(std::string body, int status = 200) {
        server.script(ScriptedReply{status, "application/json", std::move(body), ScriptedReply::Stall::none});
    }
    void reply_never() { server.script(ScriptedReply{200, "application/json", "", ScriptedReply::Stall::before_headers}); }
    // Requests to one account path, e.g. "login".
    std::size_t requests_to(std::string_view operation) const {
        std::size_t n = 0;
        for (const auto& request : server.requests()) {
            if (request.target == "/api/account/native/" + std::string(operation)) ++n;
        }
        return n;
    }

    TempDir dir;
    zorv_tools::AccountServer server;
    std::map<std::string, std::string, std::less<>> env;
    gates::AccountGateConfig config;
    std::vector<std::string> reported;
    std::vector<std::string> clipboard;
    bool clipboard_refuses = false;

private:
    static void write_script(const std::filesystem::path& path, const std::string& line) {
        write_file(path, "#!/bin/sh\n" + line + "\n");
        ::chmod(path.c_str(), 0700);
    }

    std::unique_ptr<gates::GateServices> services_;
};

// Short limits for the tests that wait for a request that never ends.
inline auth::AccountTimeLimits impatient_limits() {
    using std::chrono::milliseconds;
    return auth::AccountTimeLimits{milliseconds(300), milliseconds(300)};
}

}  // namespace zorv_client::testing
