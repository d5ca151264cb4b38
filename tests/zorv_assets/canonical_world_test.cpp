// World definition and scale contract records, loading the canonical world
// with its terrain payloads, the terrain queries and the flattening plans.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "support/read_table.hpp"
#include "tests/zorv_assets/bundle_builder.hpp"
#include "zorv_assets/canonical_world.hpp"
#include "zorv_protocol/codec.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zorv_assets;
using zorv_assets_test::AssetSpec;
using zorv_assets_test::BundleBuilder;
using zorv_assets_test::FileSpec;
using zorv_assets_test::TempDir;

// Drives the world loader through real bundles on disk, then the terrain code on worlds built in
// memory. For loading, the world profile names the definition asset, its JSON names the payload
// assets by id, and the payload sizes must fit the declared grid; le_samples writes heights least
// significant byte first on any host. The record tests parse JSON fragments with no bundle at all.
// The query tests fill a CanonicalWorld directly, and flattening takes effect only once
// populate_field_flattening_plans has been called.
std::string le_samples(const std::vector<std::int32_t>& samples) {
    std::string out;
    for (std::int32_t s : samples) {
        auto u = static_cast<std::uint32_t>(s);
        for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
    }
    return out;
}

// A 2 x 3 grid, so payloads need 6 samples. The extras are pasted in just before a closing brace
// and must therefore begin with a comma. The sample format is left out of the fixed part, so a
// test that gets as far as the heights supplies it in terrain_extra.
std::string world_json(const std::string& terrain_extra, const std::string& presentation_extra = "",
                       const std::string& rest = "") {
    return R"({"schema_version":"1","world_id":"test_world","terrain":{"width":2,"height":3,"cell_size_mm":1000,
        "world_x_bias_mm":0,"world_y_bias_mm":0,"height_samples_asset_id":"terrain/heights")" +
           terrain_extra + R"(},"presentation":{"projection_center_px":[0,0],"projection_scale_px":[1,1],
        "near_band_max_mm":1,"mid_band_max_mm":2,"far_band_max_mm":3,"contact_label_max_distance_mm":4)" +
           presentation_extra + "}" + rest + "}";
}

// A bundle whose world profile names the world definition, the heights and
// whatever else a test adds.
class WorldBundle : public ::testing::Test {
protected:
    TempDir dir;
    // Declared after dir because the builder keeps a reference to it.
    BundleBuilder bundle{dir};
    std::string root() const { return bundle.root().string(); }

    // The extra assets come after the two fixed ones, so an extra with the id terrain/heights is
    // the second of that id.
    void write_world(const std::string& definition, const std::string& heights,
                     std::vector<AssetSpec> extra_assets = {}) {
        bundle.file("world/world.json", definition);
        bundle.file("h.bin", heights);
        // The empty last member leaves the checksum out, which lets tests alter the files
        // afterwards without a checksum that no longer matches.
        bundle.asset({"world/definition", {{"world_definition", "world/world.json", "json", {}}}});
        bundle.asset({"terrain/heights", {{"height_samples", "h.bin", "bin", {}}}});
        for (auto& a : extra_assets) bundle.asset(std::move(a));
        // Lists the definition alone; the heights are reached through the id inside the
        // definition.
        bundle.profile("world", "world/canonical", {"world/definition"});
        bundle.write();
    }
    std::string load_error() {
        // A success without a world also gives "<loaded>", so tests that need to tell the two
        // apart call the loader themselves.
        auto r = load_canonical_world(bundle.locator());
        return r ? std::string("<loaded>") : r.error().message();
    }
};

