#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tools/recording_canvas/recording_canvas.hpp"
#include "tests/zorv_client/view3d/structures_effects/effects_fixture.hpp"
#include "zorv_client/view3d/cockpit/glass_cracks.hpp"
#include "zorv_client/view3d/structures_effects/local_projectiles.hpp"
#include "zorv_client/view3d/structures_effects/projectile_geometry.hpp"

namespace zorv_client::view3d {
namespace {

using testing::north_camera;
using zorv_protocol::CombatWeaponKind;
using zorv_protocol::FixedVec3;

// A gun round that has flown from `origin` through `previous` to `position`.
state::LocalProjectile round(FixedVec3 origin, FixedVec3 previous, FixedVec3 position, std::uint32_t age = 3) {
    state::LocalProjectile p;
    p.origin = origin;
    p.previous_position = previous;
    p.position = position;
    p.velocity = {0, 600'000, 0};
    p.age_steps = age;
    return p;
}

state::LocalProjectile bomb_at(FixedVec3 position) {
    state::LocalProjectile p = round(position, position, position);
    p.weapon = CombatWeaponKind::secondary;
    return p;
}

// ---------------------------------------------------------------------------
// Presentation geometry and the figures picked by a shot.

TEST(ProjectilePresentation, NewbornTracersStartAtThePresentedMuzzle) {
    state::LocalProjectile fresh = round({5, 5, 5}, {6, 6, 6}, {7, 7, 7}, 0);
    fresh.visual_origin = FixedVec3{1'000, 2'000, 3'000};
    fresh.visual_velocity = FixedVec3{60'000, 120, 1'400};
    // V' = V + (60,000 / 60, 120 / 60, (1,400 - 200) / 60).
    const Vec3 v{1'000, 2'000, 3'000}, ahead{2'000, 2'002, 3'020};
    const Vec3 o{5, 5, 5}, p{6, 6, 6}, c{7, 7, 7};

    state::LocalProjectile one_step = fresh;
    one_step.age_steps = 1;
    state::LocalProjectile older = fresh;
    older.age_steps = 2;
    state::LocalProjectile no_velocity = fresh;
    no_velocity.visual_velocity.reset();
    state::LocalProjectile bomb = fresh;
    bomb.weapon = CombatWeaponKind::secondary;
    // Not moved in its last step: one step along (600, -60, 3,200) mm/s.
    state::LocalProjectile resting = round({1, 2, 3}, {10, 20, 30}, {10, 20, 30});
    resting.velocity = {600, -60, 3'200};

    struct Case {
        const char* name;
        const state::LocalProjectile* projectile;
        ProjectilePresentationGeometry geometry;
    };
    const Case cases[] = {
        {"age 0", &fresh, {v, v, v, ahead}},
        {"age 1", &one_step, {v, v, ahead, ahead}},
        {"age 2", &older, {o, p, c, c}},
        {"no visual velocity", &no_velocity, {o, p, c, c}},
        {"bomb", &bomb, {o, p, c, c}},
        {"resting", &resting, {{1, 2, 3}, {10, 20, 30}, {10, 20, 30}, {20, 19, 80}}},
    };
    for (const Case& k : cases) EXPECT_EQ(projectile_presentation_geometry(*k.projectile), k.geometry) << k.name;
}

TEST(ProjectilePresentation, ShotHashAlphaAndUnits) {
    state::LocalProjectile shot = round({-1, 0, 0}, {}, {});
    // The origin's coordinates are taken as u32: -1 is 0xFFFFFFFF.
    EXPECT_EQ(projectile_shot_hash(shot), 11400714780173436495ull);
    shot.client_shot_id = 7;
    EXPECT_EQ(projectile_shot_hash(shot), 7u);
    // (z >> 52) mod 3 of the SplitMix64 steps of hashes 1 to 9.
    const std::uint8_t alphas[] = {250, 235, 250, 235, 235, 220, 235, 220, 235};
    for (std::uint64_t h = 1; h <= 9; ++h) EXPECT_EQ(tracer_head_alpha(h), alphas[h - 1]) << h;

    struct Units {
        std::int32_t k;
        std::int32_t pixels[5];  // targets 0..3 and 7 (counts as 0)
    };
    const Units units[] = {
        {1, {1, 2, 2, 3, 1}},      {9, {9, 14, 18, 27, 9}},    {-4, {-4, -6, -8, -12, -4}},
        {16, {16, 26, 32, 48, 16}}, {0, {0, 0, 0, 0, 0}},       {-1, {-1, -2, -2, -3, -1}},
    };
    const std::uint8_t targets[] = {0, 1, 2, 3, 7};
    for (const Units& u : units)
        for (int i = 0; i < 5; ++i) EXPECT_EQ(effect_units(u.k, targets[i]), u.pixels[i]) << u.k << " at " << i;
}

// ---------------------------------------------------------------------------
// Marks. The camera looks north from the origin: a point (x, y, z) is on the
// screen at (320 + 480 x / y, 240 - 480 z / y).

std::size_t count_colour(const ProjectileGeometry& g, std::uint32_t colour) {
    return static_cast<std::size_t>(
        std::count_if(g.points.begin(), g.points.end(), [&](const ScreenPoint& p) { return p.colour == colour; }));
}

TEST(BombScorchMark, DotsAndRimFadeWithAge) {
    const Camera camera = north_camera({0, 0, 0});
    struct Case {
        std::uint8_t age;
        std::uint32_t inner_alpha, rim_alpha;
    };
    // I = (120 - age) * 5 / 4; the rim I - I / 3.
    const Case cases[] = {{0, 150, 100}, {60, 75, 50}, {119, 1, 1}, {120, 0, 0}, {200, 0, 0}};
    for (const Case& c : cases) {
        ProjectileGeometry g;
        push_bomb_impact_decal(g, ProjectileFrame{camera}, {{0, 50'000, 0}, c.age});
        if (c.inner_alpha == 0) {
            EXPECT_TRUE(g.empty()) << int{c.age};
            continue;
        }
        // 61 dots inside radius^2 62 where (t + o) mod 3 is 0, 60 rim points.
        EXPECT_EQ(count_colour(g, scorch_inner_rgb | (c.inner_alpha << 24)), 61u) << int{c.age};
        EXPECT_EQ(count_colour(g, scorch_rim_rgb | (c.rim_alpha << 24)), 60u) << int{c.age};
        EXPECT_EQ(g.points.size(), 121u);
    }

    // At 1920 x 1440 a unit is 3 pixels: the mark reaches 27 pixels out.
    ProjectileGeometry g;
    push_bomb_impact_decal(g, ProjectileFrame{camera, 3}, {{0, 50'000, 0}, 0});
    std::int32_t reach = 0;
    for (const ScreenPoint& p : g.points) reach = std::max({reach, std::abs(p.x - 320), std::abs(p.y - 240)});
    EXPECT_EQ(reach, 27);
    // (-9, 0) is on the rim; (-1, -2) is a dot; (-1, 0) is not.
    auto at = [&](std::int32_t x, std::int32_t y) {
        return std::find_if(g.points.begin(), g.points.end(), [&](const ScreenPoint& p) { return p.x == x && p.y == y; });
    };
    ASSERT_NE(at(320 - 27, 240), g.points.end());
    EXPECT_EQ(at(320 - 27, 240)->colour, scorch_rim_rgb | (100u << 24));
    EXPECT_EQ(at(320 - 27, 240)->depth, 50'000.0f);
    ASSERT_NE(at(317, 234), g.points.end());
    EXPECT_EQ(at(317, 234)->colour, scorch_inner_rgb | (150u << 24));
    EXPECT_EQ(at(317, 240), g.points.end());

    // Behind the near plane: nothing.
    ProjectileGeometry behind;
    push_bomb_impact_decal(behind, ProjectileFrame{camera}, {{0, 999, 0}, 0});
    EXPECT_TRUE(behind.empty());
}

TEST(LocalProjectileFilter, OwnUnownedAndNearRemoteRounds) {
    state::ClientState client = testing::empty_client();
    testing::add_aircraft(client, testing::level_aircraft("me", 5'000'000, 0, 0));
    testing::make_own(client, "me");
    testing::add_aircraft(client, testing::level_aircraft("near", 999'999, 0, 0));
    testing::add_aircraft(client, testing::level_aircraft("far", 1'000'000, 0, 0));
    const Camera camera = north_camera({0, 0, 0});
    struct Case {
        std::optional<std::string> owner;
        bool drawn;
    };
    std::vector<Case> cases = {
        {std::nullopt, true}, {"me", true}, {"near", true}, {"far", false}, {"gone", false},
    };
    for (const Case& c : cases) {
        state::LocalProjectile p = round({}, {}, {});
        p.owner_aircraft_id = c.owner;
        EXPECT_EQ(LocalProjectileFilter(client, camera).drawn(p), c.drawn) << c.owner.value_or("none");
    }

    // One filter over a frame's rounds, the owners interleaved: more remote
    // owners than it keeps verdicts for, each owner's rounds apart, ids that
    // share a prefix; every round gets its owner's verdict.
    for (int k = 0; k < 30; ++k) {
        const std::string near = "near" + std::to_string(k), far = "far" + std::to_string(k);
        testing::add_aircraft(client, testing::level_aircraft(near, 0, 999'999 - k, 0));
        testing::add_aircraft(client, testing::level_aircraft(far, 0, 1'000'000 + k, 0));
        cases.push_back({near, true});
        cases.push_back({far, false});
        cases.push_back({"gone" + std::to_string(k), false});
    }
    std::vector<state::LocalProjectile> rounds;
    for (int pass = 0; pass < 3; ++pass)
        for (const Case& c : cases) {
            rounds.push_back(round({}, {}, {}));
            rounds.back().owner_aircraft_id = c.owner;
        }
    LocalProjectileFilter filter(client, camera);
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        const Case& c = cases[i % cases.size()];
        EXPECT_EQ(filter.drawn(rounds[i]), c.drawn) << i << " " << c.owner.value_or("none");
    }
}

TEST(Bomb, BurstAfterASurfaceImpactWhileItLingers) {
    const Camera camera = north_camera({0, 0, 0});
    state::LocalProjectile bomb = bomb_at({0, 40'000, 0});
    bomb.impact = state::ProjectileImpact::surface;
    bomb.linger_steps = 5;
    ProjectileGeometry g;
    push_bomb(g, ProjectileFrame{camera, 1}, bomb);
    // 41 core points, 12 x 8 spoke points and 3 x 8 ring points.
    EXPECT_EQ(count_colour(g, burst_core_colour), 41u);
    EXPECT_EQ(count_colour(g, burst_spoke_colour), 120u);
    EXPECT_TRUE(g.screen_segments.empty());
    // At 1024 x 768 the spoke end (16, 16) is 26 pixels out; the ring
    // point (15, -7) is (24, -11).
    auto has = [&](std::int32_t x, std::int32_t y, std::uint32_t colour) {
        return std::any_of(g.points.begin(), g.points.end(),
                           [&](const ScreenPoint& p) { return p.x == x && p.y == y && p.colour == colour; });
    };
    EXPECT_TRUE(has(320 + 26, 240 + 26, burst_spoke_colour));
    EXPECT_TRUE(has(320 + 24, 240 - 11, burst_spoke_colour));
    EXPECT_TRUE(has(320 - 6, 240, burst_core_colour));  // (-4, 0)

    // Without lingering, or after an aircraft hit, the body is drawn.
    bomb.linger_steps = 0;
    ProjectileGeometry body;
    push_bomb(body, ProjectileFrame{camera, 1}, bomb);
    EXPECT_EQ(body.screen_segments.size(), 2u);
}

TEST(Bomb, BodyCrossScalesWithTheRenderTarget) {
    const Camera camera = north_camera({0, 0, 0});
    struct Case {
        std::uint8_t target;
        std::int32_t a, b, n;
    };
    const Case cases[] = {{0, 2, 1, 3}, {1, 3, 2, 5}, {2, 4, 2, 6}, {3, 6, 3, 9}};
    for (const Case& c : cases) {
        ProjectileGeometry g;
        push_bomb(g, ProjectileFrame{camera, c.target}, bomb_at({24'000, 48'000, -12'000}));  // (560, 360)
        ASSERT_EQ(g.screen_segments.size(), 2u);
        const ScreenSegment& h = g.screen_segments[0];
        const ScreenSegment& v = g.screen_segments[1];
        EXPECT_EQ((std::array{h.x0, h.y0, h.x1, h.y1}), (std::array{560 - c.a, 360, 560 + c.a, 360}));
        EXPECT_EQ((std::array{v.x0, v.y0, v.x1, v.y1}), (std::array{560, 360 - c.b, 560, 360 + c.b}));
        EXPECT_EQ(h.depth0, 48'000.0f);
        EXPECT_EQ(h.colour, bomb_body_colour);
        ASSERT_EQ(g.points.size(), 1u);
        EXPECT_EQ(g.points[0].x, 560 + c.n);
    }
    ProjectileGeometry behind;
    push_bomb(behind, ProjectileFrame{camera}, bomb_at({0, 500, 0}));
    EXPECT_TRUE(behind.empty());
}

TEST(Tracer, StreakFromTheTailToTheHead) {
    const Camera camera = north_camera({0, 0, 0});
    struct Case {
        const char* name;
        FixedVec3 origin, previous, position;
        float near_margin, streak_start;
        std::optional<Vec3> tail;  // none: no streak
    };
    const Case cases[] = {
        // Tail 1.5 steps back from the head.
        {"plain", {0, 10'000, 0}, {0, 30'000, 0}, {0, 40'000, 0}, 25, 0, Vec3{0, 25'000, 0}},
        {"far from the start", {0, 10'000, 0}, {0, 30'000, 0}, {0, 40'000, 0}, 600, 400, Vec3{0, 25'000, 0}},
        // A tail behind the start point is the start point ...
        {"long step", {0, 10'000, 0}, {0, 0, 0}, {0, 40'000, 0}, 25, 0, Vec3{0, 10'000, 0}},
        // ... moved 400 mm on with a streak start.
        {"streak start", {0, 10'000, 0}, {0, 0, 0}, {0, 40'000, 0}, 600, 400, Vec3{0, 10'400, 0}},
        {"within the streak start", {0, 10'000, 0}, {0, 10'100, 0}, {0, 10'300, 0}, 600, 400, std::nullopt},
        {"head within the near limit", {0, -5'000, 0}, {0, 1'000, 0}, {0, 1'500, 0}, 600, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        ProjectileGeometry g;
        push_gun_round(g, ProjectileFrame{camera, 0, true, c.near_margin, c.streak_start},
                       round(c.origin, c.previous, c.position));
        if (!c.tail) {
            EXPECT_TRUE(g.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(g.world_segments.size(), 1u) << c.name;
        EXPECT_EQ(g.world_segments[0], (WorldSegment{*c.tail, {0, 40'000, 0}, tracer_streak_colour})) << c.name;
        ASSERT_EQ(g.points.size(), 1u) << c.name;
        EXPECT_EQ(g.points[0].x, 320);
        EXPECT_EQ(g.points[0].y, 240);
        EXPECT_EQ(g.points[0].depth, 40'000.0f);
        EXPECT_EQ(g.points[0].colour >> 24, tracer_head_alpha(projectile_shot_hash(round(c.origin, {}, {}))));
    }

    // A tail behind the near limit moves to it along the streak.
    ProjectileGeometry g;
    push_gun_round(g, ProjectileFrame{camera, 0, true, 25, 0}, round({0, -5'000, 0}, {0, -5'000, 0}, {0, 40'000, 0}));
    ASSERT_EQ(g.world_segments.size(), 1u);
    EXPECT_NEAR(g.world_segments[0].start.y, 1'025.0f, 0.01f);
}

TEST(Tracer, FreshRoundShowsOnlyItsMuzzleFlash) {
    const Camera camera = north_camera({0, 0, 0});
    state::LocalProjectile fresh = round({0, 10'000, 0}, {0, 12'000, 0}, {0, 12'000, 0}, 0);
    fresh.visual_origin = FixedVec3{20'000, 40'000, 0};  // (560, 240)
    fresh.visual_velocity = FixedVec3{0, 600'000, 0};
    for (std::uint8_t target : {0, 3}) {
        ProjectileGeometry g;
        push_gun_round(g, ProjectileFrame{camera, target, true, 25, 0}, fresh);
        EXPECT_TRUE(g.world_segments.empty());
        ASSERT_EQ(g.points.size(), 9u);
        const std::int32_t unit = target == 3 ? 3 : 1;
        EXPECT_EQ(g.points.front().x, 560 - unit);
        EXPECT_EQ(g.points.front().y, 240 - unit);
        EXPECT_EQ(g.points.back().x, 560 + unit);
        EXPECT_EQ(g.points.back().colour, muzzle_flash_colour);
    }
    // No flash in the cockpit camera, and still no streak.
    ProjectileGeometry none;
    push_gun_round(none, ProjectileFrame{camera, 0, false, 600, 400}, fresh);
    EXPECT_TRUE(none.empty());
}

TEST(Tracer, SparksWhileAnImpactLingers) {
    const Camera camera = north_camera({0, 0, 0});
    // The sprite is picked by |sum of the six coordinates| mod 3 (origin
    // (0, 0, 1), position (x, 50,000, 0)); its points: 25, 20 and 18.
    struct Pick {
        std::int32_t x;
        std::size_t points;
    };
    const Pick picks[] = {{0, 25}, {1, 20}, {2, 18}, {-50'003, 18}};  // sums 50,001 .. 50,003 and -2
    for (const Pick& p : picks) {
        state::LocalProjectile hit = round({0, 0, 1}, {}, {p.x, 50'000, 0});
        hit.impact = state::ProjectileImpact::surface;
        hit.linger_steps = 2;
        ProjectileGeometry g;
        push_gun_round(g, ProjectileFrame{camera}, hit);
        EXPECT_EQ(count_colour(g, spark_surface_colour), p.points) << p.x;
        hit.impact = state::ProjectileImpact::aircraft;
        ProjectileGeometry a;
        push_gun_round(a, ProjectileFrame{camera}, hit);
        EXPECT_EQ(count_colour(a, spark_aircraft_colour), p.points) << p.x;
        hit.linger_steps = 0;
        ProjectileGeometry gone;
        push_gun_round(gone, ProjectileFrame{camera}, hit);
        EXPECT_TRUE(gone.empty());
    }
}

// ---------------------------------------------------------------------------
// Cockpit reactions.

struct ReactionFixture {
    zorv_protocol::AircraftSnapshot me = testing::level_aircraft("me", 0, 0, 0);  // forward +x, right -y
    CockpitOverlayBinding binding;
    Camera camera = north_camera({0, 0, 0});
    ReactionFixture() {
        binding.aircraft = &me;
        binding.render_target = 2;
    }
    // A round of "me" from (x0, 10 m) to (x1, 20 m): on the screen from
    // 320 + 48 x0 / 1000 to 320 + 24 x1 / 1000.
    state::LocalProjectile shot(std::int32_t x0, std::int32_t x1, std::optional<std::uint32_t> id) const {
        state::LocalProjectile p = round({x0, 10'000, 0}, {x0, 10'000, 0}, {x1, 20'000, 0}, 1);
        p.owner_aircraft_id = "me";
        p.client_shot_id = id;
        return p;
    }
};

TEST(CockpitReactionOfAShot, GunAnchorDirectionSeedAndSize) {
    ReactionFixture f;
    auto r = projectile_cockpit_reaction(f.shot(0, 1'000, 5), f.binding, f.camera);
    ASSERT_TRUE(r);
    // Shot 5: s - 1 = 4 is even, the right gun; its anchor (392, 279)
    // doubled at 1280 x 960.
    EXPECT_TRUE(r->right_gun);
    EXPECT_EQ(r->screen_x, 784);
    EXPECT_EQ(r->screen_y, 558);
    EXPECT_EQ(r->direction_x, 24);
    EXPECT_EQ(r->direction_y, 0);
    EXPECT_EQ(r->seed, splitmix64_finalize(5));
    EXPECT_EQ(r->size_px, 46);  // (-5) mod 4 = 3: 23, doubled
    EXPECT_EQ(r->age_steps, 1u);
    EXPECT_EQ(r->render_target, 2);

    struct Case {
        std::optional<std::uint32_t> id;
        std::int32_t origin_y;
        bool right;
        std::int32_t size;
    };
    // Without an id the side is (origin - gun point) . right >= 0, the gun
    // point 1.6 m ahead and 303 mm above the aircraft; right is -y.
    const Case cases[] = {
        {0, 10'000, true, 20}, {1, 10'000, true, 46}, {2, 10'000, false, 36}, {4, 10'000, false, 20},
        {std::nullopt, 10'000, false, 0}, {std::nullopt, -10'000, true, 0},
    };
    for (const Case& c : cases) {
        state::LocalProjectile p = f.shot(0, 1'000, c.id);
        p.origin.y = c.origin_y;
        auto reaction = projectile_cockpit_reaction(p, f.binding, f.camera);
        ASSERT_TRUE(reaction) << c.id.value_or(99);
        EXPECT_EQ(reaction->right_gun, c.right) << c.id.value_or(99);
        EXPECT_EQ(reaction->screen_x, c.right ? 784 : 496);
        if (c.size != 0) {
            EXPECT_EQ(reaction->size_px, c.size) << *c.id;
        }
    }

    // Two shots with one id share seed and size.
    auto a = projectile_cockpit_reaction(f.shot(0, 1'000, 9), f.binding, f.camera);
    auto b = projectile_cockpit_reaction(f.shot(500, 3'000, 9), f.binding, f.camera);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->seed, b->seed);
    EXPECT_EQ(a->size_px, b->size_px);
}

TEST(CockpitReactionOfAShot, OnlyYoungFlyingShotsOfTheViewedAircraftMovingSideways) {
    ReactionFixture f;
    EXPECT_FALSE(projectile_cockpit_reaction(f.shot(0, 0, 1), f.binding, f.camera));  // straight ahead on screen
    auto old = f.shot(0, 1'000, 1);
    old.age_steps = 6;
    EXPECT_FALSE(projectile_cockpit_reaction(old, f.binding, f.camera));
    auto hit = f.shot(0, 1'000, 1);
    hit.impact = state::ProjectileImpact::surface;
    EXPECT_FALSE(projectile_cockpit_reaction(hit, f.binding, f.camera));
    auto other = f.shot(0, 1'000, 1);
    other.owner_aircraft_id = "b1";
    EXPECT_FALSE(projectile_cockpit_reaction(other, f.binding, f.camera));
    f.binding.render_target = 4;
    EXPECT_FALSE(projectile_cockpit_reaction(f.shot(0, 1'000, 1), f.binding, f.camera));
}

// ---------------------------------------------------------------------------
// The pass.

TEST(ProjectilePass, OnePassForAllMarksAndNoneWithoutThem) {
    state::ClientState client = testing::empty_client();
    assets::ClientRenderAssets assets;
    const Camera camera = north_camera({0, 0, 0});
    std::vector<CockpitReaction> reactions;
    recording_canvas::RecordingCanvas canvas;
    SoftwarePresenter presenter;
    EffectPassState effects;
    presenter.render.environment = Environment::from_map({});
    EXPECT_TRUE(draw_local_projectiles(presenter, effects, canvas, client, assets, camera, true, nullptr, reactions, 25, 0));
    EXPECT_EQ(presenter.render.stats.framebuffer_blits, 0u);

    client.bomb_impact_decals.push_back({{0, 50'000, 0}, 0});
    client.local_projectiles.push_back(round({0, 10'000, 0}, {0, 30'000, 0}, {0, 40'000, 0}));
    EXPECT_TRUE(draw_local_projectiles(presenter, effects, canvas, client, assets, camera, true, nullptr, reactions, 25, 0));
    EXPECT_EQ(presenter.render.stats.framebuffer_blits, 1u);
    EXPECT_TRUE(effects.projectiles.empty());

    // A bomb with a mesh: its triangles and its lines each take a pass.
    assets.bomb_mesh = testing::mesh_of({{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {50, 50, 50, 255}}},
                                        {{{0, 0, 0}, {1, 0, 0}, {1, 2, 3, 255}}}, 100.0f);
    client.local_projectiles.push_back(bomb_at({0, 20'000, 0}));
    EXPECT_TRUE(draw_local_projectiles(presenter, effects, canvas, client, assets, camera, true, nullptr, reactions, 25, 0));
    EXPECT_EQ(presenter.render.stats.framebuffer_blits, 4u);

    // The first failed pass ends the call.
    canvas.clear_log();
    canvas.fail_call(0, "upload failed");
    const DrawResult failed =
        draw_local_projectiles(presenter, effects, canvas, client, assets, camera, true, nullptr, reactions, 25, 0);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "upload failed");
}

TEST(ProjectilePass, AppendsTheViewedAircraftsReactions) {
    ReactionFixture f;
    state::ClientState client = testing::empty_client();
    testing::add_aircraft(client, f.me);
    testing::make_own(client, "me");
    client.local_projectiles = {f.shot(0, 1'000, 1), f.shot(0, 0, 2), f.shot(0, 1'000, 3)};
    assets::ClientRenderAssets assets;
    recording_canvas::RecordingCanvas canvas;
    SoftwarePresenter presenter;
    EffectPassState effects;
    presenter.render.environment = Environment::from_map({});
    std::vector<CockpitReaction> reactions(1);  // appended to, not replaced
    ASSERT_TRUE(draw_local_projectiles(presenter, effects, canvas, client, assets, f.camera, false, &f.binding, reactions,
                                       600, 400));
    ASSERT_EQ(reactions.size(), 3u);
    EXPECT_EQ(reactions[1].seed, splitmix64_finalize(1));
    EXPECT_EQ(reactions[2].seed, splitmix64_finalize(3));
}

// ---------------------------------------------------------------------------
// The pass's limits, for a sky full of projectiles.

// Streaks take their length from what the frame has left: one longer than
// that is not drawn, nor its head, and the next shorter one still is.
TEST(Tracer, StreaksStopAtTheFramesLengthOfStreak) {
    const Camera camera = north_camera({0, 0, 0});
    // From (320, 240) out to the right, 2 m ahead: 240 pixels of streak.
    const state::LocalProjectile crossing = round({0, 2'000, 0}, {0, 2'000, 0}, {1'000, 2'000, 0});
    // 40 m ahead, 5 m of it from its start: 60 pixels.
    const state::LocalProjectile far = round({0, 40'000, 0}, {0, 40'000, 0}, {5'000, 40'000, 0});
    float left = 250.0f;
    const ProjectileFrame frame{camera, 0, true, 25, 0, &left};
    ProjectileGeometry g;
    push_gun_round(g, frame, crossing);
    ASSERT_EQ(g.world_segments.size(), 1u);
    EXPECT_NEAR(left, 10.0f, 0.5f);
    push_gun_round(g, frame, crossing);
    EXPECT_EQ(g.world_segments.size(), 1u);
    EXPECT_EQ(g.points.size(), 1u);
    left = 70.0f;
    push_gun_round(g, frame, far);
    EXPECT_EQ(g.world_segments.size(), 2u);
    EXPECT_NEAR(left, 10.0f, 0.5f);
}

// Two dozen tracers across the view 2 m ahead, each 480 pixels of streak,
// one above the other: the frame's 8 * (640 + 480) pixels hold the first
// 18 of the list (8,640 pixels); the later ones, higher up, are not drawn.
TEST(ProjectilePass, TracersStopAtTheFramesLengthOfStreak) {
    ASSERT_EQ(tracer_streak_screens, 8u);
    state::ClientState client = testing::empty_client();
    // Row 240 - 0.24 * z: from 470 for the first up to 29 for the last.
    for (std::int32_t i = 0; i < 24; ++i) {
        const std::int32_t z = (i - 12) * 80;
        client.local_projectiles.push_back(round({-1'000, 2'000, z}, {-1'000, 2'000, z}, {1'000, 2'000, z}));
    }
    testing::BatchedScene scene;
    std::vector<CockpitReaction> reactions;
    ASSERT_TRUE(draw_local_projectiles(scene.presenter, scene.effects, scene.canvas, client,
                                       assets::ClientRenderAssets{}, north_camera({0, 0, 0}), true, nullptr,
                                       reactions, 25, 0));
    // The streaks down the middle column, each a run of drawn rows.
    std::vector<std::size_t> first_rows;
    for (std::size_t y = 0; y < 480; ++y)
        if (scene.pixel(320, y) != 0 && (y == 0 || scene.pixel(320, y - 1) == 0)) first_rows.push_back(y);
    ASSERT_EQ(first_rows.size(), 18u);
    // The highest drawn is the 18th: row 240 - 0.24 * 5 * 80 = 144.
    EXPECT_NEAR(static_cast<double>(first_rows.front()), 144.0, 1.0);
}

// 200 falling bombs in a line: the nearest are drawn as meshes, at most 64
// and within four viewports of their boxes, and the rest as the flat mark;
// bombs out of sight are not drawn and take no place; bombs bursting at
// their impact or not let through by the filter take no place.
TEST(ProjectilePass, TheNearestBombsAreMeshesWithinTheLimits) {
    const Camera camera = north_camera({0, 0, 0});
    // 10 m across and high about where it is placed.
    const assets::LoadedMesh mesh =
        testing::mesh_of({{{-1, 0, -1}, {1, 0, -1}, {0, 0, 1}, {50, 50, 50, 255}}}, {}, 5'000.0f);
    struct Case {
        const char* name;
        std::int32_t first_mm, apart_mm;
        std::size_t meshes;
        BombLook rest;
    };
    const Case cases[] = {
        // Boxes of a few thousand pixels: the count stops them.
        {"spread out", 60'000, 1'000, bomb_most_meshes, BombLook::mark},
        // Just beyond the near plane each box covers the whole view.
        {"at the camera", 1'100, 1, bomb_mesh_screens, BombLook::mark},
        // 61 to 260 m behind: none seen, none counted.
        {"behind the camera", -260'000, 1'000, 0, BombLook::unseen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state::ClientState client = testing::empty_client();
        for (std::int32_t i = 0; i < 200; ++i) client.local_projectiles.push_back(bomb_at({0, c.first_mm + (199 - i) * c.apart_mm, 0}));
        state::LocalProjectile burst = bomb_at({0, c.first_mm, 0});
        burst.impact = state::ProjectileImpact::surface;
        burst.linger_steps = 3;
        client.local_projectiles.push_back(burst);
        EffectPassState effects;
        LocalProjectileFilter filter(client, camera);
        choose_bomb_meshes(effects, client, filter, camera, mesh);
        const std::vector<BombLook>& looks = effects.bomb_looks;
        ASSERT_EQ(looks.size(), client.local_projectiles.size());
        const auto meshed = static_cast<std::size_t>(std::ranges::count(looks, BombLook::mesh));
        EXPECT_EQ(meshed, c.meshes);
        // The nearest are the last of the list, before the burst.
        for (std::size_t i = 0; i < 200; ++i) EXPECT_EQ(looks[i], i >= 200 - meshed ? BombLook::mesh : c.rest) << i;
        EXPECT_EQ(looks.back(), BombLook::mark);
    }
}

// Bombs nearer than those in view but out of sight (falling behind the
// camera, beside it, just within the near plane) take no place from those
// in view: they are drawn as meshes, as when they are alone. Four bombs
// behind the camera, each once weighed as a whole viewport, turned every
// bomb in view into the flat mark.
TEST(ProjectilePass, BombsOutOfSightLeaveTheBombsInViewAsTheyAreAlone) {
    assets::ClientRenderAssets assets;
    assets.bomb_mesh = testing::mesh_of({{{-1, 0, -1}, {1, 0, -1}, {0, 0, 1}, {50, 50, 50, 255}}},
                                        {{{0, 0, -1}, {0, 0, 1}, {1, 2, 3, 255}}}, 500.0f);
    const Camera camera = north_camera({0, 0, 0});
    const std::vector<state::LocalProjectile> in_view = {bomb_at({-3'000, 50'000, 0}), bomb_at({0, 40'000, 1'000}),
                                                         bomb_at({3'000, 30'000, 0})};
    struct Case {
        const char* name;
        std::vector<state::LocalProjectile> others;
    };
    const Case cases[] = {
        {"four falling behind the camera",
         {bomb_at({0, -5'000, -2'000}), bomb_at({2'000, -8'000, -3'000}), bomb_at({-2'000, -12'000, -4'000}),
          bomb_at({0, -20'000, -6'000})}},
        // Across the near plane, 3 and 4 m to the sides: 1,500 pixels and
        // more from the centre.
        {"beside the camera",
         {bomb_at({3'000, 1'000, 0}), bomb_at({-3'000, 1'000, 0}), bomb_at({4'000, 1'000, 500}),
          bomb_at({-4'000, 1'000, -500})}},
        {"just within the near plane",
         {bomb_at({0, 900, 0}), bomb_at({0, 800, 100}), bomb_at({0, 700, -100}), bomb_at({0, 600, 0})}},
    };
    const auto draw = [&](const std::vector<state::LocalProjectile>& projectiles, testing::BatchedScene& scene) {
        state::ClientState client = testing::empty_client();
        client.local_projectiles = projectiles;
        std::vector<CockpitReaction> reactions;
        EXPECT_TRUE(draw_local_projectiles(scene.presenter, scene.effects, scene.canvas, client, assets, camera, true,
                                           nullptr, reactions, 25, 0));
    };
    testing::BatchedScene alone;
    draw(in_view, alone);
    ASSERT_EQ(std::ranges::count(alone.effects.bomb_looks, BombLook::mesh), 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<state::LocalProjectile> all = c.others;
        all.insert(all.end(), in_view.begin(), in_view.end());
        testing::BatchedScene crowded;
        draw(all, crowded);
        EXPECT_EQ(std::ranges::count(crowded.effects.bomb_looks, BombLook::mesh), 3);
        EXPECT_TRUE(crowded.presenter.render.scene_framebuffer.pixels == alone.presenter.render.scene_framebuffer.pixels);
    }
}

// Rounds passing beside the camera weigh only the part of their streaks in
// view: twenty wholly beside the view, then twenty reaching 320 pixels into
// it, leave the frame's length for a tracer in view after them, drawn as
// it is alone. Once each weighed its whole length (2,199 and 2,854
// pixels), and the first four took all but 163 pixels of the frame's
// 8,960.
TEST(ProjectilePass, StreaksWeighOnlyTheirPartInView) {
    const Camera camera = north_camera({0, 0, 0});
    // Up column 80 (a metre left, 2 m ahead), rows 120 to 360.
    const state::LocalProjectile in_view = round({-1'000, 2'000, -500}, {-1'000, 2'000, -500}, {-1'000, 2'000, 500});
    state::ClientState alone = testing::empty_client();
    alone.local_projectiles = {in_view};
    state::ClientState crowded = testing::empty_client();
    // 1.1 m ahead, from 1.5 m to 6.54 m to the right: columns 974 to 3,174,
    // wholly right of the view.
    for (std::int32_t i = 0; i < 20; ++i) {
        const std::int32_t z = (i - 10) * 20;
        crowded.local_projectiles.push_back(round({1'500, 1'100, z}, {1'500, 1'100, z}, {6'540, 1'100, z}));
    }
    // From straight ahead out to 6.54 m to the right: 320 pixels in view.
    for (std::int32_t i = 0; i < 20; ++i) {
        const std::int32_t z = (i - 10) * 20;
        crowded.local_projectiles.push_back(round({0, 1'100, z}, {0, 1'100, z}, {6'540, 1'100, z}));
    }
    crowded.local_projectiles.push_back(in_view);
    const auto draw = [&](const state::ClientState& client, testing::BatchedScene& scene) {
        std::vector<CockpitReaction> reactions;
        EXPECT_TRUE(draw_local_projectiles(scene.presenter, scene.effects, scene.canvas, client,
                                           assets::ClientRenderAssets{}, camera, true, nullptr, reactions, 25, 0));
    };
    testing::BatchedScene drawn_alone, drawn_crowded;
    draw(alone, drawn_alone);
    draw(crowded, drawn_crowded);
    std::size_t streak_pixels = 0;
    for (std::size_t y = 0; y < 480; ++y) {
        streak_pixels += drawn_alone.pixel(80, y) != 0;
        EXPECT_EQ(drawn_crowded.pixel(80, y), drawn_alone.pixel(80, y)) << y;
    }
    EXPECT_GE(streak_pixels, 240u);
}

// A round fired from behind the camera past its right side weighs the part
// of its streak it draws: from where the streak crosses the near limit
// (1,025 mm ahead) to its head, cut to the view. Eighteen streaks across the
// view 2 m ahead, 480 pixels each, leave 320 of the frame's 8,960. The round,
// from 2 m behind and 2 m right to 18 m ahead and 2.625 m right, draws row
// 240 from column 1,300.9 (off the view) to its head at column 390: 250
// pixels in view, which it takes, and the 100 of a last streak no longer
// fit. Weighed from its tail behind the camera (projected mirrored, to
// column -160) it would take 390; weighed whole, on and off the view, 911.
TEST(ProjectilePass, AStreakAcrossTheNearPlaneWeighsItsPartInView) {
    ASSERT_EQ(tracer_streak_screens, 8u);
    state::ClientState client = testing::empty_client();
    // Columns 80 to 560, rows 456 to 24 (240 - 0.24 z), all but row 240.
    for (std::int32_t z = -900; z <= 900; z += 100)
        if (z != 0) client.local_projectiles.push_back(round({-1'000, 2'000, z}, {-1'000, 2'000, z}, {1'000, 2'000, z}));
    client.local_projectiles.push_back(round({2'000, -2'000, 0}, {2'000, -2'000, 0}, {2'625, 18'000, 0}));
    // Columns 272 to 372 on row 228.
    client.local_projectiles.push_back(round({-200, 2'000, 50}, {-200, 2'000, 50}, {217, 2'000, 50}));
    testing::BatchedScene scene;
    std::vector<CockpitReaction> reactions;
    ASSERT_TRUE(draw_local_projectiles(scene.presenter, scene.effects, scene.canvas, client,
                                       assets::ClientRenderAssets{}, north_camera({0, 0, 0}), true, nullptr,
                                       reactions, 25, 0));
    const auto drawn_rows = [&](std::size_t column, std::size_t first, std::size_t last) {
        std::size_t rows = 0;
        for (std::size_t y = first; y <= last; ++y) rows += scene.pixel(column, y) != 0;
        return rows;
    };
    // The eighteen, down the middle column.
    std::size_t runs = 0;
    for (std::size_t y = 0; y < 480; ++y) runs += scene.pixel(320, y) != 0 && (y == 0 || scene.pixel(320, y - 1) == 0);
    EXPECT_EQ(runs, 18u);
    // The round's streak right of the others, the last streak not drawn.
    EXPECT_GT(drawn_rows(600, 236, 244), 0u);
    EXPECT_GT(drawn_rows(400, 236, 244), 0u);
    EXPECT_EQ(drawn_rows(330, 220, 236), 0u);
}

// Forty tracers of the viewed aircraft, all young: the glass reacts to
// the first sixteen.
TEST(ProjectilePass, SixteenReactionsAtMost) {
    ReactionFixture f;
    state::ClientState client = testing::empty_client();
    testing::add_aircraft(client, f.me);
    testing::make_own(client, "me");
    for (std::uint32_t i = 1; i <= 40; ++i) client.local_projectiles.push_back(f.shot(0, 1'000, i));
    assets::ClientRenderAssets assets;
    recording_canvas::RecordingCanvas canvas;
    SoftwarePresenter presenter;
    EffectPassState effects;
    presenter.render.environment = Environment::from_map({});
    std::vector<CockpitReaction> reactions;
    ASSERT_TRUE(draw_local_projectiles(presenter, effects, canvas, client, assets, f.camera, false, &f.binding, reactions,
                                       600, 400));
    ASSERT_EQ(reactions.size(), cockpit_most_reactions);
    EXPECT_EQ(reactions.back().seed, splitmix64_finalize(cockpit_most_reactions));
}

}  // namespace
}  // namespace zorv_client::view3d
