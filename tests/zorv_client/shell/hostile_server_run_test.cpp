// Servers that send, from the spawn on, what the protocol allows at its
// worst (the test game server's hostile faults, hostile_frames.hpp there):
// frames up to the 16 MiB limit, back to back, of callsigns, feed lines,
// notices, chat lines and reject codes as long as a frame holds, or of
// hundreds of thousands of signals or events, and all of them at once
// beside a crowd of 4096 aircraft firing; snapshots of a million members
// and leaderboards of a million rows, the heaviest decoded for their bytes,
// alone, together on both lanes, and together beside the crowd. Through
// the real executable, headless at 640x480, for twenty seconds from the
// moment the client has the fault's first frame whole: the client keeps
// drawing (no frame longer than half a second), keeps its memory and its
// standard error within their limits, and ends within a second of SIGTERM.
// The limits widen with the load beside the client over the watch
// (faulted_server_run.hpp). The same for the lists beside the crowd in a
// window of 1920x1440 on a virtual X display, with the tactical map and
// the session roster open, where Xvfb and xdotool are installed. Run alone
// (it measures frames), against the loopback test game server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "faulted_server_run.hpp"
#include "live_on_x.hpp"
#include "support/camel_case_name.hpp"
#include "support/sanitizers.hpp"
#include "support/temp_dir.hpp"
#include "support/text_lines.hpp"
#include "tools/test_game_server/hostile_frames.hpp"
#include "tools/test_game_server/options.hpp"
#include "zorv_client/assets/images.hpp"
#include "zorv_client/common/render_target.hpp"
#include "zorv_client/hud/hud_colors.hpp"
#include "zorv_client/hud/layout_metrics.hpp"

namespace zorv_client {
namespace {

using testing::Limits;

class HostileServerRun : public testing::FaultedServerRun, public ::testing::WithParamInterface<std::string> {};

// The lag a reliable message may have under a fault: none where the fault
// fills the reliable lane itself; longer beside the crowd.
std::optional<double> reliable_lag_limit(std::string_view fault) {
    for (const test_game_server::HostileLoad load : test_game_server::hostile_loads(fault))
        if (test_game_server::lane_of(load) == test_game_server::HostileLane::reliable) return std::nullopt;
    return test_game_server::hostile_beside_crowd(fault) ? testing::kMaxReliableLagBesideAFleetSeconds
                                                          : testing::kMaxReliableLagSeconds;
}

TEST_P(HostileServerRun, KeepsDrawingAndKeepsItsMemoryAndItsStandardErrorWithinTheirLimits) {
    const auto watched = watch(GetParam(), once_the_server_says());
    ASSERT_TRUE(watched);
    watched->print(GetParam());
    Limits::under(watched->load, 0, reliable_lag_limit(GetParam())).expect_kept(*watched);
}

std::string case_name(const ::testing::TestParamInfo<std::string>& info) {
    return testing::camel_case_name(info.param);
}

// Every hostile fault of the test game server; under the sanitizers, whose
// client decodes a frame of the protocol's limit many times slower (barely
// a few in a watch) and so meets each kind of load only a few times anyway,
// the longest text and the fault that sends every kind in turn: the rest
// would add eight minutes to the sanitizers' lane (the lists at once beside
// the crowd, a minute, in which the client applies none of them).
std::vector<std::string> hostile_faults() {
    if (testing::kSanitized) return {"huge-callsign", std::string(test_game_server::all_at_once_fault)};
    std::vector<std::string> words;
    for (const test_game_server::Fault& fault : test_game_server::faults)
        if (!test_game_server::hostile_loads(fault.word).empty()) words.emplace_back(fault.word);
    return words;
}

INSTANTIATE_TEST_SUITE_P(Faults, HostileServerRun, ::testing::ValuesIn(hostile_faults()), case_name);

// The frame dumps in `folder` of frames past `after` (a dump's name holds
// its frame's number, "frame_000600_1920x1440.png"), by number.
std::map<std::uint64_t, std::filesystem::path> frame_dumps_after(const std::filesystem::path& folder,
                                                                 std::uint64_t after) {
    std::map<std::uint64_t, std::filesystem::path> dumps;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("frame_") || entry.path().extension() != ".png") continue;
        const std::uint64_t frame = std::strtoull(name.c_str() + 6, nullptr, 10);
        if (frame > after) dumps.emplace(frame, entry.path());
    }
    return dumps;
}

