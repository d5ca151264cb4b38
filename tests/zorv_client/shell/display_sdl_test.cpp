// The display code on the window library's dummy video driver, whose display
// is 1024x768 with one pixel per point.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "zorv_client/platform/game_window.hpp"
#include "zorv_client/shell/display.hpp"

namespace zorv_client {
namespace {

// Starts the video system afresh for each test. Windows opened in a test body are locals, so they
// are destroyed before the fixture's video system, which they were opened from.
class DummyDisplay : public ::testing::Test {
protected:
    // The driver is chosen when the video system starts, so the variable must be set before the
    // first SetUp; the 1 replaces any value already in the environment.
    static void SetUpTestSuite() { ::setenv("SDL_VIDEODRIVER", "dummy", 1); }
    void SetUp() override {
        auto started = platform::VideoSystem::start();
        ASSERT_TRUE(started) << started.error();
        video.emplace(std::move(*started));
    }
    WindowOpener opener() {
        // The lambda captures the fixture and uses its video member, so it must not outlive the
        // test.
        return [this](std::string_view title, canvas::Size points, bool vsync) {
            return platform::open_game_window(*video, title, points, vsync);
        };
    }
    std::optional<platform::VideoSystem> video;
};

TEST_F(DummyDisplay, StartUpReportsOfTheDefaultTarget) {
    const DisplayBounds bounds = video->display_usable_bounds();
    ASSERT_EQ(bounds, (canvas::Size{1024, 768}));
    std::ostringstream out, err;
    // The requested target fits the display, so there is no fallback and err must stay empty.
    auto built = build_main_canvas(opener(), RenderTarget::classic_640(), bounds, true, err);
    ASSERT_TRUE(built) << built.error().message();
    log_render_target_selection(out, *built, bounds);
    log_window_mode(out, false, *built->window);
    print_renderer_selection(out, *built->window, config::RenderBackend::automatic, true);
    // The three reports share one stream and are compared as a whole, so their order and every
    // field are fixed here.
    EXPECT_EQ(out.str(),
              "render_target=640x480 logical=640x480 requested=640x480 fell_back=false window=640x480 "
              "window_policy=windowed-baseline-multiple display_usable=1024x768\n"
              "window_mode_requested=windowed window_mode_actual=windowed window=640x480 renderer_output=640x480\n"
              "renderer_backend_requested=auto\n"
              "renderer_backend_selected=software-sdl\n"
              "renderer_vsync=on\n"
              "renderer_logical_size=640x480\n"
              "renderer_output_size=640x480\n"
              "renderer_internal_scale=1x\n"
              "renderer_sdl_driver=software accelerated=false flags=0xd max_texture=0x0\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(DummyDisplay, FullScreenAndBackAndATargetChange) {
    const DisplayBounds bounds = video->display_usable_bounds();
    std::ostringstream out, err;
    auto built = build_main_canvas(opener(), RenderTarget::hi_1280(), bounds, false, err);
    ASSERT_TRUE(built);
    GameWindow& window = *built->window;
    EXPECT_EQ(window.logical_size(), (canvas::Size{1280, 960}));
    // Declared before the display, whose callback refers to it, so it outlives that callback.
    int invalidated = 0;
    Display display(window, bounds, built->active, false, [&] { ++invalidated; }, out, err);

    EXPECT_TRUE(display.perform_window_mode_transition(true));
    EXPECT_TRUE(window.is_fullscreen());
    // The result is the mode now in effect, not success: false here means windowed.
    EXPECT_FALSE(display.perform_window_mode_transition(false));
    EXPECT_FALSE(window.is_fullscreen());
    EXPECT_EQ(invalidated, 2);
    // The logical size is independent of the window: 1280x960 does not fit the 1024x768 display,
    // so the window is 640x480 while drawing coordinates keep the larger size.
    EXPECT_EQ(window.window_size(), (canvas::Size{640, 480}));
    EXPECT_EQ(window.logical_size(), (canvas::Size{1280, 960}));

    // The first argument is the wanted target and the second the one in use; the return value is
    // the target that is active afterwards.
    EXPECT_EQ(display.change_render_target(RenderTarget::hi_1024(), RenderTarget::hi_1280()), RenderTarget::hi_1024());
    EXPECT_EQ(window.logical_size(), (canvas::Size{1024, 768}));
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(window.set_title("ZORV  ready"), canvas::Result{});
    // The explicit length 9 keeps the embedded null character in the view; without it the title
    // would end at "bad" and be valid.
    EXPECT_FALSE(window.set_title(std::string_view("bad\0title", 9)));
}

}  // namespace
}  // namespace zorv_client
