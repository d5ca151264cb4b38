/*
 * Pins down what draw_game_menu_overlay puts on a recording canvas, so that a moved pixel, a
 * changed colour or a reworded option in a pinned page fails a text comparison. The draw helper
 * takes a target index, builds canvas and layout from it, and returns the log of calls. Five pages
 * are compared whole at 640x480, with spot checks at 1024x768 for the scaled panel sizes. A final
 * sweep leaves exact positions aside and checks that texts stay inside their panel at four
 * targets.
 */
#include "zorv_client/hud/game_menu_overlay.hpp"

#include <gtest/gtest.h>

#include "tools/recording_canvas/recording_canvas.hpp"
#include "zorv_client/hud/text.hpp"

namespace zorv_client::hud {
namespace {

using game_menu::GameMenuOverlay;
using render_target::RenderTarget;
using recording_canvas::RecordingCanvas;

using recording_canvas::target_sizes;

// One index picks both the canvas size and the layout, because a panel is centred on the screen
// its layout describes. EXPECT is used here since the ASSERT macros need a function that returns
// void; after a failed draw the caller still gets the calls logged so far.
std::string draw(std::uint8_t target, const GameMenuOverlay& overlay) {
    RecordingCanvas canvas(target_sizes[target]);
    EXPECT_TRUE(draw_game_menu_overlay(canvas, LayoutContext{target}, overlay));
    return canvas.log_text();
}

TEST(GameMenuOverlay, MainMenuAt640IsWidenedForItsLongestOption) {
    // A character takes 6 pixels times the scale, less one gap at the end, so the 18 characters of
    // CHANGE WINDOW MODE are (18 x 6 - 1) x 2 = 214 wide. With 40 pixels before the text and 12
    // after it the panel needs 266, two more than its design width of 264, and is centred at (640
    // - 266) / 2 = 187.
    EXPECT_EQ(draw(0, game_menu::MainMenuView{0}),
              "color 0xF2080C18\nfill 187,163,266,154\ncolor 0xFFD8A657\nrect 187,163,266,154\n"
              "text 211,181 s2 0xFFD8A657 \"GAME MENU\"\n"
              "text 211,215 s2 0xFF6FC3DF \">\"\n"
              "text 227,215 s2 0xFF6FC3DF \"CHANGE RESOLUTION\"\n"
              "text 227,241 s2 0xFF6B7D87 \"CHANGE WINDOW MODE\"\n"
              "text 227,267 s2 0xFF6B7D87 \"QUIT GAME\"\n"
              "text 211,295 s1 0xFF6B7D87 \"ENTER SELECT   ESC BACK\"\n");
    // At 1024x768 the design width wins: 422 x 246.
    const std::string at_1024 = draw(1, game_menu::MainMenuView{2});
    // The panel stays centred after scaling: (1024 - 422) / 2 = 301 and (768 - 246) / 2 = 261.
    EXPECT_NE(at_1024.find("fill 301,261,422,246\n"), std::string::npos);
    // Options count from 0, so index 2 marks the third row.
    EXPECT_NE(at_1024.find("text 339,427 s3 0xFF6FC3DF \">\"\ntext 365,427 s3 0xFF6FC3DF \"QUIT GAME\"\n"),
              std::string::npos);
}

TEST(GameMenuOverlay, QuitConfirmation) {
    // Index 1 highlights YES and index 0 would highlight NO. The choice shows by colour alone,
    // without the marker the list pages draw.
    EXPECT_EQ(draw(0, game_menu::QuitConfirmationView{1}),
              "color 0xF2080C18\nfill 190,192,260,96\ncolor 0xFFD8A657\nrect 190,192,260,96\n"
              "text 218,212 s2 0xFFD8A657 \"QUIT GAME?\"\n"
              "text 266,248 s2 0xFF6B7D87 \"NO\"\n"
              "text 344,248 s2 0xFF6FC3DF \"YES\"\n");
    // (1024 x 260 + 320) / 640 = 416 wide, (768 x 96 + 240) / 480 = 154 high.
    EXPECT_NE(draw(1, game_menu::QuitConfirmationView{0}).find("fill 304,307,416,154\n"), std::string::npos);
}

TEST(GameMenuOverlay, WindowModePageMarksSelectedAndCurrent) {
    // The first mode is the row under the cursor and the second is the one in force, so marker and
    // CURRENT tag may sit on different rows. The tag starts 12 pixels after its row's text: 228 +
    // 118 + 12 = 358.
    EXPECT_EQ(draw(0, game_menu::WindowModePageView{WindowMode::windowed, WindowMode::fullscreen}),
              "color 0xF2080C18\nfill 188,176,264,128\ncolor 0xFFD8A657\nrect 188,176,264,128\n"
              "text 212,192 s2 0xFFD8A657 \"WINDOW MODE\"\n"
              "text 210,222 s2 0xFF6FC3DF \">\"\n"
              "text 228,222 s2 0xFF6FC3DF \"WINDOWED\"\n"
              "text 228,248 s2 0xFF6B7D87 \"FULLSCREEN\"\n"
              "text 358,248 s1 0xFF8EC07C \"CURRENT\"\n"
              "text 212,284 s1 0xFF6B7D87 \"ENTER APPLY   ESC BACK\"\n");
}

TEST(GameMenuOverlay, ResolutionPageRowsScaleWithTheScreen) {
    const std::string log =
        draw(0, game_menu::ResolutionPageView{RenderTarget::hi_1280(), RenderTarget::classic_640()});
    // The tag follows the width of its own row, here 228 + 82 + 12 = 322 for the seven characters
    // of 640X480.
    EXPECT_EQ(log,
              "color 0xF2080C18\nfill 188,152,264,176\ncolor 0xFFD8A657\nrect 188,152,264,176\n"
              "text 212,168 s2 0xFFD8A657 \"RESOLUTION\"\n"
              "text 228,198 s2 0xFF6B7D87 \"640X480\"\n"
              "text 322,198 s1 0xFF8EC07C \"CURRENT\"\n"
              "text 228,224 s2 0xFF6B7D87 \"1024X768\"\n"
              "text 210,250 s2 0xFF6FC3DF \">\"\n"
              "text 228,250 s2 0xFF6FC3DF \"1280X960\"\n"
              "text 228,276 s2 0xFF6B7D87 \"1920X1440\"\n"
              "text 212,308 s1 0xFF6B7D87 \"ENTER APPLY   ESC BACK\"\n");
}

TEST(GameMenuOverlay, KeepOrRevertMessage) {
    // Seconds are padded to two characters, which keeps the message the same length from 99 down
    // to 0; 100 simply takes a third. The names keep their case here, while the prompt below shows
    // them in capitals.
    EXPECT_EQ(keep_or_revert_message("1920x1440", "640x480", 9), "1920x1440  REVERTS TO 640x480 IN  9S");
    EXPECT_EQ(keep_or_revert_message("1920x1440", "640x480", 0), "1920x1440  REVERTS TO 640x480 IN  0S");
    EXPECT_EQ(keep_or_revert_message("FULLSCREEN", "WINDOWED", 15), "FULLSCREEN  REVERTS TO WINDOWED IN 15S");
    EXPECT_EQ(keep_or_revert_message("a", "b", 100), "a  REVERTS TO b IN 100S");
}

TEST(GameMenuOverlay, KeepOrRevertPrompt) {
    // The true puts the highlight on REVERT, and the false in the window mode prompt puts it on
    // KEEP.
    EXPECT_EQ(draw(0, game_menu::ResolutionPromptView{RenderTarget::hi_1920(), RenderTarget::classic_640(), true, 9}),
              "color 0xF2080C18\nfill 176,180,288,120\ncolor 0xFFD8A657\nrect 176,180,288,120\n"
              "text 196,194 s2 0xFFD8A657 \"KEEP THESE SETTINGS?\"\n"
              "text 196,222 s1 0xFFC8D4DC \"1920X1440  REVERTS TO 640X480 IN  9S\"\n"
              "text 216,254 s2 0xFF6B7D87 \"KEEP\"\n"
              "text 326,254 s2 0xFF6FC3DF \"REVERT\"\n");
    const std::string window = draw(
        0, game_menu::WindowModePromptView{WindowMode::fullscreen, WindowMode::windowed, false, 0});
    EXPECT_NE(window.find("fill 170,180,300,120\n"), std::string::npos);
    EXPECT_NE(window.find("\"FULLSCREEN  REVERTS TO WINDOWED IN  0S\""), std::string::npos);
    EXPECT_NE(window.find("text 210,254 s2 0xFF6FC3DF \"KEEP\""), std::string::npos);
    // A closed menu counts as a successful draw that makes no calls.
    EXPECT_EQ(draw(0, game_menu::ClosedView{}), "");
}

// Every text of every page lies inside its panel at every render target.
TEST(GameMenuOverlay, EveryPageFitsItsPanelAtEveryTarget) {
    // ClosedView has to stay out of this list: it fills nothing, and the loop below takes the
    // front of the fills.
    const GameMenuOverlay pages[] = {
        game_menu::MainMenuView{1},
        game_menu::QuitConfirmationView{0},
        game_menu::ResolutionPageView{RenderTarget::hi_1920(), RenderTarget::hi_1024()},
        game_menu::WindowModePageView{WindowMode::fullscreen, WindowMode::fullscreen},
        game_menu::ResolutionPromptView{RenderTarget::hi_1920(), RenderTarget::hi_1024(), false, 15},
        game_menu::WindowModePromptView{WindowMode::fullscreen, WindowMode::windowed, true, 3},
    };
    for (std::uint8_t target = 0; target < 4; ++target)
        for (const auto& page : pages) {
            RecordingCanvas canvas(target_sizes[target]);
            ASSERT_TRUE(draw_game_menu_overlay(canvas, LayoutContext{target}, page));
            // The panel's ground is the first fill of a page, so its rectangle bounds the texts
            // that follow.
            const Rect panel = canvas.fills().front().rect;
            EXPECT_GE(panel.x, 0);
            EXPECT_LE(panel.x + panel.w, static_cast<std::int32_t>(target_sizes[target].width));
            for (const auto& t : canvas.texts()) {
                EXPECT_GE(t.x, panel.x) << t.text;
                // The target is cast to int because a std::uint8_t would be streamed as a
                // character.
                EXPECT_LE(t.x + text::text_width(t.text, t.scale), panel.x + panel.w) << t.text << " " << int(target);
                // Glyphs are 7 rows high at scale 1, so a text's bottom edge is its top plus 7
                // times its scale.
                EXPECT_LE(t.y + 7 * t.scale, panel.y + panel.h) << t.text << " " << int(target);
            }
        }
}

}  // namespace
}  // namespace zorv_client::hud
