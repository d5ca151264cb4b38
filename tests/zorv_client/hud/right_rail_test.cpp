/*
 * Tests the status rail at the right screen edge, from its small widgets up to the whole column.
 * Widget tests cover bars, pills, label and value pairs and section borders, and the rail tests
 * then feed a RailView to draw_hud_right_rail and compare the calls logged. One test compares the
 * complete log at 640x480 while others look up single lines, so a change of order shows in the
 * first and a change of position in both. The last tests cover how draw errors travel upwards, how
 * notices fade and how heights are written.
 */
#include "zorv_client/hud/right_rail.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tools/recording_canvas/recording_canvas.hpp"

namespace zorv_client::hud {
namespace {

using recording_canvas::RecordingCanvas;

canvas::Size rail_size_of(std::uint8_t target) {
    return recording_canvas::target_sizes[target];
}

// Matches a log line as a whole, so a rectangle or text that merely starts the same does not
// count.
bool rail_has_line(const RecordingCanvas& canvas, const std::string& line) {
    for (const auto& l : canvas.log())
        if (l == line) return true;
    return false;
}

TEST(Widgets, BarsLightTheirRoundedFraction) {
    struct Case {
        bool vertical;
        Rect rect;
        float fraction;
        const char* lit;  // the lit fill, or "" for none
    };
    // The lit length is the bar's length times the fraction, held between 0 and 1 and rounded.
    // Vertical bars fill from the bottom: 36 x 128 / 255 rounds to 18 rows, starting at 66 + 36 -
    // 18 = 84. Horizontal bars fill from the left.
    const Case cases[] = {
        {true, {543, 66, 8, 36}, 128.0f / 255.0f, "fill 543,84,8,18"},
        {true, {543, 66, 8, 36}, 0.01f, ""},   // 0.36 rows round to none
        {true, {543, 66, 8, 36}, 0.014f, "fill 543,101,8,1"},  // 0.504 rows round to one
        {true, {543, 66, 8, 36}, 1.5f, "fill 543,66,8,36"},
        {true, {543, 66, 8, 36}, -1.0f, ""},
        {false, {543, 134, 62, 6}, 0.1f, "fill 543,134,6,6"},
        {false, {543, 134, 62, 6}, 0.01f, "fill 543,134,1,6"},  // 0.62 rounds to 1
        {false, {543, 134, 62, 6}, 0.0f, ""},
        {false, {0, 0, 10, 2}, 0.25f, "fill 0,0,3,2"},  // 2.5 rounds away from zero
    };
    for (const auto& c : cases) {
        RecordingCanvas canvas;
        auto drawn = c.vertical ? draw_v_bar(canvas, c.rect, Color::argb(0x806FC3DF), c.fraction)
                                : draw_h_bar(canvas, c.rect, Color::argb(0x806FC3DF), c.fraction);
        ASSERT_TRUE(drawn);
        // Ground and outline are drawn whatever the fraction. The lit part comes last and is
        // opaque, although the colour passed in has an alpha of 0x80.
        std::string expected = "color 0xFF1A262C\nfill " + recording_canvas::to_string(c.rect) + "\ncolor 0xFF2A3942\nrect " +
                               recording_canvas::to_string(c.rect) + "\n";
        // When the length rounds to nothing, even the colour call is left out.
        if (*c.lit != 0) expected += std::string("color 0xFF6FC3DF\n") + c.lit + "\n";
        EXPECT_EQ(canvas.log_text(), expected) << c.fraction;
    }
}

TEST(Widgets, PillsAndLabelValues) {
    RecordingCanvas canvas;
    const LayoutContext layout{0};
    // An idle pill ignores the colour it is given and cuts its label to three letters. An active
    // one uses the colour for both ground and outline and writes the label dark on it.
    ASSERT_TRUE(draw_pill(canvas, layout, Rect{580, 162, 54, 10}, "SECONDARY", false, Color::argb(0xFFD8A657)));
    ASSERT_TRUE(draw_pill(canvas, layout, Rect{522, 162, 54, 10}, "PRI", true, Color::argb(0xFFEA6962)));
    EXPECT_EQ(canvas.log_text(),
              "color 0xFF1A262C\nfill 580,162,54,10\ncolor 0xFF2A3942\nrect 580,162,54,10\n"
              "text 599,164 s1 0xFF6B7D87 \"SEC\"\n"
              "color 0xFFEA6962\nfill 522,162,54,10\ncolor 0xFFEA6962\nrect 522,162,54,10\n"
              "text 541,164 s1 0xFF0A1014 \"PRI\"\n");
    // Empties the log so that the next comparison sees the label and value calls alone.
    canvas.clear_log();
    auto end = draw_label_value(canvas, 8, 3, "HDG", "000", Color::argb(0xFF6FC3DF), 2);
    // The result carries either a position or an error, so it is checked before being read.
    ASSERT_TRUE(end);
    // The returned x is where the value's last glyph ends: 54 plus (3 x 6 - 1) x 2 = 34 gives 88,
    // ready for placing something after it.
    EXPECT_EQ(*end, 88);
    EXPECT_EQ(canvas.log_text(),
              "text 8,3 s2 0xFF6B7D87 \"HDG\"\n"
              "text 54,3 s2 0xFF6FC3DF \"000\"\n");
}

TEST(Widgets, SectionBorderSpansTheRailAtEveryTarget) {
    // A border starts one pixel inside the rail's left edge, leaving the vertical frame line
    // uncovered, and ends on the last screen column: 516 + 1 = 517 to 639.
    const char* expected[] = {"line 517,49 639,49", "line 827,49 1023,49", "line 1033,49 1279,49",
                              "line 1549,49 1919,49"};
    for (std::uint8_t target = 0; target < 4; ++target) {
        RecordingCanvas canvas(rail_size_of(target));
        ASSERT_TRUE(draw_section_border(canvas, LayoutContext{target}, 49));
        EXPECT_EQ(canvas.log().back(), expected[target]);
    }
}

// An aircraft whose values are easy to follow into the rail: throttle 128 of 255 reads 50%,
// 250,000 mm reads 250M and 10,000 fuel units read 10%.
zorv_protocol::AircraftSnapshot flying() {
    zorv_protocol::AircraftSnapshot a;
    a.controls.throttle = 128;
    a.height_above_ground_mm = 250'000;
    a.fuel_remaining_milli = 10'000;
    a.ignition_on = true;
    a.bombs_remaining = 2;
    return a;
}

TEST(RightRail, WholeRailAt640) {
    const auto aircraft = flying();
    RailView view;
    view.player_state = "spawned";
    view.notice = "hello";
    view.notice_tick = 100;
    view.current_tick = 220;  // 120 ticks old: alpha round(0.7 x 255) = 179
    view.session_id = "alpha-1";
    view.session_reset_count = 2;
    view.my_aircraft_id = "ac-7";
    // The view keeps a pointer, so the aircraft has to live until the draw is done.
    view.aircraft = &aircraft;
    view.identity = "";
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_hud_right_rail(canvas, LayoutContext{0}, view));
    // The state badge is aligned to the right: SPAWNED is 41 wide, the badge adds 2 pixels on both
    // sides for 45, and it ends at 634. An alpha of 179 is 0xB3, the first byte of the notice's
    // colour. Half throttle and 250 m both light 18 of 36 rows.
    EXPECT_EQ(canvas.log_text(),
              "color 0xD10D1418\nfill 516,0,124,480\ncolor 0xFF2A3942\nline 516,0 516,479\n"
              "text 522,4 s1 0xFF6B7D87 \"STATE\"\n"
              "color 0xFF8EC07C\nfill 589,2,45,11\n"
              "text 591,4 s1 0xFF0A1014 \"SPAWNED\"\n"
              "text 522,13 s1 0xFF6B7D87 \"NOTICE\"\n"
              "text 522,22 s1 0xB36FC3DF \"HELLO\"\n"
              "color 0xFF2A3942\nline 517,49 639,49\n"
              "text 539,56 s1 0xFF6B7D87 \"THR\"\n"
              "text 601,56 s1 0xFF6B7D87 \"AGL\"\n"
              "color 0xFF1A262C\nfill 543,66,8,36\ncolor 0xFF2A3942\nrect 543,66,8,36\n"
              "color 0xFF6FC3DF\nfill 543,84,8,18\n"
              "color 0xFF1A262C\nfill 605,66,8,36\ncolor 0xFF2A3942\nrect 605,66,8,36\n"
              "color 0xFF8EC07C\nfill 605,84,8,18\n"
              "text 539,106 s1 0xFFC8D4DC \"50%\"\n"
              "text 598,106 s1 0xFFC8D4DC \"250M\"\n"
              "color 0xFF2A3942\nline 517,119 639,119\n"
              "text 522,124 s1 0xFF6B7D87 \"ARMAMENT\"\n"
              "text 522,133 s1 0xFF6B7D87 \"FUE\"\n"
              "color 0xFF1A262C\nfill 543,134,62,6\ncolor 0xFF2A3942\nrect 543,134,62,6\n"
              "color 0xFFEA6962\nfill 543,134,6,6\n"
              "text 617,133 s1 0xFFC8D4DC \"10%\"\n"
              "color 0xFF8EC07C\nfill 522,148,21,11\n"
              "text 524,150 s1 0xFF0A1014 \"IGN\"\n"
              "text 547,149 s1 0xFFC8D4DC \"BMB 2/4\"\n"
              "color 0xFF1A262C\nfill 522,162,54,10\ncolor 0xFF2A3942\nrect 522,162,54,10\n"
              "text 541,164 s1 0xFF6B7D87 \"PRI\"\n"
              "color 0xFF1A262C\nfill 580,162,54,10\ncolor 0xFF2A3942\nrect 580,162,54,10\n"
              "text 599,164 s1 0xFF6B7D87 \"SEC\"\n"
              "color 0xFF2A3942\nline 517,199 639,199\n"
              "text 522,204 s1 0xFF6B7D87 \"SESSION\"\n"
              "text 522,214 s1 0xFFC8D4DC \"ALPHA-1\"\n"
              "text 522,224 s1 0xFF6B7D87 \"TICK\"\n"
              "text 551,224 s1 0xFFC8D4DC \"220\"\n"
              "text 522,234 s1 0xFFC8D4DC \"AC-7\"\n"
              "text 522,244 s1 0xFF6B7D87 \"3D/CHASE\"\n"
              "text 522,254 s1 0xFF6B7D87 \"RESETS\"\n"
              "text 563,254 s1 0xFFC8D4DC \"2\"\n"
              "text 522,264 s1 0xFF6B7D87 \"PLACEHOLDER\"\n");
}

TEST(RightRail, WithoutAnAircraftOrSessionTheRailShowsItsPlaceholders) {
    RailView view;
    view.player_state = "joining";
    view.notice = "connecting";
    // With no aircraft to read from, the throttle comes from the input state, while height, fuel
    // and bombs read as zero.
    view.input_throttle = 255;
    // The two pills follow these input flags and light up without an aircraft.
    view.secondary_release_requested = true;
    view.primary_trigger_held = true;
    view.identity = "bundle-x";
    // Mode 2 reads 3D/POV, where the default mode in the whole-rail test reads 3D/CHASE.
    view.camera_mode = 2;
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_hud_right_rail(canvas, LayoutContext{0}, view));
    const char* expected[] = {
        "color 0xFF6B7D87",                          // joining: grey badge
        "fill 589,2,45,11",                          // "JOINING" is 41 wide
        "text 522,22 s1 0xFF6FC3DF \"CONNECTING\"",  // fresh notice: opaque
        "text 536,106 s1 0xFFC8D4DC \"100%\"",
        "text 604,106 s1 0xFFC8D4DC \"0M\"",
        "text 623,133 s1 0xFFC8D4DC \"0%\"",
        "text 524,150 s1 0xFF6B7D87 \"IGN\"",
        "text 547,149 s1 0xFFC8D4DC \"BMB 0/4\"",
        "text 541,164 s1 0xFF0A1014 \"PRI\"",
        "text 599,164 s1 0xFF0A1014 \"SEC\"",
        "text 522,214 s1 0xFFC8D4DC \"PENDING\"",
        "text 522,234 s1 0xFFC8D4DC \"READY\"",
        "text 522,244 s1 0xFF6B7D87 \"3D/POV\"",
        "text 522,264 s1 0xFF6B7D87 \"BUNDLE-X\"",
    };
    for (const char* line : expected) EXPECT_TRUE(rail_has_line(canvas, line)) << line;
    // Full throttle from the input state lights the whole bar; no fuel
    // lights nothing.
    EXPECT_EQ(canvas.lines_starting("fill 543,66,8,36").size(), 2u);
    EXPECT_EQ(canvas.lines_starting("fill 543,134,").size(), 1u);
}

