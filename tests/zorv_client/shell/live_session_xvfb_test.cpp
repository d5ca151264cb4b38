// A live session of the real client on a virtual X display against the
// loopback test game server, flown with keys typed by xdotool: after the
// automatic spawn the gun fires while Space is held, X releases a bomb, Y
// opens a team chat line that Return sends; a termination signal (as the
// window being closed) ends the run with a clean close of the connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>

#include "client_process.hpp"
#include "support/bootstrap_fixture.hpp"
#include "support/release_manifest_fixture.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "virtual_display.hpp"
#include "zorv_client/net/support/game_server_process.hpp"
#include "support/source_tree.hpp"

namespace zorv_client {
namespace {

using namespace std::chrono_literals;
using testing::ClientProcess;
using testing::ProcessResult;

using testing::runtime_bundle;

std::vector<std::string> summary_lines(const net::testing::GameServerProcess& server, std::string_view prefix) {
    std::vector<std::string> found;
    for (auto& line : server.summary())
        if (line.starts_with(prefix)) found.push_back(line);
    return found;
}

class LiveSessionOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(testing::xvfb_path) || !std::filesystem::exists(testing::xdotool_path))
            GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/setup installs both)";
        ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
        testing::write_file(home_ / "bootstrap.json", testing::to_text(testing::valid_document()));
        testing::write_file(home_ / "release.json", testing::to_text(testing::valid_release_manifest(
                                                        release_metadata::ReleaseHosts::deployed())));
    }

    ProcessResult xdotool(std::vector<std::string> args) { return display_.xdotool(std::move(args)); }

    // One xdotool keyboard command ("key", "keydown", "keyup" or "type")
    // into the focused window.
    ::testing::AssertionResult keys(const std::string& window, std::vector<std::string> args) {
        ProcessResult focus = xdotool({"windowfocus", "--sync", window});
        if (focus.status != 0) return ::testing::AssertionFailure() << "windowfocus: " << focus.err;
        args.insert(args.begin() + 1, "--clearmodifiers");
        ProcessResult r = xdotool(args);
        if (r.status != 0) return ::testing::AssertionFailure() << args[0] << ": " << r.err;
        return ::testing::AssertionSuccess();
    }

    testing::VirtualDisplay display_{"1280x960x24"};
    testing::TempDir home_;
};

TEST_F(LiveSessionOnX, GunBombAndTeamChatReachTheServerAndQuitClosesCleanly) {
    net::testing::GameServerProcess server("127.0.0.1", {"--dev-auth-fixture"});
    ASSERT_TRUE(server.port()) << "the test game server did not start";
    std::map<std::string, std::string> env = {{"HOME", home_.path().string()},
                                              {"DISPLAY", display_.name()},
                                              {"SDL_AUDIODRIVER", "dummy"},
                                              {"ZORV_RELEASE_METADATA_FILE", (home_ / "release.json").string()}};
    // The X and message-bus libraries keep allocations past their unloading
    // that the leak checker cannot attribute; the client's own code is
    // leak-checked on the dummy driver.
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env["ASAN_OPTIONS"] = std::string(asan) + ":detect_leaks=0";
    ClientProcess client(ZORV_CLIENT_PATH,
                         {"--client-bootstrap-file", (home_ / "bootstrap.json").string(), "--server-addr",
                          "127.0.0.1:" + std::to_string(*server.port()), "--server-name", "localhost", "--server-cert",
                          server.cert_path(), "--server-trust-mode", "local-certificate", "--dev-auth-fixture",
                          "--auto-spawn", "--bundle-root", runtime_bundle, "--no-vsync"},
                         env);

    const auto found = display_.wait_for_window("^zorv_client");
    ASSERT_TRUE(found) << found.error() << client.err();
    const std::string& window = *found;
    // Controls flow once the client knows its aircraft.
    ASSERT_TRUE(client.wait_until([&] { return summary_lines(server, "control ").size() >= 10; })) << client.err();

    ASSERT_TRUE(keys(window, {"keydown", "space"}));
    const bool gun = client.wait_until([&] { return !summary_lines(server, "shot_report ").empty(); });
    EXPECT_TRUE(keys(window, {"keyup", "space"}));
    ASSERT_TRUE(gun) << "no gun shot reached the server";
    const std::size_t gun_reports = summary_lines(server, "shot_report ").size();

    ASSERT_TRUE(keys(window, {"key", "x"}));
    auto bomb_released = [&] {
        return std::ranges::any_of(summary_lines(server, "shot_report "),
                                   [](const std::string& l) { return l.find(" weapon=secondary ") != std::string::npos; });
    };
    ASSERT_TRUE(client.wait_until(bomb_released)) << "no bomb release reached the server";

    // Y opens the chat line in the frame pass that reads the key; text typed
    // before that pass is not chat. The pass sends controls, so a few more
    // controls at the server mean the line is open (a slow sanitized client
    // would otherwise take the first letters as flight keys).
    ASSERT_TRUE(keys(window, {"key", "y"}));
    const std::size_t controls_before_chat = summary_lines(server, "control ").size();
    ASSERT_TRUE(client.wait_until(
        [&] { return summary_lines(server, "control ").size() >= controls_before_chat + 5; }))
        << "the client stopped sending controls";
    ASSERT_TRUE(keys(window, {"type", "on my wing"}));
    ASSERT_TRUE(keys(window, {"key", "Return"}));
    ASSERT_TRUE(client.wait_until([&] { return !summary_lines(server, "chat ").empty(); })) << "no chat line";
    // The server's echo of the chat line comes back to the client.
    ASSERT_TRUE(client.wait_until(
        [&] { return client.err().find("client_reliable_downlink kind=chat") != std::string::npos; }))
        << client.err();

    client.signal(SIGTERM);
    ASSERT_EQ(client.wait(), 0) << client.err();
    ASSERT_TRUE(server.wait_for_exit(30s));

    const auto summary = server.summary();
    ASSERT_GE(summary.size(), 5u);
    EXPECT_EQ(summary[0], "hello callsign=ace");
    EXPECT_EQ(summary[1], "authenticate credential=access_token client_version=0.3.2 protocol_version=10 accepted=1");
    EXPECT_EQ(summary[2], "join session=session-alpha side=- field=- takeover=0");
    EXPECT_EQ(summary[3], "spawn aircraft=- placed=1 assigned=ac-1");
    EXPECT_EQ(summary.back(), "close code=0 reason=client shutdown");
    EXPECT_EQ(summary_lines(server, "chat "), std::vector<std::string>{"chat channel=team text=on my wing"});
    const auto reports = summary_lines(server, "shot_report ");
    EXPECT_GE(gun_reports, 1u);
    EXPECT_TRUE(std::ranges::any_of(reports, [](auto& l) { return l.find(" weapon=primary ") != std::string::npos; }));
    std::vector<std::uint32_t> seqs;
    for (const auto& line : summary_lines(server, "control "))
        seqs.push_back(static_cast<std::uint32_t>(std::stoul(line.substr(line.find(" seq=") + 5))));
    EXPECT_EQ(std::ranges::adjacent_find(seqs, std::greater_equal<>{}), seqs.end()) << "the sequences do not rise";
}

}  // namespace
}  // namespace zorv_client