TEST_F(WorldBundle, LoadsHeightsPlanesAndPalette) {
    // One byte for each of the 6 samples.
    bundle.file("a.bin", std::string(6, '\x01'));
    bundle.file("b.bin", std::string(6, '\x02'));
    std::string palette;
    for (int i = 0; i < 768; ++i) palette += static_cast<char>(i % 256);
    bundle.file("p.bin", palette);
    // The two planes use differently styled roles, terrain_tri_byte_a and tri_byte_b, and both
    // must be found.
    write_world(world_json(R"(,"sample_format":"i32_le","tri_byte_a_asset_id":"terrain/a","tri_byte_b_asset_id":"terrain/b")",
                           R"(,"palette_asset_id":"terrain/palette")"),
                le_samples({1, -1, 2, 3, 4, 5}),
                {{"terrain/a", {{"terrain_tri_byte_a", "a.bin", "bin", {}}}},
                 {"terrain/b", {{"tri_byte_b", "b.bin", "bin", {}}}},
                 {"terrain/palette", {{"palette_bin", "p.bin", "bin", {}}}}});
    auto world = load_canonical_world(bundle.locator());
    ASSERT_TRUE(world.has_value()) << world.error().message();
    ASSERT_TRUE(world->has_value());
    const CanonicalWorld& w = **world;
    EXPECT_EQ(w.profile_id, "world/canonical");
    // The -1 is stored as four 0xFF bytes and must come back with its sign.
    EXPECT_EQ(w.height_samples, (std::vector<std::int32_t>{1, -1, 2, 3, 4, 5}));
    EXPECT_EQ(w.tri_byte_a, std::vector<std::uint8_t>(6, 1));
    EXPECT_EQ(w.tri_byte_b, std::vector<std::uint8_t>(6, 2));
    // A plane the definition does not name stays empty instead of being filled with zeros.
    EXPECT_TRUE(w.diagonal_selector.empty());
    ASSERT_EQ(w.palette_rgb24.size(), 256u);
    // Entry 1 begins at byte 3 of the palette, where the bytes are 3, 4 and 5.
    EXPECT_EQ(w.palette_rgb24[1], (Rgb24{3, 4, 5}));
    EXPECT_TRUE(w.field_flattening_plans.empty());
}

TEST_F(WorldBundle, PayloadSizesAndFormatsAreCheckedExactly) {
    // Six samples take 24 bytes. One byte too few is an error and is not rounded down to five
    // samples.
    write_world(world_json(R"(,"sample_format":"i32_le")"), std::string(23, '\0'));
    EXPECT_EQ(load_error(), "terrain sample payload " + root() + "/h.bin has 23 bytes but expected 6 i32 samples");
}

TEST_F(WorldBundle, HugePayloadsAreRefusedByTheirSizeBeforeTheyAreRead) {
    // Sparse files far larger than memory: reading one whole would fail to
    // allocate long before the size check.
    constexpr std::uint64_t huge = 1ull << 40;
    struct Case {
        const char* file;
        std::string message;
    } cases[] = {
        {"h.bin", "terrain sample payload " + root() + "/h.bin has " + std::to_string(huge) + " bytes but expected 6 i32 samples"},
        {"a.bin", "terrain tri_byte_a byte plane " + root() + "/a.bin has " + std::to_string(huge) + " bytes but expected 6 bytes"},
        {"p.bin", "palette payload " + root() + "/p.bin has " + std::to_string(huge) + " bytes but expected 768 bytes"},
    };
    bundle.file("a.bin", std::string(6, '\0'));
    bundle.file("p.bin", std::string(768, '\0'));
    write_world(world_json(R"(,"sample_format":"i32_le","tri_byte_a_asset_id":"ta")", R"(,"palette_asset_id":"pal")"),
                le_samples({0, 0, 0, 0, 0, 0}),
                {{"ta", {{"tri_byte_a", "a.bin", "bin", {}}}}, {"pal", {{"palette_bin", "p.bin", "bin", {}}}}});
    // Shows that the bundle loads as it is, so each failure below comes from the one resized file.
    ASSERT_EQ(load_error(), "<loaded>");
    for (const auto& c : cases) {
        const fs::path path = bundle.root() / c.file;
        const auto kept = fs::file_size(path);
        // Growing a file this way normally takes no disk space for the added part.
        fs::resize_file(path, huge);
        EXPECT_EQ(load_error(), c.message) << c.file;
        // Restores the size so that the next case meets a single oversized file, its own.
        fs::resize_file(path, kept);
    }
}

TEST_F(WorldBundle, APayloadThatIsNoRegularFileIsRefusedWithoutWaiting) {
    write_world(world_json(R"(,"sample_format":"i32_le")"), le_samples({0, 0, 0, 0, 0, 0}));
    // write_world has already put a regular file there, and mkfifo fails on an existing name.
    // Opening a FIFO for reading would normally wait for a writer, so a missing type check would
    // show as a hang.
    fs::remove(bundle.root() / "h.bin");
    ASSERT_EQ(::mkfifo((bundle.root() / "h.bin").c_str(), 0600), 0);
    EXPECT_EQ(load_error(), "failed to read world asset file " + root() + "/h.bin: not a regular file");
}

