// Full frames through render_world, each drawn by the view3d_world_scene
// program in a process of its own with a cleared environment (or exactly
// the variables a case sets), from the scene files in scenes/.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "tests/zorv_client/view3d/frame/world_scenes.hpp"
#include "tests/zorv_client/view3d/pixel_harness.hpp"
#include "zorv_client/common/render_target.hpp"

namespace zorv_client::view3d::testing {

void PrintTo(const WorldSceneSpec& spec, std::ostream* out) { *out << spec.name; }

namespace {

using zorv_client::testing::ProcessOptions;
using zorv_client::testing::ProcessResult;
using zorv_client::testing::run_process;
using zorv_client::testing::TempDir;

struct SceneRun {
    ProcessResult process;
    SoftFramebuffer scene;  // the uploaded scene layer
    SoftFramebuffer image;  // with the 2D layers
    std::string log;
    std::uint32_t width = 0, height = 0;

    std::uint32_t at(std::uint32_t x, std::uint32_t y) const { return scene.pixels.at(std::size_t{y} * width + x); }
    bool logged(std::string_view line) const { return log.find(line) != std::string::npos; }
};

SceneRun run_scene(const std::string& fixture, std::uint8_t target, std::map<std::string, std::string> env = {}) {
    TempDir dir;
    SceneRun run;
    const auto rt = render_target::RenderTarget::from_index(target);
    run.width = rt.logical_width();
    run.height = rt.logical_height();
    ProcessOptions options;
    options.args = {(world_scene_dir() / fixture).string(), std::to_string(target), dir.path().string()};
    options.env = std::move(env);
    run.process = run_process(ZORV_WORLD_SCENE_PATH, options);
    if (auto scene = read_png(dir / "scene.png")) run.scene = std::move(*scene);
    if (auto image = read_png(dir / "image.png")) run.image = std::move(*image);
    run.log = zorv_client::testing::read_file(dir / "canvas.log");
    return run;
}

std::filesystem::path golden_dir() {
    return std::filesystem::path(ZORV_SOURCE_DIR) / "tests/zorv_client/view3d/goldens";
}

std::string target_name(std::uint8_t target) {
    return std::to_string(render_target::RenderTarget::from_index(target).logical_width());
}

// ---- S1: the fallback view ----

// The session names another world: no terrain, the overview camera from
// (-70, -110, 40) m toward (0, 0, 10) m, focal lengths 350 x 317 per 640 x
// 480. forward = (0.52321, 0.82219, -0.22423), right = (0.84367, -0.53688,
// 0), up.z = 0.97456; the horizon plane is level (slope_x 0) and crosses 0
// 72.94 x H / 480 rows above the centre: row 167.06 at 480 rows, 267.30 at
// 768, 334.12 at 960, 501.18 at 1440; the band's horizon row M rounds it.
// - Top row: the largest plane value, so t = 0: sky entry 0 (75, 120, 190).
// - Ground from row M on; every even column is a fallback stripe with shade
//   s = trunc(M / H x 24) = 8, columns 0 to 35 in the even colours
//   (8/3 + 70, 8/2 + 92, 8/4 + 52) = (72, 96, 54); odd columns keep the sky
//   colour below the horizon, t = 31: (204, 216, 235).
// - The band: 40 m up, thickness round(140000 / 14400) = 10; the sky line
//   (188, 204, 230) in row M - 1 and band colour 0 (146, 164, 150) in row M.
void check_fallback_view(const SceneRun& run, std::uint8_t target) {
    const std::uint32_t w = run.width, h = run.height;
    const std::uint32_t m = std::array<std::uint32_t, 4>{167, 267, 334, 501}[target];
    for (std::uint32_t x : {0u, w / 2, w - 1}) EXPECT_EQ(run.at(x, 0), 0xFF4B78BEu) << x;
    EXPECT_EQ(run.at(0, h - 1), 0xFF486036u);
    EXPECT_EQ(run.at(34, h - 1), 0xFF486036u);
    EXPECT_EQ(run.at(1, h - 1), 0xFFCCD8EBu);
    EXPECT_EQ(run.at(1, m - 1), 0xFFBCCCE6u);
    EXPECT_EQ(run.at(1, m), 0xFF92A496u);
    EXPECT_TRUE(run.logged("\"3D FALLBACK\"\n")) << run.log;
    EXPECT_TRUE(run.logged("\"TAB MAP  V CAM  J/L/K/U HOME/END LOOK\"\n"));
}

// Without a world the ground grid lies on z = 0 over the fallback ground.
// At 640 x 480 the grid's origin is on the screen at (320, 262.71) and the
// point (0, 125 m, 0) at (221.64, 221.55): the segment of the major line
// x = 0 between them runs from (320, 263) to (222, 222), one pixel per
// column; its step 11 is column 309, row 263 - 41 x 11 / 98 = 258.4. The
// odd column keeps the sky colour (204, 216, 235) under the line's red
// 100, green 122, blue 84 at alpha 170: (135, 153, 134).
TEST(WorldSceneEffects, FallbackViewDrawsTheGroundGrid) {
    const SceneRun run = run_scene("s1_fallback.json", 0);
    ASSERT_EQ(run.process.status, 0) << run.process.err;
    EXPECT_EQ(run.at(309, 258), 0xFF879986u);
    EXPECT_EQ(run.at(309, 259), 0xFFCCD8EBu);
    EXPECT_EQ(run.at(309, 257), 0xFFCCD8EBu);
}

// ZORV_DEBUG_CAMERA "eye=0,0,0;target=100,0,0": the eye is raised to 8 m,
// the target to 2 m, so the camera looks almost straight down and the whole
// view is ground: column 0 is a stripe of shade 0, (70, 92, 52). With a
// trailing ';' the value is ignored and the frame is the overview's.
TEST(WorldSceneEnvironment, DebugCameraAppliesOnlyWithoutATrailingSemicolon) {
    const SceneRun plain = run_scene("s1_fallback.json", 0);
    const SceneRun ignored =
        run_scene("s1_fallback.json", 0, {{"ZORV_DEBUG_CAMERA", "eye=0,0,0;target=100,0,0;"}});
    const SceneRun placed = run_scene("s1_fallback.json", 0, {{"ZORV_DEBUG_CAMERA", "eye=0,0,0;target=100,0,0"}});
    ASSERT_EQ(ignored.process.status, 0);
    ASSERT_EQ(placed.process.status, 0);
    EXPECT_EQ(ignored.scene.pixels, plain.scene.pixels);
    EXPECT_EQ(placed.at(0, 0), 0xFF465C34u);
    EXPECT_EQ(placed.at(0, 479), 0xFF465C34u);
}

// ---- S2 and S3: the synthetic world from the cockpit ----

// The cockpit eye 500 mm above the aircraft: the camera of the terrain
// scenes (1 km, 1 km, looking north, focal 480 per 640). Nothing but the
// backdrop and the terrain draws (the own aircraft is not drawn in its
// cockpit), so the scene is the terrain scene's golden, pixel for pixel.
// - Top row: the largest plane value, the sky's first band (the fast sky's
//   64 bands): t = 0.5 / 64 x 31 between the world's sky entries 224 (90,
//   140, 230) and 225 (93, 142, 229): (91, 140, 230).
// - Bottom centre: the plain, palette entry 40, (140, 90, 40).
constexpr std::uint32_t world_sky_top = 0xFF5B8CE6u;
constexpr std::uint32_t plain = 0xFF8C5A28u;

void check_level_view(const SceneRun& run, std::uint8_t target, std::string_view terrain_scene,
                      std::string_view title) {
    const std::uint32_t w = run.width, h = run.height;
    for (std::uint32_t x : {0u, w / 2, w - 1}) EXPECT_EQ(run.at(x, 0), world_sky_top) << x;
    EXPECT_EQ(run.at(w / 2, h - 1), plain);
    EXPECT_TRUE(run.logged(std::string("\"") + std::string(title) + "\"\n"));
    const std::string name = std::string(terrain_scene) + "_" + target_name(target);
    auto terrain = read_png(golden_dir() / (name + ".png"));
    ASSERT_TRUE(terrain) << name;
    EXPECT_TRUE(layers_match(run.scene, *terrain, "scene_of_" + name));
}

// Rolled 30 degrees right wing down: the top-left corner has the largest
// plane value (the sky's first band); the horizon runs down to the right,
// so on the centre row the left quarter is sky and the right quarter is the
// plain 2.2 km ahead at x = 1.6 km.
void check_rolled_view(const SceneRun& run) {
    const std::uint32_t w = run.width, h = run.height;
    EXPECT_EQ(run.at(0, 0), world_sky_top);
    EXPECT_EQ(run.at(w / 2, h - 1), plain);
    EXPECT_EQ(run.at(3 * w / 4, h / 2), plain);
    const std::uint32_t left = run.at(w / 4, h / 2);
    EXPECT_GT(left & 0xFF, (left >> 16) & 0xFF) << std::hex << left;  // bluer than red: sky
}

// ---- S4: effects ----

// From the cockpit of an aircraft 19.5 m over the plain, flying north: the
// eye (1 km, 1 km, 20 m) looks along +y, focal length 3/4 of the width in
// both directions, so a point (dx, dy, dz) from the eye is on the screen at
// (W/2 + 3/4 W dx / dy, H/2 - H dz / dy). Every checked point sits at a
// whole multiple of 1/32 of these, a whole pixel at each render target.
// A unit is 1, 2, 2 or 3 pixels, and so is the line width w.
struct EffectsTarget {
    std::uint32_t unit;
    // The two checked puffs' centre: (-1/4, 1/8) of the depth from the eye.
    std::uint32_t puff_x, puff_y;
    std::uint32_t near_half;  // half the near puff's radius
    // The burst 128 m ahead (x -1/8, z -5/32 of its depth) and the decal
    // 64 m ahead (z -5/16).
    std::uint32_t burst_x, burst_y, decal_y;
};
constexpr EffectsTarget effects_targets[] = {
    {1, 200, 180, 7, 260, 315, 390},
    {2, 320, 288, 12, 416, 504, 624},
    {2, 400, 360, 15, 520, 630, 780},
    {3, 600, 540, 22, 780, 945, 1170},
};

// Colours (0xAARRGGBB) from the world palette, entry i: red 60 + 7i mod
// 100, green 90 + 11i mod 110, blue 40 + 3i mod 60.
constexpr std::uint32_t near_puff = 0xFF489C58u;  // entry 16: 72, 156, 88
constexpr std::uint32_t far_puff = 0xFF808634u;   // entry 24: 128, 134, 52

// - Puffs: the near puff (2 m at 64 m: radius 3/4 W / 32 = 15, 24, 30, 45)
//   is listed before the far one (8 m at 128 m: radius 30, 48, 60, 90)
//   over the same centre, yet drawn after it. Only pixels with an even row
//   plus column are drawn; within the near puff's rows (half its radius)
//   the centre column is near, below them it is far.
// - A tracer whose head is 32 m ahead at the puffs' centre, its tail 1.5
//   steps back (-20 m, 32 m, 4 m): a level streak of red 255, green 250,
//   blue 228 at alpha 26 from column W/2 - 15/32 W. On the near puff 4
//   units left of the head each streak sample of the w-pixel brush blends
//   once: (91, 166, 102) after one, (108, 175, 115) after two, (123, 183,
//   127) after three. The head point (its shot hash gives alpha 235) over
//   the streak's end: one streak blend at w = 1, two otherwise, then the
//   head: (242, 243, 218) and (243, 244, 219).
// - The bomb burst: core (255, 226, 118) one unit above the impact point,
//   the spoke end (244, 172, 84) sixteen units above. Below the impact
//   point the nearer ground hides the burst.
// - The scorch mark, age 10: I = 137 over the plain (140, 90, 40): the dot
//   (1, -1) in (42, 35, 28) gives (87, 60, 34); the rim point (0, -9) in
//   (105, 78, 52) at alpha 137 - 45 = 92 gives (127, 86, 44).
void check_effects_view(const SceneRun& run, std::uint8_t target) {
    const EffectsTarget& t = effects_targets[target];
    const std::uint32_t u = t.unit, w = u;
    EXPECT_EQ(run.at(run.width / 2, 0), world_sky_top);
    EXPECT_TRUE(run.logged("\"3D BUNDLE WORLD\"\n"));

    EXPECT_EQ(run.at(t.puff_x, t.puff_y + 2), near_puff);
    const std::uint32_t below_near = t.near_half + 1 + (t.near_half + 1) % 2;  // the next even row offset
    EXPECT_EQ(run.at(t.puff_x, t.puff_y + below_near), far_puff);
    EXPECT_NE(run.at(t.puff_x + 1, t.puff_y + 2), near_puff);
    EXPECT_NE(run.at(t.puff_x + 1, t.puff_y + 2), far_puff);

    const std::uint32_t streak_over_near[] = {0xFF5BA666u, 0xFF6CAF73u, 0xFF7BB77Fu};
    EXPECT_EQ(run.at(t.puff_x - 4 * u, t.puff_y), streak_over_near[w - 1]);
    EXPECT_EQ(run.at(t.puff_x, t.puff_y), w == 1 ? 0xFFF2F3DAu : 0xFFF3F4DBu);

    EXPECT_EQ(run.at(t.burst_x, t.burst_y - u), 0xFFFFE276u);
    const std::uint32_t spoke_rows[] = {16, 26, 32, 48};
    EXPECT_EQ(run.at(t.burst_x, t.burst_y - spoke_rows[target]), 0xFFF4AC54u);
    EXPECT_EQ(run.at(t.burst_x, t.burst_y + u), plain);

    const std::uint32_t rim_rows[] = {9, 14, 18, 27};
    EXPECT_EQ(run.at(run.width / 2 + u, t.decal_y - u), 0xFF573C22u);
    EXPECT_EQ(run.at(run.width / 2, t.decal_y - rim_rows[target]), 0xFF7F562Cu);
}

// ---- S5: the cockpit ----

std::size_t position_of(const std::string& log, std::string_view line) {
    const auto at = log.find(line);
    return at == std::string::npos ? std::string::npos : at;
}

// The 2D layers over the scene, in the frame's order: the nameplate over
// the bandit ahead, the gunsight (cockpit powered 900 ticks ago, so at full
// brightness: strokes at alphas 32 and 128), the hit flash (counter 20:
// alpha 200 in red 220, 32, 32), the cockpit frame image, the legend.
void check_cockpit_view(const SceneRun& run) {
    const std::size_t scene = position_of(run.log, "pixels 0,0,");
    const std::size_t plate = position_of(run.log, "\"BANDIT\"\n");
    const std::size_t sight = position_of(run.log, "color 0x8030D8FF\n");
    const std::size_t flash = position_of(run.log, "color 0xC8DC2020\n");
    const std::size_t cockpit = position_of(run.log, "copy 1 ");
    const std::size_t legend = position_of(run.log, "\"3D BUNDLE WORLD\"\n");
    ASSERT_NE(scene, std::string::npos) << run.log;
    ASSERT_NE(plate, std::string::npos) << run.log;
    ASSERT_NE(sight, std::string::npos) << run.log;
    ASSERT_NE(flash, std::string::npos) << run.log;
    ASSERT_NE(cockpit, std::string::npos) << run.log;
    ASSERT_NE(legend, std::string::npos) << run.log;
    EXPECT_LT(scene, plate);
    EXPECT_LT(plate, sight);
    EXPECT_LT(sight, flash);
    EXPECT_LT(flash, cockpit);
    EXPECT_LT(cockpit, legend);
    EXPECT_TRUE(run.logged("color 0x2030D8FF\n"));
}

// The player's tracer, two steps old, left the aircraft 1.2 m right of its
// axis: the right gun's reaction, anchored at (392, 279) of the 640 x 480
// cockpit. The glass crack's lit pixels are added around that anchor, right
// after the scene is copied (its dark outline shows only over a bright
// scene, which the ground behind the anchor is not); the glow of a reaction
// of level 2 is copied at alpha 115.
TEST(WorldSceneEffects, CockpitShowsTheGunReactions) {
    const SceneRun run = run_scene("s5_cockpit.json", 0);
    ASSERT_EQ(run.process.status, 0) << run.process.err;
    const std::size_t scene = run.log.find("pixels 0,0,");
    ASSERT_NE(scene, std::string::npos) << run.log;
    const std::size_t cracks = run.log.find("blend add\n", scene);
    ASSERT_NE(cracks, std::string::npos) << run.log;
    std::istringstream lines(run.log.substr(cracks));
    std::string line;
    std::size_t points = 0;
    std::getline(lines, line);
    while (std::getline(lines, line) && (line.rfind("point ", 0) == 0 || line.rfind("color ", 0) == 0)) {
        if (line.rfind("point ", 0) != 0) continue;
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "point %d,%d", &x, &y), 2) << line;
        EXPECT_LE(std::abs(x - 392), 24) << line;
        EXPECT_LE(std::abs(y - 279), 24) << line;
        ++points;
    }
    EXPECT_GT(points, 0u);
    EXPECT_NE(run.log.find(" 115\ncopy "), std::string::npos) << run.log;
}

