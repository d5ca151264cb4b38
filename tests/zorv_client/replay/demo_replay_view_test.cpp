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
#include "tools/recording_canvas/recording_canvas.hpp"
#include "support/source_tree.hpp"
#include "tools/demo_frame_digests/fnv1a.hpp"
#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/common/render_target.hpp"
#include "zorv_client/replay/loaded_bundle.hpp"
#include "zorv_client/replay/playback.hpp"
#include "zorv_client/replay/review_controls.hpp"
#include "zorv_client/state/presentation/presentation_settings.hpp"
#include "zorv_client/view3d/backdrop/horizon_plane.hpp"
#include "zorv_client/view3d/backdrop/sky.hpp"
#include "zorv_client/view3d/context/camera_pose.hpp"
#include "zorv_client/view3d/context/render_context.hpp"
#include "zorv_client/view3d/frame/world_frame.hpp"
#include "zorv_client/view3d/raster/triangle_rows.hpp"

namespace zorv_client::replay {
namespace {

namespace view3d = zorv_client::view3d;
using demo_frame_digests::fnv1a;
using zorv_client::testing::demo_replay;
using zorv_client::testing::development_bundle_assets;
using zorv_client::testing::runtime_bundle_dir;

// The demo replay, loaded once for the whole program: the tests draw it
// many times over, and reading its frames takes longer than drawing them.
const LoadedReplayBundle& demo_bundle() {
    static const LoadedReplayBundle bundle = [] {
        auto loaded = LoadedReplayBundle::load(demo_replay, zorv_assets::AssetBundleLocator(runtime_bundle_dir));
        if (!loaded) throw std::runtime_error(loaded.error().message());
        return std::move(*loaded);
    }();
    return bundle;
}

// The demo replay, activated (its first keyframe applied) into `state`.
ReplayPlayback activated_demo(state::ClientState& state) {
    ReplayPlayback playback(demo_bundle(), false, kMaxReplayPassWork, standing_clock);
    playback.activate(state);
    return playback;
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
    std::vector<view3d::ProjectedTriangle> terrain;  // the frame's terrain triangles
};

// One frame at 640 x 480 (by default in the chase camera), as the frame
// loop draws it.
DrawnFrame draw(const state::ClientState& state, const view3d::WorldRenderFlags& flags = {},
                const Environment& environment = Environment::from_map({})) {
    const auto rt = render_target::RenderTarget::from_index(0);
    const view3d::ViewportRect viewport{0, 0, rt.logical_width(), rt.logical_height()};
    view3d::SoftwarePresenter presenter;
    presenter.render.environment = environment;
    view3d::WorldViewState view;
    view.reticle_cue_log = view3d::ReticleCueLog(Environment::from_map({}));
    constexpr std::chrono::milliseconds frame_delta{16};
    // The frame's camera: the same choice on a copy of the camera state.
    view3d::CameraTransitionState transition = *view.camera_transition;
    DrawnFrame frame;
    frame.setup = view3d::prepare_world_frame(presenter.render, state, development_bundle_assets(), viewport, flags, &transition,
                                              frame_delta);
    recording_canvas::RecordingCanvas canvas({viewport.width, viewport.height});
    const layout::LayoutContext layout{0};
    auto drawn = view3d::render_world(presenter, canvas, layout, state, development_bundle_assets(), viewport, flags, view,
                                      frame_delta);
    if (!drawn) throw std::runtime_error(drawn.error());
    frame.scene = presenter.render.scene_framebuffer;
    frame.depth = presenter.render.frame_depth;
    frame.terrain = view.terrain.triangles;
    frame.stats = view3d::render_stats_snapshot(presenter.render);
    return frame;
}

// Whether the undrawn pixel (x, y) is a seam of two terrain triangles that
// share an edge and walk it in opposite directions (a to b in one, b to a in
// the other), where the edge passes exactly through the pixel's centre.
// The fill finds where a row's centre line v crosses an edge as
// x = xa + (xb - xa) * ((v - ya) / (yb - ya)), from the triangle's own
// order of the edge's ends; the two orders round to floats that may lie one
// step apart on either side of the exact crossing, and then the top-left
// rule (a pixel is covered when xl <= centre < xr) gives the centre to
// neither triangle. The terrain's screen positions are whole pixels
// (rounded), so the exact crossing is checked in double precision, which
// holds these small sums and products exactly.
bool seam_between_opposite_edges(const std::vector<view3d::ProjectedTriangle>& terrain, const view3d::ViewportRect& viewport,
                                 std::int32_t x, std::int32_t y) {
    using view3d::ScreenPoint2;
    const float v = static_cast<float>(y) + 0.5f;
    const double centre = static_cast<double>(x) + 0.5;
    auto crosses_row = [&](ScreenPoint2 a, ScreenPoint2 b) {
        return std::fabs(b.y - a.y) > 1.1920929e-7f && std::min(a.y, b.y) <= v && v < std::max(a.y, b.y);
    };
    auto covers = [&](const view3d::ProjectedTriangle& t) {
        const auto span = view3d::triangle_row_span(t.screen, v, viewport);
        return span && span->first <= x && x <= span->last;
    };
    for (std::size_t i = 0; i < terrain.size(); ++i) {
        for (int e = 0; e < 3; ++e) {
            const ScreenPoint2 a = terrain[i].screen[e], b = terrain[i].screen[(e + 1) % 3];
            if (!crosses_row(a, b)) continue;
            // Exactly through the centre: (centre - xa)(yb - ya) = (xb - xa)(v - ya).
            if ((centre - a.x) * (double{b.y} - a.y) != (double{b.x} - a.x) * (double{v} - a.y)) continue;
            for (std::size_t j = 0; j < terrain.size(); ++j) {
                for (int f = 0; f < 3; ++f) {
                    if (!(terrain[j].screen[f] == b && terrain[j].screen[(f + 1) % 3] == a)) continue;
                    const float one = a.x + (b.x - a.x) * ((v - a.y) / (b.y - a.y));
                    const float other = b.x + (a.x - b.x) * ((v - b.y) / (a.y - b.y));
                    if (one != other && !covers(terrain[i]) && !covers(terrain[j])) return true;
                }
            }
        }
    }
    return false;
}

// Below the horizon the world's terrain covers the ground: every pixel far
// enough under the horizon line holds a drawn surface (a finite depth) and
// none of the sky's colours, which the prepass leaves between the fallback
// ground's stripes (every second column of the ground). The only pixels
// left undrawn are lone seam pixels where two triangles meet along an edge
// that each walks in its own direction (seam_between_opposite_edges): the
// fill's edge crossing follows each triangle's order of its vertices, and
// on this dense terrain a few such edges pass exactly through a pixel
// centre. Near the horizon the ground may lie beyond the terrain's fog
// end, where the prepass ground shows by design; the margin keeps the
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
        const view3d::ViewportRect viewport{0, 0, static_cast<std::uint32_t>(layer.width),
                                            static_cast<std::uint32_t>(layer.height)};
        std::size_t checked = 0, sky_coloured = 0;
        std::vector<std::pair<std::int32_t, std::int32_t>> seams, bare;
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
                    const auto at = std::pair{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
                    const bool lone = x > 0 && x + 1 < layer.width && y + 1 < layer.height &&
                                      std::isfinite(frame.depth[i - 1]) && std::isfinite(frame.depth[i + 1]) &&
                                      std::isfinite(frame.depth[i - layer.width]) &&
                                      std::isfinite(frame.depth[i + layer.width]);
                    (lone && seam_between_opposite_edges(frame.terrain, viewport, at.first, at.second) ? seams : bare)
                        .push_back(at);
                }
                if (std::ranges::find(sky, layer.pixels[i] | 0xFF000000u) != sky.end()) ++sky_coloured;
            }
        }
        EXPECT_GT(checked, layer.width * layer.height / 8) << "the frame shows ground";
        EXPECT_TRUE(bare.empty()) << "ground pixels without a drawn surface, first at " << bare.front().first << ","
                                  << bare.front().second;
        EXPECT_EQ(sky_coloured, 0u) << "ground pixels in a sky colour";
        if (seconds == 40) {
            // 25 s and then 40 s in: two such seams, on the edges from (9, 291)
            // to (51, 305) and from (0, 414) to (355, 409).
            EXPECT_EQ(seams, (std::vector<std::pair<std::int32_t, std::int32_t>>{{22, 295}, {106, 412}}));
        }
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
            view3d::WorldViewState view;
            view.reticle_cue_log = view3d::ReticleCueLog(Environment::from_map({}));
            view3d::WorldRenderFlags flags;
            flags.camera_mode = mode;
            const layout::LayoutContext layout{target};
            recording_canvas::RecordingCanvas canvas({viewport.width, viewport.height});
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

