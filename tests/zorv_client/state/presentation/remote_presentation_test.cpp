// The remote aircraft as drawn each frame: the presented map, the trails,
// and the deferred remote events fired when the presentation reaches them.
#include <gtest/gtest.h>

#include "tests/zorv_client/state/state_fixtures.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {
namespace {

using namespace std::chrono_literals;
using testing::join_and_fly;
using testing::make_state;
using zorv_protocol::AircraftSnapshot;
using zorv_protocol::FixedVec3;
using Event = PendingRemotePresentationEvent;

// The player flies "a1"; "r1" and "r2" are remote. Every call of `advance`
// adds one server tick in which r1 moves 1 m along x.
struct World {
    ClientState state = make_state();
    // Handed to the state again on every frame, so a test can change it after construction and the
    // next frame uses the new value.
    RemoteAircraftPresentationConfig config;

    World() {
        join_and_fly(state, "a1");
        // With the player at the origin, the distance carried by a cue is simply the length of the
        // event's position.
        state.aircraft["a1"].position = {0, 0, 0};
        state.set_remote_aircraft_presentation_config(config);
    }
    // Does nothing if the state is already at or past to_tick. Both remote aircraft are written
    // anew on each tick, so one removed by a crash comes back with the next advance; tests check a
    // removal before advancing again.
    void advance(std::uint32_t to_tick) {
        while (state.tick < to_tick) {
            ++state.tick;
            AircraftSnapshot r1 = testing::aircraft("r1", {static_cast<std::int32_t>(state.tick) * 1'000, 0, 0});
            // 60,000 mm/s over a sixtieth of a second is the 1,000 mm that r1 moves per tick, so
            // velocity and positions agree and the drawn position falls on whole metres.
            r1.linear_velocity = {60'000, 0, 0};
            state.aircraft["r1"] = r1;
            state.aircraft["r2"] = testing::aircraft("r2", {0, 5'000, 0});
            // Runs after the map is updated, so the history receives this tick's positions. The
            // second argument names the player's own aircraft, which is not drawn from this
            // history.
            state.presentation.observe_authoritative_aircraft(state.tick, std::string("a1"), state.aircraft);
        }
    }
    // The default step is about one sixtieth of a second, one server tick. The result is the trace
    // report, empty when there is none to hand over.
    std::optional<presentation::RemotePresentationTraceReport> frame(Duration dt = 16'666'666ns) {
        return state.update_remote_visual_aircraft_for_render(dt, config);
    }
};

TEST(RemotePresentation, PresentsRemoteAircraftBehindTheNewestTick) {
    World w;
    w.advance(20);
    w.frame();
    // The player's own aircraft stays out of the presented map, although it is in state.aircraft.
    EXPECT_FALSE(w.state.remote_presented_aircraft.contains("a1"));
    ASSERT_TRUE(w.state.remote_presented_aircraft.contains("r1"));
    EXPECT_EQ(w.state.remote_presented_aircraft["r1"].position.x, 15'000);  // 5 ticks behind
    // Given the authoritative record at 20,000, the look-up answers with the drawn one at 15,000.
    EXPECT_EQ(w.state.presented_aircraft(w.state.aircraft["r1"]).position.x, 15'000);
    // The config is held in two places, the state and its presentation, and a frame must leave
    // both equal to the one passed in.
    EXPECT_EQ(w.state.remote_presentation_config, w.config);
    EXPECT_EQ(w.state.presentation.config, w.config);
}

TEST(RemotePresentation, Trails) {
    World w;
    w.advance(10);
    for (int frame = 0; frame < 30; ++frame) {
        // Advancing one tick per frame keeps r1 moving, so each frame has a new position to offer
        // to the trail.
        w.advance(w.state.tick + 1);
        w.frame();
    }
    // Thirty frames of movement leave 18 points, so the trail does not grow with the number of
    // frames.
    EXPECT_EQ(w.state.presented_trails["r1"].size(), 18u);
    // The trail ends at the drawn position, not the authoritative one, which is five ticks further
    // on.
    EXPECT_EQ(w.state.presented_trails["r1"].back(), w.state.remote_presented_aircraft["r1"].position);
    EXPECT_EQ(w.state.presented_trails["r2"], (std::vector<FixedVec3>{{0, 5'000, 0}}));  // still: one point
    // An aircraft no longer presented loses its trail in the same frame.
    w.state.presentation.remove_aircraft_history("r1");
    // No advance before this frame, as it would record r1 again. The aircraft is still in
    // state.aircraft, so the trail follows what is presented and not what exists.
    w.frame();
    EXPECT_FALSE(w.state.presented_trails.contains("r1"));
}

// An event waits until the presented tick reaches its own. With 83 ms the presentation is 5 ticks
// behind, so a crash at tick 100 fires when the newest tick is 105; with no delay it fires in the
// first frame, at 100.
TEST(RemotePresentation, ACrashFiresWhenThePresentationReachesIt) {
    const struct {
        std::uint32_t delay_ms;
        std::uint32_t fires_at_tick;
    } cases[] = {{83, 105}, {0, 100}};
    for (const auto& c : cases) {
        World w;
        w.config.delay_ms = c.delay_ms;
        w.advance(100);
        w.state.pending_remote_presentation_events.push_back({Event::Crash{"r1", 100}});
        std::uint32_t fired = 0;
        // The frame is drawn before advancing so that tick 100 itself is tried. The limit of 120
        // ends the loop if the event never fires, leaving fired at 0 and failing the check below.
        while (fired == 0 && w.state.tick < 120) {
            w.frame();
            // An empty queue is the sign that the event has fired. The world is not advanced
            // afterwards, which would put r1 back and hide its removal.
            if (w.state.pending_remote_presentation_events.empty()) fired = w.state.tick;
            else w.advance(w.state.tick + 1);
        }
        EXPECT_EQ(fired, c.fires_at_tick) << c.delay_ms;
        ASSERT_EQ(w.state.combat_feedback_cues.size(), 1u);
        EXPECT_EQ(w.state.combat_feedback_cues[0].kind, CombatFeedbackCueKind::AircraftCrashed);
        // The value is the distance in millimetres from the player at the origin to (100,000, 0,
        // 0).
        EXPECT_EQ(w.state.combat_feedback_cues[0].value, 100'000u);  // where r1 was drawn at tick 100
        EXPECT_FALSE(w.state.aircraft.contains("r1"));               // removed with its history
        EXPECT_FALSE(w.state.presentation.histories.contains("r1"));
    }
}

// At tick 100 the presentation stands at 95. The events at 90 and 91 fire, the one at 99 does not,
// and the last one at 90 must wait behind it even though it is due: the queue is not searched past
// its front.
TEST(RemotePresentation, EventsFireInQueueOrderAndWaitForTheFront) {
    World w;
    w.advance(100);
    w.state.pending_remote_presentation_events.push_back({Event::Crash{"a1", 90}});  // the player's own aircraft
    w.state.pending_remote_presentation_events.push_back({Event::Crash{"ghost", 91}});
    w.state.pending_remote_presentation_events.push_back({Event::Crash{"r2", 99}});
    w.state.pending_remote_presentation_events.push_back({Event::Crash{"r1", 90}});  // held back by the front
    w.frame();
    EXPECT_EQ(w.state.pending_remote_presentation_events.size(), 2u);
    // Own crash: a cue, but the aircraft stays; the unknown aircraft does nothing.
    ASSERT_EQ(w.state.combat_feedback_cues.size(), 1u);
    EXPECT_EQ(w.state.combat_feedback_cues[0].value, 0u);
    EXPECT_TRUE(w.state.aircraft.contains("a1"));
    // Brings the presentation to 99, exactly the tick of the event in front; once that fires, r1's
    // overdue crash follows in the same frame.
    w.advance(104);
    w.frame();
    EXPECT_TRUE(w.state.pending_remote_presentation_events.empty());
    // advance has just written both aircraft again, so their absence is the work of this last
    // frame.
    EXPECT_FALSE(w.state.aircraft.contains("r1"));
    EXPECT_FALSE(w.state.aircraft.contains("r2"));
}

// A crash fired takes the aircraft's events and spawns still waiting with
// it, and leaves the others in their order.
TEST(RemotePresentation, AFiredCrashDropsTheAircraftsWaitingEntries) {
    World w;
    w.advance(100);
    // Gives r1 a pilot, to show that a crash also clears the member's link to the aircraft.
    w.state.members["p2"] = testing::member("p2", "Two", "r1");
    // Both crashes are due at presented tick 95 while the smoke at 120 and 121 is not, so any
    // smoke entry missing afterwards was dropped with its aircraft and did not fire.
    w.state.pending_remote_presentation_events = {{Event::Crash{"r1", 90}}, {Event::Crash{"r2", 90}},
                                                  {Event::Smoke{"r2", 120, 0, 0}}, {Event::Smoke{"r1", 120, 0, 0}},
                                                  {Event::Smoke{"a1", 121, 0, 0}}};
    w.state.pending_remote_projectile_spawns = {{"r1", 120, 1, 0, zorv_protocol::CombatWeaponKind::primary},
                                                {"a1", 120, 1, 0, zorv_protocol::CombatWeaponKind::primary}};
    w.frame();
    EXPECT_FALSE(w.state.aircraft.contains("r1"));
    EXPECT_FALSE(w.state.aircraft.contains("r2"));
    // The member stays in the map; at() would throw if the crash had removed it.
    EXPECT_FALSE(w.state.members.at("p2").aircraft_id);
    EXPECT_EQ(w.state.pending_remote_presentation_events, (std::deque<Event>{{Event::Smoke{"a1", 121, 0, 0}}}));
    ASSERT_EQ(w.state.pending_remote_projectile_spawns.size(), 1u);
    EXPECT_EQ(w.state.pending_remote_projectile_spawns[0].aircraft_id, "a1");
}

// The first strike has no impact point, so its distance comes from r2's position, (0, 5,000, 0).
// The second has one at (3,000, 4,000, 0), whose length is also 5,000. Both ways of finding the
// place must give the same cue value.
TEST(RemotePresentation, StrikesAndBombResolutions) {
    World w;
    w.advance(100);
    zorv_protocol::StructuralStrikeEvent strike;
    strike.aircraft_id = "r2";
    w.state.pending_remote_presentation_events.push_back({Event::StructuralStrike{strike, 90}});
    strike.impact_point = FixedVec3{3'000, 4'000, 0};
    w.state.pending_remote_presentation_events.push_back({Event::StructuralStrike{strike, 90}});

    zorv_protocol::ProjectileResolvedSignal bomb;
    bomb.aircraft_id = "r1";
    // The secondary weapon is what makes this a bomb: it yields two cues, an impact with value 0
    // and an explosion carrying the distance, here 2,000.
    bomb.weapon = zorv_protocol::CombatWeaponKind::secondary;
    bomb.outcome = zorv_protocol::ProjectileOutcomeKind::terrain_impact;
    bomb.impact_point = FixedVec3{0, 0, -2'000};
    w.state.pending_remote_presentation_events.push_back({Event::ProjectileResolved{bomb, 95}});
    w.frame();

    // Collected as pairs so that one comparison covers kind, value and order.
    std::vector<std::pair<CombatFeedbackCueKind, std::uint32_t>> cues;
    for (const auto& c : w.state.combat_feedback_cues) cues.emplace_back(c.kind, c.value);
    EXPECT_EQ(cues, (std::vector<std::pair<CombatFeedbackCueKind, std::uint32_t>>{
                        {CombatFeedbackCueKind::StructuralCollision, 5'000},
                        {CombatFeedbackCueKind::StructuralCollision, 5'000},
                        {CombatFeedbackCueKind::BombImpact, 0},
                        {CombatFeedbackCueKind::BombExplosion, 2'000}}));
    // A bomb no longer tracked leaves a resolved one at the impact.
    ASSERT_EQ(w.state.local_projectiles.size(), 1u);
    const LocalProjectile& p = w.state.local_projectiles[0];
    EXPECT_EQ(p.position, *bomb.impact_point);
    EXPECT_EQ(p.impact, ProjectileImpact::surface);
    // Longer than the single step given in the next test to a round that was in flight and is
    // moved to its impact.
    EXPECT_EQ(p.linger_steps, 8);
    EXPECT_EQ(p.owner_aircraft_id, "r1");
}

// A round is moved to its impact when the outcome is a hit and a point is given. A hit without a
// point removes it, and so does an expired verdict even with a point, leaving two of the three
// rounds.
TEST(RemotePresentation, ProjectileResolutionsMoveOrRemoveTheFirstInFlight) {
    const struct {
        zorv_protocol::ProjectileOutcomeKind outcome;
        bool with_point;
        std::size_t left;
        std::optional<ProjectileImpact> impact;
    } cases[] = {
        {zorv_protocol::ProjectileOutcomeKind::aircraft_impact, true, 3, ProjectileImpact::aircraft},
        {zorv_protocol::ProjectileOutcomeKind::static_impact, true, 3, ProjectileImpact::surface},
        {zorv_protocol::ProjectileOutcomeKind::aircraft_impact, false, 2, std::nullopt},
        {zorv_protocol::ProjectileOutcomeKind::expired, true, 2, std::nullopt},
        {zorv_protocol::ProjectileOutcomeKind::denied, false, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        World w;
        w.advance(100);
        // Two decoys come first in the list: a round of the same owner that already has an impact,
        // and one in flight that belongs to r2. Taking either would be wrong, so the search must
        // test both owner and impact.
        LocalProjectile landed;
        landed.owner_aircraft_id = "r1";
        landed.impact = ProjectileImpact::surface;
        LocalProjectile other_owner;
        other_owner.owner_aircraft_id = "r2";
        LocalProjectile in_flight;
        in_flight.owner_aircraft_id = "r1";
        in_flight.position = {7, 7, 7};
        w.state.local_projectiles = {landed, other_owner, in_flight};
        zorv_protocol::ProjectileResolvedSignal s;
        s.aircraft_id = "r1";
        s.client_shot_id = 99;  // plays no part
        s.outcome = c.outcome;
        if (c.with_point) s.impact_point = FixedVec3{1, 2, 3};
        w.state.pending_remote_presentation_events.push_back({Event::ProjectileResolved{s, 90}});
        w.frame();
        ASSERT_EQ(w.state.local_projectiles.size(), c.left);
        if (c.impact) {
            // The round keeps its index, since it is changed in place and not removed and added
            // again.
            const LocalProjectile& moved = w.state.local_projectiles[2];
            EXPECT_EQ(moved.impact, c.impact);
            // The old position becomes the start of the step, so the last movement runs from where
            // the round was to the point of impact.
            EXPECT_EQ(moved.previous_position, (FixedVec3{7, 7, 7}));
            EXPECT_EQ(moved.position, (FixedVec3{1, 2, 3}));
            EXPECT_EQ(moved.linger_steps, 1);
        }
        EXPECT_TRUE(w.state.combat_feedback_cues.empty());  // not a bomb
    }
}

// Verdicts fired together each take the first round in flight that those
// before them left.
TEST(RemotePresentation, ProjectileResolutionsFiredTogetherTakeTheRoundsInTurn) {
    // The five verdicts for r1 meet three of its rounds in flight, so later ones must see what
    // earlier ones used up or removed within the same frame.
    World w;
    w.advance(100);
    // x serves as the round's label, so the final list shows which round each verdict took.
    const auto round = [](std::string owner, std::int32_t x, std::optional<ProjectileImpact> impact = std::nullopt) {
        LocalProjectile p;
        p.owner_aircraft_id = std::move(owner);
        p.position = {x, 0, 0};
        p.impact = impact;
        return p;
    };
    w.state.local_projectiles = {round("r1", 1, ProjectileImpact::surface), round("r2", 2), round("r1", 3),
                                 round("r1", 4), round("r1", 5)};
    // Tick 90 is already behind the presented tick 95, so all the verdicts fire in one frame.
    const auto verdict = [](std::string owner, zorv_protocol::ProjectileOutcomeKind outcome,
                            std::optional<FixedVec3> point) {
        zorv_protocol::ProjectileResolvedSignal s;
        s.aircraft_id = std::move(owner);
        s.outcome = outcome;
        s.impact_point = point;
        return Event{Event::ProjectileResolved{s, 90}};
    };
    using O = zorv_protocol::ProjectileOutcomeKind;
    w.state.pending_remote_presentation_events = {
        verdict("r1", O::aircraft_impact, FixedVec3{30, 0, 0}),  // the round at 3
        verdict("r1", O::expired, std::nullopt),                 // the round at 4 goes
        verdict("r2", O::denied, std::nullopt),                  // r2's round goes
        verdict("r1", O::static_impact, FixedVec3{50, 0, 0}),    // the round at 5
        verdict("r1", O::terrain_impact, FixedVec3{60, 0, 0}),   // none in flight: one made there
        verdict("r1", O::expired, std::nullopt),                 // none in flight: nothing
    };
    w.frame();
    // Rounds at 3 and 5 become 30 and 50 in their places, those at 4 and 2 are gone, and the one
    // made at 60 stands at the end. The landed round at 1 is untouched by any verdict.
    std::vector<std::pair<std::int32_t, std::optional<ProjectileImpact>>> left;
    for (const auto& p : w.state.local_projectiles) left.emplace_back(p.position.x, p.impact);
    EXPECT_EQ(left, (std::vector<std::pair<std::int32_t, std::optional<ProjectileImpact>>>{
                        {1, ProjectileImpact::surface},
                        {30, ProjectileImpact::aircraft},
                        {50, ProjectileImpact::surface},
                        {60, ProjectileImpact::surface}}));
}

TEST(RemotePresentation, PositionsForEvents) {
    World w;
    w.advance(100);
    w.frame();
    // Tick 97 is newer than the drawn tick 95 but already in the history, so the look-up goes by
    // the event's tick and not by what is on screen.
    EXPECT_EQ(w.state.aircraft_position_for_presentation_event("r1", 97), (FixedVec3{97'000, 0, 0}));
    // Outside the history: the drawn record, then the authoritative one.
    EXPECT_EQ(w.state.aircraft_position_for_presentation_event("r1", 200), (FixedVec3{95'000, 0, 0}));
    // Both sources have to be emptied to reach the last fallback, the authoritative record at
    // 100,000.
    w.state.presentation.histories.clear();
    w.state.remote_presented_aircraft.clear();
    EXPECT_EQ(w.state.aircraft_position_for_presentation_event("r1", 97), (FixedVec3{100'000, 0, 0}));
    EXPECT_FALSE(w.state.aircraft_position_for_presentation_event("ghost", 97));
}

TEST(RemotePresentation, SwitchingOffClearsTheDrawnState) {
    World w;
    w.advance(100);
    w.frame();
    // Tick 200 is far ahead of the presentation, so neither this event nor the spawn below could
    // leave its queue by coming due.
    w.state.pending_remote_presentation_events.push_back({Event::Crash{"r1", 200}});
    w.state.pending_remote_projectile_spawns.push_back({"r1", 200, 1, 0, zorv_protocol::CombatWeaponKind::primary});
    w.state.set_remote_aircraft_presentation_config(std::nullopt);
    EXPECT_TRUE(w.state.remote_presented_aircraft.empty());
    EXPECT_TRUE(w.state.presented_trails.empty());
    EXPECT_TRUE(w.state.pending_remote_presentation_events.empty());
    EXPECT_TRUE(w.state.pending_remote_projectile_spawns.empty());
    EXPECT_FALSE(w.state.presentation.histories.empty());  // kept
    // The presentation keeps the last config as well as its histories; the state's own drawn maps
    // and queues are what gets cleared.
    EXPECT_EQ(w.state.presentation.config, w.config);
}

// The presentation stands at tick 95 and the history reaches from 69 to 100. The spawn at 50 has
// no recorded position to start from, so it is dropped and must not block the later ones behind
// it.
TEST(RemotePresentation, TracerSpawnsOutsideTheHistoryAreDropped) {
    World w;
    w.advance(100);
    w.state.pending_remote_projectile_spawns.push_back({"r1", 50, 1, 0, zorv_protocol::CombatWeaponKind::primary});
    w.state.pending_remote_projectile_spawns.push_back({"r1", 95, 1, 0, zorv_protocol::CombatWeaponKind::primary});
    w.state.pending_remote_projectile_spawns.push_back({"r1", 96, 1, 0, zorv_protocol::CombatWeaponKind::primary});
    w.frame();
    // Tick 50 lies before the 32 samples kept; 95 is due, 96 waits.
    ASSERT_EQ(w.state.pending_remote_projectile_spawns.size(), 1u);
    // Checks which entry is left, since a count of one would also fit if the wrong spawn had
    // stayed.
    EXPECT_EQ(w.state.pending_remote_projectile_spawns.front().tick, 96u);
}

TEST(RemotePresentation, TraceTarget) {
    World w;
    w.advance(100);
    w.state.set_presentation_trace_target({presentation::PresentationTraceTarget::Auto{}});
    auto trace = w.frame();
    ASSERT_TRUE(trace);
    EXPECT_EQ(trace->aircraft_id, "r1");
    // The frame hands the report over and leaves none behind, so the same report is not returned
    // twice.
    EXPECT_FALSE(w.state.presentation.trace_report);  // taken
    w.state.set_presentation_trace_target({std::string("r2")});
    // A new target discards the aircraft resolved for the old one; otherwise the trace could stay
    // on r1 after r2 was chosen.
    EXPECT_FALSE(w.state.presentation.trace_resolved_aircraft_id);
    EXPECT_EQ(w.frame()->aircraft_id, "r2");
}

}  // namespace
}  // namespace zorv_client::state
