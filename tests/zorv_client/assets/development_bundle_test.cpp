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

TEST(DevelopmentBundle, LoadsWholeAndPassesEveryCheck) {
    zorv_assets::AssetBundleLocator locator(fs::path(ZORV_SOURCE_DIR "/bundles/runtime"));
    std::string diagnostics;
    auto assets = load_render_assets(locator, &diagnostics);
    ASSERT_TRUE(assets.has_value()) << assets.error().message();
    EXPECT_TRUE(diagnostics.empty()) << diagnostics;
    EXPECT_TRUE(assets->render_summary.starts_with("bundle skarnveil_dev_runtime world=skarnveil_dev_world placed="))
        << assets->render_summary;
    EXPECT_NE(assets->render_summary.find(" rules=pass"), std::string::npos) << assets->render_summary;
    EXPECT_EQ(assets->aircraft_profiles.size(), 3u);
    EXPECT_TRUE(assets->bomb_mesh.has_value());
    ASSERT_TRUE(assets->world.has_value());
    EXPECT_TRUE(assets->world->river_network.has_value());
    EXPECT_FALSE(assets->world->world.field_flattening_plans.empty());
    for (const auto& field : assets->world->world.definition.fields)
        EXPECT_NE(assets->world_layout_for_field(field.field_id), nullptr) << field.field_id;
    auto semantics = zorv_assets::validate_manifest_semantics(locator);
    EXPECT_TRUE(semantics.has_value()) << semantics.error().message();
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
    const auto brightness = [&](int i) { return palette[i][0] + palette[i][1] + palette[i][2]; };
    const auto blue_dominant = [&](int i) { return palette[i][2] > palette[i][0] && palette[i][2] > palette[i][1]; };

    for (int i = 16; i < 40; ++i) {
        EXPECT_TRUE(palette[i][0] == palette[i][1] && palette[i][1] == palette[i][2]) << "smoke shade " << i;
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

    std::set<int> materials(world.tri_byte_a.begin(), world.tri_byte_a.end());
    materials.insert(world.tri_byte_b.begin(), world.tri_byte_b.end());
    ASSERT_GE(materials.size(), 2u);
    bool water = false;
    for (int m : materials) {
        const bool is_water = m == 121 || m == 122;
        water = water || is_water;
        for (int i = m; i <= m + 4; ++i) {
            EXPECT_TRUE(i >= 40 && i < 224) << "material " << m << " reads entry " << i;
            if (i >= 256) continue;
            EXPECT_EQ(blue_dominant(i), is_water) << "material " << m << " entry " << i;
        }
    }
    EXPECT_TRUE(water) << "the lake is water";
}

std::string read_bytes(const fs::path& path) {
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
    for (const auto& e : fs::recursive_directory_iterator(fresh))
        if (e.is_regular_file()) fresh_files.push_back(fs::relative(e.path(), fresh).string());
    for (const auto& e : fs::recursive_directory_iterator(committed))
        if (e.is_regular_file()) committed_files.push_back(fs::relative(e.path(), committed).string());
    std::sort(fresh_files.begin(), fresh_files.end());
    std::sort(committed_files.begin(), committed_files.end());
    ASSERT_EQ(fresh_files, committed_files);
    std::uintmax_t total = 0;
    for (const auto& name : fresh_files) {
        EXPECT_EQ(read_bytes(fresh / name), read_bytes(committed / name)) << name << " differs; run bundle_generator";
        total += fs::file_size(committed / name);
    }
    EXPECT_LT(total, 2u << 20) << "the committed bundle stays small";
}

}  // namespace
