// The own guns and bombs: fire cadence, shot reports, the tracers and bombs
// they spawn, and the predicted ammunition.
#include <gtest/gtest.h>

#include <limits>

#include "tests/zorv_client/state/state_fixtures.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/state/weapons/weapons_geometry.hpp"
#include "zorv_json/codec.hpp"

namespace zorv_client::state {
namespace {

using namespace zorv_protocol;
using namespace testing;

// One sixtieth of a second, rounded up. Five such frames make 83,333,335 ns and just cover the
// firing interval of 83,333,333 ns; rounded down they would fall 3 ns short and shots would come a
// frame later.
constexpr Duration kFrame60{16'666'667};

// The player flies a1 at (0, 0, 100000), level, facing +x, with 100 rounds
// and 2 bombs.
ClientState armed_state() {
    // Joining must come first, since it puts a1 into the map that the at() below reads. Tick 500
    // reappears in the expected shot reports and release ticks.
    ClientState state = make_state();
    join_and_fly(state);
    AircraftSnapshot& a1 = state.aircraft.at("a1");
    a1.position = {0, 0, 100'000};
    a1.primary_ammo_remaining = 100;
    a1.bombs_remaining = 2;
    state.tick = 500;
    return state;
}

bool fired(const PrimaryFireOutcome& outcome) {
    return std::holds_alternative<PrimaryFireOutcome::Fired>(outcome.value);
}

// Call this on a shot that fired: std::get throws on another outcome. The reference points into
// the outcome, so with a temporary it may be used until the end of that full expression and no
// longer.
const ShotReport& report_of(const PrimaryFireOutcome& outcome) {
    return std::get<PrimaryFireOutcome::Fired>(outcome.value).report;
}

// The first frame fires from an accumulator that is already full and leaves it at 0. Five more
// frames refill it, so shots come at 1, 6, 11 and 16.
TEST(PrimaryFire, HeldTriggerFiresTwelveRoundsASecondFromTheFirstFrame) {
    ClientState state = armed_state();
    std::vector<int> shot_frames;
    for (int frame = 1; frame <= 20; ++frame) {
        if (fired(state.advance_primary_fire_for_frame(kFrame60, true))) shot_frames.push_back(frame);
    }
    EXPECT_EQ(shot_frames, (std::vector<int>{1, 6, 11, 16}));
}

// A frame's credit is capped at 100 ms, and a shot costs 83,333,333 ns. A remainder of a whole
// interval or more is thrown away, so a slow frame can't save up a second shot.
TEST(PrimaryFire, CreditAndRemainderOfOneHeldFrame) {
    struct Case {
        const char* name;
        std::int64_t accumulator_ns;
        std::int64_t frame_ns;
        bool fires;
        std::int64_t after_ns;
    };
    // In the third row 66,666,665 + 100,000,000 - 83,333,333 leaves 83,333,332, just under an
    // interval, and is kept. The fourth row would leave 99,999,999 and goes to 0, not to the
    // excess over an interval.
    const Case cases[] = {
        {"a 250 ms frame credits 100 ms", 0, 250'000'000, true, 16'666'667},
        {"a full accumulator is not topped up", 83'333'333, 250'000'000, true, 0},
        {"at 166,666,665 the remainder is kept", 66'666'665, 100'000'000, true, 83'333'332},
        {"above 166,666,665 it is dropped", 83'333'332, 100'000'000, true, 0},
        {"not yet a whole interval", 0, 50'000'000, false, 50'000'000},
    };
    for (const Case& c : cases) {
        ClientState state = armed_state();
        // The trigger counts as already down, so the frame under test continues a hold and isn't a
        // new press.
        state.primary_trigger_was_held = true;
        state.primary_fire_accumulator = Duration{c.accumulator_ns};
        EXPECT_EQ(fired(state.advance_primary_fire_for_frame(Duration{c.frame_ns}, true)), c.fires) << c.name;
        EXPECT_EQ(state.primary_fire_accumulator.count(), c.after_ns) << c.name;
    }
}

TEST(PrimaryFire, ReleasedTriggerRefillsUpToOneInterval) {
    ClientState state = armed_state();
    ASSERT_TRUE(fired(state.advance_primary_fire_for_frame(kFrame60, true)));
    EXPECT_EQ(state.primary_fire_accumulator.count(), 0);
    EXPECT_EQ(state.advance_primary_fire_for_frame(Duration{50'000'000}, false), PrimaryFireOutcome{});
    EXPECT_EQ(state.primary_fire_accumulator.count(), 50'000'000);
    // Half a second on top of the 50 ms would overshoot, so the accumulator stops at exactly one
    // interval. That makes the zero-length frame below able to fire without any credit of its own.
    state.advance_primary_fire_for_frame(Duration{500'000'000}, false);
    EXPECT_EQ(state.primary_fire_accumulator.count(), 83'333'333);
    // After a pause of one interval the next press fires at once.
    EXPECT_TRUE(fired(state.advance_primary_fire_for_frame(Duration{0}, true)));
}

// The click belongs to the press, not to the frame: holding the trigger stays idle, and a frame
// with it released arms the next click.
TEST(PrimaryFire, DryFireOncePerPress) {
    ClientState state = armed_state();
    state.aircraft.at("a1").primary_ammo_remaining = 0;
    const auto dry = PrimaryFireOutcome{PrimaryFireOutcome::DryFire{}};
    const auto idle = PrimaryFireOutcome{};
    EXPECT_EQ(state.advance_primary_fire_for_frame(kFrame60, true), dry);
    EXPECT_EQ(state.advance_primary_fire_for_frame(kFrame60, true), idle);
    EXPECT_EQ(state.advance_primary_fire_for_frame(kFrame60, true), idle);
    EXPECT_EQ(state.advance_primary_fire_for_frame(kFrame60, false), idle);
    EXPECT_EQ(state.advance_primary_fire_for_frame(kFrame60, true), dry);
    EXPECT_TRUE(state.local_projectiles.empty());

    // The predicted count empties the magazine too, and the accumulator
    // is left as it was.
    ClientState predicted = armed_state();
    predicted.aircraft.at("a1").primary_ammo_remaining = 5;
    // The fields are the aircraft, the pending shot ids, the server's fire count, the predicted
    // rounds and the server's rounds. Five pending shots against five rounds leave 0, so the gun
    // is dry although the snapshot still says 5.
    predicted.primary_ammo_prediction = PrimaryAmmoPrediction{"a1", {1, 2, 3, 4, 5}, 0, 0, 5};
    predicted.primary_fire_accumulator = Duration{40};
    EXPECT_EQ(predicted.advance_primary_fire_for_frame(kFrame60, true), dry);
    EXPECT_EQ(predicted.primary_fire_accumulator.count(), 40);
}

// Credit builds up without an aircraft until it covers one interval. That takes five frames,
// 83,333,335 ns, and the other five add nothing. No shot id is used up.
TEST(PrimaryFire, WithoutAnOwnAircraftNothingFiresAndTheCreditWaits) {
    ClientState state = make_state();
    state.primary_fire_accumulator = Duration{0};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(state.advance_primary_fire_for_frame(kFrame60, true), PrimaryFireOutcome{});
    EXPECT_EQ(state.primary_fire_accumulator.count(), 5 * kFrame60.count());
    EXPECT_EQ(state.next_client_shot_id, 1u);
}

TEST(PrimaryFire, ShotIdsCountFromOneAndWrapBackToOne) {
    ClientState state = armed_state();
    EXPECT_EQ(report_of(state.advance_primary_fire_for_frame(kFrame60, true)).client_shot_id, 1u);
    // The highest id is still handed out; the counter then skips 0 and goes on at 1.
    state.next_client_shot_id = std::numeric_limits<std::uint32_t>::max();
    // Filling the accumulator by hand lets the next frame fire at once instead of five frames
    // later.
    state.primary_fire_accumulator = Duration{83'333'333};
    EXPECT_EQ(report_of(state.advance_primary_fire_for_frame(kFrame60, true)).client_shot_id, 4'294'967'295u);
    EXPECT_EQ(state.next_client_shot_id, 1u);
}

TEST(ShotReports, GunsAlternateAndTracersLeaveAtMuzzleSpeed) {
    ClientState state = armed_state();
    state.aircraft.at("a1").linear_velocity = {60'000, 0, 0};
    const auto one = state.advance_primary_fire_for_frame(kFrame60, true);
    state.primary_fire_accumulator = Duration{83'333'333};
    const auto two = state.advance_primary_fire_for_frame(kFrame60, true);

    // The muzzles sit 1,600 mm ahead, 329 mm to either side and 303 mm above the aircraft's
    // position. After the origin come pitch and yaw, then the shot id.
    const ShotReport expected_one{500, {1600, -329, 100'303}, 0, 0, 1u};
    const ShotReport expected_two{500, {1600, 329, 100'303}, 0, 0, 2u};
    EXPECT_EQ(report_of(one), expected_one);
    EXPECT_EQ(report_of(two), expected_two);

    ASSERT_EQ(state.local_projectiles.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const LocalProjectile& p = state.local_projectiles[i];
        const FixedVec3 muzzle = i == 0 ? expected_one.origin : expected_two.origin;
        EXPECT_EQ(p.owner_aircraft_id, "a1");
        EXPECT_EQ(p.origin, muzzle);
        EXPECT_EQ(p.position, muzzle);
        EXPECT_EQ(p.previous_position, muzzle);
        // The aircraft's 60,000 mm/s is added to the muzzle speed of 500,000.
        EXPECT_EQ(p.velocity, (FixedVec3{560'000, 0, 0}));
        EXPECT_EQ(p.client_shot_id, static_cast<std::uint32_t>(i + 1));
        EXPECT_EQ(p.weapon, CombatWeaponKind::primary);
        EXPECT_FALSE(p.impact);
        EXPECT_FALSE(p.visual_origin);  // no presented ownship yet
    }
}

// The report gives the aircraft's own position, while the local bomb starts 700 mm lower, at
// 100,000 - 700 = 99,300. It gets no muzzle speed and no shot id.
TEST(ShotReports, BombReleaseFallsFromBelowTheAircraftWithItsVelocity) {
    ClientState state = armed_state();
    state.aircraft.at("a1").linear_velocity = {60'000, 1'000, -500};
    const auto report = state.try_emit_secondary_shot_report();
    ASSERT_TRUE(report);
    EXPECT_EQ(*report, (ShotReport{500, {0, 0, 100'000}, 0, 0, std::nullopt}));
    ASSERT_EQ(state.local_projectiles.size(), 1u);
    const LocalProjectile& bomb = state.local_projectiles[0];
    EXPECT_EQ(bomb.position, (FixedVec3{0, 0, 99'300}));
    EXPECT_EQ(bomb.velocity, (FixedVec3{60'000, 1'000, -500}));
    EXPECT_EQ(bomb.weapon, CombatWeaponKind::secondary);
    EXPECT_FALSE(bomb.client_shot_id);
    EXPECT_EQ(state.last_secondary_release_tick, 500u);

    // The bomb's report leaves the shot id out; a gun report carries it.
    std::string bomb_json, gun_json;
    ASSERT_TRUE(json::write(*report, bomb_json));
    EXPECT_EQ(bomb_json.find("client_shot_id"), std::string::npos) << bomb_json;
    // The gun report still has id 1, which shows that the bomb before it used none.
    ASSERT_TRUE(json::write(report_of(state.advance_primary_fire_for_frame(kFrame60, true)), gun_json));
    EXPECT_NE(gun_json.find("\"client_shot_id\":1"), std::string::npos) << gun_json;
}

// The empty bay is checked before the interval, so the notice appears even 10 ticks after a
// release. A release refused for the interval alone leaves the notice as it was. Neither refusal
// spawns a bomb or moves the last release tick, so a refused try doesn't restart the wait.
TEST(ShotReports, BombReleaseIntervalAndEmptyBay) {
    struct Case {
        const char* name;
        std::uint32_t gap_ticks;
        std::uint8_t bombs;
        bool accepted;
        std::string_view notice;
    };
    const Case cases[] = {
        {"47 ticks later", 47, 2, false, "connecting"},
        {"48 ticks later", 48, 2, true, "connecting"},
        {"no bomb loaded, inside the interval", 10, 0, false, "no bombs loaded"},
        {"no bomb loaded, later", 100, 0, false, "no bombs loaded"},
    };
    for (const Case& c : cases) {
        ClientState state = armed_state();
        // The first release at tick 500 starts the interval that the gap is measured from.
        ASSERT_TRUE(state.try_emit_secondary_shot_report()) << c.name;
        state.tick += c.gap_ticks;
        state.aircraft.at("a1").bombs_remaining = c.bombs;
        EXPECT_EQ(state.try_emit_secondary_shot_report().has_value(), c.accepted) << c.name;
        EXPECT_EQ(state.notice, c.notice) << c.name;
        if (c.bombs == 0) {
            EXPECT_EQ(state.notice_tick, state.tick) << c.name;
        }
        EXPECT_EQ(state.local_projectiles.size(), c.accepted ? 2u : 1u) << c.name;
        EXPECT_EQ(state.last_secondary_release_tick, c.accepted ? state.tick : 500u) << c.name;
    }
    ClientState without_aircraft = make_state();
    EXPECT_FALSE(without_aircraft.try_emit_secondary_shot_report());
}

TEST(ShotReports, SpawnWithoutAnOwnAircraftStartsAtTheReportedOrigin) {
    ClientState state = make_state();
    // With no aircraft to take a velocity from, the tracer gets the muzzle speed alone, turned by
    // the reported yaw of 90,000 thousandths of a degree, which points along +y.
    state.spawn_local_projectile({7, {10, 20, 30}, 0, 90'000, 3u}, CombatWeaponKind::primary);
    ASSERT_EQ(state.local_projectiles.size(), 1u);
    const LocalProjectile& p = state.local_projectiles[0];
    EXPECT_FALSE(p.owner_aircraft_id);
    EXPECT_EQ(p.position, (FixedVec3{10, 20, 30}));
    EXPECT_EQ(p.velocity, (FixedVec3{0, 500'000, 0}));
    EXPECT_EQ(p.client_shot_id, 3u);
}

// A tracer carries two starts: the simulated one from the aircraft's snapshot and the drawn one
// from the presented ownship. The same muzzle offset applies to both, so the drawn x is 1,000 +
// 1,600 = 2,600 while the simulated x stays 1,600.
TEST(ShotReports, NewbornTracersStartAtTheDrawnMuzzle) {
    ClientState state = armed_state();
    AircraftSnapshot drawn = state.aircraft.at("a1");
    drawn.position = {1'000, 2'000, 101'000};
    drawn.linear_velocity = {0, 0, 3'000};
    state.presented_ownship = drawn;
    state.advance_primary_fire_for_frame(kFrame60, true);
    ASSERT_EQ(state.local_projectiles.size(), 1u);
    EXPECT_EQ(state.local_projectiles[0].position, (FixedVec3{1600, -329, 100'303}));
    EXPECT_EQ(state.local_projectiles[0].visual_origin, (FixedVec3{2'600, 1'671, 101'303}));
    // The drawn velocity takes the presented aircraft's 3,000 mm/s climb as its base, not the
    // snapshot's velocity.
    EXPECT_EQ(state.local_projectiles[0].visual_velocity, (FixedVec3{500'000, 0, 3'000}));

    // The ownship presentation moved after the shot; only a tracer that has
    // not been stepped follows it. A bomb never gets a drawn origin.
    const LocalProjectile stepped = state.local_projectiles[0];
    state.local_projectiles.push_back(stepped);
    // One step of age is enough to make the copy keep its drawn origin through the refresh.
    state.local_projectiles[1].age_steps = 1;
    state.try_emit_secondary_shot_report();
    state.presented_ownship->position = {5'000, 0, 100'000};
    state.refresh_newborn_local_projectile_visual_origins();
    // The new place plus the muzzle offset: 5,000 + 1,600 = 6,600, and 0 - 329 = -329.
    EXPECT_EQ(state.local_projectiles[0].visual_origin, (FixedVec3{6'600, -329, 100'303}));
    EXPECT_EQ(state.local_projectiles[1].visual_origin, (FixedVec3{2'600, 1'671, 101'303}));
    EXPECT_FALSE(state.local_projectiles[2].visual_origin);
}

// Directions are pitch, then yaw, in thousandths of a degree. Pitch is the angle above the
// horizontal length of the vector, so (500,000, 500,000) has length 707,107 and gives 45 degrees.
// Straight up has no heading and gets yaw 0; straight back gives +180,000, not -180,000.
TEST(ShotGeometry, LaunchDirectionOfAForwardVector) {
    struct Case {
        FixedVec3 forward;
        LaunchDirection expected;
    };
    const Case cases[] = {
        {{1'000'000, 0, 0}, {0, 0}},
        {{0, 1'000'000, 0}, {0, 90'000}},
        {{0, -1'000'000, 0}, {0, -90'000}},
        {{-1'000'000, 0, 0}, {0, 180'000}},
        {{0, 0, 1'000'000}, {90'000, 0}},
        {{600'000, 0, -800'000}, {-53'130, 0}},  // atan2(0.8, 0.6) = 53.1301 degrees
        {{500'000, 500'000, 707'107}, {45'000, 45'000}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(launch_direction(c.forward), c.expected) << c.forward.x << "," << c.forward.y << "," << c.forward.z;
    }
}

// Components are rounded to the nearest whole number, so 2.598 becomes 3, and added to the base
// velocity. A sum beyond the 32-bit range stops at the limit instead of wrapping to a negative
// speed, and the other components are unaffected.
TEST(ShotGeometry, LaunchVelocityRoundsAndSaturates) {
    struct Case {
        FixedVec3 base;
        LaunchDirection direction;
        std::int32_t speed;
        FixedVec3 expected;
    };
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const Case cases[] = {
        {{}, {0, 0}, 500'000, {500'000, 0, 0}},
        {{}, {90'000, 0}, 500'000, {0, 0, 500'000}},
        {{}, {0, 90'000}, 500'000, {0, 500'000, 0}},
        // 3 cos 60 degrees is a hair above 1.5, 3 sin 60 degrees is 2.598.
        {{}, {0, 60'000}, 3, {2, 3, 0}},
        {{}, {0, 180'000}, 3, {-3, 0, 0}},
        {{kMax - 10, 0, 7}, {0, 0}, 500'000, {kMax, 0, 7}},
        {{1, 2, 3}, {45'000, 0}, 0, {1, 2, 3}},
    };
    for (const Case& c : cases) EXPECT_EQ(launch_velocity(c.base, c.direction, c.speed), c.expected);
}

// The effective count is the server's rounds less the shots it hasn't counted yet. As the server
// catches up, an id leaves the pending set when a round leaves its count, so the number shown
// doesn't jump: 100 - 3 and then 99 - 2 are both 97.
TEST(AmmunitionPrediction, LocalShotsCountBeforeTheServerDoes) {
    ClientState state = armed_state();
    for (int i = 0; i < 3; ++i) {
        state.primary_fire_accumulator = Duration{83'333'333};
        ASSERT_TRUE(fired(state.advance_primary_fire_for_frame(kFrame60, true)));
    }
    EXPECT_EQ(state.effective_primary_ammo_remaining(), 97u);

    // The server has counted one of the three.
    AircraftSnapshot& a1 = state.aircraft.at("a1");
    a1.primary_ammo_remaining = 99;
    a1.primary_fire_count = 1;
    state.sync_primary_ammo_prediction();
    // The lowest id goes first, as the oldest shot is the one the server has counted.
    EXPECT_EQ(state.primary_ammo_prediction->pending_shot_ids, (std::set<std::uint32_t>{2, 3}));
    EXPECT_EQ(state.effective_primary_ammo_remaining(), 97u);

    // A count that moved without the ammunition consumes ids too.
    a1.primary_fire_count = 2;
    // The rounds stay at 99 while one more id is consumed, so the effective count goes up: 99 - 1
    // = 98.
    state.sync_primary_ammo_prediction();
    EXPECT_EQ(state.primary_ammo_prediction->pending_shot_ids, (std::set<std::uint32_t>{3}));
    EXPECT_EQ(state.effective_primary_ammo_remaining(), 98u);

    // A reload drops every pending shot.
    a1.primary_ammo_remaining = 200;
    // More rounds than before mean a reload. Keeping id 3 pending would show 199.
    state.sync_primary_ammo_prediction();
    EXPECT_TRUE(state.primary_ammo_prediction->pending_shot_ids.empty());
    EXPECT_EQ(state.effective_primary_ammo_remaining(), 200u);
}

TEST(AmmunitionPrediction, BelongsToOneAircraft) {
    ClientState state = armed_state();
    // This prediction belongs to another aircraft, so its 3 rounds are ignored and a1's own 100
    // are used.
    state.primary_ammo_prediction = PrimaryAmmoPrediction{"b9", {1, 2}, 0, 3, 5};
    EXPECT_EQ(state.effective_primary_ammo_remaining(), 100u);

    // The first shot rebases it on the own aircraft, dropping b9's ids.
    state.advance_primary_fire_for_frame(kFrame60, true);
    EXPECT_EQ(state.primary_ammo_prediction, (PrimaryAmmoPrediction{"a1", {1}, 0, 99, 100}));

    // A sync with a fire count that fell starts afresh.
    state.primary_ammo_prediction->authoritative_fire_count = 5;
    state.sync_primary_ammo_prediction();
    EXPECT_EQ(state.primary_ammo_prediction, (PrimaryAmmoPrediction{"a1", {}, 0, 100, 100}));

    // Without an own aircraft the prediction goes.
    state.members["p1"].aircraft_id.reset();
    state.sync_primary_ammo_prediction();
    EXPECT_FALSE(state.primary_ammo_prediction);
    EXPECT_FALSE(state.effective_primary_ammo_remaining());
}

}  // namespace
}  // namespace zorv_client::state
