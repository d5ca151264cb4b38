/*
 * Checks how a software-drawn layer reaches the canvas, by running the presenter against a
 * recording canvas and comparing its call log, its texture pixels and the blit statistics. A layer
 * travels either through one reused texture (create, set blend mode, upload, copy) or, for a
 * finished scene, straight into the canvas's own pixels. Both routes share the presenter's texture
 * handle, recorded size and blend mode, so many tests make several calls in a row and check what
 * the earlier ones left behind. While scene_framebuffer_active is set, single blits do nothing and
 * finish_scene_framebuffer delivers the whole scene once.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/forwarding_canvas.hpp"
#include "tools/recording_canvas/recording_canvas.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"

namespace zorv_client::view3d {
namespace {

using recording_canvas::RecordingCanvas;
using Lines = std::vector<std::string>;

// Fills after resizing, so every pixel holds the given value whatever resize leaves in the
// storage.
SoftFramebuffer layer_of(std::size_t width, std::size_t height, std::uint32_t fill) {
    SoftFramebuffer layer;
    layer.resize(width, height);
    std::fill(layer.pixels.begin(), layer.pixels.end(), fill);
    return layer;
}

// Shared by most tests: 4 x 2 matches the layers they draw, and the offset 10,20 makes a
// destination easy to tell from a source position in the log.
const ViewportRect viewport{10, 20, 4, 2};

TEST(Blit, UploadsIntoOneBlendingTextureAndCopiesItOntoTheViewport) {
    RecordingCanvas canvas;
    SoftwarePresenter presenter;
    SoftFramebuffer layer = layer_of(4, 2, 0x80FF0000u);
    presenter.render.current_lane = RenderLane::Terrain;
    ASSERT_TRUE(blit_to_canvas(layer, presenter, canvas, viewport));
    // The blend mode is set once, right after creation, and not on each blit: the second blit
    // below logs only the upload and the copy.
    EXPECT_EQ(canvas.log(), (Lines{"texture.create 1 streaming 4x2", "texture.blend 1 blend", "texture.update 1 all",
                                   "copy 1 all -> 10,20,4,2"}));
    EXPECT_EQ(canvas.texture(presenter.scene_texture)->pixels, layer.pixels);
    EXPECT_EQ(presenter.render.stats.framebuffer_blits, 1u);
    // A blit is charged to the lane that is current when it happens, as well as to the overall
    // count.
    EXPECT_EQ(presenter.render.stats.blits_by_phase[lane_index(RenderLane::Terrain)], 1u);

    // The same size again reuses the texture.
    canvas.clear_log();
    ASSERT_TRUE(blit_to_canvas(layer, presenter, canvas, viewport));
    EXPECT_EQ(canvas.log(), (Lines{"texture.update 1 all", "copy 1 all -> 10,20,4,2"}));

    // Another size makes a new texture and destroys the old one.
    canvas.clear_log();
    SoftFramebuffer larger = layer_of(8, 4, 0xFF00FF00u);
    ASSERT_TRUE(blit_to_canvas(larger, presenter, canvas, {0, 0, 8, 4}));
    // The new texture is created and given its blend mode before the old one is destroyed, so a
    // failure in either step still leaves the old texture usable.
    EXPECT_EQ(canvas.log(), (Lines{"texture.create 2 streaming 8x4", "texture.blend 2 blend", "texture.destroy 1",
                                   "texture.update 2 all", "copy 2 all -> 0,0,8,4"}));
    EXPECT_EQ(presenter.scene_texture_width, 8u);
    EXPECT_EQ(presenter.render.stats.framebuffer_blits, 3u);
}

TEST(Blit, DoesNothingWhileTheSceneIsBatchedOrTheLayerIsEmpty) {
    RecordingCanvas canvas;
    SoftwarePresenter presenter;
    // The layer here is not empty, so only the flag can stop the blit. The flag is then cleared,
    // so that in the second call only the empty layer can. Both count as success and leave the
    // statistics untouched.
    presenter.render.scene_framebuffer_active = true;
    EXPECT_TRUE(blit_to_canvas(layer_of(4, 2, 1), presenter, canvas, viewport));
    presenter.render.scene_framebuffer_active = false;
    EXPECT_TRUE(blit_to_canvas(SoftFramebuffer{}, presenter, canvas, viewport));
    EXPECT_TRUE(canvas.log().empty());
    EXPECT_EQ(presenter.render.stats, RenderStats{});
}

TEST(Blit, FailuresReportTheCanvasErrorAndCountAsThePartsSay) {
    struct Case {
        std::size_t failing_call;  // 0 create, 1 blend mode, 2 upload, 3 copy
        std::uint32_t blits_counted;
        bool new_texture_kept;
    };
    // The texture is replaced once creation and blend mode have both succeeded, so failures 0 and
    // 1 keep the old one and failures 2 and 3 the new one. The blit is counted after the upload
    // but before the copy's result is known: a failed copy gives 1 + 1 = 2, the earlier failures
    // leave the 1 of the first blit.
    const Case cases[] = {{0, 0, false}, {1, 0, false}, {2, 0, true}, {3, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing_call);
        RecordingCanvas canvas;
        SoftwarePresenter presenter;
        ASSERT_TRUE(blit_to_canvas(layer_of(2, 2, 1), presenter, canvas, viewport));  // texture 1, 2x2
        canvas.clear_log();
        // The index counts from here, so the calls of the first blit do not matter. The
        // destruction of texture 1, which falls between the blend mode and the upload, takes no
        // index.
        canvas.fail_call(c.failing_call, "SDL error: out of memory");
        DrawResult result = blit_to_canvas(layer_of(4, 2, 1), presenter, canvas, viewport);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "SDL error: out of memory");
        EXPECT_EQ(presenter.render.stats.framebuffer_blits, 1u + c.blits_counted);
        // The widths differ on purpose: 2 means texture 1 is still in use, 4 means the new one
        // took over.
        EXPECT_EQ(presenter.scene_texture_width, c.new_texture_kept ? 4u : 2u);
        EXPECT_NE(canvas.texture(presenter.scene_texture), nullptr);  // never left without a live texture
    }
}

TEST(Presenter, FinishWritesTheSceneInPlaceOnceAsABlitOfTheCurrentLane) {
    RecordingCanvas canvas;
    SoftwarePresenter presenter;
    prepare_scene_framebuffer(presenter.render, 4, 2);
    presenter.render.scene_framebuffer_active = true;
    presenter.render.scene_framebuffer.pixels[0] = 0xFF123456u;
    ASSERT_TRUE(blit_to_canvas(presenter.render.scene_framebuffer, presenter, canvas, viewport));  // batched: nothing
    ASSERT_TRUE(finish_scene_framebuffer(presenter, canvas, viewport));
    EXPECT_FALSE(presenter.render.scene_framebuffer_active);
    EXPECT_EQ(canvas.log(), (Lines{"pixels 10,20,4,2"}));
    EXPECT_EQ(canvas.written_pixels(), presenter.render.scene_framebuffer.pixels);
    // Writing in place needs no texture, so none is ever created.
    EXPECT_FALSE(presenter.scene_texture.valid());
    EXPECT_EQ(presenter.render.stats.framebuffer_blits, 1u);
    // No lane was set, so the blit falls to the default lane, Other.
    EXPECT_EQ(presenter.render.stats.blits_by_phase[lane_index(RenderLane::Other)], 1u);
}

// A canvas that lends memory of the viewport's size for the viewport.
class LendingCanvas final : public zorv_client::testing::ForwardingCanvas {
public:
    using ForwardingCanvas::ForwardingCanvas;
    // Eight pixels, two rows of four, starting at zero so that anything drawn stands out.
    std::vector<std::uint32_t> memory = std::vector<std::uint32_t>(8, 0u);
    // Lends for exactly one rectangle and refuses any other, which lets a test ask for a loan that
    // is turned down. The loan points into this vector, so the canvas must outlive it and the
    // vector must not be resized meanwhile.
    std::optional<canvas::LentPixels> lend_pixels(canvas::Rect destination) override {
        if (destination != canvas::Rect{10, 20, 4, 2}) return std::nullopt;
        return canvas::LentPixels{memory.data(), 4, 2};
    }
};

// A scene drawn in place is already where it shows: the finish writes
// nothing, still counts a blit, and ends the loan, keeping a copy of the
// scene only for a caller that reads it afterwards.
TEST(Presenter, ASceneDrawnInPlaceIsNotWrittenAgain) {
    for (const bool read_later : {false, true}) {
        SCOPED_TRACE(read_later ? "read later" : "not read later");
        RecordingCanvas recording;
        LendingCanvas canvas(recording);
        SoftwarePresenter presenter;
        SoftFramebuffer& layer = presenter.render.scene_framebuffer;
        prepare_scene_framebuffer(presenter.render, 4, 2);
        presenter.render.scene_framebuffer_active = true;
        draw_scene_in_place(presenter, canvas, viewport);
        ASSERT_TRUE(layer.lent());
        // Row 1 of a layer four pixels wide starts at index 1 * 4 + 0 = 4, the element checked in
        // the canvas's memory here and in the layer's own pixels after the finish.
        layer.fill_span(1, 0, 3, 0xFF123456u);
        EXPECT_EQ(canvas.memory[4], 0xFF123456u);
        ASSERT_TRUE(finish_scene_framebuffer(presenter, canvas, viewport, std::nullopt, read_later));
        EXPECT_FALSE(layer.lent());
        EXPECT_TRUE(recording.log().empty());
        EXPECT_EQ(presenter.render.stats.framebuffer_blits, 1u);
        // While lent, drawing goes to the canvas's memory and the layer's own storage stays at
        // zero. Only read_later copies the scene back, so without it a reader would find the old
        // contents.
        EXPECT_EQ(layer.pixels[4], read_later ? 0xFF123456u : 0u);
    }
    // A frame that never finished leaves no loan behind once the next one
    // starts, lent to or not.
    RecordingCanvas recording;
    LendingCanvas canvas(recording);
    SoftwarePresenter presenter;
    prepare_scene_framebuffer(presenter.render, 4, 2);
    draw_scene_in_place(presenter, canvas, viewport);
    ASSERT_TRUE(presenter.render.scene_framebuffer.lent());
    size_scene_framebuffer(presenter.render, 4, 2);
    // This rectangle is one the canvas refuses, so a layer still lent afterwards could only be
    // holding the loan of the unfinished frame. Drawing must be back in the layer's own pixels.
    draw_scene_in_place(presenter, canvas, ViewportRect{0, 0, 4, 2});
    EXPECT_FALSE(presenter.render.scene_framebuffer.lent());
    EXPECT_EQ(presenter.render.scene_framebuffer.data(), presenter.render.scene_framebuffer.pixels.data());
}

TEST(Presenter, FinishNamesTheCoverCopiedOverTheScene) {
    RecordingCanvas canvas;
    SoftwarePresenter presenter;
    prepare_scene_framebuffer(presenter.render, 4, 2);
    presenter.render.scene_framebuffer_active = true;
    // One row lower than the viewport, so the log shows that the cover keeps its own destination.
    // The texture is only named to the canvas along with the scene's pixels; no separate copy is
    // logged.
    const canvas::TextureCopy cover{canvas::TextureId{7}, canvas::Rect{10, 21, 4, 2}};
    ASSERT_TRUE(finish_scene_framebuffer(presenter, canvas, viewport, cover));
    EXPECT_EQ(canvas.log(), (Lines{"pixels 10,20,4,2", "under 7 -> 10,21,4,2"}));
    EXPECT_EQ(canvas.written_pixels(), presenter.render.scene_framebuffer.pixels);
    EXPECT_EQ(presenter.render.stats.framebuffer_blits, 1u);
}

TEST(Presenter, FinishCopiesTheSceneThroughTheTextureWithoutBlendingWhenItCannotWriteInPlace) {
    struct Case {
        const char* name;
        bool in_place;
        ViewportRect viewport;  // the scene layer is 4 x 2
    };
    // Each case rules out the in-place write for one reason only. In the second the canvas would
    // allow it, but a 4 x 2 layer has to be stretched to 8 x 4, which takes a texture copy.
    const Case cases[] = {
        {"the canvas cannot write in place", false, viewport},
        {"the viewport is not the layer's size", true, {0, 0, 8, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCanvas canvas;
        canvas.set_in_place_pixels(c.in_place);
        SoftwarePresenter presenter;
        prepare_scene_framebuffer(presenter.render, 4, 2);
        presenter.render.scene_framebuffer.pixels[0] = 0xFF123456u;
        presenter.render.current_lane = RenderLane::Terrain;
        ASSERT_TRUE(finish_scene_framebuffer(presenter, canvas, c.viewport));
        const std::string destination = recording_canvas::to_string(
            canvas::Rect{c.viewport.x, c.viewport.y, static_cast<std::int32_t>(c.viewport.width),
                         static_cast<std::int32_t>(c.viewport.height)});
        // The blend mode is none because the scene replaces what is under it, whatever the alpha
        // of its pixels.
        EXPECT_EQ(canvas.log(), (Lines{"texture.create 1 streaming 4x2", "texture.blend 1 none", "texture.update 1 all",
                                       "copy 1 all -> " + destination}));
        EXPECT_EQ(canvas.texture(presenter.scene_texture)->pixels, presenter.render.scene_framebuffer.pixels);
        EXPECT_EQ(presenter.render.stats.blits_by_phase[lane_index(RenderLane::Terrain)], 1u);

        // A layer blitted through the same texture blends again; the next
        // scene switches it back.
        canvas.clear_log();
        ASSERT_TRUE(blit_to_canvas(layer_of(4, 2, 0x80FF0000u), presenter, canvas, c.viewport));
        ASSERT_TRUE(finish_scene_framebuffer(presenter, canvas, c.viewport));
        // The layer and the scene have the same size, so they share texture 1 and nothing is
        // created. Each use switches the mode before uploading, because the other left it in the
        // wrong one.
        EXPECT_EQ(canvas.log(), (Lines{"texture.blend 1 blend", "texture.update 1 all", "copy 1 all -> " + destination,
                                       "texture.blend 1 none", "texture.update 1 all", "copy 1 all -> " + destination}));

        presenter.release_textures(canvas);
        EXPECT_FALSE(presenter.scene_texture.valid());
        EXPECT_EQ(presenter.scene_texture_width, 0u);
        // A single destruction shows that all three draws went through one texture.
        EXPECT_EQ(canvas.lines_starting("texture.destroy"), (Lines{"texture.destroy 1"}));
    }
}

TEST(Presenter, AFailedBlendModeSwitchIsReportedAndNothingIsCopied) {
    RecordingCanvas canvas;
    canvas.set_in_place_pixels(false);
    SoftwarePresenter presenter;
    prepare_scene_framebuffer(presenter.render, 4, 2);
    // Leaves a texture of the right size in blend mode, so the first canvas call of the finish is
    // the mode switch, which is the call made to fail.
    ASSERT_TRUE(blit_to_canvas(presenter.render.scene_framebuffer, presenter, canvas, viewport));  // blending texture
    canvas.clear_log();
    canvas.fail_call(0, "SDL error: blend mode");
    EXPECT_EQ(finish_scene_framebuffer(presenter, canvas, viewport).error(), "SDL error: blend mode");
    EXPECT_EQ(canvas.log(), (Lines{"texture.blend 1 none"}));
    // The recorded mode changes only when the canvas accepts the switch, so it still describes the
    // real texture.
    EXPECT_EQ(presenter.scene_texture_blend, canvas::BlendMode::blend);
    // The one blit is the earlier one; the failed finish adds none.
    EXPECT_EQ(presenter.render.stats.framebuffer_blits, 1u);
}

TEST(Presenter, FrameBuffersAreSizedForTheRenderTargetAhead) {
    SoftwarePresenter presenter;
    reserve_frame_buffers(presenter.render, 1920, 1440);
    EXPECT_EQ(presenter.render.scene_framebuffer.width, 1920u);
    EXPECT_EQ(presenter.render.scene_framebuffer.height, 1440u);
    EXPECT_EQ(presenter.render.scene_framebuffer.pixels.size(), 1920u * 1440u);
    EXPECT_EQ(presenter.render.frame_depth.size(), 1920u * 1440u);
    // Depths start at infinity, so whatever is drawn first is nearer. Looking at the last element
    // shows that the fill reaches the end of the buffer.
    EXPECT_EQ(presenter.render.frame_depth.back(), std::numeric_limits<float>::infinity());
    // A smaller target keeps the storage.
    const std::size_t capacity = presenter.render.scene_framebuffer.pixels.capacity();
    reserve_frame_buffers(presenter.render, 640, 480);
    EXPECT_EQ(presenter.render.scene_framebuffer.pixels.size(), 640u * 480u);
    // Going back to a larger target within this capacity then needs no new allocation.
    EXPECT_EQ(presenter.render.scene_framebuffer.pixels.capacity(), capacity);
    EXPECT_EQ(presenter.render.frame_depth.size(), 640u * 480u);
}

TEST(Presenter, ImmediatePassOverAnEmptyListStillBlitsItsClearedLayer) {
    RecordingCanvas canvas;
    SoftwarePresenter presenter;
    presenter.render.current_lane = RenderLane::Aircraft;
    // The pass hands the callback a cleared layer and returns the callback's result. Nothing is
    // drawn here, so what arrives in the texture is the cleared layer itself: 4 * 2 = 8 zero
    // pixels.
    DrawResult result = run_framebuffer_pass(presenter.render, 4, 2, [&](SoftFramebuffer& layer, std::span<float>) {
        return blit_to_canvas(layer, presenter, canvas, viewport);
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(presenter.render.stats.blits_by_phase[lane_index(RenderLane::Aircraft)], 1u);
    EXPECT_EQ(canvas.texture(presenter.scene_texture)->pixels, std::vector<std::uint32_t>(8, 0u));

    // A zero-sized viewport blits nothing.
    canvas.clear_log();
    // A 0 x 0 pass gives the callback an empty layer, for which the blit succeeds without touching
    // the canvas; the count stays at the 1 of the first pass.
    ASSERT_TRUE(run_framebuffer_pass(presenter.render, 0, 0, [&](SoftFramebuffer& layer, std::span<float>) {
        return blit_to_canvas(layer, presenter, canvas, {0, 0, 0, 0});
    }));
    EXPECT_TRUE(canvas.log().empty());
    EXPECT_EQ(presenter.render.stats.framebuffer_blits, 1u);
}

}  // namespace
}  // namespace zorv_client::view3d
