// The whole client through the real executable on the window library's
// dummy drivers: the start-up lines and failures of both modes, the demo
// replay played until a signal ends it, and a live session against the
// loopback test game server, ended the same way; and a server that floods
// the update lane, which neither stops the window nor fills memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <regex>
#include <sstream>
#include <thread>

#include "client_process.hpp"
#include "support/bootstrap_fixture.hpp"
#include "support/release_manifest_fixture.hpp"
#include "support/run_process.hpp"
#include "support/sanitizers.hpp"
#include "support/temp_dir.hpp"
#include "zorv_client/net/support/game_server_process.hpp"
#include "support/text_lines.hpp"
#include "support/source_tree.hpp"

namespace zorv_client {
namespace {

using namespace std::chrono_literals;
using testing::ClientProcess;
using testing::ProcessResult;
using testing::TempDir;

using testing::demo_replay;
using testing::runtime_bundle;

using zorv_client::testing::lines_of;

std::vector<std::string> starting_with(const std::string& text, std::string_view prefix) {
    std::vector<std::string> found;
    for (auto& line : lines_of(text))
        if (line.starts_with(prefix)) found.push_back(line);
    return found;
}

bool has_line(const std::string& text, std::string_view line) {
    const auto lines = lines_of(text);
    return std::ranges::find(lines, line) != lines.end();
}

// The lines of `text` from the first that starts with `first` up to, and
// without, the first after it that starts with `end`.
std::vector<std::string> block(const std::string& text, std::string_view first, std::string_view end) {
    std::vector<std::string> out;
    bool in = false;
    for (auto& line : lines_of(text)) {
        if (!in && line.starts_with(first)) in = true;
        else if (in && line.starts_with(end)) break;
        if (in) out.push_back(line);
    }
    return out;
}

class SessionRun : public ::testing::Test {
protected:
    std::map<std::string, std::string> environment(std::map<std::string, std::string> extra = {}) const {
        std::map<std::string, std::string> env = {{"HOME", home_.path().string()},
                                                  {"SDL_VIDEODRIVER", "dummy"},
                                                  {"SDL_AUDIODRIVER", "dummy"}};
        for (auto& [k, v] : extra) env[k] = v;
        return env;
    }

    ProcessResult run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
        return testing::run_process(ZORV_CLIENT_PATH, {std::move(args), environment(std::move(env)), nullptr});
    }

    std::unique_ptr<ClientProcess> start(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
        return std::make_unique<ClientProcess>(ZORV_CLIENT_PATH, std::move(args), environment(std::move(env)));
    }

