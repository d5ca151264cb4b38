// The client's own flight of tracers and bombs: the step cadence, ballistics,
// strikes on aircraft and ground, lingering, scorch marks and bomb sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "tests/zorv_client/state/rules_hit_test.hpp"
#include "tests/zorv_client/state/state_fixtures.hpp"
#include "zorv_client/state/basics/core_bridge.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_core/weapons.hpp"

namespace zorv_client::state {
namespace {

using namespace zorv_protocol;
using namespace testing;

const assets::ClientRenderAssets kNoAssets{};

LocalProjectile tracer(FixedVec3 position, FixedVec3 velocity, std::optional<std::string> owner = std::nullopt) {
    LocalProjectile p;
    p.owner_aircraft_id = std::move(owner);
    p.origin = p.previous_position = p.position = position;
    p.velocity = velocity;
    p.weapon = CombatWeaponKind::primary;
    return p;
}

// A level tracer far above the ground, counting the steps it is flown.
ClientState state_with_high_tracer() {
    ClientState state = make_state();
    state.local_projectiles.push_back(tracer({0, 0, 10'000'000}, {500'000, 0, 0}));
    return state;
}

std::uint32_t steps_flown(const ClientState& state) { return state.local_projectiles.at(0).age_steps; }

// Steps a single projectile until something resolves it; the number of
// steps taken, or 0 when it never did within `limit`.
std::uint32_t step_until_impact(ClientState& state, std::uint32_t limit = 300) {
    for (std::uint32_t n = 1; n <= limit; ++n) {
        state.advance_local_projectiles_for_replay_ticks(1, kNoAssets);
        if (state.local_projectiles.empty() || state.local_projectiles[0].impact) return n;
    }
    return 0;
}

TEST(ProjectileSteps, FramesOfOneTickRunOneStepAndBankTheSurplus) {
    ClientState state = state_with_high_tracer();
    for (int frame = 0; frame < 100; ++frame) state.advance_local_projectiles_for_frame(Duration{16'666'667}, kNoAssets);
    EXPECT_EQ(steps_flown(state), 100u);
    EXPECT_EQ(state.local_projectile_step_accumulator.count(), 100 * 667);
}

TEST(ProjectileSteps, FrameCreditAndTheSixStepCap) {
    struct Case {
        const char* name;
        std::int64_t before_ns;
        std::int64_t frame_ns;
        std::uint32_t steps;
        std::int64_t after_ns;
    };
    const Case cases[] = {
        {"a 500 ms stall credits 100 ms", 0, 500'000'000, 6, 4'000},
        {"a whole step left after six is dropped", 16'666'000, 100'000'000, 6, 0},
        {"just short of a step", 0, 16'665'999, 0, 16'665'999},
        {"two steps", 16'000'000, 20'000'000, 2, 2'668'000},
    };
    for (const Case& c : cases) {
        ClientState state = state_with_high_tracer();
        state.local_projectile_step_accumulator = Duration{c.before_ns};
        state.advance_local_projectiles_for_frame(Duration{c.frame_ns}, kNoAssets);
        EXPECT_EQ(steps_flown(state), c.steps) << c.name;
        EXPECT_EQ(state.local_projectile_step_accumulator.count(), c.after_ns) << c.name;
    }
}

TEST(ProjectileSteps, ReplayRunsOneStepPerTick) {
    ClientState state = state_with_high_tracer();
    state.local_projectile_step_accumulator = Duration{15'000'000};
    state.advance_local_projectiles_for_replay_ticks(10, kNoAssets);
    EXPECT_EQ(steps_flown(state), 10u);
    EXPECT_EQ(state.local_projectile_step_accumulator.count(), 0);
}

TEST(ProjectileSteps, TracerDropsAndExpiresAfter120Steps) {
    ClientState state = state_with_high_tracer();
    state.advance_local_projectiles_for_replay_ticks(1, kNoAssets);
    const LocalProjectile& p = state.local_projectiles.at(0);
    EXPECT_EQ(p.previous_position, (FixedVec3{0, 0, 10'000'000}));
    EXPECT_EQ(p.position, (FixedVec3{8'333, 0, 9'999'997}));
    EXPECT_EQ(p.velocity, (FixedVec3{500'000, 0, -200}));
    state.advance_local_projectiles_for_replay_ticks(1, kNoAssets);
    EXPECT_EQ(state.local_projectiles.at(0).position, (FixedVec3{16'666, 0, 9'999'991}));

    state.advance_local_projectiles_for_replay_ticks(117, kNoAssets);
    ASSERT_EQ(state.local_projectiles.size(), 1u);
    EXPECT_FALSE(state.local_projectiles[0].impact);
    state.advance_local_projectiles_for_replay_ticks(1, kNoAssets);
    EXPECT_TRUE(state.local_projectiles.empty());
}

TEST(ProjectileSteps, TracersStrikeOnlyLiveOtherAircraft) {
    // b1 sits 10 m ahead of the tracer, which covers those 10 m in one step
    // and enters b1's tail box 6,650 mm in: 665,000 millionths of the step.
    struct Case {
        const char* name;
        std::optional<std::string> owner;
        bool crashed;
        bool spawned;
        bool strikes;
    };
    const Case cases[] = {
        {"another aircraft's tracer", "a1", false, true, true},
        {"a tracer without an owner", std::nullopt, false, true, true},
        {"the shooter's own tracer", "b1", false, true, false},
        {"a crashed aircraft", "a1", true, true, false},
        {"a despawned aircraft", "a1", false, false, false},
    };
    for (const Case& c : cases) {
        ClientState state = make_state();
        AircraftSnapshot b1 = aircraft("b1", {20'000, 0, 100'000});
        b1.status.crashed = c.crashed;
        b1.is_spawned = c.spawned;
        state.aircraft["b1"] = b1;
        state.local_projectiles.push_back(tracer({10'000, 0, 100'000}, {600'000, 0, 0}, c.owner));
        state.advance_local_projectiles_for_replay_ticks(1, kNoAssets);
        ASSERT_EQ(state.local_projectiles.size(), 1u) << c.name;
        const LocalProjectile& p = state.local_projectiles[0];
        if (c.strikes) {
            EXPECT_EQ(p.impact, ProjectileImpact::aircraft) << c.name;
            EXPECT_EQ(p.position, (FixedVec3{16'650, 0, 99'999})) << c.name;
            EXPECT_EQ(p.linger_steps, 1u) << c.name;
        } else {
            EXPECT_FALSE(p.impact) << c.name;
            EXPECT_EQ(p.position, (FixedVec3{20'000, 0, 99'997})) << c.name;
        }
        EXPECT_TRUE(state.combat_feedback_cues.empty()) << c.name;
    }
}

TEST(ProjectileSteps, EachTracerOfAStepPassesOnlyItsOwnShooter) {
    // Rows 1 km apart, each with an aircraft 10 m ahead of two tracers: one
    // fired by that aircraft (passes through it), one fired by the next row's
    // (strikes). More shooters than a step keeps owners for, their rounds
    // interleaved, ids sharing a prefix.
    constexpr int rows = 70;
    ClientState state = make_state();
    auto id = [](int k) { return "b" + std::to_string(k % rows); };
    auto y = [](int k) { return k * 1'000'000; };
    for (int k = 0; k < rows; ++k) state.aircraft[id(k)] = aircraft(id(k), {20'000, y(k), 100'000});
    for (int own = 0; own < 2; ++own)
        for (int k = 0; k < rows; ++k)
            state.local_projectiles.push_back(
                tracer({10'000, y(k), 100'000}, {600'000, 0, 0}, own == 0 ? id(k) : id(k + 1)));
    state.advance_local_projectiles_for_replay_ticks(1, kNoAssets);
    ASSERT_EQ(state.local_projectiles.size(), 2u * rows);
    for (std::size_t i = 0; i < state.local_projectiles.size(); ++i) {
        const LocalProjectile& p = state.local_projectiles[i];
        const int k = static_cast<int>(i) % rows;
        if (i < rows) {
            EXPECT_FALSE(p.impact) << i;
            EXPECT_EQ(p.position, (FixedVec3{20'000, y(k), 99'997})) << i;
        } else {
            EXPECT_EQ(p.impact, ProjectileImpact::aircraft) << i;
            EXPECT_EQ(p.position, (FixedVec3{16'650, y(k), 99'999})) << i;
        }
    }
}

TEST(ProjectileSteps, TheEarlierOfAircraftAndGroundWins) {
    // A tracer falling straight down from 2,000 mm to -1,000 mm crosses the
    // ground at 666,666 millionths of its step; b1's fuselage top (1,200 mm
    // above its centre) is met at 266,666 when b1 sits at 0, at 766,666 when
    // it is sunk to -1,500.
    struct Case {
        std::int32_t aircraft_z;
        ProjectileImpact impact;
        FixedVec3 point;
    };
    const Case cases[] = {
        {0, ProjectileImpact::aircraft, {0, 0, 1'201}},
        {-1'500, ProjectileImpact::surface, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        ClientState state = make_state();
        state.aircraft["b1"] = aircraft("b1", {0, 0, c.aircraft_z});
        state.local_projectiles.push_back(tracer({0, 0, 2'000}, {0, 0, -179'800}));
        state.advance_local_projectiles_for_replay_ticks(1, kNoAssets);
        ASSERT_EQ(state.local_projectiles.size(), 1u);
        EXPECT_EQ(state.local_projectiles[0].impact, c.impact) << c.aircraft_z;
        EXPECT_EQ(state.local_projectiles[0].position, c.point) << c.aircraft_z;
    }
}

TEST(ProjectileSteps, AProjectileAlreadyBelowGroundStrikesWhereItWas) {
    ClientState state = make_state();
    state.local_projectiles.push_back(tracer({300, -400, -500}, {60'000, 0, 0}));
    state.advance_local_projectiles_for_replay_ticks(1, kNoAssets);
    ASSERT_EQ(state.local_projectiles.size(), 1u);
    EXPECT_EQ(state.local_projectiles[0].impact, ProjectileImpact::surface);
    EXPECT_EQ(state.local_projectiles[0].position, (FixedVec3{300, -400, 0}));
    EXPECT_EQ(state.local_projectiles[0].previous_position, (FixedVec3{300, -400, -500}));
    // A tracer lingers one step.
    state.advance_local_projectiles_for_replay_ticks(1, kNoAssets);
    EXPECT_TRUE(state.local_projectiles.empty());
}

TEST(ProjectileSteps, BombOnFlatGroundLingersScorchesAndSounds) {
    ClientState state = make_state();
    join_and_fly(state);
    state.aircraft.at("a1").position = {0, 0, 1'000};
    state.aircraft.at("a1").bombs_remaining = 1;
    ASSERT_TRUE(state.try_emit_secondary_shot_report());
    ASSERT_GT(step_until_impact(state), 0u);

    const LocalProjectile& bomb = state.local_projectiles.at(0);
    EXPECT_EQ(bomb.position, (FixedVec3{0, 0, 0}));
    EXPECT_EQ(bomb.impact, ProjectileImpact::surface);
    EXPECT_EQ(bomb.linger_steps, 8u);
    EXPECT_EQ(state.bomb_impact_decals, (std::vector<BombImpactDecal>{{{0, 0, 0}, 0}}));
    EXPECT_EQ(state.combat_feedback_cues,
              (std::vector<CombatFeedbackCue>{{CombatFeedbackCueKind::BombImpact, 0},
                                              {CombatFeedbackCueKind::BombExplosion, 1'000}}));

    state.combat_feedback_cues.clear();
    state.advance_local_projectiles_for_replay_ticks(7, kNoAssets);
    ASSERT_EQ(state.local_projectiles.size(), 1u);
    EXPECT_EQ(state.local_projectiles[0].linger_steps, 1u);
    state.advance_local_projectiles_for_replay_ticks(1, kNoAssets);
    EXPECT_TRUE(state.local_projectiles.empty());
    EXPECT_TRUE(state.combat_feedback_cues.empty());

    state.advance_local_projectiles_for_replay_ticks(111, kNoAssets);
    ASSERT_EQ(state.bomb_impact_decals.size(), 1u);
    EXPECT_EQ(state.bomb_impact_decals[0].age_steps, 119u);
    state.advance_local_projectiles_for_replay_ticks(1, kNoAssets);
    EXPECT_TRUE(state.bomb_impact_decals.empty());
}

TEST(ProjectileSteps, BombSoundsWithoutAnOwnAircraftCarryNoDistance) {
    ClientState state = make_state();
    LocalProjectile bomb = tracer({5'000, 0, 2}, {});
    bomb.weapon = CombatWeaponKind::secondary;
    state.local_projectiles.push_back(bomb);
    ASSERT_EQ(step_until_impact(state), 1u);
    EXPECT_EQ(state.combat_feedback_cues,
              (std::vector<CombatFeedbackCue>{{CombatFeedbackCueKind::BombImpact, 0},
                                              {CombatFeedbackCueKind::BombExplosion, 0}}));
}

TEST(ProjectileSteps, TheNewest32ScorchMarksStay) {
    ClientState state = make_state();
    for (std::int32_t i = 0; i < 33; ++i) state.spawn_bomb_impact_decal({i, 0, 0});
    ASSERT_EQ(state.bomb_impact_decals.size(), 32u);
    EXPECT_EQ(state.bomb_impact_decals.front().position.x, 1);
    EXPECT_EQ(state.bomb_impact_decals.back().position.x, 32);
}

// A gap without projectiles ages the scorch marks and the bomb impacts
// waiting for their verdicts by its whole length at once, however long:
// marks aged 10 last 109 more steps, and a gap of nearly 2^32 ticks ends
// them too.
TEST(ProjectileSteps, AGapOfAnyLengthAgesTheMarksByItsLength) {
    const std::pair<std::uint32_t, bool> cases[] = {
        {109, true}, {110, false}, {UINT32_MAX - 9, false}, {UINT32_MAX, false}};
    for (const auto& [gap, stays] : cases) {
        SCOPED_TRACE(gap);
        ClientState state = make_state();
        state.bomb_impact_decals = {{{0, 0, 0}, 10}};
        state.unconfirmed_bomb_impacts = {{"b1", {0, 0, 0}, 10}};
        state.advance_local_projectiles_for_replay_ticks(gap, kNoAssets);
        ASSERT_EQ(state.bomb_impact_decals.size(), stays ? 1u : 0u);
        ASSERT_EQ(state.unconfirmed_bomb_impacts.size(), stays ? 1u : 0u);
        if (stays) {
            EXPECT_EQ(state.bomb_impact_decals[0].age_steps, 119);
            EXPECT_EQ(state.unconfirmed_bomb_impacts[0].age_steps, 119);
        }
    }
}

// A replay gap of nearly 2^32 ticks after a tracer with 20 steps to live
// and a fresh scorch mark: each of the tracer's steps is asked of the
// pass's bound and taken, then the rest of the gap at once, asked once,
// whatever its length. (The bound here refuses after a thousand steps.)
TEST(ProjectileSteps, TheRestOfAGapAfterTheLastProjectileCostsOneStep) {
    for (const std::uint32_t gap : {UINT32_MAX - 9, UINT32_MAX}) {
        SCOPED_TRACE(gap);
        ClientState state = state_with_high_tracer();
        state.local_projectiles[0].age_steps = 100;
        state.bomb_impact_decals = {{{0, 0, 0}, 0}};
        std::size_t asked = 0;
        const ClientState::ReplaySteps done = state.advance_local_projectiles_for_replay_ticks(
            gap, kNoAssets, [&](std::size_t) { return ++asked <= 1'000; });
        EXPECT_EQ(done.steps, gap);
        EXPECT_EQ(asked, 21u);
        // The tracer and the mark once a step, the rest of the gap once.
        EXPECT_LE(done.work, 21u * 2 + 2);
        EXPECT_TRUE(state.local_projectiles.empty());
        EXPECT_TRUE(state.bomb_impact_decals.empty());
    }
}

// A plateau 1,000 mm high, 100 km across, centred on the origin.
assets::ClientRenderAssets plateau_assets() {
    zorv_assets::CanonicalWorld world;
    world.definition.world_id = "isles";
    world.definition.terrain.width = 2;
    world.definition.terrain.height = 2;
    world.definition.terrain.cell_size_mm = 100'000'000;
    world.definition.terrain.world_x_bias_mm = 50'000'000;
    world.definition.terrain.world_y_bias_mm = 50'000'000;
    world.height_samples = {1'000, 1'000, 1'000, 1'000};
    assets::ClientRenderAssets assets;
    assets.world = assets::LoadedWorldScene{std::move(world), std::nullopt};
    return assets;
}

TEST(ProjectileSteps, BombsStrikeTheGroundAsDrawn) {
    struct Case {
        const char* name;
        bool terrain_enabled;
        std::optional<std::string> world_id;
        std::optional<std::string> height_scale;
        std::int32_t ground;
    };
    const Case cases[] = {
        {"the loaded world", true, "isles", std::nullopt, 1'000},
        {"twice as high as drawn", true, "isles", "2", 2'000},
        {"a scale that is not positive counts as 1", true, "isles", "-3", 1'000},
        {"terrain off", false, "isles", "2", 0},
        {"another world", true, "fjords", "2", 0},
        {"no world named", true, std::nullopt, "2", 0},
    };
    const assets::ClientRenderAssets assets = plateau_assets();
    for (const Case& c : cases) {
        CapturedDiagnostics diagnostics;
        if (c.height_scale) diagnostics.environment["ZORV_TERRAIN_VISUAL_HEIGHT_SCALE"] = *c.height_scale;
        ClientState state = make_state(diagnostics);
        state.world.terrain_enabled = c.terrain_enabled;
        state.world.world_id = c.world_id;
        LocalProjectile bomb = tracer({1'000, 2'000, 2'500}, {0, 0, -30'000});
        bomb.weapon = CombatWeaponKind::secondary;
        state.local_projectiles.push_back(bomb);
        for (int i = 0; i < 20 && !state.local_projectiles.at(0).impact; ++i) {
            state.advance_local_projectiles_for_replay_ticks(1, assets);
        }
        EXPECT_EQ(state.local_projectiles.at(0).position, (FixedVec3{1'000, 2'000, c.ground})) << c.name;
    }

    // The bomb camera's prediction uses the world's own heights, unscaled.
    AircraftSnapshot high = aircraft("a1", {0, 0, 20'000});
    EXPECT_EQ(predicted_bomb_impact_point(high, &assets.world->world), (FixedVec3{0, 0, 1'000}));
}

TEST(BombImpactPrediction, WhereAReleasedBombWouldLand) {
    struct Case {
        const char* name;
        FixedVec3 position;
        std::optional<FixedVec3> expected;
    };
    const Case cases[] = {
        {"release point under the ground", {10, 20, 500}, FixedVec3{10, 20, 0}},
        {"a low drop", {10, 20, 50'000}, FixedVec3{10, 20, 0}},
        {"too high to land within 240 steps", {10, 20, 200'000}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(predicted_bomb_impact_point(aircraft("a1", c.position), nullptr), c.expected) << c.name;
    }
}

TEST(BombImpactPrediction, MatchesTheBombTheClientFlies) {
    ClientState state = make_state();
    join_and_fly(state);
    AircraftSnapshot& a1 = state.aircraft.at("a1");
    a1.position = {-40'000, 7'000, 30'000};
    a1.linear_velocity = {100'000, -20'000, 5'000};
    a1.attitude = {10'000, 20'000, 30'000};
    a1.bombs_remaining = 1;
    const auto predicted = predicted_bomb_impact_point(a1, nullptr);
    ASSERT_TRUE(predicted);
    ASSERT_TRUE(state.try_emit_secondary_shot_report());
    ASSERT_GT(step_until_impact(state), 0u);
    EXPECT_EQ(state.local_projectiles.at(0).position, *predicted);
    EXPECT_GT(predicted->x, 0);
}

TEST(AircraftImpactPoint, TurnedAircraftAndMisses) {
    // b1 faces +y: its tail box lies towards -y. A tracer flying +y along
    // its centre line enters it like the one flying +x above.
    AircraftSnapshot b1 = aircraft("b1", {0, 20'000, 100'000});
    b1.attitude.yaw = 90'000;
    const auto hit = aircraft_impact_point({0, 10'000, 100'000}, {0, 20'000, 100'000}, b1);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->second, 665'000);
    EXPECT_EQ(hit->first, (FixedVec3{0, 16'650, 100'000}));
    EXPECT_FALSE(aircraft_impact_point({5'000, 10'000, 100'000}, {5'000, 20'000, 100'000}, b1));
}

// The bridge skips the hit test for segments that clearly miss: near the
// faces of the hit boxes' hull, on every axis and side, ends just inside,
// on and beyond each face, moving out, in, and along it, over lengths
// whose millionths reach past a millimetre, it answers as the hit test
// does, the hits that test's rounding gives just outside a face included.
TEST(AircraftBulletEntry, AnswersAsTheHitTestNearEveryFace) {
    // The hull's faces: right -3,450 .. 3,450, forward -3,350 .. 1,400,
    // up -1,300 .. 1,200.
    const std::int32_t low[3] = {-3'450, -3'350, -1'300}, high[3] = {3'450, 1'400, 1'200};
    std::size_t cases = 0, hits_outside = 0;
    for (int axis = 0; axis < 3; ++axis) {
        for (int side : {-1, 1}) {
            const std::int32_t face = side > 0 ? high[axis] : low[axis];
            for (std::int32_t length : {0, 7'000, 5'000'000, 40'000'000}) {
                for (std::int32_t beyond = -3; beyond <= 50; ++beyond) {
                    // Out from the face, in toward it (ending beyond it), and along it.
                    const std::int32_t starts[3] = {face + side * beyond, face + side * (beyond + length),
                                                    face + side * beyond};
                    const std::int32_t moves[3] = {side * length, -side * length, 0};
                    for (int way = 0; way < 3; ++way) {
                        FixedVec3 start{0, 0, 0}, delta{0, 0, 0};
                        std::int32_t* s[3] = {&start.x, &start.y, &start.z};
                        std::int32_t* d[3] = {&delta.x, &delta.y, &delta.z};
                        *s[axis] = starts[way];
                        *d[axis] = moves[way];
                        if (way == 2) *d[(axis + 1) % 3] = length;
                        const zorv_core::BulletHit full =
                            zorv_core::aircraft_bullet_hit(core_bridge::to_core(start), core_bridge::to_core(delta));
                        const auto entry = core_bridge::aircraft_bullet_entry(start, delta);
                        ASSERT_EQ(entry.has_value(), full.hit) << axis << " " << side << " " << length << " " << beyond << " " << way;
                        if (entry) {
                            EXPECT_EQ(*entry, full.entry);
                        }
                        hits_outside += full.hit && beyond > 0 && way != 2;
                        ++cases;
                    }
                }
            }
        }
    }
    EXPECT_GT(hits_outside, 0u);  // the rounding's hits are among them
    EXPECT_EQ(cases, 3u * 2 * 4 * 54 * 3);
}

// The rules' hit test on all three body coordinates of both ends of a
// segment (rules_hit_test.hpp), and the world point at a body offset: the
// answer the strike test must give.
struct FullHitTest {
    AircraftSnapshot target;
    AircraftOrientationBasis basis;
    std::array<const FixedVec3*, 3> axes;

    explicit FullHitTest(const AircraftSnapshot& aircraft)
        : target(aircraft), basis(aircraft.orientation_basis()), axes{&basis.right, &basis.forward, &basis.up} {}

    // The world point at body offset b.
    FixedVec3 world(const std::int64_t (&b)[3]) const {
        std::int64_t p[3] = {target.position.x, target.position.y, target.position.z};
        for (int a = 0; a < 3; ++a) {
            p[0] += axes[a]->x * b[a] / 1'000'000;
            p[1] += axes[a]->y * b[a] / 1'000'000;
            p[2] += axes[a]->z * b[a] / 1'000'000;
        }
        auto clamped = [](std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); };
        return FixedVec3{clamped(p[0]), clamped(p[1]), clamped(p[2])};
    }
    zorv_core::BulletHit operator()(const FixedVec3& start, const FixedVec3& end) const {
        return rules_bullet_hit(start, end, target);
    }
};

// The strike test takes an aircraft's body axes one at a time and stops at
// the first that shows a miss. Tracers along each body axis of a turned
// aircraft, passing it at offsets on the other two inside, near and beyond
// each face of the hit boxes (and beyond 2^30 mm, where every axis is worked
// out), strike exactly where the hit test on all three body coordinates
// says.
TEST(AircraftImpactPoint, AnswersAsTheHitTestOnAllThreeBodyAxes) {
    AircraftSnapshot target = aircraft("t1", {1'000'000, -2'000'000, 300'000});
    target.attitude = {15'000, -30'000, 120'000};
    const FullHitTest full_test(target);
    std::size_t hits = 0, cases = 0;
    for (int along = 0; along < 3; ++along) {
        for (std::int64_t offset : {-5'000, -3'400, -2'000, -1'250, 0, 1'150, 1'350, 3'300, 1'500'000'000}) {
            for (std::int64_t aside : {0, 900}) {
                std::int64_t from[3]{}, to[3]{};
                from[along] = -6'000;
                to[along] = 6'000;
                from[(along + 1) % 3] = to[(along + 1) % 3] = offset;
                from[(along + 2) % 3] = to[(along + 2) % 3] = aside;
                const FixedVec3 start = full_test.world(from), end = full_test.world(to);
                const zorv_core::BulletHit full = full_test(start, end);
                const auto hit = aircraft_impact_point(start, end, target);
                ASSERT_EQ(hit.has_value(), full.hit) << along << " " << offset << " " << aside;
                if (hit) {
                    EXPECT_EQ(hit->second, full.entry) << along << " " << offset << " " << aside;
                }
                hits += full.hit;
                ++cases;
            }
        }
    }
    EXPECT_GT(hits, 10u);
    EXPECT_LT(hits, cases - 10);
}

// Before the body coordinates, the strike test passes over tracers that lie
// wholly outside a cube around the aircraft, sized so that none of them can
// be struck. Tracers of every length up to far beyond a step's, in every
// direction, passing every turned aircraft from through its middle to well
// beyond its boxes, strike exactly where the full hit test says.
TEST(AircraftImpactPoint, TracersPassingAtAnyDistanceStrikeAsTheFullHitTestSays) {
    std::mt19937 random(61);
    auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    auto direction = [&] {
        for (;;) {
            const double x = uniform(-1, 1), y = uniform(-1, 1), z = uniform(-1, 1);
            const double n = std::sqrt(x * x + y * y + z * z);
            if (n > 0.1 && n <= 1.0) return std::array<double, 3>{x / n, y / n, z / n};
        }
    };
    std::size_t hits = 0, cases = 0;
    for (int turn = 0; turn < 40; ++turn) {
        AircraftSnapshot target = aircraft("t1", {static_cast<std::int32_t>(uniform(-4e7, 4e7)),
                                                  static_cast<std::int32_t>(uniform(-4e7, 4e7)),
                                                  static_cast<std::int32_t>(uniform(0, 4e6))});
        target.attitude = {static_cast<std::int32_t>(uniform(-90'000, 90'000)),
                           static_cast<std::int32_t>(uniform(-180'000, 180'000)),
                           static_cast<std::int32_t>(uniform(-180'000, 180'000))};
        const FullHitTest full_test(target);
        for (int shot = 0; shot < 1'000; ++shot) {
            // A point of the tracer's line, and the tracer's length and
            // where along the line it lies.
            // Half of them pass by a corner of a hit box, just inside or
            // outside it: the farthest reach of the boxes.
            const auto along = direction();
            std::array<double, 3> centre;
            if (shot % 2 == 0) {
                const auto aside = direction();
                const double passing = uniform(0, 9'000);
                const double position[3] = {1.0 * target.position.x, 1.0 * target.position.y, 1.0 * target.position.z};
                for (int a = 0; a < 3; ++a) centre[a] = position[a] + aside[a] * passing;
            } else {
                const auto& box = zorv_core::AIRCRAFT_HIT_BOXES[static_cast<std::size_t>(shot / 2) % 5];
                const double out = uniform(-50, 300);
                auto corner = [&](std::int32_t c, std::int32_t h, int bit) {
                    const double at = c + ((shot >> (4 + bit)) & 1 ? h : -h);
                    return at + (at < 0 ? -out : out);
                };
                const std::int64_t body[3] = {std::lround(corner(box.centre.x, box.half_extent.x, 0)),
                                              std::lround(corner(box.centre.y, box.half_extent.y, 1)),
                                              std::lround(corner(box.centre.z, box.half_extent.z, 2))};
                const FixedVec3 at = full_test.world(body);
                centre = {1.0 * at.x, 1.0 * at.y, 1.0 * at.z};
            }
            const double length = shot % 10 == 0 ? uniform(1, 150'000) : uniform(1, 20'000);
            const double from_nearest = uniform(-1.2, 0.2) * length;
            auto point = [&](double t) {
                return FixedVec3{static_cast<std::int32_t>(std::lround(centre[0] + along[0] * t)),
                                 static_cast<std::int32_t>(std::lround(centre[1] + along[1] * t)),
                                 static_cast<std::int32_t>(std::lround(centre[2] + along[2] * t))};
            };
            const FixedVec3 start = point(from_nearest), end = point(from_nearest + length);
            const zorv_core::BulletHit full = full_test(start, end);
            const auto hit = aircraft_impact_point(start, end, target);
            ASSERT_EQ(hit.has_value(), full.hit) << turn << " " << shot;
            if (hit) {
                ASSERT_EQ(hit->second, full.entry) << turn << " " << shot;
            }
            hits += full.hit;
            ++cases;
        }
    }
    EXPECT_GT(hits, cases / 20);
    EXPECT_LT(hits, cases / 2);
}

}  // namespace
}  // namespace zorv_client::state