TEST(RightRail, StateWordIsCutToEightBeforeTheBadgeIsSized) {
    RailView view;
    // The uncut word has 17 characters and would be 101 wide, so a badge sized before the cut
    // would be 105 wide around a text of 47.
    view.player_state = "ready-for-takeoff";
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_hud_right_rail(canvas, LayoutContext{0}, view));
    // "READY-FO" is 47 wide; the badge 51, ending 6 pixels short of the edge.
    EXPECT_TRUE(rail_has_line(canvas, "fill 583,2,51,11"));
    EXPECT_TRUE(rail_has_line(canvas, "text 585,4 s1 0xFF0A1014 \"READY-FO\""));
}

TEST(RightRail, PositionsAtEveryTarget) {
    struct Case {
        std::uint8_t target;
        const char* frame;
        const char* sec_pill;
        const char* session_title;
    };
    // Pill width: the low 15 bits of half of width + insets + gap, 16-bit
    // patterns included: 54, 86, 108, 162.
    const Case cases[] = {
        {0, "fill 516,0,124,480", "fill 580,162,54,10", "text 522,204 s1 0xFF6B7D87 \"SESSION\""},
        {1, "fill 826,0,198,768", "fill 928,259,86,16", "text 836,326 s2 0xFF6B7D87 \"SESSION\""},
        {2, "fill 1032,0,248,960", "fill 1160,324,108,20", "text 1044,408 s2 0xFF6B7D87 \"SESSION\""},
        {3, "fill 1548,0,372,1440", "fill 1740,486,162,30", "text 1566,612 s3 0xFF6B7D87 \"SESSION\""},
    };
    // The 16-bit patterns cancel out in the low bits. At 1024 the sum is 198 + 65516 + 65530 =
    // 131244, half of it is 65622, and its low 15 bits are 86, the same as (198 - 20 - 6) / 2.
    // Without the mask the pill would be 65,536 pixels too wide.
    for (const auto& c : cases) {
        RecordingCanvas canvas(rail_size_of(c.target));
        RailView view;
        ASSERT_TRUE(draw_hud_right_rail(canvas, LayoutContext{c.target}, view));
        EXPECT_TRUE(rail_has_line(canvas, c.frame)) << int(c.target);
        EXPECT_TRUE(rail_has_line(canvas, c.sec_pill)) << int(c.target);
        EXPECT_TRUE(rail_has_line(canvas, c.session_title)) << int(c.target);
    }
}

