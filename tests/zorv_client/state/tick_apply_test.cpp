/*
 * Drives ClientState::apply_tick with hand-built tick updates and checks what the state holds
 * afterwards: aircraft map, roster, notice, feed lines, cues and prompts. A test starts from a
 * state at tick 100 with two aircraft, fills in an update from 101 on, applies it and reads the
 * public fields. An update's aircraft list replaces the map, so an update that should keep both
 * aircraft has to carry both records. Steps within a test build on one another, since the same
 * state runs through them. The second argument of apply_tick separates a live application (true)
 * from a quiet one (false).
 */
#include <gtest/gtest.h>

#include "state_fixtures.hpp"
#include "zorv_client/state/client_state.hpp"

namespace zorv_client::state {
namespace {

using namespace zorv_protocol;
using namespace testing;

IdentitySignal joined(SessionMemberSnapshot m) { return identity_signal<0>(std::move(m)); }
IdentitySignal left(SessionMemberSnapshot m) { return identity_signal<2>(std::move(m)); }

FeedMessage server_line(std::string id) {
    FeedMessage m;
    m.feed_id = std::move(id);
    m.feed_class = FeedClass::game;
    m.text = "from the server";
    return m;
}

// Two aircraft in flight: the player's a1 and b1 of "p2" (callsign " Bee ").
ClientState two_aircraft_state() {
    // The aircraft b1 stands at (3000, 4000, 0) and a1 at the origin, so their distance is a round
    // 5000 mm, which the crash cue test expects as its value. The blanks around "Bee" are
    // deliberate: they show whether feed lines keep a callsign as it came.
    ClientState state = make_state();
    join_and_fly(state);
    state.members["p2"] = member("p2", " Bee ", "b1", "side_b");
    state.aircraft["b1"] = aircraft("b1", {3000, 4000, 0});
    state.tick = 100;
    return state;
}

// Copies the current records, so positions and status flags carry over into the next update. It
// uses at(), which throws once either aircraft has left the map; tests that have lost b1 list a1
// alone instead.
std::vector<AircraftSnapshot> both_aircraft(const ClientState& s) {
    return {s.aircraft.at("a1"), s.aircraft.at("b1")};
}

TEST(TickUpdate, WhatTheUpdateReplaces) {
    ClientState state = two_aircraft_state();
    state.world.world_id = "isles";

    // Events only: the aircraft stay.
    auto events_only = tick_update(101);
    // One event is enough to make the update non-empty, and then its empty aircraft list means "no
    // aircraft data" rather than "no aircraft". The update for tick 104 below has nothing at all
    // in it and does clear the map.
    events_only.events.push_back({AssistCreditedEvent{}});
    state.apply_tick(events_only, true);
    EXPECT_EQ(state.aircraft.size(), 2u);

    // A world with terrain values but nothing named counts as empty.
    auto terrain_only = tick_update(102, {aircraft("a1")});
    terrain_only.world.terrain_enabled = true;
    terrain_only.world.terrain_cell_size_mm = 5;
    state.apply_tick(terrain_only, true);
    EXPECT_EQ(state.world.world_id, "isles");
    EXPECT_EQ(state.aircraft.size(), 1u);  // b1 was left out of the list

    // Twice in one list: the later record wins.
    auto twice = tick_update(103, {aircraft("a1", {1, 0, 0}), aircraft("a1", {2, 0, 0})});
    state.apply_tick(twice, true);
    EXPECT_EQ(state.aircraft.at("a1").position.x, 2);
    EXPECT_EQ(state.aircraft_update_ticks.at("a1"), 103u);

    // Entirely empty: the aircraft go.
    const auto report = state.apply_tick(tick_update(104), true);
    EXPECT_TRUE(state.aircraft.empty());
    EXPECT_TRUE(state.aircraft_update_ticks.empty());
    EXPECT_TRUE(report.full_aircraft_state);
    EXPECT_EQ(state.world.world_id, "isles");

    // An older tick is applied but never moves the tick back.
    state.apply_tick(tick_update(90, {aircraft("z")}), true);
    // Tick 90 is behind 104, yet its list still replaces the map and brings in "z"; just the
    // stored tick holds at the higher value.
    EXPECT_EQ(state.tick, 104u);
    EXPECT_TRUE(state.aircraft.contains("z"));
}

TEST(TickUpdate, ServerFeedSuppressesTheClientsOwnLinesButNotTheLeave) {
    // Both passes apply the same signals; the sole difference is one feed line sent by the server.
    // Whatever differs in the feed is therefore due to that line.
    for (const bool server_feed : {false, true}) {
        ClientState state = two_aircraft_state();
        auto u = tick_update(101, both_aircraft(state));
        if (server_feed) u.signaling.feed.push_back(server_line("srv-1"));
        u.signaling.identity.push_back(joined(member("p3", "Cee", std::nullopt, "side_a")));
        u.signaling.identity.push_back(left(member("p2", " Bee ")));
        u.signaling.lifecycle.push_back({AircraftCrashedEvent{"b1", std::nullopt, "ground"}});
        u.signaling.combat.push_back({KillConfirmedEvent{"a1", std::nullopt, "b1", std::nullopt}});
        u.events.push_back({SessionResetEvent{"s1", "maintenance"}});
        state.apply_tick(u, true);

        std::vector<std::string> keys;
        for (const auto& e : state.feed.entries) keys.push_back(e.key);
        if (server_feed) {
            // With a server line in the update, the client's own lines for the join, crash, kill
            // and reset are dropped. The leave line is still added, after the server's.
            EXPECT_EQ(keys, (std::vector<std::string>{"srv-1", "member-left:101:p2"}));
        } else {
            // The keys show the order of application: identity, lifecycle, combat, then events.
            // They are built from the tick and the ids, which makes them repeatable for the same
            // update.
            EXPECT_EQ(keys, (std::vector<std::string>{"member-joined:101:p3", "member-left:101:p2",
                                                      "lifecycle-crash:101:b1", "combat-kill:101:a1:b1",
                                                      "session-reset:101:maintenance"}));
            // The leave is applied before the crash and the kill, so p2 is gone by then and b1
            // appears under its aircraft id, while a1 still resolves to PILOT. The double blank in
            // " Bee  left" is the callsign's own trailing blank plus the separator.
            EXPECT_EQ(feed_texts(state), (std::vector<std::string>{"Cee joined the Allied team", " Bee  left",
                                                                   "b1 crashed", "PILOT downed b1",
                                                                   "session reset: maintenance"}));
        }
        // The notice and the roster follow the signals in both passes; a server feed affects feed
        // lines and nothing else checked here.
        EXPECT_EQ(state.notice, "session reset: maintenance");
        EXPECT_FALSE(state.members.contains("p2"));
        EXPECT_TRUE(state.members.contains("p3"));
    }
}

// Both resets produce the key for tick 101 and reason "again", so the feed holds one entry while
// the counter reaches 2. The update carries events and no aircraft list, which by itself would
// keep the aircraft; it is the reset that empties the map.
TEST(TickUpdate, TwoResetsOfOneTickCountTwiceButShareTheirLine) {
    ClientState state = two_aircraft_state();
    auto u = tick_update(101);
    u.events.push_back({SessionResetEvent{"s1", "again"}});
    u.events.push_back({SessionResetEvent{"s1", "again"}});
    const auto report = state.apply_tick(u, true);
    EXPECT_EQ(state.session_reset_count, 2u);
    EXPECT_EQ(state.feed.entries.size(), 1u);
    EXPECT_TRUE(state.aircraft.empty());
    EXPECT_EQ(report.client_aircraft_state_count, 0u);
}

TEST(TickUpdate, LifecycleNoticesAndThePrompt) {
    ClientState state = two_aircraft_state();
    auto spawn = tick_update(101, both_aircraft(state));
    spawn.signaling.lifecycle.push_back({AircraftSpawnedEvent{"a1", "p1", std::nullopt}});
    // A readout is planted first so that the spawn of the player's own aircraft can be seen to
    // clear it.
    state.incoming_damage_feedback = DamageFeedback{};
    state.apply_tick(spawn, true);
    EXPECT_EQ(state.notice, "spawned a1");
    EXPECT_EQ(state.ignition_prompt_aircraft_id, "a1");
    EXPECT_FALSE(state.incoming_damage_feedback);

    auto other_fatality = tick_update(102, both_aircraft(state));
    other_fatality.signaling.lifecycle.push_back({FatalityRecordedEvent{"p2", std::nullopt, "shot"}});
    state.apply_tick(other_fatality, true);
    // A fatality of another player leaves the notice from tick 101 standing; the one for p1 at
    // tick 104 replaces it and takes the ignition prompt away.
    EXPECT_EQ(state.notice, "spawned a1");

    auto despawn = tick_update(103, both_aircraft(state));
    despawn.signaling.lifecycle.push_back({AircraftDespawnedEvent{"b1", std::nullopt, "left field"}});
    const auto report = state.apply_tick(despawn, true);
    EXPECT_EQ(state.notice, "ready to respawn after left field");
    // The update's own list still contains b1, so the despawn must take effect after the list has
    // been stored, or b1 would come back.
    EXPECT_FALSE(state.aircraft.contains("b1"));
    EXPECT_EQ(report.client_aircraft_state_count, 0u);  // filled only by the dispatch

    auto own_fatality = tick_update(104, {state.aircraft.at("a1")});
    own_fatality.signaling.lifecycle.push_back({FatalityRecordedEvent{"p1", std::nullopt, "shot"}});
    state.apply_tick(own_fatality, true);
    EXPECT_EQ(state.notice, "fatality: shot");
    EXPECT_FALSE(state.ignition_prompt_aircraft_id);
}

TEST(TickUpdate, OwnCrashKeepsTheAircraftAndArmsTheRespawnPrompt) {
    ClientState state = two_aircraft_state();
    state.ignition_prompt_aircraft_id = "a1";
    auto crashed = state.aircraft.at("a1");
    crashed.status.crashed = true;
    auto u = tick_update(101, {crashed, state.aircraft.at("b1")});
    u.signaling.lifecycle.push_back({AircraftCrashedEvent{"a1", std::nullopt, "terrain"}});
    state.apply_tick(u, true);

    EXPECT_EQ(cue_kinds(state), (std::vector<CombatFeedbackCueKind>{CombatFeedbackCueKind::OwnAircraftCrashed}));
    EXPECT_EQ(state.local_crash_tick, 101u);
    EXPECT_TRUE(state.aircraft.contains("a1"));
    EXPECT_EQ(state.notice, "crashed: a1");
    EXPECT_FALSE(state.ignition_prompt_aircraft_id);
    EXPECT_EQ(state.player_state_label(), "crashed");

    // The prompt becomes visible 240 ticks after the crash: 340 - 101 = 239 is too early, 341 -
    // 101 = 240 is enough. Repeating the crashed record must not restart the count, hence the
    // crash tick stays 101.
    for (const auto& [t, visible] : {std::pair{340u, false}, std::pair{341u, true}}) {
        state.apply_tick(tick_update(t, {crashed}), true);
        EXPECT_EQ(state.local_crash_tick, 101u);
        EXPECT_EQ(state.respawn_prompt_visible(), visible) << t;
    }
    // An intact record for the same aircraft ends the crashed state, and the remembered crash tick
    // goes with it.
    state.apply_tick(tick_update(342, {aircraft("a1")}), true);
    EXPECT_FALSE(state.local_crash_tick);
}

TEST(TickUpdate, RemoteCrashNowOrAtPresentation) {
    for (const bool smoothing : {false, true}) {
        ClientState state = two_aircraft_state();
        if (smoothing) state.remote_presentation_config = RemoteAircraftPresentationConfig{};
        auto u = tick_update(101, both_aircraft(state));
        u.signaling.lifecycle.push_back({AircraftCrashedEvent{"b1", std::nullopt, "terrain"}});
        state.apply_tick(u, true);
        EXPECT_EQ(state.notice, "crashed: b1");
        if (smoothing) {
            // With remote presentation configured, the crash is put off: the aircraft stays in the
            // map, no cue sounds, and an entry with the crash's tick waits in the queue. The
            // notice is not put off and reads the same in both passes.
            EXPECT_TRUE(state.aircraft.contains("b1"));
            EXPECT_TRUE(state.combat_feedback_cues.empty());
            ASSERT_EQ(state.pending_remote_presentation_events.size(), 1u);
            EXPECT_EQ(state.pending_remote_presentation_events[0],
                      (PendingRemotePresentationEvent{PendingRemotePresentationEvent::Crash{"b1", 101}}));
        } else {
            EXPECT_FALSE(state.aircraft.contains("b1"));
            EXPECT_EQ(state.combat_feedback_cues,
                      (std::vector<CombatFeedbackCue>{{CombatFeedbackCueKind::AircraftCrashed, 5000}}));
        }
    }
}

TEST(TickUpdate, QuietApplicationQueuesNothingAndPushesNoLines) {
    ClientState state = two_aircraft_state();
    auto u = tick_update(101, both_aircraft(state));
    u.signaling.identity.push_back(left(member("p2", "Bee")));
    u.signaling.lifecycle.push_back({AircraftCrashedEvent{"b1", std::nullopt, "terrain"}});
    u.signaling.combat.push_back({damage("b1", "a1", 10)});
    // The false argument makes the application quiet. The leave, crash and hit would each give a
    // feed line or a cue when live, so empty lists prove the suppression, while the readout and
    // the notice show that the state itself was updated.
    state.apply_tick(u, false);
    EXPECT_TRUE(state.combat_feedback_cues.empty());
    EXPECT_TRUE(state.feed.entries.empty());
    EXPECT_EQ(state.incoming_damage_feedback->damage_total, 10u);  // the model still follows
    EXPECT_EQ(state.notice, "b1 damaged a1");

    // Afterwards the live path works as before.
    auto again = tick_update(102, {state.aircraft.at("a1")});
    again.signaling.combat.push_back({damage("b1", "a1", 1)});
    state.apply_tick(again, true);
    EXPECT_EQ(cue_kinds(state), (std::vector<CombatFeedbackCueKind>{CombatFeedbackCueKind::Hit}));
}

}  // namespace
}  // namespace zorv_client::state
