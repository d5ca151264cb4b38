// What the client holds of projectiles is bounded, whatever the server (or a
// replay) reports: every way a projectile comes to be keeps the list within
// its limit, retiring the oldest still in flight first; the bomb impacts
// waiting for their verdicts are bounded too.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/zorv_client/state/state_fixtures.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {
namespace {

using namespace zorv_protocol;
using namespace testing;

constexpr std::size_t kLimit = kMaxLocalProjectiles;
const assets::ClientRenderAssets kFlat{};

// A projectile told apart by its origin's x, flying or struck.
LocalProjectile numbered(std::int32_t number, bool struck = false) {
    LocalProjectile p;
    p.origin = p.previous_position = p.position = {number, 0, 5'000'000};
    p.velocity = {0, 0, 0};
    if (struck) {
        p.impact = ProjectileImpact::surface;
        p.linger_steps = kBombSurfaceLingerSteps;
    }
    return p;
}

std::vector<std::int32_t> numbers(const std::vector<LocalProjectile>& list) {
    std::vector<std::int32_t> out;
    for (const auto& p : list) out.push_back(p.origin.x);
    return out;
}

std::vector<std::int32_t> range(std::int32_t first, std::int32_t end) {
    std::vector<std::int32_t> out;
    for (std::int32_t n = first; n < end; ++n) out.push_back(n);
    return out;
}

TEST(ProjectileLimit, RoomIsMadeByRetiringTheOldestInFlightFirst) {
    const auto full = static_cast<std::int32_t>(kLimit);
    struct Case {
        const char* name;
        std::int32_t held;
        std::int32_t struck;  // the first `struck` held have struck and linger
        std::size_t incoming;
        std::vector<std::int32_t> left;
    };
    const auto joined = [](std::vector<std::int32_t> a, const std::vector<std::int32_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"room enough", 100, 0, 10, range(0, 100)},
        {"exactly full after", full - 10, 0, 10, range(0, full - 10)},
        {"one over: the oldest goes", full, 0, 1, range(1, full)},
        {"the lingering stay while any flies", full, 10, 5, joined(range(0, 10), range(15, full))},
        {"then the oldest lingering go", full, full - 3, 5, range(2, full - 3)},
        {"more than the limit empties the list", full, 0, kLimit + 100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LocalProjectile> list;
        for (std::int32_t n = 0; n < c.held; ++n) list.push_back(numbered(n, n < c.struck));
        make_room_for_projectiles(list, c.incoming);
        EXPECT_EQ(numbers(list), c.left);
    }
}

// An id whose number is written in five digits, so that ids sort as their
// numbers do.
std::string padded_id(char prefix, std::size_t number) {
    const std::string digits = std::to_string(number);
    return prefix + std::string(digits.size() < 5 ? 5 - digits.size() : 0, '0') + digits;
}

// `count` remote aircraft "r00000", "r00001" and on, 300 m apart in a row,
// 2 km up, each with the given fire counts.
std::vector<AircraftSnapshot> remote_fleet(std::size_t count, std::uint32_t primary, std::uint32_t secondary) {
    std::vector<AircraftSnapshot> fleet;
    for (std::size_t i = 0; i < count; ++i) {
        AircraftSnapshot a = aircraft(padded_id('r', i), {static_cast<std::int32_t>(i) * 300'000, 0, 2'000'000});
        a.primary_fire_count = primary;
        a.secondary_release_count = secondary;
        fleet.push_back(a);
    }
    return fleet;
}

// A session whose server reports 1,000 aircraft each firing five rounds and
// five bombs a tick: each tick spawns 10,000 projectiles, of which the list
// keeps the newest within the limit, in the order they were fired. With the
// remote presentation on, the spawns wait for their tick and keep the limit
// all the same.
TEST(ProjectileLimit, RemoteFireOfAWholeFleetKeepsTheNewestWithinTheLimit) {
    constexpr std::size_t kFleet = 1000;
    for (const bool presented : {false, true}) {
        SCOPED_TRACE(presented ? "remote presentation on" : "spawned at once");
        ClientState state = make_state();
        if (presented) state.set_remote_aircraft_presentation_config(RemoteAircraftPresentationConfig{});
        state.apply_tick(tick_update(100, remote_fleet(kFleet, 0, 0)), true);
        for (std::uint32_t tick = 101; tick <= 110; ++tick) {
            const std::uint32_t grown = (tick - 100) * 5;
            state.apply_tick(tick_update(tick, remote_fleet(kFleet, grown, grown)), true);
            if (presented) state.update_remote_visual_aircraft_for_render(Duration{16'666'667}, *state.remote_presentation_config);
            state.advance_local_projectiles_for_replay_ticks(1, kFlat);
            ASSERT_LE(state.local_projectiles.size(), kLimit) << tick;
        }
        ASSERT_EQ(state.local_projectiles.size(), kLimit);
        // The newest are the last aircraft's bombs of the last tick spawned,
        // stepped once since.
        const LocalProjectile& newest = state.local_projectiles.back();
        EXPECT_EQ(newest.owner_aircraft_id, "r00999");
        EXPECT_EQ(newest.weapon, CombatWeaponKind::secondary);
        EXPECT_EQ(newest.age_steps, 1u);
    }
}

// More aircraft firing at every tick than the spawns a queue that dropped
// its oldest held over the presentation's delay (16,384): every frame from
// the delay on releases the shots of the tick it reaches, as many as the
// list keeps, however many aircraft fire.
TEST(ProjectileLimit, MoreRemoteFireNeverPresentsFewerRounds) {
    struct Case {
        const char* name;
        std::size_t fleet;
        std::uint32_t rounds, bombs;  // a tick, each
        std::size_t released;         // a frame
    };
    const Case cases[] = {
        {"2,500 aircraft firing a round a tick", 2'500, 1, 0, 2'500},
        {"3,500 aircraft firing a round a tick", 3'500, 1, 0, 3'500},
        {"4,096 aircraft firing five rounds and five bombs a tick", 4'096, 5, 5, kLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientState state = make_state();
        state.set_remote_aircraft_presentation_config(RemoteAircraftPresentationConfig{});
        const RemoteAircraftPresentationConfig& config = *state.remote_presentation_config;
        const std::uint32_t delay = presentation::delay_ms_to_ticks(config.delay_ms);
        state.apply_tick(tick_update(100, remote_fleet(c.fleet, 0, 0)), true);
        std::vector<std::size_t> released;
        for (std::uint32_t fired = 1; fired <= delay + 5; ++fired) {
            state.apply_tick(tick_update(100 + fired, remote_fleet(c.fleet, fired * c.rounds, fired * c.bombs)), true);
            state.update_remote_visual_aircraft_for_render(Duration{16'666'667}, config);
            released.push_back(static_cast<std::size_t>(
                std::ranges::count_if(state.local_projectiles, [](const LocalProjectile& p) { return p.age_steps == 0; })));
            state.advance_local_projectiles_for_replay_ticks(1, kFlat);
        }
        std::vector<std::size_t> expected(delay, 0);
        expected.resize(delay + 5, c.released);
        EXPECT_EQ(released, expected);
    }
}

// With the remote presentation on, an update queues the shots that spawned
// at once would be kept: the newest 4,096 of the fleet's, an aircraft's
// spawn cut by the limit starting at its first kept shot.
TEST(ProjectileLimit, AnUpdateQueuesTheShotsThatSpawnedAtOnceWouldBeKept) {
    constexpr std::size_t kFleet = 1'000;  // five rounds each: 5,000 shots
    ClientState at_once = make_state();
    ClientState queued = make_state();
    queued.set_remote_aircraft_presentation_config(RemoteAircraftPresentationConfig{});
    for (ClientState* state : {&at_once, &queued}) {
        state->apply_tick(tick_update(100, remote_fleet(kFleet, 0, 0)), true);
        state->apply_tick(tick_update(101, remote_fleet(kFleet, 5, 0)), true);
    }
    // The shots of each aircraft, in the order they were spawned or queued.
    std::vector<std::pair<std::string, std::size_t>> spawned, waiting;
    for (const LocalProjectile& p : at_once.local_projectiles) {
        if (spawned.empty() || spawned.back().first != *p.owner_aircraft_id) spawned.emplace_back(*p.owner_aircraft_id, 0);
        ++spawned.back().second;
    }
    for (const PendingRemoteProjectileSpawn& spawn : queued.pending_remote_projectile_spawns)
        waiting.emplace_back(spawn.aircraft_id, spawn.shot_count);
    ASSERT_EQ(at_once.local_projectiles.size(), kLimit);
    EXPECT_EQ(waiting, spawned);
    // 904 shots passed over: 180 aircraft's five, and four of the next.
    EXPECT_EQ(queued.pending_remote_projectile_spawns.front(),
              (PendingRemoteProjectileSpawn{"r00180", 101, 1, 4, CombatWeaponKind::primary}));
}

// Spawned at once, the shots the limit passes over are never made: the
// list holds exactly the newest shots of the whole fleet's orders, each
// from its own gun, the order cut by the limit starting at its first kept
// shot (the second of its two, from the other gun than the first's).
TEST(ProjectileLimit, RemoteFirePastTheLimitKeepsTheShotsTheWholeOrdersEndWith) {
    // 2,100 aircraft firing two rounds each and the last three: 4,201 shots,
    // the newest 4,096 of which start at the second round of one aircraft.
    constexpr std::size_t kFleet = 2'100;
    ClientState state = make_state();
    state.apply_tick(tick_update(100, remote_fleet(kFleet, 0, 0)), true);
    std::vector<AircraftSnapshot> fired = remote_fleet(kFleet, 2, 0);
    fired.back().primary_fire_count = 3;
    state.apply_tick(tick_update(101, fired), true);

    std::vector<std::pair<std::string, FixedVec3>> whole;
    for (const auto& [id, record] : state.aircraft) {
        for (const FixedVec3& origin :
             remote_projectile_spawn_order(record, CombatWeaponKind::primary, record.primary_fire_count, 0).origins)
            whole.emplace_back(id, origin);
    }
    ASSERT_EQ(whole.size(), 2 * kFleet + 1);
    ASSERT_NE(whole[0].second, whole[1].second) << "the two guns must lie apart";
    ASSERT_EQ(state.local_projectiles.size(), kLimit);
    const std::size_t passed_over = whole.size() - kLimit;
    ASSERT_EQ(passed_over % 2, 1u) << "the first shot kept must be the second of its order";
    for (std::size_t i = 0; i < kLimit; ++i) {
        const LocalProjectile& p = state.local_projectiles[i];
        ASSERT_EQ(p.owner_aircraft_id, whole[passed_over + i].first) << i;
        ASSERT_EQ(p.origin, whole[passed_over + i].second) << i;
        EXPECT_EQ(p.weapon, CombatWeaponKind::primary) << i;
    }
}

TEST(ProjectileLimit, AnOwnShotRetiresTheOldestRemoteRoundAtTheLimit) {
    ClientState state = make_state();
    join_and_fly(state);
    state.aircraft.at("a1").primary_ammo_remaining = 100;
    state.tick = 500;
    for (std::int32_t n = 0; n < static_cast<std::int32_t>(kLimit); ++n) state.local_projectiles.push_back(numbered(n));
    state.primary_fire_accumulator = Duration{83'333'333};
    state.advance_primary_fire_for_frame(Duration{16'666'667}, true);
    ASSERT_EQ(state.local_projectiles.size(), kLimit);
    EXPECT_EQ(state.local_projectiles.front().origin.x, 1);
    EXPECT_EQ(state.local_projectiles.back().owner_aircraft_id, "a1");
    EXPECT_EQ(state.local_projectiles.back().client_shot_id, 1u);
}

// Bomb verdicts on bombs the client never flew make one each where they
// struck: an update of more such verdicts than the limit leaves the newest.
TEST(ProjectileLimit, BombsMadeByVerdictsKeepTheNewestWithinTheLimit) {
    ClientState state = make_state();
    auto update = tick_update(101, {});
    for (std::size_t i = 0; i <= kLimit + 50; ++i) {
        update.signaling.combat.push_back({ProjectileResolvedSignal{padded_id('v', i), CombatWeaponKind::secondary, std::nullopt,
                                                                    ProjectileOutcomeKind::aircraft_impact,
                                                                    FixedVec3{static_cast<std::int32_t>(i), 0, 0}}});
    }
    state.apply_tick(update, true);
    ASSERT_EQ(state.local_projectiles.size(), kLimit);
    EXPECT_EQ(state.local_projectiles.front().position.x, 51);
    EXPECT_EQ(state.local_projectiles.back().position.x, static_cast<std::int32_t>(kLimit + 50));
}

// Each of the owner's bombs that lands before its verdict is remembered
// until the verdict comes: no more than the limit of them, the newest.
TEST(ProjectileLimit, BombImpactsWaitingForVerdictsKeepTheNewest) {
    constexpr std::size_t kBombs = kMaxUnconfirmedBombImpacts + 500;
    ClientState state = make_state();
    for (std::size_t i = 0; i < kBombs; ++i) {
        LocalProjectile bomb = numbered(static_cast<std::int32_t>(i) * 10);
        bomb.origin.z = bomb.previous_position.z = bomb.position.z = 10;
        bomb.velocity = {0, 0, -60'000};
        bomb.weapon = CombatWeaponKind::secondary;
        bomb.owner_aircraft_id = "b1";
        state.local_projectiles.push_back(bomb);
    }
    state.advance_local_projectiles_for_replay_ticks(1, kFlat);
    ASSERT_EQ(state.unconfirmed_bomb_impacts.size(), kMaxUnconfirmedBombImpacts);
    EXPECT_EQ(state.unconfirmed_bomb_impacts.front().point.x, 5000);
    EXPECT_EQ(state.unconfirmed_bomb_impacts.back().point.x, static_cast<std::int32_t>(kBombs - 1) * 10);
}

}  // namespace
}  // namespace zorv_client::state
