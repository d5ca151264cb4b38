// World model placement and the parts of the render asset load that the
// development bundle does not exercise.
#include <gtest/gtest.h>

#include "tests/zorv_assets/bundle_builder.hpp"
#include "zorv_client/assets/render_assets.hpp"

namespace {

using namespace zorv_client::assets;
using zorv_assets_test::BundleBuilder;
using zorv_assets_test::TempDir;

// Builds a small bundle on disk and feeds hand-made world definitions to place_world_models, then
// checks position, yaw, scale, shadow and origin of the instances that come back. SetUp writes the
// meshes and manifest, reads the manifest into the asset map and fills the scale contract; place()
// then joins these with a definition. The two suites after the fixture tests do without it: one
// fills a ClientRenderAssets in memory to check its lookups, the other writes its own bundle to
// check a load error.
class WorldModels : public ::testing::Test {
protected:
    // The folder is declared before the builder that is constructed from it, since members are
    // initialised in declaration order and destroyed in reverse.
    TempDir dir;
    BundleBuilder bundle{dir};
    zorv_assets::WorldScaleContractDefinition contract;
    AssetMap assets;
    MeshCache cache;

    void SetUp() override {
        // All four models get a mesh and a manifest entry, but world/unledgered is left out of the
        // contract loop below so that a test can provoke the ledger error.
        for (const char* id : {"world/hangar", "world/hangar_shadow", "world/tree_line_near_main", "world/unledgered"}) {
            std::string path = std::string(id) + ".obj";
            bundle.file(path, "v 0 0 0\nv 2 0 0\nv 0 1 0\nf 1 2 3\n");
            bundle.asset({id, {{"mesh_obj", path, "obj", {}}}});
        }
        // The files have to be written before load_manifest reads them back through the locator.
        bundle.write();
        assets = build_asset_map(*zorv_assets::load_manifest(bundle.locator()));
        for (const char* id : {"world/hangar", "world/hangar_shadow", "world/tree_line_near_main"}) {
            zorv_assets::WorldScaleMeshEntry e;
            e.asset_id = id;
            // The scale is in thousandths, so 2000 arrives as a mesh scale of 2.0.
            e.resolved_scale_milli = 2000;
            contract.mesh_entries.push_back(e);
        }
    }
    std::expected<std::vector<WorldModelInstance>, AssetLoadError> place(const zorv_assets::CanonicalWorldDefinition& def) {
        // The ledger is built anew on each call, so a test may change the contract before it
        // places anything.
        return place_world_models(def, bundle.locator(), assets, cache, build_mesh_ledger(&contract));
    }
};

TEST_F(WorldModels, SlotsThenChildrenWithPositionsYawAndShadows) {
    zorv_assets::CanonicalWorldDefinition def;
    zorv_assets::WorldFieldDefinition field{"f", "F", {}, {1000, 2000}, {}, {}, {}, {}, {}};
    // The first slot names no model and places nothing. The second names its model with a leading
    // "assets/", which still finds world/hangar, while the origin keeps the name as written.
    field.service_slots = {{"empty", {}, {}, {}, {}, {}, {}, {}, {0, 0, 0}, 0, {}},
                           {"s", {}, {}, {}, {}, {}, {}, "assets/world/hangar", {10, 20, 30}, 90, {}}};
    def.fields = {field};
    def.constructs = {{"c", {0, 0, 500}, 350, {}, {},
                       {{"gone", "world/not_in_manifest", {0, 0, 0}, 0, 1000, {}, {}},
                        {"trees", "world/tree_line_near_main", {1, 2, 3}, 20, 1000, {}, "HIGH"}}},
                      {"d", {0, 0, 0}, 0, "active_trees", {},
                       {{"trees", "world/tree_line_near_main", {0, 0, 0}, 0, 1000, {}, "high"},
                        {"labelled", "world/hangar", {0, 0, 0}, 0, 1000, "airfield_hangar", "medium"}}}};
    auto placed = place(def);
    ASSERT_TRUE(placed.has_value()) << placed.error().message();
    // Two slots and four children give four instances: the empty slot and the child whose model is
    // not in the manifest are skipped without an error.
    ASSERT_EQ(placed->size(), 4u);
    const auto& slot = (*placed)[0];
    // The slot offset is added to the field centre: 1000 + 10, 2000 + 20 and 0 + 30.
    EXPECT_EQ(slot.position_mm, (std::array<float, 3>{1010, 2020, 30}));
    EXPECT_FLOAT_EQ(slot.yaw_rad, 90.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(slot.mesh.scale, 2.0f);
    ASSERT_TRUE(slot.shadow.has_value()) << "world/hangar_shadow is declared";
    EXPECT_EQ(std::get<FieldServiceSlotOrigin>(slot.origin), (FieldServiceSlotOrigin{"f", "s", "assets/world/hangar"}));

    const auto& trees = (*placed)[1];
    // The child offset is added to the construct position without being turned by the construct's
    // yaw of 350 degrees, so x and y stay 1 and 2 and z is 500 + 3.
    EXPECT_EQ(trees.position_mm, (std::array<float, 3>{1, 2, 503}));
    // Yaws add up as 350 + 20 and are not wrapped back below 360 before the conversion to radians.
    EXPECT_FLOAT_EQ(trees.yaw_rad, 370.0f * 0.017453292f);
    EXPECT_FALSE(trees.shadow.has_value());
    const auto& o1 = std::get<ConstructChildOrigin>(trees.origin);
    EXPECT_EQ(o1.semantic_category, WorldSemanticCategory::FieldEdgeVegetation);
    // Confidence words are case-sensitive: "HIGH" gives Unknown here, while "high" on the next
    // child gives High.
    EXPECT_EQ(o1.semantic_confidence, WorldSemanticConfidence::Unknown);
    const auto& o2 = std::get<ConstructChildOrigin>((*placed)[2].origin);
    EXPECT_EQ(o2.semantic_category, WorldSemanticCategory::VegetationCluster);
    EXPECT_EQ(o2.semantic_confidence, WorldSemanticConfidence::High);
    const auto& o3 = std::get<ConstructChildOrigin>((*placed)[3].origin);
    // The child's own label wins over the "active_trees" of its construct, which decides the
    // category of the unlabelled child before it.
    EXPECT_EQ(o3.semantic_category, WorldSemanticCategory::AirfieldHangar);
    EXPECT_EQ(o3.semantic_confidence, WorldSemanticConfidence::Medium);
}

TEST_F(WorldModels, AModelWithoutLedgerEntryFailsTheLoad) {
    zorv_assets::CanonicalWorldDefinition def;
    def.constructs = {{"c", {0, 0, 0}, 0, {}, {}, {{"x", "world/unledgered", {0, 0, 0}, 0, 1000, {}, {}}}}};
    auto placed = place(def);
    // Unlike a model absent from the manifest, which is skipped, a model that is present but has
    // no scale entry fails the whole placement.
    ASSERT_FALSE(placed.has_value());
    EXPECT_EQ(placed.error().message(),
              "failed to parse asset file <world-scale-contract>: missing scale ledger entry for world asset world/unledgered");
}

TEST(RenderAssetLookups, ProfilesFallBackAndLayoutsFollowTheContract) {
    ClientRenderAssets assets;
    EXPECT_EQ(assets.aircraft_profile("x"), nullptr);
    // The ids are inserted out of order, so the fallback for an unknown id has to follow the
    // sorted order, not the order of insertion. Adding type_a later moves the fallback to it.
    assets.aircraft_profiles["aircraft/type_c"].near_asset_id = "c";
    assets.aircraft_profiles["aircraft/type_b"].near_asset_id = "b";
    EXPECT_EQ(assets.aircraft_profile("x")->near_asset_id, "b") << "the smallest id";
    assets.aircraft_profiles["aircraft/type_a"].near_asset_id = "a";
    EXPECT_EQ(assets.aircraft_profile("x")->near_asset_id, "a");
    EXPECT_EQ(assets.aircraft_profile("aircraft/type_c")->near_asset_id, "c");

    EXPECT_EQ(assets.world_layout_for_field("f"), nullptr);
    assets.world_scale_contract = zorv_assets::WorldScaleContract{};
    auto& def = assets.world_scale_contract->definition;
    def.layout_families = {{"l1", {1, 1}, {}, {}, {}, {}}, {"l2", {2, 2}, {}, {}, {}, {}}};
    // Both assignments match north_7: "a" by the prefix north_ and "b" by the exact id. The exact
    // id wins although the prefix is listed first; north_8 has the prefix alone.
    def.field_layout_assignments = {{"a", "l1", {}, {"north_"}, {}}, {"b", "l2", {"north_7"}, {}, {}}};
    EXPECT_EQ(assets.world_layout_for_field("north_7")->layout_id, "l2");
    EXPECT_EQ(assets.world_layout_for_field("north_8")->layout_id, "l1");
}

TEST(RenderAssetLoad, ABrokenRiverDocumentFailsEvenWithoutAWorld) {
    TempDir dir;
    BundleBuilder bundle(dir);
    // Version 2 with an empty polyline list leaves the version as the reason for the failure. The
    // bundle declares no world, so the document must be parsed regardless.
    bundle.file("rivers.json", R"({"version":2,"polylines":[]})");
    bundle.asset({"rivers", {{"river_network", "rivers.json", "json", {}}}}).write();
    auto loaded = load_render_assets(bundle.locator());
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().message(), "failed to parse asset file " + bundle.root().string() +
                                            "/rivers.json: unsupported river network version 2");
}

}  // namespace
