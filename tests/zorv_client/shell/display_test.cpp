/*
 * Exercises window sizing, canvas building, window mode and render target changes, and the report
 * lines, against a scripted window instead of a real one. The scripted window writes the sizing,
 * mode and logical-size requests it receives into `calls` and its drawing into `recording`, and
 * can be told to refuse some of them. The tests compare those logs, the returned values and the
 * text on the two streams exactly, so a change in call order or in the wording of a log line fails
 * here. Windows are sized in points and drawn in pixels, with the display scale between them.
 */
#include "zorv_client/shell/display.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "scripted_window.hpp"

namespace zorv_client {
namespace {

using testing::ScriptedWindow;
using Calls = std::vector<std::string>;

// Named by width; all four are 4:3, so the heights in the expected lines are 480, 768, 960 and
// 1440.
const RenderTarget r640 = RenderTarget::classic_640();
const RenderTarget r1024 = RenderTarget::hi_1024();
const RenderTarget r1280 = RenderTarget::hi_1280();
const RenderTarget r1920 = RenderTarget::hi_1920();

// Sizes are compared as text, so a failed expectation prints them in the same "960x720" form the
// window's calls use.
std::string size_text(canvas::Size s) { return ScriptedWindow::text(s); }

// The snapping works in pixels and answers in points. In the first case 1200x900 points at scale 2
// are 2400x1800 pixels; three times 640x480 is 1920x1440 pixels, which is 960x720 points.
TEST(CorrectWindowedIntegerScale, SnapsToWholeMultiplesThatFit) {
    struct Case {
        const char* name;
        DisplayBounds bounds;
        canvas::Size window;
        std::uint32_t scale;
        bool fractional;
        canvas::Size want;
        // Empty means the window must be left alone: where the wanted size equals the current one,
        // neither a resize nor a centering may be issued.
        Calls want_calls;
    };
    // At scale 3 one 640x480 picture is 213.3x160 points, and the width is cut to 213. A
    // fractional scale, a scale of 0 or a window under 640x480 pixels keeps the size it came with.
    const Case cases[] = {
        {"retina laptop", canvas::Size{1440, 900}, {1200, 900}, 2, false, {960, 720}, {"size 960x720", "center"}},
        {"unknown display", std::nullopt, {1280, 960}, 1, false, {1280, 960}, {}},
        {"fractional scaling", canvas::Size{1440, 900}, {1200, 900}, 2, true, {1200, 900}, {}},
        {"too small for 640x480", canvas::Size{600, 400}, {533, 400}, 1, false, {533, 400}, {}},
        {"scale 3, small display", canvas::Size{600, 450}, {600, 450}, 3, false, {213, 160},
         {"size 213x160", "center"}},
        {"no drawable", canvas::Size{1440, 900}, {1200, 900}, 0, false, {1200, 900}, {}},
        {"already snapped", canvas::Size{1920, 1080}, {1280, 960}, 1, false, {1280, 960}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedWindow window(c.window, c.scale);
        window.fractional_ = c.fractional;
        auto got = correct_windowed_integer_scale(window, c.bounds, c.window);
        ASSERT_TRUE(got);
        EXPECT_EQ(size_text(*got), size_text(c.want));
        EXPECT_EQ(window.calls, c.want_calls);
    }
}

// Stands in for the code that opens windows and keeps a raw pointer to each window opened, so a
// test can read its calls after ownership has moved to the canvas. Such a pointer is good only
// while the new owner keeps the window alive.
struct Opened {
    std::vector<ScriptedWindow*> windows;
    std::uint32_t scale = 1;
    // Logical sizes that fail, by width.
    std::uint32_t failing_width = 0;
    // Makes every open fail, the fallback's too; `failing_width` instead lets the window open and
    // fails it later, at its logical size.
    bool open_fails = false;

    // The returned function holds `this`, so the Opened must outlive it. The fields are read at
    // each open, not when opener() is called.
    WindowOpener opener() {
        return [this](std::string_view title, canvas::Size points, bool)
                   -> std::expected<std::unique_ptr<GameWindow>, std::string> {
            if (open_fails) return std::unexpected(std::string("no window for you"));
            auto w = std::make_unique<ScriptedWindow>(points, scale);
            // Written before the window is handed over, so the opening size comes first in
            // `calls`, ahead of any correction.
            w->calls.push_back("open " + std::string(title) + " " + ScriptedWindow::text(points));
            if (failing_width != 0) {
                // Copied into the callback, so the window's refusals do not depend on the Opened
                // still being there or keeping its value.
                std::uint32_t failing = failing_width;
                w->fail_logical_size = [failing](canvas::Size s) -> std::optional<std::string> {
                    if (s.width == failing) return "texture too large";
                    return std::nullopt;
                };
            }
            windows.push_back(w.get());
            return w;
        };
    }
};

// On a 1440x900 display the window opens at 1200x900, the 4:3 size of full height (900 * 4 / 3 =
// 1200). It is then snapped to 960x720, and the logical size is set last.
TEST(BuildMainCanvas, BuildsTheRequestedTargetAtTheSnappedSize) {
    Opened opened;
    opened.scale = 2;
    std::ostringstream err;
    auto built = build_main_canvas(opened.opener(), r1280, canvas::Size{1440, 900}, true, err);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->active, r1280);
    EXPECT_EQ(built->requested, r1280);
    EXPECT_FALSE(built->fell_back);
    EXPECT_EQ(size_text(built->window_points), "960x720");
    EXPECT_EQ(opened.windows[0]->calls,
              (Calls{"open zorv_client 1200x900", "size 960x720", "center", "logical 1280x960"}));
    EXPECT_EQ(err.str(), "");

    std::ostringstream out;
    // The window size in the line is the snapped 960x720, not the 1200x900 the window was opened
    // with.
    log_render_target_selection(out, *built, canvas::Size{1440, 900});
    EXPECT_EQ(out.str(),
              "render_target=1280x960 logical=1280x960 requested=1280x960 fell_back=false window=960x720 "
              "window_policy=windowed-baseline-multiple display_usable=1440x900\n");
}

// Only the 1920 width is refused, so the second attempt, at 640x480, succeeds. The result keeps
// both the target asked for and the one in use, and the single error line gives the reason for the
// difference.
TEST(BuildMainCanvas, FallsBackTo640x480Once) {
    Opened opened;
    opened.failing_width = 1920;
    std::ostringstream err;
    auto built = build_main_canvas(opened.opener(), r1920, std::nullopt, true, err);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->active, r640);
    EXPECT_EQ(built->requested, r1920);
    EXPECT_TRUE(built->fell_back);
    EXPECT_EQ(err.str(),
              "render_target_init_failed requested=1920x1440 error=texture too large; falling back to 640x480\n");
    std::ostringstream out;
    log_render_target_selection(out, *built, std::nullopt);
    EXPECT_EQ(out.str(),
              "render_target=640x480 logical=640x480 requested=1920x1440 fell_back=true window=1280x960 "
              "window_policy=windowed-baseline-multiple display_usable=unknown\n");
}

TEST(BuildMainCanvas, FailuresAtOrAfter640x480EndTheRun) {
    {
        Opened opened;
        // The requested target is already the last resort, so there is nothing to fall back to:
        // the error is returned and no fallback line is written.
        opened.failing_width = 640;
        std::ostringstream err;
        auto built = build_main_canvas(opened.opener(), r640, std::nullopt, true, err);
        ASSERT_FALSE(built);
        EXPECT_EQ(built.error(), ClientError(ClientError::Sdl{"texture too large"}));
        EXPECT_EQ(err.str(), "");
    }
    {
        Opened opened;
        // Both attempts fail here. The first is reported on the stream as a fallback from
        // 1024x768, and the second comes back as the error.
        opened.open_fails = true;
        std::ostringstream err;
        auto built = build_main_canvas(opened.opener(), r1024, std::nullopt, false, err);
        ASSERT_FALSE(built);
        EXPECT_EQ(built.error(), ClientError(ClientError::Sdl{"no window for you"}));
        EXPECT_EQ(err.str(),
                  "render_target_init_failed requested=1024x768 error=no window for you; falling back to 640x480\n");
    }
}

// Leaving full screen first gives the window its 1200x900 size back and makes it resizable, then
// snaps it to 960x720, and sets the logical size after that. Entering full screen issues a single
// call and leaves sizes alone.
TEST(ApplyWindowMode, WindowedResnapsAndRestoresTheLogicalSize) {
    ScriptedWindow window({960, 720}, 2);
    window.fullscreen_ = true;
    ASSERT_TRUE(apply_window_mode(window, false, r1024, canvas::Size{1440, 900}));
    EXPECT_EQ(window.calls, (Calls{"windowed", "size 1200x900", "center", "resizable", "size 960x720", "center",
                                   "logical 1024x768"}));
    EXPECT_FALSE(window.fullscreen_);

    window.calls.clear();
    ASSERT_TRUE(apply_window_mode(window, true, r1024, canvas::Size{1440, 900}));
    EXPECT_EQ(window.calls, (Calls{"fullscreen"}));

    // The scripted refusal also covers leaving full screen, which is what is asked for here; its
    // text must come back unchanged.
    window.fail_fullscreen = "mode refused";
    auto failed = apply_window_mode(window, false, r1024, canvas::Size{1440, 900});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "mode refused");
}

