/*
 * Checks the rules that decide whether a placed world model is shown, in which form, and where its
 * visual centre lies. Instances come either from a field's service slot or from a construct, and
 * the two kinds follow different visibility rules, so each has its own small builder. Visibility
 * is asked in two ways, by walking the client's field lists or through a ServiceSlotLookup built
 * beforehand, and both must agree. Lengths are in millimetres, and many cases sit exactly on a
 * radius and one millimetre beyond it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/zorv_client/view3d/scene_fixture.hpp"
#include "zorv_client/view3d/context/world_instance_rules.hpp"

namespace zorv_client::view3d {
namespace {

using M = WorldInstanceRenderMode;

// The arguments run asset, field, slot, while the origin is filled in the order field, slot,
// asset. Tests about the asset alone can leave out the other two and get slot s1 of field north.
assets::WorldModelInstance slot_instance(std::string asset, std::string field = "north", std::string slot = "s1") {
    assets::WorldModelInstance instance;
    instance.origin = assets::FieldServiceSlotOrigin{std::move(field), std::move(slot), std::move(asset)};
    return instance;
}

// Mesh and position keep their defaults, so a test that depends on either has to set it on the
// result.
assets::WorldModelInstance construct_instance(assets::WorldSemanticCategory category,
                                              assets::WorldSemanticConfidence confidence) {
    assets::WorldModelInstance instance;
    assets::ConstructChildOrigin origin;
    origin.semantic_category = category;
    origin.semantic_confidence = confidence;
    instance.origin = origin;
    return instance;
}

TEST(WorldInstanceRenderMode, BySizeAndKind) {
    // The hangar counts as an airfield structure through its slot's asset, the shed through its
    // construct category. The tower is a slot instance too but has a different asset, so it
    // follows the general rule.
    const auto hangar = slot_instance("world/airfield_structure_b");
    const auto tower = slot_instance("world/tower");
    const auto trees = construct_instance(assets::WorldSemanticCategory::VegetationCluster,
                                          assets::WorldSemanticConfidence::High);
    const auto shed = construct_instance(assets::WorldSemanticCategory::AirfieldHangar,
                                         assets::WorldSemanticConfidence::High);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const assets::WorldModelInstance* instance;
        float size;
        M mode;
    };
    // Below size 1 the slot models vanish. At size 3 an airfield structure becomes an impostor and
    // the tower a point; the structure has its mesh by size 8, the tower still a point there and a
    // mesh at 12. Vegetation has no reduced form: it is culled at 11.9 and a mesh at 12. A size
    // that is NaN selects the mesh, so a model whose size cannot be computed is not dropped.
    const Case cases[] = {
        {&hangar, 0.5f, M::Culled}, {&hangar, 3, M::Impostor}, {&hangar, 8, M::Mesh},  {&tower, 0.9f, M::Culled},
        {&tower, 3, M::Point},      {&tower, 8, M::Point},     {&tower, 12, M::Mesh},  {&trees, 11.9f, M::Culled},
        {&trees, 12, M::Mesh},      {&shed, 3, M::Impostor},   {&hangar, nan, M::Mesh}, {&trees, nan, M::Mesh},
    };
    for (const auto& c : cases) EXPECT_EQ(world_instance_render_mode(*c.instance, c.size), c.mode) << c.size;
    EXPECT_TRUE(is_airfield_structure(hangar));
    EXPECT_TRUE(is_airfield_structure(shed));
    EXPECT_FALSE(is_airfield_structure(tower));
}

TEST(WorldInstanceLayout, FieldRadiusFromSpawnSlots) {
    state::ClientState client = testing::empty_client();
    zorv_protocol::WorldRuntimeFieldSnapshot field;
    field.field_id = "north";
    field.center_mm = {1000, 0};
    zorv_protocol::WorldRuntimeSpawnSlotSnapshot spawn;
    // The spawn slot's offset widens the field: the farther out a slot lies, the larger the
    // distance from which the field's models are shown.
    spawn.offset_mm = {80000, 0, 0};
    field.spawn_slots.push_back(spawn);
    client.world.fields.push_back(field);
    assets::ClientRenderAssets assets;
    const auto hangar = slot_instance("world/airfield_structure_a");

    // Half x = 80,000 + 28,000; radius 108,000 + 240,000 from the centre at
    // height 0.
    Camera camera;
    // The camera stands straight above the centre, so its height counts towards the distance.
    // Exactly 348,000 is still inside; the sideways case below, at 348,001, is outside.
    camera.position = {1000, 0, 348000};
    EXPECT_TRUE(world_instance_is_visible_in_current_layout(client, assets, nullptr, 1.0f, camera, hangar));
    camera.position = {1000 + 348001, 0, 0};
    EXPECT_FALSE(world_instance_is_visible_in_current_layout(client, assets, nullptr, 1.0f, camera, hangar));

    // An unknown field, or a slot the field does not list, is not shown.
    camera.position = {1000, 0, 0};
    EXPECT_FALSE(world_instance_is_visible_in_current_layout(client, assets, nullptr, 1.0f, camera, slot_instance("x", "south")));
    // Until here the field listed no service slots, and the hangar was shown all the same. Once
    // the list holds an entry, the instance's own slot must be in it: s2 alone hides the hangar,
    // and adding s1 brings it back.
    client.world.fields[0].service_slots.push_back({"s2", std::nullopt, 0, false});
    EXPECT_FALSE(world_instance_is_visible_in_current_layout(client, assets, nullptr, 1.0f, camera, hangar));
    client.world.fields[0].service_slots.push_back({"s1", std::nullopt, 0, false});
    EXPECT_TRUE(world_instance_is_visible_in_current_layout(client, assets, nullptr, 1.0f, camera, hangar));
}

TEST(WorldInstanceLayout, ConstructsByCategoryRadiusAndConfidence) {
    state::ClientState client = testing::empty_client();
    assets::ClientRenderAssets assets;
    Camera camera;
    // No field is added to this client, so the results below come from category, confidence and
    // distance without a field to look up.
    camera.position = {0, 0, 520000};
    using C = assets::WorldSemanticCategory;
    using Q = assets::WorldSemanticConfidence;
    EXPECT_TRUE(world_instance_is_visible_in_current_layout(client, assets, nullptr, 1.0f, camera, construct_instance(C::VegetationCluster, Q::Medium)));
    // High confidence does not make up for distance: this category reaches 360,000 and the camera
    // is 520,000 away, where a VegetationCluster is still shown with Medium confidence.
    EXPECT_FALSE(world_instance_is_visible_in_current_layout(client, assets, nullptr, 1.0f, camera, construct_instance(C::FieldEdgeVegetation, Q::High)));
    EXPECT_FALSE(world_instance_is_visible_in_current_layout(client, assets, nullptr, 1.0f, camera, construct_instance(C::AirfieldHangar, Q::Low)));
    EXPECT_FALSE(world_instance_is_visible_in_current_layout(client, assets, nullptr, 1.0f, camera, construct_instance(C::Other, Q::High)));
}

TEST(WorldInstanceCentre, BoxCentreTurnedByYawOnTheTerrain) {
    auto instance = slot_instance("world/airfield_structure_a");
    // The mesh is given in units of 1,000 mm, so corners from (0, 0, -1) to (4, 2, 3) give a box
    // 4,000 by 2,000 by 4,000 mm whose centre is (2000, 1000, 1000).
    instance.mesh = testing::mesh_of({{{0, 0, -1}, {4, 0, -1}, {4, 2, 3}, {}}}, {}, 1000.0f);
    // The lowest point lies one unit below the mesh's origin. The centre is therefore lifted by
    // 1,000 mm, which sets the model's base on the ground instead of sinking it.
    instance.mesh.mesh.min_z = -1;
    instance.position_mm = {10000, 20000, 500};
    instance.yaw_rad = 0;
    auto box = mesh_local_bounds(instance);
    ASSERT_TRUE(box);
    EXPECT_EQ(*box, (MeshLocalBounds{{0, 0, -1000}, {4000, 2000, 3000}}));

    zorv_assets::CanonicalWorld world = testing::flat_world_at(7000);
    // z: 500 + terrain 7000 x scale 2 + lift 1000 + box middle 1000.
    EXPECT_EQ(world_instance_visual_center(&world, 2.0f, instance), (Vec3{12000, 21000, 16500}));
    // Without a world the terrain term drops out and the height scale has nothing to multiply: 500
    // + 1000 + 1000 = 2500.
    EXPECT_EQ(world_instance_visual_center(nullptr, 2.0f, instance), (Vec3{12000, 21000, 2500}));

    instance.yaw_rad = std::acos(-1.0f) / 2;  // box centre (2000, 1000) turns to about (-1000, 2000)
    Vec3 turned = world_instance_visual_center(nullptr, 1.0f, instance);
    // Half of acos(-1) is not exactly a quarter turn in float, so the turned centre is compared
    // within a tolerance: 10000 - 1000 = 9000 and 20000 + 2000 = 22000.
    EXPECT_NEAR(turned.x, 9000, 0.01);
    EXPECT_NEAR(turned.y, 22000, 0.01);

    assets::WorldModelInstance empty = slot_instance("x");
    // An instance without a mesh has no box at all, not a box of size zero, so callers must test
    // the result before using it.
    EXPECT_FALSE(mesh_local_bounds(empty));
}

}  // namespace
}  // namespace zorv_client::view3d

namespace zorv_client::view3d {
namespace {

// Fields and constructs on high ground are measured from the drawn ground
// under them, not from height 0.
TEST(WorldInstanceLayout, RadiiMeasuredFromTheDrawnGround) {
    state::ClientState client = testing::empty_client();
    zorv_protocol::WorldRuntimeFieldSnapshot field;
    field.field_id = "north";
    field.center_mm = {0, 0};
    // The field has no spawn slots, so its half size is the 55,000 used in the radius below. It
    // lists no service slots either, which leaves distance as the one thing that can hide the
    // hangar.
    client.world.fields.push_back(field);
    assets::ClientRenderAssets assets;
    const zorv_assets::CanonicalWorld world = testing::flat_world_at(400'000);
    const auto hangar = slot_instance("world/airfield_structure_a");
    auto trees = construct_instance(assets::WorldSemanticCategory::FieldEdgeVegetation,
                                    assets::WorldSemanticConfidence::High);
    // The instance's own height is added to the terrain, so the base is at 400,000 + 5,000 with
    // the world and at 5,000 without it.
    trees.position_mm = {0, 0, 5'000};

    struct Case {
        const assets::WorldModelInstance* instance;
        const zorv_assets::CanonicalWorld* world;
        float height_scale;
        float camera_z;
        bool visible;
    };
    // Field radius 55,000 + 240,000; vegetation radius 360,000.
    const Case cases[] = {
        {&hangar, &world, 1.0f, 430'000, true},      // 30 m above the ground
        {&hangar, &world, 2.0f, 830'000, true},      // the ground drawn twice as high
        {&hangar, &world, 1.0f, 830'000, false},
        {&hangar, &world, 1.0f, 695'000, true},      // 295 m above the 400 m ground
        {&hangar, &world, 1.0f, 695'001, false},
        {&hangar, nullptr, 1.0f, 295'000, true},     // no world: height 0
        {&hangar, nullptr, 1.0f, 295'001, false},
        {&trees, &world, 1.0f, 765'000, true},       // 360 m above its base at 405 m
        {&trees, &world, 1.0f, 765'001, false},
        {&trees, nullptr, 1.0f, 365'000, true},
    };
    for (const Case& c : cases) {
        Camera camera;
        camera.position = {0, 0, c.camera_z};
        EXPECT_EQ(world_instance_is_visible_in_current_layout(client, assets, c.world, c.height_scale, camera,
                                                              *c.instance),
                  c.visible)
            << c.camera_z << " scale " << c.height_scale;
    }

    // No confidence, however near, is never shown.
    Camera camera;
    camera.position = {0, 0, 410'000};
    EXPECT_FALSE(world_instance_is_visible_in_current_layout(
        client, assets, &world, 1.0f, camera,
        construct_instance(assets::WorldSemanticCategory::AirfieldHangar, assets::WorldSemanticConfidence::Unknown)));
}

// The lookup finds what walking the lists finds: the first field of an id,
// that field's first slot of an id; an instance of another list is looked
// up by walking.
TEST(ServiceSlotLookup, FindsTheFirstFieldAndSlotOfEachName) {
    using zorv_protocol::WorldRuntimeServiceSlotSnapshot;
    state::ClientState client = testing::empty_client();
    auto field = [](std::string id, std::vector<WorldRuntimeServiceSlotSnapshot> slots, std::int32_t x) {
        zorv_protocol::WorldRuntimeFieldSnapshot f;
        f.field_id = std::move(id);
        f.center_mm = {x, 0};
        f.service_slots = std::move(slots);
        return f;
    };
    // Two fields are called north and the first of them lists s1 twice, so a search that kept the
    // last match would return a different field or slot. The second north also has an s3 that must
    // stay out of reach.
    client.world.fields = {
        field("east", {{"s1", std::nullopt, 0, false}}, 0),
        field("north", {{"s2", std::nullopt, 0, false}, {"s1", std::nullopt, 5, false}, {"s1", std::nullopt, 0, true}},
              1000),
        field("south", {}, 2000),
        field("north", {{"s3", std::nullopt, 0, false}}, 900'000),
    };
    assets::ClientRenderAssets assets;
    assets.world_model_instances = {
        slot_instance("world/airfield_structure_a", "north", "s1"), construct_instance(
            assets::WorldSemanticCategory::AirfieldHangar, assets::WorldSemanticConfidence::High),
        slot_instance("world/tower", "north", "s2"),   slot_instance("world/tower", "north", "s3"),
        slot_instance("world/tower", "south", "s9"),   slot_instance("world/tower", "west", "s1"),
        slot_instance("world/airfield_structure_b", "north", "s1"), slot_instance("world/tower", "east", "s1"),
    };
    const auto& fields = client.world.fields;
    struct Expected {
        const zorv_protocol::WorldRuntimeFieldSnapshot* field;
        const WorldRuntimeServiceSlotSnapshot* slot;
    };
    // One row for each instance above, in the same order. The fourth asks for s3, which exists in
    // the second north alone: the first field of that name is final, so the field is found and the
    // slot is null. South is found without a slot, west not at all, and a construct has neither.
    const Expected expected[] = {
        {&fields[1], &fields[1].service_slots[1]}, {nullptr, nullptr},
        {&fields[1], &fields[1].service_slots[0]}, {&fields[1], nullptr},
        {&fields[2], nullptr},                     {nullptr, nullptr},
        {&fields[1], &fields[1].service_slots[1]}, {&fields[0], &fields[0].service_slots[0]},
    };
    ServiceSlotLookup lookup;
    // The results point into client.world.fields, and the instances are recognised as elements of
    // the list passed here. Neither may be reallocated between build and the last find, so both
    // are complete before this call.
    lookup.build(assets.world_model_instances, client, assets);
    Camera camera;
    camera.position = {1000, 0, 0};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& instance = assets.world_model_instances[i];
        const auto entry = lookup.find(instance);
        EXPECT_EQ(entry.field, expected[i].field) << i;
        EXPECT_EQ(entry.slot, expected[i].slot) << i;
        // The lookup replaces the search, not the rule, so both overloads must give the same
        // answer, also for rows whose field or slot is null.
        EXPECT_EQ(world_instance_is_visible_in_current_layout(lookup, nullptr, 1.0f, camera, instance),
                  world_instance_is_visible_in_current_layout(client, assets, nullptr, 1.0f, camera, instance))
            << i;
        // A copy is looked up by walking the lists.
        const assets::WorldModelInstance copy = instance;
        EXPECT_EQ(lookup.find(copy).slot, expected[i].slot) << i;
    }
    // Shown: north's s1 twice and s2, south's slot (it lists none), east's.
    std::vector<const assets::WorldModelInstance*> shown;
    // Towers are left out of the casters even where they are visible. The result keeps the order
    // of the instance list and points at its elements, not at copies.
    collect_structure_shadow_casters(shown, assets.world_model_instances, lookup, nullptr, 1.0f, camera);
    ASSERT_EQ(shown.size(), 3u);  // the hangars: north s1 (a and b) and the construct
    EXPECT_EQ(shown[0], &assets.world_model_instances[0]);
    EXPECT_EQ(shown[2], &assets.world_model_instances[6]);
}

// A world of 100,000 fields, the named one last with 100,000 slots: each
// instance finds its own.
TEST(ServiceSlotLookup, ManyFieldsAndSlots) {
    state::ClientState client = testing::empty_client();
    client.world.fields.resize(100'000);
    for (std::size_t i = 0; i < client.world.fields.size(); ++i)
        client.world.fields[i].field_id = "f" + std::to_string(i);
    // The reference is taken after the resize, so it stays valid: pushing slots moves the field's
    // own slot array, not the field.
    auto& named = client.world.fields.back();
    for (int k = 0; k < 100'000; ++k) named.service_slots.push_back({"s" + std::to_string(k), std::nullopt, 0, false});
    assets::ClientRenderAssets assets;
    // The slot numbers go down in steps of 3 from s99999 to s99906, so each instance needs a
    // different slot near the end of the list, where a walk from the front takes longest.
    for (int k = 0; k < 32; ++k)
        assets.world_model_instances.push_back(
            slot_instance("world/airfield_structure_a", "f99999", "s" + std::to_string(99'999 - 3 * k)));
    ServiceSlotLookup lookup;
    lookup.build(assets.world_model_instances, client, assets);
    for (int k = 0; k < 32; ++k) {
        const auto entry = lookup.find(assets.world_model_instances[static_cast<std::size_t>(k)]);
        EXPECT_EQ(entry.field, &named);
        // A slot's number equals its index in the list, so the expected address follows directly
        // from the name.
        EXPECT_EQ(entry.slot, &named.service_slots[static_cast<std::size_t>(99'999 - 3 * k)]) << k;
    }
}

}  // namespace
}  // namespace zorv_client::view3d
