/*
 * Checks how session members become the two groups of the roster and how those groups are drawn.
 * The helpers fill a member map and a stats map under the same player id, build_roster_groups
 * turns both into groups with sorted humans and bots, and the drawing tests pass such groups to a
 * RecordingCanvas. That canvas logs its drawing calls as text, and the tests compare the lines
 * with literal coordinates, scales and colours, so a change of layout or of drawing order shows up
 * here.
 */
#include "zorv_client/hud/roster_overlay.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tools/recording_canvas/recording_canvas.hpp"

namespace zorv_client::hud {
namespace {

using recording_canvas::RecordingCanvas;
using zorv_protocol::SessionMemberSnapshot;

// Without an account the callsign alone decides whether the member counts as a bot, which is what
// most tests rely on.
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
    // The stats entry comes first because the next line moves m away, and its player_id could no
    // longer be relied on afterwards.
    stats[m.player_id] = zorv_protocol::SessionMemberStatsSnapshot{m.player_id, kills, deaths};
    members[m.player_id] = std::move(m);
}

// An account from 9,000,000,000 up makes a bot even of "pilot", and one below does not. Without an
// account the callsign has to begin with "bot_" in either case: "bot_" alone is enough, "Bot-7"
// lacks the underscore, "robot_1" has the letters in the wrong place, and "bo" is shorter than the
// prefix.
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

// More kills come first, then fewer deaths, then the callsign by byte value. So "best" leads with
// 7 kills despite 9 deaths, "worse" falls behind the 3-kill rows on its second death, and "ALPHA"
// precedes "alpha" because capitals have lower byte values; "alpha" precedes "alphaB" as its
// prefix.
TEST(Roster, GroupsSortByKillsThenDeathsThenCallsignBytes) {
    RosterMembers members;
    RosterStats stats;
    add(members, stats, member("p1", "alphaB", "side_a"), 3, 1);
    add(members, stats, member("p2", "alpha", "side_a"), 3, 1);
    add(members, stats, member("p3", "ALPHA", "side_a"), 3, 1);
    add(members, stats, member("p4", "worse", "side_a"), 3, 2);
    add(members, stats, member("p5", "best", "side_a"), 7, 9);
    add(members, stats, member("p6", "nostats", "side_c"), 0, 0);
    // A member without a stats entry still gets a row, with zero kills and deaths.
    stats.erase("p6");
    add(members, stats, member("p7", "BOT_1", "side_b"), 1, 0);
    add(members, stats, member("p8", "blue", "side_b"), 0, 0);
    add(members, stats, member("p9", "loner", std::nullopt), 2, 0);
    // Only side_b has a snapshot, so the first group has to fall back to its side id for a title.
    // Members of side_c and members without a side join that first group as well.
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

// A roster of 100,000 members keeps the best rows of each list, in the
// order a full sort gives, and counts the rest.
TEST(Roster, GroupsKeepTheirBestRowsAndCountTheRest) {
    ASSERT_EQ(max_roster_rows_kept, 64u);
    RosterMembers members;
    RosterStats stats;
    std::vector<RosterOverlayRow> all_humans;  // side_a's humans, in roster order
    for (std::uint32_t i = 0; i < 100'000; ++i) {
        char id[16];
        // Zero padding makes the text order of the ids equal to their numeric order.
        std::snprintf(id, sizeof id, "p%06u", i);
        // Few distinct scores and callsigns, so that many rows tie.
        const std::uint32_t kills = (i * 7919u) % 23;
        // The product exceeds 32 bits for large i and wraps, which is well defined for unsigned
        // values; the remainder still lies between 0 and 4.
        const std::uint32_t deaths = (i * 104729u) % 5;
        const std::string callsign = i % 3 == 0 ? "BOT_" + std::to_string(i % 11) : "c" + std::to_string(i % 13);
        const std::optional<std::string> side = i % 4 == 0 ? std::optional<std::string>("side_b") : "side_a";
        add(members, stats, member(id, callsign, side), kills, deaths);
    }
    // The reference list is built independently of the grouping code: it takes whoever is not on
    // side_b and not a bot, then sorts the whole list. The sort has to be stable, because many
    // rows tie on all three keys and must stay in roster order.
    for (const auto& [id, m] : members)
        if (m.side_id != "side_b" && !is_bot_member(m))
            all_humans.push_back({m.callsign, m.side_id, stats[id].kills, stats[id].deaths, false, false});
    std::stable_sort(all_humans.begin(), all_humans.end(), [](const auto& a, const auto& b) {
        if (a.kills != b.kills) return a.kills > b.kills;
        if (a.deaths != b.deaths) return a.deaths < b.deaths;
        return a.callsign < b.callsign;
    });

    const auto groups = build_roster_groups(members, stats, {}, "p000001");
    std::size_t total = 0;
    for (const auto& g : groups) {
        // Every list is far longer than 64 here, so all four are filled to the limit. Side_a has
        // 50,000 humans and 25,000 bots, side_b 16,666 humans and 8,334 bots.
        EXPECT_EQ(g.humans.size(), 64u);
        EXPECT_EQ(g.bots.size(), 64u);
        total += g.humans.size() + g.humans_left_out + g.bots.size() + g.bots_left_out;
    }
    // Kept and left-out rows together must account for each member exactly once.
    EXPECT_EQ(total, 100'000u);
    EXPECT_EQ(groups[0].humans.size() + groups[0].humans_left_out, all_humans.size());
    for (std::size_t i = 0; i < 64; ++i) {
        EXPECT_EQ(groups[0].humans[i].callsign, all_humans[i].callsign) << i;
        EXPECT_EQ(groups[0].humans[i].kills, all_humans[i].kills) << i;
        EXPECT_EQ(groups[0].humans[i].deaths, all_humans[i].deaths) << i;
    }

    // The column counts what it does not show.
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_roster_overlay(canvas, LayoutContext{0}, groups));
    const std::size_t side_a = groups[0].humans.size() + groups[0].humans_left_out + groups[0].bots.size() +
                               groups[0].bots_left_out;
    // Ten pilots fit above the last row, at y = 120 + 10 x 20 = 320. The number covers both the
    // rows dropped while grouping and the kept rows that found no space: 75,000 - 10 gives "+74990
    // MORE".
    EXPECT_EQ(canvas.lines_starting("text 32,320").front(),
              "text 32,320 s2 0xFF6B7D87 \"+" + std::to_string(side_a - 10) + " MORE\"");
}

// Tied rows keep roster order, also when the best rows are picked from
// many; the row of a local pilot is marked wherever it falls.
TEST(Roster, TiesKeepRosterOrderAndCallsignsAreKeptToTheirFirstCharacters) {
    RosterMembers members;
    RosterStats stats;
    // Ids run from p1000 to p1199, so the 200 tied rows have a known roster order. The added p0999
    // leads on kills and carries a callsign of a megabyte.
    for (int i = 0; i < 200; ++i) add(members, stats, member("p" + std::to_string(1000 + i), "same", "side_a"), 1, 1);
    add(members, stats, member("p0999", std::string(1 << 20, 'x'), "side_a"), 2, 0);
    const auto groups = build_roster_groups(members, stats, {}, "p1005");
    ASSERT_EQ(groups[0].humans.size(), 64u);
    // 201 humans less the 64 kept.
    EXPECT_EQ(groups[0].humans_left_out, 137u);
    EXPECT_EQ(groups[0].humans[0].callsign, std::string(max_roster_callsign_characters, 'x'));
    // Row 0 is p0999 and p1000 follows at row 1, which puts the local p1005 at row 6.
    for (std::size_t i = 1; i < 64; ++i) EXPECT_EQ(groups[0].humans[i].is_local, i == 6) << i;
}

TEST(Roster, PanelAt640) {
    RosterMembers members;
    RosterStats stats;
    add(members, stats, member("p1", "ace", "side_a"), 2, 1);
    add(members, stats, member("p2", "me", std::nullopt), 0, 0);
    add(members, stats, member("p3", "blue", "side_b"), 1, 3);
    RecordingCanvas canvas;
    // The local pilot "me" has no side, so it joins the left column in a colour of its own. The
    // ">" marks the local row, and other rows get a space there so that the callsigns line up.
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

// When pilots and the BOTS heading need more than eleven rows, the last row gives way to the count
// of hidden pilots. With 8 humans and 5 bots, 14 rows are needed: 8 humans, the heading and 1 bot
// fill ten, and 13 - 9 = 4 remain for "+4 MORE". The heading takes a row but is not counted as a
// pilot.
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
        // The kills column holds one line for its heading "K" and one per pilot drawn.
        EXPECT_EQ(canvas.lines_starting("text 248,").size(), 1 + c.pilot_rows) << c.humans << "+" << c.bots;
        // The MORE line is the last text drawn at the column's left edge; an empty column still
        // has its title and "PLT" there.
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
    // The third and fourth rows are the first times two and three. The second is the first times
    // 1.6 with fractions dropped: 16 x 1.6 = 25.6 gives 25, and 34 x 1.6 = 54.4 gives 54.
    const char* expected[][3] = {
        {"fill 16,34,608,320", "line 320,76 320,340", "text 330,80 s2"},
        {"fill 25,54,973,512", "line 512,122 512,544", "text 528,128 s3"},
        {"fill 32,68,1216,640", "line 640,152 640,680", "text 660,160 s4"},
        {"fill 48,102,1824,960", "line 960,228 960,1020", "text 990,240 s6"},
    };
    for (std::uint8_t target = 0; target < 4; ++target) {
        RecordingCanvas canvas(recording_canvas::target_sizes[target]);
        ASSERT_TRUE(draw_roster_overlay(canvas, LayoutContext{target}, build_roster_groups({}, {}, {}, std::nullopt)));
        // The indices follow the drawing order seen in PanelAt640: entry 1 is the panel's fill and
        // entry 7 the line between the columns.
        EXPECT_EQ(canvas.log()[1], expected[target][0]);
        EXPECT_EQ(canvas.log()[7], expected[target][1]);
        EXPECT_EQ(canvas.lines_starting(expected[target][2]).size(), 1u) << int(target);
    }
}

}  // namespace
}  // namespace zorv_client::hud
