/*
 * Tests the gunsight from its arithmetic up to whole frames. The first tests fix the power fade,
 * the pipper's coordinates and the basic shapes, which the frame tests then meet again as colours
 * and positions. The frame tests draw through one fixture holding the client, the lead state, the
 * canvas and the cue log. These carry over from one draw to the next, so the order of steps within
 * a test matters. Results are read from the recorded draw calls, the lead state and the text of
 * the log file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/recording_canvas/recording_canvas.hpp"
#include "support/temp_dir.hpp"
#include "tests/zorv_client/view3d/scene_fixture.hpp"
#include "zorv_client/view3d/cockpit/gunsight.hpp"
#include "zorv_client/view3d/cockpit/reticle_draw.hpp"
#include "zorv_client/view3d/context/camera_pose.hpp"

namespace zorv_client::view3d {
namespace {

using testing::add_aircraft;
using testing::level_aircraft;
using testing::make_own;
using recording_canvas::RecordingCanvas;
using zorv_client::testing::TempDir;

TEST(GunsightFade, PowerUpAndDown) {
    state::ClientState client = testing::empty_client();
    // No value is not the same as a fade of 0: draw_gunsight clears its lead state when there is
    // no fade and keeps it when the fade is 0.
    EXPECT_FALSE(gunsight_fade(client));
    client.cockpit_power_on_tick = 100;
    struct Case {
        std::uint32_t tick;
        float fade;
    };
    // The fade is (age - 33) / 18, held between 0 and 1. Tick 134 has age 34 and gives 1 / 18;
    // tick 151 has age 51 and gives 18 / 18. Tick 90 lies before power-on, where an unsigned 90 -
    // 100 would wrap to a huge age and read as full.
    for (const Case& c : {Case{100, 0}, Case{133, 0}, Case{134, 1.0f / 18.0f}, Case{150, 17.0f / 18.0f},
                          Case{151, 1}, Case{400, 1}, Case{90, 0}}) {
        client.tick = c.tick;
        EXPECT_FLOAT_EQ(*gunsight_fade(client), c.fade) << c.tick;
    }
    // The power-on tick stays at 100, which by itself would give a fade of 1 at each of the ticks
    // below.
    client.cockpit_power_off_tick = 200;  // tested first
    // The same ramp runs downwards. At tick 235 the age is 35, so the fade is 1 - (35 - 33) / 18,
    // and at tick 251 it reaches 0.
    for (const Case& c : {Case{233, 1}, Case{235, 1.0f - 2.0f / 18.0f}, Case{251, 0}, Case{300, 0}}) {
        client.tick = c.tick;
        EXPECT_FLOAT_EQ(*gunsight_fade(client), c.fade) << c.tick;
    }
}

TEST(PipperGeometry, AroundAPointAt640) {
    ReflectorPipperGeometry g = reflector_pipper_geometry_for_target(320, 190, 0);
    // A tick runs from 22 to 14 pixels off the centre: 320 - 22 = 298 to 320 - 14 = 306 on the
    // left, with the same distances right, above and below. Render target 3 triples them, hence
    // -66 to -42 further down.
    EXPECT_EQ(g.ticks[0], (ReticleSegment{298, 190, 306, 190}));
    EXPECT_EQ(g.ticks[1], (ReticleSegment{334, 190, 342, 190}));
    EXPECT_EQ(g.ticks[2], (ReticleSegment{320, 168, 320, 176}));
    EXPECT_EQ(g.ticks[3], (ReticleSegment{320, 204, 320, 212}));
    EXPECT_EQ(g.centre_dots[0], (ReticlePoint{320, 189}));
    EXPECT_EQ(g.centre_dots[3], (ReticlePoint{321, 190}));
    EXPECT_EQ(g.ring_radius, 11u);
    EXPECT_EQ(g.halo_ring_width, 1u);
    EXPECT_EQ(g.ring_width, 0u);
    EXPECT_TRUE(g.dots.empty() && g.segments.empty());
    // 1920 x 1440, and indices past 3 read 640 x 480.
    EXPECT_EQ(reflector_pipper_geometry_for_target(0, 0, 3).ticks[0], (ReticleSegment{-66, 0, -42, 0}));
    EXPECT_EQ(reflector_pipper_geometry_for_target(0, 0, 9).ring_radius, 11u);
}

TEST(ReticleShapes, LinesDotsOutlinesRingsAndDiamonds) {
    RecordingCanvas canvas;
    // An odd width is centred, so 3 covers rows 4, 5 and 6 around row 5. An even width puts its
    // extra line on the higher side, so 2 at x = 4 covers columns 4 and 5.
    ASSERT_TRUE(draw_reticle_line(canvas, 0, 5, 10, 5, 3));
    ASSERT_TRUE(draw_reticle_line(canvas, 4, 0, 4, 10, 2));
    // This slanted line is drawn once, although a width of 3 is asked for.
    ASSERT_TRUE(draw_reticle_line(canvas, 0, 0, 10, 10, 3));
    // A side of 9 around 100 starts at 100 - 4 = 96, and its far edge lies at 96 + 9 - 1 = 104.
    ASSERT_TRUE(draw_reticle_rect_outline(canvas, 100, 100, 9, 1));
    // A dot of size 2 starts at its own point, as (2 - 1) / 2 = 0, while a dot of size 3 starts
    // one pixel left and up.
    ASSERT_TRUE(draw_reticle_ring_stroke(canvas, 50, 50, 1, 0, 2));
    // The last argument scales the alpha: 128 x 0.5 = 64 = 0x40. Colours are logged alpha first,
    // so 48, 216, 255 reads as 30D8FF.
    ASSERT_TRUE(draw_reflector_merged_diamond(canvas, 10, 10, 5, 1, {48, 216, 255, 128}, 0.5f));
    EXPECT_EQ(canvas.log(), (std::vector<std::string>{
                                "line 0,4 10,4", "line 0,5 10,5", "line 0,6 10,6",
                                "line 4,0 4,10", "line 5,0 5,10",
                                "line 0,0 10,10",
                                "fill 96,96,9,1", "fill 96,104,9,1", "fill 96,96,1,9", "fill 104,96,1,9",
                                "fills 50,51,2,2 51,50,2,2 49,50,2,2 50,49,2,2",
                                "color 0x4030D8FF",
                                "line 10,5 15,10", "line 15,10 10,15", "line 10,15 5,10", "line 5,10 10,5",
                            }));
}

// A thick ring (radius 0, half width 1: the offsets within 1) draws each
// point once, also where clamped coordinates make two offsets one point.
TEST(ReticleShapes, ThickRingPointsOnceEvenWhereClamped) {
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_reticle_ring_stroke(canvas, 50, 50, 0, 1, 1));
    // The centre is at the largest coordinate, so x + 1 is clamped back onto the centre and five
    // offsets leave four points. The gunsight blends additively, where a point filled twice would
    // come out brighter.
    ASSERT_TRUE(draw_reticle_ring_stroke(canvas, 1073741823, 0, 0, 1, 1));
    EXPECT_EQ(canvas.log(), (std::vector<std::string>{
                                "fills 50,49,1,1 49,50,1,1 50,50,1,1 51,50,1,1 50,51,1,1",
                                "fills 1073741823,-1,1,1 1073741822,0,1,1 1073741823,0,1,1 1073741823,1,1,1",
                            }));
}

// A thin ring draws each point of its circle once, in the circle's order:
// the midpoint circle's eight octant points a step, the first of any that
// coincide (the octants meet at x = 0 and x = y), for small and large
// radii, and where clamped coordinates make many offsets one point.
TEST(ReticleShapes, ThinRingPointsOnceInTheCirclesOrder) {
    // Coordinates are held to -2^30 up to 2^30 - 1.
    constexpr std::int64_t lo = -1073741824, hi = 1073741823;
    struct Case {
        std::int32_t cx, cy, radius;
    };
    // Radius 0 collapses to a single point. The last two circles cross the upper and the lower
    // limit: around 1073741820, an x offset above 3 lands on 1073741823.
    for (const Case c : {Case{50, 50, 0}, Case{50, 50, 1}, Case{50, 50, 2}, Case{300, 200, 7}, Case{300, 200, 11},
                         Case{300, 200, 40}, Case{300, 200, 97}, Case{1073741820, 0, 9}, Case{-1073741824, 5, 6}}) {
        SCOPED_TRACE(std::to_string(c.cx) + " radius " + std::to_string(c.radius));
        RecordingCanvas canvas;
        ASSERT_TRUE(draw_reticle_ring_stroke(canvas, c.cx, c.cy, c.radius, 0, 3));
        std::vector<std::pair<std::int64_t, std::int64_t>> points;
        auto clamp = [&](std::int64_t v) { return std::clamp(v, lo, hi); };
        // Starts at (0, radius) with the decision value 1 - radius. For radius 1 the single pass
        // gives (0, 1), (1, 0), (-1, 0) and (0, -1); then x = 1 exceeds y = 0 and the loop ends.
        std::int64_t x = 0, y = c.radius, d = 1 - std::int64_t{c.radius};
        while (x <= y) {
            for (auto [a, b] : {std::pair{x, y}, {y, x}, {-x, y}, {-y, x}, {x, -y}, {y, -x}, {-x, -y}, {-y, -x}}) {
                const std::pair p{clamp(c.cx + a), clamp(c.cy + b)};
                // The search keeps points in the order first seen, which a sorted set would lose,
                // and the fills are compared in that order. It looks at clamped points because
                // some coincide only after clamping.
                if (std::find(points.begin(), points.end(), p) == points.end()) points.push_back(p);
            }
            // A negative d means the midpoint lies inside the circle, so y stays. Both updates use
            // x and y as they were for this step, so they have to come before --y and ++x.
            if (d < 0) {
                d += 2 * x + 3;
            } else {
                d += 2 * (x - y) + 5;
                --y;
            }
            ++x;
        }
        std::string expected = "fills";
        // The corner of a size 3 dot is one left and one up of its point. It is clamped a second
        // time because a point already at the lower limit would put its corner outside the range.
        for (auto [px, py] : points)
            expected += " " + std::to_string(clamp(px - 1)) + "," + std::to_string(clamp(py - 1)) + ",3,3";
        EXPECT_EQ(canvas.log(), (std::vector<std::string>{expected}));
    }
}

// The own aircraft at the origin flying along +x; the cockpit camera.
struct Cockpit {
    state::ClientState client = testing::empty_client();
    Camera camera;
    ViewportRect viewport{0, 0, 640, 480};
    LeadAssistState lead;
    // Has to be declared before log, whose initialiser takes its path from here; members are built
    // in the order of declaration.
    TempDir dir;
    ReticleCueLog log{Environment::from_map(
        {{"ZORV_RETICLE_CUE_LOG", " ON "}, {"ZORV_RETICLE_CUE_LOG_PATH", (dir.path() / "logs/cue.log").string()}})};
    RecordingCanvas canvas;

    Cockpit() {
        add_aircraft(client, level_aircraft("me", 0, 0, 0));
        make_own(client, "me");
        client.tick = 101;  // 101 mod 7 = 3: no shimmer
        // Gives age 51 at tick 101, the first age at full brightness: (51 - 33) / 18 = 1.
        client.cockpit_power_on_tick = 50;
        const CameraPose pose = pov_camera_pose({0, 0, 0}, {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, 6);
        camera.viewport_width = 640;
        camera.viewport_height = 480;
        camera.position = pose.position;
        camera.forward = pose.basis.forward;
        camera.right = pose.basis.right;
        camera.up = pose.basis.up;
        camera.focal_x = 350;
        camera.focal_y = 317;
    }
    // Each call works on the same lead state, log and canvas, so repeated calls act as successive
    // frames. The tick does not advance by itself; a test has to move it.
    DrawResult draw(bool lead_assist = true) {
        return draw_gunsight(canvas, client, camera, viewport, GunsightFrame{lead_assist, {324000, 360000}, 0}, lead,
                             log);
    }
    std::string log_text() const {
        // Reads the file while log is still alive, so a line has to reach the file by the time
        // draw returns. A file that does not exist reads as an empty string.
        std::ifstream in(dir.path() / "logs/cue.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST(Gunsight, ExactCueOnATargetAheadAndItsLogLine) {
    Cockpit c;
    add_aircraft(c.client, level_aircraft("bandit", 300000, 0, 500));
    ASSERT_TRUE(c.draw());
    // The pipper 202 m ahead and 960 mm below the eye: row 240 + 317 x 960 /
    // 202000 = 241.5 -> 242. The lead point sits on the eye's axis.
    EXPECT_EQ(c.log_text(),
              "tick=101 mode=lead cue=Exact target=bandit range_m=300.0 pip=(320,240) primary=(320,242) edge=-\n");
    EXPECT_EQ(c.lead.sticky_target_id, "bandit");
    EXPECT_FALSE(c.lead.edge_active);
    // Exact: the outer (9) and inner (7) marker squares around the pip.
    const auto fills = c.canvas.lines_starting("fill ");
    // The outer square of side 9 starts at 320 - 4 = 316 and 240 - 4 = 236, the inner one of side
    // 7 at 320 - 3 = 317 and 240 - 3 = 237.
    EXPECT_NE(std::find(fills.begin(), fills.end(), "fill 316,236,9,1"), fills.end());
    EXPECT_NE(std::find(fills.begin(), fills.end(), "fill 317,237,7,1"), fills.end());
    EXPECT_EQ(c.canvas.log().front(), "blend add");
    // The blend mode has to be put back, or whatever is drawn next on this canvas would be added
    // to the picture too.
    EXPECT_EQ(c.canvas.log().back(), "blend none");
}

TEST(ReticleCueLog, ATargetIdKeepsToItsLine) {
    const std::string id = "b\nforged=1\x1b[2J";
    ReticleCueLogEntry entry;
    entry.tick = 7;
    // The entry holds a pointer to the id, so the string has to outlive it.
    entry.target_id = &id;
    // The newline becomes the four characters \x0a and the escape byte \x1b, while printable
    // characters pass unchanged. A raw newline would split the entry into two lines.
    EXPECT_EQ(reticle_cue_log_line(entry),
              "tick=7 mode=lead cue=None target=b\\x0aforged=1\\x1b[2J range_m=- pip=- primary=(0,0) edge=- "
              "reason=no_solution\n");
}

TEST(Gunsight, NoSolutionLineAndOncePerSixtyTicks) {
    Cockpit c;
    // Nothing about the cue changes over these 121 ticks, so a line is due only 60 ticks after the
    // last one: at 101, 161 and 221. Ending the loop at 220 would leave two lines.
    for (std::uint32_t tick = 101; tick <= 221; ++tick) {
        c.client.tick = tick;
        ASSERT_TRUE(c.draw());
    }
    // Ends before the row number, so the test does not depend on how high the pipper sits.
    const std::string expected_tail = " mode=lead cue=None target=- range_m=- pip=- primary=(320,";
    std::istringstream lines(c.log_text());
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) all.push_back(line);
    ASSERT_EQ(all.size(), 3u);  // ticks 101, 161 and 221
    EXPECT_TRUE(all[0].starts_with("tick=101" + expected_tail)) << all[0];
    EXPECT_TRUE(all[1].starts_with("tick=161 ")) << all[1];
    EXPECT_TRUE(all[2].starts_with("tick=221 ")) << all[2];
    EXPECT_TRUE(all[0].ends_with(") edge=- reason=no_solution")) << all[0];
}

TEST(Gunsight, FadedStatesAndTheLeadAssistSwitch) {
    Cockpit c;
    add_aircraft(c.client, level_aircraft("bandit", 300000, 0, 500));
    c.client.cockpit_power_on_tick = 67;  // age 34 at tick 101: 1/18 of full
    ASSERT_TRUE(c.draw());
    EXPECT_EQ(c.canvas.log()[1], "color 0x0230D8FF");  // faint round(32 / 18) = 2
    // The stronger strokes fade by the same factor: 128 / 18 = 7.1 rounds to 0x07.
    EXPECT_NE(std::find(c.canvas.log().begin(), c.canvas.log().end(), "color 0x0730D8FF"), c.canvas.log().end());

    // Invisible during ages 0-33: nothing drawn, the state kept.
    c.canvas.clear_log();
    // Age 33 at tick 101, the last age with a fade of 0. The remembered target has to survive
    // this, unlike in the cases below.
    c.client.cockpit_power_on_tick = 68;
    ASSERT_TRUE(c.draw());
    EXPECT_TRUE(c.canvas.log().empty());
    EXPECT_EQ(c.lead.sticky_target_id, "bandit");

    // Lead assist off: the state is cleared and the bare reticle drawn.
    c.client.cockpit_power_on_tick = 50;
    ASSERT_TRUE(c.draw(false));
    EXPECT_EQ(c.lead, LeadAssistState{});
    EXPECT_FALSE(c.canvas.log().empty());

    // No cockpit power at all clears it too.
    c.lead.sticky_target_id = "x";
    // With no power-off tick either, gunsight_fade gives no value. The target "x" had to be
    // planted first, since the step before had already emptied the state and the check could not
    // have failed.
    c.client.cockpit_power_on_tick.reset();
    c.canvas.clear_log();
    ASSERT_TRUE(c.draw());
    EXPECT_EQ(c.lead, LeadAssistState{});
    EXPECT_TRUE(c.canvas.log().empty());
}

TEST(Gunsight, MergedCueForACloseTarget) {
    Cockpit c;
    add_aircraft(c.client, level_aircraft("bandit", 30000, 0, 500));
    ASSERT_TRUE(c.draw());
    EXPECT_TRUE(c.lead.close_target);
    // At 30 m the cue is Merged and has no separate pip, while at 300 m it is Exact with one. Only
    // the start of the line is compared, so the primary position is left open.
    EXPECT_TRUE(c.log_text().starts_with("tick=101 mode=lead cue=Merged target=bandit range_m=30.0 pip=- primary=("));
    // The two diamonds: radius 11 + 3 at alpha 32, then 11 + 1 at alpha 128.
    const auto& log = c.canvas.log();
    // The fixture's age of 51 means full brightness, so the alphas appear unscaled: 32 = 0x20 and
    // 128 = 0x80.
    EXPECT_NE(std::find(log.begin(), log.end(), "color 0x2030D8FF"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "color 0x8030D8FF"), log.end());
}

TEST(ReticleCueLog, StaysOffWhenSwitchedOffOrUnopenable) {
    TempDir dir;
    // The value "y" counts as off, whereas the fixture's " ON " opens the log.
    ReticleCueLog off{Environment::from_map({{"ZORV_RETICLE_CUE_LOG", "y"}})};
    EXPECT_FALSE(off.ensure_open());
    // The log is switched on here, but an existing folder cannot be opened as a file. The failure
    // comes back as false from both calls.
    ReticleCueLog blocked{Environment::from_map(
        {{"ZORV_RETICLE_CUE_LOG", "1"}, {"ZORV_RETICLE_CUE_LOG_PATH", dir.path().string()}})};  // a folder
    EXPECT_FALSE(blocked.ensure_open());
    EXPECT_FALSE(blocked.write_str("x"));
}

}  // namespace
}  // namespace zorv_client::view3d
