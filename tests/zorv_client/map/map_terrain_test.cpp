// The terrain layer: renderer choice, material colours, the picture both
// renderers draw on a 3x3-sample world, and the texture cache.
#include "zorv_client/map/map_terrain.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <sstream>
#include <thread>

#include "map_fixtures.hpp"

namespace zorv_client::map {
namespace {

using recording_canvas::RecordingCanvas;
using Log = std::vector<std::string>;

// Only the lower-case word "immediate" selects the immediate renderer, once whitespace at both
// ends, Unicode spaces included, is ignored. Unset, empty, differently cased, longer or malformed
// values all fall back to the texture renderer rather than failing.
TEST(MapTerrainRenderer, ChosenFromTheEnvironment) {
    const std::pair<std::optional<std::string>, MapTerrainRenderer> cases[] = {
        {std::nullopt, MapTerrainRenderer::texture},
        {"", MapTerrainRenderer::texture},
        {"texture", MapTerrainRenderer::texture},
        {"Immediate", MapTerrainRenderer::texture},
        {"immediately", MapTerrainRenderer::texture},
        {"\xff" "immediate", MapTerrainRenderer::texture},
        {"immediate", MapTerrainRenderer::immediate},
        {" \timmediate\t \n", MapTerrainRenderer::immediate},
        {"\xe3\x80\x80immediate\xc2\xa0", MapTerrainRenderer::immediate},  // ideographic and no-break spaces
    };
    for (const auto& [value, expected] : cases) {
        std::map<std::string, std::string, std::less<>> vars;
        // An unset variable gets no entry in the map, while an empty one is stored as an empty
        // string, so the two cases reach the parser differently.
        if (value) vars["ZORV_MAP_RENDERER"] = *value;
        EXPECT_EQ(map_terrain_renderer_from_env(Environment::from_map(vars)), expected) << value.value_or("(unset)");
    }
    EXPECT_EQ(map_terrain_renderer_name(MapTerrainRenderer::texture), "texture");
    EXPECT_EQ(map_terrain_renderer_name(MapTerrainRenderer::immediate), "immediate");
}

// An index below the palette's size takes that entry with alpha 0xFF in front: entry 99 of
// palette100 is {99, 1, 2}, which gives 0xFF630102. From the size upwards a fixed range decides:
// 100 lies in 96..111 and gives 0xFF605230. The indices without a palette include both ends of
// each range, so a boundary moved by one shows.
TEST(MapMaterialColor, PaletteEntryElseTheRangeColour) {
    std::vector<zorv_assets::Rgb24> palette100(100);
    for (std::size_t i = 0; i < palette100.size(); ++i)
        palette100[i] = {static_cast<std::uint8_t>(i), 1, 2};
    // With 256 entries each possible 8-bit index has a palette colour, so the range colours never
    // apply.
    std::vector<zorv_assets::Rgb24> palette256(256, zorv_assets::Rgb24{9, 8, 7});
    struct Case {
        // Points at one of the vectors of this test, which have to outlive the table of cases.
        const std::vector<zorv_assets::Rgb24>* palette;
        std::uint8_t index;
        std::uint32_t color;
    };
    const std::vector<zorv_assets::Rgb24> none;
    const Case cases[] = {
        {&none, 0, 0xFF2A4E2A},      {&none, 10, 0xFF2A4E2A},      {&none, 47, 0xFF2A4E2A},
        {&none, 48, 0xFF485E30},     {&none, 95, 0xFF485E30},      {&none, 96, 0xFF605230},
        {&none, 111, 0xFF605230},    {&none, 112, 0xFF23527A},     {&none, 127, 0xFF23527A},
        {&none, 128, 0xFF58624A},    {&none, 175, 0xFF58624A},     {&none, 176, 0xFF424840},
        {&none, 200, 0xFF424840},    {&none, 255, 0xFF424840},     {&palette100, 0, 0xFF000102},
        {&palette100, 99, 0xFF630102}, {&palette100, 100, 0xFF605230}, {&palette100, 112, 0xFF23527A},
        {&palette100, 128, 0xFF58624A}, {&palette256, 10, 0xFF090807}, {&palette256, 255, 0xFF090807},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(map_material_color(*c.palette, c.index), c.color)
            << "palette of " << c.palette->size() << ", index " << int(c.index);
    }
}

// A 3x3-sample world with 1 m cells from (0, 0) to (2000, 2000) mm: plane A
// holds materials 10..18, plane B 200..208; the palette colours 0..13.
zorv_assets::CanonicalWorld small_world() {
    // Nine samples span 2x2 cells. A cell reads both planes at row * 3 + column of its corner with
    // the lowest x and y, so only indices 0, 1, 3 and 4 reach the picture: materials 10, 11, 13
    // and 14 from plane A, 200, 201, 203 and 204 from plane B.
    zorv_assets::CanonicalWorld world;
    world.definition.world_id = "w1";
    auto& t = world.definition.terrain;
    t.width = 3;
    t.height = 3;
    t.cell_size_mm = 1000;
    world.tri_byte_a = {10, 11, 12, 13, 14, 15, 16, 17, 18};
    world.tri_byte_b = {200, 201, 202, 203, 204, 205, 206, 207, 208};
    // Fourteen entries stop in the middle of plane A's materials. 10 becomes {10, 20, 30}, or
    // 0xFF0A141E, while 14 and all of plane B fall back on range colours, so one picture shows
    // both sources of colour.
    for (std::uint8_t i = 0; i < 14; ++i)
        world.palette_rgb24.push_back({i, static_cast<std::uint8_t>(2 * i), static_cast<std::uint8_t>(3 * i)});
    return world;
}

// 8 x 6 pixels at 500 mm per pixel around (1000, 1000): columns sample
// x = -1000 .. 2500, rows y = 2500 .. 0.
const MapProjection small_view{{5, 7, 8, 6}, {1000, 1000}, 500};

constexpr std::uint32_t O = 0xFF0A0E18;    // outside the grid
constexpr std::uint32_t A10 = 0xFF0A141E;  // palette entries 10, 11, 13
constexpr std::uint32_t A11 = 0xFF0B1621;
constexpr std::uint32_t A13 = 0xFF0D1A27;
constexpr std::uint32_t M14 = 0xFF2A4E2A;  // index 14: past the palette
// The four plane B materials in view share this colour, so the picture tells plane B from plane A
// but not one plane B cell from another.
constexpr std::uint32_t B2x = 0xFF424840;  // 200 and up
// Within a cell, plane A holds where the sample's y offset is at least its
// x offset; samples on the far edge take the last cell at offset 1000.
const std::vector<std::uint32_t> expected_picture = {
    O, O, O,   O,   O,   O,   O,   O,  //
    O, O, A13, A13, M14, M14, M14, O,  //
    O, O, A13, A13, M14, M14, B2x, O,  //
    O, O, A13, B2x, M14, B2x, B2x, O,  //
    O, O, A10, A10, A11, A11, B2x, O,  //
    O, O, A10, B2x, A11, B2x, B2x, O,  //
};

// A first frame takes the whole path: build the colour table, sample each pixel into the buffer,
// upload the buffer to a new texture and copy that to the viewport. The checks follow the same
// path, from the canvas calls to the state kept for the next frame.
TEST(MapTerrain, TextureRendererRasterisesTheMaterials) {
    const auto world = small_world();
    RecordingCanvas canvas;
    canvas.set_in_place_pixels(false);  // a canvas that copies textures only
    MapRasterBuffer buffer;
    const auto stats = draw_map_terrain(canvas, buffer, world, "w1", small_view, MapTerrainRenderer::texture);
    // The message is evaluated only when the assertion fails, which is the only time error() may
    // be read. ASSERT also leaves the test before the lines that dereference stats.
    ASSERT_TRUE(stats) << stats.error();
    // The texture has the viewport's size, not the canvas's, and blending is off, so the copy
    // replaces what lies beneath it.
    EXPECT_EQ(canvas.log(), (Log{"texture.create 1 streaming 8x6", "texture.blend 1 none", "texture.update 1 all",
                                 "copy 1 all -> 5,7,8,6"}));
    const auto* texture = canvas.texture(buffer.texture());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->pixels, expected_picture);
    EXPECT_EQ(stats->cache_misses, 1u);
    EXPECT_EQ(stats->cache_hits, 0u);
    EXPECT_EQ(stats->pixels, 48u);
    // A miss leaves this at zero even though the frame ends with a copy.
    EXPECT_EQ(stats->cache_blit, Nanoseconds{0});
    EXPECT_EQ(buffer.color_table_key(), "w1");
    // 13 is the last palette entry and 14 the first index past it: the kept table already holds
    // the fallback colours, one for each index.
    EXPECT_EQ(buffer.color_table()[13], A13);
    EXPECT_EQ(buffer.color_table()[14], M14);
    // World id, viewport, centre and scale together identify a raster; a later frame may reuse the
    // pixels only if all four match.
    EXPECT_EQ(buffer.raster_key(), (MapRasterKey{"w1", small_view.viewport, small_view.centre, 500}));
}

// The picture the immediate renderer drew: the colour in force at each
// point, by position inside the viewport.
std::vector<std::uint32_t> replay_points(const RecordingCanvas& canvas, const Rect& v) {
    // Zero marks a pixel that was never drawn. The expected colours all have alpha 0xFF, so a
    // skipped point cannot pass for a drawn one.
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(v.w * v.h), 0);
    // Lives outside the loop because a colour stays in force until the next "color" line.
    std::uint32_t color = 0;
    for (const auto& line : canvas.log()) {
        std::istringstream in(line);
        std::string op, arg;
        in >> op >> arg;
        // Base 16 lets stoul accept the 0x prefix of the logged value.
        if (op == "color") color = static_cast<std::uint32_t>(std::stoul(arg, nullptr, 16));
        if (op == "point") {
            const auto comma = arg.find(',');
            const int x = std::stoi(arg.substr(0, comma)) - v.x;
            const int y = std::stoi(arg.substr(comma + 1)) - v.y;
            // For the 8x6 viewport at (5, 7), "point 12,12" becomes x = 7, y = 5 and index 5 * 8 +
            // 7 = 47, the last pixel. An index outside the picture makes at() throw.
            picture.at(static_cast<std::size_t>(y * v.w + x)) = color;
        }
    }
    return picture;
}

