// Whole frames of the 3D view presented on the software renderer's canvas,
// pixel for pixel against the window library's own drawing of the same
// frames: there the canvas is cleared first, the scene layer goes through
// a blending texture (as it always did), and the cockpit frame images and
// their glow are stretched and blended or added by the library. Here the
// canvas starts full of noise, the scene is written in place and the
// copies are drawn in memory.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/forwarding_canvas.hpp"
#include "tests/zorv_client/view3d/frame/world_scenes.hpp"
#include "zorv_client/common/render_target.hpp"
#include "zorv_client/platform/sdl_canvas.hpp"

namespace zorv_client::platform {
namespace {

using view3d::testing::WorldSceneFixture;
using view3d::testing::WorldSceneRunner;

// The library's path as the 3D view took it before: the scene texture,
// which the presenter now asks not to blend, blends over the cleared
// canvas.
class BlendingSceneCanvas final : public testing::ForwardingCanvas {
public:
    using ForwardingCanvas::ForwardingCanvas;
    canvas::Result set_texture_blend_mode(canvas::TextureId texture, canvas::BlendMode mode) override {
        return inner_.set_texture_blend_mode(texture, mode == canvas::BlendMode::none ? canvas::BlendMode::blend : mode);
    }
};

std::unique_ptr<SdlCanvas> offscreen(canvas::Size size) {
    auto made = SdlCanvas::offscreen(size.width, size.height);
    EXPECT_TRUE(made.has_value()) << made.error();
    return std::move(*made);
}

void fill_with_noise(SdlCanvas& canvas) {
    const canvas::Size size = canvas.logical_size();
    std::mt19937 random(5);
    std::vector<std::uint32_t> noise(std::size_t{size.width} * size.height);
    for (auto& p : noise) p = static_cast<std::uint32_t>(random());
    auto texture = canvas.create_texture(canvas::TextureAccess::streaming, size.width, size.height);
    ASSERT_TRUE(texture.has_value());
    ASSERT_TRUE(canvas.update_texture(*texture, std::nullopt, noise, size.width));
    ASSERT_TRUE(canvas.copy_texture(*texture, std::nullopt, std::nullopt));
    canvas.destroy_texture(*texture);
}

struct Case {
    const char* name;
    const char* scene;
    std::uint8_t target;
    std::optional<std::uint8_t> look;
    std::optional<std::string> own_profile;
    // Drawn in memory: the scene, the frame image (drawn unscaled with
    // smoothed edges at 640 x 480: only where the library's unscaled blend
    // is the one drawn in memory), the glow's two passes.
    std::size_t in_memory;
    bool unscaled_frame_image = false;
};

const Case cases[] = {
    {"cockpit forward with the gun glow, 640x480", "s5_cockpit.json", 0, {}, {}, 1 + 1 + 2, true},
    {"cockpit forward with the gun glow, 1024x768", "s5_cockpit.json", 1, {}, {}, 1 + 1 + 2},
    {"cockpit forward with the gun glow, 1280x960", "s5_cockpit.json", 2, {}, {}, 1 + 1 + 2},
    {"cockpit forward with the gun glow, 1920x1440", "s5_cockpit.json", 3, {}, {}, 1 + 1 + 2},
    {"cockpit of type b looking left", "s5_cockpit.json", 1, 1, "aircraft/type_b", 1 + 1},
    {"cockpit of type c looking right", "s5_cockpit.json", 2, 2, "aircraft/type_c", 1 + 1},
    {"cockpit looking back down", "s5_cockpit.json", 3, 0, {}, 1 + 1},
    // Its frame image is not one the gun anchors were measured on: no glow.
    {"cockpit of type c forward", "s5_cockpit.json", 3, {}, "aircraft/type_c", 1 + 1},
    {"cockpit looking left at 640x480", "s5_cockpit.json", 0, 1, {}, 1 + 1, true},
    {"chase view over the terrain", "s2_level_360m.json", 3, {}, {}, 1},
    {"chase view with effects", "s4_effects.json", 2, {}, {}, 1},
    {"fallback view without a world", "s1_fallback.json", 0, {}, {}, 1},
};

TEST(PresentedFrames, MatchTheWindowLibrarysOwnDrawing) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fixture = view3d::testing::load_world_scene_fixture(view3d::testing::world_scene_dir() / c.scene);
        ASSERT_TRUE(fixture.has_value()) << fixture.error();
        if (c.look) fixture->flags.look = *c.look;
        if (c.own_profile)
            for (auto& aircraft : fixture->aircraft)
                if (fixture->own && aircraft.id == *fixture->own) aircraft.profile = c.own_profile;
        const auto target = render_target::RenderTarget::from_index(c.target);
        const canvas::Size size{target.logical_width(), target.logical_height()};

        WorldSceneRunner ours(*fixture, c.target, Environment::from_map({}));
        WorldSceneRunner theirs(*fixture, c.target, Environment::from_map({}));
        auto memory = offscreen(size);
        auto library = offscreen(size);
        library->set_memory_copies(false);
        BlendingSceneCanvas library_path(*library);
        fill_with_noise(*memory);
        for (std::uint32_t ms : fixture->frames_ms) {
            ASSERT_TRUE(ours.frame(*memory, std::chrono::milliseconds(ms), false));
            ASSERT_TRUE(theirs.frame(library_path, std::chrono::milliseconds(ms), true));
        }
        const std::size_t in_memory =
            c.unscaled_frame_image && !memory->draws_unscaled_blends() ? c.in_memory - 1 : c.in_memory;
        EXPECT_EQ(memory->drawn_in_memory(), in_memory * fixture->frames_ms.size());
        EXPECT_EQ(library->drawn_in_memory(), 0u);
        auto drawn = memory->read_pixels();
        auto expected = library->read_pixels();
        ASSERT_TRUE(drawn.has_value() && expected.has_value());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < drawn->size(); ++i) differing += (*drawn)[i] != (*expected)[i];
        EXPECT_EQ(differing, 0u);
    }
}

}  // namespace
}  // namespace zorv_client::platform
