// The client's render asset loaders: OBJ/MTL meshes, PNG and BMP images,
// cockpit overlays, glyph sheets, river networks, the scale check and the
// whole load.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/zorv_assets/bundle_builder.hpp"
#include "tools/bundle_generator/png_writer.hpp"
#include "zorv_client/assets/render_assets.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zorv_client::assets;
using zorv_assets_test::AssetSpec;
using zorv_assets_test::BundleBuilder;
using zorv_assets_test::TempDir;

// Checks the client's asset readers from single parsers up to load_render_assets. The parser tests
// pass in texts, hand-built PNG chunks and BMP headers and compare the decoded values or the
// error. The bundle tests write files through the builder, read the manifest back into an asset
// map and look assets up by id. The scale tests fill world and contract records directly, without
// files. This helper reports a failed parse and returns an empty mesh, so the calling test goes
// on.
ColoredWireMesh obj(std::string_view text, const MaterialTable& materials = {}) {
    auto mesh = parse_obj(text, materials);
    EXPECT_TRUE(mesh.has_value()) << mesh.error();
    return mesh ? *mesh : ColoredWireMesh{};
}

TEST(ObjMesh, VerticesAreStoredWithTheThirdComponentFirst) {
    // The file's x, y, z are stored as z, x, y: 1 2 3 becomes {3, 1, 2}. A face of two indices
    // gives a single segment.
    auto mesh = obj("v 1 2 3\nv 0 0 0\nf 1 2\n");
    ASSERT_EQ(mesh.segments.size(), 1u);
    EXPECT_EQ(mesh.segments[0].start, (MeshPoint{3, 1, 2}));
    // A vertex line takes exactly three values; neither a fourth number nor a trailing comment is
    // accepted.
    EXPECT_EQ(parse_obj("v 1 2 3 1", {}).error(), "invalid vertex line: v 1 2 3 1");
    EXPECT_EQ(parse_obj("v 1 2 3 # note", {}).error(), "invalid vertex line: v 1 2 3 # note");
    EXPECT_EQ(parse_obj("v 1 2 0x3", {}).error(), "invalid vertex component 0x3: invalid float literal");
}

TEST(ObjMesh, ValuesAreSplitOnUnicodeWhiteSpace) {
    // Separators the line trimming also removes: tab, no-break space, em
    // space, ideographic space, next line.
    for (std::string gap : {"\t", "\u00A0", "\u2003", "\u3000", "\u0085", " \u00A0 "}) {
        // The last gap mixes spaces with a no-break space, so a run of separators has to count as
        // one. The face line is split in the same way.
        auto mesh = parse_obj("v 1" + gap + "2" + gap + "3\nv 0 0 0\nf 1" + gap + "2\n", {});
        ASSERT_TRUE(mesh.has_value()) << mesh.error();
        ASSERT_EQ(mesh->segments.size(), 1u);
        EXPECT_EQ(mesh->segments[0].start, (MeshPoint{3, 1, 2}));
        auto table = parse_mtl("newmtl a\nKd 1" + gap + "0" + gap + "1\n");
        ASSERT_TRUE(table.has_value()) << table.error();
        EXPECT_EQ(table->at("a"), (Rgba8{255, 0, 255, 255}));
    }
    // A byte that is not UTF-8 does not separate values.
    EXPECT_EQ(parse_obj("v 1\xA0" "2 3", {}).error(), "invalid vertex line: v 1\xA0" "2 3");
}

TEST(ObjMesh, FacesGiveAClosedEdgeLoopAndAFan) {
    // The lines end in CR LF, and the carriage return must not become part of the last value.
    auto mesh = obj("v 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nv 0 1 0\r\nf 1 2 3 4\r\n");
    // Takes coordinates in file order and returns them as stored, so the table below can be read
    // against the text above.
    auto p = [](float a, float b, float c) { return MeshPoint{c, a, b}; };
    const MeshPoint v[] = {p(0, 0, 0), p(1, 0, 0), p(1, 1, 0), p(0, 1, 0)};
    ASSERT_EQ(mesh.segments.size(), 4u);
    // Four corners give four edges, the last leading back to the first corner.
    const int edges[4][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(mesh.segments[i].start, v[edges[i][0]]);
        EXPECT_EQ(mesh.segments[i].end, v[edges[i][1]]);
        EXPECT_EQ(mesh.segments[i].color, default_mesh_color);
    }
    // The fan starts from the first corner: a quad 0 1 2 3 becomes 0 1 2 and 0 2 3.
    ASSERT_EQ(mesh.triangles.size(), 2u);
    EXPECT_EQ(mesh.triangles[0], (ColoredWireTriangle{v[0], v[1], v[2], default_mesh_color}));
    EXPECT_EQ(mesh.triangles[1], (ColoredWireTriangle{v[0], v[2], v[3], default_mesh_color}));
}