    TempDir home_;
};

// ------------------------------------------------------------ replay mode

TEST_F(SessionRun, ReplayStartUpFailuresEndTheRunBeforeAnyWindow) {
    TempDir dir;
    const std::string missing_root = (dir / "nb").string();
    const std::string replay_lines = "replay_mode=active manifest=r.json\n";
    ProcessResult r = run({"--replay", "r.json", "--bundle-root", missing_root});
    EXPECT_EQ(r.out, replay_lines + "bundle_source=command_line\nbundle_root=" + missing_root +
                         "\nbundle_manifest=" + missing_root + "/manifest.json\n");
    EXPECT_EQ(r.err, "zorv_client: asset bundle root does not exist: " + missing_root + "\n");
    EXPECT_EQ(r.status, 1);

    // A root without a manifest.
    r = run({"--replay", "r.json", "--bundle-root", dir.path().string()});
    EXPECT_EQ(r.err, "zorv_client: asset bundle manifest does not exist: " + dir.path().string() + "/manifest.json\n");
    EXPECT_EQ(r.status, 1);

    // The gpu backend is refused once the assets are loaded, before the
    // replay is read and before any window.
    r = run({"--replay", "r.json", "--bundle-root", runtime_bundle, "--render-backend", "gpu"});
    EXPECT_EQ(r.err, "zorv_client: renderer backend error: gpu renderer backend is not available in this build\n");
    EXPECT_EQ(r.status, 1);
    const auto out = lines_of(r.out);
    ASSERT_EQ(out.size(), 5u) << r.out;
    EXPECT_EQ(out[0], "replay_mode=active manifest=r.json");
    EXPECT_EQ(out[1], "bundle_source=command_line");
    EXPECT_TRUE(out[4].starts_with("render_summary=bundle skarnveil_dev_runtime ")) << out[4];

    // A replay that cannot be read.
    const std::string none = (dir / "none.json").string();
    r = run({"--replay", none, "--bundle-root", runtime_bundle});
    EXPECT_EQ(r.err, "zorv_client: replay load error: failed to read replay manifest " + none +
                         ": No such file or directory\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(starting_with(r.out, "replay_runtime=").empty());

    // No bootstrap, release, sign-in or network line in any of them.
    for (const char* word : {"client_bootstrap", "release_metadata", "client_auth_status", "client_network"}) {
        EXPECT_EQ(r.out.find(word), std::string::npos) << word;
        EXPECT_EQ(r.err.find(word), std::string::npos) << word;
    }
}

TEST_F(SessionRun, ABadReviewListEndsTheRunAfterTheWindowOpened) {
    ProcessResult r =
        run({"--replay", demo_replay, "--bundle-root", runtime_bundle}, {{"ZORV_REPLAY_REVIEW_COMMANDS", "pause,fly"}});
    EXPECT_EQ(r.status, 1);
    // The demo replay loads without a warning, so the error is all there is.
    EXPECT_EQ(r.err, "zorv_client: replay review control error: invalid ZORV_REPLAY_REVIEW_COMMANDS "
                     "command \"fly\"; expected pause, play, restart, scrub:<seconds>, step:<ticks>, "
                     "focus:next, focus:previous, camera:next, or speed:reset\n");
    EXPECT_FALSE(starting_with(r.out, "render_target=640x480 ").empty()) << r.out;
    EXPECT_TRUE(starting_with(r.out, "replay_review_checkpoint").empty());
}

TEST_F(SessionRun, WithoutAnAudioDeviceTheRunGoesOnSilently) {
    // The review list's error ends the run once the window is open, which
    // shows that a missing audio device did not.
    ProcessResult r = run({"--replay", demo_replay, "--bundle-root", runtime_bundle},
                          {{"SDL_AUDIODRIVER", "nosuch"}, {"ZORV_REPLAY_REVIEW_COMMANDS", "fly"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("zorv_client: replay review control error: ")) << r.err;
    const auto audio = starting_with(r.out, "audio_summary=");
    ASSERT_EQ(audio.size(), 1u) << r.out;
    EXPECT_TRUE(audio[0].starts_with("audio_summary=audio disabled: audio subsystem unavailable: ")) << audio[0];
    EXPECT_NE(audio[0].find("nosuch"), std::string::npos) << audio[0];
    EXPECT_FALSE(starting_with(r.out, "render_target=640x480 ").empty()) << r.out;
}

TEST_F(SessionRun, TheDemoReplayPlaysUntilASignalEndsIt) {
    TempDir dumps;
    auto client = start({"--replay", demo_replay, "--bundle-root", runtime_bundle, "--no-vsync"},
                        {{"ZORV_REPLAY_REVIEW_COMMANDS", "scrub:20,focus:next,camera:next,play"},
                         {"ZORV_FRAME_DUMP_DIR", dumps.path().string()},
                         {"ZORV_FRAME_DUMP_AFTER_FRAMES", "10"},
                         {"ZORV_PRESENTATION_DELAY_MS", "20"}});
    const auto dump = dumps / "frame_000010_640x480.png";
    ASSERT_TRUE(client->wait_until([&] { return client->err().find("frame_dump wrote") != std::string::npos; }))
        << client->err();
    client->signal(SIGTERM);
    ASSERT_EQ(client->wait(), 0) << client->err();

    const std::string out = client->out();
    EXPECT_EQ(block(out, "replay_mode=", "render_summary="),
              (std::vector<std::string>{"replay_mode=active manifest=" + demo_replay, "bundle_source=command_line",
                                        "bundle_root=" + runtime_bundle,
                                        "bundle_manifest=" + runtime_bundle + "/manifest.json"}));
    EXPECT_TRUE(has_line(out, "replay_runtime=offline network=disabled auth=disabled")) << out;
    EXPECT_TRUE(has_line(out, "audio_summary=audio enabled")) << out;
    EXPECT_TRUE(has_line(out, "render_target=640x480 logical=640x480 requested=640x480 fell_back=false window=640x480 "
                              "window_policy=windowed-baseline-multiple display_usable=1024x768"))
        << out;
    // The scripted review: the seek to 20 s pauses, the focus moves to the
    // second aircraft, the camera steps to BOMB, and play resumes.
    EXPECT_EQ(starting_with(out, "replay_review_checkpoint"),
              (std::vector<std::string>{
                  "replay_review_checkpoint command=scrub:20 tick=1201 playing=false focus=a1 camera=CHASE",
                  "replay_review_checkpoint command=focus:1 tick=1201 playing=false focus=a2 camera=CHASE",
                  "replay_review_checkpoint command=camera:next tick=1201 playing=false focus=a2 camera=BOMB",
                  "replay_review_checkpoint command=play tick=1201 playing=true focus=a2 camera=BOMB"}));
    EXPECT_TRUE(has_line(out, "renderer_timing_mode=off")) << out;
    EXPECT_TRUE(has_line(out, "map_renderer=texture")) << out;
    // A fixed presentation delay: no adaptive one.
    EXPECT_FALSE(starting_with(out, "presentation_smoothing enabled=1 delay_ms=20 ").empty()) << out;
    EXPECT_TRUE(starting_with(out, "presentation_delay").empty()) << out;

    const std::string err = client->err();
    // The demo replay names the bundle by id and payload hash: no warning.
    EXPECT_TRUE(starting_with(err, "replay_warning=").empty()) << err;
    EXPECT_TRUE(has_line(err, "frame_dump wrote frame=10 path=" + dump.string())) << err;
    EXPECT_GT(std::filesystem::file_size(dump), 1000u);
}

// ------------------------------------------------------------- live mode

class LiveSessionRun : public SessionRun {
protected:
    void SetUp() override {
        testing::write_file(bootstrap_file(), testing::to_text(testing::valid_document()));
        testing::write_file(release_file(), testing::to_text(testing::valid_release_manifest(
                                                release_metadata::ReleaseHosts::deployed())));
    }

    std::filesystem::path bootstrap_file() const { return home_ / "bootstrap.json"; }
    std::filesystem::path release_file() const { return home_ / "release.json"; }

    std::map<std::string, std::string> live_env(std::map<std::string, std::string> extra = {}) const {
        extra["ZORV_RELEASE_METADATA_FILE"] = release_file().string();
        return extra;
    }

    std::vector<std::string> live_args(std::string server_addr, std::vector<std::string> extra) const {
        std::vector<std::string> args = {"--client-bootstrap-file", bootstrap_file().string(), "--server-addr",
                                         std::move(server_addr), "--bundle-root", runtime_bundle, "--no-vsync"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // The lines every live run that passes the update checks starts with.
    std::string update_check_lines() const {
        return "release_metadata_source=" + release_file().string() +
               "\nrelease_metadata_status=current\nclient_bootstrap_source=" + bootstrap_file().string() + "\n";
    }
};

TEST_F(LiveSessionRun, AnInvalidTokenStorageOverrideEndsTheRun) {
    ProcessResult r = run(live_args("127.0.0.1:9", {"--dev-auth-fixture"}),
                          live_env({{"ZORV_CLIENT_TOKEN_STORAGE_APP_ID", ""}}));
    EXPECT_EQ(r.err, "zorv_client: account client error: native refresh token storage namespace override is invalid\n");
    EXPECT_EQ(r.status, 1);
    // The status line tells the bootstrap's own values, not the player's
    // server address.
    EXPECT_EQ(r.out, update_check_lines() +
                         "client_bootstrap_status=current latest=v0.3.4 required=v0.3.2 protocol=10 "
                         "website_base_url=https://zorv.test/ auth_base_url=https://auth.zorv.test/ "
                         "account_api_base_url=https://auth.zorv.test/ status_url=https://skarnveil.example/api/status "
                         "endpoint=play.zorv.test:4433 server_name=play.zorv.test trust_mode=public-pki "
                         "region=eu-west_1 environment=production\n");
}

TEST_F(LiveSessionRun, WithoutAnAccessTokenTheAccountWindowOpensAndAQuitThereIsASuccess) {
    auto client = start(live_args("127.0.0.1:9", {}), live_env());
    // The window library catches the termination signal once the account
    // window's video has started; the signal then reads as closing it.
    ASSERT_TRUE(client->wait_until([&] { return client->catches(SIGTERM); })) << client->err();
    client->signal(SIGTERM);
    ASSERT_EQ(client->wait(), 0) << client->err();
    EXPECT_TRUE(client->out().starts_with(update_check_lines() + "client_bootstrap_status=current ")) << client->out();
    EXPECT_TRUE(starting_with(client->out(), "bundle_").empty()) << client->out();
    EXPECT_TRUE(starting_with(client->err(), "client_auth_status").empty()) << client->err();
}

TEST_F(LiveSessionRun, AFlightAgainstTheTestServerEndsWithACleanClose) {
    // The frame phase log tells which control the server acknowledged last.
    const std::filesystem::path phase_log = home_ / "frame-phase.log";
    net::testing::GameServerProcess server("127.0.0.1", {"--dev-auth-fixture"});
    ASSERT_TRUE(server.port()) << "the test game server did not start";
    auto client = start(live_args("127.0.0.1:" + std::to_string(*server.port()),
                                  {"--server-name", "localhost", "--server-cert", server.cert_path(),
                                   "--server-trust-mode", "local-certificate", "--dev-auth-fixture", "--auto-spawn"}),
                        live_env({{"ZORV_FRAME_PHASE_LOG", "1"}, {"ZORV_FRAME_PHASE_LOG_PATH", phase_log.string()}}));
    // A few seconds of flight: controls flow without any key pressed.
    auto controls = [&] { return starting_with(testing::read_file(server.summary_path()), "control ").size(); };
    ASSERT_TRUE(client->wait_until([&] { return controls() >= 60; })) << client->err();
    client->signal(SIGTERM);
    ASSERT_EQ(client->wait(), 0) << client->err();
    ASSERT_TRUE(server.wait_for_exit(30s));

    const auto summary = server.summary();
    ASSERT_GE(summary.size(), 5u);
    EXPECT_EQ(summary[0], "hello callsign=ace");
    EXPECT_EQ(summary[1], "authenticate credential=access_token client_version=0.3.2 protocol_version=10 accepted=1");
    EXPECT_EQ(summary[2], "join session=session-alpha side=- field=- takeover=0");
    EXPECT_EQ(summary[3], "spawn aircraft=- placed=1 assigned=ac-1");
    EXPECT_EQ(summary.back(), "close code=0 reason=client shutdown");
    std::vector<std::uint32_t> seqs;
    for (const auto& line : summary) {
        if (!line.starts_with("control ")) continue;
        EXPECT_NE(line.find(" aircraft=ac-1 "), std::string::npos) << line;
        seqs.push_back(static_cast<std::uint32_t>(std::stoul(line.substr(line.find(" seq=") + 5))));
    }
    ASSERT_GE(seqs.size(), 60u);
    EXPECT_EQ(std::ranges::adjacent_find(seqs, std::greater_equal<>{}), seqs.end()) << "the sequences do not rise";

    // The server applied the controls and said so: the acknowledged
    // sequence the client saw climbs to one of the controls it sent.
    std::uint32_t acked = 0;
    for (const auto& line : starting_with(testing::read_file(phase_log), "frame_phase ")) {
        const auto at = line.find(" local_input_ack_seq=");
        if (at == std::string::npos) continue;
        const std::string value = line.substr(at + 21, line.find(' ', at + 1) - at - 21);
        if (!value.empty() && std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; }))
            acked = std::max(acked, static_cast<std::uint32_t>(std::stoul(value)));
    }
    EXPECT_GE(acked, seqs[seqs.size() / 2]) << "the acknowledgements stopped early";
    EXPECT_LE(acked, seqs.back());

    const std::string out = client->out();
    EXPECT_TRUE(out.starts_with(update_check_lines() + "client_bootstrap_status=current latest=v0.3.4 ")) << out;
    EXPECT_EQ(block(out, "bundle_source=", "render_summary="),
              (std::vector<std::string>{"bundle_source=command_line", "bundle_root=" + runtime_bundle,
                                        "bundle_manifest=" + runtime_bundle + "/manifest.json"}));
    EXPECT_TRUE(has_line(out, "presentation_delay adaptive=1 initial_ms=83 floor_ms=33 ceiling_ms=116")) << out;
    EXPECT_TRUE(starting_with(out, "replay").empty()) << out;
    const std::string err = client->err();
    EXPECT_TRUE(has_line(err, "client_auth_status access_token_present=1 access_token_source=supplied "
                              "token_storage=MacosKeychain native_session_present=1"))
        << err;
    EXPECT_TRUE(starting_with(err, "client_network_fatal").empty()) << err;
}

// The "frame_phase" lines of a frame phase log: when each pass ended (its
// "t", in seconds) and the update frames it drained.
struct PhaseLine {
    double t = 0;
    std::uint64_t update_frames = 0;
    std::uint64_t aircraft = 0;
};

std::uint64_t field_of(const std::string& line, const std::string& key) {
    const auto at = line.find(" " + key + "=");
    if (at == std::string::npos) return 0;
    return std::strtoull(line.c_str() + at + key.size() + 2, nullptr, 10);
}

std::vector<PhaseLine> phase_lines(const std::filesystem::path& log) {
    std::vector<PhaseLine> out;
    for (const auto& line : starting_with(testing::read_file(log), "frame_phase ")) {
        const auto at = line.find(" t=");
        if (at == std::string::npos) continue;
        out.push_back({std::strtod(line.c_str() + at + 3, nullptr), field_of(line, "update_frames"),
                       field_of(line, "aircraft")});
    }
    return out;
}

TEST_F(LiveSessionRun, AFloodOfUpdatesNeitherStopsTheWindowNorFillsMemory) {
    // Sanitizers slow the client down and keep freed memory in quarantine.
    const bool sanitized = testing::under_memory_sanitizer;
    const double min_frames_per_second = sanitized ? 2 : 10;
    const std::uint64_t max_resident = sanitized ? std::uint64_t{2} << 30 : std::uint64_t{400} << 20;
    const auto quit_limit = sanitized ? 5s : 1s;
    constexpr double watched_seconds = 20;

    const std::filesystem::path phase_log = home_ / "frame-phase.log";
    net::testing::GameServerProcess server("127.0.0.1", {"--dev-auth-fixture", "--misbehave", "flood"});
    ASSERT_TRUE(server.port()) << "the test game server did not start";
    auto client = start(live_args("127.0.0.1:" + std::to_string(*server.port()),
                                  {"--server-name", "localhost", "--server-cert", server.cert_path(),
                                   "--server-trust-mode", "local-certificate", "--dev-auth-fixture", "--auto-spawn"}),
                        live_env({{"ZORV_FRAME_PHASE_LOG", "1"}, {"ZORV_FRAME_PHASE_LOG_PATH", phase_log.string()}}));
    // The flood has reached the client once a pass holds its aircraft.
    const auto flooded = [&] {
        return std::ranges::any_of(phase_lines(phase_log), [](const PhaseLine& l) { return l.aircraft >= 3000; });
    };
    ASSERT_TRUE(client->wait_until(flooded)) << client->err();
    const double from = phase_lines(phase_log).back().t;

    std::uint64_t most_resident = 0;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(watched_seconds);
         std::chrono::steady_clock::now() < until && !client->exited();) {
        most_resident = std::max(most_resident, client->resident_bytes().value_or(0));
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(client->exited()) << client->err();
    const auto asked = std::chrono::steady_clock::now();
    client->signal(SIGTERM);
    const auto status = client->wait(30s);
    const auto quit_took = std::chrono::steady_clock::now() - asked;
    ASSERT_EQ(status, 0) << client->err();

    // Frames drawn in every second of the watch, and the flood's frames
    // applied meanwhile.
    std::vector<int> per_second(static_cast<std::size_t>(watched_seconds), 0);
    std::uint64_t updates = 0;
    for (const PhaseLine& l : phase_lines(phase_log)) {
        if (l.t < from || l.t >= from + watched_seconds) continue;
        ++per_second[static_cast<std::size_t>(l.t - from)];
        updates += l.update_frames;
    }
    for (std::size_t s = 0; s < per_second.size(); ++s)
        EXPECT_GE(per_second[s], min_frames_per_second) << "second " << s << " of the flood";
    EXPECT_GT(updates, 10 * watched_seconds) << "the flood did not flow";
    EXPECT_LT(most_resident, max_resident);
    EXPECT_LT(quit_took, quit_limit) << std::chrono::duration<double>(quit_took).count() << " s";
    std::cout << "flood: frames per second " << *std::ranges::min_element(per_second) << " at least, "
              << updates / watched_seconds << " updates applied per second, resident memory at most "
              << most_resident / (1 << 20) << " MiB, quit after "
              << std::chrono::duration<double, std::milli>(quit_took).count() << " ms\n";
}

}  // namespace
}  // namespace zorv_client