// ---- Every scene at every render target ----

class WorldScenes : public ::testing::TestWithParam<WorldSceneSpec> {};

TEST_P(WorldScenes, DrawsInACleanProcess) {
    const WorldSceneSpec& spec = GetParam();
    const SceneRun run = run_scene(spec.fixture, spec.target);
    ASSERT_EQ(run.process.status, 0) << run.process.err;
    EXPECT_EQ(run.process.out, "frames=1 result=ok\n");
    EXPECT_EQ(run.process.err, "");
    EXPECT_EQ(run.scene.width, run.width);
    EXPECT_EQ(run.scene.height, run.height);
    // The scene is written once over the whole canvas, opaque.
    EXPECT_TRUE(run.logged("pixels 0,0," + std::to_string(run.width) + "," + std::to_string(run.height) + "\n"))
        << run.log;
    EXPECT_TRUE(std::all_of(run.scene.pixels.begin(), run.scene.pixels.end(),
                            [](std::uint32_t p) { return p >> 24 == 0xFF; }));

    auto golden = read_png(golden_dir() / (spec.name + ".png"));
    ASSERT_TRUE(golden) << "no golden " << spec.name << ".png; create it with the view3d_goldens tool";
    EXPECT_TRUE(layers_match(run.image, *golden, "golden_" + spec.name));

    // What the rules fix in each scene.
    if (spec.fixture == "s1_fallback.json") check_fallback_view(run, spec.target);
    if (spec.fixture == "s2_level_2m.json") check_level_view(run, spec.target, "terrain_level_2m", "3D BUNDLE WORLD");
    if (spec.fixture == "s2_level_360m.json")
        check_level_view(run, spec.target, "terrain_level_360m", "3D AUTH WORLD");
    if (spec.fixture == "s3_rolled_360m.json") check_rolled_view(run);
    if (spec.fixture == "s4_effects.json") check_effects_view(run, spec.target);
    if (spec.fixture == "s5_cockpit.json") check_cockpit_view(run);
}

