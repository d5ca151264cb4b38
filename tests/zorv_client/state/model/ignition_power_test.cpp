/*
 * Checks two pieces of remembered state: which aircraft the ignition prompt is armed for, and when
 * the cockpit of the player's aircraft gained or lost power. Both change only when their arm, sync
 * or refresh method is called, so the tests alter an aircraft or the tick first and then make the
 * call. The power state also has to survive a gap in the server's records by reading the kept copy
 * of the aircraft.
 */
#include <gtest/gtest.h>

#include "tests/zorv_client/state/state_fixtures.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {
namespace {

using testing::aircraft;
using testing::join_and_fly;
using testing::make_state;

// A refused aircraft has two outcomes. If the prompt is armed for another aircraft it stays there,
// as with A while B has no fuel; if it is armed for the refused one it is dropped, as with B once
// its ignition is on.
TEST(IgnitionPrompt, ArmingMovesOnlyToAReadyAircraft) {
    ClientState state = make_state();
    state.aircraft["A"] = aircraft("A");
    state.aircraft["B"] = aircraft("B");
    state.aircraft["B"].fuel_remaining_milli = 0;

    state.arm_ignition_prompt_for_aircraft("A");
    EXPECT_EQ(state.ignition_prompt_aircraft_id, "A");
    state.arm_ignition_prompt_for_aircraft("B");  // not ready: the prompt stays on A
    EXPECT_EQ(state.ignition_prompt_aircraft_id, "A");
    state.aircraft["B"].fuel_remaining_milli = 5;
    state.arm_ignition_prompt_for_aircraft("B");
    EXPECT_EQ(state.ignition_prompt_aircraft_id, "B");
    state.aircraft["B"].ignition_on = true;
    state.arm_ignition_prompt_for_aircraft("B");  // not ready any more: dropped
    EXPECT_FALSE(state.ignition_prompt_aircraft_id);
    state.arm_ignition_prompt_for_aircraft("missing");
    EXPECT_FALSE(state.ignition_prompt_aircraft_id);
}

// Without a local player there is nobody to check ownership against, so that row keeps the prompt.
// A binding to another aircraft drops it even though a1 itself is still ready.
TEST(IgnitionPrompt, SyncDropsItOnceTheAircraftIsNoLongerReadyOrOwned) {
    struct Case {
        const char* name;
        void (*change)(ClientState&);
        bool kept;
    };
    const Case cases[] = {
        {"unchanged", [](ClientState&) {}, true},
        {"ignition on", [](ClientState& s) { s.aircraft["a1"].ignition_on = true; }, false},
        {"despawned", [](ClientState& s) { s.aircraft.clear(); }, false},
        {"another aircraft", [](ClientState& s) { s.members["p1"].aircraft_id = "a2"; }, false},
        {"no local player", [](ClientState& s) { s.local_player_id.reset(); }, true},
    };
    for (const Case& c : cases) {
        ClientState state = make_state();
        join_and_fly(state);
        state.ignition_prompt_aircraft_id = "a1";
        c.change(state);
        state.sync_ignition_prompt_aircraft();
        EXPECT_EQ(state.ignition_prompt_aircraft_id.has_value(), c.kept) << c.name;
    }
}

TEST(CockpitPower, OnOffAndOnAgain) {
    ClientState state = make_state();
    join_and_fly(state);
    // This reference is used to the end of the test, so do not add or remove aircraft below unless
    // the map keeps references stable.
    auto& a1 = state.aircraft["a1"];

    state.tick = 10;
    state.refresh_cockpit_power_state();
    EXPECT_FALSE(state.cockpit_power_aircraft_id);  // ignition off, never powered

    a1.ignition_on = true;
    state.refresh_cockpit_power_state();
    EXPECT_EQ(state.cockpit_power_aircraft_id, "a1");
    EXPECT_EQ(state.cockpit_power_on_tick, 10u);
    // A refresh with the ignition still on must not move the start: it stays at 10, the tick at
    // which power was first seen.
    state.tick = 11;
    state.refresh_cockpit_power_state();
    EXPECT_EQ(state.cockpit_power_on_tick, 10u);

    // Switching off keeps the aircraft id and the start tick and adds an off tick. The second
    // refresh at 21 leaves that at 20, so it marks the change and not the latest call.
    a1.ignition_on = false;
    state.tick = 20;
    state.refresh_cockpit_power_state();
    state.tick = 21;
    state.refresh_cockpit_power_state();
    EXPECT_EQ(state.cockpit_power_aircraft_id, "a1");
    EXPECT_EQ(state.cockpit_power_on_tick, 10u);
    EXPECT_EQ(state.cockpit_power_off_tick, 20u);

    // Power coming back starts a new period: the start moves from 10 to 30 and the off tick is
    // cleared.
    a1.ignition_on = true;
    state.tick = 30;
    state.refresh_cockpit_power_state();
    EXPECT_EQ(state.cockpit_power_on_tick, 30u);
    EXPECT_FALSE(state.cockpit_power_off_tick);

    // The ignition is still on here, so it is the lost spawn that clears the record.
    a1.is_spawned = false;
    state.refresh_cockpit_power_state();
    EXPECT_FALSE(state.cockpit_power_aircraft_id);
    EXPECT_FALSE(state.cockpit_power_on_tick);
}

TEST(CockpitPower, FollowsTheKeptCopyThroughTheGap) {
    ClientState state = make_state();
    join_and_fly(state);
    state.aircraft["a1"].ignition_on = true;
    state.tick = 100;
    state.refresh_cockpit_power_state();

    // The copy has to be taken before the map is cleared; afterwards the lookup would insert a
    // default aircraft.
    state.last_authoritative_local_aircraft = state.aircraft["a1"];
    state.local_authority_gap_started_tick = 100;
    state.aircraft.clear();
    // Tick 130 is the last that the copy serves, 30 after the gap began. The start still being 100
    // shows that power carried on and did not restart; at 131 the copy lapses and the record is
    // cleared.
    state.tick = 130;
    state.refresh_cockpit_power_state();
    EXPECT_EQ(state.cockpit_power_on_tick, 100u);
    state.tick = 131;
    state.refresh_cockpit_power_state();
    EXPECT_FALSE(state.cockpit_power_aircraft_id);
}

}  // namespace
}  // namespace zorv_client::state
