/*
 * Drives a menu and a display through run_game_menu_step at chosen instants, then checks the
 * menu's state, the calls that reached a scripted window, the settings file and the two output
 * streams. Choosing an entry leaves a request in the menu; the next step applies it to the display
 * and opens a prompt, or returns to the page when the change fails. Keeping, backing out or
 * letting 15 seconds pass ends the prompt, and again a step carries out the answer. A test
 * therefore has to call step() after its menu input before it looks at the window or the file.
 */
#include "zorv_client/shell/game_menu_step.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "scripted_window.hpp"
#include "support/temp_dir.hpp"
#include "zorv_client/shell/player_settings.hpp"

namespace zorv_client {
namespace {

using namespace std::chrono_literals;
using game_menu::GameMenu;
using game_menu::Instant;
using game_menu::MenuState;
using player_settings::PlayerSettings;
using testing::ScriptedWindow;

const RenderTarget target_640 = RenderTarget::classic_640();
const RenderTarget target_1024 = RenderTarget::hi_1024();
const RenderTarget target_1280 = RenderTarget::hi_1280();
// Every time is an offset from this fixed instant, so deadlines are reached by passing a later
// value, without sleeping.
const Instant t0 = Instant{} + 100s;

// Members are built in declaration order: dir must precede settings, and window, out and err must
// precede the display constructed from them.
class GameMenuStep : public ::testing::Test {
protected:
    // Reads settings at each call, so a test may point it at another path before stepping.
    void step(Instant now, bool fullscreen_toggle = false) {
        run_game_menu_step(menu, display, fullscreen_toggle, now, settings, err);
    }
    // The sizes in call order with the 8-character prefix cut off: "logical 1280x960" gives
    // "1280x960". Building the display adds no entry, so the list begins with the first change.
    std::vector<std::string> logical_sizes() const {
        std::vector<std::string> sizes;
        for (const auto& call : window.calls)
            if (call.starts_with("logical ")) sizes.push_back(call.substr(8));
        return sizes;
    }

