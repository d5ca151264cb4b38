// Tactical classes and marker order, trail dots and aircraft symbols. The
// projection puts world (0, 0) at pixel (320, 240) at 100 mm per pixel.
#include "zorv_client/map/map_aircraft.hpp"

#include <gtest/gtest.h>

#include "map_fixtures.hpp"

namespace zorv_client::map {
namespace {

using fixtures::aircraft;
using fixtures::has_line;
using fixtures::Session;
using recording_canvas::RecordingCanvas;
using zorv_protocol::AircraftSnapshot;
using zorv_protocol::FixedVec3;
using Log = std::vector<std::string>;
using TAC = TacticalAircraftClass;

using fixtures::view640;

// An aircraft whose symbol lands on pixel (px, py).
AircraftSnapshot aircraft_at_pixel(std::string id, std::int32_t px, std::int32_t py, std::int32_t yaw = 0) {
    // Undoes the projection. World y grows northward and pixel rows grow downward, so y is
    // subtracted the other way round: pixel (100, 100) becomes world (-22000, 14000).
    return aircraft(std::move(id), (px - 320) * 100, (240 - py) * 100, yaw);
}

// The sides of the session's aircraft as its roster stands now.
state::AircraftSides sides_of(const state::ClientState& client) {
    // Built anew on each call, so a test can change a member's side between two checks and the
    // next check sees it.
    state::AircraftSides sides;
    sides.rebuild(client.members);
    return sides;
}

// The ids in drawing order: the first is drawn first and so lies beneath the others.
std::vector<std::string> order_ids(const Session& s) {
    std::vector<TacticalOrderEntry> order;
    tactical_marker_order(s.client, sides_of(s.client), own_aircraft_id(s.client), order);
    std::vector<std::string> ids;
    for (const auto& e : order) ids.push_back(e.record->aircraft_id);
    return ids;
}

TEST(TacticalClass, ClassesFromTheRoster) {
    Session s{std::optional<std::string>("side_a")};
    s.fly(aircraft("own"));
    s.member("friend", "side_a", "f1");
    s.member("foe", "side_b", "h1");
    s.member("sideless", std::nullopt, "n1");
    s.member("wingman", "side_a", "own10");
    // All but "stray" are named by a member of the roster. The aircraft "own10" checks that ids
    // are compared whole and not by prefix.
    for (const char* id : {"f1", "h1", "n1", "stray", "own10"}) s.add(aircraft(id));
    auto dead = aircraft("x1");
    dead.status.fatal = true;
    // The fatal aircraft has a pilot on the other side, so without the fatal bit it would be
    // Hostile. Fatal is decided before the side.
    s.member("gone", "side_b", "x1");
    s.add(dead);

    const auto own = own_aircraft_id(s.client);
    ASSERT_EQ(own, std::optional<std::string_view>("own"));
    const std::pair<const char*, TAC> cases[] = {
        {"own", TAC::Own},        {"f1", TAC::Friendly},  {"h1", TAC::Hostile},
        {"n1", TAC::Unaligned},   // its pilot has no side
        {"stray", TAC::Unaligned},  // nobody flies it
        {"own10", TAC::Friendly},   // only starts with the own id
        {"x1", TAC::Fatal},
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(tactical_aircraft_class(s.client, sides_of(s.client), s.client.aircraft.at(id), own), expected) << id;

    // The own aircraft is Fatal too once the bit is set.
    auto own_dead = s.client.aircraft.at("own");
    // Changes a copy, so the session's own aircraft stays intact for the last check of this test.
    own_dead.status.fatal = true;
    EXPECT_EQ(tactical_aircraft_class(s.client, sides_of(s.client), own_dead, own), TAC::Fatal);
    // Without a side of its own the player sees only Unaligned, Own and Fatal.
    s.client.members["me"].side_id.reset();
    // The aircraft f1 was Friendly above. Its pilot still has a side, but there is no longer a
    // side of the player's to compare it with.
    EXPECT_EQ(tactical_aircraft_class(s.client, sides_of(s.client), s.client.aircraft.at("f1"), own), TAC::Unaligned);
    EXPECT_EQ(tactical_aircraft_class(s.client, sides_of(s.client), s.client.aircraft.at("own"), own), TAC::Own);
}

TEST(TacticalClass, WithoutALocalPlayerAllAreUnalignedButFatal) {
    Session s;
    s.member("p1", "side_a", "a");
    s.member("p2", "side_b", "c");
    s.add(aircraft("c"));
    s.add(aircraft("a"));
    auto b = aircraft("b");
    b.status.fatal = true;
    s.add(b);
    EXPECT_EQ(own_aircraft_id(s.client), std::nullopt);
    EXPECT_EQ(tactical_aircraft_class(s.client, sides_of(s.client), s.client.aircraft.at("a"), std::nullopt), TAC::Unaligned);
    // The aircraft c was added before a, yet a comes first: within a class the id decides. The
    // fatal b goes below both.
    EXPECT_EQ(order_ids(s), (std::vector<std::string>{"b", "a", "c"}));
}

TEST(TacticalClass, MarkerOrderPutsTheImportantOnTop) {
    Session s{std::optional<std::string>("side_a")};
    s.fly(aircraft("m"));
    s.member("foe1", "side_b", "h2");
    s.member("foe2", "side_b", "h1");
    s.member("friend", "side_a", "z");
    s.member("sideless", std::nullopt, "u");
    // Added out of id order, and with ids that do not follow the class order, so neither insertion
    // nor plain sorting gives the expected list. Nobody flies "a", so it is Unaligned like "u".
    for (const char* id : {"h2", "h1", "z", "u", "a"}) s.add(aircraft(id));
    auto x = aircraft("y");
    x.status.fatal = true;
    s.add(x);
    // Fatal, Unaligned (by id), Friendly, Hostile (by id), Own.
    EXPECT_EQ(order_ids(s), (std::vector<std::string>{"y", "a", "u", "z", "h1", "h2", "m"}));

    // The player's own aircraft, once fatal, goes under everything.
    s.client.aircraft.at("m").status.fatal = true;
    // Both m and y are Fatal now, and m is the first of the two. Being the own aircraft no longer
    // lifts it to the top.
    EXPECT_EQ(order_ids(s).front(), "m");
}

// The order is made from the map's records, but position and class are then taken from the
// presented ones. Each presented record is ten pixels east of its counterpart, which tells the two
// apart.
TEST(MapAircraft, CollectUsesThePresentedRecords) {
    Session s{std::optional<std::string>("side_a")};
    s.fly(aircraft_at_pixel("own", 100, 100));
    s.member("foe", "side_b", "h1");
    s.add(aircraft_at_pixel("h1", 200, 200));
    auto presented = aircraft_at_pixel("own", 110, 100);
    s.client.presented_ownship = presented;
    auto smoothed = aircraft_at_pixel("h1", 210, 200);
    smoothed.status.fatal = true;  // the class follows the presented record
    s.client.remote_presented_aircraft["h1"] = smoothed;

    std::vector<TacticalOrderEntry> order;
    const state::AircraftSides sides = sides_of(s.client);
    tactical_marker_order(s.client, sides, own_aircraft_id(s.client), order);
    std::vector<MapAircraft> list;
    collect_map_aircraft(s.client, sides, order, own_aircraft_id(s.client), view640, list);
    ASSERT_EQ(list.size(), 2u);
    // The entry keeps the place it got as Hostile, before Own, although its class below is Fatal.
    // Collecting does not sort again.
    EXPECT_EQ(list[0].presented->aircraft_id, "h1");  // hostile by the map's own record
    EXPECT_EQ(list[0].presented->position.x, smoothed.position.x);
    EXPECT_EQ(list[0].aircraft_class, TAC::Fatal);
    // A Fatal aircraft still carries its side; the colour table below shows that Fatal does not
    // use it.
    ASSERT_NE(list[0].side_id, nullptr);
    EXPECT_EQ(*list[0].side_id, "side_b");
    EXPECT_EQ(list[1].presented->position.x, presented.position.x);
    EXPECT_EQ(list[1].aircraft_class, TAC::Own);
}

TEST(MapAircraft, ColoursByClassAndSide) {
    const std::string a = "side_a", b = "side_b", c = "side_c";
    struct Case {
        TAC cls;
        const std::string* side;
        std::uint32_t trail, symbol, halo;
    };
    // Values are ARGB. A trail has the colour of its symbol with alpha 0x96 (150) in place of
    // 0xFF. For Friendly and Hostile the side picks the colour, so side_b looks the same in both
    // classes, and side_c shares the grey of Unaligned. Unaligned and Fatal ignore the side.
    const Case cases[] = {
        {TAC::Own, &a, 0x96E8F4E4, 0xFFE8F4E4, 0xD20C1418},
        {TAC::Friendly, &a, 0x96F45C5C, 0xFFF45C5C, 0xD20C1418},
        {TAC::Hostile, &b, 0x962E3640, 0xFF2E3640, 0xA0BCC6CA},  // the dark symbol gets a light halo
        {TAC::Friendly, &b, 0x962E3640, 0xFF2E3640, 0xA0BCC6CA},
        {TAC::Hostile, &c, 0x967E878C, 0xFF7E878C, 0xD20C1418},
        {TAC::Unaligned, &b, 0x967E878C, 0xFF7E878C, 0xD20C1418},
        {TAC::Fatal, &a, 0x96C9762E, 0xFFC9762E, 0xD20C1418},
    };
    // The colours depend on class and side only, so an empty record is enough.
    const AircraftSnapshot record;
    for (const auto& k : cases) {
        const auto colors = map_aircraft_colors(MapAircraft{&record, k.cls, k.side, nullptr});
        EXPECT_EQ(colors.trail.to_argb(), k.trail) << int(k.cls) << *k.side;
        EXPECT_EQ(colors.symbol.to_argb(), k.symbol) << int(k.cls) << *k.side;
        EXPECT_EQ(colors.halo.to_argb(), k.halo) << int(k.cls) << *k.side;
    }
}

// A trail of `n` positions one pixel apart, from x = 0 to n - 1.
std::vector<FixedVec3> trail_of(std::size_t n) {
    std::vector<FixedVec3> t;
    // World x of -32000 is pixel 0, and each step of 100 is one pixel. The newest position is the
    // last element, at x = n - 1, and all lie on row 240.
    for (std::size_t i = 0; i < n; ++i) t.push_back({static_cast<std::int32_t>(i) * 100 - 32'000, 0, 0});
    return t;
}

// The newest position gets the head dot, then every second older one a fainter dot, each 9 lower
// in alpha: 150, 141, 132 and so on. With 18 positions that is the head at x = 17 and eight more
// down to x = 1, alpha 78. A single position draws nothing. With 12 aircraft in total only five
// older dots remain.
TEST(MapTrails, HeadAndEverySecondOlderPosition) {
    struct Case {
        std::size_t positions;
        std::size_t aircraft_total;
        Log log;
    };
    // Dots of 2 pixels, top-left one pixel up and left of the position.
    const Case cases[] = {
        {1, 1, {}},
        {2, 1, {"color 0x967E878C", "fill 0,239,2,2"}},
        {3, 1, {"color 0x967E878C", "fill 1,239,2,2", "color 0x8D7E878C", "fill -1,239,2,2"}},
        {18, 1, {"color 0x967E878C", "fill 16,239,2,2", "color 0x8D7E878C", "fill 14,239,2,2",
                 "color 0x847E878C", "fill 12,239,2,2", "color 0x7B7E878C", "fill 10,239,2,2",
                 "color 0x727E878C", "fill 8,239,2,2", "color 0x697E878C", "fill 6,239,2,2",
                 "color 0x607E878C", "fill 4,239,2,2", "color 0x577E878C", "fill 2,239,2,2",
                 "color 0x4E7E878C", "fill 0,239,2,2"}},
        {18, 12, {"color 0x967E878C", "fill 16,239,2,2", "color 0x8D7E878C", "fill 14,239,2,2",
                  "color 0x847E878C", "fill 12,239,2,2", "color 0x7B7E878C", "fill 10,239,2,2",
                  "color 0x727E878C", "fill 8,239,2,2", "color 0x697E878C", "fill 6,239,2,2"}},
    };
    // The aircraft stands far from its trail, so a dot drawn from the record instead of the trail
    // positions would show.
    const AircraftSnapshot record = aircraft_at_pixel("u", 600, 400);
    for (const auto& c : cases) {
        const auto trail = trail_of(c.positions);
        const MapAircraft list[] = {{&record, TAC::Unaligned, nullptr, &trail}};
        RecordingCanvas canvas;
        // The total is passed apart from the list, which holds one aircraft here. It alone
        // shortens the trail in the last case.
        ASSERT_TRUE(draw_map_aircraft_trails(canvas, LayoutContext{0}, view640, list, c.aircraft_total));
        EXPECT_EQ(canvas.log(), c.log) << c.positions << " positions of " << c.aircraft_total;
    }
}

TEST(MapTrails, ElevenOlderDotsAtMostAndLargerDotsAt1920) {
    // 40 positions: eleven older dots, the last at alpha 51.
    const auto trail = trail_of(40);
    const AircraftSnapshot record;
    const MapAircraft list[] = {{&record, TAC::Fatal, nullptr, &trail}};
    RecordingCanvas canvas({1920, 1440});
    // A total of 11 still allows the full eleven older dots, where 12 in the test above leaves
    // five. The last alpha is 150 - 11 x 9 = 51, or 0x33.
    ASSERT_TRUE(draw_map_aircraft_trails(canvas, LayoutContext{3}, view640, list, 11));
    const auto fills = canvas.lines_starting("fill ");
    ASSERT_EQ(fills.size(), 12u);
    // The dot of 6 is centred on its position: 39 - 3 = 36 and 240 - 3 = 237.
    EXPECT_EQ(fills[0], "fill 36,237,6,6");  // newest at x = 39, dot of 6
    EXPECT_EQ(fills[11], "fill 14,237,6,6");  // 22 places back
    EXPECT_EQ(canvas.lines_starting("color ").back(), "color 0x33C9762E");
}

TEST(MapTrails, NoTrailNoDotsAndNoCulling) {
    const auto trail = trail_of(2);
    const AircraftSnapshot off_screen = aircraft_at_pixel("x", 5000, 5000);
    const MapAircraft list[] = {{&off_screen, TAC::Own, nullptr, nullptr}, {&off_screen, TAC::Own, nullptr, &trail}};
    RecordingCanvas canvas;
    // The first entry has no trail and adds nothing, not even a colour. The second one's dot draws
    // although the aircraft is far outside the view, since trails are not tested against the
    // viewport.
    ASSERT_TRUE(draw_map_aircraft_trails(canvas, LayoutContext{0}, view640, list, 2));
    EXPECT_EQ(canvas.log(), (Log{"color 0x96E8F4E4", "fill 0,239,2,2"}));
}

// Draws one marker on a new canvas of the target's size. The canvas is kept afterwards, so a test
// can search it as well as use the returned log.
struct Markers {
    RecordingCanvas canvas;
    std::vector<std::string> draw(const AircraftSnapshot& record, TAC cls, const std::string* side = nullptr,
                                  std::uint8_t target = 0) {
        canvas = RecordingCanvas(fixtures::target_sizes[target]);
        const MapAircraft list[] = {{&record, cls, side, nullptr}};
        auto drawn = draw_map_aircraft_markers(canvas, LayoutContext{target}, view640, list);
        // An ASSERT cannot be used here, because it returns without a value and this method
        // returns the log.
        EXPECT_TRUE(drawn);
        return canvas.log();
    }
};

TEST(MapMarkers, ArrowheadHaloFillAndOutline) {
    const std::string side_a = "side_a";
    Markers m;
    // The halo is the outline drawn four times, one pixel left, right, up and down, before the
    // fill and the outline cover its middle. The fill tests pixel centres: on row 99, at y = 99.5,
    // the edges lie at x = 98.6 and 103.9, so pixels 99 to 103 are filled, a run of 5. The class
    // is Hostile, but the colour is that of side_a.
    EXPECT_EQ(m.draw(aircraft_at_pixel("h", 100, 100), TAC::Hostile, &side_a),
              (Log{"color 0xD20C1418",
                   "lines 104,100 95,104 98,100 95,96 104,100",
                   "lines 106,100 97,104 100,100 97,96 106,100",
                   "lines 105,99 96,103 99,99 96,95 105,99",
                   "lines 105,101 96,105 99,101 96,97 105,101",
                   // Pixels whose centres lie inside, one rectangle per run.
                   "color 0xFFF45C5C", "fill 96,96,1,1", "fill 97,97,2,1", "fill 98,98,4,1", "fill 99,99,5,1",
                   "fill 99,100,5,1", "fill 98,101,4,1", "fill 97,102,2,1", "fill 96,103,1,1",
                   "color 0xFFF45C5C", "lines 105,100 96,104 99,100 96,96 105,100"}));
}

TEST(MapMarkers, ArrowheadTurnsWithTheYaw) {
    const std::string side_b = "side_b";
    // Yaw is in thousandths of a degree and turns counterclockwise from east. The first point is
    // the tip, five pixels from the centre: at 90'000 it goes from (105, 100) to (100, 95).
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "lines 105,100 96,104 99,100 96,96 105,100"},         // east: right
        {90'000, "lines 100,95 104,104 100,101 96,104 100,95"},   // north: up
        {180'000, "lines 95,100 104,96 101,100 104,104 95,100"},  // west: left
        {-90'000, "lines 100,105 96,96 100,99 104,96 100,105"},   // south: down
    };
    for (const auto& [yaw, outline] : cases) {
        Markers m;
        const auto log = m.draw(aircraft_at_pixel("f", 100, 100, yaw), TAC::Friendly, &side_b);
        EXPECT_EQ(log.front(), "color 0xA0BCC6CA");
        // The outline is the last call of a marker, so it is never covered by its own fill or
        // halo.
        EXPECT_EQ(log.back(), outline) << yaw;
    }
}

TEST(MapMarkers, DiamondAndCrossDoNotTurnAndGrowWithTheTarget) {
    // The half width is 5 pixels times the scale of the target: 5, 8, 10 and 15 for targets 0 to
    // 3.
    const std::pair<std::uint8_t, const char*> diamonds[] = {
        {0, "lines 100,95 105,100 100,105 95,100 100,95"},
        {1, "lines 100,92 108,100 100,108 92,100 100,92"},
        {2, "lines 100,90 110,100 100,110 90,100 100,90"},
        {3, "lines 100,85 115,100 100,115 85,100 100,85"},
    };
    for (const auto& [target, outline] : diamonds) {
        Markers m;
        // With a yaw of 45 degrees a turning diamond would become an upright square, so the
        // unchanged outline proves that the yaw is ignored.
        m.draw(aircraft_at_pixel("u", 100, 100, 45'000), TAC::Unaligned, nullptr, target);
        EXPECT_TRUE(has_line(m.canvas, outline)) << int(target);
        EXPECT_TRUE(has_line(m.canvas, "color 0xFF7E878C"));
        // The diamond is an outline only, unlike the arrowhead, which is filled.
        EXPECT_TRUE(m.canvas.lines_starting("fill").empty());
    }
    Markers m;
    // Each stroke of the cross has its halo drawn just before it, so the halo of the second stroke
    // crosses over the first stroke.
    EXPECT_EQ(m.draw(aircraft_at_pixel("x", 100, 100, 45'000), TAC::Fatal),
              (Log{"color 0xD20C1418", "line 94,95 104,105", "line 96,95 106,105", "line 95,94 105,104",
                   "line 95,96 105,106", "color 0xFFC9762E", "line 95,95 105,105", "color 0xD20C1418",
                   "line 104,95 94,105", "line 106,95 96,105", "line 105,94 95,104", "line 105,96 95,106",
                   "color 0xFFC9762E", "line 105,95 95,105"}));
}

TEST(MapMarkers, OwnAircraftOutlineAndVelocityLine) {
    auto own = aircraft_at_pixel("own", 100, 100);
    // Velocity is in millimetres per second, and 2'000 of them make one pixel of line.
    own.linear_velocity = {100'000, 0, 0};  // 100 m/s east: 50 pixels, cut to 12
    Markers m;
    m.draw(own, TAC::Own);
    std::vector<std::string> strokes;
    const auto& log = m.canvas.log();
    // Keeps only the call that follows each change to the symbol colour, which leaves out the
    // haloes. What remains is three segments of the outline and then the velocity line.
    for (std::size_t i = 0; i + 1 < log.size(); ++i)
        if (log[i] == "color 0xFFE8F4E4") strokes.push_back(log[i + 1]);
    EXPECT_EQ(strokes, (Log{"line 94,100 108,100", "line 101,93 101,107", "line 96,97 96,103", "line 100,100 112,100"}));
    EXPECT_EQ(m.canvas.lines_starting("color 0xD20C1418").size(), 4u);  // each segment haloed first
    // Four segments, each drawn once for every halo direction and once in its own colour.
    EXPECT_EQ(m.canvas.lines_starting("line ").size(), 4u * 5u);

    struct Case {
        FixedVec3 velocity;
        std::uint8_t target;
        const char* line;
    };
    // A line within the limit is rounded to whole pixels, a longer one is scaled to the limit and
    // truncated. For (60'000, 80'000) the length is 50 pixels, so the factor is 12 / 50 = 0.24,
    // and -9.6 becomes -9, which ends at row 91. Zero velocity still draws a line of no length.
    const Case cases[] = {
        {{10'000, 0, 0}, 0, "line 100,100 105,100"},    // 5 pixels: under the limit, as is
        {{0, 100'000, 0}, 0, "line 100,100 100,88"},    // north is up
        {{-3'000, -1'000, 0}, 0, "line 100,100 98,101"},  // (-1.5, 0.5) rounds away from zero
        {{100'000, 0, 0}, 1, "line 100,100 119,100"},   // limit 12 x 1.6 = 19.2, truncated
        {{60'000, 80'000, 0}, 0, "line 100,100 107,91"},  // 30, -40 scaled to 7.2, -9.6
        {{0, 0, 0}, 0, "line 100,100 100,100"},
    };
    for (const auto& c : cases) {
        auto a = aircraft_at_pixel("own", 100, 100);
        a.linear_velocity = c.velocity;
        Markers mm;
        mm.draw(a, TAC::Own, nullptr, c.target);
        EXPECT_TRUE(has_line(mm.canvas, c.line)) << c.line;
    }
}

// The puffs follow the yaw even for the cross, which does not turn itself. They come after the
// symbol, as the last four calls: one colour and three dots.
TEST(MapMarkers, SmokePuffsBehindTheTailWhateverTheClass) {
    auto dead = aircraft_at_pixel("x", 100, 100, 90'000);
    dead.status.smoke_present = true;
    Markers m;
    const auto log = m.draw(dead, TAC::Fatal);
    // Tail points down when flying north: (-6, 0), (-10, 0), (-14, 0).
    const Log tail(log.end() - 4, log.end());
    // Each puff is 2 pixels wide and centred on its point: 6 pixels behind the tail direction is
    // (100, 106), so the dot starts at (99, 105).
    EXPECT_EQ(tail, (Log{"color 0xAA9AA3A0", "fill 99,105,2,2", "fill 99,109,2,2", "fill 99,113,2,2"}));
    EXPECT_TRUE(has_line(m.canvas, "line 95,95 105,105"));  // still the cross
}

TEST(MapMarkers, OnlyInsideTheViewport) {
    // Both ends of the range count as inside: 640 and 480 draw, 641 and 481 do not. The test is on
    // the aircraft's position, so at (0, 0) the marker draws although part of it reaches past the
    // edge.
    const std::pair<Point, bool> cases[] = {
        {{0, 0}, true},   {{640, 480}, true}, {{641, 100}, false},
        {{-1, 100}, false}, {{100, 481}, false}, {{100, -1}, false},
    };
    for (const auto& [p, drawn] : cases) {
        Markers m;
        m.draw(aircraft_at_pixel("u", p.x, p.y), TAC::Unaligned);
        // An aircraft outside leaves the log empty, so it does not even set a colour.
        EXPECT_EQ(!m.canvas.log().empty(), drawn) << p.x << "," << p.y;
    }
}

TEST(MapMarkers, LaterAircraftDrawOverEarlierOnesAndFailuresStop) {
    const auto a = aircraft_at_pixel("a", 100, 100);
    const auto b = aircraft_at_pixel("b", 200, 100);
    const MapAircraft list[] = {{&a, TAC::Fatal, nullptr, nullptr}, {&b, TAC::Unaligned, nullptr, nullptr}};
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_map_aircraft_markers(canvas, LayoutContext{0}, view640, list));
    // The list order is the drawing order, which is how the marker order above puts aircraft on
    // top of each other.
    EXPECT_LT(fixtures::index_of(canvas, "color 0xFFC9762E"), fixtures::index_of(canvas, "color 0xFF7E878C"));

    RecordingCanvas failing;
    failing.fail_call(4, "lines refused");
    const auto result = draw_map_aircraft_markers(failing, LayoutContext{0}, view640, list);
    ASSERT_FALSE(result);
    // The canvas's error comes back unchanged, and the second aircraft is not started after it.
    EXPECT_EQ(result.error(), "lines refused");
    EXPECT_EQ(failing.lines_starting("color 0xFF7E878C").size(), 0u);
}

// 5,000 diamonds, every third outside the viewport: the last 1,024 inside
// draw, and nothing of the others.
TEST(MapMarkers, TheLastMarkersInsideTheViewportDraw) {
    // The counts below are worked out from this limit and have to be redone if it changes.
    ASSERT_EQ(max_map_aircraft_markers, 1024u);
    std::vector<AircraftSnapshot> records;
    records.reserve(5000);
    for (int i = 0; i < 5000; ++i)
        records.push_back(i % 3 == 2 ? aircraft_at_pixel("o", -50, 100) : aircraft_at_pixel("i", 10 + i % 600, 10 + i / 20));
    std::vector<MapAircraft> list;
    // The list points into the records, so it is built only once they are complete. A vector that
    // moved its elements afterwards would leave the pointers dangling.
    for (const auto& r : records) list.push_back({&r, TAC::Unaligned, nullptr, nullptr});

    RecordingCanvas one;
    ASSERT_TRUE(draw_map_aircraft_markers(one, LayoutContext{0}, view640, std::span(list).subspan(0, 1)));
    // All the aircraft are Unaligned diamonds on the same target, so the call count of one marker
    // holds for each of them.
    const std::size_t per_marker = one.log().size();
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_map_aircraft_markers(canvas, LayoutContext{0}, view640, list));
    ASSERT_EQ(canvas.log().size(), 1024 * per_marker);
    // 3,334 inside: the first drawn is inside aircraft 2,310, list entry 3,465.
    RecordingCanvas first;
    // Of every three entries two are inside, so 2,310 inside aircraft fill 1,155 groups, and 1,155
    // x 3 = 3,465 is the next entry. It stands at pixel (475, 183), a place no other inside
    // aircraft has, so matching calls identify it.
    ASSERT_TRUE(draw_map_aircraft_markers(first, LayoutContext{0}, view640, std::span(list).subspan(3465, 1)));
    EXPECT_EQ(std::vector<std::string>(canvas.log().begin(), canvas.log().begin() + static_cast<long>(per_marker)),
              first.log());
}

// 3,000 trails, and aircraft without one between them: the last 1,024
// trails draw.
TEST(MapTrails, TheLastTrailsDraw) {
    ASSERT_EQ(max_map_aircraft_trails, 1024u);
    // Two positions give just the head dot, so the total of 4,000 aircraft cannot change the
    // number of calls for a trail.
    const auto trail = trail_of(2);
    const AircraftSnapshot record;
    std::vector<MapAircraft> list;
    // In each block of four the first is Own, the second has no trail and the last two are Fatal.
    // That makes 3,000 trails, and the entries without one do not count towards the limit.
    for (int i = 0; i < 4000; ++i) list.push_back({&record, i % 4 == 0 ? TAC::Own : TAC::Fatal, nullptr, i % 4 == 1 ? nullptr : &trail});
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_map_aircraft_trails(canvas, LayoutContext{0}, view640, list, list.size()));
    ASSERT_EQ(canvas.log().size(), 2u * 1024);  // a colour and the head dot each
    // Of the last 1,024 trails (341 blocks of three, and one Fatal) 341 are own aircraft's.
    EXPECT_EQ(canvas.lines_starting("color 0x96E8F4E4").size(), 341u);
}

}  // namespace
}  // namespace zorv_client::map
