#include <gtest/gtest.h>

#include <memory>

#include "support/recording_canvas.hpp"
#include "tests/zorv_client/view3d/backdrop/backdrop_fixture.hpp"
#include "zorv_client/view3d/backdrop/horizon_prepass.hpp"

namespace zorv_client::view3d {
namespace {

using testing::level_camera;
using testing::rolled_camera;
using testing::viewport_of_camera;
using zorv_client::testing::RecordingCanvas;

struct Prepass {
    RecordingCanvas canvas;
    SoftwarePresenter presenter;
    explicit Prepass(std::map<std::string, std::string, std::less<>> env = {}) {
        presenter.render.environment = Environment::from_map(std::move(env));
        auto now = std::make_shared<std::chrono::steady_clock::time_point>();
        presenter.render.clock = [now] { return *now += std::chrono::microseconds(10); };
    }
    DrawResult draw(const zorv_assets::CanonicalWorld* world, const Camera& camera) {
        return draw_horizon_prepass(presenter, canvas, world, camera, viewport_of_camera(camera));
    }
    const SoftFramebuffer& layer() const {
        return presenter.render.scene_framebuffer_active ? presenter.render.scene_framebuffer
                                                         : presenter.render.fill_framebuffer;
    }
};

TEST(HorizonPrepass, FallbackBackdropCoversTheWholeViewAtEveryRenderTarget) {
    const std::pair<std::uint32_t, std::uint32_t> targets[] = {{640, 480}, {1024, 768}, {1280, 960}, {1920, 1440}};
    for (const auto& [w, h] : targets) {
        for (const Camera& camera : {level_camera(w, h, static_cast<float>(w) / 2), rolled_camera(w, h, 25, -0.3f)}) {
            Prepass p;
            ASSERT_TRUE(p.draw(nullptr, camera));
            const SoftFramebuffer& layer = p.layer();
            ASSERT_EQ(layer.pixels.size(), std::size_t{w} * h);
            EXPECT_EQ(std::count(layer.pixels.begin(), layer.pixels.end(), 0u), 0) << w << "x" << h;
            // Immediate mode: the layer is uploaded once, in the current lane.
            EXPECT_EQ(p.canvas.texture(p.presenter.scene_texture)->pixels, layer.pixels);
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
    auto at = [&](std::size_t x, std::size_t y) { return layer.pixels[y * 640 + x]; };
    EXPECT_EQ(at(0, 0), 0xFF4B78BEu);                        // top of the sky
    EXPECT_EQ(at(300, 239), 0xFFBCCCE6u);                    // the sky line (188, 204, 230)
    EXPECT_EQ(at(300, 240), 0xFF92A496u);                    // first band segment (146, 164, 150)
    EXPECT_EQ(at(300, 265), 0xFF517357u);                    // ground below the band: horizon colour
    EXPECT_EQ(at(300, 479), 0xFF406046u);                    // bottom colour
    EXPECT_EQ(std::count(layer.pixels.begin(), layer.pixels.end(), 0u), 0);
    const RenderStats& stats = p.presenter.render.stats;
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
    Prepass p(std::map<std::string, std::string, std::less<>>{{"ZORV_FAST_HORIZON_SKY", " off "}});
    ASSERT_TRUE(p.draw(&world, level_camera(640, 480)));
    EXPECT_EQ(p.presenter.render.stats.horizon_sky_banded_spans, 0u);
    EXPECT_EQ(p.presenter.render.stats.horizon_sky_banded_pixels, 0u);
    EXPECT_EQ(p.presenter.render.stats.horizon_sky_spans, 240u);
}

TEST(HorizonPrepass, LookingStraightUpIsAllTheTopSkyEntry) {
    const auto world = testing::flat_world();
    Camera camera = level_camera(320, 240, 160, 1000);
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
    p.presenter.render.frame_depth = {5.0f};
    ASSERT_TRUE(p.draw(nullptr, level_camera(64, 48, 32)));
    // Painted strip by strip by the first pass drawn in strips, or when the
    // frame settles its strips.
    EXPECT_TRUE(p.presenter.render.backdrop_pending);
    settle_pending_strips(p.presenter.render);
    EXPECT_FALSE(p.presenter.render.backdrop_pending);
    EXPECT_EQ(std::count(p.presenter.render.scene_framebuffer.pixels.begin(),
                         p.presenter.render.scene_framebuffer.pixels.end(), 0u), 0);
    EXPECT_TRUE(p.canvas.log().empty());
    EXPECT_EQ(p.presenter.render.frame_depth, std::vector<float>{5.0f});
}

}  // namespace
}  // namespace zorv_client::view3d
