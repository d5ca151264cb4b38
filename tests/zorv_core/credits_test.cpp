/*
 * Checks how damage events become credits and how a crash turns credits into a kill and assists. A
 * credit names the creditor, the victim and the tick; tests either register events or write the
 * list directly, then set the tick and force a crash. One tick resolves the crash, and the order
 * of the resulting events is part of what is checked. Credits that expired or involve a destroyed
 * aircraft must be gone afterwards.
 */
#include "zorv_core/credits.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "zorv_core/state.hpp"

namespace zorv_core {
namespace {

using C = CoreCommand;
using E = CoreEvent;

// Aircraft 1 to 4 in the air, each on its own side.
class Credits : public ::testing::Test {
protected:
    // Also called midway to put the four back in the air. It does not itself set the tick or the
    // credits, so tests assign both afterwards.
    void SetUp() override {
        std::vector<CoreCommand> spawn{C::SpawnAuto{1, 1}, C::SpawnAuto{2, 2}, C::SpawnAuto{3, 3}, C::SpawnAuto{4, 4}};
        state.apply_commands(spawn);
    }
    // Dereferences the lookup unchecked, so the id must exist.
    CoreAircraftState& aircraft(std::uint64_t id) { return *state.find_aircraft(id); }
    void register_events(std::vector<CoreEvent> events) { state.register_damage_credits_from_events(events, 0); }
    // Puts the aircraft level on the ground with its nose probe touching, so
    // the next tick crashes it.
    void crash_next_tick(std::uint64_t id) {
        aircraft(id).basis = AircraftBasis{};
        aircraft(id).velocity = {};
        aircraft(id).position.z = 0;
    }
    // Advances exactly one tick and keeps three kinds of event in their original order, so
    // unrelated events do not disturb the comparisons.
    std::vector<CoreEvent> crash_events() {
        std::vector<CoreEvent> out;
        for (CoreEvent& e : state.advance_tick({}).events) {
            if (e.get_if<E::KillConfirmed>() || e.get_if<E::AssistCredited>() || e.get_if<E::AircraftCrashed>()) {
                out.push_back(std::move(e));
            }
        }
        return out;
    }
    CoreState state{0};
};

TEST_F(Credits, OnlyHeavyDamageFromAnotherAircraftCounts) {
    set_damage_level(aircraft(2).damage, DamageSection::RightWing, 17);
    register_events({E::DamageApplied{1, 2, 32}});
    EXPECT_TRUE(state.damage_credits.empty());
    set_damage_level(aircraft(2).damage, DamageSection::RightWing, 18);
    // Four reasons for refusal, with the victim already heavily damaged: no source aircraft,
    // self-inflicted damage, amount zero, and an unknown victim.
    register_events({E::DamageApplied{0, 2, 32}, E::DamageApplied{2, 2, 32}, E::DamageApplied{1, 2, 0},
                     E::DamageApplied{1, 9, 32}});
    EXPECT_TRUE(state.damage_credits.empty());
    state.tick = 55;
    register_events({E::DamageApplied{1, 2, 32}});
    EXPECT_EQ(state.damage_credits, (std::vector<DamageCredit>{{1, 2, 55}}));

    // Wings and tail sections count from level 18 and the front from 7. The other three sections
    // are at their maximum here and still do not count.
    struct Case {
        DamageSection section;
        std::uint32_t level;
        bool heavy;
    } cases[] = {{DamageSection::Front, 6, false},          {DamageSection::Front, 7, true},
                 {DamageSection::CatastrophicFront, 15, false}, {DamageSection::LowerFront, 3, false},
                 {DamageSection::ForwardGuns, 3, false},    {DamageSection::LeftWing, 18, true},
                 {DamageSection::Rudder, 18, true},         {DamageSection::Elevator, 17, false}};
    for (const Case& c : cases) {
        CoreAircraftState a;
        set_damage_level(a.damage, c.section, c.level);
        EXPECT_EQ(heavily_damaged(a), c.heavy) << damage_section_name(c.section) << c.level;
    }
    CoreAircraftState fatal;
    fatal.fatal = true;
    // The flag is enough without any damage.
    EXPECT_TRUE(heavily_damaged(fatal));
}

TEST_F(Credits, AlreadyFatalVictimsEarnNothing) {
    aircraft(2).fatal = true;
    // Being fatal is not what blocks the credit; having been so when the tick started is.
    // Otherwise the shot that made the aircraft fatal would earn nothing.
    state.fatal_at_tick_start = {2};
    register_events({E::DamageApplied{1, 2, 5}});
    EXPECT_TRUE(state.damage_credits.empty());
    aircraft(2).crashed = true;
    // With the list empty, the crashed flag alone must refuse the credit.
    state.fatal_at_tick_start.clear();
    register_events({E::DamageApplied{1, 2, 5}});
    EXPECT_TRUE(state.damage_credits.empty());
}

TEST_F(Credits, KillThenAssistsInFrontOfTheCrash) {
    // Aircraft 1 holds the latest credit on 4, at 250, and gets the kill; its older one at 100
    // must not add an assist. The credit on victim 2 survives the crash.
    state.damage_credits = {{1, 4, 100}, {2, 4, 200}, {1, 4, 250}, {3, 2, 250}};
    state.tick = 300;
    crash_next_tick(4);
    EXPECT_EQ(crash_events(), (std::vector<CoreEvent>{E::KillConfirmed{1, 4}, E::AssistCredited{2, 4},
                                                      E::AircraftCrashed{4}}));
    EXPECT_EQ(state.damage_credits, (std::vector<DamageCredit>{{3, 2, 250}}));
}

TEST_F(Credits, CreditWindow) {
    // An age of 1,800 ticks still counts, 1,801 does not. The crash is judged by the tick value
    // before the counter advances.
    for (std::uint64_t now : {1'900u, 1'901u}) {
        SetUp();
        state.damage_credits = {{1, 4, 100}};
        state.tick = now;
        crash_next_tick(4);
        const auto events = crash_events();
        if (now == 1'900) {
            EXPECT_EQ(events, (std::vector<CoreEvent>{E::KillConfirmed{1, 4}, E::AircraftCrashed{4}}));
        } else {
            EXPECT_EQ(events, (std::vector<CoreEvent>{E::AircraftCrashed{4}}));
        }
    }
    EXPECT_TRUE(damage_credit_current(100, 1'900));
    EXPECT_FALSE(damage_credit_current(100, 1'901));
    // Adding 1,800 to the credit's tick would wrap round to 1,794 and look expired; the real age
    // is 5.
    EXPECT_TRUE(damage_credit_current(UINT64_MAX - 5, UINT64_MAX));
}

TEST_F(Credits, ExpiryAfterTheCounterAdvances) {
    state.damage_credits = {{1, 2, 100}, {1, 3, 101}};
    state.tick = 1'900;
    state.advance_tick({});
    // The counter is 1,901 when credits are purged, so the one from 100 is 1,801 old and goes,
    // while 101 is exactly 1,800 old and stays.
    EXPECT_EQ(state.damage_credits, (std::vector<DamageCredit>{{1, 3, 101}}));
}

TEST_F(Credits, SameSideCreditorsGetNoAssist) {
    aircraft(3).side = 4;
    aircraft(1).side = 4;
    // Aircraft 2 is the latest creditor; 3 and 1 share the victim's side and are passed over for
    // assists.
    state.damage_credits = {{3, 4, 10}, {1, 4, 20}, {2, 4, 30}};
    state.tick = 40;
    crash_next_tick(4);
    EXPECT_EQ(crash_events(), (std::vector<CoreEvent>{E::KillConfirmed{2, 4}, E::AircraftCrashed{4}}));

    // A killer of the victim's own side still gets the kill; without the
    // penalty nothing else happens to it.
    SetUp();
    aircraft(1).side = 4;
    state.damage_credits = {{1, 4, 10}};
    state.tick = 20;
    crash_next_tick(4);
    EXPECT_EQ(crash_events(), (std::vector<CoreEvent>{E::KillConfirmed{1, 4}, E::AircraftCrashed{4}}));
    EXPECT_FALSE(aircraft(1).fatal);
}

TEST_F(Credits, TeamKillerIsDestroyed) {
    state.team_kill_penalty = true;
    aircraft(1).side = 4;
    state.damage_credits = {{2, 4, 5}, {1, 4, 10}, {1, 3, 10}, {3, 1, 10}};
    state.tick = 20;
    crash_next_tick(4);
    // The penalty kill has no killer, even though aircraft 3 holds a credit on aircraft 1, and it
    // comes before the crash that caused it.
    EXPECT_EQ(crash_events(), (std::vector<CoreEvent>{E::KillConfirmed{1, 4}, E::AssistCredited{2, 4},
                                                      E::KillConfirmed{std::nullopt, 1}, E::AircraftCrashed{4}}));
    EXPECT_TRUE(aircraft(1).fatal);
    EXPECT_EQ(aircraft(1).smoke_milli, 1'000);
    EXPECT_FALSE(aircraft(1).ignition_on);
    // Credits held by the penalised aircraft go as well as those against it.
    EXPECT_TRUE(state.damage_credits.empty());
}

TEST_F(Credits, CrashWithoutCreditsOnlyReportsTheCrash) {
    // The crashing aircraft is the creditor here, not the victim, so nobody earns the kill and its
    // own credit is dropped.
    state.damage_credits = {{4, 1, 5}};
    state.tick = 10;
    crash_next_tick(4);
    EXPECT_EQ(crash_events(), (std::vector<CoreEvent>{E::AircraftCrashed{4}}));
    EXPECT_TRUE(state.damage_credits.empty());
}

}  // namespace
}  // namespace zorv_core