TEST(ObjMesh, FaceIndicesAndEdgeSharing) {
    // Only the number before the first slash counts, and a plus sign is allowed.
    EXPECT_EQ(obj("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1/1 2//2 +3\n").triangles.size(), 1u);
    // Negative indices do not count back from the latest vertex here; they match nothing and the
    // face adds no edge.
    EXPECT_TRUE(obj("v 0 0 0\nv 1 0 0\nv 0 1 0\nf -1 -2 -3\n").segments.empty());
    // Index 0 names no vertex, as indices start at 1. The edges 0-1 and 2-0 are dropped and 1-2
    // stays, while the triangle needs all three corners.
    auto zero = obj("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n");
    EXPECT_EQ(zero.segments.size(), 1u);
    EXPECT_TRUE(zero.triangles.empty());
    // The fifth vertex follows the face, so it is unknown when the face is read, even though the
    // file does hold it.
    auto ahead = obj("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 5\nv 2 2 2\n");
    EXPECT_EQ(ahead.segments.size(), 1u) << "only 1-2 is made of vertices read so far";
    EXPECT_TRUE(ahead.triangles.empty());
    MaterialTable red{{"red", Rgba8{255, 0, 0, 255}}};
    // Faces 1 2 3 and 2 4 3 share the edge 2-3, walked in opposite directions, so six edges become
    // five. The last face repeats three known edges in red and they are added again: an edge is
    // shared only within one colour.
    auto shared = obj("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\nusemtl red\nf 2 3 4\n", red);
    EXPECT_EQ(shared.segments.size(), 5u + 3u);
}

TEST(ObjMesh, BoundsCountEveryVertex) {
    // No face uses this vertex, but it still counts: the radius is the root of 16 + 9, which is 5.
    // A lone point has no size, and its longest extent comes out as 1 and not 0.
    auto single = obj("v 4 0 3\n");
    EXPECT_FLOAT_EQ(single.bounding_radius, 5.0f);
    EXPECT_FLOAT_EQ(single.longest_extent, 1.0f);
    // Without vertices the radius and min_z are 0 but the longest extent is infinite, which code
    // using it as a divisor has to expect.
    auto none = obj("# only comments\nf 1 2 3\n");
    EXPECT_TRUE(none.segments.empty());
    EXPECT_FLOAT_EQ(none.bounding_radius, 0.0f);
    EXPECT_FLOAT_EQ(none.min_z, 0.0f);
    EXPECT_TRUE(std::isinf(none.longest_extent));
    // The file's y is the stored z, so min_z is -2. The extents are 10, 5 and 1, and the longest
    // is 10.
    auto box = obj("v 0 -2 0\nv 10 3 1\n");
    EXPECT_FLOAT_EQ(box.longest_extent, 10.0f);
    EXPECT_FLOAT_EQ(box.min_z, -2.0f);
}

TEST(MtlMaterials, ColoursAndSelection) {
    // The first Kd stands before any newmtl and is not an error. Half intensity is 127.5 and is
    // rounded up to 128.
    auto table = parse_mtl("Kd 0 0 1\nnewmtl a\nKd 1 0.5 0\nnewmtl b\nKd -1 2 nan\nKd 0 0 0\nnewmtl c\nKd 1 1 1\n");
    ASSERT_TRUE(table.has_value()) << table.error();
    EXPECT_EQ(table->at("a"), (Rgba8{255, 128, 0, 255}));
    EXPECT_EQ(table->at("b"), (Rgba8{0, 0, 0, 255})) << "a later colour replaces the first";
    // Values are clamped to the range 0 to 1, so -1 gives 0 and 2 gives 255. A nan becomes 0
    // rather than an error.
    EXPECT_EQ(parse_mtl("newmtl x\nKd -1 2 nan\n")->at("x"), (Rgba8{0, 255, 0, 255}));
    EXPECT_EQ(parse_mtl("newmtl x\nKd 1 0.5\n").error(), "invalid Kd line: Kd 1 0.5");
    EXPECT_EQ(parse_mtl("newmtl x\nKd 1 0.5 1f\n").error(), "invalid material component 1f: invalid float literal");
    // A material name missing from the table does not fail the parse; the segment gets a fixed
    // light colour.
    auto mesh = obj("usemtl missing\nv 0 0 0\nv 1 0 0\nf 1 2\n", *table);
    EXPECT_EQ(mesh.segments[0].color, (Rgba8{214, 220, 228, 255}));
}

TEST(ObjNumbers, Grammar) {
    EXPECT_EQ(parse_obj_float("+1.5e2"), 150.0f);
    EXPECT_EQ(parse_obj_float("-.5"), -0.5f);
    EXPECT_EQ(parse_obj_float("5."), 5.0f);
    EXPECT_TRUE(std::isinf(*parse_obj_float("-Infinity")));
    EXPECT_TRUE(std::isnan(*parse_obj_float("NaN")));
    // A number too large for a float becomes infinity, and one too small becomes 0. Neither is a
    // parse error, so a caller that needs finite values has to check for them.
    EXPECT_TRUE(std::isinf(*parse_obj_float("1e39")));
    EXPECT_EQ(parse_obj_float("1e-60"), 0.0f);
    // A number needs at least one digit, an exponent needs its own digits, and nothing may follow:
    // hex, digit grouping and an f suffix are all refused.
    for (const char* bad : {"", ".", "e5", "1e", "0x10", "1,000", "1f", "+-1", "nanx"})
        EXPECT_FALSE(parse_obj_float(bad).has_value()) << bad;
}

class AssetBundle : public ::testing::Test {
protected:
    TempDir dir;
    BundleBuilder bundle{dir};
    // Reads the manifest back from disk, so a test calls it after bundle.write().
    AssetMap assets_of() {
        auto manifest = zorv_assets::load_manifest(bundle.locator());
        EXPECT_TRUE(manifest.has_value());
        return build_asset_map(*manifest);
    }
};