// One canvas and one buffer go through six frames, each starting from the state the last one left,
// so the steps cannot be reordered. They show that the kept pixels and the texture are separate:
// the pixels can be current while the texture is absent or out of date.
TEST(MapTerrain, CanvasDrawingIntoMemoryGetsThePictureWrittenInPlace) {
    const auto world = small_world();
    RecordingCanvas canvas;
    MapRasterBuffer buffer;
    const auto first = draw_map_terrain(canvas, buffer, world, "w1", small_view, MapTerrainRenderer::texture);
    ASSERT_TRUE(first) << first.error();
    // A RecordingCanvas accepts pixels in place unless told otherwise, so no texture call appears.
    EXPECT_EQ(canvas.log(), (Log{"pixels 5,7,8,6"}));
    EXPECT_EQ(canvas.written_pixels(), expected_picture);
    EXPECT_FALSE(buffer.texture().valid());
    EXPECT_EQ(first->cache_misses, 1u);

    // The same view again: the kept picture, written again.
    canvas.clear_log();
    const auto again = draw_map_terrain(canvas, buffer, world, "w1", small_view, MapTerrainRenderer::texture);
    ASSERT_TRUE(again);
    EXPECT_EQ(canvas.log(), (Log{"pixels 5,7,8,6"}));
    EXPECT_EQ(canvas.written_pixels(), expected_picture);
    EXPECT_EQ(again->cache_hits, 1u);
    // Counts the pixels sampled anew, not those handed to the canvas: all 48 are written again
    // here.
    EXPECT_EQ(again->pixels, 0u);

    // A canvas that stops writing in place gets the kept picture through a
    // texture, made for it; then only copies.
    canvas.set_in_place_pixels(false);
    canvas.clear_log();
    const auto uploaded = draw_map_terrain(canvas, buffer, world, "w1", small_view, MapTerrainRenderer::texture);
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(canvas.log(), (Log{"texture.create 1 streaming 8x6", "texture.blend 1 none", "texture.update 1 all",
                                 "copy 1 all -> 5,7,8,6"}));
    EXPECT_EQ(canvas.texture(buffer.texture())->pixels, expected_picture);
    // Still a hit, although a texture was created and filled: what counts is that the picture did
    // not have to be sampled again.
    EXPECT_EQ(uploaded->cache_hits, 1u);
    canvas.clear_log();
    ASSERT_TRUE(draw_map_terrain(canvas, buffer, world, "w1", small_view, MapTerrainRenderer::texture));
    EXPECT_EQ(canvas.log(), (Log{"copy 1 all -> 5,7,8,6"}));

    // Written in place again for a new view, the texture's older picture
    // goes, and the next repeat frame writes the new one.
    canvas.set_in_place_pixels(true);
    canvas.clear_log();
    // Half a metre east changes the key, so this frame samples a new picture.
    const MapProjection east{{5, 7, 8, 6}, {1500, 1000}, 500};
    ASSERT_TRUE(draw_map_terrain(canvas, buffer, world, "w1", east, MapTerrainRenderer::texture));
    // The new picture is written before the old texture is destroyed. Were that texture kept, a
    // later copy could show the previous view.
    EXPECT_EQ(canvas.log(), (Log{"pixels 5,7,8,6", "texture.destroy 1"}));
    EXPECT_FALSE(buffer.texture().valid());
    canvas.clear_log();
    const auto repeat = draw_map_terrain(canvas, buffer, world, "w1", east, MapTerrainRenderer::texture);
    ASSERT_TRUE(repeat);
    EXPECT_EQ(canvas.log(), (Log{"pixels 5,7,8,6"}));
    EXPECT_EQ(canvas.written_pixels(), buffer.pixels());
    EXPECT_EQ(repeat->cache_hits, 1u);
}

