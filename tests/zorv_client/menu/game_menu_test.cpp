/*
 * Drives the menu's state machine through its input methods and checks the public fields and the
 * overlay after each step. Activating a new value on a page leaves a request in target_change or
 * window_mode_change. The test then plays the caller's part: it clears the request and reports the
 * value really reached through target_change_done or window_mode_change_done. A change that
 * succeeds opens a prompt with a 15-second limit, where KEEP fills a to-store field and REVERT
 * raises a second request for the old value. Time is passed in by hand, so deadlines are tested
 * without waiting.
 */
#include "zorv_client/menu/game_menu.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace zorv_client::game_menu {
namespace {

using namespace std::chrono_literals;
using S = MenuState;

// Times below are offsets from this one instant, which lets the deadline be checked one nanosecond
// before it and exactly on it.
const Instant t0 = Instant{} + 1000s;
// The targets stand in page order, with indices 0 to 3. The tests count on this when they move:
// two steps down from 1024 (index 1) reach 1920 (index 3), and two up from 1280 (index 2) reach
// 640 (index 0).
const RenderTarget r640 = RenderTarget::classic_640();
const RenderTarget r1024 = RenderTarget::hi_1024();
const RenderTarget r1280 = RenderTarget::hi_1280();
const RenderTarget r1920 = RenderTarget::hi_1920();

// Places a menu straight into a state, skipping the calls that normally lead there. The applied
// target and window mode keep their defaults, 640x480 and windowed, and no request is pending.
GameMenu in_state(S state, std::uint8_t selection, bool revert_chosen = false) {
    GameMenu m;
    m.state = state;
    m.selection = selection;
    m.revert_chosen = revert_chosen;
    // An index like selection, not a target: starting a resolution change sets it to the index of
    // the target being left.
    m.previous = 1;
    return m;
}

using Op = std::function<void(GameMenu&)>;
// Wrapping each input in the same function type lets a table row carry it as data and the
// busy-state loop run through them.
const Op up = [](GameMenu& m) { m.move_up(); };
const Op down = [](GameMenu& m) { m.move_down(); };
const Op first = [](GameMenu& m) { m.choose_first(); };
const Op second = [](GameMenu& m) { m.choose_second(); };
const Op back = [](GameMenu& m) { m.back(); };
const Op decline = [](GameMenu& m) { m.decline_quit(); };
const Op confirm = [](GameMenu& m) { m.confirm_quit(); };
const Op activate = [](GameMenu& m) { m.activate(); };

TEST(GameMenu, StartsClosedWithNothingPending) {
    GameMenu m;
    EXPECT_EQ(m.state, S::closed);
    EXPECT_FALSE(m.is_open());
    EXPECT_EQ(m.applied_target, r640);
    EXPECT_EQ(m.applied_window_mode, WindowMode::windowed);
    // The request and to-store fields are tested for holding a value, so even a request for the
    // default mode or target would fail here.
    EXPECT_FALSE(m.target_change || m.window_mode_change || m.target_to_store || m.window_mode_to_store);
    EXPECT_FALSE(m.quit_requested);
    EXPECT_EQ(m.overlay(t0), GameMenuOverlay{ClosedView{}});
}

// Opening again while already open replaces the applied target. Index 9 lies past the last one, 3,
// and what ends up applied is 640x480.
TEST(GameMenu, OpenHighlightsResolutionAndRemembersTheActiveTarget) {
    GameMenu m;
    m.open(r1280);
    EXPECT_EQ(m.state, S::main_menu);
    EXPECT_EQ(m.selection, item_resolution);
    EXPECT_EQ(m.applied_target, r1280);
    m.open(RenderTarget::from_index(9));
    EXPECT_EQ(m.applied_target, r640);
}

// Moves that change only the state, the selection and the KEEP/REVERT choice.
TEST(GameMenu, NavigationTable) {
    // Main menu items are 0 resolution, 1 window mode and 2 quit; the quit confirmation has 0 for
    // NO and 1 for YES. Selections stop at the ends instead of wrapping. On a prompt the selection
    // stays put, because up or left chooses KEEP and down or right chooses REVERT through
    // revert_chosen alone.
    struct Case {
        std::string name;
        S state;
        std::uint8_t selection;
        bool revert_chosen;
        Op op;
        S want_state;
        std::uint8_t want_selection;
        bool want_revert_chosen;
    };
    // Leaving a page lands on the main item that opened it, whatever was selected inside: from
    // resolution page entry 3 the menu returns to item 0. Quit opens its confirmation on NO, so
    // pressing return twice there does not quit.
    const Case cases[] = {
        {"main up from quit", S::main_menu, 2, false, up, S::main_menu, 1, false},
        {"main up from window mode", S::main_menu, 1, false, up, S::main_menu, 0, false},
        {"main up stops at resolution", S::main_menu, 0, false, up, S::main_menu, 0, false},
        {"main down from resolution", S::main_menu, 0, false, down, S::main_menu, 1, false},
        {"main down from window mode", S::main_menu, 1, false, down, S::main_menu, 2, false},
        {"main down stops at quit", S::main_menu, 2, false, down, S::main_menu, 2, false},
        {"quit confirmation up", S::quit_confirmation, 1, false, up, S::quit_confirmation, 0, false},
        {"quit confirmation down", S::quit_confirmation, 0, false, down, S::quit_confirmation, 1, false},
        {"quit confirmation right", S::quit_confirmation, 0, false, second, S::quit_confirmation, 1, false},
        {"quit confirmation left", S::quit_confirmation, 1, false, first, S::quit_confirmation, 0, false},
        {"resolution page up", S::resolution_page, 2, false, up, S::resolution_page, 1, false},
        {"resolution page up stops at 0", S::resolution_page, 0, false, up, S::resolution_page, 0, false},
        {"resolution page down", S::resolution_page, 2, false, down, S::resolution_page, 3, false},
        {"resolution page down stops at 3", S::resolution_page, 3, false, down, S::resolution_page, 3, false},
        {"resolution page left ignored", S::resolution_page, 2, false, first, S::resolution_page, 2, false},
        {"window page up", S::window_mode_page, 1, false, up, S::window_mode_page, 0, false},
        {"window page down", S::window_mode_page, 0, false, down, S::window_mode_page, 1, false},
        {"window page right ignored", S::window_mode_page, 0, false, second, S::window_mode_page, 0, false},
        {"prompt down chooses revert", S::resolution_prompt, 2, false, down, S::resolution_prompt, 2, true},
        {"prompt up chooses keep", S::window_mode_prompt, 1, true, up, S::window_mode_prompt, 1, false},
        {"prompt right chooses revert", S::window_mode_prompt, 1, false, second, S::window_mode_prompt, 1, true},
        {"prompt left chooses keep", S::resolution_prompt, 2, true, first, S::resolution_prompt, 2, false},
        {"back closes main menu", S::main_menu, 1, false, back, S::closed, 1, false},
        {"back from quit confirmation", S::quit_confirmation, 1, false, back, S::main_menu, 2, false},
        {"back from resolution page", S::resolution_page, 3, false, back, S::main_menu, 0, false},
        {"back from window page", S::window_mode_page, 1, false, back, S::main_menu, 1, false},
        {"n leaves quit confirmation", S::quit_confirmation, 1, false, decline, S::main_menu, 2, false},
        {"n elsewhere ignored", S::main_menu, 0, false, decline, S::main_menu, 0, false},
        {"y elsewhere ignored", S::main_menu, 2, false, confirm, S::main_menu, 2, false},
        {"return on NO", S::quit_confirmation, 0, false, activate, S::main_menu, 2, false},
        {"return on quit item", S::main_menu, 2, false, activate, S::quit_confirmation, 0, false},
    };
    // Between raising a request and hearing its outcome the menu must ignore input, or a second
    // request could overlap the first. The closed state is held to the same rule, so a stray key
    // can neither open the menu nor quit.
    for (S busy : {S::resolution_change_requested, S::window_mode_change_requested,
                   S::resolution_revert_requested, S::window_mode_revert_requested, S::closed}) {
        // Selection 2 leaves room below it, so an accepted move_up would show as 1.
        for (const Op& op : {up, down, first, second, back, decline, confirm, activate}) {
            GameMenu m = in_state(busy, 2);
            op(m);
            EXPECT_EQ(m.state, busy);
            EXPECT_EQ(m.selection, 2);
            EXPECT_FALSE(m.target_change || m.window_mode_change || m.quit_requested);
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameMenu m = in_state(c.state, c.selection, c.revert_chosen);
        c.op(m);
        EXPECT_EQ(m.state, c.want_state);
        EXPECT_EQ(m.selection, c.want_selection);
        EXPECT_EQ(m.revert_chosen, c.want_revert_chosen);
        // Nothing in the table may raise a request; even return on the quit item only moves to the
        // confirmation.
        EXPECT_FALSE(m.target_change || m.window_mode_change || m.quit_requested);
    }
}

TEST(GameMenu, QuitIsConfirmedByYesOrByReturnOnYes) {
    GameMenu m;
    m.open(r640);
    m.move_up();  // stays on resolution
    m.move_down();
    m.move_down();
    m.activate();
    ASSERT_EQ(m.state, S::quit_confirmation);
    // The confirmation opened on NO, so the answer must be moved to YES first; activating at once
    // would go back to the main menu.
    m.choose_second();
    m.activate();
    // Taking the request also clears it, so one confirmation is acted on once and the second take
    // returns false.
    EXPECT_TRUE(m.take_quit_request());
    EXPECT_FALSE(m.quit_requested);
    EXPECT_FALSE(m.take_quit_request());

    // Confirming directly does not depend on the highlighted answer: it quits even with NO
    // selected.
    GameMenu y = in_state(S::quit_confirmation, answer_no);
    y.confirm_quit();
    EXPECT_TRUE(y.quit_requested);
}

TEST(GameMenu, PagesOpenOnTheAppliedValue) {
    GameMenu m;
    m.open(r1024);
    m.activate();
    EXPECT_EQ(m.state, S::resolution_page);
    // The view's first value is the highlighted entry and the second is the one in effect; on
    // opening they are equal.
    EXPECT_EQ(m.overlay(t0), GameMenuOverlay(ResolutionPageView{r1024, r1024}));

    GameMenu w;
    // open() receives only the target, so the window mode has to be in its field beforehand for
    // the page to start on fullscreen.
    w.applied_window_mode = WindowMode::fullscreen;
    w.open(r640);
    w.move_down();
    w.activate();
    EXPECT_EQ(w.state, S::window_mode_page);
    EXPECT_EQ(w.overlay(t0), GameMenuOverlay(WindowModePageView{WindowMode::fullscreen, WindowMode::fullscreen}));
}

// The first activate opens the page on the applied value and the second picks that same value. No
// request results, so no prompt would follow for a change that changes nothing.
TEST(GameMenu, ReturnOnTheAppliedValueDoesNothing) {
    GameMenu m;
    m.open(r1280);
    m.activate();
    m.activate();
    EXPECT_EQ(m.state, S::resolution_page);
    EXPECT_FALSE(m.target_change);

    // Back returns to item 0, from which one step down reaches window mode.
    m.back();
    m.move_down();
    m.activate();
    m.activate();
    EXPECT_EQ(m.state, S::window_mode_page);
    EXPECT_FALSE(m.window_mode_change);
}

// Running at 1280x960, the player picks 640x480 and then leaves the prompt
// alone: it reverts after 15 seconds and nothing is stored.
TEST(GameMenu, UnansweredResolutionPromptRevertsAfterFifteenSeconds) {
    GameMenu m;
    m.open(r1280);
    m.activate();
    m.move_up();
    m.move_up();
    m.activate();
    ASSERT_EQ(m.state, S::resolution_change_requested);
    EXPECT_EQ(m.target_change, r640);
    // The fallback travels with the request and names the target still running, 1280x960.
    EXPECT_EQ(m.target_fallback, r1280);
    EXPECT_EQ(m.previous, r1280.index());
    // While the change is pending the page still shows the old target as current.
    EXPECT_EQ(m.overlay(t0), GameMenuOverlay(ResolutionPageView{r640, r1280}));

    // Clearing the field stands for the caller taking the request. The outcome is then reported
    // with its time, and the 15 seconds count from that time, not from the key press.
    m.target_change.reset();
    m.target_change_done(r640, t0);
    ASSERT_EQ(m.state, S::resolution_prompt);
    EXPECT_EQ(m.applied_target, r640);
    EXPECT_EQ(m.overlay(t0), GameMenuOverlay(ResolutionPromptView{r640, r1280, false, 15}));
    // Seconds left are rounded up: 14.999999999 still reads 15, and 14 seconds in reads 1. Past
    // the deadline the count stays at 0 rather than going negative.
    EXPECT_EQ(m.overlay(t0 + 1ns), GameMenuOverlay(ResolutionPromptView{r640, r1280, false, 15}));
    EXPECT_EQ(m.overlay(t0 + 14s), GameMenuOverlay(ResolutionPromptView{r640, r1280, false, 1}));
    EXPECT_EQ(m.overlay(t0 + 16s), GameMenuOverlay(ResolutionPromptView{r640, r1280, false, 0}));

    // Drawing the overlay at 16 seconds did not end the prompt; only tick acts on the deadline.
    // The limit is inclusive: one nanosecond short leaves the prompt open, and exactly 15 seconds
    // reverts.
    m.tick(t0 + 15s - 1ns);
    EXPECT_EQ(m.state, S::resolution_prompt);
    m.tick(t0 + 15s);
    ASSERT_EQ(m.state, S::resolution_revert_requested);
    EXPECT_EQ(m.target_change, r1280);
    // A revert is a change in the other direction, so request and fallback trade places.
    EXPECT_EQ(m.target_fallback, r640);
    EXPECT_EQ(m.selection, r1280.index());

    m.target_change.reset();
    // An outcome reported in the revert state leads back to the page, not to another prompt, so a
    // revert needs no confirming.
    m.target_change_done(r1280, t0 + 15s);
    EXPECT_EQ(m.state, S::resolution_page);
    EXPECT_EQ(m.applied_target, r1280);
    EXPECT_EQ(m.selection, r1280.index());
    EXPECT_FALSE(m.target_to_store);
}

TEST(GameMenu, KeepStoresAndAppliesTheNewValue) {
    GameMenu m;
    m.open(r640);
    m.activate();
    m.move_down();
    m.move_down();
    m.activate();
    m.target_change.reset();
    m.target_change_done(r1280, t0);
    // Goes to REVERT and back to KEEP, so activate must follow the latest choice.
    m.move_down();
    m.move_up();
    m.activate();
    EXPECT_EQ(m.state, S::resolution_page);
    EXPECT_EQ(m.target_to_store, r1280);
    EXPECT_EQ(m.applied_target, r1280);
    // Far beyond the 15 seconds, this shows that keeping the value cancels the deadline.
    m.tick(t0 + 60s);
    EXPECT_EQ(m.state, S::resolution_page);
}

TEST(GameMenu, EscapeOnAPromptRevertsLikeRevert) {
    for (bool by_escape : {true, false}) {
        SCOPED_TRACE(by_escape);
        GameMenu m;
        m.open(r640);
        m.move_down();
        m.activate();
        m.move_down();
        m.activate();
        ASSERT_EQ(m.state, S::window_mode_change_requested);
        EXPECT_EQ(m.window_mode_change, WindowMode::fullscreen);
        m.window_mode_change.reset();
        m.window_mode_change_done(WindowMode::fullscreen, t0);
        ASSERT_EQ(m.state, S::window_mode_prompt);
        // Half a second in, 14.5 seconds remain and round up to 15.
        EXPECT_EQ(m.overlay(t0 + 500ms),
                  GameMenuOverlay(WindowModePromptView{WindowMode::fullscreen, WindowMode::windowed, false, 15}));
        if (by_escape) {
            m.back();
        } else {
            m.choose_second();
            m.activate();
        }
        EXPECT_EQ(m.state, S::window_mode_revert_requested);
        EXPECT_EQ(m.window_mode_change, WindowMode::windowed);
        // Selection returns from fullscreen (1) to windowed (0) as soon as the revert is
        // requested, before its outcome arrives.
        EXPECT_EQ(m.selection, 0);
        m.window_mode_change.reset();
        m.window_mode_change_done(WindowMode::windowed, t0 + 1s);
        EXPECT_EQ(m.state, S::window_mode_page);
        EXPECT_EQ(m.applied_window_mode, WindowMode::windowed);
        EXPECT_FALSE(m.window_mode_to_store);
    }
}

TEST(GameMenu, AFailedChangeFallsBackToThePageWithoutPrompt) {
    GameMenu m;
    m.open(r1024);
    m.activate();
    m.move_down();
    m.move_down();
    m.activate();
    EXPECT_EQ(m.target_change, r1920);
    m.target_change.reset();
    // Reporting the old target instead of the requested one is how a failure is told. Selection
    // goes from 3 back to 1 and no prompt opens, as there is nothing new to keep.
    m.target_change_done(r1024, t0);
    EXPECT_EQ(m.state, S::resolution_page);
    EXPECT_EQ(m.selection, r1024.index());
    EXPECT_EQ(m.applied_target, r1024);

    GameMenu w = in_state(S::window_mode_page, 1);
    w.activate();
    w.window_mode_change.reset();
    w.window_mode_change_done(WindowMode::windowed, t0);
    EXPECT_EQ(w.state, S::window_mode_page);
    EXPECT_EQ(w.selection, 0);
}

// A closed menu takes over a mode observed from outside. During a change, a prompt or a revert it
// must not, since the applied mode is then in the hands of that exchange.
TEST(GameMenu, WindowModeIsFollowedOnlyWhileSettled) {
    GameMenu m;
    m.observe_window_mode(WindowMode::fullscreen);
    EXPECT_EQ(m.applied_window_mode, WindowMode::fullscreen);
    for (S busy : {S::window_mode_change_requested, S::window_mode_prompt, S::resolution_revert_requested}) {
        GameMenu b = in_state(busy, 0);
        EXPECT_FALSE(b.is_settled());
        b.observe_window_mode(WindowMode::fullscreen);
        EXPECT_EQ(b.applied_window_mode, WindowMode::windowed);
    }
}

// An outcome counts only in a state that waits for one; arriving in the main menu, it neither
// opens a prompt nor alters the applied values.
TEST(GameMenu, OutcomesOutsideTheirStateChangeNothing) {
    GameMenu m = in_state(S::main_menu, 1);
    m.target_change_done(r1920, t0);
    m.window_mode_change_done(WindowMode::fullscreen, t0);
    EXPECT_EQ(m.state, S::main_menu);
    EXPECT_EQ(m.applied_target, r640);
    EXPECT_EQ(m.applied_window_mode, WindowMode::windowed);
}

}  // namespace
}  // namespace zorv_client::game_menu