// A windowed 640x480 Display on a 1024x768 display. The order of members matters: `display` is
// given references to the window and streams and a callback that uses `invalidated`, so they must
// be declared, and thus constructed, before it.
struct DisplayFixture {
    ScriptedWindow window{{640, 480}, 1};
    std::ostringstream out;
    std::ostringstream err;
    int invalidated = 0;
    Display display{window, canvas::Size{1024, 768}, r640, false, [this] { ++invalidated; }, out, err};
};

// The returned bool is the mode now in force, true for full screen, not whether the call
// succeeded. A real change runs the callback once and clears the picture; the report line is
// written either way.
TEST(Display, WindowModeTransitionsReportAndRebuildOnlyOnChange) {
    DisplayFixture f;
    // The size the scripted window reports once it is full screen, seen below as window=1024x768.
    f.window.screen_ = {1024, 768};
    EXPECT_TRUE(f.display.perform_window_mode_transition(true));
    EXPECT_EQ(f.invalidated, 1);
    EXPECT_EQ(f.window.recording.log(), (Calls{"color 0xFF080C18", "clear"}));
    EXPECT_EQ(f.out.str(),
              "window_mode_requested=fullscreen window_mode_actual=fullscreen window=1024x768 "
              "renderer_output=1024x768\n");

    // Asking for the mode in force changes nothing but still reports.
    f.out.str("");
    f.window.recording.clear_log();
    EXPECT_TRUE(f.display.perform_window_mode_transition(true));
    EXPECT_EQ(f.invalidated, 1);
    EXPECT_TRUE(f.window.recording.log().empty());
    EXPECT_EQ(f.out.str(),
              "window_mode_requested=fullscreen window_mode_actual=fullscreen window=1024x768 "
              "renderer_output=1024x768\n");

    f.out.str("");
    // False here means windowed, the mode that was asked for; the empty error stream at the end
    // shows that nothing failed.
    EXPECT_FALSE(f.display.perform_window_mode_transition(false));
    EXPECT_EQ(f.invalidated, 2);
    EXPECT_EQ(f.out.str(),
              "window_mode_requested=windowed window_mode_actual=windowed window=640x480 renderer_output=640x480\n");
    EXPECT_EQ(f.err.str(), "");
}

