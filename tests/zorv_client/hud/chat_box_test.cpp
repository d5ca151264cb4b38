/*
 * Checks which lines of the chat feed are shown, how they fade with age, and what exactly is drawn
 * for them. feed_window and feed_alpha are tried against tables of inputs and results. For the
 * rest a ChatBoxView is filled in and draw_chat_box draws it on a RecordingCanvas, whose log is
 * compared as text. The log holds the box colour, its fill, then a shadow and a text for each
 * line, so entry 1 is the box and entry 3 the first line's text.
 */
#include "zorv_client/hud/chat_box.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/guarded_text.hpp"
#include "tools/recording_canvas/recording_canvas.hpp"

namespace zorv_client::hud {
namespace {

using recording_canvas::RecordingCanvas;

TEST(ChatBox, FeedWindowEndsAtTheScrollOffset) {
    struct Case {
        std::size_t count, offset;
        bool expanded;
        std::size_t begin, end;
    };
    // The window ends offset lines before the newest and reaches back at most 5 lines, or 12 when
    // expanded: 20 lines at offset 2 end at 18 and begin at 13. An offset of 9 into 7 lines gives
    // an empty window at 0 and must not wrap below zero.
    const Case cases[] = {
        {7, 0, false, 2, 7}, {7, 3, false, 0, 4}, {7, 9, false, 0, 0},  {7, 7, false, 0, 0},
        {20, 0, true, 8, 20}, {3, 0, false, 0, 3}, {0, 0, false, 0, 0}, {20, 2, false, 13, 18},
    };
    for (const auto& c : cases) {
        FeedWindow w = feed_window(c.count, c.offset, c.expanded);
        EXPECT_EQ(w.begin, c.begin) << c.count << " " << c.offset;
        EXPECT_EQ(w.end, c.end) << c.count << " " << c.offset;
    }
}

TEST(ChatBox, FadesBetween300And420Ticks) {
    // Falls in a straight line over the 120 ticks and is rounded to the nearest: at 360 it is 255
    // x 60 / 120 = 127.5, giving 128.
    const std::pair<std::uint32_t, std::uint8_t> cases[] = {{0, 255},   {300, 255}, {301, 253},
                                                            {360, 128}, {419, 2},   {420, 0}};
    for (const auto& [age, alpha] : cases) EXPECT_EQ(feed_alpha(age), alpha) << age;
}

TEST(ChatBox, TypingIntoAnEmptyFeedDrawsAOneLineBox) {
    for (bool hidden : {false, true}) {
        ChatBoxView view;
        // An empty string still counts as typing, unlike a view whose typed is left unset, so the
        // prompt and cursor are drawn.
        view.typed = "";
        view.feed_hidden = hidden;
        view.current_tick = 5000;  // long after the newest entry: typing keeps it opaque
        RecordingCanvas canvas;
        ASSERT_TRUE(draw_chat_box(canvas, LayoutContext{0}, view));
        // Nine characters at scale 2 are 9 x 12 - 2 = 106 wide, and 8 of padding makes 114. The
        // shadow lies one pixel right of and below the text.
        EXPECT_EQ(canvas.log_text(),
                  "color 0xD0030608\nfill 8,438,114,22\n"
                  "text 13,443 s2 0xE8000000 \"global: _\"\n"
                  "text 12,442 s2 0xFFE2E8DC \"global: _\"\n");
    }
    ChatBoxView team;
    team.typed = "Go";
    team.typed_to_team = true;
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_chat_box(canvas, LayoutContext{0}, team));
    EXPECT_EQ(canvas.log().back(), "text 12,442 s2 0xFFEED25C \"team: Go_\"");
}

TEST(ChatBox, NothingWithoutLinesOrWhenHiddenOrFadedOut) {
    const ChatEntry one[] = {{"hi", 0}};
    ChatBoxView view;
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_chat_box(canvas, LayoutContext{0}, view));  // empty feed
    view.shown = one;
    view.feed_hidden = true;
    ASSERT_TRUE(draw_chat_box(canvas, LayoutContext{0}, view));
    view.feed_hidden = false;
    view.newest_entry_tick = 100;
    view.current_tick = 520;  // 420 ticks old
    ASSERT_TRUE(draw_chat_box(canvas, LayoutContext{0}, view));
    // The log is not cleared between the three draws, so this one check covers them all.
    EXPECT_TRUE(canvas.log().empty());
    // Expanded, it does not fade.
    view.feed_expanded = true;
    ASSERT_TRUE(draw_chat_box(canvas, LayoutContext{0}, view));
    EXPECT_EQ(canvas.log()[0], "color 0xD0030608");
}