TEST_F(WorldBundle, SampleFormatIsCaseSensitive) {
    // The payload has the right size, which leaves the format's spelling as the sole fault.
    write_world(world_json(R"(,"sample_format":"I32_LE")"), le_samples({0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(load_error(), "unsupported terrain sample format I32_LE in " + root() + "/h.bin");
}

TEST_F(WorldBundle, PaletteMustHoldExactly768Bytes) {
    // One byte short of 256 colours of three bytes.
    bundle.file("p.bin", std::string(767, '\0'));
    write_world(world_json(R"(,"sample_format":"i32_le")", R"(,"palette_asset_id":"pal")"), le_samples({0, 0, 0, 0, 0, 0}),
                {{"pal", {{"palette_bin", "p.bin", "bin", {}}}}});
    EXPECT_EQ(load_error(), "palette payload " + root() + "/p.bin has 767 bytes but expected 768 bytes");
}

TEST_F(WorldBundle, BytePlaneErrorsNameTheRequestedRole) {
    bundle.file("a.bin", std::string(5, '\0'));
    // The file's role is terrain_tri_byte_a, but the message must use the short name. The
    // selector's id "nope" matches no asset, so this also fixes the order: the plane's size is
    // reported before the selector is looked up.
    write_world(world_json(R"(,"sample_format":"i32_le","tri_byte_a_asset_id":"ta","diagonal_selector_asset_id":"nope")"),
                le_samples({0, 0, 0, 0, 0, 0}), {{"ta", {{"terrain_tri_byte_a", "a.bin", "bin", {}}}}});
    EXPECT_EQ(load_error(), "terrain tri_byte_a byte plane " + root() + "/a.bin has 5 bytes but expected 6 bytes");
}

TEST_F(WorldBundle, ReferencesAreResolvedThroughTheFirstAssetOfAnId) {
    // The first asset with the heights id has no height file; a later one would.
    bundle.file("h2.bin", le_samples({0, 0, 0, 0, 0, 0}));
    write_world(world_json(R"(,"sample_format":"i32_le")"), le_samples({0, 0, 0, 0, 0, 0}),
                {{"terrain/heights", {{"height_samples", "h2.bin", "bin", {}}}}});
    // A repeated id is not an error in itself; the first asset with it has a height file.
    EXPECT_EQ(load_error(), "<loaded>");

    TempDir other_dir;
    BundleBuilder other(other_dir);
    // The id "ghost" matches no asset either, but the heights must fail first.
    other.file("world.json", world_json(R"(,"sample_format":"i32_le","tri_byte_b_asset_id":"ghost")"));
    other.file("h.bin", le_samples({0, 0, 0, 0, 0, 0}));
    other.asset({"terrain/heights", {{"mesh_obj", "h.bin", "bin", {}}}})
        .asset({"terrain/heights", {{"height_samples", "h.bin", "bin", {}}}})
        .asset({"def", {{"world_definition", "world.json", "json", {}}}})
        .profile("world", "some/other", {"def"})
        .write();
    // The first asset has just a mesh_obj file and the search does not go on to the second. The
    // profile here is not called world/canonical, yet its definition is used, or the heights would
    // never be asked for.
    auto r = load_canonical_world(other.locator());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "terrain height asset terrain/heights is missing a height_samples file");
}

TEST_F(WorldBundle, ProfilesDecideWhetherThereIsAWorld) {
    // No world profile at all is a success without a world, whereas a profile that leads to no
    // definition is an error, as the second half shows.
    bundle.write();
    auto none = load_canonical_world(bundle.locator());
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());

    // The builder keeps its state, so this second write replaces the manifest with one that has
    // the profile.
    bundle.profile("world", "world/canonical", {"absent"}).write();
    EXPECT_EQ(load_error(), "world profile world/canonical does not reference an asset with a world_definition file");
}

TEST_F(WorldBundle, BrokenDefinitionsAreParseErrorsNamingTheFile) {
    // The heights may stay empty because the definition fails to parse before a payload matters.
    write_world(R"({"schema_version":"1","world_id":"w","terrain":{"width":-1}})", "");
    EXPECT_TRUE(load_error().starts_with("failed to parse world asset file " + root() +
                                         "/world/world.json: invalid value: integer `-1`, expected u32"))
        << load_error();
}

using zorv_test::check_records;

TEST(WorldRecords, RangesShapesAndPresence) {
    // Each row pairs a JSON text with its expected error, nullptr meaning that it parses.
    // 4294967295 is the largest u32 and one more is refused. A record may also be an array of its
    // fields in order.
    check_records<WorldTerrainDefinition>({
        {R"({"width":4294967295,"height":1,"cell_size_mm":1,"world_x_bias_mm":0,"world_y_bias_mm":0,
             "sample_format":"i32_le","height_samples_asset_id":"h"})", nullptr},
        {R"({"width":4294967296,"height":1,"cell_size_mm":1,"world_x_bias_mm":0,"world_y_bias_mm":0,
             "sample_format":"i32_le","height_samples_asset_id":"h"})", "invalid value: integer `4294967296`, expected u32"},
        {R"([1,1,1,0,0,"i32_le"])", "invalid length 6, expected struct WorldTerrainDefinition with 10 elements"},
    });
    // 256 is one past the largest u8, while 65535, the largest u16, is still a valid state_max.
    check_records<WorldFieldServiceSlot>({
        {R"({"slot_id":"s","slot_index":256,"offset_mm":[0,0,0],"yaw_degrees":0})", "invalid value: integer `256`, expected u8"},
        {R"({"slot_id":"s","state_max":65535,"offset_mm":[0,0,0],"yaw_degrees":0})", nullptr},
    });
    // An angle may be negative but not fractional, and an offset needs exactly three numbers.
    check_records<WorldConstructChildDefinition>({
        {R"({"child_id":"c","asset_id":"a","offset_mm":[1,2,3],"yaw_degrees":-90,"scale_milli":1000})", nullptr},
        {R"({"child_id":"c","asset_id":"a","offset_mm":[1,2,3],"yaw_degrees":0})", "missing field `scale_milli`"},
        {R"({"child_id":"c","asset_id":"a","offset_mm":[1,2],"yaw_degrees":0,"scale_milli":1})",
         "invalid length 2, expected an array of length 3"},
        {R"({"child_id":"c","asset_id":"a","offset_mm":[1,2,3],"yaw_degrees":90.5,"scale_milli":1})",
         "invalid type: floating point `90.5`, expected i32"},
    });
    check_records<WorldConstructParentDefinition>({
        {R"({"construct_id":"c","anchor_mm":[0,0,0],"yaw_degrees":0,"kind":null,"comment":{"x":1}})", nullptr},
    });
    // The centre is a pair, and a third number is reported as trailing characters, unlike a triple
    // of the wrong length. One rectangle corner without the other still parses.
    check_records<WorldFieldDefinition>({
        {R"({"field_id":"f","display_name":"F","center_mm":[1,2,3]})", "trailing characters"},
        {R"({"field_id":"f","display_name":"F","center_mm":[1,2],"rectangle_min_mm":[0,0]})", nullptr},
        {R"({"field_id":"f","display_name":"F"})", "missing field `center_mm`"},
    });
    check_records<WorldSpawnSlotDefinition>({
        {R"(["s",[0,0,0]])", "invalid length 2, expected struct WorldSpawnSlotDefinition with 3 elements"},
    });
    // Six of the seven elements are enough in the first row, since the last one is optional; five
    // leave out a required one.
    check_records<WorldHangarRowDefinition>({
        {R"(["r",0,1,2,3,"g"])", nullptr},
        {R"(["r",1,1,2,3])", "invalid length 5, expected struct WorldHangarRowDefinition with 7 elements"},
        {R"({"row_id":"r","count":-1,"center_offset_y_mm":0,"column_spacing_mm":0,"first_center_offset_x_mm":0,
             "hangar_composition_group":"g"})", "invalid value: integer `-1`, expected u32"},
    });
    check_records<WorldScaleMeshEntry>({
        {R"({"asset_id":"a","asset_category":"c","semantic_role":"r","unit_family_id":"u","raw_extents_obj_units":[1,2],
             "resolved_scale_milli":1,"resolved_extents_mm":[1,2,3],"resolved_longest_mm":3,"confidence":"x"})",
         "invalid length 2, expected an array of length 3"},
        {R"({"asset_id":"a","asset_category":"c","semantic_role":"r","unit_family_id":"u","raw_extents_obj_units":[1,2,3],
             "resolved_scale_milli":4294967295,"resolved_extents_mm":[1,2,3],"resolved_longest_mm":3,"confidence":"x",
             "composition_group":null})", nullptr},
    });
    // A list may be left out altogether, but null is not accepted in its place, as hangar_rows
    // shows.
    check_records<WorldScaleContractDefinition>({
        {R"({"schema_version":"1","world_id":"w","default_unit_family_id":"u"})", nullptr},
        {R"({"schema_version":"1","world_id":"w","default_unit_family_id":"u","mesh_entries":[null]})",
         "invalid type: null, expected struct WorldScaleMeshEntry"},
        {R"({"schema_version":"1","world_id":"w","default_unit_family_id":"u","unit_families":[{"unit_family_id":"f"}]})",
         "missing field `reference_asset_id`"},
        {R"({"schema_version":"1","world_id":"w","default_unit_family_id":"u","layout_families":[{"layout_id":"l",
             "field_pad_size_mm":[1,1],"runway_size_mm":[1,1],"runway_offset_mm":[0,0],"hangar_rows":null}]})",
         "invalid type: null, expected a sequence"},
    });
    EXPECT_EQ(WorldFieldDefinition::field_index_for_key("spawn_slots"), 8u);
    // An unknown key gives the number of fields, 7, one past the last valid index.
    EXPECT_EQ(WorldHangarRowDefinition::field_index_for_key("nope"), 7u);
    EXPECT_EQ(WorldUnitFamilyDefinition::field_index_for_key("resolved_scale_milli"), 4u);
    EXPECT_EQ(WorldConstructChildDefinition::field_index_for_key("child_id"), 0u);
}

