/*
 * Feeds hand-built updates to `apply_tick` and checks what they leave in the client state: roster,
 * aircraft, feed lines, notice, cues and queued remote events. The expectations pin an order
 * within one update: its world and aircraft list first, then identity, lifecycle and combat
 * signals, then session events, so a later stage sees the removals and renames of an earlier one.
 * Several tests pass a series of updates through one state, so their blocks depend on what earlier
 * blocks left and cannot be reordered. The second argument of `apply_tick` is true for live
 * application and false for the quiet one, which writes no feed lines and queues no cues.
 */
#include <gtest/gtest.h>

#include "tests/zorv_client/state/state_fixtures.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {
namespace {

using namespace zorv_protocol;
using namespace testing;

// The template index picks the kind of identity signal: 0 for a join, 1 for a changed member, 2
// for a leave.
IdentitySignal joined(SessionMemberSnapshot m) { return identity_signal<0>(std::move(m)); }
IdentitySignal left(SessionMemberSnapshot m) { return identity_signal<2>(std::move(m)); }

// The id given here comes back as the key of the feed entry, which is how the tests recognise the
// line.
FeedMessage server_line(std::string id) {
    FeedMessage m;
    m.feed_id = std::move(id);
    m.feed_class = FeedClass::game;
    m.text = "from the server";
    return m;
}

// Two aircraft in flight: the player's a1 and b1 of "p2" (callsign " Bee ").
ClientState two_aircraft_state() {
    // The roster entry of p2 and the record of b1 are separate: the member's binding supplies the
    // pilot's name in feed lines, the record only the aircraft itself.
    ClientState state = make_state();
    join_and_fly(state);
    state.members["p2"] = member("p2", " Bee ", "b1", "side_b");
    state.aircraft["b1"] = aircraft("b1", {3000, 4000, 0});
    // Updates numbered from 101 on are therefore newer than the state.
    state.tick = 100;
    return state;
}

// An update's aircraft list replaces the one held, so a test that wants both aircraft to survive
// must send them again. Both must still be present, since `at` throws for a missing key.
std::vector<AircraftSnapshot> both_aircraft(const ClientState& s) {
    return {s.aircraft.at("a1"), s.aircraft.at("b1")};
}

TEST(TickUpdate, WhatTheUpdateReplaces) {
    ClientState state = two_aircraft_state();
    state.world.world_id = "isles";

    // Events only: the aircraft stay.
    auto events_only = tick_update(101);
    // This one event keeps the update from being entirely empty. Without it the missing aircraft
    // list would mean that no aircraft are left, as at tick 104 below.
    events_only.events.push_back({AssistCreditedEvent{}});
    state.apply_tick(events_only, true);
    EXPECT_EQ(state.aircraft.size(), 2u);

    // A world with terrain values but nothing named counts as empty.
    auto terrain_only = tick_update(102, {aircraft("a1")});
    // Neither value names a world, so the stored one, with its id "isles", is kept rather than
    // overwritten by a blank.
    terrain_only.world.terrain_enabled = true;
    terrain_only.world.terrain_cell_size_mm = 5;
    state.apply_tick(terrain_only, true);
    EXPECT_EQ(state.world.world_id, "isles");
    EXPECT_EQ(state.aircraft.size(), 1u);  // b1 was left out of the list

    // Twice in one list: the later record wins.
    auto twice = tick_update(103, {aircraft("a1", {1, 0, 0}), aircraft("a1", {2, 0, 0})});
    state.apply_tick(twice, true);
    EXPECT_EQ(state.aircraft.at("a1").position.x, 2);
    // The update tick is kept per aircraft and follows the update that carried the record, here
    // 103.
    EXPECT_EQ(state.aircraft_update_ticks.at("a1"), 103u);

    // Entirely empty: the aircraft go.
    const auto report = state.apply_tick(tick_update(104), true);
    // With neither aircraft nor events the update is taken as a full state of no aircraft. The
    // per-aircraft ticks must go too, or they would outlive their records. The empty world still
    // replaces nothing.
    EXPECT_TRUE(state.aircraft.empty());
    EXPECT_TRUE(state.aircraft_update_ticks.empty());
    EXPECT_TRUE(report.full_aircraft_state);
    EXPECT_EQ(state.world.world_id, "isles");

    // An older tick is applied but never moves the tick back.
    state.apply_tick(tick_update(90, {aircraft("z")}), true);
    // Tick 90 is below 104, so the larger value stays, while the aircraft list of the older update
    // still takes effect.
    EXPECT_EQ(state.tick, 104u);
    EXPECT_TRUE(state.aircraft.contains("z"));
}

// Both passes apply the same signals and differ only in whether the update brings a feed line of
// its own.
TEST(TickUpdate, ServerFeedSuppressesTheClientsOwnLinesButNotTheLeave) {
    for (const bool server_feed : {false, true}) {
        ClientState state = two_aircraft_state();
        auto u = tick_update(101, both_aircraft(state));
        if (server_feed) u.signaling.feed.push_back(server_line("srv-1"));
        u.signaling.identity.push_back(joined(member("p3", "Cee", std::nullopt, "side_a")));
        // Identity signals come before lifecycle and combat, so p2 is already off the roster when
        // the lines about b1 are written.
        u.signaling.identity.push_back(left(member("p2", " Bee ")));
        u.signaling.lifecycle.push_back({AircraftCrashedEvent{"b1", std::nullopt, "ground"}});
        u.signaling.combat.push_back({KillConfirmedEvent{"a1", std::nullopt, "b1", std::nullopt}});
        u.events.push_back({SessionResetEvent{"s1", "maintenance"}});
        state.apply_tick(u, true);

        std::vector<std::string> keys;
        for (const auto& e : state.feed.entries()) keys.push_back(e.key);
        if (server_feed) {
            // Keys are built from kind, tick and subject, which makes the same occurrence in the
            // same tick yield the same key. The leave is the one client line that remains beside
            // the server's.
            EXPECT_EQ(keys, (std::vector<std::string>{"srv-1", "member-left:101:p2"}));
        } else {
            EXPECT_EQ(keys, (std::vector<std::string>{"member-joined:101:p3", "member-left:101:p2",
                                                      "lifecycle-crash:101:b1", "combat-kill:101:a1:b1",
                                                      "session-reset:101:maintenance"}));
            // The callsign " Bee " is printed with its blanks, hence the two spaces before "left".
            // The crash and the kill name b1 by its id because its pilot has just left, while a1
            // still resolves to PILOT.
            EXPECT_EQ(feed_texts(state), (std::vector<std::string>{"Cee joined the Allied team", " Bee  left",
                                                                   "b1 crashed", "PILOT downed b1",
                                                                   "session reset: maintenance"}));
        }
        // The notice does not depend on the feed: the reset is applied last and sets it even when
        // its line is suppressed. The reset also leaves the roster alone, so p3 stays.
        EXPECT_EQ(state.notice, "session reset: maintenance");
        EXPECT_FALSE(state.members.contains("p2"));
        EXPECT_TRUE(state.members.contains("p3"));
    }
}

// Both resets produce the key "session-reset:101:again", and the feed holds one entry per key,
// whereas the counter goes up with each event.
TEST(TickUpdate, TwoResetsOfOneTickCountTwiceButShareTheirLine) {
    ClientState state = two_aircraft_state();
    auto u = tick_update(101);
    u.events.push_back({SessionResetEvent{"s1", "again"}});
    u.events.push_back({SessionResetEvent{"s1", "again"}});
    const auto report = state.apply_tick(u, true);
    EXPECT_EQ(state.session_reset_count, 2u);
    EXPECT_EQ(state.feed.entries().size(), 1u);
    // The update has events but no aircraft list, which by itself would keep the aircraft, so it
    // is the reset that clears them.
    EXPECT_TRUE(state.aircraft.empty());
    EXPECT_EQ(report.client_aircraft_state_count, 0u);
}

TEST(TickUpdate, LifecycleNoticesAndThePrompt) {
    ClientState state = two_aircraft_state();
    auto spawn = tick_update(101, both_aircraft(state));
    spawn.signaling.lifecycle.push_back({AircraftSpawnedEvent{"a1", "p1", std::nullopt}});
    // Set beforehand so that the spawn of the player's own aircraft has something to clear.
    state.incoming_damage_feedback = DamageFeedback{};
    state.apply_tick(spawn, true);
    EXPECT_EQ(state.notice, "spawned a1");
    EXPECT_EQ(state.ignition_prompt_aircraft_id, "a1");
    EXPECT_FALSE(state.incoming_damage_feedback);

    auto other_fatality = tick_update(102, both_aircraft(state));
    // The fatality is p2's, not the player's, so the notice from the spawn must survive it.
    other_fatality.signaling.lifecycle.push_back({FatalityRecordedEvent{"p2", std::nullopt, "shot"}});
    state.apply_tick(other_fatality, true);
    EXPECT_EQ(state.notice, "spawned a1");

    auto despawn = tick_update(103, both_aircraft(state));
    // b1 is in this update's own list and is gone afterwards all the same, because lifecycle
    // signals act on the aircraft after the list has been stored.
    despawn.signaling.lifecycle.push_back({AircraftDespawnedEvent{"b1", std::nullopt, "left field"}});
    const auto report = state.apply_tick(despawn, true);
    EXPECT_EQ(state.notice, "ready to respawn after left field");
    EXPECT_FALSE(state.aircraft.contains("b1"));
    EXPECT_EQ(report.client_aircraft_state_count, 0u);  // filled only by the dispatch

    // b1 is left out because the despawn removed it, and `at("b1")` would throw.
    auto own_fatality = tick_update(104, {state.aircraft.at("a1")});
    own_fatality.signaling.lifecycle.push_back({FatalityRecordedEvent{"p1", std::nullopt, "shot"}});
    state.apply_tick(own_fatality, true);
    EXPECT_EQ(state.notice, "fatality: shot");
    EXPECT_FALSE(state.ignition_prompt_aircraft_id);
}

// A crash of the player's own aircraft differs from a remote one: the record stays, and the crash
// tick is remembered to time the respawn prompt.
TEST(TickUpdate, OwnCrashKeepsTheAircraftAndArmsTheRespawnPrompt) {
    ClientState state = two_aircraft_state();
    state.ignition_prompt_aircraft_id = "a1";
    auto crashed = state.aircraft.at("a1");
    crashed.status.crashed = true;
    // The record must carry the crashed flag as well as the signal, since a later record without
    // it ends the crash state, as the last step shows.
    auto u = tick_update(101, {crashed, state.aircraft.at("b1")});
    u.signaling.lifecycle.push_back({AircraftCrashedEvent{"a1", std::nullopt, "terrain"}});
    state.apply_tick(u, true);

    EXPECT_EQ(cue_kinds(state), (std::vector<CombatFeedbackCueKind>{CombatFeedbackCueKind::OwnAircraftCrashed}));
    EXPECT_EQ(state.local_crash_tick, 101u);
    EXPECT_TRUE(state.aircraft.contains("a1"));
    EXPECT_EQ(state.notice, "crashed: a1");
    EXPECT_FALSE(state.ignition_prompt_aircraft_id);
    EXPECT_EQ(state.player_state_label(), "crashed");

    // The prompt appears 240 ticks after the crash at 101: 340 - 101 = 239 is too early, 341 - 101
    // = 240 is enough. Repeated crashed records must not restart the count, so the crash tick
    // stays at 101.
    for (const auto& [t, visible] : {std::pair{340u, false}, std::pair{341u, true}}) {
        state.apply_tick(tick_update(t, {crashed}), true);
        EXPECT_EQ(state.local_crash_tick, 101u);
        EXPECT_EQ(state.respawn_prompt_visible(), visible) << t;
    }
    // A record of a1 that is no longer crashed clears the crash tick.
    state.apply_tick(tick_update(342, {aircraft("a1")}), true);
    EXPECT_FALSE(state.local_crash_tick);
}

// With a presentation config the drawn aircraft lags behind the updates, so removal and cue wait
// in a queue until the crash is presented. Without one both happen at once. The notice is
// immediate either way.
TEST(TickUpdate, RemoteCrashNowOrAtPresentation) {
    for (const bool smoothing : {false, true}) {
        ClientState state = two_aircraft_state();
        if (smoothing) state.remote_presentation_config = RemoteAircraftPresentationConfig{};
        auto u = tick_update(101, both_aircraft(state));
        u.signaling.lifecycle.push_back({AircraftCrashedEvent{"b1", std::nullopt, "terrain"}});
        state.apply_tick(u, true);
        EXPECT_EQ(state.notice, "crashed: b1");
        if (smoothing) {
            EXPECT_TRUE(state.aircraft.contains("b1"));
            EXPECT_TRUE(state.combat_feedback_cues.empty());
            ASSERT_EQ(state.pending_remote_presentation_events.size(), 1u);
            // The queued crash keeps the tick of its update, 101.
            EXPECT_EQ(state.pending_remote_presentation_events[0],
                      (PendingRemotePresentationEvent{PendingRemotePresentationEvent::Crash{"b1", 101}}));
        } else {
            EXPECT_FALSE(state.aircraft.contains("b1"));
            // The cue's 5000 equals the length of b1's position (3000, 4000, 0).
            EXPECT_EQ(state.combat_feedback_cues,
                      (std::vector<CombatFeedbackCue>{{CombatFeedbackCueKind::AircraftCrashed, 5000}}));
        }
    }
}

// Cues and feed lines are the only things held back: damage totals and notices must still be right
// when live application resumes.
TEST(TickUpdate, QuietApplicationQueuesNothingAndPushesNoLines) {
    ClientState state = two_aircraft_state();
    auto u = tick_update(101, both_aircraft(state));
    u.signaling.identity.push_back(left(member("p2", "Bee")));
    u.signaling.lifecycle.push_back({AircraftCrashedEvent{"b1", std::nullopt, "terrain"}});
    u.signaling.combat.push_back({damage("b1", "a1", 10)});
    state.apply_tick(u, false);
    EXPECT_TRUE(state.combat_feedback_cues.empty());
    EXPECT_TRUE(state.feed.entries().empty());
    EXPECT_EQ(state.incoming_damage_feedback->damage_total, 10u);  // the model still follows
    // Combat is handled after the crash, so its notice is the one left standing. It uses aircraft
    // ids, not callsigns.
    EXPECT_EQ(state.notice, "b1 damaged a1");

    // Afterwards the live path works as before.
    auto again = tick_update(102, {state.aircraft.at("a1")});
    again.signaling.combat.push_back({damage("b1", "a1", 1)});
    state.apply_tick(again, true);
    // Exactly one cue, from the live hit: the crash and the damage applied quietly are not
    // delivered late.
    EXPECT_EQ(cue_kinds(state), (std::vector<CombatFeedbackCueKind>{CombatFeedbackCueKind::Hit}));
}

IdentitySignal updated(SessionMemberSnapshot m) { return identity_signal<1>(std::move(m)); }

WorldRuntimeSideSnapshot side(std::string id, std::string name) {
    WorldRuntimeSideSnapshot s;
    s.side_id = std::move(id);
    s.display_name = std::move(name);
    return s;
}

// The join, crash and kill lines name sides and pilots as the world and the
// roster stand when each line is written: after the update's own world and
// roster changes, and after the removals of the same update before it.
TEST(TickUpdate, FeedLinesNameSidesAndPilotsAsTheyAreThen) {
    ClientState state = two_aircraft_state();  // p1 flies a1, p2 (" Bee ") flies b1
    state.world.sides = {side("side_a", "Blue"), side("side_b", "Gold")};
    // Returns only the lines that this update added, by cutting off as many texts as the feed held
    // before. That works only while the feed appends and drops no old entry. The update is taken
    // by value, so the caller's copy stays intact.
    const auto lines_of = [&](SessionReplicatedUpdate u) {
        const std::size_t before = state.feed.entries().size();
        state.apply_tick(std::move(u), true);
        std::vector<std::string> texts = feed_texts(state);
        texts.erase(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(before));
        return texts;
    };

    // A side renamed: by the next update, and by the update's own world.
    auto first = tick_update(101, both_aircraft(state));
    first.signaling.identity.push_back(joined(member("p3", "Cee", std::nullopt, "side_a")));
    EXPECT_EQ(lines_of(first), (std::vector<std::string>{"Cee joined the Blue team"}));
    // Changed directly in the state. The update at 102 brings no world, so "Azure" can only come
    // from a lookup made when the line is written.
    state.world.sides[0].display_name = "Azure";
    auto renamed = tick_update(102, both_aircraft(state));
    renamed.signaling.identity.push_back(joined(member("p4", "Dee", std::nullopt, "side_a")));
    EXPECT_EQ(lines_of(renamed), (std::vector<std::string>{"Dee joined the Azure team"}));
    auto own_world = tick_update(103, both_aircraft(state));
    own_world.world.world_id = "isles";
    // The sides are in reverse order and one name has blanks around it: the lookup goes by side
    // id, not by position, and the name is trimmed, unlike a callsign.
    own_world.world.sides = {side("side_b", "Green"), side("side_a", " Navy ")};
    own_world.signaling.identity.push_back(joined(member("p5", "Eve", std::nullopt, "side_a")));
    own_world.signaling.identity.push_back(joined(member("p6", "Fay", std::nullopt, "side_b")));
    EXPECT_EQ(lines_of(own_world), (std::vector<std::string>{"Eve joined the Navy team", "Fay joined the Green team"}));

    // A member leaving and rejoining in one update, on another aircraft: b1
    // is flown by nobody, c1 by the new callsign.
    auto rejoin = tick_update(104, both_aircraft(state));
    rejoin.signaling.identity.push_back(left(member("p2", " Bee ", "b1")));
    // No side is given, so the line ends after "joined". c1 is not in the aircraft list either:
    // the pilot's name comes from the roster binding alone.
    rejoin.signaling.identity.push_back(joined(member("p2", "Bea", "c1")));
    rejoin.signaling.combat.push_back({KillConfirmedEvent{"c1", std::nullopt, "b1", std::nullopt}});
    EXPECT_EQ(lines_of(rejoin), (std::vector<std::string>{" Bee  left", "Bea joined", "Bea downed b1"}));

    // An aircraft changing pilot: p2 moves to a1, whose first pilot by key
    // is still p1; then b1 gets p3, a blank callsign first (p0) being passed
    // over.
    auto swap = tick_update(105, both_aircraft(state));
    // This also takes p2 off c1, so the second kill names c1 by its id. A changed member writes no
    // feed line.
    swap.signaling.identity.push_back(updated(member("p2", "Bea", "a1")));
    swap.signaling.identity.push_back(updated(member("p3", "Cee", "b1")));
    swap.signaling.identity.push_back(joined(member("p0", "  ", "b1")));
    swap.signaling.combat.push_back({KillConfirmedEvent{"a1", std::nullopt, "b1", std::nullopt}});
    swap.signaling.combat.push_back({KillConfirmedEvent{"c1", std::nullopt, "a1", std::nullopt}});
    // The pilot is the first member in key order with a callsign that is not blank: p1 before p2
    // on a1, and p3 on b1 after p0 is skipped. The join line does print the blank callsign, two
    // spaces and then the separator.
    EXPECT_EQ(lines_of(swap), (std::vector<std::string>{"   joined", "PILOT downed Cee", "c1 downed PILOT"}));

    // A crash takes b1 out with its pilots' bindings: the kill line after it
    // in the same update names b1 by its id, and so does the next update.
    auto crash = tick_update(106, both_aircraft(state));
    crash.signaling.lifecycle.push_back({AircraftCrashedEvent{"b1", std::nullopt, "terrain"}});
    crash.signaling.combat.push_back({KillConfirmedEvent{"a1", std::nullopt, "b1", std::nullopt}});
    // The crash line is written before the bindings are cleared, so it still says Cee, and the
    // kill line after it no longer can.
    EXPECT_EQ(lines_of(crash), (std::vector<std::string>{"Cee crashed", "PILOT downed b1"}));
    EXPECT_FALSE(state.members.at("p0").aircraft_id);
    EXPECT_FALSE(state.members.at("p3").aircraft_id);
    // p2 is bound to a1, so the removal of b1 must not touch it.
    EXPECT_EQ(state.members.at("p2").aircraft_id, "a1");
    auto later = tick_update(107, {state.aircraft.at("a1")});
    // b1 is no longer in the state, yet the crash still gets its line.
    later.signaling.lifecycle.push_back({AircraftCrashedEvent{"b1", std::nullopt, "terrain"}});
    EXPECT_EQ(lines_of(later), (std::vector<std::string>{"b1 crashed"}));

    // A despawn of a1 unbinds both its pilots, and the crash line after it
    // names a1 by its id.
    auto despawn = tick_update(108, {state.aircraft.at("a1")});
    despawn.signaling.lifecycle.push_back({AircraftDespawnedEvent{"a1", std::nullopt, "left"}});
    despawn.signaling.lifecycle.push_back({AircraftCrashedEvent{"a1", std::nullopt, "terrain"}});
    // The despawn itself adds no feed line, so the crash line is the only one.
    EXPECT_EQ(lines_of(despawn), (std::vector<std::string>{"a1 crashed"}));
    EXPECT_FALSE(state.members.at("p1").aircraft_id);
    EXPECT_FALSE(state.members.at("p2").aircraft_id);
}

// A removal traces each binding it clears, in member order, and drops the
// aircraft's queued remote events and tracer spawns: those queued before it,
// not those that the same update queues after it, and nobody else's.
TEST(TickUpdate, RemovalsClearBindingsAndTheEntriesQueuedBeforeThem) {
    CapturedDiagnostics diagnostics;
    // Turns on the attribution trace, whose lines are read back from `diagnostics` at the end of
    // the test.
    diagnostics.environment["ZORV_ATTRIBUTION_TRACE"] = "1";
    ClientState state = make_state(diagnostics);
    join_and_fly(state);
    // p3 is put in before p2 so that the trace order below shows member key order, not order of
    // insertion.
    state.members["p3"] = member("p3", "Cee", "b1");
    state.members["p2"] = member("p2", "Bee", "b1");
    state.aircraft["b1"] = aircraft("b1");
    state.aircraft["c1"] = aircraft("c1");
    // Makes the remote crashes below queue up instead of removing their aircraft at once.
    state.remote_presentation_config = RemoteAircraftPresentationConfig{};
    using Event = PendingRemotePresentationEvent;
    // Entries of b1 and c1 alternate, so a removal has to pick out b1's and keep the others in
    // their order.
    state.pending_remote_presentation_events = {{Event::Crash{"c1", 1}}, {Event::Crash{"b1", 1}},
                                                {Event::Smoke{"c1", 2, 0, 0}}, {Event::Smoke{"b1", 2, 0, 0}}};
    state.pending_remote_projectile_spawns = {{"b1", 1, 1, 0, CombatWeaponKind::primary},
                                              {"c1", 1, 1, 0, CombatWeaponKind::primary}};

    // Lists all three aircraft, so that whatever disappears does so through a lifecycle signal and
    // not by being left out.
    auto u = tick_update(5, {state.aircraft.at("a1"), state.aircraft.at("b1"), state.aircraft.at("c1")});
    u.signaling.lifecycle.push_back({AircraftCrashedEvent{"c1", std::nullopt, "terrain"}});  // deferred
    u.signaling.lifecycle.push_back({AircraftDespawnedEvent{"b1", std::nullopt, "left"}});
    u.signaling.lifecycle.push_back({AircraftCrashedEvent{"b1", std::nullopt, "terrain"}});  // deferred
    // The first despawn drops b1's two old entries, the crash after it queues one for tick 5, and
    // this despawn drops that one again. The last crash queues it anew, so one b1 crash remains
    // instead of two.
    u.signaling.lifecycle.push_back({AircraftDespawnedEvent{"b1", std::nullopt, "again"}});
    u.signaling.lifecycle.push_back({AircraftCrashedEvent{"b1", std::nullopt, "terrain"}});  // deferred
    state.apply_tick(u, true);

    EXPECT_EQ(state.pending_remote_presentation_events,
              (std::deque<Event>{{Event::Crash{"c1", 1}}, {Event::Smoke{"c1", 2, 0, 0}}, {Event::Crash{"c1", 5}},
                                 {Event::Crash{"b1", 5}}}));
    ASSERT_EQ(state.pending_remote_projectile_spawns.size(), 1u);
    EXPECT_EQ(state.pending_remote_projectile_spawns[0].aircraft_id, "c1");
    EXPECT_FALSE(state.aircraft.contains("b1"));
    // c1 has only a deferred crash, which leaves the aircraft in place until it is presented.
    EXPECT_TRUE(state.aircraft.contains("c1"));

    std::vector<std::string> cleared;
    for (const std::string& line : *diagnostics.lines)
        if (line.find("phase=clear_member_aircraft_binding") != std::string::npos) cleared.push_back(line);
    // Two lines although b1 is despawned twice: by the second time no member is bound to it, so
    // there is nothing left to clear or trace.
    EXPECT_EQ(cleared, (std::vector<std::string>{
                           "client_attribution_trace phase=clear_member_aircraft_binding tick=5 player_id=p2 "
                           "callsign=Bee aircraft_id=b1\n",
                           "client_attribution_trace phase=clear_member_aircraft_binding tick=5 player_id=p3 "
                           "callsign=Cee aircraft_id=b1\n"}));
}

}  // namespace
}  // namespace zorv_client::state
