/*
 * Checks how projected triangles are ordered by depth and drawn as a batch into a 4 x 4 view. The
 * sort tests hold triangle_depth_key and sort_far_to_near against hand-worked orders and a stable
 * sort. The batch tests pass short lists to the draw functions through a BatchFixture, then read
 * the presenter's counters and framebuffer pixels to see which triangle won. A test that draws
 * into the scene framebuffer must prepare it and mark it active before the draw call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "tools/recording_canvas/recording_canvas.hpp"
#include "tests/zorv_client/view3d/raster/camera_fixture.hpp"
#include "zorv_client/view3d/context/triangle_batches.hpp"

namespace zorv_client::view3d {
namespace {

using recording_canvas::RecordingCanvas;

// A screen triangle covering the 8 pixel centres of rows 0-3 below its
// diagonal in a 4 x 4 viewport, at one depth for all three vertices.
ProjectedTriangle triangle(float depth, std::uint64_t sort_id, std::uint32_t colour = 0xFF0000FFu) {
    // The corners share one depth, so a triangle wins or loses the depth test as a whole and the
    // tests can count in steps of 6 writes. sort_depth starts out equal to it, but a test may
    // change it by itself.
    ProjectedTriangle t;
    t.screen = {{{0, 0}, {4, 0}, {0, 4}}};
    t.depths = {depth, depth, depth};
    t.sort_depth = depth;
    t.sort_id = sort_id;
    t.color = colour;
    return t;
}

TEST(TriangleSortKey, RoundsAwayFromZeroAndPutsNonFiniteLast) {
    EXPECT_EQ(triangle_depth_key(5000.4f), 5000);
    EXPECT_EQ(triangle_depth_key(4999.6f), 5000);
    EXPECT_EQ(triangle_depth_key(2.5f), 3);
    // NaN and infinity take the smallest key, which a far-to-near order puts at the end. A finite
    // depth too large for 64 bits is held at the largest key instead of overflowing, so 1e30 sorts
    // to the front.
    EXPECT_EQ(triangle_depth_key(std::numeric_limits<float>::quiet_NaN()), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(triangle_depth_key(std::numeric_limits<float>::infinity()), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(triangle_depth_key(1e30f), std::numeric_limits<std::int64_t>::max());
}

TEST(TriangleSort, FarFirstThenSortIdThenListOrder) {
    std::vector<ProjectedTriangle> list = {triangle(5000.4f, 9), triangle(4999.6f, 3), triangle(9000, 50),
                                           triangle(std::numeric_limits<float>::quiet_NaN(), 0),
                                           triangle(5000.0f, 3, 0xFF00FF00u)};
    sort_far_to_near(list);
    std::vector<std::uint64_t> ids;
    for (const auto& t : list) ids.push_back(t.sort_id);
    // Three records share the key 5000. Among them id 3 comes before id 9 although 4999.6 is
    // nearer than 5000.4, because the key drops the fraction and the id then decides.
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{50, 3, 3, 9, 0}));
    EXPECT_EQ(list[1].color, 0xFF0000FFu);  // equal keys and ids keep list order
    EXPECT_EQ(list[2].color, 0xFF00FF00u);

    // Long lists (merge sort) give the same order.
    std::vector<ProjectedTriangle> long_list;
    // Ids fall as i rises, so within each of the three depths the list starts in the reverse of
    // the wanted id order. The depths are whole numbers, which lets the loop below compare
    // sort_depth directly instead of keys.
    for (int i = 0; i < 30; ++i) long_list.push_back(triangle(1000.0f + static_cast<float>(i % 3), 30 - i));
    sort_far_to_near(long_list);
    for (std::size_t i = 1; i < long_list.size(); ++i) {
        const auto& a = long_list[i - 1];
        const auto& b = long_list[i];
        EXPECT_TRUE(a.sort_depth > b.sort_depth || (a.sort_depth == b.sort_depth && a.sort_id < b.sort_id));
    }
}

TEST(TriangleSort, LongListsKeepTheOrderOfAStableSort) {
    auto reference = [](std::vector<ProjectedTriangle> list) {
        // The records are compared by key because a NaN compared directly would break the strict
        // weak ordering that std::stable_sort requires.
        std::stable_sort(list.begin(), list.end(), [](const ProjectedTriangle& a, const ProjectedTriangle& b) {
            const std::int64_t ka = triangle_depth_key(a.sort_depth), kb = triangle_depth_key(b.sort_depth);
            if (ka != kb) return ka > kb;
            return a.sort_id < b.sort_id;
        });
        return list;
    };
    // Few distinct keys and ids, so that many records tie on both; the
    // colour tells the tied records apart.
    std::uint32_t seed = 12345;
    // Unsigned arithmetic wraps at 32 bits by definition, so each run produces the same lists.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (std::size_t size : {21u, 64u, 300u, 2000u}) {
        std::vector<ProjectedTriangle> list;
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint32_t r = next();
            // The seven finite depths, 1000 to 1002.4, round to three keys (1000, 1001, 1002), and
            // NaN adds a fourth. With 5 ids that makes at most 20 combinations, so even the list
            // of 21 must hold a tie.
            const float depth = (r >> 8) % 11 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                    : 1000.0f + static_cast<float>((r >> 4) % 7) * 0.4f;
            list.push_back(triangle(depth, (r >> 16) % 5, static_cast<std::uint32_t>(i)));
        }
        // Each record's colour is its place in the list.
        auto colours = [](const std::vector<ProjectedTriangle>& sorted) {
            std::vector<std::uint32_t> out;
            for (const ProjectedTriangle& t : sorted) out.push_back(t.color);
            return out;
        };
        // reference takes its list by value, so list is still unsorted when sort_far_to_near gets
        // it.
        const std::vector<std::uint32_t> expected = colours(reference(list));
        sort_far_to_near(list);
        EXPECT_EQ(colours(list), expected) << size;
    }
}

struct BatchFixture {
    RecordingCanvas canvas;
    SoftwarePresenter presenter;
    ViewportRect viewport{0, 0, 4, 4};
    // 16 is the number of pixels in the 4 x 4 viewport; the two must be changed together.
    BatchFixture() { reset_frame_depth(presenter.render, 16); }
};

TEST(TriangleBatch, EqualRoundedDepthsDrawInSortIdOrder) {
    // The nearer triangle has the smaller id, so it is drawn first and hides
    // the other: 6 depth writes. Drawn by exact depth (far first), both
    // would write.
    BatchFixture f;
    std::vector<ProjectedTriangle> list = {triangle(5000.4f, 2), triangle(4999.6f, 1)};
    ASSERT_TRUE(draw_projected_triangles_depth_tested(f.presenter, f.canvas, f.viewport, list));
    // The draw empties the caller's list, so the list has to be filled again before another draw.
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(f.presenter.render.stats.depth_pixel_writes, 6u);
    // The hidden triangle counts here too, although it writes no pixel.
    EXPECT_EQ(f.presenter.render.stats.rasterized, 2u);
}

TEST(TriangleBatch, NonFiniteSortDepthIsDrawnLast) {
    BatchFixture f;
    ProjectedTriangle near = triangle(3000, 0);
    // The corner depths stay 3000, so the triangle still passes the depth test against 9000. Drawn
    // first, it would hide the far one and leave 6 writes instead of 12.
    near.sort_depth = std::numeric_limits<float>::quiet_NaN();
    std::vector<ProjectedTriangle> list = {near, triangle(9000, 1)};
    ASSERT_TRUE(draw_projected_triangles_depth_tested(f.presenter, f.canvas, f.viewport, list));
    EXPECT_EQ(f.presenter.render.stats.depth_pixel_writes, 12u);  // the far one first, then the near one over it
}

TEST(TriangleBatch, ImmediateModeBlitsEvenAnEmptyListBatchedModeDoesNot) {
    BatchFixture f;
    f.presenter.render.current_lane = RenderLane::World;
    std::vector<ProjectedTriangle> empty;
    ASSERT_TRUE(draw_projected_triangles_depth_tested(f.presenter, f.canvas, f.viewport, empty));
    EXPECT_EQ(f.presenter.render.stats.blits_by_phase[lane_index(RenderLane::World)], 1u);

    prepare_scene_framebuffer(f.presenter.render, 4, 4);
    f.presenter.render.scene_framebuffer_active = true;
    std::vector<ProjectedTriangle> list = {triangle(2000, 0)};
    ASSERT_TRUE(draw_projected_triangles_depth_tested(f.presenter, f.canvas, f.viewport, list));
    // This is still the one blit of the empty draw above: with the scene framebuffer active, the
    // pixels stay there.
    EXPECT_EQ(f.presenter.render.stats.framebuffer_blits, 1u);
    // The record's colour has red in its low byte and the framebuffer has it in bits 16 to 23, so
    // 0xFF0000FF arrives as 0xFFFF0000.
    EXPECT_EQ(f.presenter.render.scene_framebuffer.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(f.presenter.render.stats.depth_pixel_writes_by_phase[lane_index(RenderLane::World)], 6u);
}

TEST(TriangleBatch, MixedGeometryDrawsOverTheTrianglesAndFeedsCoverage) {
    BatchFixture f;
    prepare_scene_framebuffer(f.presenter.render, 4, 4);
    f.presenter.render.scene_framebuffer_active = true;
    const Camera camera = testing::axis_camera(4, 2);
    // Nothing at all: no pass.
    std::vector<ProjectedTriangle> none;
    ASSERT_TRUE(draw_projected_triangles_and_mixed_geometry_depth_tested(f.presenter, f.canvas, camera, f.viewport,
                                                                         none, MixedGeometry{}, nullptr));
    // Only a point: the pass runs and draws it.
    const ScreenPoint point{3, 3, 2000, 0xFF00FF00u};
    ASSERT_TRUE(draw_projected_triangles_and_mixed_geometry_depth_tested(
        f.presenter, f.canvas, camera, f.viewport, none, MixedGeometry{.points = {&point, 1}}, nullptr));
    // Pixel 15 is row 3, column 3 (3 x 4 + 3), which the test triangle does not cover.
    EXPECT_EQ(f.presenter.render.scene_framebuffer.pixels[15], 0xFF00FF00u);

    CoverageRecord coverage;
    std::vector<ProjectedTriangle> list = {triangle(2000, 0)};
    const ScreenPoint behind{0, 0, 5000, 0xFFFFFFFFu};  // hidden by the triangle
    ASSERT_TRUE(draw_projected_triangles_and_mixed_geometry_depth_tested(
        f.presenter, f.canvas, camera, f.viewport, list, MixedGeometry{.points = {&behind, 1}}, &coverage));
    // The record starts empty for this call, so pixel 15 from the draw before is not in it. The
    // hidden point falls on pixel 0, inside the triangle, and adds nothing.
    EXPECT_EQ(covered_pixels(coverage, 4).size(), 6u);
    EXPECT_EQ(f.presenter.render.scene_framebuffer.pixels[0], 0xFFFF0000u);
}

TEST(TriangleBatch, FlatFillWithoutDepthCountsEachTriangle) {
    SoftFramebuffer layer;
    layer.resize(4, 4);
    RenderStats stats;
    // Alpha 0x80 is 128 of 255, so the green ends at 128 (0x80) and the red beneath keeps 127
    // (0x7F). The green triangle is the farther one, so a depth test would have rejected it.
    std::vector<ProjectedTriangle> list = {triangle(2000, 0), triangle(9000, 1, 0x8000FF00u)};
    raster_projected_triangles_no_depth(layer, {0, 0, 4, 4}, list, stats);
    EXPECT_EQ(stats.rasterized, 2u);
    // In list order, no depth test: the translucent green goes over the red.
    EXPECT_EQ(layer.pixels[0], 0xFF7F8000u);
}

}  // namespace
}  // namespace zorv_client::view3d