TEST_F(AssetBundle, MeshesAreFoundWithOrWithoutThePrefixAndCachedOnce) {
    // The same edge appears before and after usemtl, once in the default colour and once in red.
    // The OBJ has no mtllib line: the materials come from the asset's own mesh_mtl file.
    bundle.file("m.obj", "v 0 0 0\nv 1 0 0\nf 1 2\nusemtl hull\nf 2 1\n");
    bundle.file("m.mtl", "newmtl hull\nKd 1 0 0\n");
    bundle.asset({"aircraft/hull", {{"mesh_obj", "m.obj", "obj", {}}, {"mesh_mtl", "m.mtl", "mtl", {}}}})
        .asset({"broken", {{"mesh_mtl", "m.mtl", "mtl", {}}}})
        .write();
    auto assets = assets_of();
    MeshCache cache;
    auto first = load_mesh_by_asset_id(bundle.locator(), assets, cache, "aircraft/hull");
    ASSERT_TRUE(first.has_value()) << first.error().message();
    EXPECT_EQ(first->segments.size(), 2u);
    EXPECT_EQ(first->segments[1].color, (Rgba8{255, 0, 0, 255}));
    // With the OBJ gone, the second load can succeed only from the cache. It uses the prefixed id,
    // so both spellings must lead to one cache entry.
    fs::remove(bundle.root() / "m.obj");
    auto second = load_mesh_by_asset_id(bundle.locator(), assets, cache, "assets/aircraft/hull");
    ASSERT_TRUE(second.has_value()) << "served from the cache";
    EXPECT_EQ(*first, *second);
    // An unknown id and an asset without an OBJ fail differently, but both messages show the id
    // below "assets/".
    EXPECT_EQ(load_mesh_by_asset_id(bundle.locator(), assets, cache, "nope").error().message(),
              "failed to parse asset file " + bundle.root().string() + "/assets/nope: missing asset entry");
    EXPECT_EQ(load_mesh_by_asset_id(bundle.locator(), assets, cache, "broken").error().message(),
              "failed to parse asset file " + bundle.root().string() + "/assets/broken: mesh asset missing OBJ");
}

// The first byte of the row is the PNG filter type, 0 for none. The samples follow with the high
// byte first.
std::vector<std::uint8_t> grey16_png() {
    // 2 x 1, 16-bit grey: samples 0x1234 and 0xABCD.
    return bundle_generator::encode_png(2, 1, 16, 0, {0, 0x12, 0x34, 0xAB, 0xCD});
}

TEST(PngDecoding, ExpandsEveryColourTypeToRgba) {
    auto grey = decode_png_rgba(grey16_png());
    ASSERT_TRUE(grey.has_value()) << grey.error();
    // A 16-bit sample is reduced to its high byte: 0x1234 gives 0x12. Grey is copied to the three
    // colour channels, and alpha is 255.
    EXPECT_EQ(grey->pixels, (std::vector<std::uint8_t>{0x12, 0x12, 0x12, 255, 0xAB, 0xAB, 0xAB, 255}));

    // The tRNS chunk has one byte for two palette entries. It makes entry 0 transparent, and entry
    // 1, not covered, stays opaque.
    std::vector<bundle_generator::PngChunk> chunks = {{"PLTE", {10, 20, 30, 40, 50, 60}}, {"tRNS", {0}}};
    auto palette = decode_png_rgba(bundle_generator::encode_png(2, 1, 8, 3, {0, 0, 1}, chunks));
    ASSERT_TRUE(palette.has_value()) << palette.error();
    EXPECT_EQ(palette->pixels, (std::vector<std::uint8_t>{10, 20, 30, 0, 40, 50, 60, 255}));

    // The byte holds the 2-bit samples 0, 1, 2 and 3, which are spread over the full range in
    // steps of 85. Offsets 4 and 12 are the red bytes of the second and fourth pixels: 0x55 and
    // 0xFF.
    auto low = decode_png_rgba(bundle_generator::encode_png(4, 1, 2, 0, {0, 0b00011011}));
    ASSERT_TRUE(low.has_value()) << low.error();
    EXPECT_EQ(low->pixels[4], 0x55);
    EXPECT_EQ(low->pixels[12], 0xFF);

    // Colour type 4 is grey with alpha, so 7 and 9 become 7, 7, 7, 9. The final argument asks for
    // an interlaced image.
    auto interlaced = decode_png_rgba(bundle_generator::encode_png(1, 1, 8, 4, {0, 7, 9}, {}, true));
    ASSERT_TRUE(interlaced.has_value()) << interlaced.error();
    EXPECT_EQ(interlaced->pixels, (std::vector<std::uint8_t>{7, 7, 7, 9}));
}

TEST(PngDecoding, BadChecksumsAndTruncationFail) {
    auto png = grey16_png();
    auto bad_crc = png;
    // The offset skips the 8-byte signature, the 4-byte length, the 4-byte type and the 13 bytes
    // of IHDR data, and lands on the first checksum byte.
    bad_crc[8 + 4 + 4 + 13] ^= 0xFF;  // the IHDR checksum
    EXPECT_FALSE(decode_png_rgba(bad_crc).has_value());
    auto truncated = png;
    // IEND takes the last 12 bytes, so cutting 20 also damages the chunk before it.
    truncated.resize(png.size() - 20);
    EXPECT_FALSE(decode_png_rgba(truncated).has_value());
    EXPECT_FALSE(decode_png_rgba(std::vector<std::uint8_t>{1, 2, 3}).has_value());
}

