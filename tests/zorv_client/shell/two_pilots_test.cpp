// Two real clients in one live session of the loopback test game server, on
// the window library's dummy drivers: each has the other in its roster and
// in its scene, and a bomb that the first one's aircraft drops explodes
// exactly once on the second one's screen (one explosion sound, one scorch
// mark). What each client saw comes from its opt-in logs: the attribution
// trace (roster), the presentation trace of the other's aircraft (scene),
// the combat cue log (sounds) and the client health probe (scorch marks).
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "session_run.hpp"
#include "support/game_server_process.hpp"

namespace zorv_client {
namespace {

using namespace std::chrono_literals;
using testing::BackgroundProcess;
using testing::starting_with;
using testing::TempDir;

// The value of " key=" in a key=value line, or -1.
long long value_in(const std::string& line, const std::string& key) {
    const auto at = line.find(" " + key + "=");
    if (at == std::string::npos) return -1;
    const std::string value = line.substr(at + key.size() + 2, line.find(' ', at + 1) - at - key.size() - 2);
    if (value.empty() || !std::ranges::all_of(value, [](char c) { return (c >= '0' && c <= '9') || c == '-'; }))
        return -1;
    return std::stoll(value);
}

bool has_field(const std::string& line, const std::string& key, const std::string& value) {
    return (line + " ").find(" " + key + "=" + value + " ") != std::string::npos;
}

// One client of the session with a home of its own and its logs there.
class Pilot {
public:
    // `other_aircraft` is the aircraft whose presentation the client traces.
    Pilot(const net::testing::GameServerProcess& server, const std::string& callsign, const std::string& other_aircraft) {
        testing::write_file(home_ / "bootstrap.json", testing::to_text(testing::valid_document()));
        testing::write_file(home_ / "release.json", testing::to_text(testing::valid_release_manifest(
                                                        release_metadata::ReleaseHosts::deployed())));
        const std::vector<std::string> args = {
            "--client-bootstrap-file", (home_ / "bootstrap.json").string(), "--server-addr",
            "127.0.0.1:" + std::to_string(*server.port()), "--server-name", "localhost", "--server-cert",
            server.cert_path(), "--server-trust-mode", "local-certificate", "--dev-auth-fixture", "--auto-spawn",
            "--callsign", callsign, "--bundle-root", testing::runtime_bundle, "--no-vsync"};
        process_ = std::make_unique<BackgroundProcess>(
            ZORV_CLIENT_PATH, args,
            std::map<std::string, std::string>{{"HOME", home_.path().string()},
                                               {"SDL_VIDEODRIVER", "dummy"},
                                               {"SDL_AUDIODRIVER", "dummy"},
                                               {"ZORV_RELEASE_METADATA_FILE", (home_ / "release.json").string()},
                                               {"ZORV_ATTRIBUTION_TRACE", "1"},
                                               {"ZORV_CLIENT_HEALTH_LOG", "1"},
                                               {"ZORV_COMBAT_CUE_LOG", "1"},
                                               {"ZORV_COMBAT_CUE_LOG_PATH", cue_log().string()},
                                               {"ZORV_PRESENTATION_TRACE_AIRCRAFT", other_aircraft},
                                               {"ZORV_PRESENTATION_TRACE_PATH", trace_log().string()}});
    }

    BackgroundProcess& process() { return *process_; }
    std::string err() const { return process_->err(); }

    // "combat_cue ... kind=<kind> ..." lines.
    std::vector<std::string> cues(const std::string& kind) const {
        std::vector<std::string> found;
        for (auto& line : starting_with(testing::read_file(cue_log()), "combat_cue "))
            if (has_field(line, "kind", kind)) found.push_back(line);
        return found;
    }
    // The newest tick the client's health probe reported, or -1.
    long long replicated_tick() const {
        const auto samples = starting_with(err(), "client_health_sample ");
        return samples.empty() ? -1 : value_in(samples.back(), "replicated_tick");
    }
    // The presentation trace's lines that place the traced aircraft.
    std::vector<std::string> placed_in_scene(const std::string& aircraft) const {
        std::vector<std::string> found;
        for (auto& line : starting_with(testing::read_file(trace_log()), "presentation_trace "))
            if (has_field(line, "aircraft", aircraft) && value_in(line, "pos_x_mm") != -1) found.push_back(line);
        return found;
    }
    // The attribution trace's lines of a phase.
    std::vector<std::string> attribution(const std::string& phase) const {
        return starting_with(err(), "client_attribution_trace phase=" + phase + " ");
    }

private:
    std::filesystem::path cue_log() const { return home_ / "combat-cue.log"; }
    std::filesystem::path trace_log() const { return home_ / "presentation-trace.log"; }