INSTANTIATE_TEST_SUITE_P(AllScenesAndTargets, WorldScenes, ::testing::ValuesIn(world_scene_specs()),
                         [](const auto& info) { return info.param.name; });

// ---- Diagnostic lines through the real program ----

TEST(WorldSceneEnvironment, SkylineClipAndStatisticsLinesOnStandardError) {
    const SceneRun quiet = run_scene("s2_level_2m.json", 0);
    EXPECT_EQ(quiet.process.err, "");
    const SceneRun run =
        run_scene("s2_level_2m.json", 0, {{"ZORV_TERRAIN_SKYLINE_DIAG", ""}, {"ZORV_RENDER_STATS", "no"}});
    ASSERT_EQ(run.process.status, 0) << run.process.err;
    const std::string& err = run.process.err;
    // 2 m above the plain at height 0.
    const auto skyline = err.find("terrain_skyline_diag dominant_band=");
    const auto clip = err.find("\nterrain_clip_diag default_tris=");
    const auto stats = err.find("\nview3d stats: ");
    ASSERT_NE(skyline, std::string::npos) << err;
    ASSERT_NE(clip, std::string::npos) << err;
    ASSERT_NE(stats, std::string::npos) << err;
    EXPECT_EQ(skyline, 0u);
    EXPECT_LT(clip, stats);
    EXPECT_NE(err.find(" agl_mm=2000 "), std::string::npos) << err;
    EXPECT_NE(err.find(" horizon_clip=1 "), std::string::npos) << err;
    EXPECT_EQ(err.back(), '\n');
}

TEST(WorldSceneEnvironment, BadSceneFileIsRefused) {
    TempDir dir;
    zorv_client::testing::write_file(dir / "bad.json", "{\"assets\": \"none\", \"flags\": {}, \"extra\": 1}");
    ProcessOptions options;
    options.args = {(dir / "bad.json").string(), "0", (dir / "out").string()};
    const ProcessResult r = run_process(ZORV_WORLD_SCENE_PATH, options);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("bad.json: "), std::string::npos) << r.err;
}

}  // namespace
}  // namespace zorv_client::view3d::testing
