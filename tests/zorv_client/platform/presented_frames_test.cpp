// Whole frames of the 3D view presented on the software renderer's canvas,
// pixel for pixel against the window library's own drawing of the same
// frames: there the canvas is cleared first, the scene layer goes through
// a blending texture (as it always did), and the cockpit frame images and
// their glow are stretched and blended or added by the library. Here the
// canvas starts full of noise, the scene is written in place and the
// copies are drawn in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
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

// Rows the cockpit's frame image replaces wholly are left undrawn by the
// scene's strips (their depths are not even reset), but for a margin above
// them; the frames above show them as the library draws them. Every row is
// drawn outside the cockpit, and while a diagnostic reads the frame.
TEST(PresentedFrames, RowsTheCockpitFrameHidesAreLeftUndrawn) {
    struct Hidden {
        const char* name;
        const char* scene;
        std::optional<std::uint8_t> look;
        std::map<std::string, std::string, std::less<>> env;
        bool left_undrawn;
    };
    const Hidden cases[] = {
        {"cockpit forward", "s5_cockpit.json", {}, {}, true},
        {"cockpit looking left", "s5_cockpit.json", 1, {}, true},
        {"cockpit forward with the ground diagnostic", "s5_cockpit.json", {}, {{"ZORV_GROUND_VISUAL_DIAG", "1"}}, false},
        {"cockpit forward with the ring diagnostic", "s5_cockpit.json", {}, {{"ZORV_TERRAIN_RING_DIAG", "1"}}, false},
        {"chase view", "s2_level_360m.json", {}, {}, false},
    };
    constexpr float never_reset = -1.0f;
    for (const Hidden& c : cases) {
        SCOPED_TRACE(c.name);
        auto fixture = view3d::testing::load_world_scene_fixture(view3d::testing::world_scene_dir() / c.scene);
        ASSERT_TRUE(fixture.has_value()) << fixture.error();
        if (c.look) fixture->flags.look = *c.look;
        const auto target = render_target::RenderTarget::from_index(0);
        auto memory = offscreen({target.logical_width(), target.logical_height()});
        WorldSceneRunner runner(*fixture, 0, Environment::from_map(c.env));
        std::vector<float>& depth = runner.presenter().render.frame_depth;
        // The frames, then one more over depths marked as never reset.
        for (std::uint32_t ms : fixture->frames_ms)
            ASSERT_TRUE(runner.frame(*memory, std::chrono::milliseconds(ms), false));
        std::fill(depth.begin(), depth.end(), never_reset);
        ASSERT_TRUE(runner.frame(*memory, std::chrono::milliseconds(16), false));
        const std::uint32_t width = runner.width(), height = runner.height();
        ASSERT_EQ(depth.size(), std::size_t{width} * height);
        auto row_left = [&](std::uint32_t row) {
            return std::all_of(depth.begin() + std::ptrdiff_t{row} * width, depth.begin() + std::ptrdiff_t{row + 1} * width,
                               [](float d) { return d == never_reset; });
        };
        std::uint32_t drawn = height;
        while (drawn > 0 && row_left(drawn - 1)) --drawn;
        if (!c.left_undrawn) {
            EXPECT_EQ(drawn, height);
            continue;
        }
        EXPECT_GT(height - drawn, height / 10);
        EXPECT_EQ(std::count(depth.begin(), depth.begin() + std::ptrdiff_t{drawn} * width, never_reset), 0);
    }
}

// A canvas that says its cover replaces every row from `from` down.
class StraightCoverCanvas final : public testing::ForwardingCanvas {
public:
    StraightCoverCanvas(canvas::Canvas& inner, std::int32_t from) : ForwardingCanvas(inner), from_(from) {}
    void rows_replaced_by(const canvas::TextureCopy&, canvas::Rect area, std::vector<std::uint8_t>& rows) override {
        rows.assign(static_cast<std::size_t>(area.h), 0);
        for (std::int32_t y = std::max(from_ - area.y, 0); y < area.h; ++y) rows[static_cast<std::size_t>(y)] = 1;
    }

private:
    std::int32_t from_;
};

// The passes that read a pixel's neighbours (the terrain's skyline soften
// and the aircraft's edge blend) find the rows just above those left
// undrawn as if every row were drawn: the rows above a straight cover come
// out as they do without it. The bandit flies 20 m ahead and 1 m above,
// its silhouette across the rows where the cover starts.
TEST(PresentedFrames, RowsAboveTheUndrawnOnesShowAsIfEveryRowWereDrawn) {
    auto fixture = view3d::testing::load_world_scene_fixture(view3d::testing::world_scene_dir() / "s5_cockpit.json");
    ASSERT_TRUE(fixture.has_value()) << fixture.error();
    for (auto& aircraft : fixture->aircraft)
        if (aircraft.id == "b1") aircraft.position = {-8000000, 5520000, 301000};
    const auto target = render_target::RenderTarget::from_index(0);
    const canvas::Size size{target.logical_width(), target.logical_height()};
    for (std::int32_t from = 200; from < 250; from += 4) {
        SCOPED_TRACE(from);
        auto covered = offscreen(size);
        auto whole = offscreen(size);
        StraightCoverCanvas straight(*covered, from);
        WorldSceneRunner with_cover(*fixture, 0, Environment::from_map({}));
        WorldSceneRunner without(*fixture, 0, Environment::from_map({}));
        for (std::uint32_t ms : fixture->frames_ms) {
            ASSERT_TRUE(with_cover.frame(straight, std::chrono::milliseconds(ms), false));
            ASSERT_TRUE(without.frame(*whole, std::chrono::milliseconds(ms), false));
        }
        auto drawn = covered->read_pixels();
        auto expected = whole->read_pixels();
        ASSERT_TRUE(drawn.has_value() && expected.has_value());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < std::size_t{size.width} * static_cast<std::size_t>(from); ++i)
            differing += (*drawn)[i] != (*expected)[i];
        EXPECT_EQ(differing, 0u);
    }
}

}  // namespace
}  // namespace zorv_client::platform