class ContractBundle : public ::testing::Test {
protected:
    TempDir dir;
    BundleBuilder bundle{dir};
};

TEST_F(ContractBundle, IsFoundThroughTheWorldProfileAndReadAsDeclared) {
    bundle.file("world/scale.json", R"({"schema_version":"1","world_id":"w","default_unit_family_id":"u"})");
    // The first asset called "contract" has no files and is passed over in favour of the second.
    // This differs from the height reference above, which stops at the first asset of its id.
    bundle.asset({"contract", {}})
        .asset({"contract", {{"world_scale_contract", "world/../world/scale.json", "json", {}}}})
        .profile("world", "first", {"contract"})
        .write();
    auto c = load_world_scale_contract(bundle.locator());
    ASSERT_TRUE(c.has_value()) << c.error().message();
    ASSERT_TRUE(c->has_value());
    EXPECT_EQ((*c)->profile_id, "first");
    EXPECT_EQ((*c)->definition.world_id, "w");
}

TEST_F(ContractBundle, AMissingRequiredKeyNamesTheFileAsWritten) {
    bundle.file("world/scale.json", R"({"schema_version":"1","default_unit_family_id":"u"})");
    bundle.asset({"contract", {{"world_scale_contract", "world/../world/scale.json", "json", {}}}})
        .profile("world", "world/canonical", {"contract"})
        .write();
    auto c = load_world_scale_contract(bundle.locator());
    ASSERT_FALSE(c.has_value());
    // The file is found through the cleaned path, but the message keeps the ".." as declared.
    EXPECT_TRUE(c.error().message().starts_with("failed to parse world asset file " + bundle.root().string() +
                                                "/world/../world/scale.json: missing field `world_id`"))
        << c.error().message();
}

