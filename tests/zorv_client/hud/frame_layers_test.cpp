// The readouts and key strips, the prompt, the legend and the two
// diagnostic boxes.
#include <gtest/gtest.h>

#include "support/guarded_text.hpp"
#include "tools/recording_canvas/recording_canvas.hpp"
#include "zorv_client/hud/flight_readouts.hpp"
#include "zorv_client/hud/legend.hpp"
#include "zorv_client/hud/status_boxes.hpp"

namespace zorv_client::hud {
namespace {

using recording_canvas::RecordingCanvas;

// Target indexes run from 0 (640x480) to 3 (1920x1440); the index is not checked here.
canvas::Size size_of(std::uint8_t target) {
    return recording_canvas::target_sizes[target];
}

TEST(Readouts, ValuesFromTheAircraft) {
    struct Case {
        std::int32_t yaw = 0, pitch = 0, roll = 0;
        std::int32_t vx = 0, vy = 0, vz = 0;
        std::int32_t agl = 0;
        Readouts expected;
    };
    // Angles are in thousandths of a degree, speeds in mm/s, heights in mm. Heading is 90 minus
    // yaw, wrapped before rounding: yaw 90.4 gives -0.4, then 359.6, shown as "360". Speed
    // includes the vertical part, so 2500 straight up reads "3". Halves round away from zero
    // (pitch -0.5 is "-01"), and a small sink rate keeps its sign as "-0". The switch to
    // kilometres looks at the unrounded height: 999'600 stays "1000M".
    const Case cases[] = {
        {90'000, 0, 0, 0, 0, 0, 0, {"000", "0", "+00", "+00", "+0", "0M"}},
        {-90'000, 5'000, -12'000, 3000, 4000, 0, 1'000'000, {"180", "5", "+05", "-12", "+0", "1.0KM"}},
        {90'400, -500, 123'456, 1500, 0, -400, 999'600, {"360", "2", "-01", "+123", "-0", "1000M"}},
        {0, 499, 0, 0, 0, 2500, -20, {"090", "3", "+00", "+00", "+3", "0M"}},
        {450'000, 0, 0, 0, 0, -2'600, 250'000, {"000", "3", "+00", "+00", "-3", "250M"}},
    };
    for (const auto& c : cases) {
        zorv_protocol::AircraftSnapshot a;
        // The snapshot takes pitch, roll, yaw, while the case rows start with yaw.
        a.attitude = {c.pitch, c.roll, c.yaw};
        a.linear_velocity = {c.vx, c.vy, c.vz};
        a.height_above_ground_mm = c.agl;
        Readouts r = readouts_for(&a);
        EXPECT_EQ(r.heading, c.expected.heading) << c.yaw;
        EXPECT_EQ(r.speed, c.expected.speed) << c.vx << "," << c.vy << "," << c.vz;
        EXPECT_EQ(r.pitch, c.expected.pitch) << c.pitch;
        EXPECT_EQ(r.roll, c.expected.roll) << c.roll;
        EXPECT_EQ(r.vertical_speed, c.expected.vertical_speed) << c.vz;
        EXPECT_EQ(r.height, c.expected.height) << c.agl;
    }
    Readouts none = readouts_for(nullptr);
    EXPECT_EQ(none.heading, "---");
    EXPECT_EQ(none.speed, "--");
    EXPECT_EQ(none.pitch, "---");
    EXPECT_EQ(none.roll, "---");
    EXPECT_EQ(none.vertical_speed, "--");
    // Without an aircraft the height still reads as a number, not as dashes.
    EXPECT_EQ(none.height, "0M");
}

TEST(Readouts, StripAt640) {
    RecordingCanvas canvas;
    // Each text starts 12 pixels after the end of the one before. "HDG" is 3 x 12 - 2 = 34 wide,
    // so its value starts at 8 + 34 + 12 = 54; "--" is 22 wide, so "PIT" follows at 146 + 22 + 12
    // = 180. A longer value therefore pushes everything to its right along.
    ASSERT_TRUE(draw_readouts_strip(canvas, LayoutContext{0}, readouts_for(nullptr)));
    EXPECT_EQ(canvas.log_text(),
              "color 0xD10D1418\nfill 0,0,516,16\ncolor 0xFF2A3942\nline 0,15 515,15\n"
              "text 8,3 s2 0xFF6B7D87 \"HDG\"\ntext 54,3 s2 0xFF6FC3DF \"---\"\n"
              "text 100,3 s2 0xFF6B7D87 \"SPD\"\ntext 146,3 s2 0xFF6FC3DF \"--\"\n"
              "text 180,3 s2 0xFF6B7D87 \"PIT\"\ntext 226,3 s2 0xFFC8D4DC \"---\"\n"
              "text 272,3 s2 0xFF6B7D87 \"ROL\"\ntext 318,3 s2 0xFFC8D4DC \"---\"\n"
              "text 364,3 s2 0xFF6B7D87 \"VSI\"\ntext 410,3 s2 0xFFC8D4DC \"--\"\n"
              "text 444,3 s2 0xFF6B7D87 \"AGL\"\ntext 490,3 s2 0xFF8EC07C \"0M\"\n");
}

TEST(Readouts, StripsAtEveryTarget) {
    struct Case {
        std::uint8_t target;
        const char* top_fill;
        const char* top_line;
        const char* first_label;
        const char* key_fill;
        const char* key_line;
        const char* key_text;
    };
    // The first label stays at 8,3 on every target and only its scale grows. The readouts have
    // their line on the bottom row of the fill, the key strip on the top row.
    const Case cases[] = {
        {0, "fill 0,0,516,16", "line 0,15 515,15", "text 8,3 s2 0xFF6B7D87 \"HDG\"", "fill 0,466,516,14",
         "line 0,466 515,466", "text 8,469 s1"},
        // The key text (922 wide) is wider than the strip (826) and starts at 0.
        {1, "fill 0,0,826,26", "line 0,25 825,25", "text 8,3 s3 0xFF6B7D87 \"HDG\"", "fill 0,746,826,22",
         "line 0,746 825,746", "text 0,750 s2"},
        {2, "fill 0,0,1032,32", "line 0,31 1031,31", "text 8,3 s4 0xFF6B7D87 \"HDG\"", "fill 0,932,1032,28",
         "line 0,932 1031,932", "text 16,939 s2"},
        {3, "fill 0,0,1548,48", "line 0,47 1547,47", "text 8,3 s6 0xFF6B7D87 \"HDG\"", "fill 0,1398,1548,42",
         "line 0,1398 1547,1398", "text 24,1408 s3"},
    };
    for (const auto& c : cases) {
        RecordingCanvas canvas(size_of(c.target));
        const LayoutContext layout{c.target};
        ASSERT_TRUE(draw_readouts_strip(canvas, layout, readouts_for(nullptr)));
        ASSERT_TRUE(draw_key_strip(canvas, layout));
        const auto& log = canvas.log();
        // The readouts take 16 log entries: colour, fill, colour, line and six label and value
        // pairs. The key strip therefore starts at 16, with its fill at 17, line at 19 and text at
        // 20. An extra draw call in the readouts shifts all of these.
        EXPECT_EQ(log[1], c.top_fill);
        EXPECT_EQ(log[3], c.top_line);
        EXPECT_EQ(log[4], c.first_label);
        EXPECT_EQ(log[17], c.key_fill);
        EXPECT_EQ(log[19], c.key_line);
        EXPECT_EQ(log[20], std::string(c.key_text) + " 0xFF6B7D87 \"" + std::string(key_strip_text) + "\"");
    }
}

TEST(Prompt, RespawnPromptIsLargeAdditiveAndCentred) {
    RecordingCanvas canvas;
    // Sets a known mode first, so the last logged line shows the prompt putting back what it
    // found; clearing the log then drops this setup call.
    canvas.set_blend_mode(canvas::BlendMode::blend);
    canvas.clear_log();
    ASSERT_TRUE(draw_prompt(canvas, LayoutContext{0}, Prompt::respawn));
    // Two faint copies one pixel to the left and right make a glow under the bright text, which
    // goes last. 18 characters at scale 4 are 428 wide: (640 - 428) / 2 = 106.
    EXPECT_EQ(canvas.log_text(),
              "blend add\n"
              "text 105,132 s4 0x28FF7E20 \"PRESS R TO RESPAWN\"\n"
              "text 107,132 s4 0x28FF7E20 \"PRESS R TO RESPAWN\"\n"
              "text 106,132 s4 0xD8FFB848 \"PRESS R TO RESPAWN\"\n"
              "blend blend\n");
    // Empties the small canvas for the Prompt::none check at the end, which expects not even a
    // blend change.
    canvas.clear_log();
    // 20 characters at scale 12: 1428 wide, centred in 1920; y = 480 - 84.
    RecordingCanvas large(size_of(3));
    ASSERT_TRUE(draw_prompt(large, LayoutContext{3}, Prompt::ignition));
    EXPECT_EQ(large.log()[3], "text 246,396 s12 0xD8FFB848 \"PRESS I FOR IGNITION\"");
    ASSERT_TRUE(draw_prompt(canvas, LayoutContext{0}, Prompt::none));
    EXPECT_TRUE(canvas.log().empty());
}

TEST(Legend, BoxFitsTheWiderOfTitleAndHint) {
    struct Case {
        std::uint8_t target;
        const char* title;
        const char* hint;
        const char* box;
    };
    // In the first row the hint is wider: 37 characters at scale 1 are 221, plus 6 on each side
    // makes 233, while the title takes only 178. In the second row both texts are short and the
    // box stops shrinking at 212.
    const Case cases[] = {
        {0, "3D BUNDLE WORLD", "TAB MAP  V CAM  J/L/K/U HOME/END LOOK", "10,10,233,34"},
        {0, "3D", "X", "10,10,212,34"},
        {1, "3D BUNDLE WORLD", "TAB MAP  V CAM  J/L/K/U HOME/END LOOK", "16,16,462,54"},
        {2, "3D AUTH WORLD", "TAB MAP  V CAM  J/L/K/U HOME/END LOOK", "20,20,466,68"},
        {3, "3D FALLBACK", "TAB MAP  V CAM  J/L/K/U HOME/END LOOK", "30,30,699,102"},
    };
    for (const auto& c : cases) {
        RecordingCanvas canvas(size_of(c.target));
        ASSERT_TRUE(draw_world_legend(canvas, LayoutContext{c.target}, c.title, c.hint));
        // Entries 1 and 3 are the fill and its outline, which share one rectangle.
        EXPECT_EQ(canvas.log()[1], std::string("fill ") + c.box);
        EXPECT_EQ(canvas.log()[3], std::string("rect ") + c.box);
    }
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_world_legend(canvas, LayoutContext{0}, "3D BUNDLE WORLD", world_legend_hint));
    EXPECT_EQ(canvas.log_text(),
              "color 0xDC080C18\nfill 10,10,233,34\ncolor 0xB4405C80\nrect 10,10,233,34\n"
              "text 16,16 s2 0xFFC4D8F0 \"3D BUNDLE WORLD\"\n"
              "text 16,28 s1 0xFF7492BA \"TAB MAP  V CAM  J/L/K/U HOME/END LOOK\"\n");
}

TEST(StatusBoxes, ReplayLine) {
    // With no focus the line says "none", and a warning count of 0 is left out altogether.
    ReplayStatus status{"demo", true, 5, 1, 9, "1x", std::nullopt, false, 0};
    EXPECT_EQ(replay_status_line(status), "REPLAY PLAY demo tick 5/1-9 speed=1x focus=none");
    status.playing = false;
    status.focus_callsign = "ace";
    status.degraded = true;
    status.warnings = 3;
    // The largest 32-bit tick, which would print as -1 if it were handled as signed.
    status.current_tick = 4'294'967'295u;
    EXPECT_EQ(replay_status_line(status),
              "REPLAY PAUSE demo tick 4294967295/1-9 speed=1x focus=ace DEGRADED warnings=3");
    status.degraded = false;
    EXPECT_EQ(replay_status_line(status), "REPLAY PAUSE demo tick 4294967295/1-9 speed=1x focus=ace warnings=3");
}

TEST(StatusBoxes, BoxesSitTopLeftAtFixedPixels) {
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_performance_box(canvas, LayoutContext{0}, "fps 60"));
    ASSERT_TRUE(draw_replay_status_box(canvas, LayoutContext{0},
                                       ReplayStatus{"d", true, 1, 0, 2, "2x", std::nullopt, true, 3}));
    const std::string replay = "REPLAY PLAY D TICK 1/0-2 SPEED=2X FOCUS=NONE DEGRADED WARNINGS=3";
    // Each character takes 6 pixels at scale 1, less the gap after the last one, plus 3 of padding
    // on both sides.
    const int replay_w = static_cast<int>(replay.size()) * 6 - 1 + 6;
    EXPECT_EQ(canvas.log_text(),
              "color 0xD804080A\nfill 4,4,41,13\ncolor 0xFF2A3942\nrect 4,4,41,13\n"
              "text 7,7 s1 0xFF6FC3DF \"FPS 60\"\n"
              "color 0xD804080A\nfill 4,22," + std::to_string(replay_w) + ",13\ncolor 0xFFD8A657\nrect 4,22," +
                  std::to_string(replay_w) + ",13\n" + "text 7,25 s1 0xFFD8A657 \"" + replay + "\"\n");
    RecordingCanvas large(size_of(3));
    // The corner and the padding stay the same on a larger target; only the glyphs grow.
    ASSERT_TRUE(draw_performance_box(large, LayoutContext{3}, "fps 60"));
    EXPECT_EQ(large.log()[1], "fill 4,4,111,27");  // 6 x 18 - 3 + 6 wide, 21 + 6 high
}

TEST(StatusBoxes, ReplayLineUpToAGivenNumberOfCharacters) {
    const ReplayStatus status{"demo", true, 5, 1, 9, "1x", "ace", false, 0};
    const std::string whole = replay_status_line(status);
    // The limit counts from the start of the whole line, not of the label: 7 ends after "REPLAY "
    // and 16 right after "demo". Zero gives an empty line, and a limit beyond the end gives the
    // whole line, just as substr does.
    for (std::size_t n : {std::size_t{0}, std::size_t{7}, std::size_t{16}, whole.size(), whole.size() + 5})
        EXPECT_EQ(replay_status_line(status, n), whole.substr(0, n)) << n;
}

// A bundle's label and focus id of any length show up to the screen's
// right edge: the box still runs off it, and what lies beyond is neither
// measured nor drawn.
TEST(StatusBoxes, TextsAreCutAtTheScreenEdge) {
    const std::string label(200'000, 'l');
    const std::string focus(100'000, 'f');
    for (std::uint8_t target = 0; target < 4; ++target) {
        const auto width = static_cast<std::int32_t>(size_of(target).width);
        const std::int32_t scale = LayoutContext{target}.text_scale();
        // Characters starting left of the edge, and one more.
        const std::size_t shown = static_cast<std::size_t>((width - 7 + 6 * scale - 1) / (6 * scale)) + 1;
        RecordingCanvas canvas(size_of(target));
        ASSERT_TRUE(draw_replay_status_box(canvas, LayoutContext{target},
                                           ReplayStatus{label, true, 1, 0, 2, "1x", focus, false, 0}));
        ASSERT_TRUE(draw_performance_box(canvas, LayoutContext{target}, label));
        ASSERT_EQ(canvas.texts().size(), 2u);
        // "REPLAY PLAY " uses 12 of the characters and the label fills the rest, so the focus is
        // never reached.
        const std::string replay = "REPLAY PLAY " + std::string(shown - 12, 'L');
        EXPECT_EQ(canvas.texts()[0].text, replay) << int(target);
        EXPECT_EQ(canvas.texts()[1].text, std::string(shown, 'L')) << int(target);
        // For 107 characters at scale 1 this is 642 - 1 + 6 = 647. The box's last column is then 4
        // + 647 - 1 = 650, beyond the 640 wide screen.
        const std::int32_t box_w = static_cast<std::int32_t>(shown) * 6 * scale - scale + 6;
        EXPECT_EQ(canvas.log()[1], "fill 4,22," + std::to_string(box_w) + "," + std::to_string(7 * scale + 6));
        EXPECT_GE(4 + box_w - 1, width) << "the outline's right column lies off the screen";
    }
    // A short line is whole.
    RecordingCanvas canvas;
    // The temporary from substr lives until the end of this statement, which covers the draw call.
    ASSERT_TRUE(draw_replay_status_box(canvas, LayoutContext{0},
                                       ReplayStatus{"d", false, 1, 0, 2, "1x", focus.substr(0, 3), false, 0}));
    EXPECT_EQ(canvas.texts()[0].text, "REPLAY PAUSE D TICK 1/0-2 SPEED=1X FOCUS=FFF");
}

// Both texts are 1,048,576 characters long. The expected 108 follows from the layout's 1920 width
// at scale 3: 1913 / 18 rounds up to 107, plus one.
TEST(StatusBoxesDeathTest, AMegabyteLabelIsReadOnlyAsFarAsTheScreenShows) {
    const testing::GuardedText label(std::size_t{1} << 20, "bundle ");
    const testing::GuardedText focus(std::size_t{1} << 20, "pilot ");
    // The block runs in a child process, so reading too far and crashing there fails this test
    // without ending the test program. Leaving through _Exit reports the result as an exit code
    // and skips destructors and exit handlers.
    EXPECT_EXIT(
        {
            RecordingCanvas canvas;
            const bool drawn = draw_replay_status_box(canvas, LayoutContext{3},
                                                      ReplayStatus{label.view(), true, 1, 0, 2, "1x", focus.view(),
                                                                   false, 0})
                                   .has_value();
            const bool cut = canvas.texts().size() == 1 && canvas.texts()[0].text.size() == 108;
            std::_Exit(drawn && cut ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zorv_client::hud
