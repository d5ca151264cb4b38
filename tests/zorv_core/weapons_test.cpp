/*
 * Follows a gun hit from the muzzle, through the box the bullet enters, to the damage left on the
 * target. The first three tests give free functions plain numbers; the others drive a CoreState
 * with two aircraft, 1 as attacker and 2 as target. Damage reaches that state by a direct
 * apply_weapon_damage call, by an ApplyHit command that acts at once, or by a QueueHit that goes
 * through pending_hits and advance_tick. The tests compare the reported events and also look into
 * the aircraft record, since a hit can be reported and still change nothing.
 */
#include "zorv_core/weapons.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tests/zorv_core/printers.hpp"
#include "zorv_core/state.hpp"

namespace zorv_core {
namespace {

using C = CoreCommand;

// The shot index picks the side by its parity: 0 and 2 start at y -329, 1 and 7 at y 329. Index 7
// from (10, 20, 30) gives 10 + 1600, 20 + 329 and 30 + 303.
TEST(Muzzle, LevelAircraftAtTheOrigin) {
    const AircraftBasis level{};
    EXPECT_EQ(primary_projectile_muzzle_origin({0, 0, 0}, level, 0), (Vec3{1'600, -329, 303}));
    EXPECT_EQ(primary_projectile_muzzle_origin({0, 0, 0}, level, 1), (Vec3{1'600, 329, 303}));
    EXPECT_EQ(primary_projectile_muzzle_origin({0, 0, 0}, level, 2), (Vec3{1'600, -329, 303}));
    EXPECT_EQ(primary_projectile_muzzle_origin({10, 20, 30}, level, 7), (Vec3{1'610, 349, 333}));
    // Adding the offset must clamp at the 32-bit limits: x cannot rise above kI32Max and y cannot
    // fall below kI32Min, while z still gets its 303.
    EXPECT_EQ(primary_projectile_muzzle_origin({kI32Max, kI32Min, 0}, level, 0), (Vec3{kI32Max, kI32Min, 303}));
    // A quarter turn sends the offset (x, y) to (-y, x), so (1600, -329) becomes (329, 1600). A
    // wrong turning direction would flip both signs.
    const AircraftBasis north = AircraftBasis::from_attitude({0, 0, 90'000});
    EXPECT_EQ(primary_projectile_muzzle_origin({0, 0, 0}, north, 0), (Vec3{329, 1'600, 303}));
}

// Entry is the share of the extent covered before the box is met, in millionths. From y -5000 over
// 10000, 450000 means 4500 travelled, so the face is at y -500; an extent of 4500 just touches it
// and gives 1000000. A start inside a box gives entry 0, and where two boxes tie the smaller
// region number wins.
TEST(BulletHit, SlabTests) {
    struct Case {
        const char* name;
        Vec3 start, extent;
        BulletHit expected;
    } cases[] = {
        {"along the right wing box", {2'000, -5'000, 250}, {0, 10'000, 0}, {true, 450'000, 2}},
        {"along the left wing box", {-2'000, -5'000, 250}, {0, 10'000, 0}, {true, 450'000, 3}},
        {"starts inside box 0", {0, -1'200, 0}, {0, 0, 5'000}, {true, 0, 0}},
        {"inside boxes 0 and 2: smaller region", {0, 0, 0}, {100, 0, 0}, {true, 0, 0}},
        {"point inside box 2 only", {0, 1'000, 0}, {0, 0, 0}, {true, 0, 1}},
        {"point outside every box", {9'000, 0, 0}, {0, 0, 0}, {}},
        {"box entirely behind the start", {0, 5'000, 0}, {0, 5'000, 0}, {}},
        {"stops short of the box", {2'000, -5'000, 250}, {0, 4'000, 0}, {}},
        {"ends exactly on the face", {2'000, -5'000, 250}, {0, 4'500, 0}, {true, 1'000'000, 2}},
        {"down through the nose box", {0, 1'000, 5'000}, {0, 0, -10'000}, {true, 380'000, 1}},
    };
    for (const Case& c : cases) {
        const BulletHit hit = aircraft_bullet_hit(c.start, c.extent);
        EXPECT_EQ(hit.hit, c.expected.hit) << c.name;
        // On a miss the entry and region are left unchecked, so callers should not read a meaning
        // into them.
        if (c.expected.hit) {
            EXPECT_EQ(hit.entry, c.expected.entry) << c.name;
            EXPECT_EQ(hit.region, c.expected.region) << c.name;
        }
    }
    // Extreme coordinates stay defined.
    EXPECT_FALSE(aircraft_bullet_hit({kI32Min, kI32Max, kI32Min}, {kI32Max, kI32Min, 1}).hit);
}

// Zones 0 to 7 index the table in this order. A number past its end, such as 255, falls back to
// Front, the same section as zone 7.
TEST(HitZones, SectionTable) {
    const DamageSection expected[] = {DamageSection::Elevator,    DamageSection::Rudder,
                                      DamageSection::LeftWing,    DamageSection::RightWing,
                                      DamageSection::ForwardGuns, DamageSection::LowerFront,
                                      DamageSection::CatastrophicFront, DamageSection::Front};
    for (std::uint8_t z = 0; z < 8; ++z) EXPECT_EQ(hit_zone_section(z), expected[z]) << int(z);
    EXPECT_EQ(hit_zone_section(255), DamageSection::Front);
}

class WeaponDamage : public ::testing::Test {
protected:
    // Some tests call this again to start afresh. That works because spawning the same ids leaves
    // an undamaged record at the same index, so target() stays valid.
    void SetUp() override {
        std::vector<CoreCommand> spawn{C::SpawnAuto{1, 1}, C::SpawnAuto{2, 2}};
        state.apply_commands(spawn);
    }
    CoreAircraftState& target() { return state.aircraft[1]; }
    std::vector<CoreEvent> hit(std::uint8_t zone, std::uint64_t attacker = 1) {
        std::vector<CoreEvent> events;
        // The attacker is given by id, but the target by its index in state.aircraft: index 1 is
        // aircraft 2, as the events show.
        state.apply_weapon_damage(attacker, 1, zone, events);
        return events;
    }
    CoreState state{0};
};

// The amounts fit one level out of 31, 15 and 3: 1000 / 31 rounds to 32, 1000 / 15 to 67 and 1000
// / 3 to 333.
TEST_F(WeaponDamage, AmountIsThePerMilleRise) {
    struct Case {
        std::uint8_t zone;
        std::int32_t amount;
        DamageSection section;
    } cases[] = {{3, 32, DamageSection::RightWing}, {7, 67, DamageSection::Front}, {5, 333, DamageSection::LowerFront}};
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(hit(c.zone), (std::vector<CoreEvent>{CoreEvent::DamageApplied{1, 2, c.amount}})) << int(c.zone);
        EXPECT_EQ(damage_level(target().damage, c.section), 1u);
        EXPECT_EQ(target().smoke_milli, c.amount);
    }
}

TEST_F(WeaponDamage, FatalThresholds) {
    // From level 13 the same zone reports 66, not 67: in fifteenths, 13 rounds to 867 and 14 to
    // 933. The amount is a difference of rounded totals, not a fixed value per zone.
    set_damage_level(target().damage, DamageSection::Front, 13);
    target().ignition_on = true;
    target().throttle_command = 90'000;
    target().controls = {3, 3, 3, 3};
    EXPECT_EQ(hit(7), (std::vector<CoreEvent>{CoreEvent::DamageApplied{1, 2, 66}}));
    EXPECT_TRUE(target().fatal);
    EXPECT_EQ(target().smoke_milli, 1'000);
    EXPECT_FALSE(target().ignition_on);
    EXPECT_EQ(target().throttle_command, 0);
    EXPECT_EQ(target().controls, CoreControls{});
    // Further hits on a fatal aircraft report 0.
    EXPECT_EQ(hit(7), (std::vector<CoreEvent>{CoreEvent::DamageApplied{1, 2, 0}}));

    SetUp();
    // Level 26 is still survivable and level 27 is fatal, so the two hits stand on either side of
    // the rudder's threshold.
    set_damage_level(target().damage, DamageSection::Rudder, 25);
    hit(1);
    EXPECT_FALSE(target().fatal);
    hit(1);
    EXPECT_TRUE(target().fatal);

    // The guns never make it fatal and stop rising at 3.
    SetUp();
    for (int i = 0; i < 3; ++i) hit(4);
    EXPECT_EQ(damage_level(target().damage, DamageSection::ForwardGuns), 3u);
    EXPECT_EQ(hit(4), (std::vector<CoreEvent>{CoreEvent::DamageApplied{1, 2, 0}}));
    EXPECT_FALSE(target().fatal);
}

// A skipped target gives no event at all, unlike a fatal one, which still reports an amount of 0.
TEST_F(WeaponDamage, SkippedTargetsAndSides) {
    target().crashed = true;
    EXPECT_TRUE(hit(3).empty());
    target().crashed = false;
    target().alive = false;
    EXPECT_TRUE(hit(3).empty());
    target().alive = true;

    state.friendly_fire = false;
    state.aircraft[0].side = 5;
    target().side = 5;
    EXPECT_TRUE(hit(3).empty());
    EXPECT_EQ(target().damage, 0u);
    EXPECT_EQ(hit(3, 99).size(), 1u);  // no attacker record: applies
    state.aircraft[0].side.reset();
    EXPECT_EQ(hit(3).size(), 1u);      // attacker without side: applies
    state.friendly_fire = true;
    state.aircraft[0].side = 5;
    EXPECT_EQ(hit(3).size(), 1u);
}

// The two hits strike different wings, so each is a first level worth 32 and neither changes the
// other's amount. Running from tick 0 and tick 7 shows that the delay does not depend on the
// starting tick.
TEST(PendingHits, ImmediateHitsApplyInTheSameTickOthersInTheNext) {
    for (std::uint64_t start_tick : {0u, 7u}) {
        CoreState s(0);
        std::vector<CoreCommand> spawn{C::SpawnAuto{1, 1}, C::SpawnAuto{2, 2}};
        s.apply_commands(spawn);
        s.tick = start_tick;
        std::vector<CoreCommand> queue{C::QueueHit{1, 2, 3, true}, C::QueueHit{1, 2, 2, false}};
        const CoreTickReport first = s.advance_tick(queue);
        EXPECT_EQ(first.events, (std::vector<CoreEvent>{CoreEvent::DamageApplied{1, 2, 32}})) << start_tick;
        ASSERT_EQ(s.pending_hits.size(), 1u);
        const CoreTickReport second = s.advance_tick({});
        EXPECT_EQ(second.events, (std::vector<CoreEvent>{CoreEvent::DamageApplied{1, 2, 32}})) << start_tick;
        EXPECT_TRUE(s.pending_hits.empty());
        EXPECT_EQ(damage_level(s.aircraft[1].damage, DamageSection::LeftWing), 1u);
    }
}

// The hit on 42 goes in the first tick because no such record exists. The hit on 2 waits its turn
// and is then dropped without an event; the despawned record is still at index 1, undamaged.
TEST(PendingHits, HitOnADespawnedRecordOrMissingAircraftIsDropped) {
    CoreState s(0);
    std::vector<CoreCommand> spawn{C::SpawnAuto{1, 1}, C::SpawnAuto{2, 2}, C::QueueHit{1, 2, 3, false}};
    s.apply_commands(spawn);
    s.pending_hits.push_back({1, 42, 0, 3, false});
    std::vector<CoreCommand> despawn{C::Despawn{2}};
    EXPECT_EQ(s.advance_tick(despawn).events.size(), 1u);  // only the despawn
    EXPECT_EQ(s.pending_hits.size(), 1u);                  // the hit on 42 is gone
    EXPECT_TRUE(s.advance_tick({}).events.empty());
    EXPECT_TRUE(s.pending_hits.empty());
    EXPECT_EQ(s.aircraft[1].damage, 0u);
}

// Three events are two spawns and one hit. An unknown attacker or target id makes the command do
// nothing, whereas apply_weapon_damage itself accepts an attacker without a record.
TEST(PendingHits, ApplyHitCommandActsAtOnce) {
    CoreState s(0);
    std::vector<CoreCommand> commands{C::SpawnAuto{1, 1}, C::SpawnAuto{2, 2}, C::ApplyHit{1, 2, 7},
                                      C::ApplyHit{9, 2, 7}, C::ApplyHit{1, 9, 7}};
    const auto events = s.apply_commands(commands);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2], CoreEvent(CoreEvent::DamageApplied{1, 2, 67}));
}

}  // namespace
}  // namespace zorv_core