TEST_F(ContractBundle, WithoutAWorldProfileThereIsNone) {
    // An empty object would fail to parse for want of its required keys, so success shows that the
    // contract is not read without a profile.
    bundle.file("scale.json", "{}");
    bundle.asset({"contract", {{"world_scale_contract", "scale.json", "json", {}}}}).write();
    auto c = load_world_scale_contract(bundle.locator());
    ASSERT_TRUE(c.has_value());
    EXPECT_FALSE(c->has_value());
}

WorldScaleContractDefinition layouts_contract() {
    WorldScaleContractDefinition c;
    c.layout_families = {{"small", {2000, 4000}, {}, {}, {}, {}}, {"large", {8000, 8000}, {}, {}, {}, {}}};
    // In each assignment the third member lists exact field ids and the fourth lists prefixes. The
    // name north_7 fits the prefix in a1 and the exact id in a2; ghost is exact in a3, whose
    // layout does not exist, and a prefix in a4.
    c.field_layout_assignments = {{"a1", "small", {}, {"north_"}, {}}, {"a2", "large", {"north_7"}, {}, {}},
                                  {"a3", "missing", {"ghost"}, {}, {}}, {"a4", "large", {}, {"ghost"}, {}}};
    return c;
}

TEST(FieldLayoutLookup, ExactMatchesWinOverEarlierPrefixes) {
    auto c = layouts_contract();
    EXPECT_EQ(find_field_layout(c, "north_7")->layout_id, "large");
    EXPECT_EQ(find_field_layout(c, "north_8")->layout_id, "small");
    EXPECT_EQ(find_field_layout(c, "ghost"), nullptr) << "an unknown layout id does not move on";
    EXPECT_EQ(find_field_layout(c, "south"), nullptr);
    // An empty prefix fits any name. Being last, it is reached by "south", which nothing earlier
    // matches.
    c.field_layout_assignments.push_back({"all", "small", {}, {""}, {}});
    EXPECT_EQ(find_field_layout(c, "south")->layout_id, "small");
}

