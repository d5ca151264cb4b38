// The committed development bundle: it loads whole, passes every bundle
// check, and is exactly what the generator makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "support/temp_dir.hpp"
#include "zorv_assets/manifest_validation.hpp"
#include "zorv_assets/release_provenance.hpp"
#include "zorv_client/assets/render_assets.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zorv_client::assets;

// Loads the bundle from the source tree through a locator and load_render_assets, then checks the
// loaded objects: palette ranges, terrain extent, sides and fields. The first three tests read the
// committed files, while the last two run the generator as a child process into a temporary folder
// and inspect what it wrote. A failed load ends the test at its ASSERT, because the lines after it
// dereference the result. The tests share no state, so they can run in any order.
TEST(DevelopmentBundle, LoadsWholeAndPassesEveryCheck) {
    zorv_assets::AssetBundleLocator locator(fs::path(ZORV_SOURCE_DIR "/bundles/runtime"));
    std::string diagnostics;
    auto assets = load_render_assets(locator, &diagnostics);
    ASSERT_TRUE(assets.has_value()) << assets.error().message();
    // A load can succeed and still leave text here, so success alone is not enough for this
    // bundle.
    EXPECT_TRUE(diagnostics.empty()) << diagnostics;
    EXPECT_TRUE(assets->render_summary.starts_with("bundle skarnveil_dev_runtime world=skarnveil_dev_world placed="))
        << assets->render_summary;
    EXPECT_NE(assets->render_summary.find(" rules=pass"), std::string::npos) << assets->render_summary;
    EXPECT_EQ(assets->aircraft_profiles.size(), 3u);
    EXPECT_TRUE(assets->bomb_mesh.has_value());
    ASSERT_TRUE(assets->world.has_value());
    EXPECT_TRUE(assets->world->river_network.has_value());
    EXPECT_FALSE(assets->world->world.field_flattening_plans.empty());
    // A null layout means that no assignment in the scale contract covers the field, so a field
    // added to the world needs a matching assignment too.
    for (const auto& field : assets->world->world.definition.fields)
        EXPECT_NE(assets->world_layout_for_field(field.field_id), nullptr) << field.field_id;
    auto semantics = zorv_assets::validate_manifest_semantics(locator);
    EXPECT_TRUE(semantics.has_value()) << semantics.error().message();
    // This asks only that the payload hash can be computed; the value is not compared with a
    // recorded one.
    auto hash = zorv_assets::compute_bundle_payload_sha256_hex(locator);
    EXPECT_TRUE(hash.has_value()) << hash.error().message();
}

// The palette as the views read it: terrain material m and its four
// distance variants m + 1 to m + 4, smoke shades 16 to 39 (puffs start at 16
// or 22 and lighten as they age), the sky gradient 224 (zenith) to 255
// (horizon), materials 121 and 122 water.
TEST(DevelopmentBundle, PaletteHoldsTerrainSmokeAndSkyWhereTheViewsReadThem) {
    zorv_assets::AssetBundleLocator locator(fs::path(ZORV_SOURCE_DIR "/bundles/runtime"));
    auto assets = load_render_assets(locator, nullptr);
    ASSERT_TRUE(assets.has_value()) << assets.error().message();
    ASSERT_TRUE(assets->world.has_value());
    const auto& world = assets->world->world;
    const auto& palette = world.palette_rgb24;
    ASSERT_EQ(palette.size(), 256u);
    // Brightness is the plain sum of the three channels, from 0 to 765 for byte values, with no
    // weighting by colour.
    const auto brightness = [&](int i) { return palette[i][0] + palette[i][1] + palette[i][2]; };
    // Both comparisons are strict, so a grey such as 90, 90, 90 does not count as blue.
    const auto blue_dominant = [&](int i) { return palette[i][2] > palette[i][0] && palette[i][2] > palette[i][1]; };

    for (int i = 16; i < 40; ++i) {
        EXPECT_TRUE(palette[i][0] == palette[i][1] && palette[i][1] == palette[i][2]) << "smoke shade " << i;
        // The ramp starts at 16, so that entry has no darker neighbour to compare with. Equal
        // neighbours pass, as the ramp may stay level but not darken.
        if (i > 16) {
            EXPECT_GE(brightness(i), brightness(i - 1)) << "smoke shade " << i;
        }
    }
    for (int i = 224; i < 256; ++i) {
        EXPECT_TRUE(blue_dominant(i)) << "sky entry " << i;
        if (i > 224) {
            EXPECT_GE(brightness(i), brightness(i - 1)) << "sky entry " << i;
        }
    }

    // A set of both triangle arrays leaves one entry per material in use, held as int so that m +
    // 4 cannot wrap round as a byte would.
    std::set<int> materials(world.tri_byte_a.begin(), world.tri_byte_a.end());
    materials.insert(world.tri_byte_b.begin(), world.tri_byte_b.end());
    ASSERT_GE(materials.size(), 2u);
    bool water = false;
    for (int m : materials) {
        const bool is_water = m == 121 || m == 122;
        water = water || is_water;
        for (int i = m; i <= m + 4; ++i) {
            // Materials share the table with smoke below 40 and sky from 224, so a material has to
            // lie between 40 and 219: 220 would read entry 224, the first sky colour.
            EXPECT_TRUE(i >= 40 && i < 224) << "material " << m << " reads entry " << i;
            // EXPECT_TRUE does not stop the loop, so this keeps a high material from indexing past
            // the 256 entries. Material 254 would check 254 and 255 and skip the other three.
            if (i >= 256) continue;
            // The check works both ways: water entries must be blue and land entries must not.
            // Material 121 claims entries 121 to 125, so a land material 118, which reads 118 to
            // 122, would fail on whichever colour 121 and 122 had.
            EXPECT_EQ(blue_dominant(i), is_water) << "material " << m << " entry " << i;
        }
    }
    EXPECT_TRUE(water) << "the lake is water";
}

