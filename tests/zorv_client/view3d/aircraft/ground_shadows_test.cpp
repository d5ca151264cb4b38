#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tools/recording_canvas/recording_canvas.hpp"
#include "tests/zorv_client/view3d/raster/same_triangles.hpp"
#include "tests/zorv_client/view3d/scene_fixture.hpp"
#include "zorv_client/assets/terrain_visual.hpp"
#include "zorv_client/view3d/aircraft/aircraft_geometry.hpp"
#include "zorv_client/view3d/aircraft/ground_shadows.hpp"

namespace zorv_client::view3d {
namespace {

using testing::level_aircraft;
using testing::mesh_of;
using recording_canvas::RecordingCanvas;

ProjectedTriangle screen_triangle(ScreenPoint2 a, ScreenPoint2 b, ScreenPoint2 c) {
    ProjectedTriangle t;
    t.screen = {a, b, c};
    return t;
}

// The union's runs as one byte per pixel of a w x h viewport (1 covered),
// checking that no pixel lies in two runs.
std::vector<std::uint8_t> mask_of(const std::vector<PixelRun>& runs, std::size_t w, std::size_t h) {
    std::vector<std::uint8_t> mask(w * h, 0);
    for (const PixelRun& run : runs) {
        for (std::int32_t x = run.first; x <= run.last; ++x) {
            std::uint8_t& byte = mask.at(static_cast<std::size_t>(run.row) * w + static_cast<std::size_t>(x));
            EXPECT_EQ(byte, 0) << "pixel in two runs";
            byte = 1;
        }
    }
    return mask;
}

TEST(ShadowUnion, DarkensEachPixelOnce) {
    const ViewportRect viewport{0, 0, 10, 6};
    SoftFramebuffer layer;
    layer.resize(10, 6);
    std::fill(layer.pixels.begin(), layer.pixels.end(), 0xFF408060u);
    layer.pixels[0] = 0;  // transparent: takes the shadow pixel as it is
    std::vector<PixelRun> runs = {{9, 9, 9}};  // emptied first
    // Two overlapping triangles: on row 2 the first covers columns 0-7,
    // the second 5-9.
    std::vector<ProjectedTriangle> triangles = {screen_triangle({0, 0}, {12, 0}, {0, 8}),
                                                screen_triangle({10, 6}, {2, 6}, {10, -2})};
    raster_aircraft_shadow_union_no_depth(layer, viewport, triangles, runs);
    // Over an opaque pixel: alpha 255, each channel (110 s + 145 V + 127) / 255
    // with s = 10, 12, 16: red (1227 + 145 x 64) / 255 = 41, green 78, blue 61.
    const std::uint32_t shaded = 0xFF294E3Du;
    EXPECT_EQ(layer.pixels[0], 0x6E0A0C10u);
    EXPECT_EQ(layer.pixels[2 * 10 + 6], shaded);  // under both triangles
    EXPECT_EQ(layer.pixels[2 * 10 + 1], shaded);  // under the first only
    EXPECT_EQ(layer.pixels[2 * 10 + 9], shaded);  // under the second only
    // Row 2 is one run of the ten columns both triangles cover together.
    EXPECT_NE(std::find(runs.begin(), runs.end(), PixelRun{2, 0, 9}), runs.end());
    const std::vector<std::uint8_t> mask = mask_of(runs, 10, 6);
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 1),
              std::count_if(layer.pixels.begin(), layer.pixels.end(),
                            [&](std::uint32_t p) { return p == shaded || p == 0x6E0A0C10u; }));
}

TEST(ShadowUnion, RowsColumnsAndTinyTriangles) {
    const ViewportRect viewport{0, 0, 10, 5};
    SoftFramebuffer layer;
    layer.resize(10, 5);
    std::vector<PixelRun> runs;
    // Flat top at y = 0.5 (row 0's centre), apex at y = 3.5 (row 3's
    // centre): rows 0 to 2 are covered, row 3 is not.
    std::vector<ProjectedTriangle> triangles = {screen_triangle({0.5f, 0.5f}, {8.5f, 0.5f}, {4.5f, 3.5f})};
    raster_aircraft_shadow_union_no_depth(layer, viewport, triangles, runs);
    const std::vector<std::uint8_t> mask = mask_of(runs, 10, 5);
    auto row = [&](std::size_t r) {
        std::string out;
        for (std::size_t x = 0; x < 10; ++x) out += mask[r * 10 + x] ? '#' : '.';
        return out;
    };
    EXPECT_EQ(row(0), "########..");
    EXPECT_EQ(row(1), "..#####...");  // edges cross at 1.83 and 7.17
    EXPECT_EQ(row(2), "...###....");  // and at 3.17 and 5.83
    EXPECT_EQ(row(3), "..........");

    // A sliver whose area is tiny against its coordinates leaves nothing.
    std::vector<ProjectedTriangle> sliver = {screen_triangle({0, 0}, {9, 4}, {9.0000035f, 4})};
    raster_aircraft_shadow_union_no_depth(layer, viewport, sliver, runs);
    EXPECT_TRUE(runs.empty());

    // Spans left of an offset viewport cover nothing of it.
    const ViewportRect offset{20, 0, 10, 5};
    std::vector<ProjectedTriangle> outside = {screen_triangle({0, 0}, {19.9f, 0}, {0, 5})};
    raster_aircraft_shadow_union_no_depth(layer, offset, outside, runs);
    EXPECT_TRUE(runs.empty());

    // Limited to a strip of rows, only those rows are covered.
    raster_aircraft_shadow_union_no_depth(layer, viewport, triangles, runs, RowStrip{1, 1});
    EXPECT_EQ(runs, (std::vector<PixelRun>{{1, 2, 6}}));
}