// Both renderers are held to the same expected_picture, so a change to the sampling has to reach
// both of them.
TEST(MapTerrain, ImmediateRendererDrawsTheSamePixelsAsPoints) {
    const auto world = small_world();
    RecordingCanvas canvas;
    MapRasterBuffer buffer;
    const auto stats = draw_map_terrain(canvas, buffer, world, "w1", small_view, MapTerrainRenderer::immediate);
    ASSERT_TRUE(stats);
    EXPECT_EQ(canvas.lines_starting("point ").size(), 48u);
    EXPECT_EQ(canvas.log()[0], "color 0xFF0A0E18");
    EXPECT_EQ(canvas.log()[1], "point 5,7");  // rows top to bottom, columns left to right
    // Entry 2 lies between two points of equal colour, so the log has an entry for each pixel
    // beyond its point, even where the colour does not change.
    EXPECT_EQ(canvas.log()[3], "point 6,7");
    EXPECT_EQ(canvas.log().back(), "point 12,12");
    EXPECT_EQ(replay_points(canvas, small_view.viewport), expected_picture);
    EXPECT_EQ(stats->pixels, 48u);
    // One sum checks both counters: this renderer neither hits nor misses the cache, because it
    // does not consult it.
    EXPECT_EQ(stats->cache_hits + stats->cache_misses, 0u);
    EXPECT_EQ(stats->upload, Nanoseconds{0});
    // It keeps nothing.
    EXPECT_FALSE(buffer.texture().valid());
    EXPECT_TRUE(buffer.pixels().empty());
    EXPECT_FALSE(buffer.color_table_key());
}

