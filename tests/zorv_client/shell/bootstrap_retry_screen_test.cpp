/*
 * Checks the screen shown when the client bootstrap fails, in its three stages: a window event is
 * mapped to quit, retry or nothing, a failure reason is turned into text lines, and those lines
 * are drawn on a canvas. The drawing tests use a recording canvas, so they compare logged calls
 * and coordinates instead of pixels. Lines must be built before drawing, and a canvas error has to
 * come back out of the draw call.
 */
#include "zorv_client/shell/bootstrap_retry_screen.hpp"

#include <gtest/gtest.h>

#include "tools/recording_canvas/recording_canvas.hpp"

namespace zorv_client {
namespace {

using recording_canvas::RecordingCanvas;
namespace p = platform;

TEST(RetryScreen, KeysAndCloseDecide) {
    struct Case {
        const char* name;
        p::WindowEvent event;
        // An empty optional means the event is ignored and the screen stays up.
        std::optional<RetryScreenChoice> want;
    };
    // Close requests count when they arrive as QuitRequested, not as a WindowChange. Key repeats
    // and shift do not stop a retry, while key releases and typed text are ignored, so one key
    // press cannot decide twice through its follow-up events.
    const Case cases[] = {
        {"close", p::QuitRequested{}, RetryScreenChoice::quit},
        {"escape", p::KeyDown{p::keys::escape, 0, false}, RetryScreenChoice::quit},
        {"return", p::KeyDown{p::keys::return_key, 0, false}, RetryScreenChoice::retry},
        {"r", p::KeyDown{'r', 0, false}, RetryScreenChoice::retry},
        {"shift r", p::KeyDown{'r', p::key_mods::left_shift, false}, RetryScreenChoice::retry},
        {"held return repeats", p::KeyDown{p::keys::return_key, 0, true}, RetryScreenChoice::retry},
        {"keypad enter", p::KeyDown{p::keys::scancode_mask | 88, 0, false}, std::nullopt},
        {"other key", p::KeyDown{'q', 0, false}, std::nullopt},
        {"no key code", p::KeyDown{std::nullopt, 0, false}, std::nullopt},
        {"escape released", p::KeyUp{p::keys::escape, 0}, std::nullopt},
        {"typed r", p::TextInput{"r"}, std::nullopt},
        {"window closed button", p::WindowChange{1, p::WindowChangeKind::CloseRequested, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(retry_screen_choice(c.event), c.want);
    }
}

TEST(RetryScreen, LinesEndWithTheReason) {
    // The reason keeps its own letter case here; the capitals seen in the drawing tests are
    // applied when the text is drawn.
    auto lines = server_unavailable_lines("client bootstrap fetch failed: timeout");
    EXPECT_EQ(lines[0], "SKARNVEIL");
    EXPECT_EQ(lines[3], "R           RETRY BOOTSTRAP");
    EXPECT_EQ(lines[4], "ESC         QUIT");
    EXPECT_EQ(lines[7], "client bootstrap fetch failed: timeout");
}

TEST(RetryScreen, DrawsThePanelAndLinesFor640x480) {
    RecordingCanvas canvas({640, 480});
    auto lines = server_unavailable_lines("client bootstrap fetch failed: connection refused");
    ASSERT_TRUE(draw_retry_screen(canvas, layout::LayoutContext{0}, lines));
    // Text starts 12 pixels inside the panel, at x 22, and the eight lines step by 44 from y 66 to
    // 374. Order matters in this log, since each colour applies to the call after it.
    EXPECT_EQ(canvas.log(), (std::vector<std::string>{
                                "color 0xFF080C12",
                                "clear",
                                "color 0xD10D1418",
                                "fill 10,48,620,384",
                                "color 0xFF2A3942",
                                "rect 10,48,620,384",
                                "text 22,66 s4 0xFFDFC36F \"SKARNVEIL\"",
                                "text 22,110 s2 0xFF57A6D8 \"SERVER UNAVAILABLE\"",
                                "text 22,154 s2 0xFFDCD4C8 \"MAP SPAWN GAMEPLAY LOCKED\"",
                                "text 22,198 s2 0xFFDCD4C8 \"R           RETRY BOOTSTRAP\"",
                                "text 22,242 s2 0xFFDCD4C8 \"ESC         QUIT\"",
                                "text 22,286 s2 0xFFDCD4C8 \"SERVER MAY BE OFFLINE\"",
                                "text 22,330 s2 0xFFDCD4C8 \"OR IN MAINTENANCE\"",
                                // 596 pixels at 12 per character (the last column blank): 49 fit.
                                "text 22,374 s2 0xFF877D6B \"CLIENT BOOTSTRAP FETCH FAILED: CONNECTION REFUSED\"",
                            }));
}

TEST(RetryScreen, LongReasonsAreCutAndLargeTargetsScaleUp) {
    // Three times the 640x480 layout: the panel 10,48,620,384 becomes 30,144,1860,1152, the line
    // step 44 becomes 132, and text scales 4 and 2 become 12 and 6.
    RecordingCanvas canvas({1920, 1440});
    std::string reason(400, 'x');
    auto lines = server_unavailable_lines(reason);
    ASSERT_TRUE(draw_retry_screen(canvas, layout::LayoutContext{3}, lines));
    const auto& texts = canvas.texts();
    // Fatal on a mismatch, because texts[7] is indexed below.
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_EQ(canvas.lines_starting("fill "), (std::vector<std::string>{"fill 30,144,1860,1152"}));
    EXPECT_EQ(texts[0].scale, 12);
    EXPECT_EQ(texts[0].x, 66);
    EXPECT_EQ(texts[0].y, 198);
    EXPECT_EQ(texts[7].y, 198 + 7 * 132);
    EXPECT_EQ(texts[7].scale, 6);
    // Text width 1788 at 36 pixels a character (the last column blank): 49.
    EXPECT_EQ(texts[7].text, std::string(49, 'X'));
}

TEST(RetryScreen, AFailedDrawEndsTheFrameWithItsError) {
    RecordingCanvas canvas({640, 480});
    // Colour changes are not counted as calls, so index 1 is the panel fill.
    canvas.fail_call(1, "fill refused");  // call 0 is the clear
    auto lines = server_unavailable_lines("x");
    auto drawn = draw_retry_screen(canvas, layout::LayoutContext{0}, lines);
    ASSERT_FALSE(drawn);
    EXPECT_EQ(drawn.error(), "fill refused");
    // Drawing stops at the first failure, so no text follows the refused fill.
    EXPECT_TRUE(canvas.texts().empty());
}

}  // namespace
}  // namespace zorv_client
