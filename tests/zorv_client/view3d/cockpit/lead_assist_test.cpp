#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/zorv_client/view3d/scene_fixture.hpp"
#include "zorv_client/view3d/cockpit/lead_assist.hpp"

namespace zorv_client::view3d {
namespace {

using testing::level_aircraft;

// At the origin looking along +x (right -y, up +z), 640 x 480.
Camera ahead_camera(float focal = 350) {
    Camera camera;
    camera.viewport_width = 640;
    camera.viewport_height = 480;
    camera.forward = {1, 0, 0};
    camera.right = {0, -1, 0};
    camera.up = {0, 0, 1};
    camera.focal_x = focal;
    camera.focal_y = focal;
    return camera;
}

const ReticleShooter shooter{{0, 0, 0}, {1, 0, 0}, {0, 0, 0}};
const ReticleRangeLimits wide{1'200'000, 1'200'000};

TEST(ReticleIntercept, StraightAheadAtTheShootersSpeed) {
    EXPECT_FLOAT_EQ(*reticle_intercept_time({300000, 0, 0}, {0, 0, 0}), 0.6f);
    auto candidate = evaluate_reticle_target(level_aircraft("b", 300000, 0, 0), shooter, std::nullopt, wide,
                                             ahead_camera());
    ASSERT_TRUE(candidate);
    EXPECT_TRUE(candidate->scored);
    EXPECT_EQ(candidate->angle_score, 0);
    EXPECT_EQ(candidate->screen_distance_sq, 50 * 50);  // centre row 240 against the sight's row 190
    EXPECT_EQ(candidate->distance_mm, 300000.0f);
    // A target moving at the muzzle speed straight away is never reached.
    EXPECT_FALSE(reticle_intercept_time({300000, 0, 0}, {500000, 0, 0}));
}

TEST(ReticleCandidate, ConeRangeAndTimeGates) {
    // 45.1 degrees off the nose at 100 m.
    const float a = 45.1f * 3.14159265f / 180.0f;
    auto off_nose = level_aircraft("b", static_cast<std::int32_t>(100000 * std::cos(a)),
                                   static_cast<std::int32_t>(100000 * std::sin(a)), 0);
    const Camera camera = ahead_camera();
    EXPECT_FALSE(evaluate_reticle_target(off_nose, shooter, std::nullopt, wide, camera));
    // The sticky target beyond 55 m keeps it at the wider 0.68 cone.
    EXPECT_TRUE(evaluate_reticle_target(off_nose, shooter, std::string("b"), wide, camera));
    // Within 55 m anything in the forward half-space, unscored.
    auto beside = level_aircraft("b", 1000, 54000, 0);
    auto held = evaluate_reticle_target(beside, shooter, std::string("b"), wide, camera);
    ASSERT_TRUE(held);
    EXPECT_FALSE(held->scored);
    EXPECT_FALSE(evaluate_reticle_target(level_aircraft("b", -1000, 54000, 0), shooter, std::string("b"), wide, camera));

    // Over 2 s of flight (1.1 km at 500 m/s): no candidate.
    EXPECT_FALSE(evaluate_reticle_target(level_aircraft("b", 1100000, 0, 0), shooter, std::nullopt, wide, camera));
    EXPECT_TRUE(evaluate_reticle_target(level_aircraft("b", 990000, 0, 0), shooter, std::nullopt, wide, camera));
    // The range limits: normal for others, sticky for the sticky target.
    const ReticleRangeLimits limits{324000, 360000};
    auto at_340 = level_aircraft("b", 340000, 0, 0);
    EXPECT_FALSE(evaluate_reticle_target(at_340, shooter, std::nullopt, limits, camera));
    EXPECT_TRUE(evaluate_reticle_target(at_340, shooter, std::string("b"), limits, camera));
}

TEST(ReticleCandidate, LeadPointBehindTheCamera) {
    // The camera looks back: the lead point lies behind its near plane.
    Camera back = ahead_camera();
    back.forward = {-1, 0, 0};
    back.right = {0, 1, 0};
    auto near = evaluate_reticle_target(level_aircraft("b", 40000, 0, 0), shooter, std::nullopt, wide, back);
    ASSERT_TRUE(near);
    EXPECT_EQ(near->screen_distance_sq, 2147483647);
    EXPECT_EQ(near->angle_score, 0);
    EXPECT_FALSE(evaluate_reticle_target(level_aircraft("b", 60000, 0, 0), shooter, std::nullopt, wide, back));
}

TEST(ReticleCandidate, ScreenDistanceIsWorkedOutIn64Bits) {
    // A camera looking sideways with a huge focal length throws the lead
    // point to the clamped screen edge: 2^30 - 1 columns out.
    Camera side = ahead_camera(1e8f);
    side.forward = {0, 1, 0};
    side.right = {1, 0, 0};
    auto far_out = evaluate_reticle_target(level_aircraft("b", 20000, 1001, 0), shooter, std::nullopt, wide, side);
    ASSERT_TRUE(far_out);
    const std::int64_t dx = 1073741823 - 320;
    const std::int64_t dy = 240 - 190;
    EXPECT_EQ(far_out->screen_distance_sq, dx * dx + dy * dy);
    EXPECT_GT(far_out->screen_distance_sq, 0);
}

ReticleTargetSelection scored(std::string id, std::int32_t angle, float distance, std::int64_t screen = 0) {
    ReticleTargetSelection s;
    s.aircraft_id = std::move(id);
    s.scored = true;
    s.angle_score = angle;
    s.score_distance = distance;
    s.distance_mm = distance;
    s.screen_distance_sq = screen;
    return s;
}

TEST(ReticleChoice, ChallengerRanking) {
    std::vector<ReticleTargetSelection> c = {scored("a", 500, 90000), scored("b", 500, 80000, 400),
                                             scored("c", 500, 80000, 100), scored("d", 500, 80000, 100),
                                             scored("e", 700, 10000)};
    EXPECT_EQ(choose_reticle_target(c, std::nullopt)->aircraft_id, "c");
    EXPECT_EQ(choose_reticle_target({}, std::nullopt), nullptr);
    // A screen distance past 32 bits ranks after a small one.
    std::vector<ReticleTargetSelection> wide_screen = {scored("x", 500, 80000, 1152921502459363329LL),
                                                      scored("y", 500, 80000, 2500)};
    EXPECT_EQ(choose_reticle_target(wide_screen, std::nullopt)->aircraft_id, "y");
}

TEST(ReticleChoice, StickyTargetYieldsOnlyToAClearlyBetterOne) {
    const std::optional<std::string> sticky = "s";
    struct Case {
        std::int32_t sticky_angle;
        float sticky_distance;
        std::int32_t challenger_angle;
        const char* chosen;
    };
    const Case cases[] = {
        {10000, 60000, 5999, "c"}, {10000, 60000, 6000, "s"},  // 60 m away
        {8000, 60000, 3999, "c"},  {8000, 60000, 4001, "s"},   // 4001 better wins, 3999 better does not
        {90000, 55000, 0, "s"},                                // within 55 m it stays
    };
    for (const auto& k : cases) {
        std::vector<ReticleTargetSelection> c = {scored("c", k.challenger_angle, 70000),
                                                 scored("s", k.sticky_angle, k.sticky_distance)};
        EXPECT_EQ(choose_reticle_target(c, sticky)->aircraft_id, k.chosen) << k.sticky_angle << " " << k.challenger_angle;
    }
    // An unscored sticky target (within 55 m) is kept.
    ReticleTargetSelection held;
    held.aircraft_id = "s";
    held.distance_mm = 30000;
    std::vector<ReticleTargetSelection> c = {scored("c", 0, 20000), held};
    EXPECT_EQ(choose_reticle_target(c, sticky)->aircraft_id, "s");
}

TEST(ReticleGlass, EdgesBandAndMarker) {
    const ScreenRect inner = reticle_inner_glass({0, 0, 640, 480}, 9);
    EXPECT_EQ(inner, (ScreenRect{276, 172, 88, 127}));  // right 363, bottom 298
    struct Case {
        std::int32_t x, y;
        bool edge_before;
        ReticleCue cue;
        ScreenEdge edge;
        std::int32_t mx, my;
    };
    const Case cases[] = {
        {363, 200, false, ReticleCue::Exact, ScreenEdge::None, 363, 200},
        {364, 200, false, ReticleCue::Edge, ScreenEdge::Right, 363, 200},
        {361, 200, true, ReticleCue::Edge, ScreenEdge::None, 361, 200},    // two inside, band 3
        {360, 200, true, ReticleCue::Exact, ScreenEdge::None, 360, 200},
        {300, 100, false, ReticleCue::Edge, ScreenEdge::Top, 300, 172},
        {270, 166, false, ReticleCue::Edge, ScreenEdge::Left, 276, 172},  // equal overshoot: the x edge
        {270, 400, false, ReticleCue::Edge, ScreenEdge::Bottom, 276, 298},
    };
    for (const auto& c : cases) {
        ReticleCueResult r = classify_reticle_pip(c.x, c.y, inner, 3, c.edge_before);
        EXPECT_EQ(r.cue, c.cue) << c.x << "," << c.y;
        EXPECT_EQ(r.edge, c.edge) << c.x << "," << c.y;
        EXPECT_EQ(r.marker_x, c.mx);
        EXPECT_EQ(r.marker_y, c.my);
    }
}

}  // namespace
}  // namespace zorv_client::view3d
