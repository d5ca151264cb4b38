// Airfield symbols and the placement of their names. The projection puts
// world (0, 0) at pixel (320, 240) at 100 mm per pixel, so a field at
// pixel (px, py) lies at ((px - 320) x 100, (240 - py) x 100) mm.
#include "zorv_client/map/map_airfields.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "map_fixtures.hpp"

namespace zorv_client::map {
namespace {

using fixtures::field;
using fixtures::has_line;
using fixtures::Session;
using recording_canvas::RecordingCanvas;
using zorv_protocol::WorldRuntimeFieldSnapshot;
using Log = std::vector<std::string>;

using fixtures::view640;
const MapProjection view1920{{0, 0, 1920, 1440}, {0, 0}, 100};

WorldRuntimeFieldSnapshot field_at_pixel(std::string id, std::int32_t px, std::int32_t py,
                                   std::optional<std::string> side = std::nullopt) {
    return field(std::move(id), (px - 320) * 100, (240 - py) * 100, std::move(side));
}

// The drawing of the fields, without names (the display names are empty).
struct Airfields {
    Session session{std::optional<std::string>("side_a")};
    RecordingCanvas canvas;
    MapAirfieldScratch scratch;
    const WorldRuntimeFieldSnapshot* selected = nullptr;

    explicit Airfields(std::vector<WorldRuntimeFieldSnapshot> fields, bool named = false) {
        if (!named)
            for (auto& f : fields) f.display_name.clear();
        session.client.world.fields = std::move(fields);
    }
    Result draw(std::uint8_t target = 0) {
        canvas.set_logical_size(fixtures::target_sizes[target]);
        return draw_map_airfields(canvas, LayoutContext{target}, target == 3 ? view1920 : view640, session.client,
                                  selected, scratch);
    }
};

TEST(MapAirfields, DrawnWhenTheCentreIsNearTheViewport) {
    Airfields a({field_at_pixel("left-in", -40, 100), field_at_pixel("left-out", -50, 100), field_at_pixel("top-in", 100, -16),
                 field_at_pixel("top-out", 100, -17), field_at_pixel("right-in", 688, 100), field_at_pixel("right-out", 689, 100),
                 field_at_pixel("bottom-in", 100, 496), field_at_pixel("bottom-out", 100, 497)});
    ASSERT_TRUE(a.draw());
    // Backing boxes: 13 x 9 around the centre.
    EXPECT_TRUE(has_line(a.canvas, "fill -46,96,13,9"));
    EXPECT_TRUE(has_line(a.canvas, "fill 94,-20,13,9"));
    EXPECT_TRUE(has_line(a.canvas, "fill 682,96,13,9"));
    EXPECT_TRUE(has_line(a.canvas, "fill 94,492,13,9"));
    EXPECT_EQ(a.canvas.lines_starting("fill ").size(), 8u);  // box and runway bar of each of four
    EXPECT_EQ(a.scratch.candidates.size(), 4u);
}

TEST(MapAirfields, ClosedFieldOfSideA) {
    auto f = field_at_pixel("f", 320, 240, "side_a");
    f.is_operational = false;
    Airfields a({f});
    ASSERT_TRUE(a.draw());
    Log expected{"color 0xBC0C1418", "fill 314,236,13,9"};
    // The dashed box (half size 6 x 4, dashes of 2 every 4) and the cross.
    for (const char* line :
         {"line 314,236 316,236", "line 314,244 316,244", "line 318,236 320,236", "line 318,244 320,244",
          "line 322,236 324,236", "line 322,244 324,244", "line 326,236 326,236", "line 326,244 326,244",
          "line 314,236 314,238", "line 326,236 326,238", "line 314,240 314,242", "line 326,240 326,242",
          "line 314,244 314,244", "line 326,244 326,244", "line 316,236 324,244", "line 324,236 316,244"}) {
        expected.push_back("color 0xFF5A6468");
        expected.push_back(line);
    }
    // The grey side tab on the left.
    expected.push_back("color 0xFF5A6468");
    expected.push_back("fill 310,238,3,5");
    EXPECT_EQ(a.canvas.log(), expected);
}

TEST(MapAirfields, OpenFieldOfSideA) {
    Airfields a({field_at_pixel("f", 320, 240, "side_a")});
    ASSERT_TRUE(a.draw());
    EXPECT_EQ(a.canvas.log(), (Log{"color 0xBC0C1418", "fill 314,236,13,9", "color 0xFFF45C5C", "rect 314,236,13,9",
                                   "color 0xFFF45C5C", "fill 317,239,7,3", "color 0xFFF45C5C", "fill 310,238,3,5"}));
}

TEST(MapAirfields, OpenTallFieldOfSideBAt1920) {
    auto f = field_at_pixel("f", 320, 240, "side_b");
    f.rectangle_size_mm = zorv_protocol::GroundPointMm{100'000, 200'000};
    Airfields a({f});
    ASSERT_TRUE(a.draw(3));
    // Centre (960, 720): the outline thickens inward over three passes, the
    // runway bar stands upright (9 x 21), the tab sits 27 pixels right.
    EXPECT_EQ(a.canvas.log(),
              (Log{"color 0xBC0C1418", "fill 941,707,39,27", "color 0xFF2E3640", "rect 941,707,39,27",
                   "rect 942,708,37,25", "rect 943,709,35,23", "color 0xFF2E3640", "fill 956,710,9,21",
                   "color 0xFF2E3640", "fill 983,713,9,15"}));
}

TEST(MapAirfields, OpenNeutralFieldHasBracketsAndNoTab) {
    Airfields a({field_at_pixel("f", 320, 240, "side_c")});
    ASSERT_TRUE(a.draw());
    EXPECT_EQ(a.canvas.lines_starting("line "),
              (Log{"line 313,235 316,235", "line 313,235 313,238", "line 327,235 324,235", "line 327,235 327,238",
                   "line 327,245 324,245", "line 327,245 327,242", "line 313,245 316,245", "line 313,245 313,242"}));
    EXPECT_EQ(a.canvas.lines_starting("fill "), (Log{"fill 314,236,13,9", "fill 317,239,7,3"}));
    EXPECT_TRUE(has_line(a.canvas, "color 0xFF7E8C86"));
}

TEST(MapAirfields, HostileTicks) {
    struct Case {
        const char* what;
        std::optional<std::string> my_side;
        std::optional<std::string> field_side;
        std::uint32_t active;
        Log ticks;
    };
    const Case cases[] = {
        {"seven: six ticks, the last longer", "side_a", "side_b", 7,
         {"line 313,247 313,250", "line 316,247 316,250", "line 319,247 319,250", "line 322,247 322,250",
          "line 325,247 325,250", "line 328,247 328,252"}},
        {"six: six equal ticks", "side_a", "side_b", 6,
         {"line 313,247 313,250", "line 316,247 316,250", "line 319,247 319,250", "line 322,247 322,250",
          "line 325,247 325,250", "line 328,247 328,250"}},
        {"three, centred", "side_a", "side_b", 3,
         {"line 317,247 317,250", "line 320,247 320,250", "line 323,247 323,250"}},
        {"same side", "side_b", "side_b", 3, {}},
        {"field without a side", "side_a", std::nullopt, 3, {}},
        {"player without a side", std::nullopt, "side_b", 3, {}},
        {"none active", "side_a", "side_b", 0, {}},
    };
    for (const auto& c : cases) {
        auto f = field_at_pixel("f", 320, 240, c.field_side);
        f.active_aircraft_count = c.active;
        Airfields a({f});
        a.session.client.members["me"].side_id = c.my_side;
        ASSERT_TRUE(a.draw());
        // Operational fields of a side draw no lines but the ticks; neutral
        // ones draw their eight bracket arms first.
        auto lines = a.canvas.lines_starting("line ");
        if (!c.field_side) lines.erase(lines.begin(), lines.begin() + 8);
        EXPECT_EQ(lines, c.ticks) << c.what;
    }
    // Without a local player nothing is hostile.
    auto f = field_at_pixel("f", 320, 240, "side_b");
    f.active_aircraft_count = 3;
    Airfields a({f});
    a.session.client.local_player_id.reset();
    ASSERT_TRUE(a.draw());
    EXPECT_TRUE(a.canvas.lines_starting("line ").empty());
}

TEST(MapAirfields, SelectedFieldHasBracketsOnlyInTheReadyRoom) {
    const auto f = field_at_pixel("f", 320, 240, "side_a");
    const auto other = field_at_pixel("g", 100, 100, "side_a");
    struct Case {
        const char* what;
        bool local_player;
        bool flying;
        bool select_f;
        bool brackets;
    };
    const Case cases[] = {
        {"ready room", true, false, true, true},
        {"flying", true, true, true, false},
        {"player not known yet", false, false, true, false},
        {"another field selected", true, false, false, false},
    };
    for (const auto& c : cases) {
        Airfields a({f, other});
        if (c.flying) a.session.fly(fixtures::aircraft("ac1"));
        if (!c.local_player) a.session.client.local_player_id.reset();
        a.selected = c.select_f ? &a.session.client.world.fields[0] : &a.session.client.world.fields[1];
        ASSERT_TRUE(a.draw());
        EXPECT_EQ(has_line(a.canvas, "line 306,229 311,229"), c.brackets) << c.what;  // hw 14, hh 11, arm 5
        if (c.brackets) {
            EXPECT_EQ(a.canvas.lines_starting("color 0xFFEDF3E8").size(), 8u);
        }
    }
    // The other one is bracketed when it is the selection.
    Airfields a({f, other});
    a.selected = &a.session.client.world.fields[1];
    ASSERT_TRUE(a.draw());
    EXPECT_TRUE(has_line(a.canvas, "line 86,89 91,89"));
    EXPECT_FALSE(has_line(a.canvas, "line 306,229 311,229"));
}

TEST(MapAirfields, LabelColourByStateAndSide) {
    struct Case {
        std::optional<std::string> side;
        bool operational;
        const char* color;
    };
    const Case cases[] = {
        {"side_a", true, "0xFFFF9A94"}, {"side_b", true, "0xFFBCC6CA"},  {"side_x", true, "0xFFC8D4DC"},
        {std::nullopt, true, "0xFF7E8C86"}, {"side_a", false, "0xFF5A6468"},
    };
    for (const auto& c : cases) {
        auto f = field_at_pixel("f", 320, 240, c.side);
        f.display_name = "Alpha";
        f.is_operational = c.operational;
        Airfields a({f}, true);
        ASSERT_TRUE(a.draw());
        // To the right of the 21-pixel anchor square, vertically centred;
        // the shadow first, one text scale down and right.
        EXPECT_EQ(a.canvas.lines_starting("text "),
                  (Log{"text 335,238 s1 0xBC0C1418 \"ALPHA\"", std::string("text 334,237 s1 ") + c.color + " \"ALPHA\""}))
            << c.color;
    }
}

TEST(MapAirfields, FirstFailureEndsTheLayer) {
    Airfields a({field_at_pixel("f", 320, 240, "side_a"), field_at_pixel("g", 100, 100, "side_a")});
    a.canvas.fail_call(1, "fill refused");
    const auto drawn = a.draw();
    ASSERT_FALSE(drawn);
    EXPECT_EQ(drawn.error(), "fill refused");
    EXPECT_EQ(a.canvas.log().size(), 4u);
}

// A world as large as the client keeps (state::kMaxWorldFields airfields,
// all in view): each gets its symbol, the selected one (the last listed)
// its brackets too, and every name is tried for a place.
TEST(MapAirfields, EveryAirfieldTheClientKeepsGetsItsSymbol) {
    constexpr std::size_t kept = state::kMaxWorldFields;
    ASSERT_EQ(max_map_field_labels_tried, kept);
    std::vector<WorldRuntimeFieldSnapshot> fields;
    for (std::size_t i = 0; i < kept; ++i) {
        const auto n = static_cast<std::int32_t>(i);
        fields.push_back(field_at_pixel("f" + std::to_string(i), 10 + (n * 7) % 620, 10 + (n * 13) % 460, "side_a"));
    }
    Airfields a(std::move(fields), true);
    a.selected = &a.session.client.world.fields.back();
    ASSERT_TRUE(a.draw());
    // An open field of side A fills its box, its bar and its tab.
    EXPECT_EQ(a.canvas.lines_starting("fill ").size(), 3u * kept);
    ASSERT_EQ(a.scratch.candidates.size(), kept);
    EXPECT_TRUE(a.scratch.candidates.back().selected);
    EXPECT_EQ(a.canvas.lines_starting("color 0xFFEDF3E8").size(), 8u);  // its brackets
    EXPECT_FALSE(a.scratch.labels.empty());
    EXPECT_EQ(a.canvas.lines_starting("text ").size(), 2 * a.scratch.labels.size());
    // The symbols stay within the header's count of calls, 30 an airfield.
    EXPECT_LE(a.canvas.log().size() - a.canvas.lines_starting("text ").size(), 30 * kept);
}

// A name of a megabyte is kept one character past what the viewport holds
// at scale 1, and draws as that.
TEST(MapAirfields, LongNamesAreCutToTheViewport) {
    auto named = [](std::size_t length) {
        auto f = field_at_pixel("f", 100, 240, "side_a");
        f.display_name = std::string(length, 'n');
        return f;
    };
    Airfields huge({named(1 << 20)}, true);
    ASSERT_TRUE(huge.draw());
    ASSERT_EQ(huge.scratch.candidates.size(), 1u);
    EXPECT_EQ(huge.scratch.candidates[0].text, std::string(640 / 6 + 2, 'N'));  // 107 start inside 640, and one
    Airfields cut({named(1000)}, true);
    ASSERT_TRUE(cut.draw());
    EXPECT_EQ(huge.canvas.log(), cut.canvas.log());
    EXPECT_EQ(huge.canvas.lines_starting("text ").size(), 2u);
}

// Placement alone, on candidates made by hand.
struct Placement {
    std::vector<MapFieldLabelCandidate> candidates;
    std::vector<std::uint32_t> order;
    std::vector<Rect> occupied;
    std::vector<MapFieldLabel> labels;