// With an unchanged key the second frame needs a single canvas call. Sampling and upload report
// exactly zero time because neither step runs.
TEST(MapTerrain, RepeatFrameIsACacheHit) {
    const auto world = small_world();
    RecordingCanvas canvas;
    canvas.set_in_place_pixels(false);  // a canvas that copies textures only
    MapRasterBuffer buffer;
    ASSERT_TRUE(draw_map_terrain(canvas, buffer, world, "w1", small_view, MapTerrainRenderer::texture));
    canvas.clear_log();
    const auto stats = draw_map_terrain(canvas, buffer, world, "w1", small_view, MapTerrainRenderer::texture);
    ASSERT_TRUE(stats);
    EXPECT_EQ(canvas.log(), (Log{"copy 1 all -> 5,7,8,6"}));
    EXPECT_EQ(stats->cache_hits, 1u);
    EXPECT_EQ(stats->cache_misses, 0u);
    EXPECT_EQ(stats->pixels, 0u);
    EXPECT_EQ(stats->raster, Nanoseconds{0});
    EXPECT_EQ(stats->upload, Nanoseconds{0});
}

// Each case alters one part of the key after an identical first frame. All of them sample the
// picture again, but the texture survives unless the size differs: moving the viewport to (6, 7)
// reuses texture 1, while 9x6 pixels need texture 2.
TEST(MapTerrain, AnyChangeOfTheKeyRebuildsTheRaster) {
    const auto world = small_world();
    struct Case {
        const char* what;
        MapProjection view;
        // The id passed to the draw call is what counts for the key: "w2" forces a rebuild
        // although the same world object is drawn.
        std::string_view world_id;
        Log log;
    };
    const Case cases[] = {
        {"centre moved by 1 mm", {{5, 7, 8, 6}, {1001, 1000}, 500}, "w1",
         {"texture.update 1 all", "copy 1 all -> 5,7,8,6"}},
        {"scale changed", {{5, 7, 8, 6}, {1000, 1000}, 499}, "w1", {"texture.update 1 all", "copy 1 all -> 5,7,8,6"}},
        {"viewport moved", {{6, 7, 8, 6}, {1000, 1000}, 500}, "w1", {"texture.update 1 all", "copy 1 all -> 6,7,8,6"}},
        {"another world id", small_view, "w2", {"texture.update 1 all", "copy 1 all -> 5,7,8,6"}},
        {"viewport resized", {{5, 7, 9, 6}, {1000, 1000}, 500}, "w1",
         {"texture.destroy 1", "texture.create 2 streaming 9x6", "texture.blend 2 none", "texture.update 2 all",
          "copy 2 all -> 5,7,9,6"}},
    };
    for (const auto& c : cases) {
        // A fresh canvas and buffer for each case keep the texture numbers starting at 1.
        RecordingCanvas canvas;
        canvas.set_in_place_pixels(false);  // a canvas that copies textures only
        MapRasterBuffer buffer;
        ASSERT_TRUE(draw_map_terrain(canvas, buffer, world, "w1", small_view, MapTerrainRenderer::texture));
        canvas.clear_log();
        const auto stats = draw_map_terrain(canvas, buffer, world, c.world_id, c.view, MapTerrainRenderer::texture);
        ASSERT_TRUE(stats) << c.what;
        EXPECT_EQ(canvas.log(), c.log) << c.what;
        EXPECT_EQ(stats->cache_misses, 1u) << c.what;
        // 48 for the 8x6 views and 54 for the 9x6 one.
        EXPECT_EQ(stats->pixels, static_cast<std::uint32_t>(c.view.viewport.w * c.view.viewport.h)) << c.what;
        EXPECT_EQ(buffer.color_table_key(), std::string(c.world_id)) << c.what;
    }
}

