/*
 * Exercises run_player_actions, which turns the one-shot requests in InputState into link
 * commands, local view changes and player notices. Each test sets request flags and state by hand,
 * calls run() once per simulated step, then checks the notice, the commands recorded by FakeLink
 * and that the request was taken. State, input, link and view belong to the fixture, so commands
 * and notices carry over from one run() to the next within a test. Nothing applies the sent
 * commands to the state, so a test sets up by hand any state that it needs.
 */
#include "zorv_client/shell/player_actions.hpp"

#include <gtest/gtest.h>

#include "fake_link.hpp"
#include "tests/zorv_client/state/state_fixtures.hpp"

namespace zorv_client {
namespace {

using namespace state::testing;
using testing::FakeLink;
using Commands = std::vector<std::string>;

class PlayerActions : public ::testing::Test {
protected:
    // Passing false hands over a null link, which is how the tests express having no runtime. The
    // result is still a success in that case; only a real failure comes back as a ClientError.
    std::expected<PlayerActionsOutcome, ClientError> run(bool with_link = true) {
        return run_player_actions(state, input, with_link ? &link : nullptr, view, autopilot, context);
    }
    // Puts p1 on side A with two sides and two fields, the smallest setup in which next and
    // previous have somewhere to go. Each field has one free slot out of two, so a spawn is
    // possible until a test sets the count to 0.
    void in_ready_room() {
        state.local_player_id = "p1";
        state.members["p1"] = member("p1", "PILOT", std::nullopt, "A");
        state.world.sides.resize(2);
        state.world.sides[0].side_id = "A";
        state.world.sides[1].side_id = "B";
        zorv_protocol::WorldRuntimeFieldSnapshot f;
        f.field_id = "north";
        f.side_id = "A";
        f.spawn_slots.resize(2);
        f.spawn_slot_capacity = 2;
        f.available_spawn_slot_count = 1;
        // Copying f keeps the side and slot counts equal, so the two fields differ only by id.
        zorv_protocol::WorldRuntimeFieldSnapshot g = f;
        g.field_id = "south";
        state.world.fields = {f, g};
    }

