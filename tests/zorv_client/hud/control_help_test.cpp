/*
 * Checks the controls help sheets by the lines they leave in a RecordingCanvas log. Background,
 * frame, title and column divider come before the sections, so early entries are compared by index
 * and later ones looked up with has_line. Below its sections the flight sheet has a band with a
 * ControllerPicture and callouts; the picture becomes a texture when first drawn and keeps it for
 * later frames. The last tests cover a picture that cannot be decoded and a texture that cannot be
 * made.
 */
#include "zorv_client/hud/control_help.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tools/recording_canvas/recording_canvas.hpp"

namespace zorv_client::hud {
namespace {

using recording_canvas::RecordingCanvas;

using recording_canvas::target_sizes;

// The reporter keeps the pointer and adds to the vector when it is called, so the vector has to
// outlive the picture.
ControllerPicture bundled_picture(std::vector<std::string>* reports) {
    return ControllerPicture::from_file(std::filesystem::path(ZORV_SOURCE_DIR "/bundles/runtime") /
                                            ControllerPicture::bundle_path,
                                        [reports](std::string_view line) { reports->emplace_back(line); });
}

// Looks for a whole log line wherever it stands, so the caller does not depend on the order of
// drawing.
bool has_line(const RecordingCanvas& canvas, const std::string& line) {
    return std::find(canvas.log().begin(), canvas.log().end(), line) != canvas.log().end();
}

TEST(ControlHelp, ScaleFitsTheWidestKeyAndActionInAColumn) {
    const std::int32_t expected[] = {1, 2, 3, 5};
    for (std::uint8_t target = 0; target < 4; ++target) EXPECT_EQ(help_scale(LayoutContext{target}), expected[target]);
}

TEST(ControlHelp, FlightSheetAt640) {
    std::vector<std::string> reports;
    ControllerPicture picture = bundled_picture(&reports);
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_control_help_sections_overlay(canvas, LayoutContext{0}, "CONTROLS", control_help_sections(), true,
                                                   &picture, "H CLOSE   ESC BACK"));
    EXPECT_TRUE(reports.empty());
    const auto& log = canvas.log();
    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ(log[0], "color 0xCC080C18");
    EXPECT_EQ(log[1], "fill 0,0,640,480");
    EXPECT_EQ(log[3], "rect 0,0,640,480");
    // Centred: 8 characters at scale 2 are 94 wide, and (640 - 94) / 2 = 273.
    EXPECT_EQ(log[4], "text 273,14 s2 0xFF6FC3DF \"CONTROLS\"");
    EXPECT_EQ(log[6], "line 320,42 320,298");  // both columns end at 298
    EXPECT_EQ(log[7], "text 16,46 s1 0xFF6FC3DF \"FLIGHT\"");
    EXPECT_EQ(log[8], "text 16,63 s1 0xFFD8A657 \"ARROWS\"");
    // Actions start 61 right of their keys, in the right column too: 334 + 61 = 395.
    EXPECT_EQ(log[9], "text 77,63 s1 0xFFC8D4DC \"PITCH / ROLL\"");
    EXPECT_TRUE(has_line(canvas, "text 16,130 s1 0xFF6FC3DF \"LOOK\""));    // 46 + 17 + 4 x 14 + 11
    EXPECT_TRUE(has_line(canvas, "text 16,200 s1 0xFF6FC3DF \"WEAPONS\""));  // 130 + 17 + 3 x 14 + 11
    EXPECT_TRUE(has_line(canvas, "text 334,46 s1 0xFF6FC3DF \"VIEW\""));
    EXPECT_TRUE(has_line(canvas, "text 395,63 s1 0xFFC8D4DC \"MAP\""));
    EXPECT_TRUE(has_line(canvas, "line 16,305 624,305"));
    // Callouts: left actions at 18 with keys ending at 166; right keys at 468.
    EXPECT_TRUE(has_line(canvas, "text 18,326 s1 0xFFC8D4DC \"DROP BOMBS\""));
    // Keys on the left are placed by their right end: LT is 11 wide and starts at 155, D-PAD is 29
    // wide and starts at 137.
    EXPECT_TRUE(has_line(canvas, "text 155,326 s1 0xFFD8A657 \"LT\""));
    EXPECT_TRUE(has_line(canvas, "text 137,425 s1 0xFFD8A657 \"D-PAD\""));
    EXPECT_TRUE(has_line(canvas, "text 468,435 s1 0xFFD8A657 \"A\""));
    EXPECT_TRUE(has_line(canvas, "text 490,435 s1 0xFFC8D4DC \"SPAWN / CONFIRM\""));
    EXPECT_TRUE(has_line(canvas, "copy 1 all -> 170,318,300,150"));
    EXPECT_EQ(log.back(), "text 499,454 s1 0xFF6B7D87 \"H CLOSE   ESC BACK\"");

    // The texture is made once and kept.
    canvas.clear_log();
    // Drawn with the same picture on the same canvas, since the texture it kept belongs there;
    // release is given that canvas too.
    ASSERT_TRUE(draw_controller_help_band(canvas, LayoutContext{0}, &picture));
    EXPECT_TRUE(canvas.lines_starting("texture.create").empty());
    EXPECT_TRUE(has_line(canvas, "copy 1 all -> 170,318,300,150"));
    const auto* texture = canvas.texture(canvas::TextureId{1});
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->size, (canvas::Size{300, 150}));
    EXPECT_EQ(texture->blend, canvas::BlendMode::blend);
    picture.release(canvas);
    EXPECT_FALSE(canvas.texture(canvas::TextureId{1})->alive);
}