// Both the mode change and the output size query fail. The window stays windowed, so false is
// returned, the callback does not run, and the report line still appears with the reason in place
// of the output size.
TEST(Display, AFailedWindowModeChangeIsReportedAndTheRunGoesOn) {
    DisplayFixture f;
    f.window.fail_fullscreen = "no full-screen here";
    f.window.fail_output_size = "renderer gone";
    EXPECT_FALSE(f.display.perform_window_mode_transition(true));
    EXPECT_EQ(f.invalidated, 0);
    EXPECT_EQ(f.err.str(), "window_mode_apply_failed requested=fullscreen error=no full-screen here\n");
    EXPECT_EQ(f.out.str(),
              "window_mode_requested=fullscreen window_mode_actual=windowed window=640x480 "
              "renderer_output=unavailable:renderer gone\n");
}

// The window library's failure texts stay on their line and act on no
// terminal, on standard error and in the window mode line alike.
TEST(Display, FailureTextsHaveTheirControlsEscaped) {
    DisplayFixture f;
    f.window.fail_fullscreen = "no\nforged=1 \x1b[2J";
    // The literal is split because a hex escape takes in all the hex digits after it and would
    // swallow the "1". The two bytes are U+009B in UTF-8, a control character that can begin a
    // terminal sequence just as ESC [ does.
    f.window.fail_output_size = "gone\xC2\x9B" "1m";
    // Refuses every size, so both the new target and the restore fail and each puts the text in
    // its own line. The three bytes after the carriage return are U+202E, which reverses the
    // direction of displayed text.
    f.window.fail_logical_size = [](canvas::Size) -> std::optional<std::string> { return "refused\r\xE2\x80\xAE"; };
    f.display.perform_window_mode_transition(true);
    f.display.change_render_target(r1024, r640);
    EXPECT_EQ(f.err.str(),
              "window_mode_apply_failed requested=fullscreen error=no\\x0aforged=1 \\x1b[2J\n"
              "render_target_apply_failed target=1024x768 error=refused\\x0d\\u202e; restoring 640x480\n"
              "render_target_restore_failed target=640x480 error=refused\\x0d\\u202e\n");
    EXPECT_EQ(f.out.str(),
              "window_mode_requested=fullscreen window_mode_actual=windowed window=640x480 "
              "renderer_output=unavailable:gone\\u009b1m\n");
}