TEST(ChatBox, LinesFadeWithTheBoxAndKeepTheirCase) {
    const ChatEntry lines[] = {{"ace: Hello", 0}, {"kill feed", 2}, {"warn", 3}};
    struct Case {
        std::uint32_t age;
        const char* box;
        const char* shadow;
        const char* tone_alpha;
    };
    // All three follow from the feed's alpha: the box has 150/255 of it, the shadow is 24 less but
    // not below 0, and the text has all of it.
    const Case cases[] = {
        {300, "0x96030608", "0xE7000000", "FF"},  // box alpha 150, shadow 231
        {360, "0x4B030608", "0x68000000", "80"},  // 128: box 75, shadow 104
        {419, "0x01030608", "0x00000000", "02"},  // 2: box 1, shadow none
    };
    for (const auto& c : cases) {
        ChatBoxView view;
        view.shown = lines;
        view.newest_entry_tick = 1000;
        view.current_tick = 1000 + c.age;
        RecordingCanvas canvas;
        ASSERT_TRUE(draw_chat_box(canvas, LayoutContext{0}, view));
        // "ace: Hello" is the widest: 118 + 8; three lines: 51 + 5 high.
        const std::string tone = c.tone_alpha;
        // The last line stays at 442, where a lone line sits, and earlier ones stack upwards in
        // steps of 17, so the box top is 460 - 56 = 404.
        EXPECT_EQ(canvas.log_text(),
                  std::string("color ") + c.box + "\nfill 8,404,126,56\n" +
                      "text 13,409 s2 " + c.shadow + " \"ace: Hello\"\n" +
                      "text 12,408 s2 0x" + tone + "E2E8DC \"ace: Hello\"\n" +
                      "text 13,426 s2 " + c.shadow + " \"kill feed\"\n" +
                      "text 12,425 s2 0x" + tone + "8EC07C \"kill feed\"\n" +
                      "text 13,443 s2 " + c.shadow + " \"warn\"\n" +
                      "text 12,442 s2 0x" + tone + "EA6962 \"warn\"\n")
            << c.age;
    }
}

TEST(ChatBox, InTheReadyRoomTheBoxMovesRightAndUp) {
    ChatBoxView view;
    view.typed = "x";
    view.in_ready_room = true;
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_chat_box(canvas, LayoutContext{0}, view));
    // "global: x_" is 118 wide; the box ends above the hint band at 446.
    EXPECT_EQ(canvas.log()[1], "fill 172,424,126,22");
    EXPECT_EQ(canvas.log()[3], "text 176,428 s2 0xFFE2E8DC \"global: x_\"");
}

TEST(ChatBox, LongLinesAreCutAndTheBoxKeepsToItsRoom) {
    const std::string long_line = "this is a rather long chat line that cannot fit the box at all";
    const ChatEntry lines[] = {{long_line, 1}};
    ChatBoxView view;
    view.shown = lines;
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_chat_box(canvas, LayoutContext{0}, view));
    // Room 500, text limit 492: 38 characters fit with the dots, and the
    // cut moves back to the space after "that".
    EXPECT_EQ(canvas.log()[1], "fill 8,438,500,22");
    // 38 characters and three dots are 41 x 12 - 2 = 490 wide; one more would pass 492. The box
    // stays 500 wide although the cut text needs just 466 + 8.
    EXPECT_EQ(canvas.log()[3], "text 12,442 s2 0xFFEED25C \"this is a rather long chat line that...\"");
}

// A line of a megabyte costs what fits of it: past its first page it
// cannot be read at all, and the box is drawn as for that page alone.
TEST(ChatBoxDeathTest, AMegabyteLineIsReadOnlyAsFarAsCanFit) {
    const testing::GuardedText text(std::size_t{1} << 20, "Bee: lorem ipsum dolor sit amet ");
    const auto drawn = [](std::string_view line) {
        const ChatEntry lines[] = {{"Ace: short", 0}, {line, 1}};
        ChatBoxView view;
        view.shown = lines;
        RecordingCanvas canvas;
        if (!draw_chat_box(canvas, LayoutContext{0}, view)) return std::vector<std::string>{};
        return canvas.log();
    };
    const std::vector<std::string> page = drawn(text.readable_prefix());
    ASSERT_EQ(page.at(1), "fill 8,421,500,39");
    // The full text is drawn in a child process, because a read past the first page would end the
    // process. Exit code 0 needs a finished draw and an equal log; a failed draw gives an empty
    // log, which differs.
    EXPECT_EXIT(std::_Exit(drawn(text.view()) == page ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(ChatBox, PositionsAtEveryTarget) {
    // Each box is 57 by 11 times 2, 3, 4 and 6, as in 57 x 3 = 171 and 11 x 3 = 33: text and
    // padding grow together.
    const char* expected[] = {"fill 8,438,114,22", "fill 13,703,171,33", "fill 16,876,228,44", "fill 24,1314,342,66"};
    for (std::uint8_t target = 0; target < 4; ++target) {
        ChatBoxView view;
        view.typed = "";
        RecordingCanvas canvas(recording_canvas::target_sizes[target]);
        ASSERT_TRUE(draw_chat_box(canvas, LayoutContext{target}, view));
        EXPECT_EQ(canvas.log()[1], expected[target]) << int(target);
    }
}

}  // namespace
}  // namespace zorv_client::hud
