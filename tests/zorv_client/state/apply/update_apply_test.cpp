/*
 * Applies single movement updates and snapshots to a small session model and checks what each
 * leaves in it: aircraft records with their update ticks, roster, notice, queues and the kept copy
 * of the player's own aircraft. A movement update merges into the model entry by entry, guarded by
 * a tick per aircraft, while a snapshot replaces roster and fleet even when its tick is lower. The
 * last two tests call two rules directly: whether a record removes the player's aircraft on
 * purpose, and how long a copy of it outlives its absence. Each test builds its own state, and
 * table-driven ones give every case a fresh state or a copy, so no case sees another's changes.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/zorv_client/state/state_fixtures.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {
namespace {

using namespace zorv_protocol;
using namespace testing;

// ------------------------------------------------------------ movement

TEST(MovementUpdate, EntriesNotNewerThanTheAircraftsTickAreDropped) {
    ClientState state = make_state();
    // The first entry for a1 is accepted and records tick 10 for it, the mark against which the
    // cases below are judged.
    state.apply_movement_update(movement_update(10, {movement("a1", {1, 1, 1})}), true);
    EXPECT_EQ(state.aircraft_update_ticks.at("a1"), 10u);

    struct Case {
        std::uint32_t t;
        bool applied;
    };
    // An equal tick counts as stale just as an older one does: 10 and 9 are dropped and x stays 1,
    // while 11 is applied and x becomes 2.
    for (const Case c : {Case{10, false}, Case{9, false}, Case{11, true}}) {
        ClientState s = state;
        const auto report = s.apply_movement_update(movement_update(c.t, {movement("a1", {2, 2, 2})}), true);
        EXPECT_EQ(report.dropped_stale_samples, c.applied ? 0u : 1u) << c.t;
        EXPECT_EQ(s.aircraft.at("a1").position.x, c.applied ? 2 : 1) << c.t;
        // The model's tick never goes back on a movement update: after the update of tick 9 it is
        // max(10, 9) = 10, although the report still carries the update's own 9.
        EXPECT_EQ(s.tick, std::max(10u, c.t)) << c.t;
        EXPECT_EQ(report.server_tick, c.t);
    }
}

// Staleness is judged by the aircraft's own tick, not the model's. No tick is recorded for b1, so
// its entry of tick 40 goes in although the model is already at 50.
TEST(MovementUpdate, LowerTickKeepsTheTickButAppliesNewerEntries) {
    ClientState state = make_state();
    state.tick = 50;
    state.apply_movement_update(movement_update(40, {movement("b1", {7, 0, 0})}), true);
    EXPECT_EQ(state.tick, 50u);
    EXPECT_EQ(state.aircraft.at("b1").position.x, 7);
    EXPECT_EQ(state.session_id, "s1");
}

// The roster of a case, and the pilot and profile it gives the aircraft.
struct IdentityCase {
    // Stored under their player ids before the update is applied, so two records with one id would
    // leave only the later.
    std::vector<SessionMemberSnapshot> members;
    std::string pilot;
    std::string profile;
};

// A movement entry for an aircraft the model lacks creates a full record. With nobody flying it,
// the pilot falls back to the aircraft's own id and the profile to type_a. A member flying it
// gives the pilot even when the side gives no profile: m1 without a side still becomes the pilot
// with type_a, and m2's side_b is not consulted.
TEST(MovementUpdate, UnknownAircraftTakesItsIdentityFromTheRoster) {
    const IdentityCase cases[] = {
        {{}, "A9", "aircraft/type_a"},
        {{member("m2", "B", "A9", "side_b")}, "m2", "aircraft/type_b"},
        {{member("m1", "A", "A9", "side_c")}, "m1", "aircraft/type_a"},  // no identity from an odd side
        {{member("m1", "A", "A9"), member("m2", "B", "A9", "side_b")}, "m1", "aircraft/type_a"},
    };
    for (const IdentityCase& c : cases) {
        ClientState state = make_state();
        for (const auto& m : c.members) state.members[m.player_id] = m;
        state.apply_movement_update(movement_update(5, {movement("A9")}), true);
        const AircraftSnapshot& a = state.aircraft.at("A9");
        EXPECT_EQ(a.pilot_id, c.pilot);
        EXPECT_EQ(a.aircraft_profile_id, c.profile);
        EXPECT_EQ(a.aircraft_type, AircraftType::launch);
        EXPECT_TRUE(a.is_spawned);
    }
}

// Unlike a new aircraft, a known one has no fallback to apply: if the deciding member gives no
// identity, both stored values stay. In the last case m1 comes first but has no side, so "keep"
// and type_c survive although m2 could have given type_b.
TEST(MovementUpdate, KnownAircraftTakesTheIdentityOfTheFirstMemberFlyingIt) {
    // Among members flying the same aircraft the first in member order
    // decides, whether or not it gives an identity; others' aircraft and
    // members without one do not count.
    const IdentityCase cases[] = {
        {{member("m0", "Z"), member("m1", "A", "b7", "side_a"), member("m2", "B", "a1", "side_b")}, "m2",
         "aircraft/type_b"},
        {{member("m2", "B", "a1", "side_b"), member("m3", "C", "a1", "side_a")}, "m2", "aircraft/type_b"},
        {{member("m1", "A", "a1"), member("m2", "B", "a1", "side_b")}, "keep", "aircraft/type_c"},
    };
    for (const IdentityCase& c : cases) {
        ClientState state = make_state();
        AircraftSnapshot known = aircraft("a1");
        // Neither this pilot nor the type_c profile can come from a roster below, so finding them
        // afterwards proves that the update left them alone.
        known.pilot_id = "keep";
        known.aircraft_profile_id = "aircraft/type_c";
        state.aircraft["a1"] = known;
        for (const auto& m : c.members) state.members[m.player_id] = m;
        state.apply_movement_update(movement_update(5, {movement("a1")}), true);
        const AircraftSnapshot& a = state.aircraft.at("a1");
        EXPECT_EQ(a.pilot_id, c.pilot);
        EXPECT_EQ(a.aircraft_profile_id, c.profile);
    }
}

TEST(MovementUpdate, MovingFieldsReplaceTheStoredOnes) {
    ClientState state = make_state();
    AircraftSnapshot known = aircraft("a1");
    known.pilot_id = "keep";
    // Set beforehand so that its removal can be seen; the entry built below carries no
    // orientation.
    known.orientation = AircraftOrientationBasis{{0, -1'000'000, 0}, {1'000'000, 0, 0}, {0, 0, 1'000'000}};
    state.aircraft["a1"] = known;

    AircraftMovementSnapshot m = movement("a1", {1, 2, 3});
    m.attitude = {4, 5, 6};
    m.angular_velocity = {7, 8, 9};
    m.status = 0b1110'0110;  // crashed, smoke present; bits above 4 carry nothing
    m.controls.throttle = 300;
    m.applied_input_seq = 12;
    state.apply_movement_update(movement_update(3, {m}), true);

    const AircraftSnapshot& a = state.aircraft.at("a1");
    // No roster member flies a1 here, so nothing replaces the stored pilot while the moving fields
    // change around it.
    EXPECT_EQ(a.pilot_id, "keep");
    EXPECT_FALSE(a.orientation);  // an entry without orientation removes it
    EXPECT_EQ(a.position, (FixedVec3{1, 2, 3}));
    EXPECT_EQ(a.attitude, (AttitudeMdeg{4, 5, 6}));
    EXPECT_EQ(a.angular_velocity, (AngularVelocityMdegPerSec{7, 8, 9}));
    // The fields follow the bits from the lowest up: the low five bits 00110 read 0, 1, 1, 0, 0,
    // and the set bits 5 to 7 leave no trace.
    EXPECT_EQ(a.status, (AircraftStatusBits{false, true, true, false, false}));
    EXPECT_EQ(a.controls.throttle, 300);
    EXPECT_EQ(a.applied_input_seq, 12u);
}

// A reset arriving as an event of a movement update clears the aircraft and their ticks together,
// so no old tick remains to make later entries look stale. The members stay, and the reason goes
// into the notice rather than the feed.
TEST(MovementUpdate, SessionResetEmptiesTheAircraftButKeepsTheRoster) {
    ClientState state = make_state();
    join_and_fly(state);
    state.tick = 20;
    state.apply_movement_update(movement_update(21, {}, {{SessionResetEvent{"s1", "restart"}}}), true);
    EXPECT_TRUE(state.aircraft.empty());
    EXPECT_TRUE(state.aircraft_update_ticks.empty());
    EXPECT_EQ(state.members.size(), 1u);
    EXPECT_EQ(state.session_reset_count, 1u);
    EXPECT_EQ(state.notice, "session reset: restart");
    EXPECT_FALSE(state.last_authoritative_local_aircraft);  // a reset is an explicit removal
    // Presence can also rest on the kept copy, as the snapshot test below shows, so both the live
    // record and the copy must be gone for this to be false.
    EXPECT_FALSE(state.has_local_aircraft_for_presence());
    EXPECT_TRUE(state.feed.entries().empty());
}

// Removing an aircraft must also clear what other collections hold under its id, or effects and
// prompts would outlive it. State for b1 is planted in each of them first; the player's a1 and an
// event of c1 show that only the named id is touched.
TEST(MovementUpdate, DespawnDisarmsThePromptAndRemovesTheAircraftEverywhere) {
    ClientState state = make_state();
    join_and_fly(state);
    state.aircraft["b1"] = aircraft("b1");
    state.ignition_prompt_aircraft_id = "b1";
    state.aircraft_trails["b1"] = {{1, 1, 1}};
    state.smoke_emitters["b1"] = 3;
    state.remote_fire_counts["b1"] = {};
    state.pending_remote_presentation_events.push_back({PendingRemotePresentationEvent::Crash{"b1", 3}});
    state.pending_remote_presentation_events.push_back({PendingRemotePresentationEvent::Crash{"c1", 3}});
    // The member flying b1 stays in the roster after the despawn and only loses the aircraft id.
    state.members["p2"] = member("p2", "Two", "b1");
    state.apply_movement_update(movement_update(3, {}, {{AircraftDespawnedEvent{"b1", std::nullopt, "left"}}}), true);
    EXPECT_FALSE(state.aircraft.contains("b1"));
    EXPECT_FALSE(state.ignition_prompt_aircraft_id);
    EXPECT_FALSE(state.members.at("p2").aircraft_id);
    EXPECT_FALSE(state.aircraft_trails.contains("b1"));
    EXPECT_TRUE(state.smoke_emitters.empty());
    EXPECT_TRUE(state.remote_fire_counts.empty());
    ASSERT_EQ(state.pending_remote_presentation_events.size(), 1u);
    EXPECT_EQ(state.pending_remote_presentation_events[0].aircraft_id(), "c1");
    EXPECT_TRUE(state.aircraft.contains("a1"));
}

// ------------------------------------------------------------ snapshot

TEST(Snapshot, LowerTickReplacesTheTickAndTheLocalAircraftIsKeptThirtyTicks) {
    ClientState state = make_state();
    join_and_fly(state);
    // Far above the snapshot's 200: a snapshot sets the model's tick outright, where a movement
    // update would have kept 500.
    state.tick = 500;
    // Feedback, projectiles, puffs and contact keys are filled in so that the checks below can see
    // the snapshot drop them.
    state.incoming_damage_feedback = DamageFeedback{5, 490, 0, DamageFeedbackDirection::Incoming};
    state.local_projectiles.resize(2);
    state.smoke_puffs.resize(1);
    state.structural_contact_keys.insert("aircraft:a:b");

    // The roster still puts p1 in a1 but the fleet holds only b1. The player's aircraft is thus
    // missing without having been explicitly removed, which starts the authority gap at the
    // snapshot's own tick.
    const auto report = state.apply_snapshot(snapshot(200, {member("p1", "PILOT", "a1", "side_a")}, {aircraft("b1")}));
    EXPECT_EQ(state.tick, 200u);
    EXPECT_EQ(state.notice, "authoritative snapshot received");
    EXPECT_EQ(state.notice_tick, 200u);
    EXPECT_TRUE(report.full_aircraft_state);
    EXPECT_FALSE(state.incoming_damage_feedback);
    EXPECT_TRUE(state.local_projectiles.empty());
    EXPECT_TRUE(state.smoke_puffs.empty());
    EXPECT_TRUE(state.structural_contact_keys.empty());
    EXPECT_EQ(state.aircraft_update_ticks.at("b1"), 200u);
    EXPECT_EQ(state.my_aircraft(), nullptr);
    EXPECT_EQ(state.local_authority_gap_started_tick, 200u);

    struct Case {
        std::uint32_t tick;
        bool kept;
    };
    // The gap began at 200, so at 230 it has lasted 30 ticks and the copy is still kept; at 231 it
    // has lasted 31 and the copy goes. The updates name only b1, so a1 stays missing in both.
    for (const Case c : {Case{230, true}, Case{231, false}}) {
        ClientState s = state;
        s.apply_movement_update(movement_update(c.tick, {movement("b1")}), true);
        EXPECT_EQ(s.has_local_aircraft_for_presence(), c.kept) << c.tick;
        EXPECT_EQ(s.last_authoritative_local_aircraft.has_value(), c.kept) << c.tick;
    }
}

// A snapshot's roster replaces the old one and then decides who flies what: the pilot and profile
// stored for x1 come from the member flying it, even over the pilot the aircraft record itself
// carries.
TEST(Snapshot, RosterAndIdentityFromTheSnapshotOnly) {
    ClientState state = make_state();
    state.members["old"] = member("old", "Gone");
    auto first = member("p1", "A", "x1", "side_b");
    auto later = member("p1", "A2", "x1", "side_b");
    auto a = aircraft("x1");
    a.pilot_id = "server";
    a.ground_contact_probe_mask = 3;
    state.apply_snapshot(snapshot(9, {first, later}, {a}));
    // One member is left because "old" is not in the snapshot and its two records share the id p1.
    EXPECT_EQ(state.members.size(), 1u);
    EXPECT_EQ(state.members.at("p1").callsign, "A2");  // the later record wins
    EXPECT_EQ(state.aircraft.at("x1").pilot_id, "p1");
    EXPECT_EQ(state.aircraft.at("x1").aircraft_profile_id, "aircraft/type_b");
    // An aircraft already on the ground makes no contact sound.
    EXPECT_EQ(state.ground_contact_audio.at("x1"), (GroundContactAudioState{true, 3}));
}

// ------------------------------------------------------------ shared rules

TEST(ExplicitRemoval, EventsAndSignalsThatRemoveTheLocalAircraft) {
    // Tells a deliberate removal of the player's aircraft from a mere absence, since only the
    // absence may keep a copy. Despawns and crashes are matched by aircraft id, fatalities and
    // departures by player id. A reset counts even when no own aircraft id is known, whereas a
    // despawn of a1 then does not.
    const std::optional<std::string> own = "a1", player = "p1", none;
    using E = AuthoritativeEvent;
    struct Case {
        const char* name;
        std::vector<E> events;
        SessionSignalUpdate signals;
        std::optional<std::string> aircraft_id;
        // Expected answer when only the events are asked, as for a movement update; the next field
        // is the answer when the lifecycle and identity signals are asked as well, as for a tick
        // update.
        bool events_only;
        bool with_signals;
    };
    SessionSignalUpdate despawn_signal, fatality_signal, left_signal, other_left;
    despawn_signal.lifecycle.push_back({AircraftDespawnedEvent{"a1", std::nullopt, "x"}});
    fatality_signal.lifecycle.push_back({FatalityRecordedEvent{"p1", std::nullopt, "x"}});
    left_signal.identity.push_back(identity_signal<2>(member("p1", "P")));
    other_left.identity.push_back(identity_signal<2>(member("p2", "Q")));
    const Case cases[] = {
        {"nothing", {}, {}, own, false, false},
        {"own despawn", {E{AircraftDespawnedEvent{"a1", std::nullopt, "x"}}}, {}, own, true, true},
        {"other crash", {E{AircraftCrashedEvent{"b1", std::nullopt, "x"}}}, {}, own, false, false},
        {"own crash", {E{AircraftCrashedEvent{"a1", std::nullopt, "x"}}}, {}, own, true, true},
        {"own fatality", {E{FatalityRecordedEvent{"p1", std::nullopt, "x"}}}, {}, own, true, true},
        {"any reset", {E{SessionResetEvent{"s", "r"}}}, {}, none, true, true},
        {"despawn without own id", {E{AircraftDespawnedEvent{"a1", std::nullopt, "x"}}}, {}, none, false, false},
        {"despawn signal", {}, despawn_signal, own, false, true},
        {"fatality signal", {}, fatality_signal, own, false, true},
        {"member left", {}, left_signal, own, false, true},
        {"other member left", {}, other_left, own, false, false},
    };
    // The scans of a movement update ask of its events, those of a tick
    // update of its signals too, a record at a time.
    for (const Case& c : cases) {
        const auto event = [&](const E& e) { return removes_local_aircraft(c.aircraft_id, player, e); };
        const auto lifecycle = [&](const LifecycleSignal& s) { return removes_local_aircraft(c.aircraft_id, player, s); };
        const auto identity = [&](const IdentitySignal& s) { return removes_local_aircraft(player, s); };
        // An empty list answers false, so cases that hold only signals must fail this check and
        // pass the wider one.
        const bool by_events = std::ranges::any_of(c.events, event);
        EXPECT_EQ(by_events, c.events_only) << c.name;
        EXPECT_EQ(by_events || std::ranges::any_of(c.signals.lifecycle, lifecycle) ||
                      std::ranges::any_of(c.signals.identity, identity),
                  c.with_signals)
            << c.name;
    }
}

// Calls the gap rule directly with the player's aircraft absent. In every case the gap tick and
// the copy end up both set or both empty: a copy without a running gap is dropped, and so is a gap
// without a copy.
TEST(AuthorityGap, RulesOfTheKeptCopy) {
    const AircraftSnapshot previous = aircraft("a1", {1, 2, 3});
    struct Case {
        const char* name;
        // Whether the caller hands over the player's aircraft as it was before the frame; if not,
        // the rule gets a null pointer and can only go on with a copy it already holds.
        bool previous_given;
        bool removed;
        std::optional<std::uint32_t> gap_before;
        bool copy_before;
        std::uint32_t tick;
        std::optional<std::uint32_t> gap_after;
        bool copy_after;
    };
    // The limit is 30 ticks inclusive: a gap from 40 still runs at 70 (30 ticks) and ends at 71
    // (31 ticks). A running gap keeps its first tick instead of restarting, and an explicit
    // removal ends it at once, even at 41.
    const Case cases[] = {
        {"gap starts", true, false, std::nullopt, false, 50, 50, true},
        {"gap runs on", true, false, 40, true, 70, 40, true},
        {"gap too old", true, false, 40, true, 71, std::nullopt, false},
        {"removed", true, true, 40, true, 41, std::nullopt, false},
        {"no previous, no gap", false, false, std::nullopt, true, 41, std::nullopt, false},
        {"no previous, gap runs", false, false, 40, true, 60, 40, true},
        {"no previous, no copy", false, false, 40, false, 60, std::nullopt, false},
    };
    for (const Case& c : cases) {
        ClientState state = make_state();
        join_and_fly(state);
        // The player stays joined but the aircraft is taken out of the model, which is the
        // condition for a gap.
        state.aircraft.clear();
        state.tick = c.tick;
        state.local_authority_gap_started_tick = c.gap_before;
        if (c.copy_before) state.last_authoritative_local_aircraft = aircraft("a1");
        state.refresh_local_aircraft_authority_gap(c.previous_given ? &previous : nullptr, c.removed);
        EXPECT_EQ(state.local_authority_gap_started_tick, c.gap_after) << c.name;
        EXPECT_EQ(state.last_authoritative_local_aircraft.has_value(), c.copy_after) << c.name;
    }

    // With the aircraft present the copy follows it and no gap runs.
    ClientState state = make_state();
    join_and_fly(state);
    state.local_authority_gap_started_tick = 3;
    // The removed flag is passed as true on purpose: an aircraft that is present outweighs it,
    // ends the gap begun at 3 and refreshes the copy from the model's own record.
    state.refresh_local_aircraft_authority_gap(&previous, true);
    EXPECT_FALSE(state.local_authority_gap_started_tick);
    EXPECT_EQ(state.last_authoritative_local_aircraft, state.aircraft.at("a1"));
}

}  // namespace
}  // namespace zorv_client::state
