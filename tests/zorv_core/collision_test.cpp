/*
 * Checks contacts between aircraft and with static volumes, from the single kick or damage step up
 * to the passes over all aircraft. In a pass, probe points on one aircraft are tested against the
 * other's box or a volume; a contact then raises damage sections, stages a kick and emits damage
 * events. Kick and damage are separate results: a slow contact can kick without damage, and a
 * maxed-out aircraft can still be kicked. Most expected numbers are integer results with
 * truncation, so small changes in the order of multiplication and division show up here.
 */
#include "zorv_core/collision.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tests/zorv_core/printers.hpp"
#include "zorv_core/state.hpp"

namespace zorv_core {
namespace {

using collision::CollisionReport;

// Sides differ because each is the aircraft's own id, so a pair collides even with friendly fire
// off unless a test changes a side. The basis keeps its default, which is level: right is -y,
// forward +x, up +z.
CoreAircraftState aircraft_at(std::uint64_t id, Vec3 position, Vec3 velocity = {}) {
    CoreAircraftState a;
    a.alive = true;
    a.aircraft_id = id;
    a.side = id;
    a.position = position;
    a.velocity = velocity;
    return a;
}

TEST(ContactKick, StagesFromTheContactSide) {
    CoreAircraftState a = aircraft_at(1, {0, 0, 0});
    // Strength 188 is scaled by 1,000, 50 and 800: 188,000, 9,400 and 150,400. The third entry is
    // negative for a contact on the right and positive otherwise.
    stage_collision_kick(a, {0, -1, 0}, 188);  // 1 mm to the right
    EXPECT_TRUE(a.kick_pending);
    EXPECT_EQ(a.staged_kick, (std::array<std::int32_t, 4>{188'000, 0, -9'400, 150'400}));
    stage_collision_kick(a, {1, 0, 0}, 10);  // ahead: s = -1; replaces the first
    EXPECT_EQ(a.staged_kick, (std::array<std::int32_t, 4>{0, 10'000, 500, -8'000}));
    // In these cases the sign s is -1 when the contact is ahead or above but not both, and 1
    // otherwise; a zero offset counts as neither.
    stage_collision_kick(a, {1, 0, 1}, 10);  // ahead and above: s = 1
    EXPECT_EQ(a.staged_kick[3], 8'000);
    stage_collision_kick(a, {5, 5, 5}, 0);  // nothing below 1
    EXPECT_EQ(a.staged_kick[3], 8'000);
    stage_collision_kick(a, {0, -1, 0}, kI32Max);
    // Products beyond 32 bits saturate, so the negative third entry stops at kI32Min instead of
    // wrapping to the other sign.
    EXPECT_EQ(a.staged_kick, (std::array<std::int32_t, 4>{kI32Max, 0, kI32Min, kI32Max}));
}

TEST(DirectionalContactDamage, MaxesOutTheFacingSide) {
    const AircraftBasis level{};
    std::uint32_t w = 0;
    // The result tells whether the damage word changed. A forward offset of zero counts as behind.
    EXPECT_TRUE(apply_directional_contact_damage(w, {0, -10, 0}, {0, 0, 0}, level));  // right, behind
    EXPECT_EQ(damage_level(w, DamageSection::Front), 15u);
    EXPECT_EQ(damage_level(w, DamageSection::CatastrophicFront), 15u);
    EXPECT_EQ(damage_level(w, DamageSection::RightWing), 31u);
    EXPECT_EQ(damage_level(w, DamageSection::Rudder), 31u);
    EXPECT_EQ(damage_level(w, DamageSection::LeftWing), 0u);
    // The same contact again finds those sections full and returns false.
    EXPECT_FALSE(apply_directional_contact_damage(w, {0, -10, 0}, {0, 0, 0}, level));

    std::uint32_t left = 0;
    EXPECT_TRUE(apply_directional_contact_damage(left, {29'970, 0, 0}, {0, 0, 0}, level));  // ahead, p = 1
    // Sections go straight to their maximum, 3 or 31 by width, although p is only 1. A right
    // offset of zero selects the left wing.
    EXPECT_EQ(damage_level(left, DamageSection::LowerFront), 3u);
    EXPECT_EQ(damage_level(left, DamageSection::ForwardGuns), 3u);
    EXPECT_EQ(damage_level(left, DamageSection::LeftWing), 31u);
    EXPECT_EQ(damage_level(left, DamageSection::Elevator), 31u);
    EXPECT_EQ(damage_level(left, DamageSection::Rudder), 0u);

    std::uint32_t far = 0;
    EXPECT_FALSE(apply_directional_contact_damage(far, {29'971, 0, 0}, {0, 0, 0}, level));
    // A 32-bit subtraction would wrap these differences to -1 and make the points look about 2 mm
    // apart; they must count as far away.
    EXPECT_FALSE(apply_directional_contact_damage(far, {kI32Max, kI32Max, kI32Max}, {kI32Min, kI32Min, kI32Min}, level));
    EXPECT_EQ(far, 0u);
}

TEST(AircraftCollisions, ProbesInsideTheOtherBoxPickTheirFaces) {
    // A level at the origin; B level with its centre 4,400 mm left of A's
    // right wing tip, so that tip lies on B's right face.
    const CoreAircraftState a = aircraft_at(1, {0, 0, 0});
    const CoreAircraftState b = aircraft_at(2, {100, 200, 1'200});
    std::vector<CollisionReport> reports;
    collision::collect_ordered_collision_reports(a, 0, b, 1, reports);
    // Each of the four probes gives a pair of reports, first for the aircraft that owns the probe,
    // then for the one it entered.
    ASSERT_EQ(reports.size(), 8u);
    const DamageSection probe_sections[] = {DamageSection::RightWing, DamageSection::LeftWing,
                                            DamageSection::LowerFront, DamageSection::Elevator};
    const DamageSection struck[] = {DamageSection::RightWing, DamageSection::LeftWing, DamageSection::LowerFront,
                                    DamageSection::Elevator};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(reports[2 * k], (CollisionReport{2, 0, 1, 0, 188, reports[2 * k].contact_point, probe_sections[k]}));
        // Source and target swap places, while the contact point must equal the one in the first
        // report. Severity is 0 without closing speed, but the kick strength of 188 remains.
        EXPECT_EQ(reports[2 * k + 1], (CollisionReport{1, 1, 2, 0, 188, reports[2 * k].contact_point, struck[k]}))
            << k;
    }
    EXPECT_EQ(reports[0].contact_point, (Vec3{100, -4'200, 1'200}));
}

// The cases follow speed squared / 3,600,000, truncated and capped at 1,000: 1,897 squared is
// 3,598,609 and gives 0, 1,898 squared is 3,602,404 and gives 1.
TEST(AircraftCollisions, SeverityFromTheClosingSpeed) {
    struct Case {
        std::int32_t closing;
        std::int32_t severity;
    } cases[] = {{1'897, 0}, {1'898, 1}, {6'000, 10}, {60'000, 1'000}, {kI32Max, 1'000}};
    for (const Case& c : cases) {
        const CoreAircraftState a = aircraft_at(1, {0, 0, 0}, {0, -c.closing, 0});
        const CoreAircraftState b = aircraft_at(2, {100, 200, 1'200});
        std::vector<CollisionReport> reports;
        collision::collect_ordered_collision_reports(a, 0, b, 1, reports);
        EXPECT_EQ(reports[0].severity, c.severity) << c.closing;
    }
}

class TwoAircraft : public ::testing::Test {
protected:
    // Tests also call this midway to get a fresh pair. It replaces the aircraft only; events
    // collected so far stay in the list.
    void SetUp() override {
        aircraft = {aircraft_at(1, {0, 0, 0}, {0, -6'000, 0}), aircraft_at(2, {100, 200, 1'200})};
    }
    void collide(bool friendly_fire = true) {
        collision::apply_aircraft_aircraft_collisions(aircraft, friendly_fire, events);
    }
    std::vector<CoreAircraftState> aircraft;
    std::vector<CoreEvent> events;
};

TEST_F(TwoAircraft, ReportsRaiseSectionsAndStageTheLastKick) {
    collide();
    // Severity 10 raises a five-bit section by 1 ((10 x 31 + 999) / 1,000) and
    // a two-bit one by 1.
    EXPECT_EQ(damage_level(aircraft[1].damage, DamageSection::RightWing), 1u);
    EXPECT_EQ(damage_level(aircraft[0].damage, DamageSection::RightWing), 1u);
    EXPECT_TRUE(aircraft[0].kick_pending);
    EXPECT_TRUE(aircraft[1].kick_pending);
    ASSERT_FALSE(events.empty());
    // The source comes first: aircraft 2 damages aircraft 1 with severity 10, from 6,000 squared /
    // 3,600,000.
    EXPECT_EQ(events.front(), CoreEvent(CoreEvent::DamageApplied{2, 1, 10}));
    EXPECT_EQ(aircraft[0].smoke_milli, worst_damage_per_mille(aircraft[0].damage));
    // Reports that raise no section must not appear as events of amount zero.
    for (const CoreEvent& e : events) {
        const auto* d = e.get_if<CoreEvent::DamageApplied>();
        ASSERT_NE(d, nullptr);
        EXPECT_GE(d->amount, 1);
    }
}

// 1,897 is the highest closing speed that still gives severity 0.
TEST_F(TwoAircraft, SlowContactStagesAKickButNoEvent) {
    aircraft[0].velocity = {0, -1'897, 0};
    collide();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(aircraft[1].damage, 0u);
    EXPECT_TRUE(aircraft[1].kick_pending);
}

TEST_F(TwoAircraft, SidesFatalityAndCrashes) {
    // Both are now on side 1, so with friendly fire off the pair is skipped entirely, kick
    // included.
    aircraft[1].side = 1;
    collide(false);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(aircraft[0].kick_pending);
    collide(true);
    EXPECT_FALSE(events.empty());

    // A side-less aircraft collides with everybody.
    SetUp();
    aircraft[0].side.reset();
    collide(false);
    EXPECT_FALSE(events.empty());

    // The fatal one damages the other and takes nothing itself.
    SetUp();
    aircraft[0].fatal = true;
    collide();
    EXPECT_EQ(aircraft[0].damage, 0u);
    EXPECT_FALSE(aircraft[0].kick_pending);
    EXPECT_NE(aircraft[1].damage, 0u);

    // Crashed or despawned aircraft take no part.
    SetUp();
    // The list still holds earlier events and must be emptied before expecting none.
    events.clear();
    aircraft[0].crashed = true;
    collide();
    aircraft[0].crashed = false;
    aircraft[1].alive = false;
    collide();
    EXPECT_TRUE(events.empty());
}

TEST(StaticCollisions, ContactWithAVolume) {
    StaticCollisionVolume hangar;
    hangar.centre = {0, 0, 0};
    hangar.half_extent_a = 3'000;
    hangar.half_extent_b = 3'000;
    hangar.half_extent_c = 3'000;
    std::vector<CoreAircraftState> aircraft{aircraft_at(1, {4'000, 0, 0})};
    std::vector<CoreEvent> events;
    collision::apply_static_world_object_collisions(aircraft, {hangar}, events);
    // Only the tail probe (2,000 mm behind, 1,000 mm up) is inside; the
    // normal points from the centre to the aircraft; with no inward speed the
    // kick is 133, behind and above.
    CoreAircraftState& a = aircraft[0];
    // Source 0 stands for no aircraft.
    EXPECT_EQ(events, (std::vector<CoreEvent>{CoreEvent::DamageApplied{0, 1, 1'000}}));
    // 800 / 6 truncates to 133, then 133 x 1,000, x 50 and x -800.
    EXPECT_EQ(a.staged_kick, (std::array<std::int32_t, 4>{0, 133'000, 6'650, -106'400}));
    EXPECT_EQ(damage_level(a.damage, DamageSection::LowerFront), 3u);
    EXPECT_EQ(damage_level(a.damage, DamageSection::ForwardGuns), 3u);
    EXPECT_EQ(damage_level(a.damage, DamageSection::LeftWing), 31u);
    EXPECT_EQ(damage_level(a.damage, DamageSection::Elevator), 31u);
    EXPECT_EQ(damage_level(a.damage, DamageSection::Rudder), 0u);

    // Once the directional damage changes nothing (the probe's own section is
    // then at its maximum as well), the word stays and the event repeats.
    const std::uint32_t word = a.damage;
    events.clear();
    collision::apply_static_world_object_collisions(aircraft, {hangar}, events);
    EXPECT_EQ(a.damage, word);
    EXPECT_EQ(events, (std::vector<CoreEvent>{CoreEvent::DamageApplied{0, 1, 1'000}}));

    // Far away, or no volumes: nothing.
    aircraft[0] = aircraft_at(1, {20'000, 0, 0});
    events.clear();
    collision::apply_static_world_object_collisions(aircraft, {hangar}, events);
    collision::apply_static_world_object_collisions(aircraft, {}, events);
    EXPECT_TRUE(events.empty());
}

TEST(StaticCollisions, AtTheCentreTheNearestFaceGivesTheNormal) {
    // The centre stays at its default, the aircraft's own position, so the offset between them is
    // zero and gives no direction for a normal.
    StaticCollisionVolume box;
    box.half_extent_a = 50'000;
    box.half_extent_b = 3'000;
    box.half_extent_c = 50'000;
    std::vector<CoreAircraftState> aircraft{aircraft_at(1, {0, 0, 0}, {0, 0, 0})};
    std::vector<CoreEvent> events;
    collision::apply_static_world_object_collisions(aircraft, {box}, events);
    ASSERT_EQ(events.size(), 1u);
    // Every probe is inside; the wing tips nearest the y faces.
    EXPECT_NE(aircraft[0].damage, 0u);
    EXPECT_TRUE(aircraft[0].kick_pending);
}

TEST(StaticCollisions, InwardSpeedStrengthensTheKick) {
    StaticCollisionVolume box;
    box.half_extent_a = 3'000;
    box.half_extent_b = 3'000;
    box.half_extent_c = 3'000;
    CoreAircraftState a = aircraft_at(1, {4'000, 0, 0}, {-10'000, 0, 0});
    // Normal +x, inward 10,000: m = min(p, (3,500 + 800) / 6) = 716.
    apply_static_directional_contact_effect(a, {2'000, 0, 0}, {1'000'000, 0, 0});
    // The 3,500 is 35 % of the inward speed, and 800 is the part that remains without any. 4,300 /
    // 6 truncates to 716, which is below the distance term p, so speed decides here.
    EXPECT_EQ(a.staged_kick[1], 716'000);
}

}  // namespace
}  // namespace zorv_core
