#include "zorv_client/hud/roster_overlay.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/recording_canvas.hpp"

namespace zorv_client::hud {
namespace {

using testing::RecordingCanvas;
using zorv_protocol::SessionMemberSnapshot;

SessionMemberSnapshot member(std::string id, std::string callsign, std::optional<std::string> side,
                             std::optional<std::uint64_t> account = std::nullopt) {
    SessionMemberSnapshot m;
    m.player_id = std::move(id);
    m.callsign = std::move(callsign);
    m.side_id = std::move(side);
    m.account_id = account;
    return m;
}

void add(RosterMembers& members, RosterStats& stats, SessionMemberSnapshot m, std::uint32_t kills,
         std::uint32_t deaths) {
    stats[m.player_id] = zorv_protocol::SessionMemberStatsSnapshot{m.player_id, kills, deaths};
    members[m.player_id] = std::move(m);
}

TEST(Roster, BotsAreRecognisedByAccountOrCallsign) {
    struct Case {
        std::optional<std::uint64_t> account;
        const char* callsign;
        bool bot;
    };
    const Case cases[] = {
        {9'000'000'000ull, "pilot", true}, {8'999'999'999ull, "pilot", false}, {std::nullopt, "BOT_7", true},
        {std::nullopt, "bot_", true},      {std::nullopt, "Bot-7", false},     {std::nullopt, "robot_1", false},
        {std::nullopt, "bo", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_bot_member(member("p", c.callsign, std::nullopt, c.account)), c.bot) << c.callsign;
}

TEST(Roster, GroupsSortByKillsThenDeathsThenCallsignBytes) {
    RosterMembers members;
    RosterStats stats;
    add(members, stats, member("p1", "alphaB", "side_a"), 3, 1);
    add(members, stats, member("p2", "alpha", "side_a"), 3, 1);
    add(members, stats, member("p3", "ALPHA", "side_a"), 3, 1);
    add(members, stats, member("p4", "worse", "side_a"), 3, 2);
    add(members, stats, member("p5", "best", "side_a"), 7, 9);
    add(members, stats, member("p6", "nostats", "side_c"), 0, 0);
    stats.erase("p6");
    add(members, stats, member("p7", "BOT_1", "side_b"), 1, 0);
    add(members, stats, member("p8", "blue", "side_b"), 0, 0);
    add(members, stats, member("p9", "loner", std::nullopt), 2, 0);
    const std::vector<zorv_protocol::WorldRuntimeSideSnapshot> sides = {{"side_b", "Southern Union", 0, 0, 0, 4}};
    auto groups = build_roster_groups(members, stats, sides, "p9");
    EXPECT_EQ(groups[0].title, "SIDE_A");
    EXPECT_EQ(groups[1].title, "SOUTHERN");
    std::vector<std::string> order;
    for (const auto& row : groups[0].humans) order.push_back(row.callsign);
    EXPECT_EQ(order, (std::vector<std::string>{"best", "ALPHA", "alpha", "alphaB", "worse", "loner", "nostats"}));
    EXPECT_TRUE(groups[0].humans[5].is_local);
    EXPECT_EQ(groups[0].humans[6].kills, 0u);
    ASSERT_EQ(groups[1].bots.size(), 1u);
    EXPECT_EQ(groups[1].bots[0].callsign, "BOT_1");
    EXPECT_EQ(groups[1].humans.size(), 1u);
}

TEST(Roster, PanelAt640) {
    RosterMembers members;
    RosterStats stats;
    add(members, stats, member("p1", "ace", "side_a"), 2, 1);
    add(members, stats, member("p2", "me", std::nullopt), 0, 0);
    add(members, stats, member("p3", "blue", "side_b"), 1, 3);
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_roster_overlay(canvas, LayoutContext{0}, build_roster_groups(members, stats, {}, "p2")));
    EXPECT_EQ(canvas.log_text(),
              "color 0xEE080C18\nfill 16,34,608,320\ncolor 0xFF6FC3DF\nrect 16,34,608,320\n"
              "text 30,46 s2 0xFF6FC3DF \"SESSION ROSTER\"\n"
              "text 528,52 s2 0xFF6B7D87 \"M CLOSE\"\n"
              "color 0x5048B2DA\nline 320,76 320,340\n"
              "text 32,80 s2 0xFFFF9A94 \"SIDE_A\"\n"
              "text 32,100 s2 0xFF6B7D87 \"PLT\"\n"
              "text 248,100 s2 0xFF6B7D87 \"K\"\n"
              "text 282,100 s2 0xFF6B7D87 \"D\"\n"
              "text 32,120 s2 0xFFFF9A94 \" ACE\"\n"
              "text 248,120 s2 0xFFFF9A94 \"2\"\n"
              "text 282,120 s2 0xFFFF9A94 \"1\"\n"
              "text 32,140 s2 0xFFD8A657 \">ME\"\n"
              "text 248,140 s2 0xFFD8A657 \"0\"\n"
              "text 282,140 s2 0xFFD8A657 \"0\"\n"
              "text 330,80 s2 0xFFBCC6CA \"SIDE_B\"\n"
              "text 330,100 s2 0xFF6B7D87 \"PLT\"\n"
              "text 546,100 s2 0xFF6B7D87 \"K\"\n"
              "text 580,100 s2 0xFF6B7D87 \"D\"\n"
              "text 330,120 s2 0xFFBCC6CA \" BLUE\"\n"
              "text 546,120 s2 0xFFBCC6CA \"1\"\n"
              "text 580,120 s2 0xFFBCC6CA \"3\"\n");
}

TEST(Roster, ColumnsOverflowIntoAMoreLine) {
    struct Case {
        int humans, bots;
        std::size_t pilot_rows;
        const char* more;  // "" for none
        int more_row;
    };
    // Eleven rows at 640x480.
    const Case cases[] = {
        {8, 5, 9, "+4 MORE", 10}, {11, 0, 11, "", 0}, {12, 0, 10, "+2 MORE", 10}, {10, 0, 10, "", 0},
        {10, 1, 10, "+1 MORE", 10}, {0, 0, 0, "", 0},
    };
    for (const auto& c : cases) {
        RosterOverlaySideGroup group{"side_a", "NORTH", {}, {}};
        for (int i = 0; i < c.humans; ++i) group.humans.push_back({"h" + std::to_string(i), "side_a", 0, 0, false, false});
        for (int i = 0; i < c.bots; ++i) group.bots.push_back({"bot_" + std::to_string(i), "side_a", 0, 0, false, true});
        RosterColumnLayout column{11, 32, 80, 100, 120, 20, 278};
        RecordingCanvas canvas;
        ASSERT_TRUE(draw_roster_overlay_column(canvas, LayoutContext{0}, group, column));
        EXPECT_EQ(canvas.lines_starting("text 248,").size(), 1 + c.pilot_rows) << c.humans << "+" << c.bots;
        auto more = canvas.lines_starting("text 32,").back();
        if (*c.more != 0) {
            EXPECT_EQ(more, "text 32," + std::to_string(120 + 20 * c.more_row) + " s2 0xFF6B7D87 \"" + c.more + "\"");
        } else {
            EXPECT_EQ(more.find("MORE"), std::string::npos);
        }
        if (c.humans == 8 && c.bots == 5) {
            EXPECT_EQ(canvas.lines_starting("text 32,280").front(), "text 32,280 s2 0xFF6B7D87 \"BOTS\"");
        }
    }
}

TEST(Roster, LongCallsignsAreCutOneCharacterShortOfTheKillsColumn) {
    RosterOverlaySideGroup group{"side_b", "SOUTH", {{"abcdefghijklmnopqrstu", "side_b", 1, 2, true, false}}, {}};
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_roster_overlay_column(canvas, LayoutContext{0}, group, RosterColumnLayout{11, 330, 80, 100, 120, 20, 278}));
    // 278 - 62 - 8 - 10 = 198 pixels at scale 2: 16 characters.
    EXPECT_EQ(canvas.lines_starting("text 330,120").front(), "text 330,120 s2 0xFFBCC6CA \">ABCDEFGHIJKLMNOP\"");
}

TEST(Roster, PanelAtEveryTarget) {
    const char* expected[][3] = {
        {"fill 16,34,608,320", "line 320,76 320,340", "text 330,80 s2"},
        {"fill 25,54,973,512", "line 512,122 512,544", "text 528,128 s3"},
        {"fill 32,68,1216,640", "line 640,152 640,680", "text 660,160 s4"},
        {"fill 48,102,1824,960", "line 960,228 960,1020", "text 990,240 s6"},
    };
    for (std::uint8_t target = 0; target < 4; ++target) {
        RecordingCanvas canvas(testing::target_sizes[target]);
        ASSERT_TRUE(draw_roster_overlay(canvas, LayoutContext{target}, build_roster_groups({}, {}, {}, std::nullopt)));
        EXPECT_EQ(canvas.log()[1], expected[target][0]);
        EXPECT_EQ(canvas.log()[7], expected[target][1]);
        EXPECT_EQ(canvas.lines_starting(expected[target][2]).size(), 1u) << int(target);
    }
}

}  // namespace
}  // namespace zorv_client::hud