    testing::TempDir dir;
    std::optional<std::filesystem::path> settings = dir / "player-settings.json";
    ScriptedWindow window{{640, 480}, 1};
    std::ostringstream out;
    std::ostringstream err;
    Display display{window, canvas::Size{1024, 768}, target_640, false, nullptr, out, err};
    GameMenu menu;
};

// 1280x960 chosen from 640x480, then left alone for 15 seconds.
TEST_F(GameMenuStep, UnkeptResolutionChangeRevertsAndIsNotStored) {
    menu.open(display.active_target());
    menu.activate();
    // The selection starts on the applied target, index 0 here, so two moves down reach 1280x960.
    menu.move_down();
    menu.move_down();
    menu.activate();
    step(t0);
    ASSERT_EQ(menu.state, MenuState::resolution_prompt);
    EXPECT_EQ(display.active_target(), target_1280);
    // One millisecond into the prompt 14.999 seconds remain and 15 is shown: the countdown rounds
    // up.
    EXPECT_EQ(menu.overlay(t0 + 1ms), game_menu::GameMenuOverlay(game_menu::ResolutionPromptView{target_1280, target_640, false, 15}));

    step(t0 + 14s);
    EXPECT_EQ(menu.state, MenuState::resolution_prompt);
    // The deadline itself counts as expired: at 14 seconds the prompt still stands, at exactly 15
    // it reverts.
    step(t0 + 15s);
    EXPECT_EQ(menu.state, MenuState::resolution_page);
    EXPECT_EQ(menu.applied_target, target_640);
    EXPECT_EQ(menu.selection, target_640.index());
    EXPECT_EQ(display.active_target(), target_640);
    EXPECT_EQ(logical_sizes(), (std::vector<std::string>{"1280x960", "640x480"}));
    EXPECT_FALSE(std::filesystem::exists(*settings));
    EXPECT_EQ(err.str(), "");
}

TEST_F(GameMenuStep, KeepStoresTheTargetWithTheModeReadFromTheFile) {
    ASSERT_TRUE(player_settings::store(settings, {WindowMode::fullscreen, target_640}));
    menu.open(display.active_target());
    menu.activate();
    menu.move_down();
    menu.activate();
    step(t0);
    ASSERT_EQ(menu.state, MenuState::resolution_prompt);
    menu.activate();  // KEEP
    step(t0 + 1s);
    EXPECT_EQ(menu.state, MenuState::resolution_page);
    // The window is windowed, but the file said full-screen: that is kept.
    EXPECT_EQ(player_settings::load(settings), (PlayerSettings{WindowMode::fullscreen, target_1024}));
    // Well past the 15 second deadline: keeping must have cancelled the revert.
    step(t0 + 30s);
    EXPECT_EQ(display.active_target(), target_1024);
}

TEST_F(GameMenuStep, AStoreFailureIsReportedAndTheMenuStaysOnThePage) {
    // A regular file where a directory is needed makes the store fail whatever the user's
    // permissions are.
    testing::write_file(dir / "blocker", "");
    settings = dir / "blocker" / "player-settings.json";
    menu.open(display.active_target());
    menu.move_down();
    menu.activate();
    menu.move_down();
    menu.activate();
    window.screen_ = {1024, 768};
    step(t0);
    ASSERT_EQ(menu.state, MenuState::window_mode_prompt);
    menu.activate();
    step(t0 + 1s);
    EXPECT_EQ(menu.state, MenuState::window_mode_page);
    // Only the store failed, so the kept mode stays applied.
    EXPECT_EQ(menu.applied_window_mode, WindowMode::fullscreen);
    const std::string reported = err.str();
    EXPECT_TRUE(reported.starts_with("player_settings_store_failed window_mode=fullscreen error=")) << reported;
    // The error text must not split the report over several lines.
    EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1);
}

TEST_F(GameMenuStep, AFailedChangeLeavesThePageOnTheFallbackWithoutPrompt) {
    // Refuses 1920 wide only, so going back to 640x480 succeeds.
    window.fail_logical_size = [](canvas::Size s) -> std::optional<std::string> {
        if (s.width == 1920) return "too big";
        return std::nullopt;
    };
    menu.open(display.active_target());
    menu.activate();
    for (int i = 0; i < 3; ++i) menu.move_down();
    menu.activate();
    step(t0);
    EXPECT_EQ(menu.state, MenuState::resolution_page);
    EXPECT_EQ(menu.selection, target_640.index());
    EXPECT_EQ(menu.overlay(t0), game_menu::GameMenuOverlay(game_menu::ResolutionPageView{target_640, target_640}));
    EXPECT_EQ(err.str(), "render_target_apply_failed target=1920x1440 error=too big; restoring 640x480\n");
    EXPECT_FALSE(std::filesystem::exists(*settings));
}

TEST_F(GameMenuStep, FullScreenKeyWorksOnlyWhileNothingIsPending) {
    // Closed menu: F11 toggles, and the window-mode page then shows it.
    step(t0, true);
    EXPECT_TRUE(window.fullscreen_);
    menu.open(display.active_target());
    menu.move_down();
    menu.activate();
    // open() was given just the render target, so the mode shown here reached the menu through the
    // step.
    EXPECT_EQ(menu.overlay(t0),
              game_menu::GameMenuOverlay(game_menu::WindowModePageView{WindowMode::fullscreen, WindowMode::fullscreen}));

    // A pending change: the key is dropped.
    menu.move_up();
    menu.activate();
    ASSERT_EQ(menu.state, MenuState::window_mode_change_requested);
    // With the request emptied but the state still pending, the step has nothing to apply, and
    // only the key could change the window.
    menu.window_mode_change.reset();
    step(t0 + 1s, true);
    EXPECT_TRUE(window.fullscreen_);
    EXPECT_EQ(menu.state, MenuState::window_mode_change_requested);

    // A prompt: dropped too.
    GameMenu prompt;
    prompt.state = MenuState::resolution_prompt;
    // Still ahead of the step at two seconds, so expiry cannot be what ends the prompt.
    prompt.deadline = t0 + 10s;
    std::swap(menu, prompt);
    step(t0 + 2s, true);
    EXPECT_TRUE(window.fullscreen_);
    EXPECT_EQ(menu.state, MenuState::resolution_prompt);
}

TEST_F(GameMenuStep, EscapeOnAWindowModePromptRestoresTheWindow) {
    window.screen_ = {1024, 768};
    menu.open(display.active_target());
    menu.move_down();
    menu.activate();
    menu.move_down();
    menu.activate();
    step(t0);
    ASSERT_EQ(menu.state, MenuState::window_mode_prompt);
    EXPECT_TRUE(window.fullscreen_);
    menu.back();
    step(t0 + 1s);
    EXPECT_FALSE(window.fullscreen_);
    EXPECT_EQ(menu.state, MenuState::window_mode_page);
    EXPECT_EQ(menu.applied_window_mode, WindowMode::windowed);
    EXPECT_FALSE(std::filesystem::exists(*settings));
    // Both directions are reported, and the second line shows the window back at 640x480.
    EXPECT_EQ(out.str(),
              "window_mode_requested=fullscreen window_mode_actual=fullscreen window=1024x768 "
              "renderer_output=1024x768\n"
              "window_mode_requested=windowed window_mode_actual=windowed window=640x480 renderer_output=640x480\n");
}

}  // namespace
}  // namespace zorv_client
