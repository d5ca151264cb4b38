// A live session of the real client on a virtual X display against the
// loopback test game server, flown with keys typed by xdotool: after the
// automatic spawn the gun fires while Space is held, X releases a bomb, Y
// opens a team chat line that Return sends; a termination signal (as the
// window being closed) ends the run with a clean close of the connection.
// The session draws the server's world: its terrain, and with the roster
// open each side's pilots in that side's column. scripts/live places the
// windows of its two pilots side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "live_on_x.hpp"
#include "support/background_process.hpp"
#include "support/text_lines.hpp"
#include "zorv_client/hud/hud_colors.hpp"

namespace zorv_client {
namespace {

using namespace std::chrono_literals;
using testing::BackgroundProcess;

using testing::runtime_bundle;

std::vector<std::string> summary_lines(const net::testing::GameServerProcess& server, std::string_view prefix) {
    std::vector<std::string> found;
    for (auto& line : server.summary())
        if (line.starts_with(prefix)) found.push_back(line);
    return found;
}

using LiveSessionOnX = testing::LiveOnX;

TEST_F(LiveSessionOnX, GunBombAndTeamChatReachTheServerAndQuitClosesCleanly) {
    net::testing::GameServerProcess server("127.0.0.1", {"--dev-auth-fixture"});
    ASSERT_TRUE(server.port()) << "the test game server did not start";
    BackgroundProcess client(ZORV_CLIENT_PATH, client_args(server), client_env());

    const auto found = display_.wait_for_window("^zorv_client$", "--classname");
    ASSERT_TRUE(found) << found.error() << client.diagnosis();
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

// The value of " key=" in a key=value line, or -1.
long long value_of(const std::string& line, const std::string& key) {
    const auto at = line.find(" " + key + "=");
    if (at == std::string::npos) return -1;
    return std::stoll(line.substr(at + key.size() + 2));
}

// The server's world has terrain: every frame in flight draws terrain cells
// (the render statistics count them; the world-less fallback ground never
// has any). Its player flies for side_a and its bot for side_b: with the
// roster open (M), the rows under the left column's heading show the
// player in side_a's colour and nothing of side_b's, the right column's
// the bot in side_b's colour and nothing of side_a's.
// The roster panel's two columns at a render target's width, as the
// overlay lays them out; none for a width of no render target.
struct RosterColumns {
    std::int32_t left, divider, right, top, bottom;

    static std::optional<RosterColumns> of(std::uint32_t image_width) {
        return testing::layout_at_width(image_width).transform(in);
    }
    static RosterColumns in(const layout::LayoutContext& m) {
        using layout::Metric;
        const std::int32_t width = m(Metric::ROSTER_PANEL_WIDTH);
        const std::int32_t px = (m(Metric::SCREEN_WIDTH) - width) / 2;
        const std::int32_t py = m(Metric::SPACE_34);
        const std::int32_t column_width = (width - m(Metric::SPACE_20) + m(Metric::OFFSET_MINUS_32)) / 2;
        const std::int32_t left = px + m(Metric::SPACE_16);
        return RosterColumns{left, left + column_width + m(Metric::SPACE_20) / 2, px + width,
                             py + m(Metric::SPACE_46) + 2 * m(Metric::SPACE_20), py + m(Metric::HALF_SCREEN_WIDTH)};
    }
    // The pixels of `color` in the left column and in the right one.
    std::pair<std::size_t, std::size_t> count(const assets::RgbaImage& image, canvas::Color color) const {
        return {testing::pixels_of(image, color, left, top, divider, bottom),
                testing::pixels_of(image, color, divider, top, right, bottom)};
    }
};

TEST_F(LiveSessionOnX, DrawsTheServersTerrainAndEachSideInItsOwnRosterColumn) {
    net::testing::GameServerProcess server("127.0.0.1", {"--dev-auth-fixture"});
    ASSERT_TRUE(server.port()) << "the test game server did not start";
    auto env = dumping_env();
    env["ZORV_RENDER_STATS"] = "1";
    BackgroundProcess client(ZORV_CLIENT_PATH, client_args(server), env);
    const auto found = display_.wait_for_window("^zorv_client$", "--classname");
    ASSERT_TRUE(found) << found.error() << client.diagnosis();
    ASSERT_TRUE(client.wait_until([&] { return summary_lines(server, "control ").size() >= 10; })) << client.err();

    const auto terrain_frames = [&] {
        std::size_t n = 0;
        for (const auto& line : testing::starting_with(client.err(), "view3d stats: "))
            if (value_of(line, "terrain_cells") > 0 && value_of(line, "terrain_ring1_cells") > 0) ++n;
        return n;
    };
    ASSERT_TRUE(client.wait_until([&] { return terrain_frames() >= 10; })) << "no frame drew terrain";

    ASSERT_TRUE(keys(*found, {"key", "m"}));
    // The key reaches the client through the X server, so the panel opens
    // at some frame after it, not at a known one: dumps are read until one
    // shows the first side in the roster, at least three dumps after the key.
    pass_dumps(client, 2);
    const canvas::Color side_a = hud::colors::side("side_a"), side_b = hud::colors::side("side_b");
    const auto dump = dump_where(client, [&](const assets::RgbaImage& image) {
        const auto roster = RosterColumns::of(image.width);
        return roster && roster->count(image, side_a).first > 0;
    });
    client.signal(SIGTERM);
    ASSERT_EQ(client.wait(), 0);
    ASSERT_TRUE(dump) << "no frame dump could be read";
    const assets::RgbaImage& png = dump->image;
    const std::string& last = dump->line;
    const auto roster = RosterColumns::of(png.width);
    ASSERT_TRUE(roster) << "a dump of no render target's width: " << png.width;
    EXPECT_GT(roster->count(png, side_a).first, 0u) << last;
    EXPECT_EQ(roster->count(png, side_b).first, 0u) << last;
    EXPECT_GT(roster->count(png, side_b).second, 0u) << last;
    EXPECT_EQ(roster->count(png, side_a).second, 0u) << last;
}

// Where a window is on the screen, and how big.
struct WindowBox {
    long long x = -1, y = -1, width = 0, height = 0;
    bool within(long long screen_width, long long screen_height) const {
        return x >= 0 && y >= 0 && x + width <= screen_width && y + height <= screen_height;
    }
    bool overlaps(const WindowBox& other) const {
        return x < other.x + other.width && other.x < x + width && y < other.y + other.height && other.y < y + height;
    }
};

// The screen of 1280x960 holds two windows of the 640x480 picture side by
// side; the client alone opens each at the largest whole multiple the
// screen holds, centred, so that the second would hide the first.
TEST_F(LiveSessionOnX, ScriptsLivePlacesTheTwoPilotsWindowsSideBySide) {
    testing::TempDir tmp, runtime;
    BackgroundProcess run((testing::source_dir / "scripts" / "live").string(), {"--pilots", "2"},
                          {{"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"},
                           {"DISPLAY", display_.name()},
                           {"SDL_AUDIODRIVER", "dummy"},
                           {"TMPDIR", tmp.path().string()},
                           {"XDG_RUNTIME_DIR", runtime.path().string()},
                           {"ASAN_OPTIONS", testing::asan_options_without_leak_check()},
                           {"ZORV_LIVE_CLIENT", ZORV_CLIENT_PATH},
                           {"ZORV_LIVE_SERVER", ZORV_TEST_GAME_SERVER_PATH}},
                          BackgroundProcess::Group::own);
    ASSERT_TRUE(run.wait_until([&] { return testing::has_line(run.out(), "scripts/live: pilot kite connected"); }, 180s))
        << run.out() << run.err();

    const auto boxes = [&] {
        std::vector<WindowBox> found;
        const auto ids = testing::lines_of(xdotool({"search", "--onlyvisible", "--classname", "^zorv_client$"}).out);
        for (const auto& id : ids) {
            WindowBox box;
            for (const auto& line : testing::lines_of(xdotool({"getwindowgeometry", "--shell", id}).out)) {
                const auto equals = line.find('=');
                if (equals == std::string::npos) continue;
                const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
                if (key == "X") box.x = std::stoll(value);
                else if (key == "Y") box.y = std::stoll(value);
                else if (key == "WIDTH") box.width = std::stoll(value);
                else if (key == "HEIGHT") box.height = std::stoll(value);
            }
            found.push_back(box);
        }
        return found;
    };
    std::vector<WindowBox> windows;
    const bool apart = run.wait_until(
        [&] {
            windows = boxes();
            return windows.size() == 2 && !windows[0].overlaps(windows[1]);
        },
        30s);
    ASSERT_EQ(windows.size(), 2u) << display_.window_list();
    EXPECT_TRUE(apart) << windows[0].x << "," << windows[0].y << " " << windows[0].width << "x" << windows[0].height
                       << " and " << windows[1].x << "," << windows[1].y << " " << windows[1].width << "x"
                       << windows[1].height;
    for (const auto& window : windows) {
        EXPECT_TRUE(window.within(1280, 960));
        EXPECT_EQ(window.width * 3, window.height * 4) << "not the 4:3 picture";
    }

    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(60s), 143) << run.err();
    EXPECT_EQ(run.err(), "");
    EXPECT_TRUE(run.members().empty());
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

}  // namespace
}  // namespace zorv_client