// The 2 x 1 grey image with one extra chunk, before the image data or just
// before IEND, its checksum spoiled when `spoil` is set.
std::vector<std::uint8_t> grey16_with_chunk(const std::string& type, bool after_data, bool spoil) {
    auto png = grey16_png();
    std::vector<std::uint8_t> chunk;
    // The payload has the form of a tEXt chunk, a keyword, a zero byte and the text, so the intact
    // version gives no reason to fail.
    bundle_generator::put_chunk(chunk, type, {'k', 0, 'v'});
    // The last byte of a chunk belongs to its checksum, so the data stays as it was.
    if (spoil) chunk.back() ^= 0x01;
    // IEND has no data and takes 12 bytes: length, type and checksum. The front position is the
    // 8-byte signature plus the 25 bytes of IHDR.
    const std::size_t at = after_data ? png.size() - 12 : 8 + 25;  // before IEND, or right after IHDR
    png.insert(png.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
    return png;
}

TEST(PngDecoding, EveryChunkChecksumCounts) {
    // tEXt is a standard chunk and prVt a private one that a decoder may skip, but a skipped chunk
    // must still have its checksum verified. The position after the image data catches a decoder
    // that stops once it has the pixels.
    struct Case {
        const char* type;
        bool after_data;
    } cases[] = {{"tEXt", false}, {"tEXt", true}, {"prVt", false}, {"prVt", true}};
    for (const auto& c : cases) {
        const auto label = std::string(c.type) + (c.after_data ? " after the image data" : " before the image data");
        // The intact image has to load first; otherwise the failure below could be due to the
        // extra chunk itself and not to its checksum.
        auto intact = decode_png_rgba(grey16_with_chunk(c.type, c.after_data, false));
        ASSERT_TRUE(intact.has_value()) << label << ": " << intact.error();
        EXPECT_EQ(intact->width, 2u) << label;
        EXPECT_FALSE(decode_png_rgba(grey16_with_chunk(c.type, c.after_data, true)).has_value()) << label;
    }
}

// Builds BMP files from header values. The defaults describe a valid header for a 6 x 1 image with
// eight colours, and bytes() writes the fields as they are, so a test can make them contradict one
// another.
struct Bmp {
    std::int32_t width = 6;
    std::int32_t height = 1;
    std::uint16_t bits = 8;
    std::uint32_t compression = 0;
    std::uint32_t colors_used = 8;
    std::uint32_t info_size = 40;
    std::vector<std::uint8_t> pixels;  // stored rows, padded by the caller
    // When unset, the pixels are said to start right behind the palette, which is where bytes()
    // puts them.
    std::optional<std::uint32_t> pixel_offset;

    std::vector<std::uint8_t> bytes() const {
        // A count of 0 means the full 256 entries. Larger counts are limited to 256 in the palette
        // written, while the header keeps the declared number, so a huge claim does not need a
        // huge buffer.
        std::uint32_t entries = colors_used == 0 || colors_used > 256 ? 256 : colors_used;
        // The file header of 14 bytes and the info header of 40 make 54; each palette entry takes
        // 4 more.
        std::vector<std::uint8_t> out(54 + entries * 4, 0);
        // BMP fields are little-endian, so the bytes are placed one by one and do not depend on
        // the host.
        auto u16 = [&](std::size_t at, std::uint32_t v) { out[at] = v & 0xFF, out[at + 1] = (v >> 8) & 0xFF; };
        auto u32 = [&](std::size_t at, std::uint32_t v) { u16(at, v & 0xFFFF), u16(at + 2, v >> 16); };
        out[0] = 'B', out[1] = 'M';
        u32(10, pixel_offset.value_or(static_cast<std::uint32_t>(out.size())));
        u32(14, info_size);
        u32(18, static_cast<std::uint32_t>(width));
        // A negative height is stored as its two's complement bit pattern, which the reader has to
        // take back as signed.
        u32(22, static_cast<std::uint32_t>(height));
        u16(26, 1);
        u16(28, bits);
        u32(30, compression);
        u32(46, colors_used);
        // The channels get different multiples of the index, so swapped channels show up. Entry 5
        // is stored as blue 5, green 10, red 15.
        for (std::uint32_t i = 0; i < entries; ++i) {
            out[54 + i * 4] = static_cast<std::uint8_t>(i);       // blue
            out[54 + i * 4 + 1] = static_cast<std::uint8_t>(i * 2);  // green
            out[54 + i * 4 + 2] = static_cast<std::uint8_t>(i * 3);  // red
        }
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }
};

// The expected colour of a palette entry in red, green, blue order. The casts wrap beyond 255
// exactly as those in Bmp::bytes do, and alpha is opaque although the stored fourth byte is 0.
Rgba8 entry(int i) { return Rgba8{static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(i * 2), static_cast<std::uint8_t>(i), 255}; }

TEST(BmpOverlay, RowsBecomeRunsOfOnePaletteEntry) {
    Bmp bmp;
    // Six pixels and two bytes of padding, as stored rows are multiples of four bytes. Index 0 is
    // transparent and splits the row. A run holds its first and last column, both inclusive, then
    // the row and the colour: 1 to 3 for index 5, and 5 to 5 for index 7.
    bmp.pixels = {0, 5, 5, 5, 0, 7, 0, 0};
    auto runs = decode_bmp_overlay(bmp.bytes());
    ASSERT_TRUE(runs.has_value()) << runs.error();
    EXPECT_EQ(runs->runs, (std::vector<OverlayRun>{{1, 3, 0, entry(5)}, {5, 5, 0, entry(7)}}));
    EXPECT_EQ(runs->width, 6u);

    // The palette has 16 entries, so index 20 lies outside it. Those pixels are left out like
    // transparent ones, and the run starts at column 2.
    Bmp few;
    few.colors_used = 16;
    few.pixels = {20, 20, 3, 0, 0, 0, 0, 0};
    EXPECT_EQ(decode_bmp_overlay(few.bytes())->runs, (std::vector<OverlayRun>{{2, 2, 0, entry(3)}}));
}

TEST(BmpOverlay, RowOrderFollowsTheSignOfTheHeight) {
    Bmp bmp;
    bmp.width = 1;
    bmp.height = 2;
    // Two rows of one pixel, each padded to four bytes. With a positive height the rows are stored
    // bottom up, so the 2 stored last becomes row 0; a negative height keeps the stored order.
    bmp.pixels = {1, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(decode_bmp_overlay(bmp.bytes())->runs, (std::vector<OverlayRun>{{0, 0, 0, entry(2)}, {0, 0, 1, entry(1)}}));
    bmp.height = -2;
    EXPECT_EQ(decode_bmp_overlay(bmp.bytes())->runs, (std::vector<OverlayRun>{{0, 0, 0, entry(1)}, {0, 0, 1, entry(2)}}));
}

TEST(BmpOverlay, HostileHeadersFailWithoutWrapping) {
    struct Case {
        Bmp bmp;
        std::size_t cut;  // bytes removed from the end
        const char* error;
    };
    // Starts from an image that would decode and applies one change, so the error can be traced to
    // that change.
    auto with = [](auto change) {
        Bmp b;
        b.pixels = std::vector<std::uint8_t>(8, 1);
        change(b);
        return b;
    };
    // The large values are meant for 32-bit sums that wrap: 0x40000001 entries of 4 bytes would
    // come to just 4, and the smallest int32 has no positive counterpart. Sizes therefore have to
    // be compared in a wider type. The 3 x 2 case cut by five bytes keeps three of its eight pixel
    // bytes, enough for the first row's pixels but not for the second row.
    const Case cases[] = {
        {with([](Bmp& b) { b.bits = 24; }), 0, "only uncompressed 8-bit BMP overlays are supported"},
        {with([](Bmp& b) { b.compression = 1; }), 0, "only uncompressed 8-bit BMP overlays are supported"},
        {with([](Bmp& b) { b.height = 0; }), 0, "only uncompressed 8-bit BMP overlays are supported"},
        {with([](Bmp& b) { b.width = 0; }), 0, "only uncompressed 8-bit BMP overlays are supported"},
        {with([](Bmp& b) { b.info_size = 0xFFFFFFF0u; }), 0, "truncated BMP"},
        {with([](Bmp& b) { b.pixel_offset = 0xFFFFFFFFu; }), 0, "truncated BMP"},
        {with([](Bmp& b) { b.colors_used = 0x40000001u; b.pixels.clear(); }), 0, "truncated BMP"},
        {with([](Bmp& b) { b.colors_used = 0; }), 0, nullptr},
        {with([](Bmp& b) { b.height = std::numeric_limits<std::int32_t>::min(); }), 0, "pixel rows exceed file length"},
        {with([](Bmp& b) { b.height = std::numeric_limits<std::int32_t>::max(); }), 0, "pixel rows exceed file length"},
        {with([](Bmp& b) { b.width = 3; b.height = 2; }), 5, "pixel rows exceed file length"},
    };
    for (const auto& c : cases) {
        auto bytes = c.bmp.bytes();
        // The cut is made on the finished file, so the header still promises the full length.
        bytes.resize(bytes.size() - c.cut);
        auto r = decode_bmp_overlay(bytes);
        if (!c.error) {
            EXPECT_TRUE(r.has_value()) << r.error();
            continue;
        }
        ASSERT_FALSE(r.has_value()) << c.error;
        EXPECT_EQ(r.error(), c.error);
    }
    // One byte short of the 54 that the two headers take.
    EXPECT_EQ(decode_bmp_overlay(std::vector<std::uint8_t>(53, 'B')).error(), "expected 8-bit BMP");
}

TEST_F(AssetBundle, OverlaysPreferAPngSiblingAndNameTheirFailures) {
    Bmp bmp;
    bmp.pixels = {0, 5, 5, 5, 0, 7, 0, 0};
    auto bytes = bmp.bytes();
    bundle.file("ov/fwd.bmp", std::string(bytes.begin(), bytes.end()));
    // Only the PNG of the left overlay is on disk. Its entry names a BMP with a backslash in the
    // path, so the loader must turn the slash round and try the .png name. The forward overlay has
    // no PNG and falls back to its BMP.
    auto png = bundle_generator::encode_rgba_png(1, 1, {1, 2, 3, 4});
    bundle.file("ov/left.png", std::string(png.begin(), png.end()));
    bundle.asset({"ov/fwd", {{"bitmap", "ov/fwd.bmp", "bmp", {}}}})
        .asset({"ov/left", {{"bitmap", "ov\\left.bmp", "bmp", {}}}})
        .asset({"ov/none", {{"mesh_obj", "x.obj", "obj", {}}}})
        .write();
    auto assets = assets_of();
    auto fwd = load_profile_overlay(bundle.locator(), assets, "ov/fwd");
    ASSERT_TRUE(fwd.has_value()) << fwd.error().message();
    EXPECT_EQ(std::get<OverlayRuns>(*fwd).runs.size(), 2u);
    auto left = load_profile_overlay(bundle.locator(), assets, "assets/ov/left");
    ASSERT_TRUE(left.has_value()) << left.error().message();
    EXPECT_EQ(std::get<RgbaImage>(*left).pixels, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    // Unlike the mesh loader's errors, these give the id without "assets/" in front.
    EXPECT_EQ(load_profile_overlay(bundle.locator(), assets, "ov/missing").error().message(),
              "failed to parse asset file " + bundle.root().string() + "/ov/missing: missing asset binding");
    EXPECT_EQ(load_profile_overlay(bundle.locator(), assets, "ov/none").error().message(),
              "failed to parse asset file " + bundle.root().string() + "/ov/none: overlay asset missing bitmap file");
    // A dot in a folder name is not an extension, so .png is appended to the whole path.
    EXPECT_EQ(png_sibling_path("a.b/c"), "a.b/c.png");
    EXPECT_EQ(png_sibling_path("x\\y.bmp"), "x/y.png");
}

class GlyphBundle : public AssetBundle {
protected:
    // The loader looks for the glyph manifest at this fixed path below the root. The tests of this
    // fixture do not write the bundle's own manifest, and the loader does not need it. Both sheet
    // images are stored as well, so a test that wants a missing image has to name another file.
    void glyph_manifest(const std::string& text) {
        bundle.file("assets/ui/cockpit_glyphs/cockpit_glyphs_manifest.json", text);
        auto png = bundle_generator::encode_rgba_png(1, 1, {0, 0, 0, 255});
        bundle.file("g/core.png", std::string(png.begin(), png.end()));
        bundle.file("g/glow.png", std::string(png.begin(), png.end()));
    }
    std::string error() {
        auto r = load_cockpit_glyph_assets(bundle.locator());
        return r ? std::string("<loaded>") : r.error().message();
    }
    std::string manifest_path() const {
        return bundle.root().string() + "/assets/ui/cockpit_glyphs/cockpit_glyphs_manifest.json";
    }
};

TEST_F(GlyphBundle, SheetsAreKeyedByMemberNameThenIconsReplace) {
    // The first sheet calls itself "other" but is found under its member name kill_skull. The
    // sheet under icons is found as cockpit_icons, and its tracking, not given, is 0.
    glyph_manifest(R"({"sheets":{"kill_skull":{"sheet_id":"other","core_path":"g/core.png","glow_path":"g/glow.png",
        "glyphs":{"kill_skull_open":{"cell_px":[0,0,1,1],"advance_px":2}}}},
        "icons":{"sheet_id":"cockpit_icons","core_path":"g/core.png","glow_path":"g/glow.png"}})");
    auto glyphs = load_cockpit_glyph_assets(bundle.locator());
    ASSERT_TRUE(glyphs.has_value()) << glyphs.error().message();
    EXPECT_EQ(glyphs->sheets.size(), 2u);
    ASSERT_NE(glyphs->sheet("cockpit_icons"), nullptr);
    EXPECT_EQ(glyphs->sheet("cockpit_icons")->recommended_tracking_px, 0);
    EXPECT_EQ(glyphs->sheet("kill_skull")->glyphs.at("kill_skull_open").advance_px, 2);
    // The open glyph is present, so only the closed one is listed. Once the sheet itself is gone,
    // the message names the sheet and no glyphs.
    EXPECT_EQ(cockpit_kill_takeover_contract_error(*glyphs), "missing_glyphs=kill_skull/kill_skull_closed");
    glyphs->sheets.erase("kill_skull");
    EXPECT_EQ(cockpit_kill_takeover_contract_error(*glyphs), "missing_sheet=kill_skull");
}

