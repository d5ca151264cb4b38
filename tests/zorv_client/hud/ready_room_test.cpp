/*
 * Tests the ready room in two layers: functions that build its lines of text from world snapshots,
 * and the panel and hint band that draw those lines. The side and field helpers make snapshots, a
 * ReadyRoomView gathers them with the local side and the selected field, and the recording canvas
 * keeps the resulting calls. Much of the effort goes into length limits: names of a megabyte and
 * worlds of 200,000 sides must draw just what their visible part would draw.
 */
#include "zorv_client/hud/ready_room.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tools/recording_canvas/recording_canvas.hpp"

namespace zorv_client::hud {
namespace {

using recording_canvas::RecordingCanvas;

// The strings are taken by value and moved into the snapshot, so a caller that needs its string
// afterwards passes a copy, as an lvalue does.
WorldRuntimeSideSnapshot side(std::string id, std::string name, std::uint32_t kills) {
    WorldRuntimeSideSnapshot s;
    s.side_id = std::move(id);
    s.display_name = std::move(name);
    s.session_kill_count = kills;
    return s;
}

// With the defaults a field is operational and has a slot capacity of 0, which the status line
// reads as having no slot count to show.
WorldRuntimeFieldSnapshot field(std::string name, std::optional<std::string> side_id, std::uint32_t active,
                                std::uint32_t capacity = 0, std::uint32_t available = 0, bool operational = true) {
    WorldRuntimeFieldSnapshot f;
    // The id has to be built before the next line moves the name away.
    f.field_id = "f-" + name;
    f.display_name = std::move(name);
    f.side_id = std::move(side_id);
    f.active_aircraft_count = active;
    f.spawn_slot_capacity = capacity;
    f.available_spawn_slot_count = available;
    f.is_operational = operational;
    return f;
}

TEST(ReadyRoomLines, FieldLabelAndStatus) {
    struct Case {
        std::optional<WorldRuntimeFieldSnapshot> selected;
        const char* label;
        const char* status;
        bool full;
    };
    // Full means a capacity above 0 with no slot available, so 0 of 0 is still OPEN. A field out
    // of operation reports RUNWAY DOWN and is not full even at 0 of 8. Capitals are made of ASCII
    // letters alone, and the two bytes after CAF pass through unchanged.
    const Case cases[] = {
        {std::nullopt, "NONE", "NO FIELD", false},
        {field("Red Hill", "side_a", 0, 8, 0), "RED HILL", "SLOTS 0/8 FULL", true},
        {field("Red Hill", "side_a", 0, 8, 3), "RED HILL", "SLOTS 3/8 OPEN", false},
        {field("grass strip", std::nullopt, 0, 0, 0), "GRASS STRIP", "OPEN", false},
        {field("Red Hill", "side_a", 0, 8, 0, false), "RED HILL DOWN", "RUNWAY DOWN", false},
        {field("caf\xC3\xA9", std::nullopt, 0, 0, 0), "CAF\xC3\xA9", "OPEN", false},
    };
    for (const auto& c : cases) {
        // A null pointer stands for no selection; otherwise it points into the case, which
        // outlives the three calls.
        const WorldRuntimeFieldSnapshot* selected = c.selected ? &*c.selected : nullptr;
        EXPECT_EQ(selected_field_label(selected), c.label);
        EXPECT_EQ(ready_room_field_status_line(selected), c.status);
        EXPECT_EQ(selected_field_is_full(selected), c.full) << c.label;
    }
}

TEST(ReadyRoomLines, ActivityNamesTheBusiestEnemyFieldTheLastOfEquals) {
    // Seen from side_a, Home is the player's own, Gap has no side and Quiet has no active
    // aircraft, so none of them counts. Blue Ridge and Dune tie at 4, and the later one wins.
    const std::vector<WorldRuntimeFieldSnapshot> fields = {
        field("Home", "side_a", 9), field("Blue Ridge", "side_b", 4), field("Gap", std::nullopt, 7),
        field("Dune", "side_b", 4), field("Quiet", "side_b", 0), field("Low", "side_b", 2)};
    ReadyRoomView view{{}, fields, "side_a", nullptr};
    EXPECT_EQ(ready_room_activity_line(view), "DUNE 4 ON FIELD");
    // Without a side of one's own there are no enemies, so there is no line.
    view.local_side_id = std::nullopt;
    EXPECT_EQ(ready_room_activity_line(view), std::nullopt);
    view.local_side_id = "side_b";
    EXPECT_EQ(ready_room_activity_line(view), "HOME 9 ON FIELD");
    view.fields = {};
    EXPECT_EQ(ready_room_activity_line(view), std::nullopt);
    EXPECT_FALSE(field_is_active_enemy("side_a", field("Gap", std::nullopt, 7)));
    // Enemy means a side other than the player's, not one particular opponent.
    EXPECT_TRUE(field_is_active_enemy("side_a", field("Gap", "side_c", 1)));
}

TEST(ReadyRoomLines, ScoreLine) {
    EXPECT_EQ(session_score_line({}), std::nullopt);
    const std::vector<WorldRuntimeSideSnapshot> sides = {side("side_a", "Northern Alliance", 3),
                                                         side("side_b", " \t ", 5), side("side_c", "reds", 0)};
    // Names are cut to 7 characters, which turns NORTHERN into NORTHER. A blank name gives way to
    // the side's id, and two blanks separate the sides.
    EXPECT_EQ(session_score_line(sides), "NORTHER 3  SIDE_B 5  REDS 0");
}

// Server names of any length: each line keeps its first characters, and
// the walk of the sides ends where the line is full.
TEST(ReadyRoomLines, LinesUpToAGivenNumberOfCharacters) {
    const std::string huge(1 << 20, 'n');
    WorldRuntimeFieldSnapshot down = field(huge, "side_b", 4, 0, 0, false);
    // The limit applies to the finished label, suffix included, which is why AB DOWN at 5 becomes
    // AB DO below. A limit longer than the text changes nothing.
    EXPECT_EQ(selected_field_label(&down, 5), "NNNNN");
    EXPECT_EQ(selected_field_label(nullptr, 2), "NO");
    down.display_name = "ab";
    EXPECT_EQ(selected_field_label(&down, 5), "AB DO");
    EXPECT_EQ(selected_field_label(&down, 100), "AB DOWN");

    const std::vector<WorldRuntimeFieldSnapshot> fields = {field(huge, "side_b", 4)};
    EXPECT_EQ(ready_room_activity_line(ReadyRoomView{{}, fields, "side_a", nullptr}, 6), "NNNNNN");
    const std::vector<WorldRuntimeFieldSnapshot> short_name = {field("dune", "side_b", 4)};
    EXPECT_EQ(ready_room_activity_line(ReadyRoomView{{}, short_name, "side_a", nullptr}, 8), "DUNE 4 O");

    // At 20 characters the line is full in the third side, so the remaining sides of the 200,000
    // need no visit.
    std::vector<WorldRuntimeSideSnapshot> sides(200'000, side("side_x", "reds", 1));
    EXPECT_EQ(session_score_line(sides, 20), "REDS 1  REDS 1  REDS");
    sides[0].display_name = huge;
    // The name is cut to 7 first and the line to 12 afterwards: 7 + 2 for the first side, two
    // blanks, then one letter of the next.
    EXPECT_EQ(session_score_line(sides, 12), "NNNNNNN 1  R");
}

// Whether a side's name is blank is judged by its first 256 characters.
TEST(ReadyRoomLines, ASideNameBlankForItsFirstCharactersShowsTheId) {
    // The cases below put their letter right at this limit, so they would prove nothing if the
    // constant changed.
    ASSERT_EQ(side_name_blank_check_characters, 256u);
    struct Case {
        std::string name;
        const char* line;
    };
    // After 255 blanks the x is the 256th character and still counts, so the name is used and its
    // first seven blanks are shown. After 256 blanks it comes one too late and the id is shown.
    // The last case has a blank outside ASCII, so the check looks at more than single bytes.
    const Case cases[] = {
        {std::string(255, ' ') + "x", "        1"},  // seven blanks of the name
        {std::string(256, ' ') + "x", "SIDE_Q 1"},
        {std::string(1 << 20, ' '), "SIDE_Q 1"},
        {"\xE3\x80\x80\t", "SIDE_Q 1"},
    };
    for (const auto& c : cases) {
        const std::vector<WorldRuntimeSideSnapshot> sides = {side("side_q", c.name, 1)};
        EXPECT_EQ(session_score_line(sides), c.line) << c.name.size();
    }
}

// Holds the snapshots that the view refers to. The selected field is the first one, with 0 of 8
// slots free, so tests that use it see the full state.
struct Fixture {
    std::vector<WorldRuntimeSideSnapshot> sides = {side("side_a", "Northern Alliance", 3), side("side_b", "", 5),
                                                   side("side_c", "Third", 1)};
    std::vector<WorldRuntimeFieldSnapshot> fields = {field("Red Hill", "side_a", 3, 8, 0),
                                                     field("Blue Ridge", "side_b", 4), field("Dune", "side_b", 4)};
    // The view points into this object's vectors, so the fixture has to outlive it and the vectors
    // must not be resized while it is in use.
    ReadyRoomView view() const { return ReadyRoomView{sides, fields, "side_a", &fields[0]}; }
};

TEST(ReadyRoomPanel, WholePanelAt640) {
    Fixture f;
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_ready_room_panel(canvas, LayoutContext{0}, f.view()));
    // Two side rows fit, at 59 and 74; the third side appears in the score line alone. Rows at
    // scale 2 are cut to 12 characters with the marker counted, giving > NORTHERN A, and the score
    // line is cut to 24, which ends it inside the third name. The tint and outline of a marked row
    // start 2 pixels above its text.
    EXPECT_EQ(canvas.log_text(),
              "color 0xDE080C18\nfill 0,16,164,190\ncolor 0xFF2A3942\nrect 0,16,164,190\n"
              "text 8,24 s2 0xFFC8D4DC \"READY ROOM\"\n"
              "text 8,46 s1 0xFF6B7D87 \"SIDE\"\n"
              "color 0x24FF9A94\nfill 6,57,152,18\ncolor 0xFFFF9A94\nrect 6,57,152,18\n"
              "text 8,59 s2 0xFFFF9A94 \"> NORTHERN A\"\n"
              "text 8,74 s2 0xFF6B7D87 \"  \"\n"
              "text 8,94 s1 0xFF6B7D87 \"FIELD\"\n"
              "color 0x12EDF3E8\nfill 6,104,152,18\ncolor 0xFFEDF3E8\nrect 6,104,152,18\n"
              "text 8,106 s2 0xFFEDF3E8 \"< RED HILL >\"\n"
              "text 8,121 s1 0xFF6B7D87 \"SLOTS 0/8 FULL\"\n"
              "text 8,138 s1 0xFFFF8F80 \"DUNE 4 ON FIELD\"\n"
              "text 8,156 s1 0xFF6B7D87 \"NORTHER 3  SIDE_B 5  THI\"\n");
}

TEST(ReadyRoomPanel, WithoutSidesFieldOrOwnSide) {
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_ready_room_panel(canvas, LayoutContext{0}, ReadyRoomView{}));
    EXPECT_EQ(canvas.lines_starting("text").size(), 5u);  // title, SIDE, FIELD, field row, status
    // The FIELD heading stays at 94 with no sides at all, because the space of both side rows is
    // kept. Entries 0 to 3 are the panel's ground and outline, 4 the title and 5 the SIDE heading.
    EXPECT_EQ(canvas.log()[6], "text 8,94 s1 0xFF6B7D87 \"FIELD\"");
    // The activity and score lines have nothing to say here and are left out, so the status comes
    // last.
    EXPECT_EQ(canvas.log().back(), "text 8,121 s1 0xFF6B7D87 \"NO FIELD\"");
    EXPECT_EQ(canvas.lines_starting("text 8,106").front(), "text 8,106 s2 0xFFEDF3E8 \"< NONE >\"");