// Looking straight down from 100 m over the origin onto a 16 x 16 viewport.
Camera down_camera() {
    Camera camera;
    camera.viewport_width = 16;
    camera.viewport_height = 16;
    camera.position = {0, 0, 100000};
    camera.forward = {0, 0, -1};
    camera.right = {1, 0, 0};
    camera.up = {0, 1, 0};
    camera.focal_x = 8;
    camera.focal_y = 8;
    return camera;
}

// A profile whose shadow mesh is a 400 m wide triangle (nose 200 m ahead).
assets::ClientRenderAssets shadow_assets() {
    assets::ClientRenderAssets out;
    assets::LoadedAircraftProfile profile;
    profile.shadow_asset_id = "aircraft/type_a/shadow";
    profile.shadow = mesh_of({{{100, 0, 0}, {-100, 100, 0}, {-100, -100, 0}, {}}}, {}, 2000.0f);
    out.aircraft_profiles.emplace("aircraft/type_a", std::move(profile));
    return out;
}

struct ShadowFrame {
    RecordingCanvas canvas;
    SoftwarePresenter presenter;
    AircraftPassState aircraft;
    std::vector<zorv_protocol::AircraftSnapshot> records;
    std::vector<SceneAircraftEntry> list;
    ShadowFrame() {
        presenter.render.environment = Environment::from_map({});
        prepare_scene_framebuffer(presenter.render, 16, 16);
        std::fill(presenter.render.scene_framebuffer.pixels.begin(), presenter.render.scene_framebuffer.pixels.end(),
                  0xFF408060u);
        presenter.render.scene_framebuffer_active = true;
        reset_frame_depth(presenter.render, 256);
    }
    void add(zorv_protocol::AircraftSnapshot a) { records.push_back(std::move(a)); }
    DrawResult draw(const assets::ClientRenderAssets& assets, const zorv_assets::CanonicalWorld* world = nullptr) {
        list.clear();
        for (const auto& r : records) list.push_back({&r, 0, 0});
        state::ClientState client = testing::empty_client();
        const Camera camera = down_camera();
        return draw_scene_ground_shadows(presenter, aircraft, canvas, client, assets, world, camera, {0, 0, 16, 16}, list);
    }
    std::uint32_t pixel(int x, int y) const { return presenter.render.scene_framebuffer.pixels[y * 16 + x]; }
};

TEST(GroundShadows, AircraftShadowsOnTheGroundDarkenOnce) {
    ShadowFrame one;
    one.add(level_aircraft("a", 0, 0, 50000));
    ASSERT_TRUE(one.draw(shadow_assets()));
    EXPECT_EQ(one.pixel(8, 8), 0xFF294E3Du);
    EXPECT_EQ(one.pixel(15, 0), 0xFF408060u);  // outside the shadow
    EXPECT_GE(one.presenter.render.stats.rasterized, 1u);  // the pieces the side planes cut
    EXPECT_TRUE(one.canvas.log().empty());  // batched: nothing blitted yet

    // A second aircraft right above the first: the same pixels, once.
    ShadowFrame two;
    two.add(level_aircraft("a", 0, 0, 50000));
    two.add(level_aircraft("b", 0, 0, 20000));
    ASSERT_TRUE(two.draw(shadow_assets()));
    EXPECT_EQ(two.presenter.render.scene_framebuffer.pixels, one.presenter.render.scene_framebuffer.pixels);
}