    TempDir home_;
    std::unique_ptr<BackgroundProcess> process_;
};

std::size_t lines_with(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<std::size_t>(std::ranges::count_if(lines, [&](const auto& l) { return l.starts_with(prefix); }));
}

TEST(TwoPilots, MeetInOneSessionAndTheFirstOnesBombExplodesOnceOnTheSecondOnesScreen) {
    // The first pilot's aircraft drops its bomb a second after the second
    // pilot has spawned. The server outlives a slow (sanitized) run.
    net::testing::GameServerProcess server("127.0.0.1",
                                           {"--dev-auth-fixture", "--bomb-drop", "1", "--time-limit", "180"});
    ASSERT_TRUE(server.port()) << "the test game server did not start";
    const auto flying = [&](int client) { return lines_with(server.summary(client), "control ") >= 10; };

    // The second client starts once the server has taken the first one's
    // connection: the first to connect is the first pilot.
    Pilot ace(server, "ace", "ac-3");
    ASSERT_TRUE(ace.process().wait_until([&] { return lines_with(server.summary(1), "hello ") == 1; })) << ace.err();
    Pilot kite(server, "kite", "ac-1");
    ASSERT_TRUE(ace.process().wait_until([&] { return flying(1); })) << ace.err();
    ASSERT_TRUE(kite.process().wait_until([&] { return flying(2); })) << kite.err();

    // The owner hears its bomb when the server's verdict comes; the other
    // pilot sees it fall and land. Then three more seconds of the session
    // pass for the second pilot: time for a second explosion, were there one.
    ASSERT_TRUE(kite.process().wait_until([&] { return !ace.cues("bomb_explosion").empty(); }))
        << "the first pilot never heard its bomb\n"
        << ace.err();
    ASSERT_TRUE(kite.process().wait_until([&] { return !kite.cues("bomb_explosion").empty(); }))
        << "the second pilot never heard the first one's bomb\n"
        << kite.err();
    const long long verdict_tick = value_in(ace.cues("bomb_explosion").front(), "tick");
    ASSERT_TRUE(kite.process().wait_until([&] { return kite.replicated_tick() >= verdict_tick + 180; }))
        << kite.err();

    for (Pilot* pilot : {&kite, &ace}) {
        pilot->process().signal(SIGTERM);
        ASSERT_EQ(pilot->process().wait(), 0) << pilot->err();
    }
    ASSERT_TRUE(server.wait_for_exit(30s));

    // The server took both, each as a pilot of its own with an aircraft of
    // its own, until each closed.
    const auto first = server.summary(1), second = server.summary(2);
    ASSERT_GE(first.size(), 4u);
    ASSERT_GE(second.size(), 4u);
    EXPECT_EQ(first[0], "hello callsign=ace");
    EXPECT_EQ(second[0], "hello callsign=kite");
    EXPECT_EQ(first[3], "spawn aircraft=- placed=1 assigned=ac-1");
    EXPECT_EQ(second[3], "spawn aircraft=- placed=1 assigned=ac-3");
    EXPECT_EQ(first.back(), "close code=0 reason=client shutdown");
    EXPECT_EQ(second.back(), "close code=0 reason=client shutdown");

    // Rosters: the first pilot is told of the second one joining side_b; the
    // second one's roster starts with three members (the first pilot, itself
    // and the bot).
    const auto joined = ace.attribution("member_joined");
    EXPECT_TRUE(std::ranges::any_of(joined, [](const std::string& l) {
        return has_field(l, "player_id", "player-8") && has_field(l, "callsign", "kite") &&
               has_field(l, "side_id", "side_b");
    })) << ace.err();
    const auto snapshots = kite.attribution("snapshot");
    ASSERT_FALSE(snapshots.empty()) << kite.err();
    EXPECT_TRUE(has_field(snapshots.front(), "members", "3")) << snapshots.front();

    // Scenes: each presents the other's aircraft.
    EXPECT_FALSE(ace.placed_in_scene("ac-3").empty()) << "the first pilot never placed the second one's aircraft";
    EXPECT_FALSE(kite.placed_in_scene("ac-1").empty()) << "the second pilot never placed the first one's aircraft";

    // One explosion each, and on the second pilot's screen one scorch mark.
    EXPECT_EQ(ace.cues("bomb_explosion").size(), 1u);
    EXPECT_EQ(kite.cues("bomb_explosion").size(), 1u);
    long long most_decals = 0;
    for (const auto& line : starting_with(kite.err(), "client_health_sample "))
        most_decals = std::max(most_decals, value_in(line, "max_bomb_decals"));
    EXPECT_EQ(most_decals, 1) << kite.err();
}

}  // namespace
}  // namespace zorv_client
