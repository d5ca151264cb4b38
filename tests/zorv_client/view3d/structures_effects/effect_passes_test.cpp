#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "tools/recording_canvas/recording_canvas.hpp"
#include "tests/zorv_client/view3d/structures_effects/effects_fixture.hpp"
#include "zorv_client/view3d/backdrop/ground_grid.hpp"
#include "zorv_client/view3d/raster/view_env.hpp"
#include "zorv_client/view3d/structures_effects/smoke_puffs.hpp"
#include "zorv_client/view3d/structures_effects/world_trails.hpp"

namespace zorv_client::view3d {
namespace {

using testing::BatchedScene;
using testing::north_camera;

// ---------------------------------------------------------------------------
// Switches.

TEST(EffectSwitches, SmokeOnUnlessSwitchedOffAndTrailsOffUnlessSwitchedOn) {
    struct Case {
        std::optional<std::string> value;
        bool smoke, trails;
    };
    const Case cases[] = {
        {std::nullopt, true, false},
        {"", true, false},
        {"0", false, false},
        {" off ", false, false},
        {"Off", true, false},       // only all lower or all upper case
        {"OFF", false, false},
        {"No", true, false},
        {"\u00A0false\t", false, false},  // Unicode white space trimmed
        {"FALSE", false, false},
        {"1", true, true},
        {" TRUE ", true, true},
        {"On", true, true},
        {"yEs", true, true},
        {"2", true, false},
        {"enabled", true, false},
        {"\xFF", true, false},  // not text: as if unset
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string, std::less<>> vars;
        if (c.value) vars["ZORV_SMOKE_RENDER"] = *c.value;
        EXPECT_EQ(smoke_render_visible_from_env(Environment::from_map(vars)), c.smoke) << c.value.value_or("unset");
        const Environment env = Environment::from_map(c.value ? decltype(vars){{"ZORV_WORLD_TRAILS", *c.value}}
                                                              : decltype(vars){});
        const auto text = env.text("ZORV_WORLD_TRAILS");
        EXPECT_EQ(world_aircraft_trails_visible_from_value(text ? std::optional<std::string_view>(*text) : std::nullopt),
                  c.trails)
            << c.value.value_or("unset");
    }
}

// ---------------------------------------------------------------------------
// Smoke. The camera looks north from the origin: (x, y, z) is on the screen
// at (320 + 480 x / y, 240 - 480 z / y).

state::SmokePuff puff_at(std::int32_t x, std::int32_t y, std::int32_t z, std::uint16_t size = 2'000,
                         std::uint8_t shade = 20) {
    state::SmokePuff puff;
    puff.position = {x, y, z};
    puff.size_mm = size;
    puff.palette_index = shade;
    return puff;
}

TEST(SmokePuffs, ProjectedWithTheirRadiiAndShades) {
    const Camera camera = north_camera({0, 0, 0});
    // 2 m at 40 m: 24 pixels; (10 m, 40 m, -5 m) is at (440, 300).
    auto p = project_smoke_puff(camera, puff_at(10'000, 40'000, -5'000), nullptr, 0);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->centre_x, 440);
    EXPECT_EQ(p->centre_y, 300);
    EXPECT_EQ(p->depth, 40'000.0f);
    EXPECT_EQ(p->width, 24);
    EXPECT_EQ(p->height, 24);
    EXPECT_EQ(p->colour, 0xFF3C3C3Cu);  // shade 20: grey 60

    EXPECT_FALSE(project_smoke_puff(camera, puff_at(0, 999, 0), nullptr, 0));
    EXPECT_TRUE(project_smoke_puff(camera, puff_at(0, 1'000, 0), nullptr, 0));

    // Far puffs keep the smallest radius of the render target.
    const std::int32_t smallest[] = {1, 2, 2, 3};
    for (std::uint8_t target = 0; target < 4; ++target) {
        auto far = project_smoke_puff(camera, puff_at(0, 10'000'000, 0, 100), nullptr, target);
        ASSERT_TRUE(far);
        EXPECT_EQ(far->width, smallest[target]);
        EXPECT_EQ(far->height, smallest[target]);
    }
    // Radii follow each focal length, rounded half away from zero: 1.5 m
    // at 160 m is 4.5 (5) by 480 and 3.75 (4) by 400.
    Camera wide = camera;
    wide.focal_y = 400;
    auto oval = project_smoke_puff(wide, puff_at(0, 160'000, 0, 1'500), nullptr, 0);
    ASSERT_TRUE(oval);
    EXPECT_EQ(oval->width, 5);
    EXPECT_EQ(oval->height, 4);
}

TEST(SmokePuffs, ShadesFromTheGreysOrTheWorldPalette) {
    zorv_assets::CanonicalWorld world;
    world.palette_rgb24.resize(21, {0, 0, 0});
    world.palette_rgb24[20] = {10, 20, 30};
    zorv_assets::CanonicalWorld short_palette;
    short_palette.palette_rgb24.resize(20, {1, 2, 3});
    struct Case {
        std::uint8_t shade;
        const zorv_assets::CanonicalWorld* world;
        std::uint32_t colour;
    };
    const Case cases[] = {
        {16, nullptr, 0xFF000000u}, {20, nullptr, 0xFF3C3C3Cu}, {31, nullptr, 0xFFE7E7E7u},
        {15, nullptr, 0xFF808080u}, {32, nullptr, 0xFF808080u}, {20, &world, 0xFF1E140Au},
        {20, &short_palette, 0xFF3C3C3Cu},
    };
    for (const Case& c : cases) EXPECT_EQ(smoke_puff_colour(c.shade, c.world), c.colour) << int{c.shade};
}

TEST(SmokePuffs, FarthestFirstByTheTotalOrderAndStable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto puff = [](float depth, std::uint32_t tag) {
        ScreenSmokePuff p;
        p.depth = depth;
        p.colour = tag;
        return p;
    };
    // Tags name the expected place.
    std::vector<ScreenSmokePuff> puffs = {puff(5'000, 4),   puff(-nan, 9),      puff(inf, 1),   puff(5'000, 5),
                                          puff(-0.0f, 8),  puff(nan, 0),       puff(9'000, 2), puff(0.0f, 7),
                                          puff(5'000, 6),  puff(6'000, 3)};
    std::vector<ScreenSmokePuff> buffer;
    sort_smoke_puffs(puffs, buffer);
    for (std::size_t i = 0; i < puffs.size(); ++i) EXPECT_EQ(puffs[i].colour, i) << i;

    // Long lists are merged with the same result: equal depths keep their
    // order.
    std::vector<ScreenSmokePuff> many;
    for (std::uint32_t i = 0; i < 53; ++i) many.push_back(puff(static_cast<float>((i * 7) % 5), i));
    std::vector<ScreenSmokePuff> expected = many;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const ScreenSmokePuff& a, const ScreenSmokePuff& b) { return a.depth > b.depth; });
    sort_smoke_puffs(many, buffer);
    for (std::size_t i = 0; i < many.size(); ++i) EXPECT_EQ(many[i].colour, expected[i].colour) << i;
}

TEST(SmokePuffs, NearerPuffsDrawnOverFartherOnes) {
    BatchedScene scene;
    state::ClientState client = testing::empty_client();
    // Two puffs on the same spot (320, 240): the near dark one is listed
    // first but drawn last; a puff behind the camera is skipped.
    client.smoke_puffs = {puff_at(0, 20'000, 0, 1'000, 16), puff_at(0, 40'000, 0, 4'000, 31),
                          puff_at(0, -40'000, 0, 4'000, 20)};
    const Camera camera = north_camera({0, 0, 0});
    ASSERT_TRUE(draw_smoke_puffs(scene.presenter, scene.effects, scene.canvas, client, nullptr, camera));
    // Near: radius 24, rows and columns within 12 and |dx| + |dy| < 12 +
    // 6; far: radius 48, within 24 and below 24 + 12. Pixels with an odd
    // row plus column stay empty.
    EXPECT_EQ(scene.pixel(320, 240), 0xFF000000u);
    EXPECT_EQ(scene.pixel(320, 250), 0xFF000000u);
    EXPECT_EQ(scene.pixel(326, 230), 0xFF000000u);  // 6 + 10 < 18
    EXPECT_EQ(scene.pixel(330, 232), 0xFFE7E7E7u);  // 10 + 8 = 18: the far puff only
    EXPECT_EQ(scene.pixel(320, 254), 0xFFE7E7E7u);  // beyond the near puff's rows
    EXPECT_EQ(scene.pixel(321, 240), 0u);
    EXPECT_EQ(scene.pixel(320, 276), 0u);           // 36: outside both
    EXPECT_TRUE(scene.effects.puffs.empty());
}

// ---------------------------------------------------------------------------
// Trails.

// The puffs kept are the nearest whose ellipses' boxes cover at most the
// pass's viewports, the first always; their order is kept.
TEST(SmokePuffs, TheNearestWithinTheirScreensAreKept) {
    const ViewportRect viewport{0, 0, 640, 480};
    const auto puffs_of = [](std::size_t count, std::int32_t radius) {
        std::vector<ScreenSmokePuff> puffs;
        for (std::size_t i = 0; i < count; ++i)
            puffs.push_back({320, 240, static_cast<float>(1'000 * (count - i)), radius, radius, 0xFF808080u});
        return puffs;
    };
    // Each covers the whole viewport: the nearest 24 stay.
    std::vector<ScreenSmokePuff> huge = puffs_of(100, 1'000);
    keep_nearest_smoke_puffs(huge, viewport);
    ASSERT_EQ(huge.size(), smoke_puff_screens);
    EXPECT_EQ(huge.front().depth, 1'000.0f * smoke_puff_screens);
    EXPECT_EQ(huge.back().depth, 1'000.0f);
    // Small ones are all kept; a single huge one too.
    std::vector<ScreenSmokePuff> small = puffs_of(540, 10);
    keep_nearest_smoke_puffs(small, viewport);
    EXPECT_EQ(small.size(), 540u);
    std::vector<ScreenSmokePuff> one = puffs_of(1, 100'000);
    keep_nearest_smoke_puffs(one, viewport);
    EXPECT_EQ(one.size(), 1u);
    EXPECT_EQ(smoke_puff_screen_pixels(one.front(), viewport), 640u * 480u);
}

// The smoke pass keeps the nearest puffs within its screens: thirty puffs
// 2 m ahead centred on the left edge, each weighed as the whole view (its
// box reaches 700 pixels each way) though drawn on its left half alone,
// keep out a puff 50 m ahead on the right of the view.
TEST(SmokePuffs, ThePassDrawsTheNearestWithinTheirScreens) {
    const Camera camera = north_camera({0, 0, 0});
    state::ClientState client = testing::empty_client();
    // Column 320 + 480 x 29,167 / 50,000 = 600, radius 480 x 1,000 / 50,000
    // = 10 (drawn 5 either way).
    client.smoke_puffs.push_back(puff_at(29'167, 50'000, 0, 1'000, 31));
    // Column 320 - 480 x 1,333 / 2,000 = 0, radius 480 x 2,917 / 2,000 = 700.
    for (std::int32_t i = 0; i < 30; ++i) client.smoke_puffs.push_back(puff_at(-1'333, 2'000 + i, 0, 2'917, 16));
    BatchedScene scene;
    ASSERT_TRUE(draw_smoke_puffs(scene.presenter, scene.effects, scene.canvas, client, nullptr, camera));
    EXPECT_EQ(scene.pixel(100, 240), 0xFF000000u);  // the near puffs
    EXPECT_EQ(scene.pixel(600, 240), 0u);           // not the far one
    // Alone, the far puff is drawn there.
    client.smoke_puffs.resize(1);
    BatchedScene alone;
    ASSERT_TRUE(draw_smoke_puffs(alone.presenter, alone.effects, alone.canvas, client, nullptr, camera));
    EXPECT_EQ(alone.pixel(600, 240), 0xFFE7E7E7u);
}

TEST(WorldTrails, SegmentsBetweenConsecutivePositionsInTheTrailColour) {
    state::ClientState client = testing::empty_client();
    const auto a = testing::level_aircraft("a", 0, 0, 0);
    const auto b = testing::level_aircraft("b", 0, 0, 0);
    const auto c = testing::level_aircraft("c", 0, 0, 0);
    for (std::int32_t i = 0; i < 18; ++i) client.aircraft_trails["a"].push_back({i * 1'000, 0, 5'000});
    client.aircraft_trails["b"].push_back({1, 2, 3});
    const SceneAircraftEntry list[] = {{&a, 0xFF112233u, 0}, {&b, 0xFF445566u, 0}, {&c, 0xFF778899u, 0}};
    std::vector<WorldSegment> segments;
    push_world_trail_segments(segments, client, list);
    ASSERT_EQ(segments.size(), 17u);
    EXPECT_EQ(segments.front(), (WorldSegment{{0, 0, 5'000}, {1'000, 0, 5'000}, 0x6E112233u}));
    EXPECT_EQ(segments.back(), (WorldSegment{{16'000, 0, 5'000}, {17'000, 0, 5'000}, 0x6E112233u}));

    // An empty list or trails of one position draw nothing: no pass at all.
    recording_canvas::RecordingCanvas canvas;
    SoftwarePresenter presenter;
    EffectPassState effects;
    presenter.render.environment = Environment::from_map({});
    const Camera camera = north_camera({0, -50'000, 5'000});
    EXPECT_TRUE(draw_world_trails(presenter, effects, canvas, client, std::span(list).subspan(1), camera));
    EXPECT_TRUE(draw_world_trails(presenter, effects, canvas, client, {}, camera));
    EXPECT_EQ(presenter.render.stats.framebuffer_blits, 0u);
    EXPECT_TRUE(draw_world_trails(presenter, effects, canvas, client, list, camera));
    EXPECT_EQ(presenter.render.stats.framebuffer_blits, 1u);
}

// ---------------------------------------------------------------------------
// Ground grid.

TEST(GroundGrid, ThirtySevenLinesEachWayInSeventyTwoSegments) {
    EXPECT_EQ(ground_grid_segment_count, 5'328u);
    std::size_t major = 0;
    for (std::size_t line = 0; line < 37; ++line) {
        const float f = -4'500'000.0f + 250'000.0f * static_cast<float>(line);
        const std::uint32_t colour = std::fmod(f, 1'000'000.0f) == 0 ? ground_grid_major_colour : ground_grid_minor_colour;
        major += colour == ground_grid_major_colour;
        for (std::size_t k = 0; k < 72; ++k) {
            const float a = -4'500'000.0f + 125'000.0f * static_cast<float>(k);
            EXPECT_EQ(ground_grid_segment(line * 144 + k), (WorldSegment{{f, a, 0}, {f, a + 125'000, 0}, colour}));
            EXPECT_EQ(ground_grid_segment(line * 144 + 72 + k), (WorldSegment{{a, f, 0}, {a + 125'000, f, 0}, colour}));
        }
    }
    EXPECT_EQ(major, 9u);  // -4 km .. 4 km
    EXPECT_EQ(ground_grid_segment(18 * 144).colour, ground_grid_major_colour);  // x = 0
    EXPECT_EQ(ground_grid_segment(19 * 144).colour, ground_grid_minor_colour);  // x = 250 m
    EXPECT_EQ(ground_grid_segment(5'327).end, (Vec3{4'500'000, 4'500'000, 0}));
}

TEST(GroundGrid, EverySegmentIsAPassOfItsOwn) {
    // Looking straight down from 100 m: only the lines x = 0 and y = 0 are
    // in view, as the column 320 and the row 240.
    Camera camera = north_camera({0, 0, 100'000});
    camera.forward = {0, 0, -1};
    camera.up = {0, 1, 0};
    BatchedScene scene;
    ASSERT_TRUE(draw_ground_grid(scene.presenter, scene.canvas, nullptr, camera, testing::camera_viewport(camera)));
    EXPECT_EQ(scene.pixel(320, 200), 0xAA647A54u);  // red 100, green 122, blue 84 at 170 over nothing
    EXPECT_EQ(scene.pixel(100, 240), 0xAA647A54u);
    EXPECT_EQ(scene.pixel(100, 200), 0u);

    // Outside a batched scene every segment is uploaded on its own (a tiny
    // view keeps that cheap), and the first failure ends the grid.
    Camera tiny = camera;
    tiny.viewport_width = tiny.viewport_height = 4;
    tiny.focal_x = tiny.focal_y = 3;
    recording_canvas::RecordingCanvas canvas;
    SoftwarePresenter immediate;
    immediate.render.environment = Environment::from_map({});
    ASSERT_TRUE(draw_ground_grid(immediate, canvas, nullptr, tiny, testing::camera_viewport(tiny)));
    EXPECT_EQ(immediate.render.stats.framebuffer_blits, 5'328u);
    canvas.clear_log();
    canvas.fail_call(0, "gone");
    const DrawResult failed = draw_ground_grid(immediate, canvas, nullptr, tiny, testing::camera_viewport(tiny));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "gone");
    EXPECT_LE(canvas.calls(), 1u);
}

}  // namespace
}  // namespace zorv_client::view3d