// The order is the requested target, then the caller's fallback, then 640x480. A refused fallback
// gets no line of its own: with 1280 and 1024 refused, only the 1280x960 failure is written before
// 640x480 succeeds.
TEST(Display, RenderTargetChangesFallBackStepByStep) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> failing_widths;
        // `want_in_use` is what the call returns and `want_active` what the Display reports
        // afterwards. They differ when nothing works: r640 is returned while the active target
        // stays r1920, the one the Display was constructed with.
        RenderTarget want_in_use;
        RenderTarget want_active;
        std::string want_err;
    };
    const Case cases[] = {
        {"success", {}, r1280, r1280, ""},
        {"back to the fallback", {1280}, r1024, r1024,
         "render_target_apply_failed target=1280x960 error=refused 1280; restoring 1024x768\n"},
        {"then to 640x480", {1280, 1024}, r640, r640,
         "render_target_apply_failed target=1280x960 error=refused 1280; restoring 1024x768\n"},
        {"nothing works", {1280, 1024, 640}, r640, r1920,
         "render_target_apply_failed target=1280x960 error=refused 1280; restoring 1024x768\n"
         "render_target_restore_failed target=640x480 error=refused 640\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedWindow window({640, 480}, 1);
        std::vector<std::uint32_t> failing = c.failing_widths;
        window.fail_logical_size = [failing](canvas::Size s) -> std::optional<std::string> {
            for (auto w : failing)
                if (s.width == w) return "refused " + std::to_string(w);
            return std::nullopt;
        };
        std::ostringstream out, err;
        int invalidated = 0;
        Display display(window, canvas::Size{1024, 768}, r1920, false, [&] { ++invalidated; }, out, err);
        EXPECT_EQ(display.change_render_target(r1280, r1024), c.want_in_use);
        EXPECT_EQ(display.active_target(), c.want_active);
        EXPECT_EQ(err.str(), c.want_err);
        // One callback and one clear per change, whatever the number of attempts and even when all
        // of them failed.
        EXPECT_EQ(invalidated, 1);
        EXPECT_EQ(window.recording.log(), (Calls{"color 0xFF080C18", "clear"}));
        EXPECT_EQ(out.str(), "");  // windowed: no window-mode line
    }
}

