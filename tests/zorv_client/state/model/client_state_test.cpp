/*
 * Checks what a client state answers about the local player, the presented aircraft and the
 * roster. Each state comes from the make_state fixture; where a flying player is needed,
 * join_and_fly binds player p1 to aircraft a1. The tests then write public fields directly and
 * read the answer back, with no server message played, so a result depends on just those fields
 * and the fixture's defaults. Most answers follow a field change without a refresh call; the side
 * lookup is the exception and has to be rebuilt after a roster change.
 */
#include "zorv_client/state/model/client_state.hpp"

#include <gtest/gtest.h>

#include "tests/zorv_client/state/state_fixtures.hpp"
#include "zorv_client/state/model/aircraft_sides.hpp"

namespace zorv_client::state {
namespace {

using testing::aircraft;
using testing::join_and_fly;
using testing::make_state;
using testing::member;

// Pins the whole line, so the order of the fields and the word shown for each unknown id both
// count. The adjacent literals join into one string, which is why a piece that continues ends in a
// space.
TEST(ClientStateTitle, FreshStateShowsEveryPlaceholder) {
    const ClientState state = make_state();
    EXPECT_EQ(state.status_title(),
              "zorv_client | callsign=PILOT player=pending aircraft=ready state=joining session=pending tick=0 "
              "resets=0 world=flat_default terrain=false | connecting | bundle=bundled:/b");
}

TEST(ClientStateTitle, FlyingStateShowsItsIdsAndWorld) {
    ClientState state = make_state();
    join_and_fly(state);
    state.session_id = "s1";
    state.tick = 42;
    state.session_reset_count = 2;
    state.world.world_id = "isles";
    state.world.terrain_enabled = true;
    state.set_notice("hello");
    EXPECT_EQ(state.status_title(),
              "zorv_client | callsign=PILOT player=p1 aircraft=a1 state=spawned session=s1 tick=42 resets=2 "
              "world=isles terrain=true | hello | bundle=bundled:/b");

    // Without an own aircraft the replay focus names the aircraft.
    state.members["p1"].aircraft_id.reset();
    // Clearing the binding also turns the state word from spawned back to ready, although a1 is
    // still in the aircraft map. The spaces around the searched text stop it matching part of a
    // longer value.
    state.replay_focus_aircraft_id = "r9";
    EXPECT_NE(state.status_title().find(" aircraft=r9 state=ready "), std::string::npos);
}

// With the gap starting at tick 100 the kept copy serves up to and including 100 + 30 = 130 and is
// refused from 131. Tick 99 lies before the start and must still count as present: a plain
// unsigned 99 - 100 would wrap to 4,294,967,295 and look like a gap long expired.
TEST(ClientStatePresence, KeptCopyServesThirtyTicksIntoTheGap) {
    ClientState state = make_state();
    join_and_fly(state);
    state.aircraft.clear();  // the aircraft dropped out of the lists
    state.last_authoritative_local_aircraft = aircraft("a1");
    state.local_authority_gap_started_tick = 100;

    struct Case {
        std::uint32_t tick;
        bool present;
    };
    for (const Case c : {Case{99, true}, Case{100, true}, Case{130, true}, Case{131, false}, Case{500, false}}) {
        state.tick = c.tick;
        EXPECT_EQ(state.local_aircraft_for_presence() != nullptr, c.present) << c.tick;
        EXPECT_EQ(state.has_local_aircraft_for_presence(), c.present) << c.tick;
        EXPECT_EQ(state.presented_my_aircraft() != nullptr, c.present) << c.tick;
        // The kept copy feeds the presence and presented answers only. The live lookup stays null
        // and the label stays at ready even while the copy is served.
        EXPECT_EQ(state.my_aircraft(), nullptr);
        EXPECT_EQ(state.player_state_label(), "ready");
    }
}

// Each aircraft gets a different position per source, so the coordinates tell which source was
// used: 5 is the predicted ownship, 7 and 9 are remote presentations.
TEST(ClientStatePresence, PresentedOwnshipWinsForTheLocalAircraftOnly) {
    ClientState state = make_state();
    join_and_fly(state);
    state.aircraft["b2"] = aircraft("b2");
    auto predicted = aircraft("a1", {5, 5, 5});
    state.presented_ownship = predicted;
    auto remote = aircraft("b2", {7, 7, 7});
    state.remote_presented_aircraft["b2"] = remote;
    state.remote_presented_aircraft["a1"] = aircraft("a1", {9, 9, 9});  // never used for the player

    EXPECT_EQ(state.presented_aircraft(state.aircraft.at("a1")).position, (zorv_protocol::FixedVec3{5, 5, 5}));
    EXPECT_EQ(state.presented_aircraft(state.aircraft.at("b2")).position, (zorv_protocol::FixedVec3{7, 7, 7}));
    EXPECT_EQ(state.presented_my_aircraft()->position, (zorv_protocol::FixedVec3{5, 5, 5}));

    // With no predicted ownship the answer falls back to the server record itself. Comparing
    // addresses proves that no copy is returned and that the remote entry for a1 at 9, 9, 9 is
    // passed over.
    state.presented_ownship.reset();
    EXPECT_EQ(&state.presented_aircraft(state.aircraft.at("a1")), &state.aircraft.at("a1"));

    // Live audio leaves out the player's own a1, so b2 alone remains, at its presented position
    // and not its recorded one.
    const auto audio = state.presented_remote_aircraft_for_audio();
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(audio[0]->position, (zorv_protocol::FixedVec3{7, 7, 7}));

    // In a replay the focused aircraft is the one left out, not the player's: focusing b2 leaves
    // a1. A focus id without an aircraft record gives null.
    state.replay_focus_aircraft_id = "b2";
    const auto replay_audio = state.presented_replay_remote_aircraft_for_audio();
    ASSERT_EQ(replay_audio.size(), 1u);
    EXPECT_EQ(replay_audio[0]->aircraft_id, "a1");
    ASSERT_NE(state.presented_replay_focus_aircraft(), nullptr);
    EXPECT_EQ(state.presented_replay_focus_aircraft()->position, (zorv_protocol::FixedVec3{7, 7, 7}));
    state.replay_focus_aircraft_id = "gone";
    EXPECT_EQ(state.presented_replay_focus_aircraft(), nullptr);
}

// Walks the label through its precedence. A player id alone is enough to leave joining, and a
// roster entry without an aircraft stays ready. At the last step both flags are set, which shows
// that crashed outranks fatal.
TEST(ClientStateLabels, StateWordFollowsRosterAndStatus) {
    ClientState state = make_state();
    EXPECT_EQ(state.player_state_label(), "joining");
    state.local_player_id = "p1";
    EXPECT_EQ(state.player_state_label(), "ready");
    state.members["p1"] = member("p1", "PILOT");
    EXPECT_EQ(state.player_state_label(), "ready");
    join_and_fly(state);
    EXPECT_EQ(state.player_state_label(), "spawned");
    state.aircraft["a1"].status.fatal = true;
    EXPECT_EQ(state.player_state_label(), "fatal");
    state.aircraft["a1"].status.crashed = true;
    EXPECT_EQ(state.player_state_label(), "crashed");
}

// Four seconds are 240 ticks here, so a crash at 1000 hides the prompt at 1239 and shows it at
// 1240. The crash tick alone is not enough: clearing the crashed flag hides the prompt while that
// tick is still set.
TEST(ClientStateLabels, RespawnPromptFourSecondsAfterTheCrash) {
    ClientState state = make_state();
    join_and_fly(state);
    state.aircraft["a1"].status.crashed = true;
    state.local_crash_tick = 1000;
    state.tick = 1239;
    EXPECT_FALSE(state.respawn_prompt_visible());
    state.tick = 1240;
    EXPECT_TRUE(state.respawn_prompt_visible());
    state.aircraft["a1"].status.crashed = false;
    EXPECT_FALSE(state.respawn_prompt_visible());
}

// Each row makes one change to a state whose prompt is visible. A roster entry that names another
// aircraft hides the prompt, but a missing entry or an entry without an aircraft does not, so the
// prompt can show before the roster has caught up.
TEST(ClientStateLabels, IgnitionPromptNeedsAReadyAircraftOfThePlayer) {
    struct Case {
        const char* name;
        void (*change)(ClientState&);
        bool visible;
    };
    const Case cases[] = {
        {"ready", [](ClientState&) {}, true},
        {"no fuel", [](ClientState& s) { s.aircraft["a1"].fuel_remaining_milli = 0; }, false},
        {"negative fuel", [](ClientState& s) { s.aircraft["a1"].fuel_remaining_milli = -5; }, false},
        {"ignition on", [](ClientState& s) { s.aircraft["a1"].ignition_on = true; }, false},
        {"not spawned", [](ClientState& s) { s.aircraft["a1"].is_spawned = false; }, false},
        {"crashed", [](ClientState& s) { s.aircraft["a1"].status.crashed = true; }, false},
        {"fatal", [](ClientState& s) { s.aircraft["a1"].status.fatal = true; }, false},
        {"flies another", [](ClientState& s) { s.members["p1"].aircraft_id = "z9"; }, false},
        {"no member entry yet", [](ClientState& s) { s.members.clear(); }, true},
        {"member without aircraft", [](ClientState& s) { s.members["p1"].aircraft_id.reset(); }, true},
        {"aircraft gone", [](ClientState& s) { s.aircraft.clear(); }, false},
        {"not armed", [](ClientState& s) { s.ignition_prompt_aircraft_id.reset(); }, false},
    };
    for (const Case& c : cases) {
        ClientState state = make_state();
        join_and_fly(state);
        // Set directly and before the change, so that the row tests visibility alone and the "not
        // armed" row can still clear it.
        state.ignition_prompt_aircraft_id = "a1";
        c.change(state);
        EXPECT_EQ(state.ignition_prompt_visible(), c.visible) << c.name;
    }
}

// An aircraft's side is that of the first member (in id order) that flies
// it, none when that member has no side or no member flies it; the lookup
// the views build once per frame follows the roster when rebuilt.
TEST(ClientStateRoster, AircraftSidesAreThoseOfTheFirstMemberFlyingEach) {
    // The members are added out of order on purpose. For x1 the first in id order is m1, which has
    // no side, so the answer is none and m2's side_b is not used instead.
    ClientState state = make_state();
    state.members["m2"] = member("m2", "B", "x1", "side_b");
    state.members["m1"] = member("m1", "A", "x1");  // first in id order, no side
    state.members["m3"] = member("m3", "C", "x2", "side_a");
    state.members["m4"] = member("m4", "D", "x2", "side_b");
    state.members["m5"] = member("m5", "E", "x0", "side_b");
    state.members["m6"] = member("m6", "F", std::nullopt, "side_a");
    AircraftSides sides;
    using Sides = std::vector<std::pair<const char*, std::optional<std::string>>>;
    const auto sides_of = [&](const Sides& expected) {
        sides.rebuild(state.members);
        Sides got;
        // A null result becomes an empty optional so that both lists compare in one step. The ids
        // are compared as pointers, which works because each one is copied from the expected list.
        for (const auto& [id, side] : expected) {
            const std::string* found = sides.side_of(id);
            got.emplace_back(id, found ? std::optional<std::string>(*found) : std::nullopt);
        }
        EXPECT_EQ(got, expected);
    };
    sides_of({{"x0", "side_b"}, {"x1", std::nullopt}, {"x2", "side_a"}, {"x3", std::nullopt}, {"", std::nullopt}});
    // Removing m3 makes m4 the first member on x2, so its side changes from side_a to side_b;
    // giving m1 a side changes x1 from none to side_a.
    state.members.erase("m3");
    state.members["m1"].side_id = "side_a";
    sides_of({{"x0", "side_b"}, {"x1", "side_a"}, {"x2", "side_b"}, {"x3", std::nullopt}});
}

// Aircraft b counts both as smoking and as crashed, so three records give 3, 2 and 1. The sizes of
// the four lists follow as 4, 1, 3 and 2.
TEST(ClientStateRoster, PressureStatsCountRecordsAndLists) {
    ClientState state = make_state();
    state.aircraft["a"] = aircraft("a");
    state.aircraft["b"] = aircraft("b");
    state.aircraft["b"].status.smoke_present = true;
    state.aircraft["b"].status.crashed = true;
    state.aircraft["c"] = aircraft("c");
    state.aircraft["c"].status.smoke_present = true;
    state.smoke_puffs.resize(4);
    state.crash_plumes.resize(1);
    state.local_projectiles.resize(3);
    state.bomb_impact_decals.resize(2);
    EXPECT_EQ(state.pressure_stats(), (PressureStats{3, 2, 1, 4, 1, 3, 2}));
}

TEST(ClientStateNotice, EveryNoticeIsStampedWithTheTick) {
    ClientState state = make_state();
    // The tick has to be set before the notice, since the stamp is taken from the state when
    // set_notice runs.
    state.tick = 77;
    state.set_notice("x");
    EXPECT_EQ(state.notice, "x");
    EXPECT_EQ(state.notice_tick, 77u);
}

}  // namespace
}  // namespace zorv_client::state
