// The whole map frame: terrain or plain background, layer order, the
// contact ring, the zoom box, the centre and the statistics.
#include "zorv_client/map/map_view.hpp"

#include <gtest/gtest.h>

#include "map_fixtures.hpp"

namespace zorv_client::map {
namespace {

using fixtures::aircraft;
using fixtures::field;
using fixtures::has_line;
using fixtures::index_of;
using fixtures::Session;
using recording_canvas::RecordingCanvas;
using Log = std::vector<std::string>;

// The quotes are part of the text because the canvas logs strings in quotes.
constexpr const char* ring_text = "\"CONTACT LIMIT 1.5 KM\"";

// P(k) is the centre plus 200 pixels at k/128 of a turn, rounded, with y growing downwards: P(2)
// is at 5.6 degrees, 199 across and 20 down, hence 519,260. The label is 119 pixels wide, so x =
// 320 - 59 = 261, and y = 240 - 200 - 3 - 7 = 30. Its shadow comes first, one pixel right and
// down.
TEST(ContactRing, DashedRingOfOnePointFiveKilometres) {
    // 1,500,000 / 7,500 = 200 pixels; 128 segments, every other one drawn.
    RecordingCanvas canvas;
    const MapProjection p{{0, 0, 640, 480}, {0, 0}, 7'500};
    ASSERT_TRUE(draw_contact_ring(canvas, LayoutContext{0}, p, {320, 240}));
    const auto lines = canvas.lines_starting("line ");
    ASSERT_EQ(lines.size(), 64u);
    EXPECT_EQ(lines.front(), "line 520,240 520,250");  // P(0) to P(1)
    EXPECT_EQ(lines[1], "line 519,260 518,269");       // P(2) to P(3)
    EXPECT_EQ(lines.back(), "line 519,220 520,230");   // P(126) to P(127)
    EXPECT_EQ(canvas.lines_starting("color 0x94DAE0D8").size(), 64u);
    // The label just above the ring's top, centred on it.
    EXPECT_EQ(canvas.lines_starting("text "),
              (Log{std::string("text 262,31 s1 0xBC0C1418 ") + ring_text,
                   std::string("text 261,30 s1 0x94DAE0D8 ") + ring_text}));
}

// A ring partly off the screen must still have a readable label. At (10, 100) with r = 200 the
// label would start at (-49, -110), so both coordinates are held at the 4-pixel margin. The last
// case needs no correction: r = 100 gives y = 400 - 100 - 10 = 290.
TEST(ContactRing, LabelStaysInsideTheViewport) {
    struct Case {
        Point centre;
        std::int32_t scale;
        const char* label;
    };
    const Case cases[] = {
        {{10, 100}, 7'500, "text 4,4 s1"},      // left and top margins
        {{630, 300}, 7'500, "text 517,90 s1"},  // right margin: 640 - 119 - 4
        {{320, 400}, 15'000, "text 261,290 s1"},
    };
    for (const auto& c : cases) {
        RecordingCanvas canvas;
        ASSERT_TRUE(draw_contact_ring(canvas, LayoutContext{0}, {{0, 0, 640, 480}, {0, 0}, c.scale}, c.centre));
        const auto texts = canvas.lines_starting("text ");
        ASSERT_EQ(texts.size(), 2u);
        // Entry 0 is the shadow, entry 1 the label itself.
        EXPECT_TRUE(texts[1].starts_with(c.label)) << texts[1];
    }
}

TEST(ContactRing, SizesAtOtherScalesAndTargets) {
    // A huge scale still draws a 1-pixel ring of 64 segments.
    RecordingCanvas tiny;
    // 1,500,000 / 1,000,000,000 is 0 in whole pixels, so the radius is raised to 1. Neighbouring
    // points then round to the same pixel, which is why the first dash starts and ends at 321,240.
    ASSERT_TRUE(draw_contact_ring(tiny, LayoutContext{0}, {{0, 0, 640, 480}, {0, 0}, 1'000'000'000}, {320, 240}));
    EXPECT_EQ(tiny.lines_starting("line ").size(), 32u);
    EXPECT_EQ(tiny.lines_starting("line ").front(), "line 321,240 321,240");

    // 1920x1440 at 2,500 mm per pixel: r = 600, n = 384, 192 dashes of 9 lines.
    RecordingCanvas big({1920, 1440});
    ASSERT_TRUE(draw_contact_ring(big, LayoutContext{3}, {{0, 0, 1920, 1440}, {0, 0}, 2'500}, {960, 720}));
    // The larger text scale thickens the dashes as well: each is drawn as nine lines, of which
    // number 4, the middle one, lies on the ring itself.
    EXPECT_EQ(big.lines_starting("line ").size(), 192u * 9u);
    EXPECT_EQ(big.lines_starting("line ")[4], "line 1560,720 1560,730");
    // Width 357: x = 960 - 178; y = 720 - 600 - 9 - 21.
    EXPECT_EQ(big.lines_starting("text ")[1], std::string("text 782,90 s3 0x94DAE0D8 ") + ring_text);
}

// A character takes 6 pixels less the last gap, so 30 * 6 - 1 = 179 and the box is 191 wide. Its
// height is 7 + 2 * 5 = 17, which puts the top at 480 - 10 - 17 = 453. At text scale 3 only the
// text grows, not the padding or margin: 537 + 12 = 549 wide and 21 + 10 = 31 high.
TEST(ZoomBox, BottomLeftWithTheLevel) {
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_zoom_box(canvas, LayoutContext{0}, {0, 0, 640, 480}, 2));
    // 30 characters: 179 pixels of text, 6 pixels of padding each side.
    EXPECT_EQ(canvas.lines_starting("fill "), (Log{"fill 10,453,191,17"}));
    EXPECT_EQ(canvas.lines_starting("rect "), (Log{"rect 10,453,191,17"}));
    EXPECT_EQ(canvas.lines_starting("text "), (Log{"text 16,458 s1 0xFFC4D8F0 \"Z ZOOM OUT   C ZOOM IN   LVL 2\""}));
    EXPECT_LT(index_of(canvas, "color 0xDC080C18"), index_of(canvas, "fill "));
    EXPECT_LT(index_of(canvas, "color 0xB4405C80"), index_of(canvas, "rect "));

    RecordingCanvas big({1920, 1440});
    ASSERT_TRUE(draw_zoom_box(big, LayoutContext{3}, {0, 0, 1920, 1440}, 4));
    EXPECT_EQ(big.lines_starting("rect "), (Log{"rect 10,1399,549,31"}));
    // Sixteen characters cover the position and the text scale, leaving out colour and wording.
    EXPECT_EQ(big.lines_starting("text ").front().substr(0, 16), "text 16,1404 s3 ");

    // A viewport too short for the box keeps it 10 pixels from the top.
    RecordingCanvas short_view;
    // 20 - 10 - 17 would put the top at -7, so it is held at 10.
    ASSERT_TRUE(draw_zoom_box(short_view, LayoutContext{0}, {0, 0, 640, 20}, 1));
    EXPECT_EQ(short_view.lines_starting("rect "), (Log{"rect 10,10,191,17"}));
}

// The centre comes from the midpoint of the airfields until the player has an aircraft, and from
// that aircraft afterwards.
TEST(MapProjectionOfAFrame, CentreAndScale) {
    Session s{std::optional<std::string>("side_a")};
    s.client.world.fields = {field("a", 1'000'000, 0), field("b", 3'000'000, 2'000'000)};
    // No aircraft: centred on the airfields.
    auto p = map_projection(s.client, 2, {0, 0, 640, 480});
    EXPECT_EQ(p.centre, (WorldPoint{2'000'000, 1'000'000}));
    EXPECT_EQ(p.scale, 18'750);
    // Flying: the authoritative position, not the presented one.
    s.fly(aircraft("own", -5'000, 7'000));
    // The presented position is set far from the authoritative one, so a centre taken from the
    // wrong source cannot match.
    auto presented = aircraft("own", 90'000, 90'000);
    s.client.presented_ownship = presented;
    p = map_projection(s.client, 2, {0, 0, 640, 480});
    EXPECT_EQ(p.centre, (WorldPoint{-5'000, 7'000}));
}

// A 2x2-sample world "w1" of 100 m cells, material 20 everywhere.
assets::ClientRenderAssets assets_with_world() {
    // Two samples a side make a single cell. No palette is set, so material 20 shows as the range
    // colour 0xFF2A4E2A.
    assets::ClientRenderAssets assets;
    assets::LoadedWorldScene scene;
    scene.world.definition.world_id = "w1";
    auto& t = scene.world.definition.terrain;
    t.width = 2;
    t.height = 2;
    t.cell_size_mm = 100'000;
    scene.world.tri_byte_a.assign(4, 20);
    scene.world.tri_byte_b.assign(4, 20);
    assets.world = std::move(scene);
    return assets;
}

// Holds all that a frame needs, with defaults a test can change before drawing. The raster and
// canvas live as long as the Frame, so a second draw() meets the cache left by the first; use a
// new Frame where an empty cache matters.
struct Frame {
    Session session;
    assets::ClientRenderAssets assets;
    RecordingCanvas canvas;
    MapRasterBuffer raster;
    MapScratch scratch;
    std::uint8_t zoom = 3;
    MapTerrainRenderer renderer = MapTerrainRenderer::texture;

    std::expected<MapRenderStats, std::string> draw(std::uint8_t target = 0) {
        // The same target number picks the canvas size, the layout and the viewport, so the three
        // always agree.
        canvas.set_logical_size(fixtures::target_sizes[target]);
        const LayoutContext layout{target};
        // Built anew for each frame, so changes to zoom, renderer or session between draws take
        // effect.
        MapFrameArgs args(session.client, assets, layout);
        args.zoom_level = zoom;
        args.renderer = renderer;
        args.viewport = fixtures::full_viewport(target);
        args.scratch = &scratch;
        return render_map_world(raster, canvas, args);
    }
};

// Terrain needs a loaded world and a runtime world id equal to the loaded one. If either is
// missing or they differ, the viewport is filled with one colour; that is a normal frame, not an
// error, and the terrain statistics stay at zero.
TEST(MapFrame, PlainBackgroundWithoutTheMatchingWorld) {
    struct Case {
        const char* what;
        bool loaded;
        std::optional<std::string> runtime_id;
    };
    const Case cases[] = {
        {"no loaded world", false, "w1"},
        {"no runtime world id", true, std::nullopt},
        {"another world", true, "w2"},
    };
    for (const auto& c : cases) {
        Frame f;
        if (c.loaded) f.assets = assets_with_world();
        f.session.client.world.world_id = c.runtime_id;
        const auto stats = f.draw();
        ASSERT_TRUE(stats) << c.what;
        EXPECT_EQ(f.canvas.log()[0], "color 0xFF121A28") << c.what;
        EXPECT_EQ(f.canvas.log()[1], "fill 0,0,640,480") << c.what;
        EXPECT_EQ(stats->pixels, 0u);
        EXPECT_EQ(stats->terrain_cache_hits + stats->terrain_cache_misses, 0u);
        EXPECT_EQ(index_of(f.canvas, "texture."), -1);
    }
}

TEST(MapFrame, TerrainTextureIsKeptWhileNothingMoves) {
    Frame f;
    f.canvas.set_in_place_pixels(false);  // a canvas that copies textures only
    f.assets = assets_with_world();
    f.session.client.world.world_id = "w1";
    const auto first = f.draw();
    ASSERT_TRUE(first);
    EXPECT_EQ(f.canvas.log()[0], "texture.create 1 streaming 640x480");
    EXPECT_EQ(first->terrain_cache_misses, 1u);
    EXPECT_EQ(first->pixels, 307'200u);
    // Only the middle of the picture lies on the 100 m grid.
    EXPECT_EQ(f.canvas.texture(f.raster.texture())->pixels[0], 0xFF0A0E18u);
    // Row 240, column 320 is the middle of the viewport, where the sample falls on the map's
    // centre.
    EXPECT_EQ(f.canvas.texture(f.raster.texture())->pixels[240 * 640 + 320], 0xFF2A4E2Au);

    f.canvas.clear_log();
    const auto second = f.draw();
    ASSERT_TRUE(second);
    EXPECT_EQ(f.canvas.log()[0], "copy 1 all -> 0,0,640,480");
    EXPECT_EQ(second->terrain_cache_hits, 1u);
    EXPECT_EQ(second->terrain_cache_misses, 0u);
    EXPECT_EQ(second->pixels, 0u);
    EXPECT_EQ(second->texture_upload, Nanoseconds{0});
    // No aircraft is flying in this session, so no ring is drawn and no time is recorded for it.
    EXPECT_EQ(second->range_ring, Nanoseconds{0});
    // The total covers the whole frame, overlay included, so it cannot be the smaller of the two.
    EXPECT_GE(second->total, second->overlay);

    // The immediate renderer draws every pixel as a point.
    f.renderer = MapTerrainRenderer::immediate;
    f.canvas.clear_log();
    const auto immediate = f.draw();
    ASSERT_TRUE(immediate);
    EXPECT_EQ(f.canvas.lines_starting("point ").size(), 307'200u);
    EXPECT_EQ(immediate->pixels, 307'200u);
}

// The ring needs an aircraft of one's own. The zoom box is hidden only for a player who has joined
// but is not flying.
TEST(MapFrame, RingAndZoomBoxFollowThePlayer) {
    struct Case {
        const char* what;
        bool local_player;
        bool flying;
        bool ring;
        bool zoom_box;
    };
    const Case cases[] = {
        {"joining", false, false, false, true},
        {"ready room", true, false, false, false},
        {"flying", true, true, true, true},
    };
    for (const auto& c : cases) {
        Frame f;
        if (c.local_player) f.session = Session{std::optional<std::string>("side_a")};
        if (c.flying) f.session.fly(aircraft("own"));
        ASSERT_TRUE(f.draw()) << c.what;
        // The ring is recognised by its colour, since index_of gives -1 for a line that is not in
        // the log.
        EXPECT_EQ(index_of(f.canvas, "color 0x94DAE0D8") >= 0, c.ring) << c.what;
        EXPECT_EQ(has_line(f.canvas, "text 16,458 s1 0xFFC4D8F0 \"Z ZOOM OUT   C ZOOM IN   LVL 3\""), c.zoom_box)
            << c.what;
    }
}

// Later canvas calls cover earlier ones, so positions in the log stand for the stacking order.
// Each layer is found by the first line that belongs to it, and the chain of comparisons fixes the
// order from the ground up to the player's own marker and the zoom box.
TEST(MapFrame, LayersFromTerrainUpToTheZoomBox) {
    Frame f;
    f.session = Session{std::optional<std::string>("side_a")};
    f.session.client.world.fields = {field("home", 0, 0, "side_a", "Home")};
    f.session.fly(aircraft("own"));
    // Ties aircraft h1 to a member of side_b, which gives its marker the halo colour looked for
    // below.
    f.session.member("foe", "side_b", "h1");
    f.session.add(aircraft("h1", 300'000, 0));
    f.zoom = 4;
    ASSERT_TRUE(f.draw());
    // One field: 37,500 mm per pixel at level 1, the floor of 7,500 at
    // level 4; the own aircraft at the centre.
    const long terrain = index_of(f.canvas, "fill 0,0,640,480");
    const long airfield = index_of(f.canvas, "fill 314,236,13,9");
    const long label = index_of(f.canvas, "text ");
    const long ring = index_of(f.canvas, "color 0x94DAE0D8");
    const long hostile = index_of(f.canvas, "color 0xA0BCC6CA");  // side_b halo
    const long own = index_of(f.canvas, "color 0xFFE8F4E4");
    const long zoom = index_of(f.canvas, "color 0xDC080C18");
    EXPECT_EQ(terrain, 1);
    EXPECT_LT(terrain, airfield);
    EXPECT_LT(airfield, label);
    EXPECT_LT(label, ring);
    EXPECT_LT(ring, hostile);
    EXPECT_LT(hostile, own);
    EXPECT_LT(own, zoom);
    // 300 m east at 7,500 mm per pixel: 40 pixels right of the centre.
    EXPECT_TRUE(has_line(f.canvas, "lines 365,240 356,244 359,240 356,236 365,240"));
}

// The map stays centred on the authoritative position while the marker and the ring follow the
// presented one. They therefore sit 75,000 / 7,500 = 10 pixels off the middle, at x = 330; had the
// centre moved too, both would be at 320.
TEST(MapFrame, MarkerAndRingUseThePresentedPosition) {
    Frame f;
    f.session = Session{std::optional<std::string>("side_a")};
    f.session.fly(aircraft("own"));
    f.session.client.presented_ownship = aircraft("own", 75'000, 0);  // 10 pixels east at 7,500
    ASSERT_TRUE(f.draw());
    EXPECT_TRUE(has_line(f.canvas, "line 324,240 338,240"));  // fuselage around (330, 240)
    EXPECT_TRUE(has_line(f.canvas, "line 530,240 530,250"));  // ring from (330 + 200, 240)
}

// Failures at the first call and at two later ones must each come back unchanged as the frame's
// error. The zoom box is the top layer, so the absence of its colour shows that drawing stopped.
TEST(MapFrame, FirstFailureEndsTheFrame) {
    for (std::size_t failing : {0u, 3u, 10u}) {
        Frame f;
        f.session = Session{std::optional<std::string>("side_a")};
        f.session.client.world.fields = {field("home", 0, 0, "side_a", "Home")};
        f.session.fly(aircraft("own"));
        f.canvas.fail_call(failing, "canvas gone");
        const auto result = f.draw();
        ASSERT_FALSE(result) << failing;
        EXPECT_EQ(result.error(), "canvas gone");
        EXPECT_EQ(index_of(f.canvas, "color 0xDC080C18"), -1) << failing;
    }
}

// Unlike render_map_world, which is handed a raster buffer, TacticalMap owns its cache and
// statistics, so the same object has to be used from frame to frame.
TEST(TacticalMap, KeepsTheCacheAndTheLastStatisticsBetweenFrames) {
    Session session;
    session.client.world.world_id = "w1";
    const auto assets = assets_with_world();
    const zorv_protocol::WorldRuntimeFieldSnapshot* none = nullptr;
    RecordingCanvas canvas;
    canvas.set_in_place_pixels(false);  // a canvas that copies textures only
    TacticalMap map(MapTerrainRenderer::texture);
    ASSERT_TRUE(map.render(canvas, LayoutContext{0}, session.client, assets, none, 1, {0, 0, 640, 480}));
    EXPECT_EQ(map.last_stats().terrain_cache_misses, 1u);
    ASSERT_TRUE(map.render(canvas, LayoutContext{0}, session.client, assets, none, 1, {0, 0, 640, 480}));
    EXPECT_EQ(map.last_stats().terrain_cache_hits, 1u);

    // A render-target change: the texture goes, the next frame rebuilds it
    // at the new size.
    canvas.clear_log();
    // The log was cleared just before, so the destroy call is its first line. Only after the old
    // texture is gone does the canvas take its new size.
    map.invalidate(canvas);
    canvas.set_logical_size({1024, 768});
    ASSERT_TRUE(map.render(canvas, LayoutContext{1}, session.client, assets, none, 1, {0, 0, 1024, 768}));
    EXPECT_EQ(canvas.log()[0], "texture.destroy 1");
    EXPECT_EQ(canvas.log()[1], "texture.create 2 streaming 1024x768");
    EXPECT_EQ(map.last_stats().terrain_cache_misses, 1u);
    EXPECT_EQ(map.last_stats().pixels, 1024u * 768u);

    // A failed frame keeps the statistics of the last good one.
    canvas.clear_log();
    // The view is unchanged, so call 0 is the copy of the cached texture.
    canvas.fail_call(0, "gone");
    const auto failed = map.render(canvas, LayoutContext{1}, session.client, assets, none, 1, {0, 0, 1024, 768});
    ASSERT_FALSE(failed);
    // A completed repeat frame would have reported 0 pixels, so the large count proves that the
    // failed frame did not replace the statistics.
    EXPECT_EQ(map.last_stats().pixels, 1024u * 768u);
}

// The choice is made for each aircraft: u1 has both trails and uses the presented one, u2 has only
// the kept one and uses that. The last entry of a trail is its head.
TEST(MapFrame, TrailsComeFromThePresentedTrailElseTheKeptOne) {
    Frame f;
    f.session = Session{std::optional<std::string>("side_a")};
    f.session.fly(aircraft("own"));
    f.session.add(aircraft("u1", 750'000, 0));
    f.session.add(aircraft("u2", -750'000, 0));
    // At 7,500 mm per pixel: x = 320 + x_mm / 7,500; dots of 2 pixels.
    f.session.client.aircraft_trails["u1"] = {{600'000, 0, 0}, {675'000, 0, 0}};
    f.session.client.presented_trails["u1"] = {{637'500, 0, 0}, {712'500, 0, 0}};
    f.session.client.aircraft_trails["u2"] = {{-600'000, 0, 0}, {-675'000, 0, 0}};
    ASSERT_TRUE(f.draw());
    // 320 + 712,500 / 7,500 = 415, and a 2-pixel dot starts one pixel to the left and above.
    EXPECT_TRUE(has_line(f.canvas, "fill 414,239,2,2"));  // u1's presented head at x = 415
    EXPECT_FALSE(has_line(f.canvas, "fill 409,239,2,2"));  // not its kept head at 410
    EXPECT_TRUE(has_line(f.canvas, "fill 229,239,2,2"));  // u2's kept head at 230
    // Four dots are drawn but this colour is set only twice, matching the two trails.
    EXPECT_EQ(f.canvas.lines_starting("color 0x967E878C").size(), 2u);
}

}  // namespace
}  // namespace zorv_client::map
