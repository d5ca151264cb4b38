// The frame loop on a scripted window, a scripted event queue, a fake clock
// and an in-memory network: the order of a pass and its end, the replay
// mode's keys and timing, what gaining and losing the player's aircraft
// does to the view, the network's fatal end, pacing and the title.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "fake_link.hpp"
#include "scripted_window.hpp"
#include "zorv_client/input/fake_device_library.hpp"
#include "zorv_client/platform/quit_deadline.hpp"
#include "zorv_client/shell/frame_loop.hpp"
#include "support/sanitizers.hpp"
#include "support/signal_cleanup.hpp"
#include "support/source_tree.hpp"

namespace zorv_client {
namespace {

using namespace std::chrono_literals;
using platform::KeyDown;
namespace keys = platform::keys;

using testing::source_dir;

// A link over a fake that the test keeps, so that the fake outlives the
// loop's release of the link; it also lets the test change the client state
// while the network step drains, as if the server had sent it.
class DrainHookLink final : public NetworkLink {
public:
    explicit DrainHookLink(testing::FakeLink& fake) : fake_(fake) {}
    std::function<void()> on_drain;
    std::expected<std::optional<net::NetworkEvent>, net::ClientNetworkError> try_next_event() override {
        if (on_drain) std::exchange(on_drain, {})();
        return fake_.try_next_event();
    }
    Sent send_spawn() override { return fake_.send_spawn(); }
    Sent send_return_to_ready_room() override { return fake_.send_return_to_ready_room(); }
    Sent send_select_side(std::string id) override { return fake_.send_select_side(std::move(id)); }
    Sent send_select_spawn_field(std::string id) override { return fake_.send_select_spawn_field(std::move(id)); }
    Sent send_text_command(std::string text) override { return fake_.send_text_command(std::move(text)); }
    Sent send_chat_message(zorv_protocol::ChatChannel c, std::string text) override {
        return fake_.send_chat_message(c, std::move(text));
    }
    Sent send_control(std::uint32_t seq, std::string id, const zorv_protocol::FlightControlInput& controls,
                      std::optional<zorv_protocol::ShotReport> primary,
                      std::optional<zorv_protocol::ShotReport> secondary) override {
        return fake_.send_control(seq, std::move(id), controls, std::move(primary), std::move(secondary));
    }
    Sent shutdown() override { return fake_.shutdown(); }

private:
    testing::FakeLink& fake_;
};

class FrameLoopTest : public ::testing::Test {
protected:
    FrameLoopTest() { state.set_notice("ready"); }

    // The events of each pass in order; after the last scripted pass every
    // pass sees a quit.
    std::deque<std::vector<platform::WindowEvent>> passes;
    // Called when a pass has taken its events, with the pass number.
    std::function<void(int)> after_events = [](int) {};
    // Changes to the loop state before the first pass.
    std::function<void(LoopState&)> setup_loop = [](LoopState&) {};
    // How far the clock moves from one pass to the next.
    nanoseconds pass_length = 16ms;
    // The process's quit signal as the loop reads it, and what the loop
    // tells once it quits.
    std::function<bool()> quit_signalled;
    std::function<void()> quitting;

    std::expected<void, ClientError> run(replay::ReplayPlayback* playback = nullptr) {
        loop.emplace(start, playback != nullptr);
        setup_loop(*loop);
        FrameLoopParts parts{
            .environment = env,
            .vsync = vsync,
            .assets = assets,
            .playback = playback,
            .link = link,
            .audio = audio,
            .display = display,
            .scene = scene,
            .controller_picture = nullptr,
            .devices = devices,
            .state = state,
            .input = input,
            .diagnostics = diagnostics,
            .adaptive_delay = nullptr,
            .presentation = presentation,
            .settings_path = std::nullopt,
            .actions = PlayerActionsContext{"https://zorv.test", {}},
            .services = LoopServices{[this] { return next_event(); },
                                     [this](nanoseconds rest) { sleeps.push_back(rest); },
                                     FrameClock{[this] { return clock(); }, [] { return WallTime{}; }},
                                     quit_signalled, quitting},
            .out = out,
            .err = err,
        };
        return run_frame_loop(parts, *loop);
    }

