// The browser sign-in wait: its countdown and deadline, the overlay's
// blocks and its drawing as the recording canvas logs it.
#include "zorv_client/gates/browser_wait.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "tools/recording_canvas/recording_canvas.hpp"

namespace zorv_client::gates {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Wall = std::chrono::system_clock::time_point;

// Pins down what the sign-in wait shows and when it runs out, using fixed instants instead of the
// real clock. The countdown tests hand an attempt and a moment to the countdown code and check the
// label, the bar and the expiry. The overlay tests first compare the block list built from those
// values, then draw it on a recording canvas and read the log by position. Because the log is
// indexed, the order of drawing calls is part of what is tested: veil, panel fill, panel outline,
// then the texts.
const Wall created = Wall{} + seconds(1'800'000'000);

// Builds an attempt whose lifetime starts at `created`, so a test moves through the countdown by
// passing `created` plus an offset. The default of 600 seconds is what the "10:00" labels and the
// fractions below are computed from.
BrowserWait wait_of(seconds lifetime = seconds(600)) {
    BrowserWait wait;
    wait.attempt.state = "state-1";
    wait.attempt.created_at = created;
    wait.attempt.expires_at = created + lifetime;
    wait.url = "https://www.skarnveil.test/account/login/?state=state-1";
    return wait;
}

// Sends a fraction through the real block builder to see how it is rounded and clamped. Index 2
// holds the bar only in the countdown form, so both optional arguments stay empty; std::get throws
// if another kind of block stands there.
std::uint16_t thousandths_of(float fraction) {
    auto blocks = gate_ui::browser_wait_blocks("x", fraction, std::nullopt, std::nullopt);
    return std::get<gate_ui::Progress>(blocks[2]).thousandths;
}

TEST(BrowserWaitCountdown, LabelAndBarFollowTheClock) {
    struct Case {
        milliseconds elapsed;
        std::string_view label;
        std::uint16_t thousandths;
    };
    // Time left is cut down to whole seconds before anything else is derived from it, so one
    // millisecond in, 599.999 s becomes 599: "9:59" and 599/600 = 0.9983, or 998. Thousandths are
    // cut too, not rounded: 1/600 is 1.67 thousandths and shows as 1. Past the deadline both
    // values stop at zero. With the clock set back, the label may exceed the lifetime while the
    // bar stays full.
    const Case cases[] = {
        {milliseconds(0), "10:00 LEFT", 1000},
        {milliseconds(1), "9:59 LEFT", 998},
        {milliseconds(999), "9:59 LEFT", 998},
        {seconds(55), "9:05 LEFT", 908},
        {seconds(540), "1:00 LEFT", 100},
        {seconds(599), "0:01 LEFT", 1},
        {seconds(600), "0:00 LEFT", 0},
        {seconds(900), "0:00 LEFT", 0},
        // A clock set back before the attempt.
        {-seconds(30), "10:30 LEFT", 1000},
    };
    const BrowserWait wait = wait_of();
    for (const Case& c : cases) {
        auto countdown = browser_wait_countdown(wait, created + c.elapsed);
        EXPECT_EQ(countdown.label, c.label) << c.elapsed.count();
        EXPECT_EQ(thousandths_of(countdown.fraction), c.thousandths) << c.elapsed.count();
    }
}

TEST(BrowserWaitCountdown, AnAttemptWithoutLifetimeShowsAnEmptyBar) {
    // The fraction divides by the lifetime, so zero needs its own answer. The exact comparison
    // also rejects a NaN from 0/0.
    EXPECT_EQ(browser_wait_countdown(wait_of(seconds(0)), created).fraction, 0.0F);
}

TEST(BrowserWaitCountdown, ExpiresWithLessThanOneWholeSecondLeft) {
    const BrowserWait wait = wait_of();
    EXPECT_FALSE(browser_wait_expired(wait, created));
    EXPECT_FALSE(browser_wait_expired(wait, created + seconds(599)));
    // Here 0.999 s is left, which counts as zero whole seconds. Expiry therefore comes at the same
    // moment the label reaches "0:00", not up to a second later.
    EXPECT_TRUE(browser_wait_expired(wait, created + seconds(599) + milliseconds(1)));
    EXPECT_TRUE(browser_wait_expired(wait, created + seconds(700)));
}

TEST(BrowserWaitOverlay, BlocksOfTheCountdownAndRetryForms) {
    using namespace gate_ui;
    const std::vector<GateBlock> counting = {
        Caption{"WAITING FOR YOUR BROWSER"},
        Body{"Finish signing in on the tab we opened, then come back here. This window will pick it up "
             "automatically."},
        Progress{998, "9:59 LEFT"},
        Secondary{false, "COPY LINK (C)"},
        Dim{"ESC  CANCEL AND SIGN IN HERE"},
    };
    EXPECT_EQ(browser_wait_blocks("9:59 LEFT", 0.9983F, std::nullopt, std::nullopt), counting);

    auto with_notice = browser_wait_blocks("9:59 LEFT", 0.9983F, std::nullopt, std::string("Link copied."));
    ASSERT_EQ(with_notice.size(), 6U);
    // The notice goes between the bar and the copy button, which shifts the later blocks by one
    // and leaves the bar at index 2.
    EXPECT_EQ(with_notice[3], GateBlock(Note{"Link copied."}));

    const std::vector<GateBlock> retry = {
        Caption{"WAITING FOR YOUR BROWSER"},
        FieldError{"failed to open it"},
        Secondary{false, "ENTER  TRY AGAIN"},
        Dim{"ESC  SIGN IN HERE"},
    };
    // An open error replaces the whole countdown form: the label, the fraction and the notice
    // passed here leave no trace in the result.
    EXPECT_EQ(browser_wait_blocks("9:59 LEFT", 0.5F, std::string("failed to open it"), std::string("ignored")), retry);

    // Out-of-range fractions are clamped.
    EXPECT_EQ(thousandths_of(1.5F), 1000);
    EXPECT_EQ(thousandths_of(-0.5F), 0);
}

// The panel rectangle (the first "rect" line) as x, y, w, h.
std::array<int, 4> panel_of(const recording_canvas::RecordingCanvas& canvas) {
    auto rects = canvas.lines_starting("rect ");
    EXPECT_FALSE(rects.empty());
    std::array<int, 4> r{};
    char comma = 0;
    // EXPECT_FALSE does not stop the function, so the empty case is guarded again here and yields
    // four zeros. Otherwise the five characters of "rect " are skipped and the numbers are read
    // with their commas.
    std::istringstream in(rects.empty() ? "" : rects[0].substr(5));
    in >> r[0] >> comma >> r[1] >> comma >> r[2] >> comma >> r[3];
    return r;
}

TEST(BrowserWaitOverlay, VeilsTheScreenAndCentresThePanel) {
    struct Case {
        std::uint8_t target;
        canvas::Size size;
        int panel_width;
    };
    // Panel widths grow with the render target: 364 * 1.6 = 582.4 is cut to 582 at 1024 wide, and
    // 364 * 3 = 1092 at 1920. Centring uses integer division, so the first panel starts at (640 -
    // 364) / 2 = 138.
    const Case cases[] = {{0, {640, 480}, 364}, {1, {1024, 768}, 582}, {2, {1280, 960}, 728}, {3, {1920, 1440}, 1092}};
    for (const Case& c : cases) {
        recording_canvas::RecordingCanvas canvas(c.size);
        auto drawn = gate_ui::draw_browser_wait_overlay(canvas, layout::LayoutContext{c.target}, "9:59 LEFT", 0.998F,
                                                       std::nullopt, std::nullopt);
        ASSERT_TRUE(drawn) << drawn.error();
        const auto& log = canvas.log();
        ASSERT_GE(log.size(), 5U);
        // Colours are logged alpha first, so 0xC8 makes the veil translucent, and it has to come
        // before the panel to lie beneath it.
        EXPECT_EQ(log[0], "color 0xC8080B0F");
        EXPECT_EQ(log[1], "fill 0,0," + std::to_string(c.size.width) + "," + std::to_string(c.size.height));
        auto panel = panel_of(canvas);
        EXPECT_EQ(panel[2], c.panel_width);
        EXPECT_EQ(panel[0], (static_cast<int>(c.size.width) - c.panel_width) / 2);
        EXPECT_EQ(panel[1], (static_cast<int>(c.size.height) - panel[3]) / 2);
        EXPECT_EQ(log[2], "color 0xFF0B0F14");
        EXPECT_EQ(log[4], "color 0xFF2E4354");
        EXPECT_FALSE(canvas.lines_starting("text").empty());
    }
}

TEST(BrowserWaitOverlay, AnOpenErrorOutlinesThePanelRedAndShowsTheRetryForm) {
    recording_canvas::RecordingCanvas canvas;
    auto drawn = gate_ui::draw_browser_wait_overlay(canvas, layout::LayoutContext{0}, "9:59 LEFT", 0.998F,
                                                   std::string("failed to open it"), std::nullopt);
    ASSERT_TRUE(drawn);
    // Entry 4 is the outline colour, the same position that holds 0xFF2E4354 when there is no
    // error.
    EXPECT_EQ(canvas.log()[4], "color 0xFFE86F5C");
    const std::string log = canvas.log_text();
    EXPECT_NE(log.find("\"ENTER  TRY AGAIN\""), std::string::npos) << log;
    EXPECT_EQ(log.find("COPY LINK"), std::string::npos);
}

TEST(BrowserWaitOverlay, ADrawingFailureIsReturned) {
    recording_canvas::RecordingCanvas canvas;
    // Calls are counted from zero, so the overlay's first counted call fails and its message must
    // come back unchanged.
    canvas.fail_call(0, "renderer lost");
    auto drawn = gate_ui::draw_browser_wait_overlay(canvas, layout::LayoutContext{0}, "9:59 LEFT", 0.998F, std::nullopt,
                                                   std::nullopt);
    ASSERT_FALSE(drawn);
    EXPECT_EQ(drawn.error(), "renderer lost");
}

}  // namespace
}  // namespace zorv_client::gates
