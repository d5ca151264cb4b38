/*
 * Checks how commands change the simulation state and what a tick does to engine, fuel and fatal
 * aircraft. Most tests send commands through `apply`, which runs them without a tick, so the
 * values read back are exactly what the command wrote; `tick` is used where the passage of time
 * matters. The fixture starts with one aircraft at rest on its gear, and tests often write its
 * fields directly to reach a state that commands alone would reach slowly. Refused commands are
 * checked by the absence of events and by an unchanged record.
 */
#include "zorv_core/state.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tests/zorv_core/printers.hpp"
#include "tests/zorv_core/scenario.hpp"

namespace zorv_core {
namespace {

using C = CoreCommand;

std::vector<CoreEvent> apply(CoreState& s, std::vector<CoreCommand> commands) { return s.apply_commands(commands); }

CoreTickReport tick(CoreState& s, std::vector<CoreCommand> commands = {}) { return s.advance_tick(commands); }

CoreSpawnState placed_at(std::int32_t z) { return CoreSpawnState{{0, 0, z}, {0, 0, 0}, {0, 0, 0}}; }

// One aircraft (pilot 1, aircraft 1) standing on its gear on flat ground.
class GroundedAircraft : public ::testing::Test {
protected:
    // The requested height of 0 is at or below the 500 mm limit for standing on the gear, so the
    // aircraft starts at z = 1,280 with ground state 2.
    void SetUp() override { apply(state, {C::SpawnAt{placed_at(0), 1, 1}}); }
    // Looked up afresh on each call, because a spawn can grow the vector and invalidate a stored
    // reference.
    CoreAircraftState& a() { return state.aircraft.front(); }
    CoreState state{0};
};

TEST(CoreState, FreshStateFirstTick) {
    CoreState s(42);
    EXPECT_EQ(s.creation_value, 42u);
    EXPECT_TRUE(s.friendly_fire);
    EXPECT_FALSE(s.team_kill_penalty);
    EXPECT_EQ(s.flight_tuning_mode, 0);
    const CoreTickReport r = tick(s);
    // The counter is advanced before it is reported, so the first tick is number 1.
    EXPECT_EQ(r.tick, 1u);
    EXPECT_TRUE(r.events.empty());
    EXPECT_EQ(r.commands_given, 0u);
    EXPECT_EQ(r.active_aircraft, 0u);
    EXPECT_EQ(s.tick, 1u);
}

TEST(CoreState, SpawnAutoPlacesEquipsAndFuels) {
    CoreState s(0);
    const CoreTickReport r = tick(s, {C::SpawnAuto{1, 1}});
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0], CoreEvent(CoreEvent::AircraftSpawned{1, 1}));
    EXPECT_EQ(r.commands_given, 1u);
    EXPECT_EQ(r.active_aircraft, 1u);

