/*
 * Checks bomb motion, segment hits against boxes, and the bomb stage that turns bombs in the state
 * into impact and damage events. Fixture tests put aircraft and bombs straight into one state, run
 * the stage step by step, then read the events together with the bombs, damage and kicks left
 * behind. That state persists between runs, so a second half of a test resets what the first used
 * up. The last test goes through commands and full ticks instead. Lengths are millimetres, speeds
 * millimetres per second, at 60 steps a second.
 */
#include "zorv_core/bombs.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tests/zorv_core/printers.hpp"
#include "zorv_core/state.hpp"

namespace zorv_core {
namespace {

// The call updates its argument as well as returning the new velocity, so the second call
// continues from -201 to -402.
TEST(BombFlight, DragAndGravity) {
    Vec3 v{0, 0, 0};
    EXPECT_EQ(bomb_velocity_after_drag_and_gravity(v), (Vec3{0, 0, -201}));
    EXPECT_EQ(bomb_velocity_after_drag_and_gravity(v), (Vec3{0, 0, -402}));
    Vec3 fast{100'000, 0, 0};
    bomb_velocity_after_drag_and_gravity(fast);
    EXPECT_EQ(fast, (Vec3{99'955, 0, -201}));
    // Squares beyond 64 bits cap the drag factor instead of overflowing.
    Vec3 extreme{kI32Min, kI32Min, kI32Min};
    bomb_velocity_after_drag_and_gravity(extreme);
    // With the factor capped, x changes by kI32Max / 60 = 35,791,394 and ends at -2,111,692,254.
    EXPECT_EQ(extreme.x, kI32Min + kI32Max / 60);
}

TEST(BombFlight, SegmentAgainstAVolume) {
    StaticCollisionVolume box;
    box.centre = {0, 0, 5'000};
    box.half_extent_a = 1'000;
    box.half_extent_b = 1'000;
    box.half_extent_c = 5'000;
    const auto hit = static_collision_volume_segment_impact({-3'000, 0, 5'000}, {1'000, 0, 5'000}, box);
    ASSERT_TRUE(hit.has_value());
    // Entry is the fraction of the segment in millionths: the face at x = -1,000 lies 2,000 of
    // 4,000 mm along.
    EXPECT_EQ(hit->entry, 500'000);
    EXPECT_EQ(hit->point, (Vec3{-1'000, 0, 5'000}));
    // One segment stops 1,000 mm short of the box, the next passes beside it at y = 2,000.
    EXPECT_FALSE(static_collision_volume_segment_impact({-3'000, 0, 5'000}, {-2'000, 0, 5'000}, box).has_value());
    EXPECT_FALSE(static_collision_volume_segment_impact({-3'000, 2'000, 5'000}, {3'000, 2'000, 5'000}, box));
    // A segment without length still hits, at entry 0, when its point is inside.
    const auto inside = static_collision_volume_segment_impact({0, 0, 1}, {0, 0, 1}, box);
    ASSERT_TRUE(inside.has_value());
    EXPECT_EQ(inside->entry, 0);
}

class BombStage : public ::testing::Test {
protected:
    // The reference points into the vector, so use it before the next add_aircraft, which may
    // reallocate. Using the id as the side keeps aircraft unallied by default.
    CoreAircraftState& add_aircraft(std::uint64_t id, Vec3 position) {
        CoreAircraftState a;
        a.alive = true;
        a.aircraft_id = id;
        a.side = id;
        a.position = position;
        state.aircraft.push_back(a);
        return state.aircraft.back();
    }
    // A bomb that reaches the ground at (0, 0, 0) in this step.
    void drop_at_origin(std::uint64_t owner = 1) { state.bombs.push_back({9, owner, 0, {0, 0, 100}, {0, 0, -6'000}}); }
    std::vector<CoreEvent> run() {
        std::vector<CoreEvent> events;
        run_bomb_stage(state, events);
        return events;
    }
    CoreState state{0};
};

TEST_F(BombStage, GroundImpactAndBlastReach) {
    add_aircraft(1, {0, 0, 50'000});
    add_aircraft(2, {29'970, 0, 0});
    add_aircraft(3, {29'971, 0, 0});
    drop_at_origin();
    const auto events = run();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], CoreEvent(CoreEvent::BombImpact{BombImpactKind::Ground, std::nullopt, 9, 1, {0, 0, 0}}));
    // The amount is 1,000 even at the very edge of the reach, 29,970 mm; distance weakens the
    // kick, not the damage.
    EXPECT_EQ(events[1], CoreEvent(CoreEvent::DamageApplied{1, 2, 1'000}));
    EXPECT_TRUE(state.bombs.empty());
    // Strength 1 at this distance, scaled by 1,000, 50 and 800.
    EXPECT_EQ(state.aircraft[1].staged_kick, (std::array<std::int32_t, 4>{0, 1'000, 50, 800}));
    EXPECT_FALSE(state.aircraft[2].kick_pending);
    EXPECT_EQ(state.aircraft[2].damage, 0u);
    EXPECT_FALSE(state.aircraft[0].kick_pending);

    // A second blast on maxed-out damage kicks but reports nothing.
    state.aircraft[1].kick_pending = false;
    drop_at_origin();
    // The one event is the ground impact.
    EXPECT_EQ(run().size(), 1u);
    EXPECT_TRUE(state.aircraft[1].kick_pending);
}

TEST_F(BombStage, FriendlyFireSparesTheOwnersSide) {
    add_aircraft(1, {1'000, 0, 0}).side = 7;
    add_aircraft(2, {2'000, 0, 0}).side = 7;
    add_aircraft(3, {3'000, 0, 0}).side.reset();
    state.friendly_fire = false;
    drop_at_origin();
    const auto events = run();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], CoreEvent(CoreEvent::DamageApplied{1, 3, 1'000}));

    // With friendly fire the owner is caught in its own blast.
    state.friendly_fire = true;
    // Aircraft 3 is maxed out from the first blast and would report nothing, so damage is cleared
    // to get one impact plus three damage events.
    for (CoreAircraftState& a : state.aircraft) a.damage = 0;
    drop_at_origin();
    EXPECT_EQ(run().size(), 4u);
}

TEST_F(BombStage, DirectHitsSpareTheOwnerWhileTheBombIsYoung) {
    add_aircraft(1, {0, 0, 100'000});
    state.bombs.push_back({1, 1, 0, {0, 0, 100'000}, {0, 0, 0}});
    EXPECT_TRUE(run().empty());
    ASSERT_EQ(state.bombs.size(), 1u);
    EXPECT_EQ(state.bombs[0].age, 1u);
    // Gravity acts before the move: -201 / 60 truncates to -3.
    EXPECT_EQ(state.bombs[0].position, (Vec3{0, 0, 99'997}));

    state.bombs[0].age = 299;  // the next step makes it 300
    state.bombs[0].velocity = {0, 0, 0};
    const auto events = run();
    ASSERT_FALSE(events.empty());
    // The reported point is the bomb's position after the step, not where the step began.
    EXPECT_EQ(events[0], CoreEvent(CoreEvent::BombImpact{BombImpactKind::Aircraft, 1, 1, 1, {0, 0, 99'994}}));

    // Another aircraft is hit from the first step.
    CoreState other(0);
    // Replacing the whole state drops the damaged aircraft and any leftover bombs.
    state = other;
    add_aircraft(1, {0, 0, 100'000});
    add_aircraft(2, {0, 1'000, 100'000});
    state.bombs.push_back({1, 1, 0, {0, 0, 100'000}, {0, 0, 0}});
    const auto hit = run();
    ASSERT_FALSE(hit.empty());
    EXPECT_EQ(hit[0], CoreEvent(CoreEvent::BombImpact{BombImpactKind::Aircraft, 2, 1, 1, {0, 0, 99'997}}));
}

TEST_F(BombStage, StructuresAboveTheGroundStopBombs) {
    StaticCollisionVolume tower;
    tower.centre = {0, 0, 0};
    tower.half_extent_a = 1'000;
    tower.half_extent_b = 1'000;
    tower.half_extent_c = 10'000;
    StaticCollisionVolume same_face = tower;  // entered at the same parameter
    state.terrain.static_volumes = {tower, same_face};
    // Drag takes the speed just under 60,000, so the step covers 999 mm and meets the face 500 mm
    // along, at entry 500,500.
    state.bombs.push_back({4, 1, 0, {-1'500, 0, 5'000}, {60'000, 0, 0}});
    const auto events = run();
    ASSERT_EQ(events.size(), 1u);
    const auto* impact = events[0].get_if<CoreEvent::BombImpact>();
    ASSERT_NE(impact, nullptr);
    EXPECT_EQ(impact->kind, BombImpactKind::Structure);
    EXPECT_EQ(impact->point.x, -1'001);  // -1,500 + 999 x 500,500 / 1,000,000, truncated

    // Below the ground the structure does not count: the ground takes the bomb.
    state.terrain.height_samples = {20'000};
    state.bombs.push_back({5, 1, 0, {-1'500, 0, 5'000}, {60'000, 0, 0}});
    const auto below = run();
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(below[0].get_if<CoreEvent::BombImpact>()->kind, BombImpactKind::Ground);
}

TEST(BombRelease, ReleasedBombsFlyInTheTick) {
    CoreState s(0);
    std::vector<CoreCommand> setup{CoreCommand::SpawnAt{{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 1, 1},
                                   CoreCommand::LoadBomb{1}};
    s.apply_commands(setup);
    s.aircraft[0].position.z = 200'000;
    s.aircraft[0].velocity = {50'000, 0, 0};
    std::vector<CoreCommand> release{CoreCommand::ReleaseBomb{1}};
    s.advance_tick(release);
    ASSERT_EQ(s.bombs.size(), 1u);
    // Age 1 shows that the release is handled before the bomb stage of the same tick.
    EXPECT_EQ(s.bombs[0].age, 1u);
    EXPECT_EQ(s.bombs[0].id, 1u);
    bool impact = false;
    // A fall from 200,000 mm takes roughly 350 ticks; the bound makes a bomb that never lands fail
    // the test instead of hanging it.
    for (int i = 0; i < 2'000 && !impact; ++i) {
        for (const CoreEvent& e : s.advance_tick({}).events) impact = impact || e.get_if<CoreEvent::BombImpact>();
    }
    EXPECT_TRUE(impact);
    EXPECT_TRUE(s.bombs.empty());
}

}  // namespace
}  // namespace zorv_core