// The bomb run as README.md tells a viewer to watch it: E follows Kite and V
// twice gives the focus camera, which looks from Kite's wreck towards Wren.
// Played from the start as the frame loop plays it (a frame a tick, the
// other aircraft presented with the default delay), the bomb bursts at
// 1:10.3 (ticks 4218 to 4225, the time the README names) and leaves its
// scorch mark, and both are drawn in that view: each changes the picture
// (the burst while it lasts, the scorch mark a second later too).
TEST(DemoReplayView, TheBombsBurstAndScorchMarkShowInTheFocusCameraOnKite) {
    constexpr std::uint32_t burst_tick = 4220;
    state::ClientState state("viewer", "demo", runtime_bundle_dir);
    const auto presentation = state::presentation_settings_from_env(Environment::from_map({}), [](std::string_view) {});
    ASSERT_TRUE(presentation.remote.has_value());
    state.set_remote_aircraft_presentation_config(presentation.remote);
    ReplayPlayback playback = activated_demo(state);
    view3d::WorldRenderFlags flags;
    bool map_view = false;
    for (std::int32_t key : {'e', 'v', 'v'}) {
        const auto command = replay_command_for_key(platform::KeyDown{key, 0, false}, playback.playing());
        ASSERT_TRUE(command) << static_cast<char>(key);
        apply_replay_control_to(*command, playback, state, flags.camera_mode, map_view);
    }
    ASSERT_EQ(state.replay_focus_aircraft_id, "a2");
    ASSERT_EQ(flags.camera_mode, view3d::camera_mode_focus);
    ASSERT_TRUE(playback.playing());

    const auto play_to = [&](std::uint32_t tick) {
        constexpr std::chrono::microseconds frame{16'667};
        while (playback.playing() && playback.current_tick() < tick) {
            playback.advance_for_frame(frame, state, development_bundle_assets());
            state.update_remote_visual_aircraft_for_render(frame, *presentation.remote);
        }
        return playback.current_tick();
    };
    // The pixels a frame changes when `drop` takes something out of it.
    const auto changed_by = [&](auto drop) {
        const DrawnFrame with = draw(state, flags);
        state::ClientState without = state;
        drop(without);
        const DrawnFrame rest = draw(without, flags);
        std::size_t changed = 0;
        for (std::size_t i = 0; i < with.scene.pixels.size(); ++i) changed += with.scene.pixels[i] != rest.scene.pixels[i];
        return changed;
    };
    const auto is_burst = [](const state::LocalProjectile& p) {
        return p.weapon == zorv_protocol::CombatWeaponKind::secondary && p.impact == state::ProjectileImpact::surface &&
               p.linger_steps != 0;
    };

    ASSERT_EQ(play_to(burst_tick - 10), burst_tick - 10);
    EXPECT_TRUE(std::ranges::none_of(state.local_projectiles, is_burst)) << "no burst before the named time";
    ASSERT_EQ(play_to(burst_tick), burst_tick);
    ASSERT_TRUE(std::ranges::any_of(state.local_projectiles, is_burst)) << "the bomb bursts by the named time";
    EXPECT_GT(changed_by([&](state::ClientState& s) { std::erase_if(s.local_projectiles, is_burst); }), 20u)
        << "the burst is in view";
    ASSERT_EQ(state.bomb_impact_decals.size(), 1u);
    EXPECT_GT(changed_by([](state::ClientState& s) { s.bomb_impact_decals.clear(); }), 20u) << "the scorch mark is in view";

    ASSERT_EQ(play_to(burst_tick + 60), burst_tick + 60);
    ASSERT_EQ(state.bomb_impact_decals.size(), 1u);
    EXPECT_GT(changed_by([](state::ClientState& s) { s.bomb_impact_decals.clear(); }), 20u)
        << "the scorch mark is in view a second later";
}

}  // namespace
}  // namespace zorv_client::replay