    // A local player without a side: no row is marked.
    Fixture f;
    ReadyRoomView view = f.view();
    view.local_side_id = std::nullopt;
    RecordingCanvas unmarked;
    ASSERT_TRUE(draw_ready_room_panel(unmarked, LayoutContext{0}, view));
    // Two blanks take the place of the marker, so the name starts in the same column either way.
    EXPECT_EQ(unmarked.lines_starting("text 8,59").front(), "text 8,59 s2 0xFF6B7D87 \"  NORTHERN A\"");
    EXPECT_TRUE(unmarked.lines_starting("fill 6,57").empty());
}

TEST(ReadyRoomPanel, RowsScaleWithTheScreenHeight) {
    Fixture f;
    RecordingCanvas canvas({1024, 768});
    ASSERT_TRUE(draw_ready_room_panel(canvas, LayoutContext{1}, f.view()));
    // Rows at 26 + (43 x 768 + 240) / 480 = 95 and 26 + 93 = 119.
    EXPECT_EQ(canvas.log()[0], "color 0xDE080C18");
    EXPECT_EQ(canvas.log()[1], "fill 0,26,262,304");
    // The mark of the first side row starts 3 pixels above its text at 95.
    EXPECT_EQ(canvas.log()[7], "fill 10,92,242,27");
    // The second row is scaled as a whole offset from the panel top, (58 x 768 + 240) / 480 = 93,
    // so rounding errors do not add up from row to row.
    EXPECT_EQ(canvas.lines_starting("text 13,119").size(), 1u);
}

TEST(ReadyRoomHintBand, DeployTextAndKeysAt640) {
    Fixture f;
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_ready_room_hint_band(canvas, LayoutContext{0}, &f.fields[0], 2));
    // A full field replaces the deploy text with a red warning. The key hint is aligned to the
    // right: its 43 characters are 257 wide at scale 1 and end at 632, 8 pixels before the edge.
    EXPECT_EQ(canvas.log_text(),
              "color 0xEE080C18\nfill 0,452,640,28\ncolor 0xFF2A3942\nline 0,452 640,452\n"
              "text 8,460 s2 0xFFEA6962 \"FIELD FULL - SELECT ANOTHER\"\n"
              "text 375,460 s1 0xFF6B7D87 \"UP/DN SIDE   LT/RT FIELD   Z/C ZOOM   LVL 2\"\n");
}