    std::optional<platform::WindowEvent> next_event() {
        if (!in_pass_) {
            in_pass_ = true;
            now += pass_length;
            current_ = passes.empty() ? std::vector<platform::WindowEvent>{platform::QuitRequested{}}
                                      : std::move(passes.front());
            if (!passes.empty()) passes.pop_front();
            next_ = 0;
        }
        if (next_ < current_.size()) return current_[next_++];
        in_pass_ = false;
        after_events(pass_++);
        return std::nullopt;
    }

    // The fake clock moves on by the pass length while a pass takes its
    // events: that is how long each pass takes.
    MonoInstant clock() { return now; }

    std::size_t presents() const { return std::ranges::count(window.calls, std::string("present")); }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& c : window.calls)
            if (c.starts_with("title ")) out.push_back(c.substr(6));
        return out;
    }

    // The player's spawned aircraft, as the server would have sent it.
    void give_aircraft(bool fatal = false) {
        state.local_player_id = "p1";
        zorv_protocol::SessionMemberSnapshot member;
        member.player_id = "p1";
        member.callsign = "ace";
        member.aircraft_id = "a1";
        state.members["p1"] = member;
        zorv_protocol::AircraftSnapshot a;
        a.aircraft_id = "a1";
        a.is_spawned = true;
        a.position = {0, 0, 400'000};
        a.status.fatal = fatal;
        state.aircraft["a1"] = a;
    }

    Environment env = Environment::from_map({});
    assets::ClientRenderAssets assets;
    testing::ScriptedWindow window{{640, 480}};
    std::ostringstream out, err;
    GameFrameScene scene{assets, map::MapTerrainRenderer::texture, env};
    Display display{window, canvas::Size{1440, 900}, RenderTarget::classic_640(), false,
                    [this] { scene.release_textures(window.canvas()); }, out, err};
    input::testing::FakeDeviceLibrary library;
    std::ostringstream input_log;
    input::InputDevices devices{library, env,
                                input::LogOutput{[this](std::string_view l) { input_log << l << '\n'; },
                                                 [this](std::string_view l) { input_log << l << '\n'; }}};
    state::ClientState state{"ace", "command_line", "/b",
                             state::StateDiagnostics{env, [this](std::string_view l) { err << l; }}};
    input::InputState input;
    audio::GameAudio audio = audio::GameAudio::disabled("test");
    Diagnostics diagnostics{err};
    state::PresentationSettings presentation;
    std::unique_ptr<NetworkLink> link;
    bool vsync = true;
    MonoInstant start{100s};
    MonoInstant now = start + 100ms;
    std::optional<LoopState> loop;
    std::vector<nanoseconds> sleeps;

private:
    bool in_pass_ = false;
    std::vector<platform::WindowEvent> current_;
    std::size_t next_ = 0;
    int pass_ = 0;
};

// ------------------------------------------------------------- live mode

TEST_F(FrameLoopTest, AQuitEndsThePassBeforeItDrawsAndShutsTheNetworkDown) {
    testing::FakeLink net;
    link = std::make_unique<DrainHookLink>(net);
    passes = {{}, {}, {KeyDown{'w', 0, false}, platform::QuitRequested{}}};
    ASSERT_TRUE(run());
    // Two whole passes; the third ends at its quit event.
    EXPECT_EQ(presents(), 2u);
    // The title did not change between the passes: it was set once.
    EXPECT_EQ(titles().size(), 1u);
    EXPECT_TRUE(titles()[0].starts_with("zorv_client | callsign=ace player=pending ")) << titles()[0];
    EXPECT_EQ(net.commands, std::vector<std::string>{"shutdown"});
    EXPECT_EQ(link, nullptr);
    // With vsync on presenting paces the loop: no sleep.
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(FrameLoopTest, TheGameMenuQuitRequestEndsThePassBeforeItDraws) {
    passes = {{}, {}};
    after_events = [this](int pass) {
        if (pass == 1) input.quit_requested = true;
    };
    ASSERT_TRUE(run());
    EXPECT_EQ(presents(), 1u);
    EXPECT_FALSE(input.quit_requested);
}

// SIGTERM or SIGINT, as the loop reads them from the process: the pass
// that sees one ends before it draws, and the loop tells it is quitting
// (which starts the grace) before it shuts the network down; so does any
// other quit.
TEST_F(FrameLoopTest, AQuitSignalEndsThePassBeforeItDrawsAndStartsTheGrace) {
    testing::FakeLink net;
    link = std::make_unique<DrainHookLink>(net);
    bool signalled = false;
    std::vector<std::string> told;
    quit_signalled = [&] { return signalled; };
    quitting = [&] { told.push_back("quitting, network " + std::to_string(net.commands.size())); };
    passes = {{}, {}, {}, {}};
    after_events = [&](int pass) { signalled = pass == 1; };
    ASSERT_TRUE(run());
    EXPECT_EQ(presents(), 1u);
    EXPECT_EQ(told, std::vector<std::string>{"quitting, network 0"});
    EXPECT_EQ(net.commands, std::vector<std::string>{"shutdown"});

    told.clear();
    signalled = false;
    after_events = [](int) {};
    passes = {{}};
    ASSERT_TRUE(run());
    EXPECT_EQ(told.size(), 1u);
}

// The whole road in a child process: a real quit deadline behind the loop,
// a pass that takes ten seconds, and SIGTERM while it runs. The process
// ends with status 0 within the grace, the frame unfinished.
TEST_F(FrameLoopTest, SigtermEndsTheProcessWithinTheGraceWhileAFrameTakesSeconds) {
    if (zorv_client::testing::under_thread_sanitizer)
        GTEST_SKIP() << "the child starts the deadline's thread after a fork, which ThreadSanitizer does not follow";
    int ready_pipe[2];
    ASSERT_EQ(::pipe(ready_pipe), 0);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        zorv_client::testing::end_with_parent(parent, SIGKILL);
        ::close(ready_pipe[0]);
        // As a program starts, whatever the test program was started with
        // (a shell's background job starts with SIGINT ignored, and the
        // deadline leaves an ignored signal alone).
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        auto deadline = platform::QuitDeadline::start();
        if (!deadline) ::_exit(8);
        quit_signalled = [&] { return (*deadline)->signalled(); };
        quitting = [&] { (*deadline)->arm(); };
        passes = {{}, {}, {}};
        after_events = [&](int pass) {
            if (pass != 1) return;
            const char byte = 'r';
            (void)!::write(ready_pipe[1], &byte, 1);
            std::this_thread::sleep_for(10s);
        };
        (void)run();
        ::_exit(7);
    }
    ::close(ready_pipe[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready_pipe[0], &byte, 1), 1);
    ::close(ready_pipe[0]);
    const auto signalled_at = std::chrono::steady_clock::now();
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    const auto took = std::chrono::steady_clock::now() - signalled_at;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The pass takes ten seconds: an end near the grace is the deadline's
    // (a loaded machine, or a sanitizer, may add a second).
    EXPECT_GE(took, platform::kQuitGrace);
    EXPECT_LT(took, platform::kQuitGrace + 2s);
}

TEST_F(FrameLoopTest, WithVsyncOffAPassSleepsOutTheRestOfItsBudget) {
    vsync = false;
    // A pass of 5 ms, then two of 20 ms.
    pass_length = 5ms;
    passes = {{}, {}, {}};
    after_events = [this](int) { pass_length = 20ms; };
    ASSERT_TRUE(run());
    EXPECT_EQ(sleeps, std::vector<nanoseconds>{11'667'000ns});
}

TEST_F(FrameLoopTest, SpawningDespawningAndBecomingFatalChangeTheView) {
    testing::FakeLink fake;
    auto hook = std::make_unique<DrainHookLink>(fake);
    DrainHookLink& drain = *hook;
    link = std::move(hook);
    std::vector<std::pair<bool, CameraMode>> seen;
    passes = {{}, {}, {}, {}, {}};
    after_events = [&](int pass) {
        if (pass > 0) seen.emplace_back(loop->view.map_shown, loop->view.camera);
        // What the server delivers in this pass's drain.
        if (pass == 1) drain.on_drain = [this] { give_aircraft(); };
        if (pass == 2) drain.on_drain = [this] { state.aircraft["a1"].status.fatal = true; };
        if (pass == 3) drain.on_drain = [this] { state.aircraft.clear(); };
    };
    setup_loop = [](LoopState& l) { l.view.ready_room_zoom = 3; };
    pass_length = 50ms;
    ASSERT_TRUE(run());
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], std::make_pair(true, CameraMode::chase));   // ready room
    EXPECT_EQ(seen[1], std::make_pair(false, CameraMode::pov));    // spawned
    EXPECT_EQ(seen[2], std::make_pair(false, CameraMode::chase));  // shot down
    EXPECT_EQ(seen[3], std::make_pair(true, CameraMode::chase));   // gone
    EXPECT_EQ(loop->view.ready_room_zoom, 1);
    // Controls went out only while the aircraft was usable.
    EXPECT_FALSE(fake.controls.empty());
    for (const auto& c : fake.controls) EXPECT_EQ(c.aircraft_id, "a1");
}

