/*
 * Checks how the cockpit overlay and the glow of a gun reaction are chosen, turned into pixels and
 * drawn through cached textures. The first tests call the choice and pixel functions directly and
 * compare packed pixels. The later ones draw on a recording canvas and count the texture calls,
 * which shows when a cached texture is used again and when a new one is made. The canvas log is
 * not cleared within a test, so those counts add up from step to step.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tools/recording_canvas/recording_canvas.hpp"
#include "zorv_client/view3d/cockpit/cockpit_overlay.hpp"
#include "zorv_client/view3d/cockpit/cockpit_reaction.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"

namespace zorv_client::view3d {
namespace {

using recording_canvas::RecordingCanvas;

// A reaction of the given age, gun and screen position; the other fields keep their defaults.
CockpitReaction reaction(std::uint32_t age, bool right = false, std::int32_t x = 0, std::int32_t y = 0) {
    CockpitReaction r;
    r.age_steps = age;
    r.right_gun = right;
    r.screen_x = x;
    r.screen_y = y;
    return r;
}

TEST(CockpitReactionChoice, LowestLevelFirstComeWins) {
    // The two records of age 1 beat the older one in front of them. They tie with each other, so
    // the earlier in the list is kept, the one at x = 5, and which gun fired does not matter.
    std::vector<CockpitReaction> records = {reaction(3), reaction(1, true, 5), reaction(1, false, 9), reaction(4)};
    auto chosen = pov_cockpit_reaction(records);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->record.screen_x, 5);
    EXPECT_EQ(chosen->alpha, 255);
    EXPECT_EQ(chosen->offset, 0);
    records = {reaction(2), reaction(3)};
    // From age 2 the glow is drawn weaker, at 115 of 255. At ages 4 and 5, below, nothing is left
    // to draw.
    EXPECT_EQ(pov_cockpit_reaction(records)->alpha, 115);
    records = {reaction(4), reaction(5)};
    EXPECT_FALSE(pov_cockpit_reaction(records));
}

TEST(CockpitReactionChoice, ARecordWithoutAReaction) {
    // The choice reads a record only through the two callables, so a small stand-alone type will
    // do. Here kind 2 at level 0 is the pair without a reaction.
    struct R {
        std::uint32_t level;
        std::uint8_t kind;
    };
    auto level = [](const R& r) { return r.level; };
    auto kind = [](const R& r) { return r.kind; };
    // After a valid level-2 record, a level-0 record without a reaction wins
    // the choice and so ends it with nothing.
    std::vector<R> after = {{2, 0}, {0, 2}};
    EXPECT_FALSE(choose_reaction_index(std::span<const R>(after), level, kind));
    // Before it, it cannot start the choice and is skipped.
    std::vector<R> before = {{0, 2}, {2, 1}};
    // The result is a position in the whole list: the skipped record still counts, so it is 1 and
    // not 0.
    EXPECT_EQ(choose_reaction_index(std::span<const R>(before), level, kind), std::optional<std::size_t>(1));
}

// An image overlay of one flat colour, four bytes per pixel in the order red, green, blue, alpha,
// so that a test can change the coverage through the alpha alone.
assets::CockpitOverlay image_overlay(std::uint32_t w, std::uint32_t h, std::uint8_t alpha) {
    assets::RgbaImage image;
    image.width = w;
    image.height = h;
    for (std::uint32_t i = 0; i < w * h; ++i) image.pixels.insert(image.pixels.end(), {10, 20, 30, alpha});
    return image;
}

TEST(CockpitOverlayPixels, ImagesAndSpans) {
    auto image = image_overlay(2, 1, 200);
    // Pixels are packed with alpha in the top byte: 200, 10, 20, 30 become C8, 0A, 14, 1E.
    EXPECT_EQ(overlay_pixels(image), (std::vector<std::uint32_t>{0xC80A141Eu, 0xC80A141Eu}));

    assets::OverlayRuns runs;
    runs.width = 4;
    runs.height = 2;
    // Both ends of a run are included, then cut to the 4 x 2 image: -3 to 1 fills columns 0 and 1,
    // and 2 to 9 fills columns 2 and 3. The run on row 5 is below the image, and the one from 3 to
    // 1 is empty; neither draws anything.
    runs.runs = {{-3, 1, 0, {1, 2, 3, 255}}, {2, 9, 1, {4, 5, 6, 255}}, {0, 3, 5, {7, 8, 9, 255}}, {3, 1, 0, {}}};
    EXPECT_EQ(overlay_pixels(runs), (std::vector<std::uint32_t>{0xFF010203u, 0xFF010203u, 0, 0,  //
                                                                0, 0, 0xFF040506u, 0xFF040506u}));
    // Width 0 is taken as 1.
    assets::OverlayRuns empty;
    empty.height = 2;
    // One column by two rows.
    EXPECT_EQ(overlay_pixels(empty).size(), 2u);
}

TEST(CockpitGlow, TightAndWidePasses) {
    // A 640 x 480 overlay over a 640 x 480 viewport: one pixel per unit.
    const ViewportRect viewport{0, 0, 640, 480};
    auto solid = image_overlay(640, 480, 255);
    auto tight = reaction_glow_pixels(solid, 0, 100, 50, viewport);
    // A pixel's index is row x width + column, so this is column 100 of row 50. The top byte 0x25
    // is the alpha 37 and the rest is the glow's colour.
    EXPECT_EQ(tight[50 * 640 + 100], 0x25FF7C1Eu);  // round(36.975) = 37 at the point itself
    EXPECT_EQ(tight[50 * 640 + 164] >> 24, 0u);     // 64 units away
    // The wide pass needs a coverage of 13 to 127.
    auto wide_on_solid = reaction_glow_pixels(solid, 1, 100, 50, viewport);
    // The solid overlay has coverage 255, above the wide pass's range, so even the point of the
    // shot stays dark. The next overlay uses 100, which lies inside it.
    EXPECT_EQ(wide_on_solid[50 * 640 + 100] >> 24, 0u);
    auto faint = image_overlay(640, 480, 100);
    auto wide = reaction_glow_pixels(faint, 1, 100, 50, viewport);
    EXPECT_EQ(wide[50 * 640 + 100], 0x0FFF963Cu);  // round(15.3)
    // The reaction is placed relative to the viewport and stretched to it.
    auto offset = reaction_glow_pixels(solid, 0, 20 + 200, 10 + 100, {20, 10, 1280, 960});
    // Taking off the viewport's corner leaves (200, 100), and at two pixels per unit that is (100,
    // 50), the same point as in the first case.
    EXPECT_EQ(offset[50 * 640 + 100] >> 24, 37u);
}

// A fresh canvas with empty caches for each test, so texture numbers start at 1 and the counts are
// the test's own.
struct Frame {
    RecordingCanvas canvas;
    SoftwarePresenter presenter;
    CockpitTextureCaches textures;
    const ViewportRect viewport{0, 0, 640, 480};
    assets::CockpitOverlay overlay = image_overlay(64, 48, 255);
};

TEST(CockpitOverlayDraw, TexturesAreMadeOnceAndCopied) {
    Frame f;
    ASSERT_TRUE(draw_cockpit_overlay(f.presenter, f.textures, f.canvas, f.viewport, f.overlay));
    ASSERT_TRUE(draw_cockpit_overlay(f.presenter, f.textures, f.canvas, f.viewport, f.overlay));
    // The second draw only copies. Creating the texture and setting its blend mode happen once,
    // when it enters the cache.
    EXPECT_EQ(f.canvas.lines_starting("texture.create"), (std::vector<std::string>{"texture.create 1 static 64x48"}));
    EXPECT_EQ(f.canvas.lines_starting("texture.blend"), (std::vector<std::string>{"texture.blend 1 blend"}));
    EXPECT_EQ(f.canvas.lines_starting("copy").size(), 2u);
    EXPECT_EQ(f.canvas.lines_starting("copy")[0], "copy 1 all -> 0,0,640,480");
}

TEST(CockpitOverlayDraw, AFailedTextureIsNotCached) {
    Frame f;
    // Makes the first canvas call fail, which is the creation of the texture. The second draw
    // below goes through, so the failure strikes once.
    f.canvas.fail_call(0, "no texture");
    auto failed = draw_cockpit_overlay(f.presenter, f.textures, f.canvas, f.viewport, f.overlay);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "no texture");
    // A failed creation must leave no entry behind, or the next draw would take it for a finished
    // texture instead of trying again.
    EXPECT_TRUE(f.textures.overlays.empty());
    ASSERT_TRUE(draw_cockpit_overlay(f.presenter, f.textures, f.canvas, f.viewport, f.overlay));
    EXPECT_EQ(f.textures.overlays.size(), 1u);
}

TEST(CockpitGlowDraw, EachPositionGetsItsOwnGlow) {
    Frame f;
    const ViewportRect viewport{0, 0, 64, 48};  // one overlay pixel per canvas pixel... at 10 units each
    ASSERT_TRUE(blit_pov_cockpit_reaction(f.textures, f.canvas, viewport, f.overlay, reaction(0, true, 10, 10), 255));
    EXPECT_EQ(f.canvas.lines_starting("texture.create").size(), 2u);  // both passes
    // The strength is set on the texture and not worked into its pixels, so one cached glow serves
    // different alphas.
    EXPECT_EQ(f.canvas.lines_starting("texture.alpha 1 255").size(), 1u);
    // The same gun again: cached.
    ASSERT_TRUE(blit_pov_cockpit_reaction(f.textures, f.canvas, viewport, f.overlay, reaction(2, true, 10, 10), 115));
    // Age and alpha have changed but position and gun have not, so the count stays at two.
    EXPECT_EQ(f.canvas.lines_starting("texture.create").size(), 2u);
    EXPECT_EQ(f.canvas.lines_starting("texture.alpha 1 115").size(), 1u);
    // The same gun elsewhere: a glow of its own, centred where it is.
    ASSERT_TRUE(blit_pov_cockpit_reaction(f.textures, f.canvas, viewport, f.overlay, reaction(0, true, 40, 30), 255));
    ASSERT_EQ(f.canvas.lines_starting("texture.create").size(), 4u);
    // Textures 1 and 2 belong to the first position; 3 is the tight pass of the second.
    const auto* glow = f.canvas.texture({3});
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->blend, canvas::BlendMode::add);
    EXPECT_EQ(glow->pixels[30 * 64 + 40] >> 24, 37u);
    // The old position is 30 columns and 20 rows away, or 300 and 200 units, far beyond the 64
    // units where the tight glow has already ended.
    EXPECT_EQ(glow->pixels[10 * 64 + 10] >> 24, 0u);

    // Dropping the textures empties both caches.
    f.textures.release(f.canvas);
    EXPECT_TRUE(f.textures.reactions.empty());
    // One destroy for each of the four textures made above.
    EXPECT_EQ(f.canvas.lines_starting("texture.destroy").size(), 4u);
}

}  // namespace
}  // namespace zorv_client::view3d