    state::ClientState state = make_state();
    input::InputState input;
    FakeLink link;
    ViewState view;
    AutopilotState autopilot;
    std::vector<std::string> opened;
    // The opener records the URL and reports success instead of launching anything; a test can
    // replace it to get a failure.
    PlayerActionsContext context{"https://skarnveil.example", [this](std::string_view url) {
                                     opened.emplace_back(url);
                                     return std::expected<void, std::string>();
                                 }};
};

TEST_F(PlayerActions, SpawnSendsOrExplainsAFullField) {
    in_ready_room();
    input.spawn_requested = true;
    ASSERT_TRUE(run());
    EXPECT_EQ(link.commands, (Commands{"spawn"}));
    EXPECT_EQ(state.notice, "spawn requested");
    EXPECT_FALSE(input.spawn_requested);

    state.world.fields[0].available_spawn_slot_count = 0;
    state.tick = 40;
    // With the retry tick equal to the current tick, a retry falls due in the same run as the key
    // press. The full field stops both, and the clock still goes from 40 to 70.
    state.spawn_retry_tick = 40;
    input.spawn_requested = true;
    ASSERT_TRUE(run());
    EXPECT_EQ(state.notice, "field north full");
    // The one command is the spawn from the first run, as the link's list was not cleared.
    EXPECT_EQ(link.commands.size(), 1u);
    EXPECT_EQ(state.spawn_retry_tick, 70u);  // the retry clock moved on anyway

}

TEST_F(PlayerActions, SpawnRetriesEveryThirtyTicks) {
    in_ready_room();
    state.spawn_retry_tick = 100;
    // One tick early: nothing may be sent at 99, while 100 itself is already due.
    state.tick = 99;
    ASSERT_TRUE(run());
    EXPECT_TRUE(link.commands.empty());
    state.tick = 100;
    ASSERT_TRUE(run());
    EXPECT_EQ(link.commands, (Commands{"spawn"}));
    EXPECT_EQ(state.notice, "Making room... retrying spawn");
    EXPECT_EQ(state.spawn_retry_tick, 130u);
    state.tick = 130;
    // A key press and a due retry meet in one run. Only one more spawn is sent, and the retry's
    // notice is the one left standing.
    input.spawn_requested = true;
    ASSERT_TRUE(run());
    EXPECT_EQ(link.commands, (Commands{"spawn", "spawn"}));
    EXPECT_EQ(state.notice, "Making room... retrying spawn");
    // Without a runtime the retry is skipped silently.
    state.tick = 160;
    // A known notice makes the silence checkable: any message from the skipped retry would
    // overwrite it. The clock still advances, from 160 to 190.
    state.set_notice("quiet");
    ASSERT_TRUE(run(false));
    EXPECT_EQ(state.notice, "quiet");
    EXPECT_EQ(state.spawn_retry_tick, 190u);
    // Adding 30 here would pass the 32-bit maximum and wrap to 24, far behind the current tick.
    // The sum must stop at 4294967295 instead.
    state.tick = 4'294'967'290u;
    state.spawn_retry_tick = 4'294'967'290u;
    ASSERT_TRUE(run());
    EXPECT_EQ(state.spawn_retry_tick, 4'294'967'295u);
}

TEST_F(PlayerActions, SidesAndFieldsAreSelectedThroughTheServer) {
    in_ready_room();
    // Both requests are served in one run, side before field, so the field's notice is the last
    // one written. With two fields, stepping back from north wraps round to south.
    input.next_side_requested = true;
    input.previous_field_requested = true;
    ASSERT_TRUE(run());
    EXPECT_EQ(link.commands, (Commands{"select_side B", "select_field south"}));
    EXPECT_EQ(state.notice, "select field south");
    // Without a link the request is dropped, not kept for later, and the earlier notice stays.
    input.previous_side_requested = true;
    ASSERT_TRUE(run(false));
    EXPECT_EQ(state.notice, "select field south");
    EXPECT_FALSE(input.previous_side_requested);
}

TEST_F(PlayerActions, AircraftRequestsAndTheirNotices) {
    struct Case {
        const char* name;
        bool spawned;
        bool crashed;
        std::uint8_t bombs;
        bool with_link;
        // A pointer to member lets one loop set and check whichever request flag the row names.
        bool input::InputState::*flag;
        std::string notice;
        Commands commands;
    };
    using I = input::InputState;
    // The rows pin the order of the checks: being spawned comes first, then having a usable
    // aircraft, then the rest. Bombs may be loaded up to 4, so 3 aboard sends the command and 4 is
    // refused. Cycling the autopilot is a local change and works with a null link.
    const Case cases[] = {
        {"bomb, not spawned", false, false, 0, true, &I::load_bomb_requested, "spawn required before load_bomb", {}},
        {"bomb, crashed", true, true, 0, true, &I::load_bomb_requested, "usable aircraft required before load_bomb",
         {}},
        {"bomb, 3 aboard", true, false, 3, true, &I::load_bomb_requested, "load bomb requested", {"text load_bomb"}},
        {"bomb, 4 aboard", true, false, 4, true, &I::load_bomb_requested, "bomb loadout full", {}},
        {"bomb, no runtime", true, false, 0, false, &I::load_bomb_requested, "connecting", {}},
        {"autopilot, not spawned", false, false, 0, true, &I::autopilot_cycle_requested,
         "spawn required before autopilot", {}},
        {"autopilot, crashed", true, true, 0, true, &I::autopilot_cycle_requested,
         "usable aircraft required before autopilot", {}},
        {"autopilot, no runtime needed", true, false, 0, false, &I::autopilot_cycle_requested, "autopilot: level", {}},
        {"return, not spawned", false, false, 0, true, &I::ready_room_requested,
         "spawn required before returning to ready room", {}},
        {"return, crashed", true, true, 0, true, &I::ready_room_requested,
         "usable aircraft required before returning to ready room", {}},
        {"return", true, false, 0, true, &I::ready_room_requested, "return to ready room requested",
         {"return_to_ready_room"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // State, commands and autopilot start afresh for each row, but input does not. A flag left
        // set by one row would leak into the next, which the check after run() would reveal.
        state = make_state();
        link.commands.clear();
        // Starting in climb gives the row without a spawn something to undo: it expects off, so
        // the run itself must have reset the mode.
        autopilot = {0, 0, AutopilotMode::climb};
        if (c.spawned) {
            join_and_fly(state);
            state.aircraft["a1"].status.crashed = c.crashed;
            state.aircraft["a1"].bombs_remaining = c.bombs;
            autopilot.mode = AutopilotMode::off;
        }
        input.*c.flag = true;
        ASSERT_TRUE(run(c.with_link));
        EXPECT_FALSE(input.*c.flag);
        EXPECT_EQ(state.notice, c.notice);
        EXPECT_EQ(link.commands, c.commands);
        if (c.flag == &I::autopilot_cycle_requested) {
            // Only the accepted request moves the mode, from off to level; the refused ones must
            // end at off.
            EXPECT_EQ(autopilot.mode, c.notice == "autopilot: level" ? AutopilotMode::level : AutopilotMode::off);
        }
    }
}

TEST_F(PlayerActions, MapZoomAndCamera) {
    // Ready room: Tab leaves the map shown; zoom stops at 4 and at 1.
    input.map_toggle_requested = true;
    ASSERT_TRUE(run());
    EXPECT_TRUE(view.map_shown);
    for (int i = 0; i < 4; ++i) {
        input.map_zoom_in_requested = true;
        ASSERT_TRUE(run());
    }
    EXPECT_EQ(view.ready_room_zoom, 4);
    EXPECT_EQ(state.notice, "map zoom 4");
    // Five steps down from 4 would reach -1, so ending at 1 proves the lower stop.
    for (int i = 0; i < 5; ++i) {
        input.map_zoom_out_requested = true;
        ASSERT_TRUE(run());
    }
    EXPECT_EQ(view.ready_room_zoom, 1);
    EXPECT_EQ(state.notice, "map zoom 1");

    // In flight: Tab hides it; zoom is then ignored but taken.
    join_and_fly(state);
    input.map_toggle_requested = true;
    ASSERT_TRUE(run());
    EXPECT_FALSE(view.map_shown);
    input.map_zoom_in_requested = true;
    ASSERT_TRUE(run());
    EXPECT_FALSE(input.map_zoom_in_requested);
    EXPECT_EQ(view.in_flight_zoom, 2);
    // The toggle is handled before the zoom, so the map is already visible when the zoom is read
    // and 2 becomes 3. The ready room keeps its own zoom, still 1.
    input.map_toggle_requested = true;
    input.map_zoom_in_requested = true;
    ASSERT_TRUE(run());
    EXPECT_TRUE(view.map_shown);
    EXPECT_EQ(view.in_flight_zoom, 3);
    EXPECT_EQ(view.ready_room_zoom, 1);

    std::vector<CameraMode> seen;
    for (int i = 0; i < 4; ++i) {
        input.camera_family_requested = true;
        ASSERT_TRUE(run());
        seen.push_back(view.camera);
    }
    EXPECT_EQ(seen, (std::vector<CameraMode>{CameraMode::bomb, CameraMode::focus, CameraMode::pov, CameraMode::chase}));

    // The overlay request is passed back in the outcome for the caller to act on.
    input.fps_overlay_requested = true;
    auto outcome = run();
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->performance_overlay_requested);
    EXPECT_FALSE(input.fps_overlay_requested);
}

TEST_F(PlayerActions, AccountPageOpensInTheBrowser) {
    input.account_page_requested = true;
    ASSERT_TRUE(run());
    EXPECT_EQ(opened, (std::vector<std::string>{"https://skarnveil.example/account/profile/"}));
    EXPECT_EQ(state.notice, "account settings opened in browser");
    // A failed launch does not fail the run; the opener's error text becomes the notice as it
    // stands.
    context.open_browser = [](std::string_view) -> std::expected<void, std::string> {
        return std::unexpected("failed to open the page: no launcher");
    };
    input.account_page_requested = true;
    ASSERT_TRUE(run());
    EXPECT_EQ(state.notice, "failed to open the page: no launcher");
}

TEST_F(PlayerActions, ChatOpensSendsAndScrolls) {
    // When both chat keys arrive together global wins, and the team request is still taken so that
    // it cannot fire on a later run.
    input.global_chat_requested = true;
    input.team_chat_requested = true;
    ASSERT_TRUE(run());
    EXPECT_EQ(input.chat_line, "");
    EXPECT_EQ(input.chat_channel, 0);
    EXPECT_EQ(state.notice, "global chat");
    EXPECT_FALSE(input.team_chat_requested);
    // Clears the open, empty line so that the team request starts with no line being typed.
    input.chat_line.reset();
    input.team_chat_requested = true;
    ASSERT_TRUE(run());
    EXPECT_EQ(input.chat_channel, 1);
    EXPECT_EQ(state.notice, "team chat");

    input.submitted_chat = "on my six";
    input.submitted_chat_channel = 1;
    ASSERT_TRUE(run());
    EXPECT_EQ(link.commands, (Commands{"chat team on my six"}));
    EXPECT_EQ(state.notice, "team chat sent");
    EXPECT_FALSE(input.submitted_chat);

    // With debug damage enabled this text goes out as a raw text command, not as chat, even though
    // the channel is still 1.
    input.submitted_chat = "DEBUG_COMBAT_EVENT kill";
    input.debug_damage_enabled = true;
    ASSERT_TRUE(run());
    EXPECT_EQ(link.commands.back(), "text DEBUG_COMBAT_EVENT kill");
    EXPECT_EQ(state.notice, "debug: DEBUG_COMBAT_EVENT kill");

    // Ordinary text is still treated as chat with debug enabled. The failure is written to the
    // feed as well as the notice.
    input.submitted_chat = "anyone?";
    input.submitted_chat_channel = 0;
    ASSERT_TRUE(run(false));
    EXPECT_EQ(state.notice, "network disconnected: chat not sent");
    EXPECT_EQ(state.feed.entries().back().text, "network disconnected: chat not sent");

    // Panel and history.
    input.chat_visibility_requested = true;
    ASSERT_TRUE(run());
    EXPECT_TRUE(state.feed.hidden);
    const std::size_t lines = state.feed.entries().size();
    // The scroll checks below need two lines or more: lines - 2 is unsigned and would wrap with
    // fewer.
    ASSERT_GE(lines, 2u);
    input.history_scroll_steps = -1;
    ASSERT_TRUE(run());
    EXPECT_EQ(state.feed.scroll_offset, 0u);  // history not shown: step dropped
    EXPECT_EQ(input.history_scroll_steps, 0);
    // The toggle is applied before the scroll, so the steps count in this same run. Negative steps
    // raise the offset, and -100 stops at lines - 1.
    input.chat_history_requested = true;
    input.history_scroll_steps = -100;
    ASSERT_TRUE(run());
    EXPECT_TRUE(state.feed.expanded);
    EXPECT_EQ(state.feed.scroll_offset, lines - 1);
    input.history_scroll_steps = 1;
    ASSERT_TRUE(run());
    EXPECT_EQ(state.feed.scroll_offset, lines - 2);
    // More steps than the offset holds must stop at 0 and not wrap below it.
    input.history_scroll_steps = 50;
    ASSERT_TRUE(run());
    EXPECT_EQ(state.feed.scroll_offset, 0u);
    // Moves the offset off 0 first, so that the reset on closing the history can be seen.
    input.history_scroll_steps = -1;
    ASSERT_TRUE(run());
    input.chat_history_requested = true;
    ASSERT_TRUE(run());
    EXPECT_FALSE(state.feed.expanded);
    EXPECT_EQ(state.feed.scroll_offset, 0u);
}

TEST_F(PlayerActions, DebugDamageNeedsARuntime) {
    input::DebugDamageRequest request;
    request.kind = input::DebugDamageRequest::Kind::Heal;
    input.debug_damage_request = request;
    ASSERT_TRUE(run());
    EXPECT_EQ(link.commands, (Commands{"text debug_heal"}));
    EXPECT_EQ(state.notice, "debug: debug_heal");
    // The second request is taken without a link, and the command count stays at 1.
    input.debug_damage_request = request;
    ASSERT_TRUE(run(false));
    EXPECT_FALSE(input.debug_damage_request);
    EXPECT_EQ(link.commands.size(), 1u);
}

// A closed queue differs from a null link: the link is there but refuses the command, and the run
// returns an error instead of a notice.
TEST_F(PlayerActions, AClosedCommandQueueEndsTheRun) {
    in_ready_room();
    link.command_channel_closed = true;
    input.spawn_requested = true;
    auto r = run();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "client command channel closed unexpectedly");
}

}  // namespace
}  // namespace zorv_client
