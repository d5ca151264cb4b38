/*
 * Checks how camera-space triangles and line segments become screen-space ones: frustum
 * classification, back-face culling, near-plane cutting, fan splitting with sort ids, and the rule
 * that drops pieces covering no pixel centre. Most cases go through push, which sends one triangle
 * into a fresh list and a fresh set of counters; others call the classifier, the camera or the
 * fan-segment step directly. The near plane lies at depth 1000. Cutting must leave no vertex below
 * that depth, because the fan-segment step drops a piece holding one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <vector>

#include "tests/zorv_client/view3d/raster/camera_fixture.hpp"
#include "zorv_client/view3d/raster/projected_triangle.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"
#include "zorv_client/view3d/raster/screen_plane.hpp"
#include "zorv_client/view3d/raster/triangle_rows.hpp"

namespace zorv_client::view3d {
namespace {

using testing::axis_camera;
using testing::viewport_of;

// What one push produced: the triangles that survived and the counters it raised.
struct Pushed {
    std::vector<ProjectedTriangle> list;
    RenderStats stats;
};

// Submits a single camera-space triangle with fixed green and returns its own list and stats, so
// the counts a test reads belong to that triangle alone. Pieces carry sort ids derived from id,
// shifted left by three bits.
Pushed push(const std::array<Vec3, 3>& triangle, std::uint64_t id = 7, bool cull = false, bool subpixel = false,
            const Camera& camera = axis_camera()) {
    Pushed p;
    push_projected_triangle_with_sort_id_and_depth_bias_and_projection(p.list, p.stats, camera, viewport_of(camera),
                                                                       triangle, 0xFF00FF00u, id, cull, subpixel);
    return p;
}

// A polygon is Outside when all its vertices fail the same plane, Inside when all of them pass
// every plane, and Crossing in the mixed cases tried here.
TEST(FrustumClassification, NearAndSidePlanes) {
    const Vec3 inside[3] = {{0, 0, 2000}, {500, 0, 2000}, {0, 500, 3000}};
    // All three depths are below 1000 (999, 10 and -3000), so the near plane alone rejects it; the
    // first misses by a single unit.
    const Vec3 behind[3] = {{0, 0, 999}, {500, 0, 10}, {0, 500, -3000}};
    const Vec3 half_behind[3] = {{0, 0, 500}, {500, 0, 2000}, {0, 500, 3000}};
    // At z = 2000 the left plane is x = -2000, and all three x values lie beyond it. The next
    // triangle has one vertex at x = 0, which makes it Crossing.
    const Vec3 left_of_view[3] = {{-5000, 0, 2000}, {-3000, 0, 2000}, {-4000, 100, 2000}};
    const Vec3 across_left[3] = {{-5000, 0, 2000}, {0, 0, 2000}, {-4000, 100, 2000}};
    // Viewport 100 wide at focal 50: the side planes are |x| <= z and |y| <= z.
    EXPECT_EQ(classify_polygon_against_frustum(100, 100, inside, 3, 50, 50), FrustumClass::Inside);
    EXPECT_EQ(classify_polygon_against_frustum(100, 100, behind, 3, 50, 50), FrustumClass::Outside);
    EXPECT_EQ(classify_polygon_against_frustum(100, 100, half_behind, 3, 50, 50), FrustumClass::Crossing);
    EXPECT_EQ(classify_polygon_against_frustum(100, 100, left_of_view, 3, 50, 50), FrustumClass::Outside);
    EXPECT_EQ(classify_polygon_against_frustum(100, 100, across_left, 3, 50, 50), FrustumClass::Crossing);
    // The vertex count is a parameter, so a quad is classified just as a triangle is.
    const Vec3 quad[4] = {{-100, -100, 2000}, {100, -100, 2000}, {100, 100, 2000}, {-100, 100, 2000}};
    EXPECT_EQ(classify_polygon_against_frustum(100, 100, quad, 4, 50, 50), FrustumClass::Inside);
}

TEST(ProjectedTriangles, InsideTriangleIsProjectedWithItsDepthsAndId) {
    // x = 50 + 50 x / z: (0, 0, 2000) -> (50, 50); (1000, 0, 2000) -> (75, 50); (0, 1000, 2000) -> (50, 25).
    Pushed p = push({{{0, 0, 2000}, {1000, 0, 2000}, {0, 1000, 2000}}});
    ASSERT_EQ(p.list.size(), 1u);
    const ProjectedTriangle& t = p.list[0];
    EXPECT_EQ(t.screen, (std::array<ScreenPoint2, 3>{{{50, 50}, {75, 50}, {50, 25}}}));
    // An uncut triangle takes piece number 0, which leaves the low three bits clear: 7 * 8 = 56.
    EXPECT_EQ(t.sort_id, 7u << 3);
    // All three vertices share one depth, so this value does not show how differing depths are
    // combined.
    EXPECT_EQ(t.sort_depth, 2000.0f);
    EXPECT_EQ(t.depths, (std::array<float, 3>{2000, 2000, 2000}));
    EXPECT_EQ(t.color, 0xFF00FF00u);
    EXPECT_FALSE(t.vertex_colors.per_vertex);
    EXPECT_EQ(t.crosses_horizon, 2);
    EXPECT_EQ(p.stats.submitted, 1u);
    EXPECT_EQ(p.stats.inside, 1u);
}

// A rejected triangle still counts as submitted, and it adds nothing to the list.
TEST(ProjectedTriangles, BehindTheCameraIsOutside) {
    Pushed p = push({{{0, 0, 999}, {1000, 0, 500}, {0, 1000, -10}}});
    EXPECT_TRUE(p.list.empty());
    EXPECT_EQ(p.stats.outside, 1u);
    EXPECT_EQ(p.stats.submitted, 1u);
}

// Cutting off one corner leaves a quadrilateral, which is split into two triangles. Cut pieces are
// numbered from 1, so they differ from an uncut triangle's 0. The edge to (-1000, -1000, 5000) is
// cut at t = 500 / 4500, about (-111, -111, 1000).
TEST(ProjectedTriangles, OneVertexBehindTheNearPlaneGivesTwoFanPieces) {
    Pushed p = push({{{0, 0, 500}, {-1000, -1000, 5000}, {1000, -1000, 5000}}});
    EXPECT_EQ(p.stats.straddle, 1u);
    ASSERT_EQ(p.list.size(), 2u);
    EXPECT_EQ(p.list[0].sort_id, (7u << 3) | 1);
    EXPECT_EQ(p.list[1].sort_id, (7u << 3) | 2);
    for (const auto& t : p.list)
        for (float d : t.depths) EXPECT_GE(d, 1000.0f);
}

TEST(ProjectedTriangles, BackFacesAreCulledOnlyWhenAsked) {
    // Clockwise on screen as seen from the camera: (50,50), (50,25), (75,50).
    const std::array<Vec3, 3> back = {{{0, 0, 2000}, {0, 1000, 2000}, {1000, 0, 2000}}};
    Pushed culled = push(back, 7, true);
    EXPECT_TRUE(culled.list.empty());
    EXPECT_EQ(culled.stats.backface_culled, 1u);
    // The cull comes before classification: a culled triangle raises submitted and backface_culled
    // but none of the three class counters.
    EXPECT_EQ(culled.stats.inside + culled.stats.outside + culled.stats.straddle, 0u);
    EXPECT_EQ(culled.stats.submitted, 1u);
    Pushed kept = push(back, 7, false);
    EXPECT_EQ(kept.list.size(), 1u);
    // The front face passes the cull.
    EXPECT_EQ(push({{{0, 0, 2000}, {1000, 0, 2000}, {0, 1000, 2000}}}, 7, true).list.size(), 1u);
}

// Each of the five planes can add one vertex to a triangle, so 3 + 5 = 8 vertices give at most 8 -
// 2 = 6 pieces. Three low bits hold piece numbers up to 7, which is enough.
TEST(ProjectedTriangles, ClippedFanPiecesNeverShareSortIdsWithTheNextCaller) {
    // Cut by the near plane and all four side planes: an octagon, six fan pieces.
    const std::array<Vec3, 3> big = {{{12000, 11000, -1000}, {-17000, -19000, 4000}, {-3000, 2000, 3000}}};
    Pushed four = push(big, 4, false, true);
    Pushed five = push(big, 5, false, true);
    std::vector<std::uint64_t> fan;
    for (const auto& t : four.list) fan.push_back(t.sort_id & 7);
    EXPECT_EQ(fan, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));
    std::uint64_t four_max = 0, five_min = ~0ull;
    for (const auto& t : four.list) four_max = std::max(four_max, t.sort_id);
    for (const auto& t : five.list) five_min = std::min(five_min, t.sort_id);
    // With two low bits, piece 6 of id 4 would read as piece 2 of id 5.
    EXPECT_LT(four_max, five_min);
    // 4 * 8 + 6 = 38, still below the first piece of id 5, 5 * 8 + 1 = 41.
    EXPECT_EQ(fan_sort_id(4, 6), 38u);
}

// Neighbouring triangles list their common edge in opposite directions. If the cut depended on
// direction, rounding could give two slightly different points and open a crack between them. Here
// the edge is cut at t = 600 / 5600, near (-214, 168, 1000), which is well inside the side planes,
// so the point survives the rest of the clipping.
TEST(ProjectedTriangles, SharedEdgeIsClippedToTheSamePointFromBothSides) {
    const Vec3 p{-300, 200, 400}, q{500, -100, 6000};
    Pushed a = push({{p, q, {-2000, -1500, 5000}}}, 1, false, true);
    Pushed b = push({{q, p, {2000, 1500, 5000}}}, 2, false, true);
    const Camera camera = axis_camera();
    const ScreenPoint2 crossing =
        camera.project_camera_space(intersect_near_plane_color({p, 0}, {q, 0}).position);
    // Compares bit patterns rather than allowing a tolerance, since even a difference in the last
    // bit would mean the two sides no longer meet exactly.
    auto holds = [&](const Pushed& pushed) {
        for (const auto& t : pushed.list)
            for (const auto& s : t.screen)
                if (std::bit_cast<std::uint32_t>(s.x) == std::bit_cast<std::uint32_t>(crossing.x) &&
                    std::bit_cast<std::uint32_t>(s.y) == std::bit_cast<std::uint32_t>(crossing.y))
                    return true;
        return false;
    };
    EXPECT_TRUE(holds(a));
    EXPECT_TRUE(holds(b));
}

// The crossing lies at t = 1000 / 2000 = 0.5, and swapping the endpoints must give the identical
// vertex, colour included.
TEST(NearPlaneIntersection, IsSymmetricAndInterpolatesColour) {
    const CameraSpaceVertex a{{0, 0, 0}, 0xFF000000u};
    const CameraSpaceVertex b{{100, 200, 2000}, 0xFFC864FFu};
    const CameraSpaceVertex ab = intersect_near_plane_color(a, b);
    EXPECT_EQ(ab, intersect_near_plane_color(b, a));
    // Halfway: 0xFF -> 127.5 -> 128, 0x64 -> 50, 0xC8 -> 100.
    EXPECT_EQ(ab.position, (Vec3{50, 100, 1000}));
    // The top byte is 0xFF at both ends and therefore stays 0xFF.
    EXPECT_EQ(ab.colour, 0xFF643280u);
}

// Depths just either side of the near plane whose crossing, computed
// literally, rounds below 1000.
std::pair<float, float> near_plane_rounding_case() {
    // Tries pairs of depths on a grid, one below 1000 and one above, until the plain interpolation
    // formula falls short of the plane.
    for (float za = 100.0f; za < 999.0f; za += 0.37f) {
        for (float zb = 1001.0f; zb < 9000.0f; zb += 13.1f) {
            // In exact arithmetic za + (zb - za) * t is 1000; in floats each step rounds, so the
            // sum can land just under.
            const float t = (1000.0f - za) / (zb - za);
            if (za + (zb - za) * t < 1000.0f) return {za, zb};
        }
    }
    // No pair found. Real results have za of at least 100, so the caller can tell this apart by
    // testing za > 0.
    return {0, 0};
}

// Feeds a pair known to round badly through both the segment and the triangle paths, neither of
// which may return a depth under 1000.
TEST(NearPlaneCrossings, StayOnThePlaneDespiteRounding) {
    auto [za, zb] = near_plane_rounding_case();
    ASSERT_GT(za, 0.0f);
    const Camera camera = axis_camera();
    auto segment = camera.project_segment_with_camera_depth({0, 0, za}, {10, 0, zb});
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->depth0, 1000.0f);
    EXPECT_EQ(intersect_near_plane_color({{0, 0, za}, 0}, {{0, 0, zb}, 0}).position.z >= 1000.0f, true);
    // The triangle through that crossing keeps both its fan pieces.
    Pushed p = push({{{0, 0, za}, {-1000, -1000, zb}, {1000, -1000, zb}}});
    // Both pieces touch the cut edge. A crossing even slightly below 1000 would make the
    // fan-segment step drop them, leaving a hole.
    EXPECT_EQ(p.list.size(), 2u);
}

TEST(SegmentProjection, CutsAtTheNearPlane) {
    const Camera camera = axis_camera();
    // Both ends are nearer than 1000, so there is nothing left to project.
    EXPECT_FALSE(camera.project_segment_with_camera_depth({0, 0, 500}, {10, 0, 999}));
    // t = (1000 - 500) / (3000 - 500) = 0.2: the start moves to x = 0, z = 1000.
    auto cut = camera.project_segment_with_camera_depth({-500, 0, 500}, {2000, 0, 3000});
    ASSERT_TRUE(cut);
    // The far end projects to 50 + 50 * 2000 / 3000 = 83.3, which rounds to 83.
    EXPECT_EQ(*cut, (ProjectedSegment{50, 50, 1000, 83, 50, 3000}));
    auto whole = camera.project_segment_with_camera_depth({-1000, 500, 2000}, {0, 0, 4000});
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, (ProjectedSegment{25, 38, 2000, 50, 50, 4000}));  // 37.5 rounds away from zero
}

TEST(FanSegments, DroppedUnlessTheyCanCoverAPixelCentre) {
    // Focal 1000 at depth 1000: screen x = 50 + x, y = 50 - y.
    const Camera camera = axis_camera(100, 1000);
    // Inverts the projection so that cases can be written in screen pixels. Depth 1000 is exactly
    // on the near plane, which still counts as visible, so only the screen-space rules decide the
    // result.
    auto pushed = [&](std::array<ScreenPoint2, 3> screen, bool subpixel = true) {
        std::array<Vec3, 3> c;
        for (int i = 0; i < 3; ++i) c[i] = {screen[i].x - 50, 50 - screen[i].y, 1000};
        std::vector<ProjectedTriangle> list;
        push_projected_triangle_fan_segment_with_vertex_colors(list, camera, viewport_of(camera), c,
                                                               TriangleColors::flat(1), 0, 1, 0, subpixel);
        return list.size();
    };
    EXPECT_EQ(pushed({{{10.6f, 10.1f}, {10.9f, 10.1f}, {10.6f, 14.9f}}}), 0u);  // no centre between 10.6 and 10.9
    // The slanted side is x + y = 21.4, and the centre (10.5, 10.5) sums to 21, so it lies inside.
    EXPECT_EQ(pushed({{{10.2f, 10.2f}, {11.2f, 10.2f}, {10.2f, 11.2f}}}), 1u);  // covers (10.5, 10.5)
    EXPECT_EQ(pushed({{{200, 10}, {300, 10}, {250, 90}}}), 0u);                 // beyond the right guard band
    EXPECT_EQ(pushed({{{-20, 10}, {-15, 10}, {-18, 90}}}), 0u);                 // in the guard band, off the view
    // Far beyond the guard band on all sides, but covering the whole viewport.
    EXPECT_EQ(pushed({{{-50000, -50000}, {50000, -50000}, {0, 50000}}}), 1u);
    // A vertex nearer than the near plane: callers clip first.
    std::vector<ProjectedTriangle> list;
    push_projected_triangle_fan_segment_with_vertex_colors(list, camera, viewport_of(camera),
                                                           {{{0, 0, 999}, {10, 0, 2000}, {0, 10, 2000}}},
                                                           TriangleColors::flat(1), 0, 1, 0, false);
    EXPECT_TRUE(list.empty());
}

TEST(FanSegments, ASmallTriangleCoveringAPixelCentreOnItsRowsIsKept) {
    // Slivers and specks around column and row centres, near the origin and
    // far from it, where the rows' edge crossings round the most: each one
    // whose rows cover a pixel centre is kept, and specks between centres
    // are dropped.
    const ViewportRect viewport{0, 0, 70'000, 70'000};
    // Depths well past the near plane, so a rejection can only come from the screen shape.
    const std::array<Vec3, 3> beyond_near{{{0, 0, 2000}, {0, 0, 2000}, {0, 0, 2000}}};
    // A fixed seed makes every run test the same triangles.
    std::uint32_t seed = 2024;
    // Keeps the top 24 bits of the state, which a float holds exactly, so the result is in [0, 1)
    // and never rounds up to 1.
    auto unit = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    std::size_t kept = 0, dropped = 0;
    // Floats near 65,000 are 1/256 apart, so coordinates there are coarse compared with the
    // hundredth-of-a-pixel offsets used below.
    for (const float origin : {0.0f, 1000.0f, 65'000.0f}) {
        for (int i = 0; i < 20'000; ++i) {
            // A corner within a hundredth of a pixel of a centre half the
            // time, the others up to 2.5 pixels off.
            const float near_centre = i % 2 == 0 ? 0.5f + (unit() - 0.5f) * 0.02f : unit();
            const ScreenPoint2 a{origin + 10.0f + near_centre, origin + 20.0f + unit()};
            // Braced initialisers are evaluated left to right, so the random draws are consumed in
            // a fixed order.
            std::array<ScreenPoint2, 3> s{a, {a.x + (unit() - 0.5f) * 5.0f, a.y + (unit() - 0.5f) * 5.0f},
                                          {a.x + (unit() - 0.5f) * 5.0f, a.y + (unit() - 0.5f) * 5.0f}};
            if (i % 3 == 0) s[2].x = s[1].x;  // an upright edge
            // The reference answer comes from the row functions themselves: some row must have a
            // span at its centre line, row + 0.5.
            bool covers = false;
            if (const auto rows = triangle_rows(s, viewport); rows && triangle_area_is_usable(s))
                for (std::int32_t row = rows->first; row <= rows->last && !covers; ++row)
                    covers = triangle_row_span(s, static_cast<float>(row) + 0.5f, viewport).has_value();
            const bool drawn = whole_pixel_triangle_is_drawn(viewport, beyond_near, s);
            // The check runs one way only: a covering triangle must be kept, while keeping one
            // that covers nothing is not an error here.
            if (covers) {
                EXPECT_TRUE(drawn) << s[0].x << "," << s[0].y << " " << s[1].x << "," << s[1].y << " " << s[2].x << ","
                                   << s[2].y;
            }
            (drawn ? kept : dropped) += 1;
        }
    }
    // Of the 60,000 triangles, both outcomes must be common. Otherwise a test that kept everything
    // would pass the check above without proving anything.
    EXPECT_GT(kept, 1000u);
    EXPECT_GT(dropped, 1000u);
}

}  // namespace
}  // namespace zorv_client::view3d
