/*
 * Draws the horizon backdrop (sky, ground and the band between them) in software and checks its
 * pixels, counters and timings. Most tests go through draw_horizon_prepass, which has two paths
 * chosen by scene_framebuffer_active: immediate mode paints its own layer and uploads it, batched
 * mode leaves a pending backdrop that is painted when the strips are settled. The last test goes
 * round the prepass: it builds a BackdropRows by hand and paints strips of it over layers with
 * known old contents. Throughout, a pixel of 0 means that nothing was painted there.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tools/recording_canvas/recording_canvas.hpp"
#include "tests/zorv_client/view3d/backdrop/backdrop_fixture.hpp"
#include "tests/zorv_client/view3d/pixel_harness.hpp"
#include "zorv_client/view3d/backdrop/backdrop_rows.hpp"
#include "zorv_client/view3d/backdrop/horizon_prepass.hpp"

namespace zorv_client::view3d {
namespace {

using testing::layers_match;
using testing::level_camera;
using testing::rolled_camera;
using testing::viewport_of_camera;
using recording_canvas::RecordingCanvas;

// Holds the state that one prepass draw needs. The tests make a new one for each draw, so counters
// start afresh and the expected values are those of a single draw.
struct Prepass {
    RecordingCanvas canvas;
    SoftwarePresenter presenter;
    BackdropState backdrop;
    explicit Prepass(std::map<std::string, std::string, std::less<>> env = {}) {
        presenter.render.environment = Environment::from_map(std::move(env));
        auto now = std::make_shared<std::chrono::steady_clock::time_point>();
        // The time point is shared, so copies of this clock go on from the same time instead of
        // each starting over. A reading steps first and then returns, so two neighbouring readings
        // are 10 us, or 10'000 ns, apart.
        presenter.render.clock = [now] { return *now += std::chrono::microseconds(10); };
    }
    DrawResult draw(const zorv_assets::CanonicalWorld* world, const Camera& camera) {
        return draw_horizon_prepass(presenter, backdrop, canvas, world, camera, viewport_of_camera(camera));
    }
    // Picks the layer by the same flag that selects batched mode, so a test that sets
    // scene_framebuffer_active has to do so before it asks for the layer.
    const SoftFramebuffer& layer() const {
        return presenter.render.scene_framebuffer_active ? presenter.render.scene_framebuffer
                                                         : presenter.render.fill_framebuffer;
    }
};

TEST(HorizonPrepass, FallbackBackdropCoversTheWholeViewAtEveryRenderTarget) {
    const std::pair<std::uint32_t, std::uint32_t> targets[] = {{640, 480}, {1024, 768}, {1280, 960}, {1920, 1440}};
    for (const auto& [w, h] : targets) {
        // A focal length of half the width keeps the horizontal view angle the same at all four
        // sizes, so the level case shows the same scene at each resolution.
        for (const Camera& camera : {level_camera(w, h, static_cast<float>(w) / 2), rolled_camera(w, h, 25, -0.3f)}) {
            Prepass p;
            ASSERT_TRUE(p.draw(nullptr, camera));
            const SoftFramebuffer& layer = p.layer();
            ASSERT_EQ(layer.pixels.size(), std::size_t{w} * h);
            EXPECT_EQ(std::count(layer.pixels.begin(), layer.pixels.end(), 0u), 0) << w << "x" << h;
            // Immediate mode: the layer is uploaded once, in the current lane.
            SoftFramebuffer uploaded;
            // The texture's pixels are wrapped in a framebuffer of the same size because
            // layers_match compares two framebuffers.
            uploaded.resize(w, h);
            uploaded.pixels = p.canvas.texture(p.presenter.scene_texture)->pixels;
            EXPECT_TRUE(layers_match(uploaded, layer,
                                     "prepass_upload_" + std::to_string(w) + "x" + std::to_string(h) +
                                         (camera.right.z == 0 ? "_level" : "_rolled")));
            EXPECT_EQ(p.presenter.render.stats.framebuffer_blits, 1u);
        }
    }
}

TEST(HorizonPrepass, WorldBackdropLevelCamera) {
    const auto world = testing::flat_world();
    Prepass p;
    const Camera camera = level_camera(640, 480, 256, 500'000);
    ASSERT_TRUE(p.draw(&world, camera));
    const SoftFramebuffer& layer = p.layer();
    // Pixels are stored row by row, 640 to a row, with red in bits 16 to 23, green in 8 to 15 and
    // blue in 0 to 7.
    auto at = [&](std::size_t x, std::size_t y) { return layer.pixels[y * 640 + x]; };
    EXPECT_EQ(at(0, 0), 0xFF4B78BEu);                        // top of the sky
    EXPECT_EQ(at(300, 239), 0xFFBCCCE6u);                    // the sky line (188, 204, 230)
    // Row 240 is also the first ground row, which the ground alone would paint (81, 115, 87); the
    // band's colour has to win here.
    EXPECT_EQ(at(300, 240), 0xFF92A496u);                    // first band segment (146, 164, 150)
    EXPECT_EQ(at(300, 265), 0xFF517357u);                    // ground below the band: horizon colour
    // Row 479 is 239 rows below the horizon, short of the 245 where the gradient ends: t = 214 /
    // 220, s = 0.998, so red is 81 - 17 s = 64.04, which already rounds to the bottom colour.
    EXPECT_EQ(at(300, 479), 0xFF406046u);                    // bottom colour
    EXPECT_EQ(std::count(layer.pixels.begin(), layer.pixels.end(), 0u), 0);
    const RenderStats& stats = p.presenter.render.stats;
    // With a level camera the sky value is constant along a row, so each of the 240 sky rows is a
    // single span.
    EXPECT_EQ(stats.horizon_sky_banded_spans, 240u);         // fast sky by default
    EXPECT_EQ(stats.horizon_ground_spans, 240u);
    EXPECT_EQ(stats.horizon_band_columns, 640u);
    // Drawn whole (immediate mode), sky and ground are timed once each (the
    // test clock steps 10 us per reading), the band's columns and its rows
    // once each.
    EXPECT_EQ(stats.horizon_sky_time, (StatDuration{0, 10'000}));
    EXPECT_EQ(stats.horizon_ground_time, (StatDuration{0, 10'000}));
    EXPECT_EQ(stats.horizon_band_time, (StatDuration{0, 20'000}));
}

TEST(HorizonPrepass, FastSkySwitchedOffUsesTheExactWay) {
    const auto world = testing::flat_world();
    // The blanks around the word are deliberate: this switch must still be recognised with them,
    // whereas the ground fill's numbers reject a leading blank.
    Prepass p(std::map<std::string, std::string, std::less<>>{{"ZORV_FAST_HORIZON_SKY", " off "}});
    ASSERT_TRUE(p.draw(&world, level_camera(640, 480)));
    EXPECT_EQ(p.presenter.render.stats.horizon_sky_banded_spans, 0u);
    EXPECT_EQ(p.presenter.render.stats.horizon_sky_banded_pixels, 0u);
    EXPECT_EQ(p.presenter.render.stats.horizon_sky_spans, 240u);
}

TEST(HorizonPrepass, LookingStraightUpIsAllTheTopSkyEntry) {
    const auto world = testing::flat_world();
    Camera camera = level_camera(320, 240, 160, 1000);
    // Forward and up change together so that they stay at right angles; with up.z at 0 the view
    // holds no horizon, and neither band nor ground may cover a pixel.
    camera.forward = {0, 0, 1};
    camera.up = {0, -1, 0};
    Prepass p;
    ASSERT_TRUE(p.draw(&world, camera));
    EXPECT_EQ(std::count(p.layer().pixels.begin(), p.layer().pixels.end(), 0xFF4B78BEu), 320 * 240);
}

TEST(HorizonPrepass, BatchedDrawsIntoTheSceneLayerWithoutBlitOrDepth) {
    Prepass p;
    prepare_scene_framebuffer(p.presenter.render, 64, 48);
    p.presenter.render.scene_framebuffer_active = true;
    // A one-element marker that fits no 64 x 48 depth buffer: clearing, resizing or writing the
    // depth would show in the comparison at the end.
    p.presenter.render.frame_depth = {5.0f};
    ASSERT_TRUE(p.draw(nullptr, level_camera(64, 48, 32)));
    // Painted strip by strip by the first pass drawn in strips, or when the
    // frame settles its strips.
    EXPECT_TRUE(p.presenter.render.pending_backdrop.has_value());
    // Until this call the backdrop is merely recorded, so the layer's pixels can be checked only
    // after it.
    settle_pending_strips(p.presenter.render);
    EXPECT_FALSE(p.presenter.render.pending_backdrop.has_value());
    EXPECT_EQ(std::count(p.presenter.render.scene_framebuffer.pixels.begin(),
                         p.presenter.render.scene_framebuffer.pixels.end(), 0u), 0);
    EXPECT_TRUE(p.canvas.log().empty());
    EXPECT_EQ(p.presenter.render.frame_depth, std::vector<float>{5.0f});
}

// The backdrop's parts worked out as the prepass does, for the camera's
// viewport; the sky banded.
BackdropRows backdrop_of(const zorv_assets::CanonicalWorld* world, const Camera& camera,
                         const GroundFillSettings& ground) {
    BackdropRows backdrop;
    RenderStats stats;
    backdrop.world = world != nullptr;
    backdrop.plane = HorizonPlane::from_camera(camera);
    backdrop.viewport = viewport_of_camera(camera);
    // Plane and viewport must be set before this point, since the sky, the fallback columns and
    // the band are all worked out from them.
    backdrop.sky = SkyRows::of(sky_table(world), backdrop.plane, backdrop.viewport, true);
    backdrop.ground = ground;
    if (!world) fallback_ground_columns(camera, backdrop.viewport, backdrop.fallback_ground, stats);
    horizon_band_columns(backdrop.band, world, camera, backdrop.plane, backdrop.viewport, stats);
    return backdrop;
}

// The strip's rows painted over a layer that held `old` everywhere.
SoftFramebuffer backdrop_over(std::uint32_t old, const BackdropRows& backdrop, RowStrip strip) {
    SoftFramebuffer layer;
    layer.resize(backdrop.viewport.width, backdrop.viewport.height);
    // Rows outside the strip keep this colour, so callers may compare just the rows that the strip
    // covers.
    std::fill(layer.pixels.begin(), layer.pixels.end(), old);
    RenderStats stats;
    BackdropTimes times;
    draw_backdrop_rows(layer, backdrop, strip, stats, times, [] { return std::chrono::steady_clock::time_point{}; });
    return layer;
}

TEST(BackdropRows, PaintTheSamePixelsWhateverTheLayerHeldBefore) {
    // The layer keeps the last frame's pixels; only those that the sky or
    // the ground paint with an opaque colour may skip the clearing.
    const auto world = testing::flat_world();
    GroundFillSettings translucent;  // alpha falls to 128 down the gradient
    // The bytes run alpha, blue, green, red from the top, unlike the layer's order: alpha 128,
    // blue 70, green 96, red 64.
    translucent.bottom_rgba = 0x80466040u;
    GroundFillSettings no_gradient;  // the row 25 below the horizon: colour 0
    // Set directly because the environment cannot give it: gradient_height_from_text raises 0 to
    // 1.
    no_gradient.gradient_height_px = 0.0f;
    Camera upside_down = level_camera(320, 240, 256, 1000);
    upside_down.up = {0, 0, -1};
    Camera pitched_down = testing::rolled_camera(320, 240, 0, -0.2f);
    pitched_down.forward.z = -0.2f;
    Camera not_finite = level_camera(320, 240);
    not_finite.up.z = std::numeric_limits<float>::quiet_NaN();
    const struct Case {
        const char* name;
        const zorv_assets::CanonicalWorld* world;
        Camera camera;
        GroundFillSettings ground;
    } cases[] = {
        {"world, level", &world, level_camera(320, 240, 256, 500'000), {}},
        {"world, rolled", &world, testing::rolled_camera(320, 240, 35, -0.1f), {}},
        {"world, upside down", &world, upside_down, {}},
        {"world, pitched down", &world, pitched_down, {}},
        {"world, camera not finite", &world, not_finite, {}},
        {"world, translucent ground", &world, level_camera(320, 240, 256, 500'000), translucent},
        {"world, rolled, translucent ground", &world, testing::rolled_camera(320, 240, -20, 0.1f), translucent},
        {"world, ground without a gradient", &world, level_camera(320, 240, 256, 500'000), no_gradient},
        {"fallback, level", nullptr, level_camera(320, 240, 160), {}},
        {"fallback, rolled", nullptr, testing::rolled_camera(320, 240, 25, -0.3f), {}},
    };
    for (const Case& c : cases) {
        const BackdropRows backdrop = backdrop_of(c.world, c.camera, c.ground);
        // The last strip runs past the layer's final row, 239, as a strip of fixed height may at
        // the lower edge.
        for (const RowStrip strip : {RowStrip::all(), RowStrip{32, 63}, RowStrip{224, 255}}) {
            const SoftFramebuffer cleared = backdrop_over(0u, backdrop, strip);
            const SoftFramebuffer stale = backdrop_over(0x5A3C2D1Eu, backdrop, strip);
            const std::size_t first = static_cast<std::size_t>(std::max<std::int64_t>(strip.first, 0)) * 320;
            // Clamping comes before the + 1, which turns the inclusive last row into an end
            // offset. Strip 224..255 gives pixels 71'680 up to 76'800, which is 16 rows.
            const std::size_t last = static_cast<std::size_t>(std::min<std::int64_t>(strip.last, 239) + 1) * 320;
            EXPECT_TRUE(std::equal(cleared.pixels.begin() + static_cast<std::ptrdiff_t>(first),
                                   cleared.pixels.begin() + static_cast<std::ptrdiff_t>(last),
                                   stale.pixels.begin() + static_cast<std::ptrdiff_t>(first)))
                << c.name << ", rows " << strip.first << ".." << strip.last;
        }
    }
    // Over transparent black a translucent colour is taken as it is: row 239
    // lies 119 rows below the horizon, t = 94 / 220, s = 0.3917, so red
    // 81 - 17 s = 74.34, green 115 - 19 s = 107.56, blue 87 - 17 s = 80.34
    // and alpha 255 - 127 s = 205.26. The row whose ground colour is 0
    // stays transparent.
    const SoftFramebuffer translucent_ground =
        backdrop_over(0x5A3C2D1Eu, backdrop_of(&world, level_camera(320, 240, 256, 500'000), translucent), RowStrip::all());
    // The loop above compares two layers with each other, so a colour wrong in both would pass;
    // this pins the value itself: 205, 74, 108 and 80 are CD, 4A, 6C and 50.
    EXPECT_EQ(translucent_ground.pixels[239 * 320 + 7], 0xCD4A6C50u);
    const SoftFramebuffer gap =
        backdrop_over(0x5A3C2D1Eu, backdrop_of(&world, level_camera(320, 240, 256, 500'000), no_gradient), RowStrip::all());
    EXPECT_EQ(gap.pixels[(120 + 25) * 320 + 7], 0u);
}

}  // namespace
}  // namespace zorv_client::view3d
