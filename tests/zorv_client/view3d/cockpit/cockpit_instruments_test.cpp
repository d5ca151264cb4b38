/*
 * Drives the cockpit readouts, ring and bar shapes, instrument panel and damage display, and
 * compares the results with numbers worked out by hand. The readout tests call text functions
 * directly; the drawing tests send their calls to a recording canvas and then read its log and its
 * list of fills. Panel supplies a client with one own aircraft, a power-on tick and glyph sheets
 * in two colours, so a test can tell which sheet a fill came from by its colour. Those counts rely
 * on the canvas being cleared before each draw that is counted, since clearing the log drops the
 * recorded fills too.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tools/recording_canvas/recording_canvas.hpp"
#include "tests/zorv_client/view3d/cockpit/glyph_fixture.hpp"
#include "tests/zorv_client/view3d/scene_fixture.hpp"
#include "zorv_client/view3d/cockpit/cockpit_instruments.hpp"

namespace zorv_client::view3d {
namespace {

using testing::glyph_sheet;
using testing::level_aircraft;
using recording_canvas::RecordingCanvas;

// A level aircraft at the origin with the given velocity in millimetres per second; 20000 on one
// axis is 20 m/s.
zorv_protocol::AircraftSnapshot moving(std::int32_t vx, std::int32_t vy, std::int32_t vz) {
    auto a = level_aircraft("me", 0, 0, 0);
    a.linear_velocity = {vx, vy, vz};
    return a;
}

TEST(CockpitReadouts, SpeedAltitudeAndCompass) {
    EXPECT_EQ(cockpit_speed_readout(moving(20000, 0, 0)), "45");  // 44.74 mph
    // A pure descent reads the same as level flight, so the vertical axis counts towards the speed
    // and its sign does not matter.
    EXPECT_EQ(cockpit_speed_readout(moving(0, 0, -20000)), "45");
    EXPECT_EQ(cockpit_speed_readout(moving(446800, 0, 0)), "999");  // 999.46: rounds to 999
    EXPECT_EQ(cockpit_speed_readout(moving(447000, 0, 0)), "999");  // 999.9: capped
    auto a = level_aircraft("me", 0, 0, 0);
    // The readout counts tens of feet: 304800 mm is 1000 ft and gives 100. 1524 mm is exactly 5
    // ft, half a step, and rounds up to 1, while 1523 mm falls just short and gives 0. Heights
    // below ground read 0.
    for (auto [height, text] : {std::pair{304800, "100"}, {-5000, "0"}, {1524, "1"}, {1523, "0"}}) {
        a.height_above_ground_mm = height;
        EXPECT_EQ(cockpit_altitude_readout(a), text) << height;
    }
    // The heading is 90 degrees minus the yaw, taken into 0 to 359. A yaw of -224500 gives 314.5
    // and rounds to 315; 90400 gives -0.4 and rounds to 000; 90600 gives -0.6, rounds to -1 and
    // wraps to 359. The letter is that of the nearest quarter, with 045 counted as E and 315 as N.
    for (auto [yaw, text] : {std::pair{0, "  E 090"}, {-90000, "  S 180"}, {90000, "  N 000"}, {45000, "  E 045"},
                             {44000, "  E 046"}, {-180000, "  W 270"}, {-224500, "  N 315"}, {-225500, "  N 316"},
                             {90400, "  N 000"}, {90600, "  N 359"}}) {
        a.attitude.yaw = yaw;
        EXPECT_EQ(cockpit_compass_readout(a), text) << yaw;
    }
}

// Another aircraft shows the ammunition in its own snapshot, here 120. The own aircraft shows the
// client's effective count, with the snapshot's 300 as the fallback when the client has none, so
// the expected text is worked out from the client and not fixed.
TEST(CockpitReadouts, GunsFollowThePredictionOnlyForTheOwnAircraft) {
    state::ClientState client = testing::empty_client();
    auto own = level_aircraft("me", 0, 0, 0);
    own.primary_ammo_remaining = 300;
    auto other = level_aircraft("you", 0, 0, 0);
    other.primary_ammo_remaining = 120;
    testing::add_aircraft(client, own);
    testing::add_aircraft(client, other);
    testing::make_own(client, "me");
    EXPECT_EQ(cockpit_guns_readout_for_state(client, other), "120");
    EXPECT_EQ(cockpit_guns_readout_for_state(client, own),
              std::to_string(client.effective_primary_ammo_remaining().value_or(300)));
}

TEST(CockpitLogicalShapes, RingsAndTheFuelFill) {
    RecordingCanvas canvas;
    const ViewportRect viewport{0, 0, 640, 480};
    ASSERT_TRUE(draw_cockpit_logical_ring(canvas, viewport, 1, 1, {1, 2, 3, 4}));
    // The log writes a colour as alpha, red, green, blue, so {1, 2, 3, 4} becomes 0x04010203. The
    // ring is the four neighbours of the cell (465, 444), row by row, and that middle cell stays
    // unfilled.
    EXPECT_EQ(canvas.log(), (std::vector<std::string>{"color 0x04010203",
                                                      "fills 465,443,1,1 464,444,1,1 466,444,1,1 465,445,1,1"}));
    canvas.clear_log();
    ASSERT_TRUE(draw_cockpit_logical_ring(canvas, viewport, 3, 2, {1, 2, 3, 0}));  // alpha 0: nothing
    ASSERT_TRUE(draw_cockpit_logical_rect(canvas, viewport, {1, 2, 3, 4}, 0.0f));  // no width: nothing
    EXPECT_TRUE(canvas.log().empty());
    // At 1920 x 1440 a cell is 3 pixels; the fuel fill is 1.5 units high.
    ASSERT_TRUE(draw_cockpit_logical_rect(canvas, {0, 0, 1920, 1440}, {1, 2, 3, 4}, 19.0f));
    // The left edge is 464 x 3 = 1392 and the width 19 x 3 = 57; the height 1.5 x 3 = 4.5 rounds
    // up to 5.
    EXPECT_EQ(canvas.log().back(), "fill 1392,1220,57,5");  // round(406.5 x 3) = 1220 (half away)
}

// A powered-up panel for the own aircraft "me" at 640 x 480, where one logical unit is one pixel.
// A test changes the client or the glyphs between draws; they are read afresh each time.
struct Panel {
    state::ClientState client = testing::empty_client();
    assets::CockpitGlyphAssets glyphs;
    RecordingCanvas canvas;
    const ViewportRect viewport{0, 0, 640, 480};
    Panel() {
        testing::add_aircraft(client, level_aircraft("me", 0, 0, 0));
        testing::make_own(client, "me");
        // draw_at adds its elapsed ticks to this same 100, so the two numbers must change
        // together.
        client.cockpit_power_on_tick = 100;
        // The large digits are red, everything else green.
        glyphs.sheets.emplace("avionics_large_numeric", glyph_sheet(testing::text_glyphs(), 255, 0, 0));
        for (const char* id : {"avionics_small", "avionics_medium", "panel_stencil", "compass_mechanical"})
            glyphs.sheets.emplace(id, glyph_sheet(testing::text_glyphs(), 0, 255, 0));
    }
    // Draws the panel the given number of ticks after power-on. Only this draw's calls remain on
    // the canvas afterwards.
    DrawResult draw_at(std::uint32_t elapsed) {
        canvas.clear_log();
        client.tick = 100 + elapsed;
        return draw_cockpit_instruments(canvas, viewport, client, glyphs, 9);
    }
    // Checks which channels are zero and not an exact red, so a digit still counts when its fade
    // has scaled the colour down.
    std::size_t red_fills() const {
        return std::count_if(canvas.fills().begin(), canvas.fills().end(),
                             [](const auto& f) { return f.color.r > 0 && f.color.g == 0 && f.color.b == 0; });
    }
    std::size_t green_fills() const {
        return std::count_if(canvas.fills().begin(), canvas.fills().end(),
                             [](const auto& f) { return f.color.r == 0 && f.color.g > 0 && f.color.b == 0; });
    }
};

TEST(CockpitInstruments, PowerUpSequence) {
    Panel p;
    // Ten ticks in: only the rings, the outer one at round(11 / 18 x 80) = 49.
    ASSERT_TRUE(p.draw_at(10));
    // Elapsed 10 without a delay is the eleventh of 18 fade steps, hence 11 / 18. The last ring's
    // 0x6E is 110, which is 180 x 11 / 18.
    EXPECT_EQ(p.canvas.lines_starting("color "),
              (std::vector<std::string>{"color 0x315EF2FF", "color 0x495EF2FF", "color 0x6E5EF2FF"}));
    // The speed digits (delay 40) first appear at tick 40.
    ASSERT_TRUE(p.draw_at(39));
    EXPECT_EQ(p.red_fills(), 0u);
    ASSERT_TRUE(p.draw_at(40));
    // At elapsed 40 a delay of 40 gives the first fade step, 1 / 18, which is already enough to be
    // drawn.
    EXPECT_EQ(p.red_fills(), 3u);  // "0" in three layers
    // The glow layers switch the blend mode, and it must be back at none for whatever is drawn
    // next.
    EXPECT_EQ(p.canvas.blend_mode(), canvas::BlendMode::none);

    // Powering down: everything fades out together once past its delay.
    p.client.cockpit_power_off_tick = 200;
    // The power-on tick is still set here; the power-off tick is looked at first and decides the
    // direction. 300 ticks are far past the 18 steps of the fade.
    p.client.tick = 200 + 300;
    p.canvas.clear_log();
    ASSERT_TRUE(draw_cockpit_instruments(p.canvas, p.viewport, p.client, p.glyphs, 9));
    EXPECT_TRUE(p.canvas.fills().empty());

    // No power transition, or no own aircraft: nothing.
    p.client.cockpit_power_off_tick.reset();
    // Both ticks have to go: with only the power-off tick cleared, the power-on tick from the
    // start would light the panel again.
    p.client.cockpit_power_on_tick.reset();
    ASSERT_TRUE(p.draw_at(100));
    EXPECT_TRUE(p.canvas.log().empty());
}

// The fill is 0.00038 units wide per thousandth of fuel, so 500 gives 0.19 and 50000 gives 19. The
// glow is looked up by its top left corner, which separates it from the fill itself.
TEST(CockpitInstruments, FuelGlowOnlyAboveHalfAUnit) {
    Panel p;
    p.client.aircraft.at("me").fuel_remaining_milli = 500;  // w = 0.19
    ASSERT_TRUE(p.draw_at(100));
    EXPECT_TRUE(p.canvas.lines_starting("fill 461,400").empty());
    p.client.aircraft.at("me").fuel_remaining_milli = 50000;  // w = 19
    ASSERT_TRUE(p.draw_at(100));
    // The fill starts at 464, so the glow reaches 3 units past it on either side: 461 to 486,
    // which is 19 + 6 = 25 wide.
    EXPECT_EQ(p.canvas.lines_starting("fill 461,400"), (std::vector<std::string>{"fill 461,400,25,12"}));
}

TEST(CockpitMfd, DamageStatesEventsAndTheKillSkull) {
    Panel p;
    // A reference to the client's own entry, so the changes made below through p.client reach the
    // draw without fetching it again.
    const auto& own = p.client.aircraft.at("me");
    // Draws the display afresh and compares the number of lit glyphs, not their letters. The texts
    // used here differ in that number: "DMG OK" makes 15 fills, "DMG SMK" 18 and "HIT OUT57" 24.
    auto texts_drawn = [&](const char* text) {
        p.canvas.clear_log();
        EXPECT_TRUE(draw_cockpit_mfd(p.canvas, p.viewport, p.client, own, p.glyphs, 1.0f));
        // Each lit glyph of the text (all but spaces) is one green fill per layer.
        const std::string_view t(text);
        return p.green_fills() == 3 * static_cast<std::size_t>(t.size() - std::count(t.begin(), t.end(), ' '));
    };
    EXPECT_TRUE(texts_drawn("DMG OK"));
    p.client.aircraft.at("me").status.smoke_present = true;
    EXPECT_TRUE(texts_drawn("DMG SMK"));

    // A current readout replaces the state: "HIT OUT" and its count.
    p.client.tick = 1000;
    // 57 is the count shown, and tick 990 is ten ticks behind the client's 1000. Smoke is still
    // present, so this also shows that the readout goes before the damage state.
    p.client.outgoing_damage_feedback = state::DamageFeedback{57, 990, 0, state::DamageFeedbackDirection::Outgoing};
    EXPECT_TRUE(texts_drawn("HIT OUT57"));

    // A recent kill shows only the skull, tinted cyan.
    assets::CockpitGlyphSheet skull = glyph_sheet({{"kill_skull_closed"}, {"kill_skull_open"}}, 9, 9, 9);
    p.glyphs.sheets.emplace("kill_skull", skull);
    p.client.damage_feedback_tick = 1000 - 30;  // (30 / 30) odd: open
    p.canvas.clear_log();
    ASSERT_TRUE(draw_cockpit_mfd(p.canvas, p.viewport, p.client, own, p.glyphs, 1.0f));
    // The skull is a plain bitmap without glow layers, so its one lit pixel makes one fill, and
    // any text drawn beside it would add more.
    ASSERT_EQ(p.canvas.fills().size(), 1u);
    // The sheet's pixels are grey (9, 9, 9), so this colour can only come from the tint.
    EXPECT_EQ(p.canvas.fills()[0].color, (canvas::Color{0x5E, 0xF2, 0xFF, 255}));
    // The lit pixel's box (one pixel at 0.82 units) centred on (308, 393).
    EXPECT_EQ(p.canvas.fills()[0].rect.x, 308);
    EXPECT_EQ(p.canvas.fills()[0].rect.y, 393);
    p.client.damage_feedback_tick = 1000 - 180;  // too old: the readout again
    EXPECT_TRUE(texts_drawn("HIT OUT57"));
}

}  // namespace
}  // namespace zorv_client::view3d