TEST(RightRail, DamageSectionWhenDebugDamageIsAllowed) {
    RailView view;
    view.debug_damage_allowed = true;
    view.recent_hit_countdown = 6;
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_hud_right_rail(canvas, LayoutContext{0}, view));
    const auto& log = canvas.log();
    // The tint colour is used by the damage section alone in this log, so it marks where the
    // section begins.
    auto start = std::find(log.begin(), log.end(), "color 0x16D3869B");
    ASSERT_NE(start, log.end());
    // Running to the end of the log also proves that the damage section is drawn last.
    std::vector<std::string> section(start, log.end());
    // tint fill, dots, title, bar (ground, outline, lit part), percentage
    ASSERT_EQ(section.size(), 2u + 1u + 62u + 1u + 6u + 1u);
    EXPECT_EQ(section[1], "fill 517,440,123,40");
    EXPECT_EQ(section[2], "color 0xFF2A3942");
    EXPECT_EQ(section[3], "point 517,440");
    EXPECT_EQ(section[64], "point 639,440");
    EXPECT_EQ(section[65], "text 522,444 s1 0xFFD3869B \"DMG DEBUG\"");
    // A countdown of 6 out of 12 lights half of the 112 pixel bar.
    EXPECT_EQ(section[71], "fill 522,456,56,6");
    EXPECT_EQ(section[72], "text 617,466 s1 0xFFD3869B \"50%\"");

    RecordingCanvas without;
    view.debug_damage_allowed = false;
    ASSERT_TRUE(draw_hud_right_rail(without, LayoutContext{0}, view));
    // No other section of the rail draws points, so their absence shows that the damage section
    // was skipped.
    EXPECT_TRUE(without.lines_starting("point").empty());
}

