/*
 * Tests how the cockpit finds its frame image for the viewed aircraft and draws it, using a small
 * synthetic scene and a canvas that records calls as lines of text. The scene gives each pinned
 * profile the id and hash of its pin, so a test can change one thing and watch the binding or the
 * fallback react. The drawing tests check call order, counts and texture numbers, which build up
 * in the cockpit state and canvas as calls follow each other. Three tests load the development
 * bundle instead, to hold the pins and the glyph art against the stored assets.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tools/recording_canvas/recording_canvas.hpp"
#include "tests/zorv_client/view3d/scene_fixture.hpp"
#include "zorv_client/hud/font5x7.hpp"
#include "zorv_client/view3d/cockpit/cockpit_instruments.hpp"
#include "zorv_client/view3d/cockpit/cockpit_overlay_pins.hpp"
#include "zorv_client/view3d/cockpit/cockpit_view.hpp"

namespace zorv_client::view3d {
namespace {

using testing::add_aircraft;
using testing::level_aircraft;
using testing::make_own;
using recording_canvas::RecordingCanvas;

assets::CockpitOverlay small_overlay() {
    assets::OverlayRuns runs;
    runs.width = 8;
    runs.height = 6;
    runs.runs = {{0, 7, 5, {40, 40, 40, 255}}};
    return runs;
}

// A profile bound to the pinned forward image of its type.
assets::LoadedAircraftProfile pinned_profile(const CockpitOverlayPin& pin) {
    // Id and hash come from the same pin; a wrong hash alone is enough to lose the binding. Only
    // the forward and left images are set, which is why look preset 0, rear-down, copies nothing
    // in the composition tests.
    assets::LoadedAircraftProfile p;
    p.forward_overlay_asset_id = std::string(pin.overlay_asset_id);
    p.forward_overlay_sha256 = std::string(pin.sha256);
    p.overlay_forward = small_overlay();
    p.overlay_left = small_overlay();
    return p;
}

// One own aircraft, level at 100000 mm and using type_b, with a profile in the assets for each
// pin. Tests edit these members in place, so each test needs a scene of its own.
struct CockpitScene {
    state::ClientState client = testing::empty_client();
    assets::ClientRenderAssets assets;
    CockpitScene() {
        auto me = level_aircraft("me", 0, 0, 100000);
        me.aircraft_profile_id = "aircraft/type_b";
        add_aircraft(client, me);
        make_own(client, "me");
        for (const auto& pin : cockpit_overlay_pins) assets.aircraft_profiles.emplace(pin.profile_id, pinned_profile(pin));
    }
};

TEST(CockpitBinding, OnlyForThePinnedForwardImage) {
    CockpitScene s;
    // The numbers are the camera mode, the look preset and the render target: 2 with 6 is the
    // cockpit view looking forward, and the 1 comes back as render_target.
    auto binding = find_cockpit_overlay_binding(s.client, s.assets, 2, 6, 1);
    ASSERT_TRUE(binding);
    EXPECT_EQ(binding->profile_id, "aircraft/type_b");
    EXPECT_EQ(binding->overlay_asset_id, "ui/cockpit/type_b_forward");
    EXPECT_EQ(binding->left_anchor, (std::pair<std::int32_t, std::int32_t>{248, 279}));
    EXPECT_EQ(binding->right_anchor, (std::pair<std::int32_t, std::int32_t>{392, 279}));
    EXPECT_EQ(binding->render_target, 1);
    EXPECT_EQ(binding->aircraft, s.client.presented_my_aircraft());

    // These two calls each change one argument of the call that succeeded, so a failure points at
    // that condition alone.
    EXPECT_FALSE(find_cockpit_overlay_binding(s.client, s.assets, 0, 6, 1));  // chase camera
    EXPECT_FALSE(find_cockpit_overlay_binding(s.client, s.assets, 2, 2, 1));  // looking right
    // Only the hash changes here. The asset id still matches the pin, so an image stored under the
    // right id but with other contents gets no binding.
    s.assets.aircraft_profiles.at("aircraft/type_b").forward_overlay_sha256 = std::string(64, '0');
    EXPECT_FALSE(find_cockpit_overlay_binding(s.client, s.assets, 2, 6, 1));
    s.client.aircraft.at("me").aircraft_profile_id = "aircraft/type_c";
    EXPECT_FALSE(find_cockpit_overlay_binding(s.client, s.assets, 2, 6, 1));
}

// A profile whose hash differs from its pin finds no binding, so a new forward image in the bundle
// needs its pin updated in the same change.
TEST(CockpitBinding, PinsMatchTheDevelopmentBundle) {
    zorv_assets::AssetBundleLocator locator(std::filesystem::path(ZORV_SOURCE_DIR "/bundles/runtime"));
    std::string diagnostics;
    auto assets = assets::load_render_assets(locator, &diagnostics);
    // Stops the test with the loader's message, because the lines below dereference the result,
    // which holds no assets after a failure.
    ASSERT_TRUE(assets) << assets.error().message();
    for (const auto& pin : cockpit_overlay_pins) {
        // at() throws when the bundle lacks a pinned profile, so a missing profile fails the test
        // instead of being passed over.
        const auto& profile = assets->aircraft_profiles.at(std::string(pin.profile_id));
        EXPECT_EQ(profile.forward_overlay_asset_id, pin.overlay_asset_id);
        EXPECT_EQ(profile.forward_overlay_sha256, std::string(pin.sha256)) << pin.profile_id;
        EXPECT_TRUE(profile.overlay_forward.has_value());
    }
}

TEST(CockpitGlyphArt, TheDevelopmentBundleWritesWithTheBuiltInFont) {
    zorv_assets::AssetBundleLocator locator(std::filesystem::path(ZORV_SOURCE_DIR "/bundles/runtime"));
    auto glyphs = assets::load_cockpit_glyph_assets(locator);
    ASSERT_TRUE(glyphs) << glyphs.error().message();
    // "A" of the small sheet (cells of 11 x 15): the font's rows at two by
    // two pixels a dot, from the cell's top-left corner.
    const auto* sheet = glyphs->sheet("avionics_small");
    ASSERT_NE(sheet, nullptr);
    const auto& cell = sheet->glyphs.at("A").cell_px;
    const auto& rows = text::slot_rows(text::glyph_slot(U'A'));
    // Seven rows and five columns of two pixels each cover 14 by 10 of the 11 x 15 cell. The spare
    // last row and column are not checked.
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 10; ++x) {
            // Pixels are four bytes each, row after row, and the + 3 picks the alpha byte. The
            // cell's left and top are added because all glyphs share one sheet image.
            const std::size_t at =
                (static_cast<std::size_t>(cell[1] + y) * sheet->core.width + static_cast<std::size_t>(cell[0] + x)) * 4 + 3;
            // Bit 4 of a row is its leftmost dot. For x = 3, y = 5 this reads row 2 and bit 4 - 1
            // = 3, the second dot of the third row. Comparing lit with lit catches stray pixels as
            // well as missing ones.
            EXPECT_EQ(sheet->core.pixels[at] != 0, ((rows[y / 2] >> (4 - x / 2)) & 1) != 0) << x << "," << y;
        }
    for (const char* icon : {"autopilot_level", "autopilot_climb", "autopilot_orbit"})
        EXPECT_TRUE(glyphs->sheet("cockpit_icons")->glyphs.contains(icon)) << icon;
}

// Every text element of the instruments is legible at the smallest render
// target (640 x 480, one screen pixel a cockpit unit): a dot of the 5 x 7
// font, drawn at the element's scale, covers at least one screen pixel, so
// no row or column of a glyph is lost. The dot is the lit width of "8"
// (all five columns) over five.
TEST(CockpitGlyphArt, EveryInstrumentTextKeepsEachFontDotAtTheSmallestTarget) {
    zorv_assets::AssetBundleLocator locator(std::filesystem::path(ZORV_SOURCE_DIR "/bundles/runtime"));
    auto glyphs = assets::load_cockpit_glyph_assets(locator);
    ASSERT_TRUE(glyphs) << glyphs.error().message();
    // The list is kept by hand: a new text element is covered only once it is added here.
    for (const CockpitTextElement& element : {speed_label_element, speed_value_element, altitude_label_element,
                                              altitude_value_element, mfd_element, compass_element, gun_ammo_element}) {
        SCOPED_TRACE(element.sheet);
        const auto* sheet = glyphs->sheet(element.sheet);
        ASSERT_NE(sheet, nullptr);
        const auto& cell = sheet->glyphs.at("8").cell_px;
        // The bounds start crossed, so a cell with no lit pixel gives a negative dot width and
        // fails the check below rather than passing it.
        std::int32_t first = cell[2], last = -1;
        for (std::int32_t y = 0; y < cell[3]; ++y)
            for (std::int32_t x = 0; x < cell[2]; ++x)
                if (sheet->core.pixels[(static_cast<std::size_t>(cell[1] + y) * sheet->core.width +
                                        static_cast<std::size_t>(cell[0] + x)) * 4 + 3] != 0)
                    first = std::min(first, x), last = std::max(last, x);
        // With columns 0 to 9 lit this is (9 + 1 - 0) / 5 = 2 sheet pixels a dot, for which 0.5 is
        // the smallest scale that passes.
        const float dot = static_cast<float>(last + 1 - first) / 5.0f;
        EXPECT_GE(dot * element.scale, 1.0f) << "dot of " << dot << " sheet pixels at scale " << element.scale;
    }
}

TEST(CockpitComposition, OverlayByLookPresetThenInstruments) {
    CockpitScene s;
    SoftwarePresenter presenter;
    CockpitState cockpit;
    RecordingCanvas canvas;
    const ViewportRect viewport{0, 0, 640, 480};
    ASSERT_TRUE(draw_cockpit(presenter, cockpit, canvas, s.client, s.assets, viewport, 4, 0, {}));
    EXPECT_TRUE(canvas.log().empty());  // presets 3 to 5 have no overlay
    ASSERT_TRUE(draw_cockpit(presenter, cockpit, canvas, s.client, s.assets, viewport, 1, 0, {}));
    // The log is not cleared between these calls, so the counts are running totals: one copy after
    // looking left, and still one after preset 0.
    EXPECT_EQ(canvas.lines_starting("copy").size(), 1u);
    ASSERT_TRUE(draw_cockpit(presenter, cockpit, canvas, s.client, s.assets, viewport, 0, 0, {}));  // no rear-down overlay
    EXPECT_EQ(canvas.lines_starting("copy").size(), 1u);

    // Looking forward with a young reaction: the overlay, both glow passes
    // at full alpha.
    CockpitReaction r;
    r.screen_x = 248;
    r.screen_y = 279;
    r.age_steps = 1;
    // Clears the recorded lines only. The cockpit state keeps the left frame as texture 1 from the
    // earlier call, so the forward frame becomes texture 2; dropping that call would shift the
    // numbers expected below.
    canvas.clear_log();
    ASSERT_TRUE(draw_cockpit(presenter, cockpit, canvas, s.client, s.assets, viewport, 6, 0, std::span(&r, 1)));
    EXPECT_EQ(canvas.lines_starting("copy").size(), 3u);
    // Textures 1 and 2 are the left and forward frames, 3 and 4 the glows.
    EXPECT_EQ(canvas.lines_starting("texture.alpha"),
              (std::vector<std::string>{"texture.alpha 2 255", "texture.alpha 3 255", "texture.alpha 4 255"}));

    // A viewed aircraft of an unknown profile uses "aircraft/type_a".
    s.client.aircraft.at("me").aircraft_profile_id = "aircraft/nothing";
    // Compares addresses, so the result has to be the stored profile itself and not an equal copy.
    EXPECT_EQ(cockpit_profile(s.client, s.assets), &s.assets.aircraft_profiles.at("aircraft/type_a"));
    // With type_a gone as well, the lookup still ends at a profile that exists rather than giving
    // up.
    s.assets.aircraft_profiles.erase("aircraft/type_a");
    EXPECT_EQ(cockpit_profile(s.client, s.assets), &s.assets.aircraft_profiles.at("aircraft/type_b"));
}

// The scene is written under the frame image's copy: the cover named
// before the scene must be the copy draw_cockpit then makes, or the
// pixels left unwritten would show.
TEST(CockpitComposition, TheCoverIsTheFrameImagesCopy) {
    CockpitScene s;
    CockpitReaction r;
    r.screen_x = 248;
    r.screen_y = 279;
    r.age_steps = 2;
    struct Case {
        const char* name;
        std::uint8_t look_preset;
        // A view, not a copy: the span of the glow case points at r above, which has to outlive
        // the loop.
        std::span<const CockpitReaction> reactions;
        ViewportRect viewport;
    };
    // The first two cases must give no cover and the other three must give one. The moved viewport
    // would expose a cover whose destination ignores the viewport's origin.
    const Case cases[] = {
        {"no frame image for the preset", 4, {}, {0, 0, 640, 480}},
        {"no rear-down frame image", 0, {}, {0, 0, 640, 480}},
        {"looking left", 1, {}, {0, 0, 640, 480}},
        {"forward with a reaction's glow", 6, std::span(&r, 1), {0, 0, 640, 480}},
        {"a viewport away from the corner", 6, {}, {16, 12, 320, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Presenter, state and canvas are new for each case, since a frame texture kept from an
        // earlier case would upset the creation count at the end.
        SoftwarePresenter presenter;
        CockpitState cockpit;
        RecordingCanvas canvas;
        const auto cover = cockpit_cover(cockpit, canvas, s.client, s.assets, c.viewport, c.look_preset, c.reactions);
        // Drops what cockpit_cover logged, its texture creation included, so that everything
        // counted below was done by draw_cockpit.
        canvas.clear_log();
        ASSERT_TRUE(draw_cockpit(presenter, cockpit, canvas, s.client, s.assets, c.viewport, c.look_preset, 0, c.reactions));
        // The case with a reaction makes three copies, the frame and two glows, and so creates two
        // textures. The other cases that draw a frame make one copy and create none.
        const auto copies = canvas.lines_starting("copy");
        if (copies.empty()) {
            // Without a copy nothing hides the scene, so naming a cover here would leave unwritten
            // pixels in view.
            EXPECT_FALSE(cover.has_value());
            continue;
        }
        ASSERT_TRUE(cover.has_value());
        EXPECT_EQ(copies.front(), "copy " + std::to_string(cover->texture.value) + " all -> " +
                                      recording_canvas::to_string(cover->destination));
        // The frame image's texture was made for the cover; only the glows
        // are made now.
        EXPECT_EQ(canvas.lines_starting("texture.create").size(), copies.size() - 1);
    }
}

TEST(GunCalibration, CrossesAndTheOnceOnlyLine) {
    CockpitScene s;
    SoftwarePresenter presenter;
    CockpitState cockpit;
    // The switch is accepted with spaces around it and in mixed case.
    presenter.render.environment = Environment::from_map({{"ZORV_POV_GUN_CALIBRATION_DEBUG", " Yes "}});
    RecordingCanvas canvas;
    auto binding = find_cockpit_overlay_binding(s.client, s.assets, 2, 6, 0);
    ASSERT_TRUE(binding);
    // The cockpit eye: 500 mm above the aircraft, looking along +x.
    Camera camera;
    camera.viewport_width = 640;
    camera.viewport_height = 480;
    camera.position = {0, 0, 100500};
    camera.forward = {1, 0, 0};
    // With z up and the view along +x, the right-hand side is -y. The opposite sign would mirror
    // whatever is projected through this camera.
    camera.right = {0, -1, 0};
    camera.up = {0, 0, 1};
    camera.focal_x = 350;
    camera.focal_y = 317;
    std::vector<std::string> lines;
    // Copies each view into a string of its own, because the lines are read after the call that
    // passed them has returned.
    auto sink = [&](std::string_view line) { lines.emplace_back(line); };
    ASSERT_TRUE(draw_gun_calibration_aid(presenter, cockpit, canvas, *binding, camera, {0, 0, 640, 480}, sink));
    ASSERT_EQ(lines.size(), 1u);
    // Index 1 has to stay the pin of type_b, the profile bound above; reordering the pins breaks
    // this expectation.
    EXPECT_EQ(lines[0],
              "pov gun calibration debug profile=aircraft/type_b overlay=ui/cockpit/type_b_forward hash=" +
                  std::string(cockpit_overlay_pins[1].sha256) +
                  " physical_depths_mm=[(Left, 1600.0), (Right, 1600.0)] near_mm=1000 padded_start_mm=1600"
                  " first_step_mm=8333.3\n");
    // The left gun's anchor cross (248, 279) in orange, half-size 3.
    const auto& log = canvas.log();
    EXPECT_EQ(log[1], "color 0xE6FFBC40");
    // The cross reaches 3 to each side of the anchor: 248 - 3 = 245 to 248 + 3 = 251 across, and
    // 279 - 3 = 276 to 279 + 3 = 282 down. At 640 x 480 a cockpit unit is one screen pixel, so the
    // anchor needs no scaling.
    EXPECT_EQ(log[2], "line 245,279 251,279");
    EXPECT_EQ(log[3], "line 248,276 248,282");
    ASSERT_TRUE(draw_gun_calibration_aid(presenter, cockpit, canvas, *binding, camera, {0, 0, 640, 480}, sink));
    // Still one line: a second draw with the same presenter, state and binding does not report
    // again.
    EXPECT_EQ(lines.size(), 1u);

    // Switched off: nothing.
    presenter.render.environment = Environment::from_map({});
    // The switch takes effect at the next draw, even though the aid has already been drawn with
    // this same cockpit state.
    canvas.clear_log();
    ASSERT_TRUE(draw_gun_calibration_aid(presenter, cockpit, canvas, *binding, camera, {0, 0, 640, 480}, sink));
    EXPECT_TRUE(canvas.log().empty());
}

}  // namespace
}  // namespace zorv_client::view3d
