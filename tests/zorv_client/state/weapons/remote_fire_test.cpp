// Remote fire seen as counter growth, and the server's verdicts on shots and
// bombs applied to the client's projectiles.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/zorv_client/state/state_fixtures.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {
namespace {

using namespace zorv_protocol;
using namespace testing;

// Checks how the client's projectile list, scorch marks and sound cues follow two kinds of server
// input: the fire counters inside aircraft snapshots, and the verdicts on shots and bombs. The
// counter tests set a baseline with a first tick update and then grow, lower or drop the counters.
// The verdict tests put projectiles in place and then reconcile verdicts directly or send them
// inside a tick update. Primary shots are matched by client shot id; bombs carry no id and are
// matched by owner, unconfirmed landings before falling bombs. Lengths are whole millimetres, so a
// velocity of 60'000 is 60 m/s. The empty assets below give flat ground at z = 0.
const assets::ClientRenderAssets kNoFireAssets{};

// The player flies a1 at (0, 0, 1000); b1 flies level towards +x at
// (0, 0, 100000) with 60 m/s.
ClientState dogfight_state() {
    ClientState state = make_state();
    join_and_fly(state);
    // Directly below b1, so the distance in a cue from b1's bomb is a plain difference in height.
    state.aircraft.at("a1").position = {0, 0, 1'000};
    state.members["p2"] = member("p2", "Bee", "b1", "side_b");
    // Updates in the tests count on from here, mostly starting at 101.
    state.tick = 100;
    return state;
}

// Both arguments are running totals as the server reports them, not the number of new shots. The
// client has to take the difference from the totals it saw before.
AircraftSnapshot b1_with(std::uint32_t primary, std::uint32_t secondary = 0) {
    AircraftSnapshot b1 = aircraft("b1", {0, 0, 100'000});
    b1.linear_velocity = {60'000, 0, 0};
    b1.primary_fire_count = primary;
    b1.secondary_release_count = secondary;
    return b1;
}

// A tick update carrying the own aircraft and b1.
void apply_counts(ClientState& state, std::uint32_t tick, std::uint32_t primary, std::uint32_t secondary = 0) {
    // The own aircraft is copied from the state as it stands, so a change a test makes to a1
    // beforehand arrives as if the server had sent it. The final true lets the update spawn
    // effects; false is the quiet form used for a replay seek.
    state.apply_tick(tick_update(tick, {state.aircraft.at("a1"), b1_with(primary, secondary)}), true);
}

// Keeps list order, so comparing the result checks both which guns fired and in what sequence.
std::vector<FixedVec3> origins(const ClientState& state) {
    std::vector<FixedVec3> out;
    for (const auto& p : state.local_projectiles) out.push_back(p.origin);
    return out;
}

// b1's muzzles in level flight towards +x: 1'600 ahead of its position, 329 to the side and 303
// above. Facing +x, the right side is negative y.
constexpr FixedVec3 kRightGun{1'600, -329, 100'303};
constexpr FixedVec3 kLeftGun{1'600, 329, 100'303};

TEST(RemoteFire, CounterGrowthSpawnsTracersFromAlternatingGuns) {
    ClientState state = dogfight_state();
    // The first sight of b1 only records a baseline. Without that rule an aircraft coming into
    // view with 120 shots behind it would burst into tracers.
    apply_counts(state, 101, 120);
    EXPECT_TRUE(state.local_projectiles.empty());
    EXPECT_EQ(state.remote_fire_counts.at("b1"), (RemoteFireCounts{120, 0}));

    // Growth from 120 to 123 gives shot indices 120, 121 and 122. Even indices leave the right gun
    // and odd ones the left, hence right, left, right.
    apply_counts(state, 102, 123);
    EXPECT_EQ(origins(state), (std::vector<FixedVec3>{kRightGun, kLeftGun, kRightGun}));
    for (const LocalProjectile& p : state.local_projectiles) {
        EXPECT_EQ(p.owner_aircraft_id, "b1");
        // The aircraft's own 60'000 plus a muzzle speed of 500'000 along its heading.
        EXPECT_EQ(p.velocity, (FixedVec3{560'000, 0, 0}));
        EXPECT_EQ(p.weapon, CombatWeaponKind::primary);
        // The id belongs to shots this client fired itself, so a remote tracer has none and a
        // verdict cannot find it by id.
        EXPECT_FALSE(p.client_shot_id);
        EXPECT_FALSE(p.visual_origin);
    }
    EXPECT_TRUE(state.combat_feedback_cues.empty());
}

// Covers the limit on tracers from one update and the handling of counters that stand still or go
// back. A growth of 20 yields five tracers, taken from the start of the growth: indices 10 to 14,
// so right, left, right, left, right. The baseline still moves all the way to 30, so the 15 left
// out do not turn up in a later update.
TEST(RemoteFire, WhatAGrowthSpawns) {
    struct Case {
        const char* name;
        std::uint32_t before;
        std::uint32_t after;
        std::size_t tracers;
        std::uint32_t first_index;
    };
    const Case cases[] = {
        {"a jump of 20 spawns five", 10, 30, 5, 10},
        {"no change", 10, 10, 0, 0},
        {"a fall only lowers the baseline", 10, 4, 0, 0},
    };
    for (const Case& c : cases) {
        ClientState state = dogfight_state();
        apply_counts(state, 101, c.before);
        apply_counts(state, 102, c.after);
        ASSERT_EQ(state.local_projectiles.size(), c.tracers) << c.name;
        for (std::size_t i = 0; i < c.tracers; ++i) {
            // Derives the gun from the shot index and not from the position in the list, so a
            // growth that starts at an odd index would begin with the left gun.
            const bool right = (c.first_index + i) % 2 == 0;
            EXPECT_EQ(state.local_projectiles[i].origin, right ? kRightGun : kLeftGun) << c.name << " " << i;
        }
        EXPECT_EQ(state.remote_fire_counts.at("b1").primary_fire_count, c.after) << c.name;
    }
    // After a fall the next growth counts from the lowered value.
    ClientState state = dogfight_state();
    apply_counts(state, 101, 10);
    apply_counts(state, 102, 4);
    // From 4 to 6 gives indices 4 and 5, right then left. Had the baseline stayed at 10, this
    // update would still look like a fall and spawn nothing.
    apply_counts(state, 103, 6);
    EXPECT_EQ(origins(state), (std::vector<FixedVec3>{kRightGun, kLeftGun}));
}

TEST(RemoteFire, BombReleasesSoundAtTheirDistance) {
    ClientState state = dogfight_state();
    // The baseline is 2 releases here, so the next update's 3 means one new bomb and not three.
    apply_counts(state, 101, 0, 2);
    apply_counts(state, 102, 0, 3);
    ASSERT_EQ(state.local_projectiles.size(), 1u);
    const LocalProjectile& bomb = state.local_projectiles[0];
    // The bomb starts 700 below b1 and takes over b1's velocity unchanged, with no muzzle speed
    // added.
    EXPECT_EQ(bomb.origin, (FixedVec3{0, 0, 99'300}));
    EXPECT_EQ(bomb.velocity, (FixedVec3{60'000, 0, 0}));
    EXPECT_EQ(bomb.weapon, CombatWeaponKind::secondary);
    // The cue carries the distance from the own aircraft: 99'300 - 1'000 = 98'300.
    EXPECT_EQ(state.combat_feedback_cues,
              (std::vector<CombatFeedbackCue>{{CombatFeedbackCueKind::BombRelease, 98'300}}));
}

TEST(RemoteFire, OwnAircraftAndSnapshotsSpawnNothing) {
    ClientState state = dogfight_state();
    // Plants a baseline for the own aircraft, so that its counter of 50 would count as growth if
    // it were handled like a remote one. The update must drop the entry as well as spawn nothing.
    state.remote_fire_counts["a1"] = {0, 0};
    state.aircraft.at("a1").primary_fire_count = 50;
    apply_counts(state, 101, 7);
    state.aircraft.at("a1").primary_fire_count = 60;
    apply_counts(state, 102, 7);
    EXPECT_TRUE(state.local_projectiles.empty());
    EXPECT_FALSE(state.remote_fire_counts.contains("a1"));

    // A snapshot takes the grown counters as the new baseline.
    state.apply_snapshot(snapshot(103, {state.members.at("p1"), state.members.at("p2")},
                                  {state.aircraft.at("a1"), b1_with(40, 3)}));
    EXPECT_TRUE(state.local_projectiles.empty());
    EXPECT_EQ(state.remote_fire_counts.at("b1"), (RemoteFireCounts{40, 3}));
    apply_counts(state, 104, 41, 3);
    EXPECT_EQ(state.local_projectiles.size(), 1u);

    // An aircraft that leaves the map loses its entry; a quiet update (a
    // replay seek) spawns nothing.
    state.apply_tick(tick_update(105, {state.aircraft.at("a1")}), true);
    EXPECT_FALSE(state.remote_fire_counts.contains("b1"));
    // b1 is new again after its absence, so this update would spawn nothing in any case. The next
    // one, growing from 80 to 90, shows that the quiet flag holds effects back. The single
    // projectile still present is the one from tick 104.
    state.apply_tick(tick_update(106, {state.aircraft.at("a1"), b1_with(80, 9)}), false);
    state.apply_tick(tick_update(107, {state.aircraft.at("a1"), b1_with(90, 9)}), false);
    EXPECT_EQ(state.local_projectiles.size(), 1u);
}

TEST(RemoteFire, WithPresentationSmoothingTheSpawnWaitsForItsTick) {
    ClientState state = dogfight_state();
    state.set_remote_aircraft_presentation_config(RemoteAircraftPresentationConfig{});
    apply_counts(state, 499, 0, 1);
    apply_counts(state, 500, 2, 2);
    EXPECT_TRUE(state.local_projectiles.empty());
    EXPECT_TRUE(state.combat_feedback_cues.empty());
    // Each entry holds the aircraft, the tick, the number of new shots, the first shot index and
    // the weapon. Primary fire grew from 0 to 2, giving count 2 from index 0; bombs grew from 1 to
    // 2, giving count 1 from index 1. Neither a projectile nor a cue may appear before the entry
    // is due.
    EXPECT_EQ(state.pending_remote_projectile_spawns,
              (std::deque<PendingRemoteProjectileSpawn>{{"b1", 500, 2, 0, CombatWeaponKind::primary},
                                                        {"b1", 500, 1, 1, CombatWeaponKind::secondary}}));
}

TEST(RemoteFire, SpawnOrdersAimAlongTheHeading) {
    AircraftSnapshot b1 = b1_with(0);
    b1.attitude.yaw = 90'000;  // facing +y: the right gun is towards +x
    // Asks for two shots from index 7. That index is odd, so the left gun comes first and index 8
    // takes the right.
    const RemoteProjectileSpawnOrder order = remote_projectile_spawn_order(b1, CombatWeaponKind::primary, 2, 7);
    EXPECT_EQ(order.aircraft_id, "b1");
    EXPECT_EQ(order.yaw_mdeg, 90'000);
    EXPECT_EQ(order.pitch_mdeg, 0);
    EXPECT_EQ(order.first_shot_index, 7u);
    // The level offsets turned by 90 degrees: (x, y) becomes (-y, x), so the left gun's (1'600,
    // 329) becomes (-329, 1'600). Height is not affected by yaw.
    EXPECT_EQ(order.origins, (std::vector<FixedVec3>{{-329, 1'600, 100'303}, {329, 1'600, 100'303}}));

    ClientState state = dogfight_state();
    state.spawn_remote_projectile_orders({order});
    ASSERT_EQ(state.local_projectiles.size(), 2u);
    // Muzzle speed follows the heading, +y, while the aircraft's motion is added as it is, +x. A
    // tracer therefore need not fly exactly where the nose points.
    EXPECT_EQ(state.local_projectiles[0].velocity, (FixedVec3{60'000, 500'000, 0}));
    EXPECT_EQ(state.local_projectiles[1].position, (FixedVec3{329, 1'600, 100'303}));
}

// ------------------------------------------------------------ verdicts

ProjectileResolvedSignal verdict(std::string aircraft_id, CombatWeaponKind weapon, std::optional<std::uint32_t> shot,
                                 ProjectileOutcomeKind outcome, std::optional<FixedVec3> point = std::nullopt) {
    return {std::move(aircraft_id), weapon, shot, outcome, point};
}

// The player has fired shots 7 and 8 (100 rounds before them).
ClientState after_two_shots() {
    ClientState state = dogfight_state();
    state.aircraft.at("a1").primary_ammo_remaining = 100;
    state.next_client_shot_id = 7;
    for (int i = 0; i < 2; ++i) {
        // Set again on each pass so that the frame brings the sum to exactly 100'000'000, enough
        // for one shot. The two passes give ids 7 and 8 and leave 98 rounds predicted.
        state.primary_fire_accumulator = Duration{83'333'333};
        state.advance_primary_fire_for_frame(Duration{16'666'667}, true);
    }
    return state;
}

TEST(ShotVerdicts, OwnShotsByOutcome) {
    using O = ProjectileOutcomeKind;
    struct Case {
        const char* name;
        O outcome;
        std::optional<FixedVec3> point;
        std::size_t projectiles_left;
        std::uint16_t ammo_after;
    };
    // A denial removes the tracer and returns its round, 98 to 99. Expiry and an impact without a
    // point remove the tracer but keep the round spent. An impact with a point keeps the tracer,
    // moved to that point for one more step, so both shots stay in the list.
    const Case cases[] = {
        {"denied: the round is given back", O::denied, std::nullopt, 1, 99},
        {"expired: only the tracer goes", O::expired, std::nullopt, 1, 98},
        {"an impact without a point", O::static_impact, std::nullopt, 1, 98},
        {"an impact with a point", O::terrain_impact, FixedVec3{5, 6, 7}, 2, 98},
    };
    for (const Case& c : cases) {
        ClientState state = after_two_shots();
        ASSERT_EQ(state.effective_primary_ammo_remaining(), 98u);
        state.reconcile_projectile_resolution(verdict("a1", CombatWeaponKind::primary, 7u, c.outcome, c.point));
        ASSERT_EQ(state.local_projectiles.size(), c.projectiles_left) << c.name;
        // Shot 8 is last in the list whether or not shot 7 was removed, so this shows that the
        // verdict touched the right tracer.
        EXPECT_EQ(state.local_projectiles.back().client_shot_id, 8u) << c.name;
        EXPECT_EQ(state.effective_primary_ammo_remaining(), c.ammo_after) << c.name;
        if (c.point) {
            const LocalProjectile& moved = state.local_projectiles[0];
            EXPECT_EQ(moved.position, *c.point) << c.name;
            EXPECT_EQ(moved.impact, ProjectileImpact::surface) << c.name;
            EXPECT_EQ(moved.linger_steps, 1u) << c.name;
        }
        EXPECT_TRUE(state.combat_feedback_cues.empty()) << c.name;
    }
}

TEST(ShotVerdicts, UnmatchedVerdictsChangeNothing) {
    using O = ProjectileOutcomeKind;
    const ProjectileResolvedSignal unmatched[] = {
        verdict("a1", CombatWeaponKind::primary, 9u, O::denied),           // no such shot
        verdict("b1", CombatWeaponKind::primary, 7u, O::denied),           // another shooter
        verdict("a1", CombatWeaponKind::secondary, 7u, O::denied),         // another weapon
        verdict("a1", CombatWeaponKind::primary, std::nullopt, O::expired),  // no id, not a bomb
        verdict("a1", CombatWeaponKind::secondary, std::nullopt, O::expired, FixedVec3{1, 2, 3}),
    };
    for (const auto& signal : unmatched) {
        ClientState state = after_two_shots();
        // The whole list is compared, so a change to a tracer's position, impact or linger would
        // show as well as a removal.
        const auto before = state.local_projectiles;
        state.reconcile_projectile_resolution(signal);
        EXPECT_EQ(state.local_projectiles, before);
        EXPECT_EQ(state.effective_primary_ammo_remaining(), 98u);
    }
    // A denial of a shot the server already counted gives nothing back.
    ClientState state = after_two_shots();
    // Shot 7 is no longer pending, as if the server's ammunition count already included it. The
    // denial still removes the tracer, but adding a round now would raise the prediction to 100
    // and count that round twice.
    state.primary_ammo_prediction->pending_shot_ids.erase(7);
    state.primary_ammo_prediction->predicted_remaining = 99;
    state.reconcile_projectile_resolution(verdict("a1", CombatWeaponKind::primary, 7u, O::denied));
    EXPECT_EQ(state.local_projectiles.size(), 1u);
    EXPECT_EQ(state.primary_ammo_prediction->predicted_remaining, 99u);
}

// A local impact is only a guess, so the server's verdict may still replace it. The tracer's last
// local position becomes its previous position, which lets it be drawn moving from there to the
// aircraft.
TEST(ShotVerdicts, ATracerThatStruckTheGroundLocallyIsMovedToTheAircraftItHit) {
    ClientState state = after_two_shots();
    LocalProjectile& shot = state.local_projectiles[0];
    shot.position = {100, 0, 0};
    shot.impact = ProjectileImpact::surface;
    shot.linger_steps = 1;
    state.reconcile_projectile_resolution(
        verdict("a1", CombatWeaponKind::primary, 7u, ProjectileOutcomeKind::aircraft_impact, FixedVec3{90, 5, 800}));
    EXPECT_EQ(state.local_projectiles[0].previous_position, (FixedVec3{100, 0, 0}));
    EXPECT_EQ(state.local_projectiles[0].position, (FixedVec3{90, 5, 800}));
    EXPECT_EQ(state.local_projectiles[0].impact, ProjectileImpact::aircraft);
    EXPECT_EQ(state.local_projectiles[0].linger_steps, 1u);
}

// b1's bomb, falling, 1,000 mm from the own aircraft's position horizontally.
LocalProjectile falling_bomb(std::string owner) {
    LocalProjectile p;
    p.owner_aircraft_id = std::move(owner);
    // All three positions agree, so the bomb has not moved yet, and impact is left unset, which
    // marks it as still falling. Tests that need a landed bomb set position and impact afterwards.
    p.origin = p.previous_position = p.position = {0, 0, 50'000};
    p.weapon = CombatWeaponKind::secondary;
    return p;
}

TEST(BombVerdicts, ABombInFlightIsMovedAndExplodes) {
    using O = ProjectileOutcomeKind;
    struct Case {
        O outcome;
        ProjectileImpact impact;
        std::uint8_t linger;
        bool decal;
    };
    // Surface hits linger for 8 steps and leave a scorch mark. A hit on an aircraft lingers for 1
    // step and leaves none, since there is no ground to mark.
    const Case cases[] = {
        {O::terrain_impact, ProjectileImpact::surface, 8, true},
        {O::static_impact, ProjectileImpact::surface, 8, true},
        {O::aircraft_impact, ProjectileImpact::aircraft, 1, false},
    };
    // Chosen for a round distance from the own aircraft at (0, 0, 1'000): 4'000 sideways and 3'000
    // up give 5'000, which the explosion cue must carry. The impact cue carries 0.
    const FixedVec3 point{0, 4'000, 4'000};
    for (const Case& c : cases) {
        ClientState state = dogfight_state();
        state.local_projectiles.push_back(falling_bomb("b1"));
        state.reconcile_projectile_resolution(verdict("b1", CombatWeaponKind::secondary, std::nullopt, c.outcome, point));
        ASSERT_EQ(state.local_projectiles.size(), 1u);
        const LocalProjectile& bomb = state.local_projectiles[0];
        EXPECT_EQ(bomb.previous_position, (FixedVec3{0, 0, 50'000}));
        EXPECT_EQ(bomb.position, point);
        EXPECT_EQ(bomb.impact, c.impact);
        EXPECT_EQ(bomb.linger_steps, c.linger);
        EXPECT_EQ(state.bomb_impact_decals.size(), c.decal ? 1u : 0u);
        EXPECT_EQ(state.combat_feedback_cues,
                  (std::vector<CombatFeedbackCue>{{CombatFeedbackCueKind::BombImpact, 0},
                                                  {CombatFeedbackCueKind::BombExplosion, 5'000}}));
    }
}

TEST(BombVerdicts, ABombTheClientNeverFlewAppearsWhereItStruck) {
    ClientState state = dogfight_state();
    // This bomb is falling too, so a match that ignored the owner would move it and make no second
    // one.
    state.local_projectiles.push_back(falling_bomb("c1"));  // another owner's
    state.reconcile_projectile_resolution(
        verdict("b1", CombatWeaponKind::secondary, std::nullopt, ProjectileOutcomeKind::terrain_impact, FixedVec3{3, 4, 0}));
    ASSERT_EQ(state.local_projectiles.size(), 2u);
    const LocalProjectile& bomb = state.local_projectiles[1];
    EXPECT_EQ(bomb.owner_aircraft_id, "b1");
    EXPECT_EQ(bomb.origin, (FixedVec3{3, 4, 0}));
    EXPECT_EQ(bomb.position, (FixedVec3{3, 4, 0}));
    EXPECT_EQ(bomb.velocity, (FixedVec3{}));
    EXPECT_EQ(bomb.impact, ProjectileImpact::surface);
    EXPECT_EQ(bomb.linger_steps, 8u);
    // The second value of a decal is its age in steps, 0 for a fresh mark.
    EXPECT_EQ(state.bomb_impact_decals, (std::vector<BombImpactDecal>{{{3, 4, 0}, 0}}));
    EXPECT_EQ(state.combat_feedback_cues.size(), 2u);
    EXPECT_FALSE(state.local_projectiles[0].impact);
}

// The own bomb released at (0, 0, 300) lands locally at (0, 0, 0); the
// server places it at (250, 0, 0). Whichever comes first, it explodes once:
// one bomb, one scorch mark at the server's point, one pair of sounds.
class OwnBombVerdict : public ::testing::Test {
protected:
    OwnBombVerdict() : state(make_state()) {
        join_and_fly(state);
        state.aircraft.at("a1").position = {0, 0, 1'000};
        state.aircraft.at("a1").bombs_remaining = 1;
        // EXPECT is used because ASSERT returns from the function on failure, which GoogleTest
        // does not allow in a constructor. The bomb leaves 700 below the aircraft, hence at z =
        // 300.
        EXPECT_TRUE(state.try_emit_secondary_shot_report());
    }

    void land_locally() {
        // Stops on the first step that records an impact, while the bomb still lingers in the
        // list. The limit of 100 makes a bomb that does not land fail the checks after it and not
        // hang the run.
        for (int i = 0; i < 100 && !state.local_projectiles.at(0).impact; ++i) {
            state.advance_local_projectiles_for_replay_ticks(1, kNoFireAssets);
        }
    }
    void steps(std::uint32_t n) { state.advance_local_projectiles_for_replay_ticks(n, kNoFireAssets); }
    void server_verdict(ProjectileOutcomeKind outcome = ProjectileOutcomeKind::terrain_impact) {
        state.reconcile_projectile_resolution(
            verdict("a1", CombatWeaponKind::secondary, std::nullopt, outcome, kServerPoint));
    }
    std::size_t explosions() const {
        // Cues pile up over the steps and verdicts of a test, so this is a total for the whole
        // test and a repeated explosion cannot hide behind an earlier one.
        return static_cast<std::size_t>(std::ranges::count(state.combat_feedback_cues, CombatFeedbackCueKind::BombExplosion,
                                                           &CombatFeedbackCue::kind));
    }

    static constexpr FixedVec3 kServerPoint{250, 0, 0};
    ClientState state;
};

TEST_F(OwnBombVerdict, VerdictBeforeTheLocalImpact) {
    steps(2);
    server_verdict();
    ASSERT_EQ(state.local_projectiles.size(), 1u);
    EXPECT_EQ(state.local_projectiles[0].position, kServerPoint);
    // The bomb would reach the ground locally about now if it were still falling. The verdict has
    // already given it an impact, so these steps must only age the mark to 3 and not set off a
    // second explosion.
    steps(3);
    EXPECT_EQ(explosions(), 1u);
    EXPECT_EQ(state.bomb_impact_decals, (std::vector<BombImpactDecal>{{kServerPoint, 3}}));
    // 3 + 5 uses up the 8 linger steps, and the bomb leaves the list.
    steps(5);
    EXPECT_TRUE(state.local_projectiles.empty());
    EXPECT_EQ(explosions(), 1u);
}

TEST_F(OwnBombVerdict, VerdictWhileTheLandedBombLingers) {
    land_locally();
    ASSERT_EQ(explosions(), 1u);
    steps(3);
    server_verdict();
    ASSERT_EQ(state.local_projectiles.size(), 1u);
    EXPECT_EQ(state.local_projectiles[0].position, kServerPoint);
    EXPECT_EQ(state.local_projectiles[0].previous_position, (FixedVec3{0, 0, 0}));
    EXPECT_EQ(state.local_projectiles[0].impact, ProjectileImpact::surface);
    // The existing mark is moved and keeps its age of 3. A new mark would have age 0, and the old
    // one would remain at the local landing point.
    EXPECT_EQ(state.bomb_impact_decals, (std::vector<BombImpactDecal>{{kServerPoint, 3}}));
    EXPECT_EQ(explosions(), 1u);
    EXPECT_EQ(state.combat_feedback_cues.size(), 2u);
}

TEST_F(OwnBombVerdict, VerdictAfterTheLandedBombIsGone) {
    land_locally();
    // Longer than the 8 linger steps, so the bomb is gone, but the record of its landing and its
    // mark are still kept. The verdict finds that record, moves the mark and makes no new bomb.
    steps(60);  // a round trip later
    ASSERT_TRUE(state.local_projectiles.empty());
    server_verdict();
    EXPECT_TRUE(state.local_projectiles.empty());
    EXPECT_EQ(state.bomb_impact_decals, (std::vector<BombImpactDecal>{{kServerPoint, 60}}));
    EXPECT_EQ(explosions(), 1u);
}

TEST_F(OwnBombVerdict, TheServerSaysItStruckAnAircraft) {
    land_locally();
    server_verdict(ProjectileOutcomeKind::aircraft_impact);
    EXPECT_EQ(state.local_projectiles.at(0).impact, ProjectileImpact::aircraft);
    EXPECT_EQ(state.local_projectiles.at(0).linger_steps, 1u);
    // The local landing left a mark on the ground, and the verdict says the bomb did not reach it,
    // so the mark is taken away. The explosion was already heard and is not repeated.
    EXPECT_TRUE(state.bomb_impact_decals.empty());
    EXPECT_EQ(explosions(), 1u);
}

TEST_F(OwnBombVerdict, ALongForgottenLandingNoLongerMatches) {
    land_locally();
    // After this many steps the mark has gone and the landing no longer matches. The verdict is
    // then treated like one for a bomb the client did not fly: a bomb is made at the server's
    // point and explodes, the second explosion in total.
    steps(120);
    ASSERT_TRUE(state.bomb_impact_decals.empty());
    server_verdict();
    EXPECT_EQ(state.local_projectiles.size(), 1u);
    EXPECT_EQ(explosions(), 2u);
}

TEST_F(OwnBombVerdict, TheOlderLandedBombTakesTheFirstVerdict) {
    land_locally();
    state.tick += 48;
    ASSERT_TRUE(state.try_emit_secondary_shot_report());
    // Two own bombs could take this verdict, one landed and one falling. Without an id the order
    // of release decides, so the landed one is served first.
    server_verdict();
    ASSERT_EQ(state.local_projectiles.size(), 2u);
    EXPECT_EQ(state.local_projectiles[0].position, kServerPoint);
    EXPECT_FALSE(state.local_projectiles[1].impact);  // the second bomb still falls
    EXPECT_EQ(explosions(), 1u);

    // The second bomb's own verdict then finds it in flight.
    state.reconcile_projectile_resolution(verdict("a1", CombatWeaponKind::secondary, std::nullopt,
                                                  ProjectileOutcomeKind::terrain_impact, FixedVec3{-90, 0, 0}));
    EXPECT_EQ(state.local_projectiles[1].position, (FixedVec3{-90, 0, 0}));
    EXPECT_EQ(explosions(), 2u);
    EXPECT_EQ(state.bomb_impact_decals.size(), 2u);
}

TEST_F(OwnBombVerdict, AQuietUpdateAddsNoBomb) {
    land_locally();
    // Clears what the local landing left, so the checks below see just what the quiet update does.
    // b1 has no bomb here, so with effects switched on its verdict would make one.
    state.rebaseline_replay_transient_effects();
    auto update = tick_update(state.tick + 1, {state.aircraft.at("a1")});
    CombatSignal signal;
    signal.value = verdict("b1", CombatWeaponKind::secondary, std::nullopt, ProjectileOutcomeKind::terrain_impact,
                           kServerPoint);
    update.signaling.combat.push_back(signal);
    state.apply_tick(update, false);
    EXPECT_TRUE(state.local_projectiles.empty());
    EXPECT_TRUE(state.bomb_impact_decals.empty());
    EXPECT_TRUE(state.combat_feedback_cues.empty());
}

// b1's bombs fall on flat ground (no terrain data) in the client's own
// simulation; the server's verdicts come with tick updates. With remote
// smoothing off they apply at once; with it on (the default) they wait for
// the presentation to reach their tick. Either way a bomb explodes once and
// its one scorch mark ends at the verdict's point.
class RemoteBombVerdicts : public ::testing::TestWithParam<bool> {
protected:
    RemoteBombVerdicts() : state(dogfight_state()) {
        if (smoothed()) state.set_remote_aircraft_presentation_config(config);
    }
    bool smoothed() const { return GetParam(); }

    // A bomb released at rest 300 mm above (x, 0, 0).
    void drop_bomb(std::int32_t x) {
        LocalProjectile p = falling_bomb("b1");
        // Overrides the height set by falling_bomb. All three positions must change together, or
        // the bomb would seem to have travelled already.
        p.origin = p.previous_position = p.position = {x, 0, 300};
        state.local_projectiles.push_back(std::move(p));
    }
    bool bomb_in_flight() const {
        return std::ranges::any_of(state.local_projectiles, [](const LocalProjectile& p) { return !p.impact; });
    }
    void land_locally() {
        // Waits until no bomb at all is in flight, whoever owns it, and takes no step if none is.
        for (int i = 0; i < 100 && bomb_in_flight(); ++i) steps(1);
    }
    void steps(std::uint32_t n) { state.advance_local_projectiles_for_replay_ticks(n, kNoFireAssets); }
    void server_verdict(ProjectileOutcomeKind outcome, std::optional<FixedVec3> point = std::nullopt) {
        // b1 stays on the map with both counters at 0, so the update brings the verdict and spawns
        // no tracer or bomb of its own.
        auto update = tick_update(state.tick + 1, {state.aircraft.at("a1"), b1_with(0)});
        CombatSignal signal;
        signal.value = verdict("b1", CombatWeaponKind::secondary, std::nullopt, outcome, point);
        update.signaling.combat.push_back(signal);
        state.apply_tick(update, true);
        // Without smoothing apply_tick has already acted on the verdict. With it, the verdict must
        // first sit in the queue and then be drained here, so that callers can check the result in
        // the same way for both parameters.
        if (!smoothed()) return;
        EXPECT_EQ(state.pending_remote_presentation_events.size(), 1u);
        state.tick += 10;  // the presentation reaches the verdict's tick
        state.update_remote_visual_aircraft_for_render(Duration{16'666'667}, config);
        EXPECT_TRUE(state.pending_remote_presentation_events.empty());
    }
    std::size_t explosions() const {
        return static_cast<std::size_t>(std::ranges::count(state.combat_feedback_cues, CombatFeedbackCueKind::BombExplosion,
                                                           &CombatFeedbackCue::kind));
    }
    // Leaves out the ages, so one expectation holds whether 3 or 60 steps have passed.
    std::vector<FixedVec3> marks() const {
        std::vector<FixedVec3> out;
        for (const BombImpactDecal& d : state.bomb_impact_decals) out.push_back(d.position);
        return out;
    }

    RemoteAircraftPresentationConfig config;
    ClientState state;
};

INSTANTIATE_TEST_SUITE_P(ImmediateAndSmoothed, RemoteBombVerdicts, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "smoothed" : "immediate"; });

TEST_P(RemoteBombVerdicts, ABombSeenLandingExplodesOnceWhenItsVerdictComes) {
    const struct {
        const char* name;
        std::uint32_t steps_before_verdict;
        // Whether the bomb is still in the list when the verdict comes: 3 steps are within the 8
        // it lingers, 60 are not. Its landing is remembered in both cases.
        bool still_lingering;
    } cases[] = {{"while it lingers", 3, true}, {"after it is gone", 60, false}};
    const FixedVec3 server_point{250, 0, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state = dogfight_state();
        // The fresh state has replaced the one set up by the constructor, so smoothing has to be
        // switched on again.
        if (smoothed()) state.set_remote_aircraft_presentation_config(config);
        drop_bomb(0);
        land_locally();
        ASSERT_EQ(explosions(), 1u);
        ASSERT_EQ(marks(), (std::vector<FixedVec3>{{0, 0, 0}}));
        steps(c.steps_before_verdict);
        server_verdict(ProjectileOutcomeKind::terrain_impact, server_point);
        EXPECT_EQ(explosions(), 1u);
        EXPECT_EQ(std::ranges::count(state.combat_feedback_cues, CombatFeedbackCueKind::BombImpact,
                                     &CombatFeedbackCue::kind),
                  1);
        EXPECT_EQ(marks(), (std::vector<FixedVec3>{server_point}));
        ASSERT_EQ(state.local_projectiles.size(), c.still_lingering ? 1u : 0u);
        if (c.still_lingering) {
            EXPECT_EQ(state.local_projectiles[0].position, server_point);
        }
    }
}

// Every verdict on a bomb must use up one bomb, even one that reports no impact. If an expiry left
// the first landing unconfirmed, the second bomb's verdict would be matched to it and drag the
// first mark from 0 to 5'250.
TEST_P(RemoteBombVerdicts, ABombWithoutAnImpactVerdictLeavesTheNextVerdictToTheNextBomb) {
    const struct {
        const char* name;
        ProjectileOutcomeKind outcome;
        bool first_bomb_landed;  // before its verdict came
    } cases[] = {
        {"expired after the local landing", ProjectileOutcomeKind::expired, true},
        {"denied after the local landing", ProjectileOutcomeKind::denied, true},
        {"expired while it still falls", ProjectileOutcomeKind::expired, false},
    };
    const FixedVec3 server_point{5'250, 0, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state = dogfight_state();
        if (smoothed()) state.set_remote_aircraft_presentation_config(config);
        drop_bomb(0);
        if (c.first_bomb_landed) land_locally();
        server_verdict(c.outcome);
        // Matters where the first bomb was still falling. Had the expiry not removed it, it would
        // land now and leave a mark, and the empty expectation below would fail.
        land_locally();
        const std::vector<FixedVec3> first_marks = marks();
        const std::vector<FixedVec3> expected_first =
            c.first_bomb_landed ? std::vector<FixedVec3>{{0, 0, 0}} : std::vector<FixedVec3>{};
        EXPECT_EQ(first_marks, expected_first);

        drop_bomb(5'000);
        land_locally();
        server_verdict(ProjectileOutcomeKind::terrain_impact, server_point);
        std::vector<FixedVec3> expected = first_marks;
        expected.push_back(server_point);
        EXPECT_EQ(marks(), expected);  // the first bomb's mark stays where it is
        // One explosion for the second bomb, plus one for the first if it landed: 2 in the first
        // two cases, 1 in the last.
        EXPECT_EQ(explosions(), first_marks.size() + 1);
        ASSERT_FALSE(state.local_projectiles.empty());
        EXPECT_EQ(state.local_projectiles.back().position, server_point);
        // The previous position is the second bomb's own landing point, which shows that the
        // verdict moved that bomb and did not make a new one.
        EXPECT_EQ(state.local_projectiles.back().previous_position, (FixedVec3{5'000, 0, 0}));
    }
}

// Many verdicts in one update act on the projectiles as the same verdicts
// one by one do, each finding the first match that those before it left:
// bombs falling, struck and landed locally for two owners, the own shots 7
// and 8, and verdicts that move, remove, make and miss them.
TEST(ProjectileVerdicts, ManyInOneUpdateActAsOneByOne) {
    using O = ProjectileOutcomeKind;
    constexpr FixedVec3 kLanded{10, 0, 0}, kC1Landed{20, 0, 0};
    ClientState base = after_two_shots();
    // Appended after shots 7 and 8, so b1, c1 and b1 take places 2, 3 and 4, and place 3 below is
    // c1's falling bomb.
    for (int i = 0; i < 3; ++i) base.local_projectiles.push_back(falling_bomb(i == 1 ? "c1" : "b1"));
    base.local_projectiles[3].position.x = 1;
    base.local_projectiles.push_back(falling_bomb("b1"));
    base.local_projectiles.back().position = kLanded;
    base.local_projectiles.back().impact = ProjectileImpact::surface;
    base.local_projectiles.push_back(falling_bomb("c1"));
    base.local_projectiles.back().position = kC1Landed;
    base.local_projectiles.back().impact = ProjectileImpact::surface;
    // The third landing has neither a bomb in the list nor a mark, like one whose traces have
    // faded. It must still take a verdict of its own before b1's falling bombs do.
    base.unconfirmed_bomb_impacts = {{"b1", kLanded, 0}, {"c1", kC1Landed, 0}, {"b1", {30, 0, 0}, 0}};
    base.bomb_impact_decals = {{kLanded, 0}, {kC1Landed, 0}};

    const auto bomb = [](std::string owner, O outcome, std::optional<FixedVec3> point = std::nullopt) {
        return verdict(std::move(owner), CombatWeaponKind::secondary, std::nullopt, outcome, point);
    };
    const auto shot = [](std::uint32_t id, O outcome, std::optional<FixedVec3> point = std::nullopt) {
        return verdict("a1", CombatWeaponKind::primary, id, outcome, point);
    };
    const ProjectileResolvedSignal verdicts[] = {
        bomb("b1", O::terrain_impact, FixedVec3{1, 1, 0}),   // b1's first landing, moved there
        bomb("b1", O::expired),                              // b1's second landing, forgotten
        bomb("b1", O::expired),                              // b1's first falling bomb goes
        bomb("b1", O::terrain_impact, FixedVec3{2, 2, 0}),   // b1's second falling bomb
        bomb("b1", O::aircraft_impact, FixedVec3{3, 3, 0}),  // none left falling: one made there
        bomb("b1", O::expired),                              // nothing
        bomb("c1", O::static_impact, FixedVec3{4, 4, 0}),    // c1's landing, moved there
        bomb("c1", O::terrain_impact, FixedVec3{5, 5, 0}),   // c1's falling bomb
        shot(7, O::denied),                                  // removed, the round given back
        shot(7, O::aircraft_impact, FixedVec3{6, 6, 0}),     // gone already
        shot(8, O::aircraft_impact, FixedVec3{7, 7, 0}),     // moved
        shot(8, O::terrain_impact, FixedVec3{8, 8, 0}),      // moved again
        shot(8, O::expired),                                 // removed
        bomb("d1", O::terrain_impact, FixedVec3{9, 9, 0}),   // an owner with nothing: one made there
    };

    auto update = tick_update(101, {base.aircraft.at("a1")});
    ClientState one_by_one = base;
    // The update is applied here before the verdicts are added to it, so both copies go through
    // the same tick and differ only in how the verdicts reach them.
    one_by_one.apply_tick(update, true);
    for (const auto& v : verdicts) one_by_one.reconcile_projectile_resolution(v);
    for (const auto& v : verdicts) update.signaling.combat.push_back({v});
    ClientState together = base;
    together.apply_tick(update, true);

    EXPECT_EQ(together.local_projectiles, one_by_one.local_projectiles);
    EXPECT_EQ(together.unconfirmed_bomb_impacts, one_by_one.unconfirmed_bomb_impacts);
    EXPECT_EQ(together.bomb_impact_decals, one_by_one.bomb_impact_decals);
    // The update adds the hit cue of the own shot's strike, once.
    EXPECT_EQ(std::erase(together.combat_feedback_cues, CombatFeedbackCue{CombatFeedbackCueKind::Hit, 0}), 1u);
    EXPECT_EQ(together.combat_feedback_cues, one_by_one.combat_feedback_cues);
    EXPECT_EQ(together.effective_primary_ammo_remaining(), one_by_one.effective_primary_ammo_remaining());
    // What the verdicts leave: the bombs at their points, in list order,
    // then the bombs made.
    std::vector<std::pair<std::string, FixedVec3>> left;
    for (const auto& p : together.local_projectiles) left.emplace_back(*p.owner_aircraft_id, p.position);
    EXPECT_EQ(left, (std::vector<std::pair<std::string, FixedVec3>>{{"c1", {5, 5, 0}},
                                                                    {"b1", {2, 2, 0}},
                                                                    {"b1", {1, 1, 0}},
                                                                    {"c1", {4, 4, 0}},
                                                                    {"b1", {3, 3, 0}},
                                                                    {"d1", {9, 9, 0}}}));
    // b1's two landings and c1's one have each been used up by a verdict.
    EXPECT_TRUE(together.unconfirmed_bomb_impacts.empty());
    // 100 rounds less two shots, plus the one returned by the denial of shot 7. The expiry of shot
    // 8 returns nothing.
    EXPECT_EQ(together.effective_primary_ammo_remaining(), 99u);
}

}  // namespace
}  // namespace zorv_client::state
