/*
 * Pins how terrain and river settings are read from environment variables and how the ring
 * distances are derived from them. Each test builds an in-memory environment, passes it to one
 * parser and compares the result exactly, or within a small tolerance where a square root is
 * involved. The parsers differ in whether they trim blanks, ignore case, clamp a value or fall
 * back to the default, and the odd-looking inputs are there to hold those differences in place.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "zorv_client/assets/terrain_visual.hpp"
#include "zorv_client/view3d/terrain/terrain_settings.hpp"

namespace zorv_client::view3d {
namespace {

// Lets a test set variables without touching the process's own. The transparent std::less<> allows
// lookups by string view or literal without building a std::string.
Environment env_of(std::map<std::string, std::string, std::less<>> vars) { return Environment::from_map(std::move(vars)); }

TEST(TerrainSettings, ClearedEnvironmentEchoesTheDefaults) {
    // The whole line is compared, so a new field, another order or another number of decimals has
    // to be changed here too. The second argument is what ring_diag shows.
    EXPECT_EQ(terrain_render_env_echo(env_of({}), false),
              "terrain_env ring_lod=1 ring_stride=4 ring0_mm=3000000 ring1_mm=12000000 morph_band_mm=900000 "
              "hysteresis_blocks=1.0 fog_start_mm=6000000 fog_end_mm=12000000 fog_max=1.00 water_fraction_min=0.95 "
              "ring_diag=0 distant_visual=0 far_lod=0 skyline_smooth=1 footprint_edge_fade_max=1.00");
}

TEST(TerrainSettings, EchoFollowsTheVariables) {
    const auto line = terrain_render_env_echo(env_of({{"ZORV_TERRAIN_RING_LOD", " off "},
                                                      {"ZORV_TERRAIN_FAR_LOD", "1"},
                                                      {"ZORV_TERRAIN_DISTANT_VISUAL", "on"},
                                                      {"ZORV_TERRAIN_SKYLINE_SMOOTH", "no"},
                                                      {"ZORV_TERRAIN_FOOTPRINT_EDGE_FADE_MAX", "0.25"},
                                                      {"ZORV_TERRAIN_RING_HYSTERESIS_BLOCKS", "2.25"}}),
                                               true);
    // " off " counts as off, so this switch is trimmed, unlike the stride and radius numbers
    // below. The blank after the 0 makes the match cover the whole value.
    EXPECT_NE(line.find("ring_lod=0 "), std::string::npos) << line;
    // 2.25 is exact in binary, so at one decimal it is a tie, which goes to the even digit: 2.2.
    EXPECT_NE(line.find("hysteresis_blocks=2.2"), std::string::npos) << line;
    // far_lod stays 0 although its variable is "1".
    EXPECT_NE(line.find("ring_diag=1 distant_visual=1 far_lod=0 skyline_smooth=0 footprint_edge_fade_max=0.25"),
              std::string::npos)
        << line;
}

TEST(TerrainSettings, StrideIsAnUntrimmedUnsignedNumberClampedTo2Through16) {
    // A number that parses is clamped: 1 becomes 2 and 99 becomes 16. Text that fails to parse
    // gives the default 4 instead: a leading blank, a minus sign, a lone plus, trailing letters,
    // or a number too large for the type, which is therefore not clamped to 16.
    const std::pair<const char*, std::size_t> cases[] = {{"1", 2}, {"99", 16}, {" 8", 4}, {"-3", 4}, {"+8", 8},
                                                         {"+", 4},  {"8x", 4}, {"16", 16}, {"99999999999999999999999", 4}};
    for (auto [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TerrainRingLodConfig::from_env(env_of({{"ZORV_TERRAIN_RING_STRIDE_CELLS", text}})).ring_stride_cells,
                  expected);
    }
}

TEST(TerrainSettings, RadiiAndFogTakeDefaultsForBadValuesAndAreClamped) {
    auto config = [](const char* name, const char* text) {
        return TerrainRingLodConfig::from_env(env_of({{name, text}}));
    };
    // Infinity and NaN count as bad values and give the default, whereas the finite but tiny 1 on
    // the next line is raised to the minimum.
    EXPECT_EQ(config("ZORV_TERRAIN_RING1_RADIUS_MM", "inf").ring1_radius_mm, 12'000'000.0f);
    EXPECT_EQ(config("ZORV_TERRAIN_RING1_RADIUS_MM", "1").ring1_radius_mm, 2'880'000.0f);
    EXPECT_EQ(config("ZORV_TERRAIN_RING1_RADIUS_MM", "nan").ring1_radius_mm, 12'000'000.0f);
    EXPECT_EQ(config("ZORV_TERRAIN_FOG_END_MM", "0").fog_end_mm, 12'000'000.0f);
    EXPECT_EQ(config("ZORV_TERRAIN_FOG_END_MM", "-5").fog_end_mm, 12'000'000.0f);
    // The start is held 1 mm short of the fog end, 12,000,000 - 1. Floats hold whole numbers
    // exactly up to 16,777,216, so the exact comparison is sound.
    EXPECT_EQ(config("ZORV_TERRAIN_FOG_START_MM", "30000000").fog_start_mm, 11'999'999.0f);
    // The leading blank makes the number unreadable, so the result is the default and not
    // 2,000,000.
    EXPECT_EQ(config("ZORV_TERRAIN_RING0_RADIUS_MM", " 2000000").ring0_radius_mm, 3'000'000.0f);
    EXPECT_EQ(config("ZORV_TERRAIN_FOG_MAX", "7").fog_max, 1.0f);
    EXPECT_EQ(config("ZORV_TERRAIN_RING_WATER_FRACTION_MIN", "-1").water_fraction_min, 0.0f);

    // The fog end follows a changed ring-1 radius; the start is limited by it.
    auto both = TerrainRingLodConfig::from_env(
        env_of({{"ZORV_TERRAIN_RING1_RADIUS_MM", "4000000"}, {"ZORV_TERRAIN_FOG_START_MM", "5000000"}}));
    // No fog end is set, so it takes the radius of 4,000,000; the requested start of 5,000,000
    // lies beyond that and drops to 1 mm below it.
    EXPECT_EQ(both.fog_end_mm, 4'000'000.0f);
    EXPECT_EQ(both.fog_start_mm, 3'999'999.0f);
}

TEST(TerrainSettings, RiverModeFromFlagsThenFromTheModeVariable) {
    struct Case {
        std::map<std::string, std::string, std::less<>> vars;
        RiverRenderMode expected;
    };
    // The flags give a first answer: grid water selects CellFill unless the raw flag is on as
    // well, and " 1" does not count as on because flags are not trimmed. The mode variable,
    // trimmed and read without regard to case, then overrides that answer, but an unknown mode
    // such as "2" leaves it standing.
    const Case cases[] = {
        {{}, RiverRenderMode::Literal},
        {{{"ZORV_RIVER_GRID_WATER", "1"}}, RiverRenderMode::CellFill},
        {{{"ZORV_RIVER_GRID_WATER", " 1"}}, RiverRenderMode::Literal},
        {{{"ZORV_RIVER_GRID_WATER", "yes"}, {"ZORV_RIVER_RAW_GRID_WATER", "TRUE"}}, RiverRenderMode::Literal},
        {{{"ZORV_RIVER_GRID_WATER", "on"}, {"ZORV_RIVER_RENDER_MODE", " Grid_Literal "}}, RiverRenderMode::Literal},
        {{{"ZORV_RIVER_RENDER_MODE", "CELL_FILL"}}, RiverRenderMode::CellFill},
        {{{"ZORV_RIVER_RENDER_MODE", "none"}}, RiverRenderMode::Off},
        {{{"ZORV_RIVER_RENDER_MODE", "0"}}, RiverRenderMode::Off},
        {{{"ZORV_RIVER_GRID_WATER", "1"}, {"ZORV_RIVER_RENDER_MODE", "2"}}, RiverRenderMode::CellFill},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RiverRenderConfig::from_env(env_of(c.vars)).mode, c.expected);
    }
}

TEST(TerrainSettings, VisibleRadiusGrowsWithHeightAboveGround) {
    const Environment none = env_of({});
    EXPECT_EQ(terrain_visible_radius_for_height_mm(none, 0), 2'880'000.0f);
    EXPECT_EQ(terrain_visible_radius_for_height_mm(none, 120'000), 2'880'000.0f);
    // The points between the two limits fit 3 mm of radius per mm of height above 120,000:
    // 2,880,000 + 3 * 240,000 = 3,600,000 here, and 2,880,000 + 3 * 480,000 = 4,320,000 at
    // 600,000, where growth stops.
    EXPECT_EQ(terrain_visible_radius_for_height_mm(none, 360'000), 3'600'000.0f);
    EXPECT_EQ(terrain_visible_radius_for_height_mm(none, 600'000), 4'320'000.0f);
    EXPECT_EQ(terrain_visible_radius_for_height_mm(none, 9e9f), 4'320'000.0f);
    // A maximum below the minimum is raised to it.
    const Environment low = env_of({{"ZORV_TERRAIN_VISIBLE_RADIUS_MAX_MM", "1000"}});
    EXPECT_EQ(terrain_visible_radius_for_height_mm(low, 900'000), 2'880'000.0f);
}

TEST(TerrainSettings, RingParametersOfTheDefaultsAtOneKilometreCells) {
    const TerrainRingParams p = TerrainRingParams::derive(TerrainRingLodConfig{}, 1000);
    EXPECT_EQ(p.stride, 4u);
    EXPECT_EQ(p.block_mm, 4000.0f);
    EXPECT_EQ(p.hysteresis_mm, 4000.0f);
    EXPECT_NEAR(p.ring0_inner, 2'943'171.6, 0.5);
    // The 900,000 mm morph band lies inside the inner radius: 2,943,171.6 - 900,000.
    EXPECT_NEAR(p.morph_start, 2'043'171.6, 0.5);
    // Short of the 12,000,000 mm radius by the diagonal of one block, 4000 * sqrt(2) = 5,656.9.
    EXPECT_NEAR(p.ring1_effective, 11'994'343.1, 1.0);
    EXPECT_EQ(p.fog_start, 6'000'000.0f);
    // A ring-0 radius smaller than the block still leaves a positive inner
    // radius and a morph start below it.
    TerrainRingLodConfig tight;
    tight.ring0_radius_mm = 1'000'000;
    tight.morph_band_mm = 0;
    // Blocks are 4 * 600,000 = 2,400,000 mm wide here, more than twice the ring-0 radius. Even
    // with a morph band of zero, the start stays 1 mm below the inner radius.
    const TerrainRingParams q = TerrainRingParams::derive(tight, 600'000);
    EXPECT_EQ(q.ring0_inner, 600'000.0f);
    EXPECT_EQ(q.morph_start, 599'999.0f);
}

TEST(TerrainSettings, FarLodIsNeverOn) {
    EXPECT_FALSE(terrain_far_lod_enabled(env_of({{"ZORV_TERRAIN_FAR_LOD", "1"}})));
    EXPECT_FALSE(terrain_far_lod_enabled(env_of({})));
}

TEST(TerrainSettings, VisualHeightScaleIsTrimmedAndPositive) {
    // Zero, negative, infinite and unreadable values give 1.0. 1e-40 is below the smallest normal
    // float but still positive, so it must be kept and not flushed to zero.
    const std::pair<const char*, float> cases[] = {{" 2.5 ", 2.5f}, {"0", 1.0f}, {"-1", 1.0f}, {"inf", 1.0f},
                                                   {"abc", 1.0f},   {"1e-40", 1e-40f}, {"3", 3.0f}};
    for (auto [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(terrain_visual::terrain_visual_height_scale(env_of({{"ZORV_TERRAIN_VISUAL_HEIGHT_SCALE", text}})),
                  expected);
    }
    EXPECT_EQ(terrain_visual::terrain_visual_height_scale(env_of({})), 1.0f);
}

TEST(TerrainSettings, MeshSettingsDefaults) {
    const TerrainMeshSettings s = TerrainMeshSettings::from_env(env_of({}));
    EXPECT_TRUE(s.far_fade);
    EXPECT_EQ(s.far_fade_start_fraction, 0.68f);
    EXPECT_EQ(s.far_fade_max, 0.0f);
    // Unset is kept apart from any number here; once set, the value is clamped, so "2" gives 1.0
    // below.
    EXPECT_FALSE(s.distant_fog_max.has_value());
    EXPECT_EQ(s.footprint_edge_fade_max, 1.0f);
    const TerrainMeshSettings t = TerrainMeshSettings::from_env(env_of(
        {{"ZORV_TERRAIN_FAR_FADE", " OFF"}, {"ZORV_TERRAIN_DISTANT_VISUAL_FOG_MAX", "2"},
         {"ZORV_TERRAIN_FOOTPRINT_EDGE_FADE_MAX", "inf"}, {"ZORV_TERRAIN_FAR_FADE_START_FRACTION", "1"}}));
    EXPECT_FALSE(t.far_fade);
    EXPECT_EQ(t.distant_fog_max, 1.0f);
    EXPECT_EQ(t.footprint_edge_fade_max, 1.0f);
    // A fraction of 1 is cut to 0.98, which leaves some distance for the fade to run over.
    EXPECT_EQ(t.far_fade_start_fraction, 0.98f);
    // Surrounding blanks and newlines are trimmed, but case matters, unlike for the far-fade
    // switch, which accepts " OFF".
    EXPECT_TRUE(terrain_variant_depth_is_view(env_of({{"ZORV_TERRAIN_VARIANT_DEPTH", " view\n"}})));
    EXPECT_FALSE(terrain_variant_depth_is_view(env_of({{"ZORV_TERRAIN_VARIANT_DEPTH", "VIEW"}})));
}

}  // namespace
}  // namespace zorv_client::view3d
