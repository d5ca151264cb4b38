/*
 * Checks the bookkeeping around a frame's drawing: which lane is current, how much time each one
 * is charged, and which colour and depth buffers a pass is handed. All of that state lives in the
 * render context, and the tests set its fields directly before calling. The timing tests put a
 * stepping clock into the context, so the expected times are exact. A pass draws into the scene
 * layer while the active flag is set and into the scratch layer otherwise. For batched drawing the
 * scene layer is prepared and the depth reset before the first pass.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "zorv_client/view3d/context/render_context.hpp"
#include "zorv_client/view3d/raster/draw_result.hpp"

namespace zorv_client::view3d {
namespace {

using namespace std::chrono_literals;

// A clock that advances 5 ms on every reading.
RenderContext context_with_stepping_clock() {
    RenderContext context;
    // Held by shared pointer because the lambda outlives this function, and copies of the clock
    // must go on from the same time.
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    // Steps before returning, so the first reading is already 5 ms and two readings in a row are 5
    // ms apart.
    context.clock = [now] { return *now += 5ms; };
    return context;
}

TEST(RenderLanes, PassRunsInItsLaneAndIsTimed) {
    RenderContext context = context_with_stepping_clock();
    EXPECT_EQ(context.current_lane, RenderLane::Other);
    RenderLane seen = RenderLane::Other;
    DrawResult result = run_in_render_lane(context, RenderLane::Terrain, [&]() -> DrawResult {
        seen = context.current_lane;
        return {};
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(seen, RenderLane::Terrain);
    EXPECT_EQ(context.current_lane, RenderLane::Other);
    // One reading before the pass and one after: a single step, 5 ms or 5,000,000 ns. A further
    // reading in between would make it 10 ms.
    EXPECT_EQ(context.stats.phase_time[lane_index(RenderLane::Terrain)], (StatDuration{0, 5'000'000}));
}

TEST(RenderLanes, FailingPassRestoresTheLaneAndStillCountsItsTime) {
    RenderContext context = context_with_stepping_clock();
    DrawResult result = run_in_render_lane(context, RenderLane::Smoke, []() -> DrawResult {
        return std::unexpected(std::string("SDL error: lost"));
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "SDL error: lost");
    EXPECT_EQ(context.current_lane, RenderLane::Other);
    EXPECT_EQ(context.stats.phase_time[lane_index(RenderLane::Smoke)], (StatDuration{0, 5'000'000}));
}

// The inner call must put back the lane it found. Resetting to a fixed Other would make the second
// entry Other instead of Aircraft.
TEST(RenderLanes, NestedLanesRestoreTheOuterLane) {
    RenderContext context = context_with_stepping_clock();
    std::vector<RenderLane> seen;
    run_in_render_lane(context, RenderLane::Aircraft, [&] {
        run_in_render_lane(context, RenderLane::Debug, [&] { seen.push_back(context.current_lane); });
        seen.push_back(context.current_lane);
    });
    seen.push_back(context.current_lane);
    EXPECT_EQ(seen, (std::vector<RenderLane>{RenderLane::Debug, RenderLane::Aircraft, RenderLane::Other}));
}

TEST(RenderLanes, SceneCompositeCountsOnlyASuccessfulFinish) {
    RenderContext context = context_with_stepping_clock();
    auto start = context.clock();
    DrawResult failed = record_scene_composite(context, DrawResult(std::unexpected(std::string("x"))), start);
    EXPECT_FALSE(failed);
    EXPECT_EQ(context.stats.scene_finish_time, StatDuration{});
    // Read afresh so that the span is one step, whether or not the failed call read the clock.
    start = context.clock();
    EXPECT_TRUE(record_scene_composite(context, DrawResult(), start));
    EXPECT_EQ(context.stats.scene_finish_time, (StatDuration{0, 5'000'000}));
}

TEST(RenderLanes, EdgeBlendPixelsSaturate) {
    RenderContext context = context_with_stepping_clock();
    // The largest 32-bit value: adding one pixel would wrap to 0. The time is still added in full.
    context.stats.aircraft_edge_blend_pixels = 0xFFFFFFFFu;
    record_aircraft_edge_blend(context, 1, context.clock());
    EXPECT_EQ(context.stats.aircraft_edge_blend_pixels, 0xFFFFFFFFu);
    EXPECT_EQ(context.stats.aircraft_edge_blend_time, (StatDuration{0, 5'000'000}));
}

TEST(SceneFramebuffer, PrepareResizesAndClears) {
    RenderContext context;
    prepare_scene_framebuffer(context, 1024, 768);
    // Dirties the larger buffer, since shrinking alone would leave these values in the first
    // 307,200 pixels.
    std::fill(context.scene_framebuffer.pixels.begin(), context.scene_framebuffer.pixels.end(), 0xFFFFFFFFu);
    prepare_scene_framebuffer(context, 640, 480);
    EXPECT_EQ(context.scene_framebuffer.pixels.size(), 307'200u);
    EXPECT_EQ(std::count(context.scene_framebuffer.pixels.begin(), context.scene_framebuffer.pixels.end(), 0u), 307'200);
    EXPECT_EQ(context.scene_framebuffer.width, 640u);
    EXPECT_EQ(context.scene_framebuffer.height, 480u);

    // The same size again clears without resizing.
    context.scene_framebuffer.pixels[5] = 7;
    // An unchanged address shows that the storage was reused.
    const std::uint32_t* storage = context.scene_framebuffer.pixels.data();
    prepare_scene_framebuffer(context, 640, 480);
    EXPECT_EQ(context.scene_framebuffer.pixels.data(), storage);
    EXPECT_EQ(context.scene_framebuffer.pixels[5], 0u);
}

TEST(FrameDepth, ResetFillsEveryEntryWithInfinity) {
    RenderContext context;
    context.frame_depth = {1.0f, 2.0f, 3.0f};
    reset_frame_depth(context, 5);
    ASSERT_EQ(context.frame_depth.size(), 5u);
    // The three old depths must go too, not just the two added entries; isinf also accepts minus
    // infinity, hence the sign check.
    for (float d : context.frame_depth) EXPECT_TRUE(std::isinf(d) && d > 0);
    reset_frame_depth(context, 2);
    EXPECT_EQ(context.frame_depth.size(), 2u);
}

TEST(FramebufferPass, BatchedPassesShareTheSceneLayerAndDepth) {
    RenderContext context;
    prepare_scene_framebuffer(context, 4, 2);
    context.scene_framebuffer_active = true;
    reset_frame_depth(context, 8);
    run_framebuffer_pass(context, 4, 2, [](SoftFramebuffer& layer, std::span<float> depth) {
        layer.pixels[1] = 0xFF00FF00u;
        depth[1] = 2000.0f;
        return 0;
    });
    run_framebuffer_pass(context, 4, 2, [&](SoftFramebuffer& layer, std::span<float> depth) {
        EXPECT_EQ(&layer, &context.scene_framebuffer);
        EXPECT_EQ(layer.pixels[1], 0xFF00FF00u);  // not cleared between passes
        EXPECT_EQ(depth[1], 2000.0f);
        return 0;
    });
}

TEST(FramebufferPass, ImmediatePassClearsTheScratchLayer) {
    RenderContext context;
    context.fill_framebuffer.resize(4, 2);
    context.fill_framebuffer.pixels.assign(8, 0xFFFFFFFFu);
    // One entry where 4 x 2 needs eight: the pass grows the buffer, keeps the first and fills the
    // rest with infinity.
    context.frame_depth = {5.0f};
    run_framebuffer_pass(context, 4, 2, [&](SoftFramebuffer& layer, std::span<float> depth) {
        EXPECT_EQ(&layer, &context.fill_framebuffer);
        EXPECT_EQ(layer.pixels, std::vector<std::uint32_t>(8, 0u));
        EXPECT_EQ(depth.size(), 8u);
        EXPECT_EQ(depth[0], 5.0f);  // earlier depths are kept
        EXPECT_TRUE(std::isinf(depth[7]));
        return 0;
    });
}

TEST(FramebufferPass, ViewportChangeMidFrameResizesTheSceneLayerWithoutClearing) {
    RenderContext context;
    prepare_scene_framebuffer(context, 2, 2);
    context.scene_framebuffer.pixels = {1, 2, 3, 4};
    context.scene_framebuffer_active = true;
    run_framebuffer_pass(context, 3, 2, [](SoftFramebuffer& layer, std::span<float>) {
        // Old values keep their index in the vector, and the two added pixels are zero.
        EXPECT_EQ(layer.pixels, (std::vector<std::uint32_t>{1, 2, 3, 4, 0, 0}));
        return 0;
    });
}

TEST(FramebufferPass, ZeroSizedViewportGivesEmptyBuffers) {
    RenderContext context;
    // 0 x 480 is no pixels, so a pass must not index either buffer without checking its size.
    run_framebuffer_pass(context, 0, 480, [](SoftFramebuffer& layer, std::span<float> depth) {
        EXPECT_TRUE(layer.pixels.empty());
        EXPECT_TRUE(depth.empty());
        return 0;
    });
}

}  // namespace
}  // namespace zorv_client::view3d
