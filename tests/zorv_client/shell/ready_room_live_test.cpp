// The ready room in a live session of the real client on a virtual X
// display against the loopback test game server, played with keys typed by
// xdotool: after the automatic spawn, P takes the pilot back to the ready
// room (the panel shows with its own side marked, and the session's scores
// arrive as the leaderboard), Down chooses the other side (the panel marks
// it), Right the side's second airfield, and R spawns again there; the
// controls then flow for the new aircraft. The server's summary shows each
// request in turn, and a termination signal ends the run cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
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

// The summary's lines other than the controls: one per request.
std::vector<std::string> requests_of(const net::testing::GameServerProcess& server) {
    std::vector<std::string> found;
    for (auto& line : server.summary())
        if (!line.starts_with("control ") && !line.starts_with("shot_report ")) found.push_back(line);
    return found;
}

std::size_t controls_after(const net::testing::GameServerProcess& server, std::string_view line) {
    const auto summary = server.summary();
    const auto at = std::ranges::find(summary, line);
    return at == summary.end() ? 0
                               : static_cast<std::size_t>(std::count_if(at, summary.end(), [](const std::string& l) {
                                     return l.starts_with("control ");
                                 }));
}

// Where the ready room panel draws its title and its two side rows at a
// dump's width, as the panel lays them out; none for a width of no render
// target.
struct ReadyRoomPanel {
    std::int32_t width, title_top, title_bottom, rows_top, rows_bottom;

    static std::optional<ReadyRoomPanel> at_width(std::uint32_t image_width) {
        return testing::layout_at_width(image_width).transform(in);
    }
    static ReadyRoomPanel in(const layout::LayoutContext& m) {
        using layout::Metric;
        const std::int32_t top = m(Metric::SPACE_16);
        const std::int32_t title = top + m(Metric::SPACE_8);
        return ReadyRoomPanel{m(Metric::READY_PANEL_WIDTH), title, title + 8 * m.text_scale_large(),
                              top + m.scale_y(43) - m(Metric::SPACE_4), top + m.scale_y(58) + m(Metric::SPACE_14_NARROW) +
                                                                            m(Metric::SPACE_4)};
    }

    bool shown(const assets::RgbaImage& image) const {
        return testing::pixels_of(image, hud::colors::value, 0, title_top, width, title_bottom) > 0;
    }
    // Whether the rows mark `side` as the pilot's own: its row drawn in its
    // colour, and nothing of the other side's colour.
    bool marks(const assets::RgbaImage& image, const char* side, const char* other) const {
        return testing::pixels_of(image, hud::colors::side(side), 0, rows_top, width, rows_bottom) > 0 &&
               testing::pixels_of(image, hud::colors::side(other), 0, rows_top, width, rows_bottom) == 0;
    }
};

class ReadyRoomOnX : public testing::LiveOnX {
protected:
    // One key typed into the client's window.
    ::testing::AssertionResult key(const std::string& window, const std::string& name) {
        return keys(window, {"key", name});
    }

    // Waits for a frame dump (see dump_where) for whose picture and ready
    // room panel, laid out at its width, `holds` is true.
    std::optional<assets::RgbaImage> panel_dump_where(
        BackgroundProcess& client, const std::function<bool(const assets::RgbaImage&, const ReadyRoomPanel&)>& holds) {
        auto dump = dump_where(client, [&](const assets::RgbaImage& image) {
            const auto panel = ReadyRoomPanel::at_width(image.width);
            return panel && holds(image, *panel);
        });
        if (!dump) return std::nullopt;
        return std::move(dump->image);
    }
};