// The world is the size of a real one, with relief and water: at least
// 257 x 257 samples at 125 m or finer over about 32 km, heights from lake
// level to summits over 1 km, flat lakes, rivers, and airfields of both
// sides, each flattened and with spawn slots.
TEST(DevelopmentBundle, TheWorldHasRealisticTerrainSidesAndAirfields) {
    zorv_assets::AssetBundleLocator locator(fs::path(ZORV_SOURCE_DIR "/bundles/runtime"));
    auto assets = load_render_assets(locator, nullptr);
    ASSERT_TRUE(assets.has_value()) << assets.error().message();
    const auto& world = assets->world->world;
    const auto& terrain = world.definition.terrain;
    EXPECT_GE(terrain.width, 257u);
    EXPECT_GE(terrain.height, 257u);
    EXPECT_LE(terrain.cell_size_mm, 125'000);
    const auto [width_mm, height_mm] = world.terrain_size_mm();
    // With 257 samples there are 256 cells, and 256 x 125,000 mm is 32,000,000 mm, which leaves
    // some room above this bound.
    EXPECT_GE(width_mm, 30'000'000);
    EXPECT_GE(height_mm, 30'000'000);
    // On a range, minmax returns copies of the two values and requires at least one sample.
    // Heights are in millimetres, so the difference below must exceed 800 m.
    const auto [low, high] = std::ranges::minmax(world.height_samples);
    EXPECT_GT(high - low, 800'000) << "ridges stand over the lowland";

    const auto count = [&](std::uint8_t material) {
        return std::ranges::count(world.tri_byte_a, material) + std::ranges::count(world.tri_byte_b, material);
    };
    EXPECT_GT(count(121), 1000) << "lake triangles";
    EXPECT_GT(count(122), 500) << "river triangles";
    ASSERT_TRUE(assets->world->river_network.has_value());
    EXPECT_GE(assets->world->river_network->polylines.size(), 2u);

    std::vector<std::string> sides;
    for (const auto& side : world.definition.sides) sides.push_back(side.side_id);
    // Comparing vectors fixes the order of the sides as well as their names. The set compared
    // after the loop ignores order and asks that both sides own a field.
    EXPECT_EQ(sides, (std::vector<std::string>{"side_a", "side_b"}));
    std::set<std::string> field_sides;
    for (const auto& field : world.definition.fields) {
        SCOPED_TRACE(field.field_id);
        ASSERT_TRUE(field.side_id.has_value());
        field_sides.insert(*field.side_id);
        EXPECT_GE(field.spawn_slots.size(), 2u);
        // Flattened: the runway's ends lie at the height of the field's centre.
        const auto centre = world.terrain_height_mm_at(static_cast<float>(field.center_mm[0]), static_cast<float>(field.center_mm[1]));
        // The probes lie 800 m either side of the centre along x, at the same y. The heights are
        // compared without tolerance, so a slope of any size along the runway fails.
        for (float dx : {-800'000.0f, 800'000.0f}) {
            const auto end = world.terrain_height_mm_at(static_cast<float>(field.center_mm[0]) + dx,
                                                        static_cast<float>(field.center_mm[1]));
            EXPECT_EQ(end.second, 1.0f);
            EXPECT_EQ(end.first, centre.first);
        }
    }
    EXPECT_EQ(field_sides, (std::set<std::string>{"side_a", "side_b"}));
}

// The generator writes the same land at four times the samples, and says
// how it is used when its arguments are wrong.
TEST(DevelopmentBundle, TheGeneratorWritesADenserWorldAndRefusesBadArguments) {
    zorv_client::testing::TempDir dir;
    const fs::path dense = dir.path() / "dense";
    // The quotes keep each path a single shell argument even when it contains spaces.
    std::string command = std::string("\"") + ZORV_BUNDLE_GENERATOR_PATH + "\" \"" + dense.string() + "\" --terrain-density 2";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    zorv_assets::AssetBundleLocator locator(dense);
    auto assets = load_render_assets(locator, nullptr);
    ASSERT_TRUE(assets.has_value()) << assets.error().message();
    const auto& terrain = assets->world->world.definition.terrain;
    // Density 2 halves the cells: 256 become 512, which takes 513 samples, and 125,000 mm becomes
    // 62,500 mm. The extent stays at 512 x 62,500 = 32,000,000 mm.
    EXPECT_EQ(terrain.width, 513u);
    EXPECT_EQ(terrain.cell_size_mm, 62'500);
    EXPECT_EQ(assets->world->world.terrain_size_mm(), (std::pair<std::int32_t, std::int32_t>{32'000'000, 32'000'000}));

    const std::string generator = std::string("\"") + ZORV_BUNDLE_GENERATOR_PATH + "\"";
    EXPECT_NE(std::system((generator + " 2>/dev/null").c_str()), 0) << "no output folder";
    // The cases are an option without its value, a value that is no number, a number the generator
    // refuses and an unknown option.
    for (const char* args : {" --terrain-density", " --terrain-density x", " --terrain-density 9", " --bogus"}) {
        const std::string bad = generator + " \"" + (dir.path() / "bad").string() + "\"" + args + " 2>/dev/null";
        EXPECT_NE(std::system(bad.c_str()), 0) << args;
        // Arguments must be refused before the output folder is created. All four cases name the
        // same folder, so one that left it behind would make the later ones fail as well.
        EXPECT_FALSE(fs::exists(dir.path() / "bad")) << args;
    }
}

std::string read_bytes(const fs::path& path) {
    // Binary mode stops newline translation, which could hide a difference between two files on
    // some platforms.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DevelopmentBundle, IsExactlyWhatTheGeneratorMakes) {
    zorv_client::testing::TempDir dir;
    fs::path fresh = dir.path() / "runtime";
    std::string command = std::string("\"") + ZORV_BUNDLE_GENERATOR_PATH + "\" \"" + fresh.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    fs::path committed = fs::path(ZORV_SOURCE_DIR "/bundles/runtime");
    std::vector<std::string> fresh_files, committed_files;
    // Names are taken relative to their own root, so that the two lists can be compared although
    // the roots differ.
    for (const auto& e : fs::recursive_directory_iterator(fresh))
        if (e.is_regular_file()) fresh_files.push_back(fs::relative(e.path(), fresh).string());
    for (const auto& e : fs::recursive_directory_iterator(committed))
        if (e.is_regular_file()) committed_files.push_back(fs::relative(e.path(), committed).string());
    // Directory iteration has no specified order, so both lists are sorted before the comparison.
    std::sort(fresh_files.begin(), fresh_files.end());
    std::sort(committed_files.begin(), committed_files.end());
    // Stopping here on a difference means the loop below can walk one list and still cover both
    // folders.
    ASSERT_EQ(fresh_files, committed_files);
    std::uintmax_t total = 0;
    for (const auto& name : fresh_files) {
        EXPECT_EQ(read_bytes(fresh / name), read_bytes(committed / name)) << name << " differs; run bundle_generator";
        total += fs::file_size(committed / name);
    }
    // The limit is 3 x 1,048,576 = 3,145,728 bytes, summed over the regular files.
    EXPECT_LT(total, 3u << 20) << "the committed bundle stays small";
}

}  // namespace