TEST(MapTerrain, MovingCentreShiftsThePicture) {
    // One pixel (500 mm) east: every row shows the next column's sample.
    const auto world = small_world();
    RecordingCanvas canvas;
    MapRasterBuffer buffer;
    const MapProjection east{{5, 7, 8, 6}, {1500, 1000}, 500};
    ASSERT_TRUE(draw_map_terrain(canvas, buffer, world, "w1", east, MapTerrainRenderer::texture));
    for (std::size_t row = 0; row < 6; ++row) {
        // Stops at column 6, since column + 1 has to stay within the row of 8.
        for (std::size_t column = 0; column < 7; ++column)
            EXPECT_EQ(buffer.pixels()[row * 8 + column], expected_picture[row * 8 + column + 1]) << row << "," << column;
        // The new last column samples x = 1500 + 3 * 500 = 3000 mm, beyond the grid's edge at
        // 2000.
        EXPECT_EQ(buffer.pixels()[row * 8 + 7], O);
    }
}

// Runs the items of a job in reverse order, on three threads taking turns.
class ThreeThreadsBackwards final : public ItemRunner {
protected:
    // The shared counter hands out each item once, from the last down to 0. The calling thread
    // takes items too, and both helpers are joined before returning because they use the local
    // counter and the job by reference.
    void dispatch(std::size_t items, void* job, Call call) override {
        std::atomic<std::size_t> left{items};
        auto take = [&] {
            // fetch_sub returns the value before the subtraction, so n - 1 is the item. The thread
            // that reads 0 stops but wraps the unsigned counter round to its maximum; n <= items
            // then stops the others, which read those huge values.
            for (std::size_t n; (n = left.fetch_sub(1)) > 0 && n <= items;) call(job, n - 1);
        };
        std::thread a(take), b(take);
        take();
        a.join();
        b.join();
    }
};

