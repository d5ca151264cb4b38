// The whole client through the real executable on the window library's
// dummy drivers: the start-up lines and failures of both modes, the demo
// replay played until a signal ends it, and a live session against the
// loopback test game server, ended the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>

#include "session_run.hpp"
#include "support/game_server_process.hpp"

namespace zorv_client {
namespace {

using namespace std::chrono_literals;
using testing::LiveSessionRun;
using testing::ProcessResult;
using testing::SessionRun;
using testing::TempDir;

using testing::block;
using testing::demo_replay;
using testing::has_line;
using testing::lines_of;
using testing::runtime_bundle;
using testing::starting_with;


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

// The first line of `text` that holds a control a terminal would act on (a
// C0 control other than the line feeds that end lines, DEL, or a C1 control
// such as U+009B), or none.
std::optional<std::string> line_with_raw_control(const std::string& text) {
    for (const auto& line : lines_of(text)) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            const auto byte = static_cast<unsigned char>(line[i]);
            const auto next = i + 1 < line.size() ? static_cast<unsigned char>(line[i + 1]) : 0;
            if (byte < 0x20 || byte == 0x7f || (byte == 0xc2 && next >= 0x80 && next <= 0x9f)) return line;
        }
    }
    return std::nullopt;
}

// Paths from the environment and the command line, and a replay folder
// whose name holds a line feed, ESC and U+009B: every line that names one
// keeps it on the line with its controls written out, on standard output,
// on standard error and in the headers of the log files.
TEST_F(SessionRun, PrintedPathsHaveTheirControlsEscaped) {
    const std::string hostile = "\nforged=1 \x1b[2J\xC2\x9B" "1m";
    const std::string shown = "\\x0aforged=1 \\x1b[2J\\u009b1m";
    TempDir dir;
    const auto raw = [&](const std::string& name) { return (dir / (name + hostile)).string(); };
    const auto escaped = [&](const std::string& name) { return (dir / (name + shown)).string(); };
    std::filesystem::copy(testing::demo_replay_dir, raw("replay"), std::filesystem::copy_options::recursive);
    std::filesystem::create_directory_symlink(testing::runtime_bundle_dir, raw("bundle"));

    struct Case {
        std::string variable;  // the variable that holds the path, if any
        std::string name;      // the path's name in the folder, before the controls
        std::string line;      // the line on standard output or standard error
        std::string header;    // the first line of the log file, if any
    };
    const Case cases[] = {
        {"", "replay", "replay_mode=active manifest=" + escaped("replay") + "/manifest.json", ""},
        {"", "bundle", "bundle_root=" + escaped("bundle"), ""},
        {"", "bundle", "bundle_manifest=" + escaped("bundle") + "/manifest.json", ""},
        {"ZORV_FRAME_DUMP_DIR", "dumps",
         "frame_dump enabled=1 dir=" + escaped("dumps") + " every_n=once after_frames=1 target=640x480", ""},
        {"", "dumps", "frame_dump wrote frame=1 path=" + escaped("dumps") + "/frame_000001_640x480.png", ""},
        {"ZORV_INPUT_LOG_PATH", "input.log",
         "input_log enabled=1 path=\"" + escaped("input.log") + ";" +
             (home_ / "Library/Logs/Skarnveil/input.log").string() + "\"",
         ""},
        {"ZORV_NET_TIMING_LOG_PATH", "net.log", "net_timing_log enabled=1 path=" + escaped("net.log"),
         "net_timing_log enabled=1 env=ZORV_NET_TIMING_LOG path=" + escaped("net.log")},
        {"ZORV_FRAME_PHASE_LOG_PATH", "phase.log", "frame_phase_log enabled=1 path=" + escaped("phase.log"),
         "frame_phase_log enabled=1 env=ZORV_FRAME_PHASE_LOG path=" + escaped("phase.log")},
        {"ZORV_PRESENTATION_LOG_PATH", "presentation.log",
         "presentation_log enabled=1 path=" + escaped("presentation.log"),
         "presentation_log enabled=1 env=ZORV_PRESENTATION_LOG path=" + escaped("presentation.log")},
        {"ZORV_PRESENTATION_TRACE_PATH", "trace.log",
         "presentation_trace enabled=1 target=auto path=" + escaped("trace.log"),
         "presentation_trace enabled=1 env=ZORV_PRESENTATION_TRACE_AIRCRAFT target=auto path=" + escaped("trace.log")},
        {"ZORV_LOCAL_FEEL_TRACE_PATH", "feel.log", "local_feel_trace enabled=1 path=" + escaped("feel.log"),
         "local_feel_trace enabled=1 env=ZORV_LOCAL_FEEL_TRACE path=" + escaped("feel.log")},
        {"ZORV_COMBAT_CUE_LOG_PATH", "cue.log", "combat_cue_log enabled=1 path=" + escaped("cue.log"),
         "combat_cue_log enabled=1 env=ZORV_COMBAT_CUE_LOG path=" + escaped("cue.log")},
    };
    std::map<std::string, std::string> env = {
        {"ZORV_FRAME_DUMP_AFTER_FRAMES", "1"}, {"ZORV_NET_TIMING_LOG", "1"},    {"ZORV_FRAME_PHASE_LOG", "1"},
        {"ZORV_PRESENTATION_LOG", "1"},        {"ZORV_PRESENTATION_TRACE_AIRCRAFT", "1"},
        {"ZORV_LOCAL_FEEL_TRACE", "1"},        {"ZORV_COMBAT_CUE_LOG", "1"}};
    for (const auto& c : cases)
        if (!c.variable.empty()) env[c.variable] = raw(c.name);

    auto client = start({"--replay", raw("replay") + "/manifest.json", "--bundle-root", raw("bundle"), "--no-vsync"},
                        env);
    ASSERT_TRUE(client->wait_until([&] { return client->err().find("frame_dump wrote") != std::string::npos; }))
        << client->err();
    client->signal(SIGTERM);
    ASSERT_EQ(client->wait(), 0) << client->err();

    const std::string out = client->out();
    const std::string err = client->err();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_TRUE(has_line(out, c.line) || has_line(err, c.line)) << out << err;
        if (c.header.empty()) continue;
        const std::string log = testing::read_file(raw(c.name));
        EXPECT_EQ(lines_of(log).at(0), c.header);
        EXPECT_EQ(line_with_raw_control(log), std::nullopt);
    }
    for (const std::string* text : {&out, &err}) {
        EXPECT_EQ(line_with_raw_control(*text), std::nullopt);
        EXPECT_TRUE(testing::starting_with(*text, "forged").empty()) << *text;
    }
    EXPECT_EQ(line_with_raw_control(testing::read_file(raw("input.log"))), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(raw("dumps") + "/frame_000001_640x480.png"));
}

// ------------------------------------------------------------- live mode


// A live run names the bootstrap document it read on standard output: a
// folder name that holds a line feed and ESC stays on that line, written
// out. (The token storage override ends the run right after the line.)
TEST_F(LiveSessionRun, TheBootstrapSourceLineEscapesItsPath) {
    const auto folder = home_ / "boot\nforged=1 \x1b[2J";
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(bootstrap_file(), folder / "bootstrap.json");
    std::vector<std::string> args = live_args("127.0.0.1:9", {"--dev-auth-fixture"});
    ASSERT_EQ(args[0], "--client-bootstrap-file");
    args[1] = (folder / "bootstrap.json").string();
    ProcessResult r = run(args, live_env({{"ZORV_CLIENT_TOKEN_STORAGE_APP_ID", ""}}));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(
        has_line(r.out, "client_bootstrap_source=" + (home_ / "boot\\x0aforged=1 \\x1b[2J/bootstrap.json").string()))
        << r.out;
    EXPECT_EQ(line_with_raw_control(r.out), std::nullopt);
}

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

}  // namespace
}  // namespace zorv_client