    // A second state receives the spawn without a tick, so that the placement is read before any
    // simulation step has acted on it.
    CoreState fresh(0);
    apply(fresh, {C::SpawnAuto{1, 1}});
    ASSERT_EQ(fresh.aircraft.size(), 1u);
    const CoreAircraftState& a = fresh.aircraft[0];
    EXPECT_EQ(a.position, (Vec3{0, 0, 2'500}));
    EXPECT_EQ(a.attitude, (Attitude{16'131, 0, 0}));
    // The stored basis has to agree with the attitude, since both describe the same orientation.
    EXPECT_EQ(a.basis, AircraftBasis::from_attitude({16'131, 0, 0}));
    EXPECT_EQ(a.ground_state, 1);
    EXPECT_EQ(a.ground_contact_probe_mask, 0);
    EXPECT_EQ(a.height_above_ground_mm, 2'500);
    EXPECT_EQ(a.primary_ammo_remaining, 650);
    EXPECT_EQ(a.fuel_remaining, 100'000);
    EXPECT_EQ(a.bombs_remaining, 0);
    EXPECT_EQ(a.side, 1u);
    EXPECT_TRUE(a.alive);
    EXPECT_FALSE(a.ignition_on);
    ASSERT_EQ(fresh.pilots.size(), 1u);
    EXPECT_EQ(fresh.pilots[0], (CorePilotSlot{1, 1, true, true}));
}

// x is (pilot - 1) * 40,000 and y is (aircraft - 1) * 20,000, so pilot 3 with aircraft 2 lands at
// (80,000, 20,000). An id of 0 counts as offset 0 and does not go negative. The offset is cut to
// 32 bits: for pilot 2^40 the low bits of 2^40 - 1 are all ones, which reads as -1 and gives
// -40,000. For pilot 60,000 the product 2,399,960,000 wraps to -1,895,007,296.
TEST(CoreState, AutoPlacementFromIds) {
    struct Case {
        std::uint64_t pilot, aircraft;
        std::int32_t x, y;
    } cases[] = {
        {3, 2, 80'000, 20'000},
        {0, 0, 0, 0},
        {1ULL << 40, 5, -40'000, 80'000},
        {60'000, 1, static_cast<std::int32_t>(59'999u * 40'000u), 0},  // wraps in 32 bits
    };
    for (const Case& c : cases) {
        CoreState s(0);
        apply(s, {C::SpawnAutoWithType{2, c.pilot, c.aircraft}});
        EXPECT_EQ(s.aircraft[0].position, (Vec3{c.x, c.y, 2'500})) << c.pilot;
        EXPECT_EQ(s.aircraft[0].aircraft_type, 2);
    }
}

TEST(CoreState, SpawnNearTheGroundStandsOnTheGear) {
    CoreState s(0);
    // The limit is inclusive: 500 is placed on the gear and lifted to 1,280, while 501 stays where
    // it was asked for, although that is lower than the resting height.
    apply(s, {C::SpawnAtWithType{1, placed_at(500), 1, 1}, C::SpawnAtWithType{1, placed_at(501), 2, 2}});
    const CoreAircraftState& low = s.aircraft[0];
    // Level: main wheels 1,280 mm below the origin, the tail wheel 800 mm.
    EXPECT_EQ(low.position.z, 1'280);
    EXPECT_EQ(low.height_above_ground_mm, 1'280);
    EXPECT_EQ(low.ground_state, 2);
    EXPECT_EQ(low.ground_contact_probe_mask, 0b011);
    const CoreAircraftState& high = s.aircraft[1];
    EXPECT_EQ(high.position.z, 501);
    EXPECT_EQ(high.height_above_ground_mm, 501);
    EXPECT_EQ(high.ground_state, 1);
    EXPECT_EQ(high.ground_contact_probe_mask, 0);

    // Far above the near-ground height.
    apply(s, {C::SpawnAt{placed_at(4'000), 3, 3}});
    // This spawn can reallocate the vector, so `low` and `high` must not be read from here on.
    EXPECT_EQ(s.aircraft[2].ground_state, 0);
}

TEST_F(GroundedAircraft, RespawnReusesAndResetsTheRecord) {
    a().primary_ammo_remaining = 3;
    a().bombs_remaining = 2;
    a().damage = 0xFFFF;
    a().fatal = true;
    // One credit names aircraft 1 and the other does not; a respawn drops only the first.
    state.damage_credits.push_back({1, 9, 0});
    state.damage_credits.push_back({8, 9, 0});
    const auto events = apply(state, {C::SpawnAuto{1, 1}});
    // The id finds the existing record, so no second one is appended.
    ASSERT_EQ(state.aircraft.size(), 1u);
    EXPECT_EQ(events, (std::vector<CoreEvent>{CoreEvent::AircraftSpawned{1, 1}}));
    EXPECT_EQ(a().primary_ammo_remaining, 650);
    EXPECT_EQ(a().bombs_remaining, 0);
    EXPECT_EQ(a().damage, 0u);
    EXPECT_FALSE(a().fatal);
    EXPECT_EQ(state.damage_credits, (std::vector<DamageCredit>{{8, 9, 0}}));
}

// An aircraft belongs to one pilot at a time. Pilot 1 keeps a slot without an aircraft, and the
// side follows the new pilot's id.
TEST_F(GroundedAircraft, SpawningUnlinksTheAircraftFromOtherPilots) {
    apply(state, {C::SpawnAuto{2, 1}});
    ASSERT_EQ(state.pilots.size(), 2u);
    EXPECT_EQ(state.pilots[0].aircraft_id, std::nullopt);
    EXPECT_EQ(state.pilots[1].aircraft_id, 1u);
    EXPECT_EQ(a().pilot_id, 2u);
    EXPECT_EQ(a().side, 2u);
}

TEST_F(GroundedAircraft, ControlSetsControlsAndThrottleCommand) {
    struct Case {
        std::uint16_t throttle;
        std::int32_t command;
    } cases[] = {{0, 0}, {128, 50'196}, {255, 100'000}, {300, 100'000}, {65'535, 100'000}};
    // The throttle is capped at 255 and scaled to 100,000 with the fraction dropped: 128 * 100,000
    // / 255 = 50,196.
    for (const Case& c : cases) {
        apply(state, {C::Control{1, -5, 6, -7, c.throttle, true, false, true}});
        EXPECT_EQ(a().throttle_command, c.command) << c.throttle;
    }
    // The stored controls keep the raw throttle of the last case; only the derived command is
    // capped.
    EXPECT_EQ(a().controls, (CoreControls{-5, 6, -7, 65'535}));
    EXPECT_TRUE(a().fire_primary);
    EXPECT_FALSE(a().fire_secondary);
    EXPECT_TRUE(a().toggle_ignition);

    // Neither a despawned aircraft nor the unknown id 99 accepts controls, and neither produces a
    // new record.
    apply(state, {C::Despawn{1}});
    const CoreAircraftState before = a();
    apply(state, {C::Control{1, 1, 1, 1, 200, false, true, false}, C::Control{99, 1, 1, 1, 1, true, true, true}});
    EXPECT_EQ(a(), before);
}

TEST_F(GroundedAircraft, FirePrimary) {
    EXPECT_EQ(apply(state, {C::FirePrimary{1}}), (std::vector<CoreEvent>{CoreEvent::WeaponFired{1, 0}}));
    EXPECT_EQ(a().primary_ammo_remaining, 649);
    EXPECT_EQ(a().primary_fire_count, 1u);

    struct Case {
        const char* name;
        void (*prepare)(CoreAircraftState&);
    } refusals[] = {
        {"no ammunition", [](CoreAircraftState& x) { x.primary_ammo_remaining = 0; }},
        {"guns destroyed", [](CoreAircraftState& x) { set_damage_level(x.damage, DamageSection::ForwardGuns, 3); }},
        {"fatal", [](CoreAircraftState& x) { x.fatal = true; }},
        {"crashed", [](CoreAircraftState& x) { x.crashed = true; }},
        {"despawned", [](CoreAircraftState& x) { x.alive = false; }},
    };
    // Each case gets a fresh state, so one refusal reason cannot hide behind another.
    for (const auto& r : refusals) {
        CoreState s(0);
        apply(s, {C::SpawnAt{placed_at(0), 1, 1}});
        r.prepare(s.aircraft[0]);
        const CoreAircraftState before = s.aircraft[0];
        EXPECT_TRUE(apply(s, {C::FirePrimary{1}}).empty()) << r.name;
        // Comparing the whole record also proves that a refused shot leaves the fire counter and
        // the ammunition alone.
        EXPECT_EQ(s.aircraft[0], before) << r.name;
    }
    // Two guns hits still let it fire.
    set_damage_level(a().damage, DamageSection::ForwardGuns, 2);
    EXPECT_EQ(apply(state, {C::FirePrimary{1}}).size(), 1u);
}

TEST_F(GroundedAircraft, LoadingAndReleasingBombs) {
    // The rack holds four, so the fifth load has no effect.
    for (int i = 0; i < 5; ++i) apply(state, {C::LoadBomb{1}});
    EXPECT_EQ(a().bombs_remaining, 4);

    // Loading needs a slow aircraft: 8,940 is still accepted, 8,941 further down is refused.
    a().velocity = {8'940, 0, 0};
    a().bombs_remaining = 0;
    apply(state, {C::LoadBomb{1}});
    EXPECT_EQ(a().bombs_remaining, 1);
    // A count beyond the rack (written directly, as the replay seeding does)
    // loads down to the rack size rather than wrapping past 255.
    for (std::uint8_t count : {std::uint8_t{5}, std::uint8_t{254}, std::uint8_t{255}}) {
        a().bombs_remaining = count;
        apply(state, {C::LoadBomb{1}});
        EXPECT_EQ(a().bombs_remaining, 4) << int(count);
    }
    a().bombs_remaining = 1;
    a().velocity = {8'941, 0, 0};
    apply(state, {C::LoadBomb{1}});
    EXPECT_EQ(a().bombs_remaining, 1);

    a().velocity = {100, 0, -50};
    a().position = {5, 6, 7};
    // The first release empties the rack and the second finds nothing, so it yields neither an
    // event nor a bomb.
    const auto events = apply(state, {C::ReleaseBomb{1}, C::ReleaseBomb{1}});
    // The second number tells the weapons apart: 0 for the guns, 1 for a bomb.
    EXPECT_EQ(events, (std::vector<CoreEvent>{CoreEvent::WeaponFired{1, 1}}));
    EXPECT_EQ(a().bombs_remaining, 0);
    EXPECT_EQ(a().secondary_release_count, 1u);
    ASSERT_EQ(state.bombs.size(), 1u);
    // The bomb starts with the position and velocity the aircraft has at the moment of release.
    EXPECT_EQ(state.bombs[0], (CoreBomb{1, 1, 0, {5, 6, 7}, {100, 0, -50}}));
    EXPECT_EQ(state.next_bomb_id, 1u);

    // In the air nothing loads.
    CoreState air(0);
    apply(air, {C::SpawnAuto{1, 1}});
    for (int i = 0; i < 5; ++i) apply(air, {C::LoadBomb{1}});
    EXPECT_EQ(air.aircraft[0].bombs_remaining, 0);
}

TEST_F(GroundedAircraft, ToggleIgnition) {
    apply(state, {C::ToggleIgnition{1}});
    EXPECT_TRUE(a().ignition_on);
    // Fuel matters only for switching on, so the next toggle still switches a running engine off.
    a().fuel_remaining = 0;
    apply(state, {C::ToggleIgnition{1}});
    EXPECT_FALSE(a().ignition_on);  // running without fuel: off
    apply(state, {C::ToggleIgnition{1}});
    EXPECT_FALSE(a().ignition_on);  // stopped without fuel: stays off
    a().fuel_remaining = 10;
    // Front damage of 15 prevents a start, 14 still allows one.
    set_damage_level(a().damage, DamageSection::Front, 15);
    apply(state, {C::ToggleIgnition{1}});
    EXPECT_FALSE(a().ignition_on);
    set_damage_level(a().damage, DamageSection::Front, 14);
    apply(state, {C::ToggleIgnition{1}});
    EXPECT_TRUE(a().ignition_on);
}

TEST_F(GroundedAircraft, QueueHitSetsTheDueTick) {
    // At tick 0 the hit flagged true falls due at tick 1 and the one flagged false at tick 2. The
    // last two commands name an unknown source 7 and an unknown target 8 and are dropped.
    apply(state, {C::QueueHit{1, 1, 3, true}, C::QueueHit{1, 1, 4, false}, C::QueueHit{7, 1, 4, false},
                  C::QueueHit{1, 8, 4, false}});
    ASSERT_EQ(state.pending_hits.size(), 2u);
    EXPECT_EQ(state.pending_hits[0], (PendingWeaponHit{1, 1, 1, 3, true}));
    EXPECT_EQ(state.pending_hits[1], (PendingWeaponHit{1, 1, 2, 4, false}));
    // Aircraft 1 is both source and target here; once it has crashed, the hit is no longer queued.
    a().crashed = true;
    apply(state, {C::QueueHit{1, 1, 3, true}});
    EXPECT_EQ(state.pending_hits.size(), 2u);
}

TEST_F(GroundedAircraft, RemovePilotAndDespawn) {
    apply(state, {C::SpawnAt{placed_at(0), 2, 2}});
    // The removed aircraft appears once in each of the two id positions, and both credits have to
    // go.
    state.damage_credits = {{1, 2, 0}, {2, 1, 0}};
    EXPECT_EQ(apply(state, {C::RemovePilot{1}}), (std::vector<CoreEvent>{CoreEvent::AircraftDespawned{1, 1}}));
    EXPECT_FALSE(a().alive);
    // The slot itself stays in the list, which lets a later registration of the same pilot reuse
    // it.
    EXPECT_EQ(state.pilots[0], (CorePilotSlot{std::nullopt, 1, false, false}));
    EXPECT_TRUE(state.damage_credits.empty());

    // The aircraft is gone already: the slot is cleared, nothing is emitted.
    apply(state, {C::RegisterPilot{1}});
    EXPECT_EQ(state.pilots[0], (CorePilotSlot{std::nullopt, 1, true, true}));
    EXPECT_TRUE(apply(state, {C::RemovePilot{1}, C::RemovePilot{77}, C::Despawn{1}}).empty());

    // Despawn unlinks the slot; a second despawn does nothing.
    EXPECT_EQ(apply(state, {C::Despawn{2}, C::Despawn{2}}),
              (std::vector<CoreEvent>{CoreEvent::AircraftDespawned{2, 2}}));
    EXPECT_EQ(state.pilots[1].aircraft_id, std::nullopt);
    // Despawning takes away the aircraft but leaves the pilot active, unlike removing the pilot.
    EXPECT_TRUE(state.pilots[1].active);

    // The side still changes on a despawned aircraft.
    apply(state, {C::SetSide{1, 9}});
    EXPECT_EQ(a().side, 9u);
    apply(state, {C::SetSide{1, std::nullopt}});
    EXPECT_EQ(a().side, std::nullopt);
    EXPECT_EQ(tick(state).active_aircraft, 0u);
}

TEST_F(GroundedAircraft, EngineSpoolsToIdleAndBack) {
    apply(state, {C::ToggleIgnition{1}});
    std::int32_t expected = 0;
    // Power moves by at most 583 per tick. After 42 ticks it is 24,486, and the 43rd would give
    // 25,069 but is held at 25,000. The way down also takes 43 ticks, so 50 iterations cover both
    // the ramp and the steady value.
    for (int i = 0; i < 50; ++i) {
        tick(state);
        expected = std::min(expected + 583, 25'000);
        ASSERT_EQ(a().engine_power, expected) << i;
    }
    apply(state, {C::ToggleIgnition{1}});
    for (int i = 0; i < 50; ++i) {
        tick(state);
        expected = std::max(expected - 583, 0);
        ASSERT_EQ(a().engine_power, expected) << i;
    }
}

TEST_F(GroundedAircraft, FuelBurnsAtFullThrottleWithTheRemainderCarried) {
    apply(state, {C::ToggleIgnition{1}});
    // Burn follows the commanded throttle and not the engine power, which is still spooling up
    // during these ticks.
    tick(state, {C::Control{1, 0, 0, 0, 255, false, false, false}});
    EXPECT_EQ(a().fuel_remaining, 100'000);
    EXPECT_EQ(a().fuel_burn_remainder, 426);
    tick(state);
    tick(state);
    // Three ticks add 3 * 426 = 1,278 thousandths: one whole unit is taken from the tank and 278
    // are carried over.
    EXPECT_EQ(a().fuel_remaining, 99'999);
    EXPECT_EQ(a().fuel_burn_remainder, 278);
    // Idle burns as 25,000.
    tick(state, {C::Control{1, 0, 0, 0, 0, false, false, false}});
    // A quarter of 426 is 106.5, and the fraction is dropped.
    EXPECT_EQ(a().fuel_burn_remainder, 278 + 106);

    // The last unit of fuel runs out and the next tick cuts the ignition.
    a().fuel_remaining = 1;
    // 999 + 106 = 1,105 uses up the last unit. The remaining 105 are discarded, because an empty
    // tank carries no remainder.
    a().fuel_burn_remainder = 999;
    tick(state);
    EXPECT_EQ(a().fuel_remaining, 0);
    EXPECT_EQ(a().fuel_burn_remainder, 0);
    EXPECT_TRUE(a().ignition_on);
    tick(state);
    EXPECT_FALSE(a().ignition_on);
}

TEST_F(GroundedAircraft, FatalAircraftHasItsEngineHeldOff) {
    // Ignition and full throttle are set first, so the checks below show that the tick itself
    // turns them off.
    apply(state, {C::ToggleIgnition{1}, C::Control{1, 0, 0, 0, 255, false, false, false}});
    a().fatal = true;
    const CoreTickReport r = tick(state);
    EXPECT_EQ(r.active_aircraft, 0u);
    EXPECT_FALSE(a().ignition_on);
    EXPECT_EQ(a().throttle_command, 0);
    // The list names the aircraft that were already fatal when the tick began.
    EXPECT_EQ(state.fatal_at_tick_start, std::vector<std::uint64_t>{1});
}

TEST(ScenarioRunner, RunsAScriptDeterministically) {
    scenario::Script script;
    script.at(0, C::SpawnAuto{1, 1});
    script.at(0, C::ToggleIgnition{1});
    for (std::size_t t = 1; t < 30; ++t) script.at(t, C::Control{1, 20, 0, 0, 255, false, false, false});
    std::vector<std::string> first;
    std::vector<std::string> second;
    CoreState a(0);
    CoreState b(0);
    // 30 scripted ticks plus 10 without commands make 40. The last control input is not repeated
    // during the extra ticks.
    scenario::run(a, script, 10, [&first](const std::string& line) { first.push_back(line); });
    scenario::run(b, script, 10, [&second](const std::string& line) { second.push_back(line); });
    EXPECT_EQ(first, second);
    ASSERT_EQ(first.size(), 41u);  // one event line, then one aircraft line per tick
    EXPECT_EQ(first[0], "t=1 event=spawned pilot=1 id=1");
    // `rfind` with position 0 tests for a prefix, which leaves the rest of the line free to change
    // with the flight model.
    EXPECT_EQ(first[1].rfind("t=1 id=1 alive=1 fatal=0 crashed=0 pos=0,0,2500 ", 0), 0u) << first[1];
    // The hash also covers fields that the text lines omit, such as the fuel remainder, so it can
    // reveal a difference the line comparison misses.
    EXPECT_EQ(scenario::state_hash(a), scenario::state_hash(b));
    EXPECT_EQ(a.tick, 40u);
}

}  // namespace
}  // namespace zorv_core