// Bands may finish in any order and on any thread, so each must write only its own rows. The
// reversed runner would expose a band that relies on an earlier one.
TEST(MapTerrain, RowsSampledInBandsOnSeveralThreadsMakeTheSamePicture) {
    // A picture of many bands of rows, the last one short.
    const auto world = small_world();
    // At 21 mm per pixel the rows run from y = 1000 + 101 * 21 = 3121 down to -1121 mm, so the
    // picture holds ground as well as rows beyond the grid.
    const MapProjection tall{{0, 0, 90, 203}, {1000, 1000}, 21};
    RecordingCanvas one_canvas, banded_canvas;
    MapRasterBuffer one, banded;
    ThreeThreadsBackwards rows;
    ASSERT_TRUE(draw_map_terrain(one_canvas, one, world, "w1", tall, MapTerrainRenderer::texture));
    ASSERT_TRUE(draw_map_terrain(banded_canvas, banded, world, "w1", tall, MapTerrainRenderer::texture, &rows));
    EXPECT_EQ(banded.pixels(), one.pixels());
    EXPECT_EQ(banded_canvas.log(), one_canvas.log());
    // Two blank pictures would also be equal; these counts prove that there is something to
    // compare.
    EXPECT_GT(std::ranges::count(one.pixels(), O), 0);
    EXPECT_GT(std::ranges::count(one.pixels(), A13), 0);
}

TEST(MapTerrain, InvalidationEmptiesTheCache) {
    const auto world = small_world();
    RecordingCanvas canvas;
    canvas.set_in_place_pixels(false);  // a canvas that copies textures only
    MapRasterBuffer buffer;
    ASSERT_TRUE(draw_map_terrain(canvas, buffer, world, "w1", small_view, MapTerrainRenderer::texture));
    canvas.clear_log();
    // Needs the canvas that made the texture, because the texture is destroyed through it.
    buffer.invalidate(canvas);
    EXPECT_EQ(canvas.log(), (Log{"texture.destroy 1"}));
    EXPECT_FALSE(buffer.texture().valid());
    EXPECT_FALSE(buffer.raster_key());
    EXPECT_FALSE(buffer.color_table_key());
    EXPECT_EQ(buffer.size(), (canvas::Size{0, 0}));
    EXPECT_TRUE(buffer.pixels().empty());

    // The next frame, at the new render target's size, builds everything anew.
    canvas.clear_log();
    // Twice the pixels at half the scale: the same 4000 x 3000 mm of ground as small_view, sampled
    // more finely.
    const MapProjection bigger{{0, 0, 16, 12}, {1000, 1000}, 250};
    const auto stats = draw_map_terrain(canvas, buffer, world, "w1", bigger, MapTerrainRenderer::texture);
    ASSERT_TRUE(stats);
    EXPECT_EQ(canvas.log(), (Log{"texture.create 2 streaming 16x12", "texture.blend 2 none", "texture.update 2 all",
                                 "copy 2 all -> 0,0,16,12"}));
    EXPECT_EQ(buffer.color_table_key(), "w1");
    EXPECT_EQ(stats->pixels, 192u);
}