TEST_F(FrameLoopTest, AFatalNetworkEventLeavesTheGameRunningWithoutAServer) {
    auto fake = std::make_unique<testing::FakeLink>();
    testing::FakeLink& net = *fake;
    net.push(net::NetworkEvent::Fatal{"  connection lost \n"});
    net.push(net::NetworkEvent::Fatal{"never read"});
    link = std::move(fake);
    passes = {{}, {}};
    ASSERT_TRUE(run());
    EXPECT_EQ(link, nullptr);
    // The line ends where the text's own line feed stood, escaped.
    EXPECT_NE(err.str().find("client_network_fatal=  connection lost \\x0a\n"), std::string::npos) << err.str();
    EXPECT_EQ(state.notice, "network disconnected: connection lost");
    EXPECT_EQ(presents(), 2u);
}

TEST_F(FrameLoopTest, AClosedEventChannelEndsTheRun) {
    auto fake = std::make_unique<testing::FakeLink>();
    fake->event_channel_closed = true;
    link = std::move(fake);
    passes = {{}};
    auto ran = run();
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().message(), "client event channel closed unexpectedly");
    EXPECT_EQ(presents(), 0u);
}

TEST_F(FrameLoopTest, ATitleWithANulCharacterEndsTheRun) {
    state.callsign = std::string("a\0ce", 4);
    passes = {{}};
    auto ran = run();
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error(), ClientError(ClientError::WindowTitle{std::string("zorv_client | callsign=a").size()}));
    EXPECT_EQ(presents(), 0u);
}