// Samples run row by row, x fastest. Their count is not checked against the size, so tests that
// need just the dimensions pass none.
CanonicalWorld grid(std::uint32_t w, std::uint32_t h, std::int32_t cell, std::vector<std::int32_t> samples) {
    CanonicalWorld world;
    world.definition.terrain.width = w;
    world.definition.terrain.height = h;
    world.definition.terrain.cell_size_mm = cell;
    world.height_samples = std::move(samples);
    return world;
}

TEST(TerrainQueries, InterpolatesWithinTheCellTriangles) {
    // Both rows go from 0 to 1000, so the height equals x throughout the cell. The far edge at
    // 1000 still belongs to the grid; 1001, -1 and NaN lie outside and give 0.
    auto world = grid(2, 2, 1000, {0, 1000, 0, 1000});
    EXPECT_FLOAT_EQ(world.natural_terrain_height_mm_at(500, 500), 500.0f);
    EXPECT_FLOAT_EQ(world.natural_terrain_height_mm_at(1000, 1000), 1000.0f);
    EXPECT_FLOAT_EQ(world.natural_terrain_height_mm_at(250, 750), 250.0f);
    EXPECT_FLOAT_EQ(world.natural_terrain_height_mm_at(1001, 500), 0.0f);
    EXPECT_FLOAT_EQ(world.natural_terrain_height_mm_at(-1, 500), 0.0f);
    EXPECT_FLOAT_EQ(world.natural_terrain_height_mm_at(std::nanf(""), 500), 0.0f);
    EXPECT_EQ(world.terrain_size_mm(), (std::pair<std::int32_t, std::int32_t>{1000, 1000}));

    // The other diagonal: corner heights 00=0, 10=1000, 01=1000, 11=0.
    auto anti = grid(2, 2, 1000, {0, 1000, 1000, 0});
    // A selector byte of 1 splits the first cell from corner 10 to corner 01. At (250, 250) the
    // height is then 0.25 x 1000 + 0.25 x 1000 = 500, while the other split would give 0, as it
    // joins the two corners of height 0.
    anti.diagonal_selector = {1, 0, 0, 0};
    EXPECT_FLOAT_EQ(anti.natural_terrain_height_mm_at(250, 250), 500.0f);
    EXPECT_FLOAT_EQ(anti.natural_terrain_height_mm_at(750, 750), 500.0f);
    EXPECT_FLOAT_EQ(anti.natural_terrain_height_mm_at(1000, 0), 1000.0f);
}