TEST_F(GlyphBundle, ManifestFailures) {
    // An empty object parses, as both members may be missing, but a manifest without a single
    // sheet is refused. A null for sheets fails earlier, while reading the map.
    glyph_manifest("{}");
    EXPECT_EQ(error(), "failed to parse asset file " + manifest_path() + ": cockpit glyph manifest contains no sheets");
    glyph_manifest(R"({"sheets":null})");
    EXPECT_TRUE(error().starts_with("failed to parse asset file " + manifest_path() +
                                    ": invalid type: null, expected a map")) << error();
    glyph_manifest(R"({"icons":{"sheet_id":"i","core_path":"g/core.png","glow_path":"g/glow.png",
        "glyphs":{"a":{"cell_px":[0,0,1],"advance_px":1}}}})");
    EXPECT_TRUE(error().find("invalid length 3, expected an array of length 4") != std::string::npos) << error();
    // The core image exists and the glow image does not. This is a read failure that names the
    // image and not the manifest.
    glyph_manifest(R"({"icons":{"sheet_id":"i","core_path":"g/core.png","glow_path":"g/missing.png"}})");
    EXPECT_EQ(error(), "failed to read asset file " + bundle.root().string() + "/g/missing.png: No such file or directory");
}

TEST(RiverNetwork, ChecksVersionWidthsAndCoordinates) {
    struct Case {
        const char* text;
        const char* error;  // nullptr: loads
    };
    // Polylines and points are counted from 0. 1e39 reads as infinity and is caught by the later
    // check, while 1e-40 is tiny but above zero and loads. The width is checked before the points,
    // so a polyline with both faults reports its width. The tier must be an integer that fits in
    // one byte.
    const Case cases[] = {
        {R"({"version":2,"polylines":[]})", "unsupported river network version 2"},
        {R"({"version":1,"polylines":[{"width_mm":0,"tier":0,"points":[]}]})", "river polyline 0 has invalid width_mm 0"},
        {R"({"version":1,"polylines":[{"width_mm":-0.5,"tier":0,"points":[]}]})", "river polyline 0 has invalid width_mm -0.5"},
        {R"({"version":1,"polylines":[{"width_mm":1e39,"tier":0,"points":[]}]})", "river polyline 0 has invalid width_mm inf"},
        {R"({"version":1,"polylines":[{"width_mm":1e-40,"tier":0,"points":[]}]})", nullptr},
        {R"({"version":1,"polylines":[{"width_mm":250,"tier":1,"points":[[0,0,0]]},
             {"width_mm":250.5,"tier":1,"points":[[0,0,0],[1,1,1],[0,0,1e39]]}]})",
         "river polyline 1 point 2 has non-finite coordinates"},
        {R"({"version":1,"polylines":[{"width_mm":0,"tier":0,"points":[[0,0,1e39]]}]})", "river polyline 0 has invalid width_mm 0"},
        {R"({"version":1,"polylines":[{"width_mm":1,"tier":256,"points":[]}]})", "invalid value: integer `256`, expected u8"},
        {R"({"version":1,"polylines":[{"width_mm":1,"tier":1.5,"points":[]}]})", "invalid type: floating point `1.5`, expected u8"},
        {R"({"version":1,"polylines":[{"width_mm":"1","tier":1,"points":[]}]})", "invalid type: string \"1\", expected f32"},
        {R"({"polylines":[]})", "missing field `version`"},
    };
    for (const auto& c : cases) {
        auto r = parse_river_network(c.text);
        if (!c.error) {
            EXPECT_TRUE(r.has_value()) << c.text << ": " << r.error();
            continue;
        }
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
    }
    // Negative zero keeps its sign in the printed form.
    EXPECT_EQ(format_plain_float(-0.0f), "-0");
    EXPECT_EQ(format_plain_float(std::nanf("")), "NaN");
}