// In full screen just the logical size is set, with no resize or centering. The size returned is
// still the windowed one for a 1440x900 display, 1200x900.
TEST(Display, RenderTargetChangeWhileFullScreenKeepsTheWindowSize) {
    ScriptedWindow window({640, 480}, 2);
    window.fullscreen_ = true;
    std::ostringstream out, err;
    // The callback is null, so the target change below must get by without one.
    Display display(window, canvas::Size{1440, 900}, r640, true, nullptr, out, err);
    auto reconfigured = reconfigure_canvas_for_target(window, r1920, canvas::Size{1440, 900});
    ASSERT_TRUE(reconfigured);
    EXPECT_EQ(size_text(*reconfigured), "1200x900");
    EXPECT_EQ(window.calls, (Calls{"logical 1920x1440"}));

    window.calls.clear();
    EXPECT_EQ(display.change_render_target(r1024, r640), r1024);
    EXPECT_EQ(window.calls, (Calls{"logical 1024x768"}));
    // Unlike a windowed change, a full-screen one also writes the window mode line. The output is
    // the window's points times its scale of 2.
    EXPECT_EQ(out.str(),
              "window_mode_requested=fullscreen window_mode_actual=fullscreen window=1440x900 "
              "renderer_output=2880x1800\n");
}

// Turning vsync off adds a frame pacing line. An output size that cannot be read is printed as
// 0x0, and the lines after it still follow.
TEST(RendererSelection, ReportLines) {
    ScriptedWindow window({640, 480}, 2);
    window.logical_ = {1024, 768};
    std::ostringstream on, off;
    print_renderer_selection(on, window, config::RenderBackend::automatic, true);
    EXPECT_EQ(on.str(),
              "renderer_backend_requested=auto\n"
              "renderer_backend_selected=software-sdl\n"
              "renderer_vsync=on\n"
              "renderer_logical_size=1024x768\n"
              "renderer_output_size=1280x960\n"
              "renderer_internal_scale=1x\n"
              "renderer_sdl_driver=scripted accelerated=true flags=0xa max_texture=8192x8192\n");
    window.fail_output_size = "gone";
    print_renderer_selection(off, window, config::RenderBackend::software, false);
    EXPECT_EQ(off.str(),
              "renderer_backend_requested=software\n"
              "renderer_backend_selected=software-sdl\n"
              "renderer_vsync=off\n"
              "renderer_frame_pacing=internal target_fps=60\n"
              "renderer_logical_size=1024x768\n"
              "renderer_output_size=0x0\n"
              "renderer_internal_scale=1x\n"
              "renderer_sdl_driver=scripted accelerated=true flags=0xa max_texture=8192x8192\n");
}

// The variable can only turn an `off` setting into `overlay`: a configured `log` stays `log`, and
// "True" does not count as on.
TEST(RenderTimingMode, PerfOverlaySwitchesOnlyAnOffSetting) {
    using config::RenderTiming;
    // Null stands for the variable being unset, as opposed to set to some text.
    auto with = [](const char* value) {
        if (!value) return Environment::from_map({});
        return Environment::from_map({{"ZORV_PERF_OVERLAY", value}});
    };
    EXPECT_EQ(render_timing_mode(RenderTiming::off, with(nullptr)), RenderTiming::off);
    EXPECT_EQ(render_timing_mode(RenderTiming::off, with("1")), RenderTiming::overlay);
    EXPECT_EQ(render_timing_mode(RenderTiming::off, with("True")), RenderTiming::off);
    EXPECT_EQ(render_timing_mode(RenderTiming::log, with("1")), RenderTiming::log);
    EXPECT_EQ(render_timing_mode(RenderTiming::overlay, with(nullptr)), RenderTiming::overlay);
}

}  // namespace
}  // namespace zorv_client