TEST(TerrainQueries, BiasMovesTheGridAndNarrowGridsAreFlat) {
    auto world = grid(3, 2, 1000, {0, 0, 3000, 0, 0, 3000});
    world.definition.terrain.world_x_bias_mm = 1000;  // column 0 at world x = -1000
    // The bias is added to the world position: 1000 + 1000 = 2000, which is column 2 with height
    // 3000.
    EXPECT_FLOAT_EQ(world.natural_terrain_height_mm_at(1000, 0), 3000.0f);
    EXPECT_EQ(world.terrain_size_mm(), (std::pair<std::int32_t, std::int32_t>{2000, 1000}));

    // One column makes no cell, so the height is 0 although the samples say 5, and there is no
    // material although both planes are filled.
    auto line = grid(1, 4, 1000, {5, 5, 5, 5});
    line.tri_byte_a = line.tri_byte_b = {1, 1, 1, 1};
    EXPECT_FLOAT_EQ(line.natural_terrain_height_mm_at(0, 500), 0.0f);
    EXPECT_FALSE(line.terrain_map_material_index_at(0, 500).has_value());
}

TEST(TerrainQueries, ExtentSaturatesBeforeTheBiasIsAddedBack) {
    // The extent is far beyond an i32 and is held at 2147483647; adding the bias of 5 then wraps
    // to -2147483644. Changing the order of these two steps would change the result.
    auto world = grid(4294967295u, 2, 2'000'000'000, {});
    world.definition.terrain.world_x_bias_mm = 5;
    // The far edge does not fit: the largest i32 plus the bias, wrapped.
    EXPECT_EQ(world.terrain_size_mm().first, static_cast<std::int32_t>(0x7FFFFFFFu + 5u));
    // With no columns or rows, width - 1 in unsigned arithmetic would wrap to a huge number; the
    // size must be 0 instead.
    EXPECT_EQ(grid(0, 0, 1000, {}).terrain_size_mm(), (std::pair<std::int32_t, std::int32_t>{0, 0}));
}

TEST(TerrainQueries, MaterialComesFromTheTriangleUnderThePoint) {
    auto world = grid(2, 2, 1000, {0, 0, 0, 0});
    // The planes hold a byte per sample, and the single cell uses the first, that of its corner
    // 00.
    world.tri_byte_a = {7, 0, 0, 0};
    world.tri_byte_b = {9, 0, 0, 0};
    EXPECT_EQ(world.terrain_map_material_index_at(750, 250), 9) << "below the main diagonal";
    EXPECT_EQ(world.terrain_map_material_index_at(250, 750), 7);
    world.diagonal_selector = {1, 0, 0, 0};
    EXPECT_EQ(world.terrain_map_material_index_at(250, 250), 9) << "the corner-00 triangle of the anti diagonal";
    EXPECT_EQ(world.terrain_map_material_index_at(750, 750), 7);
    // The point needs the plane that is now empty, so there is no material rather than index 0.
    world.tri_byte_b.clear();
    EXPECT_FALSE(world.terrain_map_material_index_at(250, 250).has_value());
}

TEST(FlatteningPlans, SnapToWholeCellsAndFlattenToTheReferenceHeight) {
    // A slope rising 1 mm per mm along x over a 9 x 9 grid of 1000 mm cells.
    std::vector<std::int32_t> samples;
    for (int row = 0; row < 9; ++row)
        for (int col = 0; col < 9; ++col) samples.push_back(col * 1000);
    auto world = grid(9, 9, 1000, samples);
    WorldFieldDefinition wide{"wide", "Wide", {}, {3500, 3500}, Pair32{1200, 1200}, Pair32{4600, 4600}, {}, {}, {}};
    WorldFieldDefinition narrow{"narrow", "Narrow", {}, {3500, 3500}, Pair32{1700, 1700}, Pair32{3500, 3500}, {}, {}, {}};
    world.definition.fields = {wide, narrow};
    world.populate_field_flattening_plans(nullptr);
    ASSERT_EQ(world.field_flattening_plans.size(), 2u);
    // The flattened square runs from 3500 - 2500 = 1000 to 3500 + 2500 = 6000, on whole cells
    // though the rectangle began at 1200. The narrow one below runs from 2000 to 5000. The
    // reference height is 3500 because the slope's height equals x.
    EXPECT_EQ(world.field_flattening_plans[0], (FieldFlatteningPlan{3500, 3500, 3500, 3500, 2500, 2500, 3000}));
    EXPECT_EQ(world.field_flattening_plans[1], (FieldFlatteningPlan{3500, 3500, 3500, 3500, 1500, 1500, 3000}));

    // This point lies inside the wide plan but 500 outside the narrow one, and the full weight
    // wins: the height is 3500, not the natural 1500.
    auto [inside, weight] = world.terrain_height_mm_at(1500, 5000);
    EXPECT_FLOAT_EQ(inside, 3500.0f);
    EXPECT_FLOAT_EQ(weight, 1.0f);
    // At x = 7500 the point is 1500 beyond the wide edge at 6000, halfway through the falloff of
    // 3000, hence 0.5 and a height of 5500. The narrow edge is 2500 away and counts for less.
    auto [fading, half] = world.terrain_height_mm_at(3500 + 2500 + 1500, 3500);
    EXPECT_FLOAT_EQ(half, 0.5f);
    EXPECT_FLOAT_EQ(fading, 7500.0f + 0.5f * (3500.0f - 7500.0f));
    // Both falloffs must shrink: the narrow plan's 3000 would still reach from 5000 to 8000 and
    // cover x = 7500.
    world.field_flattening_plans[0].falloff_mm = 1000;
    world.field_flattening_plans[1].falloff_mm = 1000;
    auto [outside, none] = world.terrain_height_mm_at(7500, 3500);
    EXPECT_FLOAT_EQ(none, 0.0f);
    EXPECT_FLOAT_EQ(outside, 7500.0f);
}

TEST(FlatteningPlans, ExtentComesFromGeometryLayoutSlotsAndNearestStructures) {
    auto world = grid(2, 2, 1000, {0, 0, 0, 0});
    WorldFieldDefinition bare{"bare", "B", {}, {0, 0}, {}, {}, {}, {}, {}};
    // The rectangle has no width. It is still taken as the field's geometry, so the size of 500 x
    // 500 given next to it is not used and no plan results.
    WorldFieldDefinition zero_rect{"zero", "Z", {}, {0, 0}, Pair32{0, 0}, Pair32{0, 5}, Pair32{500, 500}, {}, {}};
    WorldFieldDefinition with_slot = bare;
    with_slot.field_id = "slot";
    // The flattened span runs from the field's centre at 0 to the slot at 4000, so half of it is
    // 2000.
    with_slot.service_slots.push_back(WorldFieldServiceSlot{"s", {}, {}, {}, {}, {}, {}, {}, {4000, 0, 0}, 0, {}});
    // Has no geometry of its own; its id matches the prefix "north_" and so brings in the small
    // layout.
    WorldFieldDefinition north{"north_8", "N", {}, {0, 0}, {}, {}, {}, {}, {}};
    world.definition.fields = {bare, zero_rect, with_slot, north};
    auto contract = layouts_contract();
    world.populate_field_flattening_plans(&contract);
    // Plans are packed, so a plan's index is not its field's index: plan 0 belongs to the third
    // field and plan 1 to the fourth.
    ASSERT_EQ(world.field_flattening_plans.size(), 2u) << "no plan without extent, no fallback from a 0 rectangle";
    EXPECT_EQ(world.field_flattening_plans[0].half_extent_x_mm, 2000) << "slot at +4000 from the centre";
    EXPECT_EQ(world.field_flattening_plans[1].half_extent_y_mm, 2000) << "small layout pad 2000 x 4000";

    auto structures = grid(2, 2, 1000, {0, 0, 0, 0});
    WorldFieldDefinition a{"a", "A", {}, {0, 0}, {}, {}, {}, {}, {}};
    WorldFieldDefinition far{"far", "F", {}, {2'000'000, 0}, {}, {}, {}, {}, {}};
    structures.definition.fields = {a, far};
    // The limit for a structure is 500,000 mm and includes that value, so the second one is out by
    // 1 mm. The centre is then (0 + 500,000) / 2 = 250,000; had both counted, it would be near 0.
    // The field "far" has nothing within reach and gets no plan.
    structures.definition.constructs = {
        {"reach", {500'000, 0, 0}, 0, {}, {}, {}},
        {"beyond", {-500'001, 0, 0}, 0, {}, {}, {}},
    };
    structures.populate_field_flattening_plans(nullptr);
    ASSERT_EQ(structures.field_flattening_plans.size(), 1u);
    EXPECT_EQ(structures.field_flattening_plans[0].center_x_mm, 250'000);
}

}  // namespace