TEST(ReadyRoomHintBand, DeployTextShrinksToFit) {
    struct Case {
        std::optional<WorldRuntimeFieldSnapshot> selected;
        const char* deploy;
    };
    // The free 355 pixels run from 8 to 363, which is 12 short of the key hint at 375. RED HILL
    // DOWN makes 28 characters, 334 wide at scale 2, and still fits. A field that is down keeps
    // the usual deploy text and colour; being full is what changes them.
    const Case cases[] = {
        {std::nullopt, "text 8,460 s2 0xFFC8D4DC \"R/ENTER DEPLOY NONE\""},
        {field("Red Hill", "side_a", 0, 0, 0), "text 8,460 s2 0xFFC8D4DC \"R/ENTER DEPLOY RED HILL\""},
        {field("Red Hill", "side_a", 0, 8, 0, false), "text 8,460 s2 0xFFC8D4DC \"R/ENTER DEPLOY RED HILL DOWN\""},
        // 43 characters: 514 wide at 2, 257 at 1; 355 pixels are free.
        {field("very long airfield name here", std::nullopt, 0),
         "text 8,460 s1 0xFFC8D4DC \"R/ENTER DEPLOY VERY LONG AIRFIELD NAME HERE\""},
    };
    for (const auto& c : cases) {
        RecordingCanvas canvas;
        ASSERT_TRUE(draw_ready_room_hint_band(canvas, LayoutContext{0}, c.selected ? &*c.selected : nullptr, 2));
        // Entries 0 to 3 are the band's ground and its top line, so the deploy text is the fifth
        // call.
        EXPECT_EQ(canvas.log()[4], c.deploy);
    }
    RecordingCanvas canvas({1920, 1440});
    ASSERT_TRUE(draw_ready_room_hint_band(canvas, LayoutContext{3}, nullptr, 4));
    // Band top 1440 - 84; hint 43 characters at 3 is 771 wide.
    EXPECT_EQ(canvas.log()[1], "fill 0,1356,1920,84");
    EXPECT_EQ(canvas.log()[4], "text 24,1380 s6 0xFFC8D4DC \"R/ENTER DEPLOY NONE\"");
    // The hint ends 24 pixels before the edge: 1920 - 24 - 771 = 1125.
    EXPECT_EQ(canvas.log()[5], "text 1125,1380 s3 0xFF6B7D87 \"UP/DN SIDE   LT/RT FIELD   Z/C ZOOM   LVL 4\"");
}