TEST(ControlHelp, ReplaySheetHasNoBand) {
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_control_help_sections_overlay(canvas, LayoutContext{0}, "REPLAY CONTROLS", replay_help_sections(),
                                                   false, nullptr, "H CLOSE   ESC QUIT"));
    // The divider follows the left column alone: 46 + 17 + 7 x 14 + 11.
    EXPECT_EQ(canvas.log()[6], "line 320,42 320,172");
    // The sheet was drawn without a band, so the rule and the picture are both absent, and a null
    // picture is accepted.
    EXPECT_FALSE(has_line(canvas, "line 16,305 624,305"));
    EXPECT_TRUE(canvas.lines_starting("copy").empty());
    // The right column runs on past the left one: VIEW after CAMERA's six rows.
    EXPECT_TRUE(has_line(canvas, "text 334,158 s1 0xFF6FC3DF \"VIEW\""));
    EXPECT_EQ(canvas.log().back(), "text 499,454 s1 0xFF6B7D87 \"H CLOSE   ESC QUIT\"");
}

TEST(ControlHelp, PositionsAtEveryTarget) {
    struct Case {
        const char* divider;
        const char* rule;
        const char* picture;
        const char* first_key;
    };
    // Positions and the picture grow with the target's width, but text by whole scales: at 1024
    // wide, 1.6 times 640, the picture is 300 x 1.6 = 480 wide while the text is at scale 2.
    const Case cases[] = {
        {"line 320,42 320,298", "line 16,305 624,305", "copy 1 all -> 170,318,300,150",
         "text 16,63 s1 0xFFD8A657 \"ARROWS\""},
        {"line 512,70 512,473", "line 26,488 998,488", "copy 1 all -> 272,509,480,240",
         "text 26,101 s2 0xFFD8A657 \"ARROWS\""},
        {"line 640,88 640,596", "line 32,610 1248,610", "copy 1 all -> 340,636,600,300",
         "text 32,126 s3 0xFFD8A657 \"ARROWS\""},
        {"line 960,134 960,894", "line 48,915 1872,915", "copy 1 all -> 510,954,900,450",
         "text 48,189 s5 0xFFD8A657 \"ARROWS\""},
    };
    std::vector<std::string> reports;
    for (std::uint8_t target = 0; target < 4; ++target) {
        // A new picture and canvas for each target, so the texture is number 1 each time.
        ControllerPicture picture = bundled_picture(&reports);
        RecordingCanvas canvas(target_sizes[target]);
        ASSERT_TRUE(draw_control_help_sections_overlay(canvas, LayoutContext{target}, "CONTROLS",
                                                       control_help_sections(), true, &picture, "H CLOSE   ESC BACK"));
        EXPECT_EQ(canvas.log()[6], cases[target].divider);
        EXPECT_TRUE(has_line(canvas, cases[target].rule)) << int(target);
        EXPECT_TRUE(has_line(canvas, cases[target].picture)) << int(target);
        EXPECT_EQ(canvas.log()[8], cases[target].first_key);
    }
}

TEST(ControlHelp, APictureThatFailsIsReportedOnceAndTheBandDrawsWithoutIt) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string report_start;
    };
    // Bytes that are no PNG and no bytes at all are treated alike.
    const Case cases[] = {
        {{1, 2, 3}, "xbox controller base png decode failed: "},
        {{}, "xbox controller base png decode failed: "},
    };
    for (const auto& c : cases) {
        std::vector<std::string> reports;
        ControllerPicture picture(c.bytes, [&](std::string_view line) { reports.emplace_back(line); });
        // A new canvas each frame shows that the picture itself remembers the failure; if it tried
        // again, there would be three reports.
        for (int frame = 0; frame < 3; ++frame) {
            RecordingCanvas canvas;
            ASSERT_TRUE(draw_control_help_sections_overlay(canvas, LayoutContext{0}, "CONTROLS",
                                                           control_help_sections(), true, &picture,
                                                           "H CLOSE   ESC BACK"));
            EXPECT_TRUE(canvas.lines_starting("copy").empty());
            EXPECT_TRUE(has_line(canvas, "line 16,305 624,305"));
            EXPECT_EQ(canvas.log().back(), "text 499,454 s1 0xFF6B7D87 \"H CLOSE   ESC BACK\"");
        }
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(reports[0].starts_with(c.report_start)) << reports[0];
    }
    std::vector<std::string> reports;
    auto missing = ControllerPicture::from_file("/nonexistent/controller.png",
                                                [&](std::string_view line) { reports.emplace_back(line); });
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_controller_help_band(canvas, LayoutContext{0}, &missing));
    // A file that cannot be read fails at the header step, so its report names that step and the
    // path.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "xbox controller base png header failed: cannot read /nonexistent/controller.png");
}

TEST(ControlHelp, ATextureFailureIsTheFramesErrorAndIsRetried) {
    std::vector<std::string> reports;
    ControllerPicture picture = bundled_picture(&reports);
    RecordingCanvas canvas;
    // The rule and 22 callout texts come first; then the texture is made.
    canvas.fail_call(23, "out of texture memory");
    // Unlike a decoding failure, this one is returned to the caller and not reported, and the
    // picture does not give up after it.
    EXPECT_EQ(draw_controller_help_band(canvas, LayoutContext{0}, &picture).error(), "out of texture memory");
    canvas.clear_log();
    // Converted to the largest std::size_t, an index this drawing does not reach, so no call fails
    // from here on.
    canvas.fail_call(static_cast<std::size_t>(-1));
    ASSERT_TRUE(draw_controller_help_band(canvas, LayoutContext{0}, &picture));
    EXPECT_EQ(canvas.lines_starting("texture.create").size(), 1u);
    // Number 2, because the failed attempt used up number 1.
    EXPECT_TRUE(has_line(canvas, "copy 2 all -> 170,318,300,150"));
    EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace zorv_client::hud
