// The committed demo replay seen through the 3D view over the development
// bundle: its snapshots name the bundle's world, so the view draws that
// world's terrain and sky rather than the world-less fallback (whose ground
// is a stripe in every second column over the sky gradient).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "support/development_bundle.hpp"
#include "support/recording_canvas.hpp"
#include "support/source_tree.hpp"
#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/common/render_target.hpp"
#include "zorv_client/replay/playback.hpp"
#include "zorv_client/view3d/backdrop/horizon_plane.hpp"
#include "zorv_client/view3d/backdrop/sky.hpp"
#include "zorv_client/view3d/frame/camera_pose.hpp"
#include "zorv_client/view3d/frame/render_context.hpp"
#include "zorv_client/view3d/frame/world_frame.hpp"

namespace zorv_client::replay {
namespace {

namespace view3d = zorv_client::view3d;
using zorv_client::testing::demo_replay;
using zorv_client::testing::development_bundle_assets;
using zorv_client::testing::runtime_bundle_dir;

// The demo replay, activated (its first keyframe applied) into `state`.
ReplayPlayback activated_demo(state::ClientState& state) {
    auto playback = ReplayPlayback::load(demo_replay, zorv_assets::AssetBundleLocator(runtime_bundle_dir),
                                         Environment::from_map({}));
    if (!playback) throw std::runtime_error(playback.error().message());
    playback->activate(state);
    return std::move(*playback);
}

TEST(DemoReplayView, EveryKeyframeReportsTheBundlesWorld) {
    const auto& world = development_bundle_assets().world->world;
    const auto& terrain = world.definition.terrain;
    const auto [low, high] = std::ranges::minmax(world.height_samples);
    state::ClientState state("viewer", "demo", runtime_bundle_dir);
    ReplayPlayback playback = activated_demo(state);
    // The first keyframe, then seeks that land on later keyframes.
    for (int seconds : {0, 25, 40}) {
        SCOPED_TRACE(seconds);
        if (seconds > 0) playback.scrub_seconds(seconds, state);
        const auto& w = state.world;
        EXPECT_EQ(w.world_id, world.definition.world_id);
        EXPECT_TRUE(w.terrain_enabled);
        EXPECT_EQ(w.terrain_cell_size_mm, terrain.cell_size_mm);
        EXPECT_EQ(w.terrain_min_height_mm, low);
        EXPECT_EQ(w.terrain_max_height_mm, high);
        // Grid point (gx, gy) lies at (cell x gx - x bias, cell x gy - y bias).
        const zorv_protocol::GroundPointMm far_corner{
            static_cast<std::int32_t>(terrain.width - 1) * terrain.cell_size_mm - terrain.world_x_bias_mm,
            static_cast<std::int32_t>(terrain.height - 1) * terrain.cell_size_mm - terrain.world_y_bias_mm};
        EXPECT_EQ(w.terrain_bounds_min_mm, (zorv_protocol::GroundPointMm{-terrain.world_x_bias_mm, -terrain.world_y_bias_mm}));
        EXPECT_EQ(w.terrain_bounds_max_mm, far_corner);
        EXPECT_EQ(w.sides.size(), world.definition.sides.size());
        EXPECT_EQ(w.fields.size(), world.definition.fields.size());
    }
}

struct DrawnFrame {
    view3d::WorldFrameSetup setup;
    view3d::SoftFramebuffer scene;
    std::vector<float> depth;
    view3d::RenderStats stats;
};

// One chase-camera frame at 640 x 480, as the frame loop draws it.
DrawnFrame draw(const state::ClientState& state, const Environment& environment = Environment::from_map({})) {
    const auto rt = render_target::RenderTarget::from_index(0);
    const view3d::ViewportRect viewport{0, 0, rt.logical_width(), rt.logical_height()};
    view3d::SoftwarePresenter presenter;
    presenter.render.environment = environment;
    view3d::WorldViewState view{.camera_transition = view3d::CameraTransitionState{},
                                .lead_assist = {},
                                .reticle_cue_log = view3d::ReticleCueLog(Environment::from_map({})),
                                .aircraft_list = {},
                                .cockpit_reactions = {}};
    const view3d::WorldRenderFlags flags;
    constexpr std::chrono::milliseconds frame_delta{16};
    // The frame's camera: the same choice on a copy of the camera state.
    view3d::CameraTransitionState transition = *view.camera_transition;
    DrawnFrame frame;
    frame.setup = view3d::prepare_world_frame(presenter.render, state, development_bundle_assets(), viewport, flags, &transition,
                                              frame_delta);
    zorv_client::testing::RecordingCanvas canvas({viewport.width, viewport.height});
    const layout::LayoutContext layout{0};
    auto drawn = view3d::render_world(presenter, canvas, layout, state, development_bundle_assets(), viewport, flags, view,
                                      frame_delta);
    if (!drawn) throw std::runtime_error(drawn.error());
    frame.scene = presenter.render.scene_framebuffer;
    frame.depth = presenter.render.frame_depth;
    frame.stats = view3d::render_stats_snapshot(presenter.render);
    return frame;
}

// Below the horizon the world's terrain covers the ground: every pixel far
// enough under the horizon line holds a drawn surface (a finite depth) and
// none of the sky's colours, which the prepass leaves between the fallback
// ground's stripes (every second column of the ground). The 640 x 480
// software rasteriser leaves a lone undrawn pixel on a few triangle seams
// of this dense terrain (one or two a frame); those are counted apart.
// Near the horizon the ground may lie beyond the terrain's
// fog end, where the prepass ground shows by design; the margin keeps the
// checked rows well inside the terrain.
TEST(DemoReplayView, GroundBelowTheHorizonIsTerrainAcrossEveryColumn) {
    constexpr std::int32_t kMarginRows = 40;
    const auto* world = &development_bundle_assets().world->world;
    const view3d::SkyTable sky = view3d::sky_table(world);
    state::ClientState state("viewer", "demo", runtime_bundle_dir);
    ReplayPlayback playback = activated_demo(state);
    // On the airfield at the first keyframe, then in flight (seeks are
    // relative: 25 s and 65 s).
    for (int seconds : {0, 25, 40}) {
        SCOPED_TRACE(seconds);
        if (seconds > 0) playback.scrub_seconds(seconds, state);
        const DrawnFrame frame = draw(state);
        ASSERT_EQ(frame.setup.world.world, world) << "the view draws the bundle's world";
        const auto& layer = frame.scene;
        ASSERT_EQ(frame.depth.size(), layer.width * layer.height);
        const view3d::HorizonPlane plane = view3d::HorizonPlane::from_camera(frame.setup.camera);
        ASSERT_GT(std::fabs(plane.slope_y), 0.0f);
        std::size_t checked = 0, bare = 0, seams = 0, sky_coloured = 0;
        for (std::size_t x = 0; x < layer.width; ++x) {
            // The horizon's row in this column, ground below it.
            const float horizon = plane.center_y - (plane.center_value + plane.slope_x * (x - plane.center_x)) /
                                                       plane.slope_y;
            const float first = std::max(horizon + kMarginRows, 0.0f);
            for (std::size_t y = static_cast<std::size_t>(std::ceil(first)); y < layer.height; ++y) {
                if (!(plane.value_at(static_cast<float>(x), static_cast<float>(y)) < 0.0f)) continue;
                ++checked;
                const std::size_t i = y * layer.width + x;
                if (!std::isfinite(frame.depth[i])) {
                    // A lone pixel between drawn ones is a seam of two
                    // triangles, not a missing surface.
                    const bool lone = x > 0 && x + 1 < layer.width && y + 1 < layer.height &&
                                      std::isfinite(frame.depth[i - 1]) && std::isfinite(frame.depth[i + 1]) &&
                                      std::isfinite(frame.depth[i - layer.width]) &&
                                      std::isfinite(frame.depth[i + layer.width]);
                    ++(lone ? seams : bare);
                }
                if (std::ranges::find(sky, layer.pixels[i] | 0xFF000000u) != sky.end()) ++sky_coloured;
            }
        }
        EXPECT_GT(checked, layer.width * layer.height / 8) << "the frame shows ground";
        EXPECT_EQ(bare, 0u) << "ground pixels without a drawn surface";
        EXPECT_LE(seams, 4u) << "lone pixels between triangles";
        EXPECT_EQ(sky_coloured, 0u) << "ground pixels in a sky colour";
    }
}

// A recorded sequence of frames of the sortie, drawn with one presenter
// kept from frame to frame as the frame loop keeps it (its caches and
// workers carry over): on the runway, climbing out and in the dogfight,
// chase and cockpit views, at 640 x 480 and 1920 x 1440. Every frame's
// pixels, depths and counts are the same on 1, 2, 3, 4 and 7 render
// threads.
struct FrameHash {
    std::uint64_t pixels = 0;
    std::uint64_t depth = 0;
    view3d::RenderStats counts;
    friend bool operator==(const FrameHash&, const FrameHash&) = default;
};

std::uint64_t fnv1a(const void* data, std::size_t size) {
    std::uint64_t hash = 1469598103934665603ull;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

std::vector<FrameHash> demo_sequence(std::size_t render_threads) {
    std::vector<FrameHash> hashes;
    for (std::uint8_t target : {std::uint8_t{0}, std::uint8_t{3}}) {
        for (std::uint8_t mode : {view3d::camera_mode_chase, view3d::camera_mode_pov}) {
            state::ClientState state("viewer", "demo", runtime_bundle_dir);
            ReplayPlayback playback = activated_demo(state);
            const auto rt = render_target::RenderTarget::from_index(target);
            const view3d::ViewportRect viewport{0, 0, rt.logical_width(), rt.logical_height()};
            view3d::SoftwarePresenter presenter;
            presenter.render.environment = Environment::from_map({});
            presenter.render.render_threads = render_threads;
            view3d::WorldViewState view{.camera_transition = view3d::CameraTransitionState{},
                                        .lead_assist = {},
                                        .reticle_cue_log = view3d::ReticleCueLog(Environment::from_map({})),
                                        .aircraft_list = {},
                                        .cockpit_reactions = {}};
            view3d::WorldRenderFlags flags;
            flags.camera_mode = mode;
            const layout::LayoutContext layout{target};
            zorv_client::testing::RecordingCanvas canvas({viewport.width, viewport.height});
            for (int seconds : {0, 0, 4, 8, 12, 13, 25, 40}) {
                if (seconds > 0) playback.scrub_seconds(seconds, state);
                auto drawn = view3d::render_world(presenter, canvas, layout, state, development_bundle_assets(),
                                                  viewport, flags, view, std::chrono::milliseconds{16});
                if (!drawn) throw std::runtime_error(drawn.error());
                const view3d::RenderContext& render = presenter.render;
                hashes.push_back({fnv1a(render.scene_framebuffer.pixels.data(), render.scene_framebuffer.pixels.size() * 4),
                                  fnv1a(render.frame_depth.data(), render.frame_depth.size() * 4),
                                  view3d::render_stats_counters(render.stats)});
            }
        }
    }
    return hashes;
}

TEST(DemoReplayView, TheSortieDrawsTheSameOnEveryCountOfRenderThreads) {
    const std::vector<FrameHash> one = demo_sequence(1);
    ASSERT_EQ(one.size(), 32u);
    for (std::size_t threads : {2, 3, 4, 7}) {
        SCOPED_TRACE(threads);
        const std::vector<FrameHash> frames = demo_sequence(threads);
        ASSERT_EQ(frames.size(), one.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].pixels, one[i].pixels) << "frame " << i;
            EXPECT_EQ(frames[i].depth, one[i].depth) << "frame " << i;
            EXPECT_TRUE(frames[i].counts == one[i].counts) << "frame " << i;
        }
    }
}

// Every ring of the terrain draws cells in ordinary frames of the sortie
// (on the runway and in the dogfight), with the ring settings at their
// defaults: ring 0's fine cells, ring 1's coarse blocks and the ring-1
// blocks stitched to ring 0's edge.
TEST(DemoReplayView, EveryTerrainRingDrawsCells) {
    state::ClientState state("viewer", "demo", runtime_bundle_dir);
    ReplayPlayback playback = activated_demo(state);
    for (int seconds : {0, 40}) {
        SCOPED_TRACE(seconds);
        if (seconds > 0) playback.scrub_seconds(seconds, state);
        const view3d::RenderStats stats = draw(state).stats;
        EXPECT_GT(stats.terrain_raw_cells, 0u) << "ring 0";
        EXPECT_GT(stats.terrain_ring1_cells, 0u) << "ring 1";
        EXPECT_GT(stats.ring_stitched_quads, 0u) << "ring 1 blocks stitched to ring 0";
        EXPECT_GT(stats.terrain_projected, 0u);
    }
}

}  // namespace
}  // namespace zorv_client::replay