// Whichever call fails, the raster key stays unset, so the next frame samples and uploads again. A
// failure in create or blend leaves no usable texture and the next frame makes number 2; after a
// failed update or copy texture 1 is kept and filled again.
TEST(MapTerrain, FailedUploadIsReportedAndRebuiltNextFrame) {
    const auto world = small_world();
    struct Case {
        std::size_t failing_call;  // create, blend, update, copy
        Log next_frame;
    };
    const Case cases[] = {
        {0, {"texture.create 2 streaming 8x6", "texture.blend 2 none", "texture.update 2 all", "copy 2 all -> 5,7,8,6"}},
        {1, {"texture.create 2 streaming 8x6", "texture.blend 2 none", "texture.update 2 all", "copy 2 all -> 5,7,8,6"}},
        {2, {"texture.update 1 all", "copy 1 all -> 5,7,8,6"}},
        {3, {"texture.update 1 all", "copy 1 all -> 5,7,8,6"}},
    };
    for (const auto& c : cases) {
        RecordingCanvas canvas;
        canvas.set_in_place_pixels(false);  // a canvas that copies textures only
        MapRasterBuffer buffer;
        canvas.fail_call(c.failing_call, "no texture for you");
        const auto failed = draw_map_terrain(canvas, buffer, world, "w1", small_view, MapTerrainRenderer::texture);
        ASSERT_FALSE(failed) << c.failing_call;
        EXPECT_EQ(failed.error(), "no texture for you");
        EXPECT_FALSE(buffer.raster_key());
        canvas.clear_log();
        // A call number that is never reached turns the failure off.
        canvas.fail_call(std::numeric_limits<std::size_t>::max());  // no more failures
        const auto stats = draw_map_terrain(canvas, buffer, world, "w1", small_view, MapTerrainRenderer::texture);
        ASSERT_TRUE(stats);
        EXPECT_EQ(canvas.log(), c.next_frame) << c.failing_call;
        EXPECT_EQ(stats->cache_misses, 1u);
    }
}

TEST(MapTerrain, FailedDrawsEndTheLayer) {
    const auto world = small_world();
    RecordingCanvas hit;
    hit.set_in_place_pixels(false);  // a canvas that copies textures only
    MapRasterBuffer buffer;
    ASSERT_TRUE(draw_map_terrain(hit, buffer, world, "w1", small_view, MapTerrainRenderer::texture));
    hit.clear_log();
    // The picture is cached, so the first call from here on is the copy.
    hit.fail_call(0, "copy refused");
    const auto copy = draw_map_terrain(hit, buffer, world, "w1", small_view, MapTerrainRenderer::texture);
    ASSERT_FALSE(copy);
    EXPECT_EQ(copy.error(), "copy refused");

    RecordingCanvas points;
    MapRasterBuffer unused;
    points.fail_call(5, "point refused");
    const auto immediate = draw_map_terrain(points, unused, world, "w1", small_view, MapTerrainRenderer::immediate);
    ASSERT_FALSE(immediate);
    EXPECT_EQ(immediate.error(), "point refused");
    // Calls count from 0, so failing call 5 is the sixth point. It is logged although refused,
    // setting colours does not count as a call, and no further point follows.
    EXPECT_EQ(points.lines_starting("point ").size(), 6u);
}

TEST(MapTerrain, NoPaletteUsesTheRangeColours) {
    auto world = small_world();
    world.palette_rgb24.clear();
    RecordingCanvas canvas;
    MapRasterBuffer buffer;
    ASSERT_TRUE(draw_map_terrain(canvas, buffer, world, "w1", small_view, MapTerrainRenderer::texture));
    // Row 4, column 2 samples (0, 500) mm, where small_world's palette would have given
    // 0xFF0A141E.
    EXPECT_EQ(buffer.pixels()[4 * 8 + 2], 0xFF2A4E2Au);  // index 10
    EXPECT_EQ(buffer.pixels()[5 * 8 + 3], 0xFF424840u);  // index 200
    // The colour outside the grid does not depend on the palette.
    EXPECT_EQ(buffer.pixels()[0], 0xFF0A0E18u);
}

}  // namespace
}  // namespace zorv_client::map