TEST(RightRail, DamageSectionOfZeroHeightStillFillsOneRow) {
    RecordingCanvas canvas;
    // The last two arguments are the section's top and bottom. Equal values give a height of 0,
    // which is raised to one row, while bar and percentage keep their distances of 16 and 26 from
    // the top.
    ASSERT_TRUE(draw_rail_section_damage_debug(canvas, LayoutContext{0}, 20, 300, 300));
    EXPECT_EQ(canvas.log()[1], "fill 517,300,123,1");
    EXPECT_TRUE(rail_has_line(canvas, "fill 522,316,112,6"));  // countdown above 12 lights it all
    EXPECT_TRUE(rail_has_line(canvas, "text 611,326 s1 0xFFD3869B \"100%\""));
}

TEST(RightRail, AFailedDrawStopsTheRail) {
    RecordingCanvas canvas;
    // Calls count from 0, so number 2 is the third. A total of three then shows that nothing was
    // drawn after the failure, and the canvas's own message reaches the caller.
    canvas.fail_call(2, "renderer lost");
    EXPECT_EQ(draw_hud_right_rail(canvas, LayoutContext{0}, RailView{}).error(), "renderer lost");
    EXPECT_EQ(canvas.calls(), 3u);
}

TEST(RightRail, NoticeFadesFromOneSecondToThree) {
    // At 60 ticks a second the notice stays opaque up to tick 60, then falls evenly to 0.4 at tick
    // 180 and stays there: 0.4 x 255 = 102. At tick 61 it is 0.995 x 255 = 253.7, rounded to 254.
    const std::pair<std::uint32_t, std::uint8_t> cases[] = {
        {0, 255}, {60, 255}, {61, 254}, {120, 179}, {179, 103}, {180, 102}, {100000, 102}};
    for (const auto& [age, alpha] : cases) EXPECT_EQ(notice_alpha(age), alpha) << age;
}

TEST(RightRail, HeightText) {
    // The unit is chosen from the millimetres before rounding, so 999,600 is still written in
    // metres and rounds up to 1000M, while 1,000,000 switches to kilometres with one decimal.
    // Heights below ground show as 0M.
    const std::pair<std::int32_t, const char*> cases[] = {
        {1'000'000, "1.0KM"}, {250'000, "250M"}, {-5, "0M"}, {999'600, "1000M"}, {999'400, "999M"},
        {12'345'000, "12.3KM"}};
    for (const auto& [mm, text] : cases) EXPECT_EQ(height_text(mm), text) << mm;
}

}  // namespace
}  // namespace zorv_client::hud
