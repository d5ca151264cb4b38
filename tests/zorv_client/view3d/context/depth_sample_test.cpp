#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tests/zorv_client/view3d/raster/camera_fixture.hpp"
#include "zorv_client/view3d/context/depth_sample.hpp"

namespace zorv_client::view3d {
namespace {

const float depth_inf = std::numeric_limits<float>::infinity();

TEST(NearestDepth, SmallestSquaredOffsetFirstFoundWins) {
    std::vector<float> depth(25, depth_inf);
    depth[0] = 1234;  // the corner of the 5 x 5 window around (2, 2)
    EXPECT_EQ(nearest_finite_depth(depth, 5, 5, 2, 2, 2), (NearestDepth{8, 1234}));
    // (2, 1) and (1, 2) are both one away: the row above is met first.
    depth[1 * 5 + 2] = 10;
    depth[2 * 5 + 1] = 20;
    EXPECT_EQ(nearest_finite_depth(depth, 5, 5, 2, 2, 2), (NearestDepth{1, 10}));
    // Outside the buffer nothing counts; a buffer of another size reads nothing.
    EXPECT_EQ(nearest_finite_depth(depth, 5, 5, 2, 9, 9), std::nullopt);
    EXPECT_EQ(nearest_finite_depth(depth, 4, 5, 2, 2, 2), std::nullopt);
    EXPECT_EQ(nearest_finite_depth(std::vector<float>(25, depth_inf), 5, 5, 2, 2, 2), std::nullopt);
}

TEST(DepthSample, KindsAndTheirText) {
    const Camera camera = testing::axis_camera(100, 50);  // screen x = 50 + 50 x / z
    std::vector<float> depth(100 * 100, depth_inf);

    DepthSample near = projected_depth_sample(camera, testing::viewport_of(camera), {0, 0, 999}, depth);
    EXPECT_EQ(near.kind, 2u);
    EXPECT_EQ(format_depth_sample(near), "none");

    DepthSample empty = projected_depth_sample(camera, testing::viewport_of(camera), {1000, 400, 2000}, depth);
    EXPECT_EQ(empty.kind, 0u);
    EXPECT_EQ(format_depth_sample(empty), "75,40:camera_z=2000 framebuffer_z=none camera_minus_framebuffer=none");

    depth[41 * 100 + 76] = 1800.5f;
    DepthSample found = projected_depth_sample(camera, testing::viewport_of(camera), {1000, 400, 2000}, depth);
    EXPECT_EQ(found.kind, 1u);
    EXPECT_EQ(found.framebuffer_depth, 1800.5f);
    EXPECT_EQ(format_depth_sample(found), "75,40:camera_z=2000 framebuffer_z=1801 camera_minus_framebuffer=200");

    // More than 2 pixels off the viewport: not looked up.
    DepthSample off = projected_depth_sample(camera, testing::viewport_of(camera), {3000, 0, 2000}, depth);
    EXPECT_EQ(off.kind, 0u);
    EXPECT_EQ(off.screen_x, 125);
}

}  // namespace
}  // namespace zorv_client::view3d
