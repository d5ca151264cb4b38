/*
 * Checks how buildings and other placed models become screen output. The ridge scene runs the
 * backdrop, terrain and structure passes on a software frame, then reads back pixels and counters.
 * The StructurePass tests mostly call the geometry builder, or the slot, colour and view-bounds
 * rules, and inspect the results without drawing. World positions are in millimetres with y ahead
 * of the camera and z up, meshes are in metres, and a length L at depth d covers 480 x L / d
 * pixels around (320, 240). An instance finds its damage through matching field and slot ids, so
 * both must be set up before a pass.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tools/recording_canvas/recording_canvas.hpp"
#include "tests/zorv_client/view3d/structures_effects/effects_fixture.hpp"
#include "tests/zorv_client/view3d/terrain/terrain_world.hpp"
#include "zorv_client/view3d/backdrop/horizon_prepass.hpp"
#include "zorv_client/view3d/context/world_instance_rules.hpp"
#include "zorv_client/view3d/structures_effects/world_structures.hpp"
#include "zorv_client/view3d/terrain/terrain_frame.hpp"

namespace zorv_client::view3d {
namespace {

using testing::camera_viewport;
using testing::construct_model;
using testing::north_camera;
using testing::session_field;
using testing::slot_model;
using testing::wall_mesh;
using C = assets::WorldSemanticCategory;
using Q = assets::WorldSemanticConfidence;

// Framebuffer pixels hold alpha, red, green, blue from the top byte, so this reads 0xFFC82828
// there. Model colours keep red in the lowest byte instead: the hangar grey is 0xFF969691 as a
// pixel but 0xFF919696 as a triangle colour.
constexpr assets::Rgba8 red{200, 40, 40, 255};
constexpr assets::Rgba8 black{0, 0, 0, 255};

// ---------------------------------------------------------------------------
// A hangar on the ridge of the synthetic world, 100 m ahead of a camera
// flying 30 m above the ground there, drawn by the frame's passes.

struct RidgeScene {
    SoftFramebuffer scene;
    RenderStats stats;
};

// Renders one frame from fresh pass state, so calls with different colours or damage do not affect
// each other; only the constant terrain is shared between calls. The passes run back to front:
// backdrop, terrain, then structures, whose hangar must win against the ground around it. A failed
// pass is reported but does not stop the function.
RidgeScene draw_ridge_scene(assets::Rgba8 colour, std::uint16_t damage) {
    static const zorv_assets::CanonicalWorld world = testing::synthetic_terrain_world();
    state::ClientState client = testing::empty_client();
    auto field = session_field("ridge", 1'000'000, 12'000'000, {"h1"});
    field.service_slots[0].current = damage;
    client.world.fields.push_back(field);
    assets::ClientRenderAssets assets;
    // The ids must match the field and slot set up above. With another field or slot id the hangar
    // would get the default slot state and the damage argument would have no effect.
    auto hangar = slot_model("world/airfield_structure_a", "ridge", "h1");
    hangar.mesh = wall_mesh(15, 15, colour, -10);
    hangar.position_mm = {1'000'000, 12'000'000, 0};
    assets.world_model_instances.push_back(hangar);

    // Grid vertex (34, 56) is 840 m high; the ground near it 800 m to 840 m.
    const Camera camera = north_camera({1'000'000, 11'900'000, 870'000});
    const ViewportRect viewport = camera_viewport(camera);
    recording_canvas::RecordingCanvas canvas;
    canvas.set_logical_size({640, 480});
    SoftwarePresenter presenter;
    BackdropState backdrop;
    TerrainState terrain;
    EffectPassState effects;
    RenderContext& render = presenter.render;
    render.environment = Environment::from_map({});
    reset_render_stats(render);
    prepare_scene_framebuffer(render, 640, 480);
    // The pixels are checked in the scene framebuffer, so it is prepared at the viewport's size
    // and made active before the first pass draws.
    render.scene_framebuffer_active = true;
    EXPECT_TRUE(draw_horizon_prepass(presenter, backdrop, canvas, &world, camera, viewport));
    // Comes after the backdrop, so that terrain and structures start from fresh depth. A second
    // reset between those two would lose the ground's depth before the hangar is drawn. The count
    // is one entry per pixel of the 640 x 480 frame.
    reset_frame_depth(render, 640 * 480);
    EXPECT_TRUE(draw_terrain_surface(presenter, terrain, canvas, &world, nullptr, camera, viewport));
    EXPECT_TRUE(draw_asset_world_instances(presenter, effects, canvas, client, &world, assets, camera, viewport));
    // Both values are copied out, because the presenter that owns them ends with this function.
    return {render.scene_framebuffer, render.stats};
}

// Pixels are stored row by row, so (320, 360) in a 640 wide layer is index 360 x 640 + 320 =
// 230,720. There is no range check: x and y must lie inside the layer.
std::uint32_t pixel(const SoftFramebuffer& layer, std::size_t x, std::size_t y) { return layer.pixels[y * layer.width + x]; }

TEST(StructureScene, HangarOnHighGroundNearTheCameraIsDrawn) {
    // The wall's middle, (0, -10 m, 7.5 m) from the hangar, stands 90 m
    // ahead and 22.5 m below the eye: screen (320, 240 + 480 / 4).
    const RidgeScene red_wall = draw_ridge_scene(red, 0);
    EXPECT_EQ(red_wall.stats.world_instances_considered, 1u);
    EXPECT_EQ(red_wall.stats.world_instances_mesh, 1u);
    EXPECT_EQ(pixel(red_wall.scene, 320, 360), 0xFFC82828u);
    // The wall spans x 240..400 and y 320..400 on the screen.
    EXPECT_EQ(pixel(red_wall.scene, 241, 321), 0xFFC82828u);
    // Row 300 is 20 rows above the wall's top edge, so red here would mean the wall is drawn too
    // high or too tall.
    EXPECT_NE(pixel(red_wall.scene, 320, 300), 0xFFC82828u);

    // A black hangar is drawn grey; damage darkens it: weight 325 at 350.
    EXPECT_EQ(pixel(draw_ridge_scene(black, 0).scene, 320, 360), 0xFF969691u);
    EXPECT_EQ(pixel(draw_ridge_scene(black, 350).scene, 320, 360), 0xFF6E6E6Au);
}

// ---------------------------------------------------------------------------
// The pass's decisions, without drawing.

// A session field "home" at the origin listing slots s1..s9.
state::ClientState home_client() {
    // Returned by value, so a test can damage or disable slots without affecting another test.
    // Untouched slots count as intact.
    state::ClientState client = testing::empty_client();
    client.world.fields.push_back(
        session_field("home", 0, 0, {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9"}));
    return client;
}

// Searches the first field only, so the client must have one. The reference points into the client
// and stays valid only while its fields and slots are not added to or removed. An unknown id
// throws, so a mistyped slot fails the test instead of leaving the state unchanged.
zorv_protocol::WorldRuntimeServiceSlotSnapshot& slot_of(state::ClientState& client, const std::string& id) {
    for (auto& slot : client.world.fields[0].service_slots)
        if (slot.slot_id == id) return slot;
    throw std::logic_error("no slot " + id);
}

// Replaces the whole mesh, so geometry set on the instance earlier is lost and special meshes must
// be assigned afterwards. The 10 m width is the longest extent, and it is what the tests'
// projected sizes are worked out from. Height z is 0, leaving the terrain to raise the instance.
assets::WorldModelInstance placed(assets::WorldModelInstance instance, float x, float y,
                                  assets::Rgba8 colour = red) {
    instance.mesh = wall_mesh(5, 5, colour);  // 10 m wide, 5 m high
    instance.position_mm = {x, y, 0};
    return instance;
}

TEST(StructurePass, FormsCountersAndFarToNearOrder) {
    state::ClientState client = home_client();
    slot_of(client, "s3").disabled = true;
    assets::ClientRenderAssets assets;
    auto& list = assets.world_model_instances;
    // Projected size 480 x 10,000 mm / depth: 3 at 1.6 km, 8 at 600 m,
    // 12 at 400 m, 0.5 at 9.6 km.
    list.push_back(placed(slot_model("world/airfield_structure_a", "home", "s1"), 0, 1'600'000));        // impostor
    // Four different channel values make the byte order visible: the point must carry 0x04030201,
    // with red lowest and alpha highest.
    list.push_back(placed(slot_model("world/tower", "home", "s2"), 100'000, 1'600'000, {1, 2, 3, 4}));  // point
    list.push_back(placed(slot_model("world/tower", "home", "s7"), -100'000, 1'600'000, {5, 6, 7, 8}));  // point
    list.push_back(placed(slot_model("world/airfield_structure_b", "home", "s3"), 200'000, 1'600'000));  // outline
    list.push_back(placed(slot_model("world/airfield_structure_c", "home", "s4"), 0, 600'000));          // mesh
    list.push_back(placed(slot_model("world/tower", "home", "s5"), 0, 9'600'000));                      // culled
    list.push_back(placed(slot_model("world/tower", "home", "s6"), 0, 400'000));                        // mesh
    const assets::ColoredWireSegment line{{-5, 0, 0}, {5, 0, 0}, {9, 8, 7, 255}};
    list.push_back(placed(construct_model(C::VegetationCluster), -100'000, 400'000));  // 2 m: size 2.4, culled
    // Must follow the call to placed, which always assigns the 10 m wall. With that wall the size
    // would be 480 x 10,000 / 400,000 = 12 instead of 2.4, and the cluster would not test the
    // small-size case.
    list.back().mesh = wall_mesh(1, 1, red);
    list[4].mesh.mesh.segments.push_back(line);  // a hangar's lines are not drawn
    list[6].mesh.mesh.segments.push_back(line);

    const zorv_assets::CanonicalWorld world = testing::flat_world_at(2'000);
    const Camera camera = north_camera({0, 0, 10'000});
    WorldInstanceGeometry out;
    RenderStats stats;
    // The order list holds pointers to elements of the asset list, so nothing may be added to that
    // list after this call while the result is in use.
    build_world_instance_geometry(out, stats, client, &world, 1.0f, assets, camera, camera_viewport(camera));

    EXPECT_EQ(stats.world_instances_considered, 8u);
    // The outline of the disabled hangar s3 counts as an impostor too, next to the intact s1. The
    // four drawing outcomes together add up to the eight considered.
    EXPECT_EQ(stats.world_instances_impostor, 2u);
    EXPECT_EQ(stats.world_instances_point, 2u);
    EXPECT_EQ(stats.world_instances_culled, 2u);
    EXPECT_EQ(stats.world_instances_mesh, 2u);

    // Far to near: s5, s3, s2 and s7 (equal distances, asset order), s1,
    // s4, the vegetation, s6.
    ASSERT_EQ(out.order.size(), 8u);
    const std::size_t expected_order[] = {5, 3, 1, 2, 0, 4, 7, 6};
    // Distance decides, not depth along the view: s3, s2 and s1 share the depth 1,600 m, but the
    // 200 m and 100 m side offsets make them about 1,612 m, 1,603 m and 1,600 m away. Culled
    // instances keep their place in this list.
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(out.order[i], &list[expected_order[i]]) << i;

    // The screen items in that order. The ground is 2 m high: the point is
    // the wall's middle (100 m, 1.6 km, 4.5 m), 5.5 m below the eye:
    // (320 + 30, 240 + 1.65); the impostor runs from the base (z 2 m, 8 m
    // below: row 242.4) to the top (z 7 m: row 240.9).
    ASSERT_EQ(out.items.size(), 4u);
    const auto* outline = std::get_if<DestroyedHangarOutlineItem>(&out.items[0]);
    ASSERT_NE(outline, nullptr);
    // 200 m to the side at 1.6 km gives 480 x 200 / 1,600 = 60 pixels right of the centre.
    EXPECT_EQ(outline->projection.base_x, 320 + 60);
    const auto* point = std::get_if<InstancePointItem>(&out.items[1]);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->x, 350);
    EXPECT_EQ(point->y, 242);
    EXPECT_EQ(point->depth, 1'600'000.0f);
    EXPECT_EQ(point->colour, 0x04030201u);
    const auto* west_point = std::get_if<InstancePointItem>(&out.items[2]);
    ASSERT_NE(west_point, nullptr);
    EXPECT_EQ(west_point->x, 290);
    EXPECT_EQ(west_point->colour, 0x08070605u);
    const auto* impostor = std::get_if<HangarImpostorItem>(&out.items[3]);
    ASSERT_NE(impostor, nullptr);
    EXPECT_EQ(impostor->condition, ServiceSlotCondition::Intact);
    // Base column and row, top column and row, the depth of both ends, and the projected size 3.
    // The rows 242.4 and 240.9 are rounded to the nearest pixel.
    EXPECT_EQ(impostor->projection, (HangarImpostorProjection{320, 242, 320, 241, 1'600'000, 1'600'000, 3}));

    // Both walls' triangles (the hangar's first: the farther gets the
    // smaller sort ids), and the tower's line on the ground.
    ASSERT_EQ(out.triangles.size(), 4u);
    EXPECT_LT(out.triangles[1].sort_id, out.triangles[2].sort_id);
    // 500 m lies between the two walls at 600 m and 400 m, so these two checks tell which wall
    // each end of the list belongs to.
    EXPECT_GT(out.triangles[0].depths[0], 500'000.0f);
    EXPECT_LT(out.triangles[3].depths[0], 500'000.0f);
    ASSERT_EQ(out.segments.size(), 1u);
    // The ends at 5 m either side become 5,000 mm offsets from the tower at y 400,000, raised by
    // the 2,000 mm ground. The colour {9, 8, 7, 255} packs with red lowest.
    EXPECT_EQ(out.segments[0], (WorldSegment{{-5'000, 400'000, 2'000}, {5'000, 400'000, 2'000}, 0xFF070809u}));
}

TEST(StructurePass, NearTheCameraOnlyAHangarIsDrawn) {
    state::ClientState client = home_client();
    // s3 stands where s1 does and differs in being disabled, which shows that the exception for
    // near hangars does not extend to outlines.
    slot_of(client, "s3").disabled = true;
    assets::ClientRenderAssets assets;
    auto& list = assets.world_model_instances;
    // A hangar with walls 5 m before and behind its origin, 500 mm ahead:
    // its middle is within the near plane, its far wall beyond.
    list.push_back(placed(slot_model("world/airfield_structure_a", "home", "s1"), 0, 500));
    // Kept as a separate list because the next line replaces the instance's mesh. Only triangles
    // are joined on afterwards; the mesh's other fields stay those of the wall at -5.
    const auto far_wall = wall_mesh(5, 5, red, 5).mesh.triangles;
    list.back().mesh = wall_mesh(5, 5, red, -5);
    list.back().mesh.mesh.triangles.insert(list.back().mesh.mesh.triangles.end(), far_wall.begin(), far_wall.end());
    list.push_back(placed(slot_model("world/tower", "home", "s2"), 0, 500));
    list.push_back(placed(slot_model("world/airfield_structure_a", "home", "s3"), 0, 500));
    list.push_back(placed(slot_model("world/airfield_structure_a", "home", "s4"), 0, -50'000));  // behind
    const zorv_assets::CanonicalWorld world = testing::flat_world_at(0);
    const Camera camera = north_camera({0, 0, 2'000});
    WorldInstanceGeometry out;
    RenderStats stats;
    build_world_instance_geometry(out, stats, client, &world, 1.0f, assets, camera, camera_viewport(camera));
    EXPECT_EQ(stats.world_instances_mesh, 1u);
    // The tower and the disabled hangar are too near, and s4 is 50 m behind the camera.
    EXPECT_EQ(stats.world_instances_culled, 3u);
    // Without this check the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(out.triangles.empty());
    // The far wall is 500 + 5,000 = 5,500 mm ahead. The other wall is 4,500 mm behind the eye, so
    // none of its triangles may appear.
    for (const ProjectedTriangle& t : out.triangles) EXPECT_GT(t.depths[0], 5'000.0f);
    EXPECT_TRUE(out.items.empty());
}

// Being disabled takes precedence over both damage and projected size. The slot also has damage
// 500, and the sizes run from 20, where an intact hangar would be a mesh, down to 1.2.
TEST(StructurePass, DisabledHangarIsAnOutlineAtAnySize) {
    state::ClientState client = home_client();
    slot_of(client, "s1").disabled = true;
    slot_of(client, "s1").current = 500;
    assets::ClientRenderAssets assets;
    const zorv_assets::CanonicalWorld world = testing::flat_world_at(0);
    const Camera camera = north_camera({0, 0, 10'000});
    for (float y : {240'000.0f, 1'600'000.0f, 4'000'000.0f}) {  // sizes 20, 3, 1.2
        assets.world_model_instances = {placed(slot_model("world/airfield_structure_a", "home", "s1"), 0, y)};
        WorldInstanceGeometry out;
        RenderStats stats;
        build_world_instance_geometry(out, stats, client, &world, 1.0f, assets, camera, camera_viewport(camera));
        EXPECT_EQ(stats.world_instances_impostor, 1u) << y;
        ASSERT_EQ(out.items.size(), 1u) << y;
        EXPECT_TRUE(std::holds_alternative<DestroyedHangarOutlineItem>(out.items[0])) << y;
        EXPECT_TRUE(out.triangles.empty());
    }
}

TEST(StructurePass, InstanceWithoutGeometryIsAPointAtItsBase) {
    state::ClientState client = home_client();
    assets::ClientRenderAssets assets;
    auto tower = slot_model("world/tower", "home", "s1");
    // The extent is given by hand because there are no triangles: 480 x 5,000 / 800,000 = 3
    // pixels, large enough for a point.
    tower.mesh.mesh.longest_extent = 5;  // scale 1000: 5 m, size 3 at 800 m
    tower.mesh.scale = 1000;
    tower.mesh.mesh.min_z = -2;          // lifted 2 m
    tower.position_mm = {0, 800'000, 1'000};
    assets.world_model_instances = {tower};
    const zorv_assets::CanonicalWorld world = testing::flat_world_at(3'000);
    const Camera camera = north_camera({0, 0, 6'000});
    WorldInstanceGeometry out;
    RenderStats stats;
    // The 2.0 multiplies the terrain height only; the instance's own z and the lift for the
    // negative min_z are added unscaled.
    build_world_instance_geometry(out, stats, client, &world, 2.0f, assets, camera, camera_viewport(camera));
    // Base z: 1 m + 2 x 3 m + 2 m = 9 m, 3 m above the eye: row 240 - 1.8.
    ASSERT_EQ(out.items.size(), 1u);
    const auto& point = std::get<InstancePointItem>(out.items[0]);
    EXPECT_EQ(point.x, 320);
    EXPECT_EQ(point.y, 238);
    // Elsewhere a point takes the model's colour; with no geometry to take it from, the fallback
    // is used.
    EXPECT_EQ(point.colour, instance_point_fallback_colour);
}

// Covers the two steps behind a hangar's colour: finding the slot's state, then applying it. An
// unknown slot, an unknown field and a model with no slot all give the default state rather than
// an error.
TEST(StructurePass, SlotStatesAndTriangleColours) {
    state::ClientState client = home_client();
    slot_of(client, "s2").current = 350;
    slot_of(client, "s3").disabled = true;
    struct Case {
        assets::WorldModelInstance instance;
        SlotState state;
    };
    const Case cases[] = {
        {slot_model("x", "home", "s1"), {ServiceSlotCondition::Intact, 0}},
        {slot_model("x", "home", "s2"), {ServiceSlotCondition::Damaged, 350}},
        {slot_model("x", "home", "s3"), {ServiceSlotCondition::Disabled, 0}},
        {slot_model("x", "home", "nine"), {}},
        {slot_model("x", "away", "s2"), {}},
        {construct_model(C::AirfieldHangar), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(service_slot_state(client, c.instance), c.state);

    const SlotState intact{};
    const SlotState damaged{ServiceSlotCondition::Damaged, 350};
    // Damage far above the other cases still gives weight 650, so at least 350 / 1000 of the
    // model's colour remains.
    const SlotState wrecked{ServiceSlotCondition::Damaged, 9000};
    struct Colour {
        bool hangar;
        std::uint32_t model;
        SlotState slot;
        std::uint32_t drawn;
    };
    // The expected values fit a damage tint t of 28, 26, 24 for red, green and blue. Grey red 150
    // at weight 325 gives (150 x 675 + 28 x 325 + 500) / 1000 = 110, or 0x6E; white red at weight
    // 650 gives (255 x 350 + 28 x 650 + 500) / 1000 = 107, or 0x6B. Alpha is not mixed.
    const Colour colours[] = {
        {true, 0xFF000000u, intact, 0xFF919696u},   // near black turns grey
        {true, 0x80202020u, intact, 0x80919696u},   // alpha kept
        {true, 0xFF000021u, intact, 0xFF000021u},   // red 33 is not near black
        {false, 0xFF000000u, intact, 0xFF000000u},  // only hangars
        {true, 0xFF000000u, damaged, 0xFF6A6E6Eu},  // grey, then weight 325
        {true, 0xFF000000u, wrecked, 0xFF424547u},  // weight 650: 71, 69, 66
        {false, 0x7FFFFFFFu, wrecked, 0x7F696A6Bu},  // (255 x 350 + t x 650 + 500) / 1000
    };
    for (const Colour& c : colours)
        EXPECT_EQ(structure_triangle_colour(c.hangar, c.model, c.slot), c.drawn) << std::hex << c.model;
}

// Treats the instance as a sphere of radius r and tests it against the near limit and the slanted
// sides of the view. A side offset a lies a - depth x m outside the edge, measured sideways; the
// true distance to the slanted plane is smaller by sqrt(m^2 + 1), so the sphere is outside once
// that offset exceeds r x sqrt(m^2 + 1). The cases sit within a few millimetres of each limit.
TEST(StructurePass, BoundsOutsideTheView) {
    auto instance = slot_model("world/tower");
    instance.mesh.mesh.bounding_radius = 10;
    instance.mesh.scale = 1000;  // 10 m
    const Camera camera = north_camera({0, 0, 0});
    // Half the view is 320 / 480 of the depth wide and 240 / 480 high; m =
    // 2/3, sqrt(m^2 + 1) = 1.2019; n = 1/2, sqrt(n^2 + 1) = 1.1180.
    struct Case {
        Vec3 position;
        bool outside;
    };
    const Case cases[] = {
        {{0, 100'000, 0}, false},
        {{0, -8'999, 0}, false},             // depth + r = 1001
        {{0, -9'001, 0}, true},
        {{78'680, 100'000, 0}, false},       // a + depth m = -12,013 > -12,019
        {{78'690, 100'000, 0}, true},
        {{-78'690, 100'000, 0}, true},
        {{0, 100'000, 61'170}, false},       // b + depth n = -11,170 > -11,180
        {{0, 100'000, -61'190}, true},
    };
    for (const Case& c : cases) {
        instance.position_mm = {c.position.x, c.position.y, c.position.z};
        // A null world adds no ground height, so the centre is the position itself, which the
        // close limits above depend on.
        EXPECT_EQ(world_instance_bounds_outside_view(world_instance_visual_center(nullptr, 1.0f, instance), camera, 640,
                                                     480, instance),
                  c.outside)
            << c.position.x << " " << c.position.y << " " << c.position.z;
    }
}

// A missing world is a successful call with no work, not an error. The hangar is 100 m ahead and
// 48 pixels in size, so neither distance nor size explains the zero count.
TEST(StructurePass, WithoutAWorldNothingIsDrawnOrCounted) {
    state::ClientState client = home_client();
    assets::ClientRenderAssets assets;
    assets.world_model_instances = {placed(slot_model("world/airfield_structure_a", "home", "s1"), 0, 100'000)};
    const Camera camera = north_camera({0, 0, 10'000});
    recording_canvas::RecordingCanvas canvas;
    SoftwarePresenter presenter;
    EffectPassState effects;
    presenter.render.environment = Environment::from_map({});
    EXPECT_TRUE(draw_asset_world_instances(presenter, effects, canvas, client, nullptr, assets, camera, camera_viewport(camera)));
    EXPECT_EQ(presenter.render.stats.world_instances_considered, 0u);
    EXPECT_EQ(canvas.calls(), 0u);
}

TEST(StructurePass, FirstFailedPassEndsTheCallAndDropsTheRest) {
    state::ClientState client = home_client();
    assets::ClientRenderAssets assets;
    // One instance near enough for a mesh and one small enough for a point give the call both
    // triangles and a screen item to handle.
    assets.world_model_instances = {placed(slot_model("world/airfield_structure_a", "home", "s1"), 0, 100'000),
                                    placed(slot_model("world/tower", "home", "s2"), 0, 1'600'000)};
    const zorv_assets::CanonicalWorld world = testing::flat_world_at(0);
    const Camera camera = north_camera({0, 0, 10'000});
    recording_canvas::RecordingCanvas canvas;
    SoftwarePresenter presenter;
    EffectPassState effects;
    presenter.render.environment = Environment::from_map({});
    // Makes the first canvas call fail, so the error arises while later work is still waiting.
    canvas.fail_call(0, "no texture");
    const DrawResult result =
        draw_asset_world_instances(presenter, effects, canvas, client, &world, assets, camera, camera_viewport(camera));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "no texture");
    // The effect state outlives the call, so the tower's point must not stay queued in it after
    // the failure.
    EXPECT_TRUE(effects.structures.items.empty());
}

}  // namespace
}  // namespace zorv_client::view3d