TEST_F(ReadyRoomOnX, PTheOtherSideAndItsSecondFieldThenRSpawnsThere) {
    net::testing::GameServerProcess server("127.0.0.1", {"--dev-auth-fixture"});
    ASSERT_TRUE(server.port()) << "the test game server did not start";
    BackgroundProcess client(ZORV_CLIENT_PATH, client_args(server), dumping_env());
    const auto found = display_.wait_for_window("^zorv_client$", "--classname");
    ASSERT_TRUE(found) << found.error() << client.diagnosis();
    const std::string& window = *found;
    const std::string first_spawn = "spawn aircraft=- placed=1 assigned=ac-1";
    ASSERT_TRUE(client.wait_until([&] { return controls_after(server, first_spawn) >= 10; })) << client.err();
    const auto seen = [&](const std::string& request) {
        return client.wait_until([&] { return std::ranges::count(requests_of(server), request) > 0; });
    };

    // Back in the ready room, with the session's scores.
    ASSERT_TRUE(key(window, "p"));
    ASSERT_TRUE(seen("return_to_ready_room")) << client.err();
    EXPECT_TRUE(client.wait_until([&] {
        return testing::has_line(client.err(), "client_reliable_downlink kind=leaderboard_snapshot rows=1");
    })) << client.err();
    const auto in_ready_room = panel_dump_where(client, [](const auto& image, const ReadyRoomPanel& panel) {
        return panel.shown(image) && panel.marks(image, "side_a", "side_b");
    });
    ASSERT_TRUE(in_ready_room) << "no frame dump could be read\n" << client.err();
    const auto panel = ReadyRoomPanel::at_width(in_ready_room->width);
    ASSERT_TRUE(panel && panel->shown(*in_ready_room)) << "the ready room is not shown";
    ASSERT_TRUE(panel->marks(*in_ready_room, "side_a", "side_b")) << "the pilot's own side is not marked";

    // The other side: the panel marks it.
    ASSERT_TRUE(key(window, "Down"));
    ASSERT_TRUE(seen("select_side side=side_b")) << client.err();
    const auto other_side = panel_dump_where(client, [](const auto& image, const ReadyRoomPanel& p) {
        return p.shown(image) && p.marks(image, "side_b", "side_a");
    });
    ASSERT_TRUE(other_side);
    EXPECT_TRUE(panel->marks(*other_side, "side_b", "side_a")) << "the chosen side is not marked";

    // Its second airfield, and a spawn there.
    ASSERT_TRUE(key(window, "Right"));
    ASSERT_TRUE(seen("select_spawn_field field=east_plateau")) << client.err();
    ASSERT_TRUE(key(window, "r"));
    EXPECT_TRUE(client.wait_until([&] {
        return testing::has_line(client.err(), "client_reliable_downlink kind=ack spawn_assignment=1 aircraft=ac-1 "
                                               "field=east_plateau slot=east_plateau_spawn_0");
    })) << client.err();
    ASSERT_TRUE(client.wait_until([&] { return std::ranges::count(requests_of(server), first_spawn) == 2; }));
    const auto flying = panel_dump_where(client, [](const auto& image, const ReadyRoomPanel& p) { return !p.shown(image); });
    ASSERT_TRUE(flying);
    EXPECT_FALSE(panel->shown(*flying)) << "the ready room stays after the spawn";
    EXPECT_TRUE(client.wait_until([&] {
        const auto now = server.summary();
        const auto at = std::ranges::find(std::ranges::find(now, first_spawn) + 1, now.end(), first_spawn);
        return std::count_if(at, now.end(), [](const std::string& l) { return l.starts_with("control seq="); }) >= 10;
    })) << "no controls after the second spawn";

    client.signal(SIGTERM);
    ASSERT_EQ(client.wait(), 0) << client.err();
    ASSERT_TRUE(server.wait_for_exit(30s));
    EXPECT_EQ(requests_of(server), (std::vector<std::string>{
                                       "hello callsign=ace",
                                       "authenticate credential=access_token client_version=0.3.2 "
                                       "protocol_version=10 accepted=1",
                                       "join session=session-alpha side=- field=- takeover=0",
                                       first_spawn,
                                       "return_to_ready_room",
                                       "select_side side=side_b",
                                       "select_spawn_field field=east_plateau",
                                       first_spawn,
                                       "close code=0 reason=client shutdown",
                                   }));
}

}  // namespace
}  // namespace zorv_client