// A field name of a megabyte draws as a name cut to what the screen shows:
// the deploy text ends one character past the right edge at scale 1.
TEST(ReadyRoomHintBand, ALongNameIsCutAtTheScreenEdge) {
    const WorldRuntimeFieldSnapshot huge = field(std::string(1 << 20, 'w'), std::nullopt, 0);
    for (std::uint8_t target : {std::uint8_t{0}, std::uint8_t{3}}) {
        const canvas::Size size = recording_canvas::target_sizes[target];
        // The deploy text starts at 8 (24 at 1920) and advances 6 a character at scale 1.
        const std::size_t x = target == 0 ? 8 : 24;
        // Adding 5 before dividing by 6 rounds up to the characters that reach the edge, and the 1
        // is the extra one past it. At 640 that is (640 - 8 + 5) / 6 + 1 = 107, at 1920 it is 317.
        const std::size_t shown = (size.width - x + 5) / 6 + 1;
        RecordingCanvas canvas(size);
        ASSERT_TRUE(draw_ready_room_hint_band(canvas, LayoutContext{target}, &huge, 2));
        // Stops the test before the indexing below if a text is absent.
        ASSERT_EQ(canvas.texts().size(), 2u);
        EXPECT_EQ(canvas.texts()[0].scale, 1);
        // The limit covers the whole text, so at 640 the 15 characters of the prefix leave room
        // for 92 of the name.
        EXPECT_EQ(canvas.texts()[0].text, ("R/ENTER DEPLOY " + std::string(shown, 'W')).substr(0, shown));

        // The same calls as for the name cut to 1,000 characters.
        const WorldRuntimeFieldSnapshot cut = field(std::string(1000, 'w'), std::nullopt, 0);
        // At 1,000 characters the name is still longer than the 317 shown at the widest target, so
        // both canvases should log the same calls.
        RecordingCanvas reference(size);
        ASSERT_TRUE(draw_ready_room_hint_band(reference, LayoutContext{target}, &cut, 2));
        EXPECT_EQ(canvas.log(), reference.log());
    }
}