TEST_F(FrameLoopTest, TheTitleIsSetOnTheWindowOnlyWhenItChanges) {
    // The first pass shows the input devices' notice; a megabyte chat line
    // of two-byte characters takes its place for the next three passes (the
    // tick moves on before the third), then a short line for two more.
    std::string chat;
    for (int i = 0; i < (1 << 19); ++i) chat += "\xC3\xA9";
    passes = {{}, {}, {}, {}, {}, {}};
    after_events = [&](int pass) {
        if (pass == 1) state.set_notice(chat);
        if (pass == 3) state.tick += 1;
        if (pass == 4) state.set_notice("short");
    };
    ASSERT_TRUE(run());
    EXPECT_EQ(presents(), 6u);
    const auto set = titles();
    ASSERT_EQ(set.size(), 4u);
    EXPECT_NE(set[0].find(" | no joystick/gamepad detected; keyboard controls active | "), std::string::npos) << set[0];
    // The window is given the start of the long title, cut between two
    // characters, and again only when that start changes with the tick.
    for (const std::string& long_title : {set[1], set[2]}) {
        EXPECT_LE(long_title.size(), 1024u);
        EXPECT_GE(long_title.size(), 1000u);
        EXPECT_NE(long_title.find(" | \xC3\xA9\xC3\xA9"), std::string::npos);
        EXPECT_TRUE(long_title.ends_with("\xC3\xA9"));
    }
    EXPECT_NE(set[1], set[2]);
    EXPECT_EQ(set[3], state.status_title());
    EXPECT_NE(set[3].find(" | short | "), std::string::npos);
    EXPECT_EQ(loop->window_title, state.status_title());
}