// The extents are the longest side, its half and its quarter by integer division, so the three
// axes differ and a mixed-up axis shows: 10000 gives 10000, 5000 and 2500.
zorv_assets::WorldScaleMeshEntry ledger_entry(std::string id, std::uint32_t scale, std::int32_t longest,
                                              std::optional<std::string> group = {}) {
    zorv_assets::WorldScaleMeshEntry e;
    e.asset_id = std::move(id);
    e.resolved_scale_milli = scale;
    e.resolved_extents_mm = {longest, longest / 2, longest / 4};
    e.resolved_longest_mm = longest;
    e.composition_group = std::move(group);
    return e;
}

TEST(ScaleValidation, RatiosToleranceAndSummary) {
    zorv_assets::CanonicalWorld world;
    // Three samples 1000000 mm apart span two intervals, which gives the 2.0 km by 2.0 km in the
    // summary.
    world.definition.terrain = {3, 3, 1'000'000, 0, 0, "i32_le", "h", {}, {}, {}};
    zorv_assets::WorldScaleContract contract;
    auto& def = contract.definition;
    def.mesh_entries = {ledger_entry("plane", 1000, 10'000), ledger_entry("hangar_a", 1000, 20'000, "hangar"),
                        ledger_entry("hangar_b", 1000, 5'000, "hangar")};
    // The plane's 10000 mm against 12000 is a ratio of 0.83, off by 0.17. The tolerance of 10
    // allows 0.1, so this entry fails.
    def.unit_families = {{"aircraft", "plane", 12'000, 10, 1000, "measured", {}, {}, {}}};
    // The row has 3 hangars 30000 mm apart. Its span is two gaps plus one hangar group, and the
    // group is the sum of both parts, 20000 + 5000 = 25000. That makes 85000 mm.
    def.layout_families = {{"small", {2000, 4000}, {900, 30}, {0, 0},
                            {{"r", 3, 0, 30'000, 0, "hangar", {}}}, {}}};
    def.field_layout_assignments = {{"all", "small", {}, {""}, {}}};
    // The lower and the upper bound are both 3400 thousandths, so only a ratio of exactly 3.4
    // passes: 85000 / 25000. The bounds themselves have to count as inside.
    def.relationship_rules = {{"span", "ratio", "layout:small:hangar_row_span_x", "composition_group:hangar", "longest",
                               3400, 3400, {}}};
    world.definition.fields = {{"f1", "F", {}, {0, 0}, {}, {}, {}, {}, {}}};
    ColoredWireMesh mesh;
    mesh.longest_extent = 9'000.0f;  // x 1.0 = 9000 mm against 10000: ratio 0.9
    LoadedMesh loaded{mesh, 1.0f};
    // The loaded mesh is keyed with the "assets/" prefix and the ledger entry without it; the
    // check has to strip the prefix to match them.
    auto report = validate_world_scale_contract(world, contract, {}, {{"assets/plane", &loaded}});
    ASSERT_TRUE(report.has_value()) << report.error().message();
    ASSERT_EQ(report->entries.size(), 3u);
    EXPECT_FALSE(report->entries[0].within_tolerance) << "10000 / 12000 lies outside 0.1";
    EXPECT_FALSE(report->entries[1].within_tolerance) << "the float nearest 0.9 is just outside";
    EXPECT_TRUE(report->entries[2].within_tolerance) << "(2 x 30000 + 25000) / 25000 equals the bound 3.4";
    // Two of the three entries fail, and the first failure named is the unit family. The worst
    // ratio is the 3.40 of the rule that passed, so it is not limited to failures.
    EXPECT_EQ(report->summary_line(),
              "bounds=2.0x2.0km mesh_max=0m scale=aircraft@1000[measured] layout=small rules=2fail worst=3.40x "
              "first_fail=unit_family:aircraft");
}

TEST(ScaleValidation, SelectorsResolveFromTheLedgerGroupsAndLayouts) {
    zorv_assets::WorldScaleContractDefinition def;
    def.mesh_entries = {ledger_entry("plane", 1000, 10'000), ledger_entry("hangar_a", 1000, 20'000, "hangar"),
                        ledger_entry("hangar_b", 1000, 5'000, "hangar")};
    // The second layout refers to a group that no mesh entry belongs to, so its row span cannot be
    // worked out.
    def.layout_families = {{"small", {2000, 4000}, {900, 30}, {0, 0}, {{"r", 3, 0, 30'000, 0, "hangar", {}}}, {}},
                           {"lone", {1, 2}, {3, 4}, {0, 0}, {{"r", 2, 0, 10, 0, "nowhere", {}}}, {}}};
    const MeshLedger ledger = build_mesh_ledger(&def);
    const ScaleLayoutTable layouts = build_scale_layout_table(def);
    const CompositionGroupTable groups = build_composition_group_sums(def);
    // The group adds its members axis by axis: y is 10000 + 2500 and z is 5000 + 1250.
    EXPECT_EQ(groups.at("hangar"), (CompositionGroupSums{25'000, 12'500, 6'250, 25'000}));

    // A selector has a kind, a name and, for layouts, a property. The axis matters for assets and
    // groups but is ignored for layouts. Names and axes are case-sensitive, and an id with the
    // "assets/" prefix is not found. What cannot be resolved gives no value rather than zero.
    struct Case {
        const char* selector;
        const char* axis;
        std::optional<float> mm;
    } cases[] = {
        {"asset:plane", "x", 10'000.0f},
        {"asset:plane", "y", 5'000.0f},
        {"asset:plane", "z", 2'500.0f},
        {"asset:plane", "scalar", 10'000.0f},
        {"asset:plane", "longest", 10'000.0f},
        {"asset:plane", "X", std::nullopt},
        {"asset:assets/plane", "x", std::nullopt},
        {"composition_group:hangar", "y", 12'500.0f},
        {"composition_group:hangar", "longest", 25'000.0f},
        {"composition_group:Hangar", "x", std::nullopt},
        {"layout:small:runway_width", "ignored", 30.0f},
        {"layout:small:runway_length", "x", 900.0f},
        {"layout:small:field_pad_width", "x", 2000.0f},
        {"layout:small:field_pad_height", "x", 4000.0f},
        {"layout:small:hangar_row_span_x", "x", 2 * 30'000.0f + 25'000.0f},
        {"layout:lone:hangar_row_span_x", "x", std::nullopt},
        {"layout:small:runway", "x", std::nullopt},
        {"layout:small", "x", std::nullopt},
        {"layout:big:runway_width", "x", std::nullopt},
        {"mesh:plane", "x", std::nullopt},
        {"asset", "x", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve_selector_value_mm(c.selector, c.axis, ledger, layouts, groups), c.mm) << c.selector << " " << c.axis;
}

TEST(ScaleValidation, MissingLedgerEntriesLayoutsAndSelectorsFailTheLoad) {
    zorv_assets::CanonicalWorld world;
    zorv_assets::WorldScaleContract contract;
    contract.definition.mesh_entries = {ledger_entry("plane", 1000, 1000)};
    LoadedMesh loaded{};
    // The world has no fields and the contract no rules yet, so the mesh without a ledger entry is
    // the only fault. The error gives its id without the prefix.
    EXPECT_EQ(validate_world_scale_contract(world, contract, {}, {{"assets/ghost", &loaded}}).error().message(),
              "failed to parse asset file <world-scale-contract>: missing scale ledger entry for aircraft asset ghost");
    world.definition.fields = {{"f1", "F", {}, {0, 0}, {}, {}, {}, {}, {}}};
    // No meshes are passed now, which gets past the ledger check and reaches the field without a
    // layout.
    EXPECT_EQ(validate_world_scale_contract(world, contract, {}, {}).error().message(),
              "failed to parse asset file <world-scale-contract>: field f1 is missing a layout assignment");
    // The field has to go, or its layout error would be returned again in place of the rule's.
    world.definition.fields.clear();
    // The right-hand selector resolves; the left one fails because of its prefix, so the message
    // names lhs.
    contract.definition.relationship_rules = {{"r", "t", "asset:assets/plane", "asset:plane", "x", {}, {}, {}}};
    EXPECT_EQ(validate_world_scale_contract(world, contract, {}, {}).error().message(),
              "failed to parse asset file <world-scale-contract>: rule r could not resolve lhs selector asset:assets/plane");
}

TEST_F(AssetBundle, AnEmptyBundleLoadsWithNothingInIt) {
    bundle.write();
    std::string diagnostics;
    // The missing glyph manifest does not fail the load. It is written to the diagnostics text as
    // one line that ends with the fallback.
    auto assets = load_render_assets(bundle.locator(), &diagnostics);
    ASSERT_TRUE(assets.has_value()) << assets.error().message();
    EXPECT_EQ(assets->render_summary, "bundle test_bundle world=none placed=0 mesh=no overlays=0 cockpit_glyphs=no "
                                      "rivers=none bounds=n/a scale=n/a layout=n/a rules=n/a");
    // The middle of the line holds the scratch path, so only its start and end are compared.
    EXPECT_TRUE(diagnostics.starts_with("cockpit_glyph_contract=unavailable bundle=test_bundle detail=failed to read "
                                        "asset file "));
    EXPECT_TRUE(diagnostics.ends_with(" fallback=vector_cockpit_only\n")) << diagnostics;
    EXPECT_EQ(assets->aircraft_profile("aircraft/type_a"), nullptr);
}

TEST_F(AssetBundle, AircraftWithoutAContractFail) {
    // The seven bindings name an asset that does not exist, yet the error is about the contract:
    // that check comes before the meshes are looked up.
    bundle.aircraft("aircraft/type_a", std::vector<std::string>(7, "x")).write();
    // The diagnostics argument is optional and is left out here.
    auto assets = load_render_assets(bundle.locator());
    ASSERT_FALSE(assets.has_value());
    EXPECT_EQ(assets.error().message(), "failed to parse asset file <world-scale-contract>: bundle contains canonical "
                                        "world or aircraft meshes but no world scale contract asset");
}

}  // namespace