// Whether a picture shows the session roster: the panel's top edge drawn in
// light blue across the panel's width, at the picture's render target.
::testing::AssertionResult shows_the_roster(const std::filesystem::path& dump) {
    const std::string bytes = testing::read_file(dump);
    const auto image = assets::decode_png_rgba(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    if (!image) return ::testing::AssertionFailure() << dump << " cannot be read: " << image.error();
    const auto m = testing::layout_at_width(image->width);
    if (!m) return ::testing::AssertionFailure() << dump << " has no render target's width";
    using layout::Metric;
    const std::int32_t width = (*m)(Metric::ROSTER_PANEL_WIDTH);
    const std::int32_t left = ((*m)(Metric::SCREEN_WIDTH) - width) / 2, top = (*m)(Metric::SPACE_34);
    const std::size_t edge = testing::pixels_of(*image, hud::colors::light_blue, left, top, left + width, top + 1);
    if (edge == static_cast<std::size_t>(width)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << dump << ": " << edge << " of the roster's " << width
                                         << " top edge pixels in its colour";
}

class HostileServerRunInAWindow : public testing::FaultedServerRun {};

// The heaviest lists beside the crowd, in a window of the largest render
// target with the tactical map (Tab) and the session roster (M) open over
// it: what the client draws most of, beside what it decodes most of. The
// map is open once the passes after the keys draw it (the frame phase log
// says so); the roster, in the frames dumped from then on (one every 300:
// writing one at this size takes a pass some 150 ms).
TEST_F(HostileServerRunInAWindow, KeepsDrawingAndKeepsItsMemoryWithTheMapAndRosterOpenAt1920x1440) {
    if (!std::filesystem::exists(testing::xvfb_path) || !std::filesystem::exists(testing::xdotool_path))
        GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/setup installs both)";
    if (testing::kSanitized)
        GTEST_SKIP() << "a sanitized client draws a few frames a second at 1920x1440 and applies none of the lists "
                        "in a watch; the headless runs cover its memory";
    // A screen that holds the window at three times 640x480, whole.
    testing::VirtualDisplay display("1920x1440x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    testing::TempDir dumps;
    const auto target = render_target::RenderTarget::hi_1920();
    testing::Showing showing;
    showing.display = display.name();
    showing.display_processes = {display.pid()};
    showing.args = {"--render-target", std::string(target.label())};
    showing.env = {{"ZORV_FRAME_DUMP_DIR", dumps.path().string()},
                   {"ZORV_FRAME_DUMP_EVERY_N_FRAMES", "300"},
                   {"ASAN_OPTIONS", testing::asan_options_without_leak_check()}};
    // The passes drawn once the map was open.
    std::uint64_t passes_to_the_map = 0;
    showing.once_reached = [&](testing::BackgroundProcess& client, const std::filesystem::path& phase_log) {
        const auto window = display.wait_for_window("^zorv_client$", "--classname");
        if (!window) return ::testing::AssertionFailure() << window.error();
        const std::size_t passes_before = testing::phase_lines(phase_log).size();
        for (const char* key : {"Tab", "m"}) {
            const auto focus = display.xdotool({"windowfocus", "--sync", *window});
            if (focus.status != 0) return ::testing::AssertionFailure() << "windowfocus: " << focus.err;
            const auto typed = display.xdotool({"key", "--clearmodifiers", key});
            if (typed.status != 0) return ::testing::AssertionFailure() << "key " << key << ": " << typed.err;
        }
        // The keys reach the client through the X server, at some pass
        // after they were typed. (A client that has lost its aircraft
        // shows the map by itself, as in the ready room, and Tab keeps it.)
        const auto map_since_the_keys = [&] {
            const auto passes = testing::phase_lines(phase_log);
            passes_to_the_map = passes.size();
            return passes.size() > passes_before + 10 &&
                   std::all_of(passes.end() - 10, passes.end(), [](const testing::PhaseLine& l) { return l.map; });
        };
        if (!client.wait_until(map_since_the_keys)) return ::testing::AssertionFailure() << "the map did not open";
        return ::testing::AssertionSuccess();
    };
    const std::string fault = "lists-at-once-crowd";
    const auto watched = watch(fault, once_the_server_says(), showing);
    ASSERT_TRUE(watched);
    watched->print(fault + " in a window of " + std::string(target.label()) + ", the map and roster open");
    const auto dumped = frame_dumps_after(dumps.path(), passes_to_the_map);
    EXPECT_FALSE(dumped.empty()) << "no frame dumped once the map was open";
    for (const auto& [frame, dump] : dumped) {
        EXPECT_TRUE(dump.filename().string().ends_with("_" + std::string(target.label()) + ".png")) << dump;
        EXPECT_TRUE(shows_the_roster(dump));
    }
    testing::Limits::under(watched->load, 0, reliable_lag_limit(fault)).expect_kept(*watched);
}

}  // namespace
}  // namespace zorv_client