TEST_F(FrameLoopTest, ARenderDeviceResetDropsTheSceneTexturesBeforeTheFrame) {
    // A canvas that cannot write the scene in place: it goes through the
    // presenter's texture.
    window.recording.set_in_place_pixels(false);
    passes = {{}, {platform::RenderReset{true}}};
    setup_loop = [](LoopState& l) { l.view.map_shown = false; };
    ASSERT_TRUE(run());
    const auto& log = window.recording.log();
    // The first 3D frame made the scene texture; the reset destroyed it and
    // the next frame made a new one.
    const auto created = std::ranges::count_if(log, [](const std::string& l) { return l.starts_with("texture.create"); });
    const auto destroyed =
        std::ranges::count_if(log, [](const std::string& l) { return l.starts_with("texture.destroy"); });
    EXPECT_EQ(created, 2);
    EXPECT_EQ(destroyed, 1);
}

// The value of `key=` in a key=value line.
std::string field_of(std::string_view line, std::string_view key) {
    const std::string needle = " " + std::string(key) + "=";
    const auto at = line.find(needle);
    if (at == std::string_view::npos) return {};
    const auto begin = at + needle.size();
    return std::string(line.substr(begin, line.find(' ', begin) - begin));
}

TEST_F(FrameLoopTest, TheGunTimingProbeLogsAShotUnderTheSequenceNumberItIsSentWith) {
    testing::FakeLink fake;
    link = std::make_unique<DrainHookLink>(fake);
    give_aircraft();
    state.aircraft["a1"].primary_ammo_remaining = 200;
    diagnostics.gun.emplace(start);
    // The trigger held over three passes of 50 ms: several sends a pass.
    passes = {{KeyDown{keys::space, 0, false}}, {}, {}};
    pass_length = 50ms;
    ASSERT_TRUE(run());

    std::map<std::string, std::uint32_t> sent_with;  // client shot id -> input sequence
    for (const auto& c : fake.controls)
        if (c.primary_report && c.primary_report->client_shot_id)
            sent_with[std::to_string(*c.primary_report->client_shot_id)] = c.input_seq;
    ASSERT_FALSE(sent_with.empty());
    std::size_t logged = 0;
    std::istringstream lines(err.str());
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("gun_timing_event kind=primary_fire ")) continue;
        ++logged;
        const std::string shot = field_of(line, "client_shot_id");
        ASSERT_TRUE(sent_with.contains(shot)) << line;
        EXPECT_EQ(field_of(line, "local_tick"), std::to_string(sent_with[shot])) << line;
    }
    EXPECT_EQ(logged, sent_with.size());
}

// ----------------------------------------------------------- replay mode

class ReplayLoopTest : public FrameLoopTest {
protected:
    void SetUp() override {
        // Its passes are bounded by their weight alone: what a pass plays
        // does not depend on the machine's speed.
        auto loaded = replay::LoadedReplayBundle::load(source_dir / "bundles" / "demo_replay" / "manifest.json",
                                                       zorv_assets::AssetBundleLocator(source_dir / "bundles" / "runtime"));
        ASSERT_TRUE(loaded) << loaded.error().message();
        playback.emplace(std::move(*loaded), false, replay::kMaxReplayPassWork, replay::standing_clock);
        playback->activate(state);
    }
    std::optional<replay::ReplayPlayback> playback;
};