// A crowd of 300 above one place: the nearest 128 cast their shadows (one
// triangle each), the farther do not.
TEST(GroundShadows, TheNearestCastShadowsWithinTheLimit) {
    ShadowFrame crowd;
    // Farthest first, as the frame's list runs.
    for (int i = 0; i < 300; ++i) crowd.add(level_aircraft("c" + std::to_string(i), 0, 0, 20'000 + 200 * i));
    std::ranges::reverse(crowd.records);
    ASSERT_TRUE(crowd.draw(shadow_assets()));
    EXPECT_EQ(crowd.presenter.render.stats.submitted, aircraft_most_shadows);
    // The shadows cast are the nearest: the same union as theirs alone.
    ShadowFrame nearest;
    for (int i = 0; i < static_cast<int>(aircraft_most_shadows); ++i)
        nearest.add(level_aircraft("c" + std::to_string(i), 0, 0, 20'000 + 200 * i));
    std::ranges::reverse(nearest.records);
    ASSERT_TRUE(nearest.draw(shadow_assets()));
    EXPECT_EQ(crowd.presenter.render.scene_framebuffer.pixels, nearest.presenter.render.scene_framebuffer.pixels);
}

// Aircraft whose shadows are out of sight take no place from one whose
// shadow is in view, nearer though they are: 300 at the camera's height
// 400 m and more to its side, their shadows 200 m and more beside the
// ground in view, and one 5 km above the camera, behind it as it looks
// down, whose shadow covers the view. Whether a shadow is seen is asked of
// the shadow, on the ground, not of the aircraft.
TEST(GroundShadows, ShadowsOutOfSightTakeNoPlaceFromOneInView) {
    ShadowFrame alone;
    alone.add(level_aircraft("above", 0, 0, 5'000'000));
    ASSERT_TRUE(alone.draw(shadow_assets()));
    EXPECT_EQ(alone.pixel(8, 8), 0xFF294E3Du);
    // Farthest first, as the frame's list runs.
    ShadowFrame crowded;
    crowded.add(level_aircraft("above", 0, 0, 5'000'000));
    for (int i = 299; i >= 0; --i) crowded.add(level_aircraft("s" + std::to_string(i), 400'000 + 1'000 * i, 0, 100'000));
    ASSERT_TRUE(crowded.draw(shadow_assets()));
    EXPECT_EQ(crowded.presenter.render.scene_framebuffer.pixels, alone.presenter.render.scene_framebuffer.pixels);
}

TEST(GroundShadows, WithoutAShadowMeshTheOutlineLiesOnTheGround) {
    std::vector<ProjectedTriangle> triangles;
    std::vector<WorldSegment> segments;
    RenderStats stats;
    const auto a = level_aircraft("a", 1000, 2000, 50000);
    const SceneAircraftEntry entry{&a, 0, 0};
    assets::ClientRenderAssets none;
    zorv_assets::CanonicalWorld world = testing::flat_world_at(3000);
    const Camera camera = down_camera();
    push_aircraft_shadows(triangles, segments, stats, none, &world, 2.0f, camera, {0, 0, 16, 16},
                          std::span(&entry, 1));
    EXPECT_TRUE(triangles.empty());
    ASSERT_EQ(segments.size(), 8u);
    // Nose to right wing tip, at the drawn ground height 2 x 3000.
    EXPECT_EQ(segments[0], (WorldSegment{{15000, 2000, 6000}, {-1000, -8000, 6000}, 0x6E100C0Au}));
    for (const auto& s : segments) EXPECT_EQ(s.end.z, 6000.0f);

    // Without a world the shadow lies at height 0.
    segments.clear();
    push_aircraft_shadows(triangles, segments, stats, none, nullptr, 2.0f, camera, {0, 0, 16, 16},
                          std::span(&entry, 1));
    EXPECT_EQ(segments[0].start.z, 0.0f);
}

// Each corner of a shadow is looked up on the ground once per aircraft:
// the triangles are those of every corner placed and grounded on its own,
// for meshes of shared corners, more corners than the lookup keeps, and
// zeros of both signs, on sloping ground under two aircraft.
TEST(GroundShadows, SharedCornersGiveTheTrianglesOfCornersPlacedOneByOne) {
    zorv_assets::CanonicalWorld world = testing::flat_world_at(0);
    world.definition.terrain.cell_size_mm = 100'000;
    world.definition.terrain.world_x_bias_mm = 50'000;
    world.definition.terrain.world_y_bias_mm = 50'000;
    world.height_samples = {1000, 9000, 4000, 17000};
    Camera camera = down_camera();
    camera.viewport_width = camera.viewport_height = 64;
    camera.focal_x = camera.focal_y = 32;
    const ViewportRect viewport{0, 0, 64, 64};
    const auto a = level_aircraft("a", 1000, 2000, 50000);
    const auto b = level_aircraft("b", -7000, 3000, 40000);
    const std::array<SceneAircraftEntry, 2> list = {SceneAircraftEntry{&a, 0, 0}, SceneAircraftEntry{&b, 0, 0}};

    const struct {
        const char* name;
        int side;  // a grid of side x side corners, two triangles a square
    } cases[] = {{"few corners", 3}, {"more corners than kept", 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<assets::ColoredWireTriangle> mesh;
        auto corner = [&](int i, int j) {
            // The first row and column at +0 and -0.
            const float x = i == 0 ? (j % 2 ? -0.0f : 0.0f) : 3.0f * i - 1.5f;
            const float y = j == 0 ? (i % 2 ? -0.0f : 0.0f) : 2.5f * j;
            return assets::MeshPoint{x, y, 0.25f * (i + j)};
        };
        for (int i = 0; i + 1 < c.side; ++i)
            for (int j = 0; j + 1 < c.side; ++j) {
                mesh.push_back({corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), {}});
                mesh.push_back({corner(i, j), corner(i + 1, j + 1), corner(i, j + 1), {}});
            }
        assets::ClientRenderAssets assets;
        assets::LoadedAircraftProfile profile;
        profile.shadow_asset_id = "aircraft/type_a/shadow";
        profile.shadow = mesh_of(mesh, {}, 1000.0f);
        assets.aircraft_profiles.emplace("aircraft/type_a", profile);

        std::vector<ProjectedTriangle> drawn;
        std::vector<WorldSegment> segments;
        RenderStats stats;
        push_aircraft_shadows(drawn, segments, stats, assets, &world, 2.0f, camera, viewport, list);

        std::vector<ProjectedTriangle> expected;
        RenderStats expected_stats;
        for (const SceneAircraftEntry& entry : list) {
            const OrientationBasis axes = OrientationBasis::from_snapshot(*entry.aircraft);
            const Vec3 position = world_point(entry.aircraft->position);
            auto ground = [&](const assets::MeshPoint& local) {
                const Vec3 p = place_on_aircraft(position, axes, 1000.0f, local);
                return Vec3{p.x, p.y, terrain_visual::scaled_terrain_height_mm(world, 2.0f, p.x, p.y)};
            };
            for (const auto& t : mesh)
                push_projected_triangle_with_sort_id_and_depth_bias_and_projection(
                    expected, expected_stats, camera, viewport, {ground(t.a), ground(t.b), ground(t.c)},
                    aircraft_shadow_colour, expected.size(), false, false);
        }
        ASSERT_GT(expected.size(), 0u);
        testing::expect_same_triangles(drawn, expected);
    }
}

assets::WorldModelInstance hangar(std::string slot, float x) {
    assets::WorldModelInstance instance;
    instance.origin = assets::FieldServiceSlotOrigin{"north", std::move(slot), "world/airfield_structure_a"};
    instance.mesh = mesh_of({{{-10, -10, 0}, {10, -10, 0}, {0, 10, 10}, {}}}, {}, 1000.0f);
    instance.mesh.mesh.longest_extent = 100;  // 100 m, 8.4 px from 95 m: drawn as a mesh
    instance.shadow = mesh_of({{{-10, -10, 0}, {10, -10, 0}, {0, 10, 0}, {}}}, {}, 1000.0f);
    instance.position_mm = {x, 0, 0};
    return instance;
}

TEST(GroundShadows, DestroyedStructuresCastNone) {
    state::ClientState client = testing::empty_client();
    zorv_protocol::WorldRuntimeFieldSnapshot field;
    field.field_id = "north";
    field.service_slots = {{"intact", std::nullopt, 0, false}, {"damaged", std::nullopt, 400, false},
                           {"destroyed", std::nullopt, 900, true}};
    client.world.fields.push_back(field);
    assets::ClientRenderAssets assets;
    assets.world_model_instances = {hangar("intact", -20000), hangar("damaged", 20000), hangar("destroyed", 0)};
    zorv_assets::CanonicalWorld world = testing::flat_world_at(0);
    const Camera camera = down_camera();

    std::vector<ProjectedTriangle> triangles;
    RenderStats stats;
    StructureShadowScratch scratch;  // one for the three calls, as the pass keeps it
    push_structure_shadow_triangles(triangles, scratch, stats, client, assets, &world, 1.0f, camera, {0, 0, 16, 16});
    EXPECT_EQ(stats.submitted, 2u);  // one triangle each for the intact and the damaged hangar
    for (const auto& t : triangles) EXPECT_EQ(t.color, 0x48100C0Au);

    // Without a world there are no structure shadows.
    triangles.clear();
    stats = {};
    push_structure_shadow_triangles(triangles, scratch, stats, client, assets, nullptr, 1.0f, camera, {0, 0, 16, 16});
    EXPECT_EQ(stats.submitted, 0u);

    // A structure behind the camera has size 0 and casts nothing.
    Camera up = camera;
    up.forward = {0, 0, 1};
    stats = {};
    push_structure_shadow_triangles(triangles, scratch, stats, client, assets, &world, 1.0f, up, {0, 0, 16, 16});
    EXPECT_EQ(stats.submitted, 0u);
}

}  // namespace
}  // namespace zorv_client::view3d