    void add(std::string_view id, std::string text, Point anchor, bool selected = false, bool hostile = false) {
        candidates.push_back({std::move(text), id, anchor, Color::argb(0xFFFFFFFF), selected, hostile});
    }
    void place(std::uint8_t target = 0, Rect viewport = {0, 0, 640, 480}) {
        place_map_field_labels(candidates, LayoutContext{target}, viewport, order, occupied, labels);
    }
    std::vector<std::pair<std::string, Rect>> placed() const {
        std::vector<std::pair<std::string, Rect>> out;
        for (const auto& l : labels) out.emplace_back(l.text, l.rect);
        return out;
    }
};
using Placed = std::vector<std::pair<std::string, Rect>>;

TEST(MapFieldLabels, TextScaleAndSizeByTargetAndSelection) {
    struct Case {
        std::uint8_t target;
        bool selected;
        std::int32_t scale;
    };
    const Case cases[] = {{0, false, 1}, {0, true, 2}, {1, false, 2}, {1, true, 3},
                          {2, false, 2}, {2, true, 4}, {3, false, 3}, {3, true, 6}};
    for (const auto& c : cases) {
        Placement p;
        p.add("f", "ALPHA", {100, 100}, c.selected);
        p.place(c.target, fixtures::full_viewport(c.target));
        ASSERT_EQ(p.labels.size(), 1u);
        EXPECT_EQ(p.labels[0].scale, c.scale) << int(c.target) << c.selected;
        EXPECT_EQ(p.labels[0].rect.w, 29 * c.scale) << int(c.target) << c.selected;
        EXPECT_EQ(p.labels[0].rect.h, 7 * c.scale) << int(c.target) << c.selected;
    }
}

TEST(MapFieldLabels, RightThenLeftThenAboveThenBelow) {
    Placement right;
    right.add("f", "ALPHA", {320, 240});
    right.place();
    EXPECT_EQ(right.placed(), (Placed{{"ALPHA", {334, 237, 29, 7}}}));

    // 24 pixels left on the right: the name goes left, ending 3 pixels
    // before the anchor square.
    Placement left;
    left.add("f", "ALPHA", {600, 240});
    left.place();
    EXPECT_EQ(left.placed(), (Placed{{"ALPHA", {558, 237, 29, 7}}}));

    // A 60-pixel viewport: neither side has 23 pixels, so above, centred.
    Placement above;
    above.add("f", "ABCD", {30, 240});
    above.place(0, {0, 0, 60, 480});
    EXPECT_EQ(above.placed(), (Placed{{"ABCD", {19, 220, 23, 7}}}));

    // At the top edge "above" leaves the viewport: below.
    Placement below;
    below.add("f", "ABCD", {30, 12});
    below.place(0, {0, 0, 60, 480});
    EXPECT_EQ(below.placed(), (Placed{{"ABCD", {19, 26, 23, 7}}}));
}

TEST(MapFieldLabels, TooLongNamesAreCutToTheFirstPlacementThatTakesThem) {
    // 110 characters (659 pixels) fit nowhere; the right side has 304
    // pixels, room for 50 characters.
    std::string name;
    for (int i = 0; i < 110; ++i) name += static_cast<char>('A' + i % 26);
    Placement p;
    p.add("f", name, {320, 240});
    p.place();
    EXPECT_EQ(p.placed(), (Placed{{name.substr(0, 50), {334, 237, 299, 7}}}));
}

TEST(MapFieldLabels, EmptyNameGetsNoLabel) {
    Placement p;
    p.add("f", "", {320, 240});
    p.place();
    EXPECT_TRUE(p.labels.empty());
}

TEST(MapFieldLabels, SelectedThenHostileThenTheRestByFieldId) {
    // "zulu" at (320, 240) and "alpha" 4 pixels lower: whichever goes first
    // takes the right-hand place; the other's right-hand text would overlap
    // it and goes left.
    struct Case {
        const char* what;
        bool zulu_selected;
        bool zulu_hostile;
        Placed placed;
    };
    const Case cases[] = {
        {"selected first", true, false, {{"ZULU", {334, 233, 46, 14}}, {"ALPHA", {278, 241, 29, 7}}}},
        {"hostile activity first", false, true, {{"ZULU", {334, 237, 23, 7}}, {"ALPHA", {278, 241, 29, 7}}}},
        {"by field id", false, false, {{"ALPHA", {334, 241, 29, 7}}, {"ZULU", {284, 237, 23, 7}}}},
    };
    for (const auto& c : cases) {
        Placement p;
        p.add("zulu", "ZULU", {320, 240}, c.zulu_selected, c.zulu_hostile);
        p.add("alpha", "ALPHA", {320, 244});
        p.place();
        EXPECT_EQ(p.placed(), c.placed) << c.what;
    }

    // Byte order, a prefix first; labels are kept in acceptance order.
    Placement ids;
    ids.add("b", "B", {100, 100});
    ids.add("ab", "AB", {300, 100});
    ids.add("a", "A", {500, 100});
    ids.place();
    ASSERT_EQ(ids.labels.size(), 3u);
    EXPECT_EQ(ids.labels[0].text, "A");
    EXPECT_EQ(ids.labels[1].text, "AB");
    EXPECT_EQ(ids.labels[2].text, "B");
}

// Only the first candidates in label order (as many as the client keeps
// airfields) are tried: here every one would find a place, and exactly
// those do.
TEST(MapFieldLabels, TheFirstCandidatesInOrderAreTried) {
    constexpr std::size_t tried = max_map_field_labels_tried;
    static_assert(tried == state::kMaxWorldFields && tried < 1000);
    Placement p;
    std::vector<std::string> ids;
    for (int i = 0; i < 1000; ++i) {
        char id[8];
        std::snprintf(id, sizeof id, "%04d", 999 - i);
        ids.emplace_back(id);
    }
    // On a grid 60 pixels apart in a viewport of 2000 x 2000; the last
    // candidate is hostile and goes first.
    for (int i = 0; i < 1000; ++i)
        p.add(ids[static_cast<std::size_t>(i)], "AB", {40 + (i % 32) * 60, 40 + (i / 32) * 60}, false, i == 999);
    p.place(0, {0, 0, 2000, 2000});
    ASSERT_EQ(p.labels.size(), tried);
    // Each right of its anchor: 14 pixels right, 3 up.
    const auto label_at = [](std::size_t i) {
        const int n = static_cast<int>(i);
        return Rect{40 + (n % 32) * 60 + 14, 40 + (n / 32) * 60 - 3, 11, 7};
    };
    EXPECT_EQ(p.labels[0].rect, label_at(999));
    // Then by field id: "0001" is candidate 998, the last tried the
    // candidate of id tried - 1.
    EXPECT_EQ(p.labels[1].rect, label_at(998));
    EXPECT_EQ(p.labels[tried - 1].rect, label_at(999 - (tried - 1)));

    // Equal field ids keep list order.
    Placement equals;
    equals.add("same", "FIRST", {100, 100});
    equals.add("same", "SECOND", {100, 300});
    equals.place();
    ASSERT_EQ(equals.labels.size(), 2u);
    EXPECT_EQ(equals.labels[0].text, "FIRST");
}

// A name of a megabyte made by hand is measured and cut only as far as the
// viewport is wide: it takes the place a name of 1,000 characters takes.
TEST(MapFieldLabels, LongNamesPlaceAsTheirVisiblePart) {
    Placement huge;
    huge.add("f", std::string(1 << 20, 'A'), {100, 240});
    huge.place();
    Placement cut;
    cut.add("f", std::string(1000, 'A'), {100, 240});
    cut.place();
    EXPECT_EQ(huge.placed(), cut.placed());
    ASSERT_EQ(huge.labels.size(), 1u);
    EXPECT_EQ(huge.labels[0].text.size(), 87u);  // right of the anchor: 640 - 2 - 124 pixels
}

TEST(MapFieldLabels, NoRoomAnywhereMeansNoLabel) {
    // Three symbols in a row fill the space around the middle one.
    Placement p;
    p.add("a", "A", {100, 100});
    p.add("b", "B", {124, 100});
    p.add("c", "C", {148, 100});
    p.add("d", "D", {124, 76});
    p.add("e", "E", {124, 124});
    p.place();
    for (const auto& label : p.labels) EXPECT_NE(label.text, "B");
}

}  // namespace
}  // namespace zorv_client::map