TEST_F(ReplayLoopTest, TheFirstPassPlaysTheTimeSinceStartUpAndKeysSteerThePlayback) {
    std::vector<std::uint32_t> ticks;
    std::vector<bool> maps;
    after_events = [&](int) {
        ticks.push_back(playback->current_tick());
        maps.push_back(loop->view.map_shown);
    };
    // 100 ms pass between the start-up and the first pass: six ticks at
    // 60 Hz. Then Space pauses, Tab shows the map, v steps the camera and
    // hides it, Escape ends the loop.
    passes = {{}, {KeyDown{keys::space, 0, false}}, {KeyDown{keys::tab, 0, false}}, {KeyDown{'v', 0, false}},
              {KeyDown{keys::escape, 0, true}}};
    ASSERT_TRUE(run(&*playback));
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_EQ(ticks[0], 1u);
    EXPECT_EQ(ticks[1], 7u);
    EXPECT_EQ(ticks[2], 7u);  // paused before the second pass advanced
    EXPECT_EQ(ticks[3], 7u);
    EXPECT_FALSE(playback->playing());
    EXPECT_EQ(maps, (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(loop->view.camera, CameraMode::bomb);
    EXPECT_EQ(state.notice, "replay camera BOMB");
    EXPECT_EQ(presents(), 4u);
    EXPECT_EQ(link, nullptr);
    // The replay status box is drawn over every frame.
    EXPECT_FALSE(window.recording.lines_starting("text").empty());
    bool status_box = false;
    for (const auto& t : window.recording.texts()) status_box = status_box || t.text.starts_with("REPLAY PAUSE ");
    EXPECT_TRUE(status_box);
}

TEST_F(ReplayLoopTest, TheHudKeyShowsTheRailWithTheReplayNotices) {
    bool speed_notice = false;
    std::vector<bool> rail_notice_drawn;  // by pass, for the frame before it
    after_events = [&](int) {
        speed_notice = speed_notice || state.notice == "replay speed 2x";
        bool drawn = false;
        for (const auto& t : window.recording.texts()) drawn = drawn || t.text == "REPLAY SPEED 2X";
        rail_notice_drawn.push_back(drawn);
    };
    // The HUD starts hidden. Equals raises the speed; its notice is drawn on
    // the rail once the backquote has shown the HUD.
    passes = {{}, {KeyDown{'=', 0, false}}, {}, {KeyDown{'`', 0, false}}, {}};
    ASSERT_TRUE(run(&*playback));
    EXPECT_TRUE(speed_notice);
    EXPECT_FALSE(input.view_caption_hidden);
    EXPECT_EQ(rail_notice_drawn, (std::vector<bool>{false, false, false, false, true}));
}

TEST_F(ReplayLoopTest, APausedReplayDrawsTheSamePictureEveryFrame) {
    presentation.remote = state::RemoteAircraftPresentationConfig{};  // the default smoothing
    struct Frame {
        std::vector<std::uint32_t> picture;
        state::AircraftMap drawn;
        bool operator==(const Frame&) const = default;
    };
    std::vector<Frame> paused, stepped;
    // Seen when a pass has taken its events (and applied their commands),
    // before it draws: the frame is the previous pass's.
    after_events = [&](int pass) {
        Frame frame{scene.presenter.render.scene_framebuffer.pixels, state.remote_presented_aircraft};
        if (pass >= 4 && pass <= 10) paused.push_back(std::move(frame));
        else if (pass >= 12) stepped.push_back(std::move(frame));
    };
    // Two passes play, the third pauses, eight more stand; then full stop
    // steps one tick on.
    passes = {{}, {}, {KeyDown{keys::space, 0, false}}, {}, {}, {}, {}, {}, {}, {}, {},
              {KeyDown{'.', 0, false}}, {}, {}, {}};
    ASSERT_TRUE(run(&*playback));
    EXPECT_FALSE(playback->playing());
    ASSERT_EQ(paused.size(), 7u);
    ASSERT_FALSE(paused.front().drawn.empty());
    ASSERT_FALSE(paused.front().picture.empty());
    for (std::size_t i = 1; i < paused.size(); ++i) EXPECT_TRUE(paused[i] == paused.front()) << "paused frame " << i;

    // The step shows the next tick at once, and the picture stands again.
    ASSERT_EQ(stepped.size(), 3u);
    EXPECT_FALSE(stepped.front().drawn == paused.back().drawn) << "the step shows no change";
    for (std::size_t i = 1; i < stepped.size(); ++i) EXPECT_TRUE(stepped[i] == stepped.front()) << "stepped frame " << i;
}

}  // namespace
}  // namespace zorv_client
