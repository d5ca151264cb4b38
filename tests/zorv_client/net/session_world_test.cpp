// The session tools' world at the edges of its coordinates: a terrain bias
// of -2^31 mm has no 32-bit negation, so the world record's extent is
// worked out in 64 bits, and a bundle whose terrain reaches beyond 32-bit
// millimetres is refused before a session flies over it.
#include "tools/session_world/session_world.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

#include "support/source_tree.hpp"
#include "support/temp_dir.hpp"
#include "tools/test_game_server/world.hpp"

namespace session_world {
namespace {

constexpr std::int32_t i32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t i32_max = std::numeric_limits<std::int32_t>::max();

TEST(SessionWorld, TheTerrainExtentAtTheBiasLimits) {
    // The development world: 257 samples of 125 m, 32 km a side.
    struct Case {
        const char* name;
        std::int32_t x_bias, y_bias;
        zorv_protocol::GroundPointMm min, max;
    };
    const Case cases[] = {
        {"centred", 16'000'000, 16'000'000, {-16'000'000, -16'000'000}, {16'000'000, 16'000'000}},
        {"no bias", 0, 0, {0, 0}, {32'000'000, 32'000'000}},
        {"the largest bias", i32_max, i32_max, {-i32_max, -i32_max}, {32'000'000 - i32_max, 32'000'000 - i32_max}},
        // 2^31 mm and beyond: past the record's 32 bits, held at its edge.
        {"the smallest bias", i32_min, 0, {i32_max, 0}, {i32_max, 32'000'000}},
        {"the smallest bias on y", 0, i32_min, {0, i32_max}, {32'000'000, i32_max}},
    };
    const zorv_assets::CanonicalWorld& development = test_game_server::development_world()->get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zorv_assets::CanonicalWorld world = development;
        world.definition.terrain.world_x_bias_mm = c.x_bias;
        world.definition.terrain.world_y_bias_mm = c.y_bias;
        const zorv_protocol::WorldRuntimeSnapshot record = runtime_world(world);
        EXPECT_EQ(record.terrain_bounds_min_mm, c.min);
        EXPECT_EQ(record.terrain_bounds_max_mm, c.max);
    }
}

TEST(SessionWorld, ABundleWhoseTerrainReachesBeyond32BitMillimetresIsRefused) {
    zorv_client::testing::TempDir dir;
    const std::filesystem::path bundle = dir / "bundle";
    std::filesystem::copy(zorv_client::testing::runtime_bundle_dir, bundle, std::filesystem::copy_options::recursive);
    const std::filesystem::path definition = bundle / "assets" / "world" / "canonical_world.json";
    std::string text = zorv_client::testing::read_file(definition);
    const std::string bias = "\"world_x_bias_mm\": 16000000";
    ASSERT_NE(text.find(bias), std::string::npos);
    ASSERT_TRUE(load_world(bundle)) << "the copy loads as it is";

    text.replace(text.find(bias), bias.size(), "\"world_x_bias_mm\": -2147483648");
    zorv_client::testing::write_file(definition, text);
    const auto refused = load_world(bundle);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "the world's terrain (x from 2147483648 to 2179483648 mm, y from -16000000 to 16000000 mm) lies "
              "beyond the 32-bit millimetres of a session's coordinates");
}

}  // namespace
}  // namespace session_world