// Rows of megabyte names and a world of 200,000 sides draw what names cut
// to 1,000 characters and the first sides draw.
TEST(ReadyRoomPanel, LongNamesAndManySidesDrawAsTheirVisiblePart) {
    const std::string huge(1 << 20, 'q');
    std::vector<WorldRuntimeSideSnapshot> sides(200'000, side("side_b", "south", 2));
    sides[0] = side("side_a", huge, 1);
    // The field belongs to the enemy side and has active aircraft, so its long name passes through
    // the activity line as well as the field row.
    const std::vector<WorldRuntimeFieldSnapshot> fields = {field(huge, "side_b", 4, 8, 2)};
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_ready_room_panel(canvas, LayoutContext{0}, ReadyRoomView{sides, fields, "side_a", &fields[0]}));

    const std::string cut(1000, 'q');
    // Forty sides are far more than the score line can show: its 24 characters are used up within
    // the third.
    std::vector<WorldRuntimeSideSnapshot> few(40, side("side_b", "south", 2));
    few[0] = side("side_a", cut, 1);
    const std::vector<WorldRuntimeFieldSnapshot> cut_fields = {field(cut, "side_b", 4, 8, 2)};
    RecordingCanvas reference;
    ASSERT_TRUE(
        draw_ready_room_panel(reference, LayoutContext{0}, ReadyRoomView{few, cut_fields, "side_a", &cut_fields[0]}));
    EXPECT_EQ(canvas.log(), reference.log());
    // The row is cut to 12 characters after the arrows are added, so a long name pushes the
    // closing arrow out.
    EXPECT_EQ(canvas.lines_starting("text 8,106").front(), "text 8,106 s2 0xFFEDF3E8 \"< QQQQQQQQQQ\"");
}

}  // namespace
}  // namespace zorv_client::hud
