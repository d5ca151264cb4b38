// Everything the client draws from the asset bundle, built once at start-up.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_assets/world_scale_contract.hpp"
#include "zorv_client/assets/cockpit_glyphs.hpp"
#include "zorv_client/assets/images.hpp"
#include "zorv_client/assets/mesh.hpp"
#include "zorv_client/assets/river_network.hpp"

namespace zorv_client::assets {

struct LoadedMesh {
    ColoredWireMesh mesh;
    float scale = 0.001f;  // mesh units to world millimetres
    friend bool operator==(const LoadedMesh&, const LoadedMesh&) = default;
};

struct LoadedAircraftProfile {
    std::string near_asset_id;
    std::string mid_asset_id;
    std::string shadow_asset_id;
    LoadedMesh near;
    LoadedMesh mid;
    LoadedMesh shadow;
    std::string forward_overlay_asset_id;
    std::optional<std::string> forward_overlay_sha256;
    std::optional<CockpitOverlay> overlay_forward;
    std::optional<CockpitOverlay> overlay_left;
    std::optional<CockpitOverlay> overlay_right;
    std::optional<CockpitOverlay> overlay_rear_down;
};

struct LoadedWorldScene {
    zorv_assets::CanonicalWorld world;
    std::optional<LoadedRiverNetwork> river_network;
};

enum class WorldSemanticCategory : std::uint8_t {
    AirfieldHangar,
    VegetationCluster,
    FieldEdgeVegetation,
    UnverifiedStructureCandidate,
    Other,
};
enum class WorldSemanticConfidence : std::uint8_t { High, Medium, Low, Unknown };

struct FieldServiceSlotOrigin {
    std::string field_id;
    std::string slot_id;
    std::string asset_id;
    friend bool operator==(const FieldServiceSlotOrigin&, const FieldServiceSlotOrigin&) = default;
};
struct ConstructChildOrigin {
    std::string construct_id;
    std::optional<std::string> construct_kind;
    std::string asset_id;
    WorldSemanticConfidence semantic_confidence = WorldSemanticConfidence::Unknown;
    WorldSemanticCategory semantic_category = WorldSemanticCategory::Other;
    friend bool operator==(const ConstructChildOrigin&, const ConstructChildOrigin&) = default;
};
using WorldInstanceOrigin = std::variant<FieldServiceSlotOrigin, ConstructChildOrigin>;
const std::string& origin_asset_id(const WorldInstanceOrigin& origin);

struct WorldModelInstance {
    LoadedMesh mesh;
    std::optional<LoadedMesh> shadow;
    WorldInstanceOrigin origin;
    std::array<float, 3> position_mm{};
    float yaw_rad = 0.0f;
};

struct ClientRenderAssets {
    std::string bundle_id;
    std::optional<LoadedWorldScene> world;
    std::optional<zorv_assets::WorldScaleContract> world_scale_contract;
    std::vector<WorldModelInstance> world_model_instances;
    std::map<std::string, LoadedAircraftProfile, std::less<>> aircraft_profiles;
    std::optional<LoadedMesh> bomb_mesh;
    std::optional<CockpitGlyphAssets> cockpit_glyphs;
    std::string render_summary;

    // The profile of that id, else "aircraft/type_a", else the smallest id.
    const LoadedAircraftProfile* aircraft_profile(std::string_view id) const;
    const zorv_assets::WorldFieldLayoutDefinition* world_layout_for_field(std::string_view field_id) const;
};

using MeshLedger = std::map<std::string, const zorv_assets::WorldScaleMeshEntry*, std::less<>>;
MeshLedger build_mesh_ledger(const zorv_assets::WorldScaleContractDefinition* contract);

// The ledger entry of a mesh asset (a leading "assets/" dropped), or
// "missing scale ledger entry for {label} {id}".
std::expected<const zorv_assets::WorldScaleMeshEntry*, AssetLoadError> scale_ledger_entry(const MeshLedger& ledger,
                                                                                         std::string_view asset_id,
                                                                                         std::string_view label);

std::expected<LoadedMesh, AssetLoadError> load_profile_mesh(const zorv_assets::AssetBundleLocator& locator,
                                                            const AssetMap& assets, MeshCache& cache,
                                                            const MeshLedger& ledger, std::string_view asset_id);

std::expected<std::optional<LoadedMesh>, AssetLoadError> load_optional_world_shadow_mesh(
    const zorv_assets::AssetBundleLocator& locator, const AssetMap& assets, MeshCache& cache, const MeshLedger& ledger,
    std::string_view asset_id);

// The placed world models: every airfield service slot with a mesh, then
// every construct child.
std::expected<std::vector<WorldModelInstance>, AssetLoadError> place_world_models(
    const zorv_assets::CanonicalWorldDefinition& definition, const zorv_assets::AssetBundleLocator& locator,
    const AssetMap& assets, MeshCache& cache, const MeshLedger& ledger);

struct WorldScaleValidationEntry {
    std::string label;
    std::optional<float> ratio;
    bool within_tolerance = false;
};

struct WorldScaleReport {
    std::string unit_family_summary;
    std::string layout_summary;
    std::vector<WorldScaleValidationEntry> entries;
    std::optional<float> worst_ratio;
    std::pair<std::int32_t, std::int32_t> terrain_size_mm;
    std::uint64_t failed_count = 0;
    float max_instance_longest_mm = 0.0f;

    // "bounds=...km mesh_max=...m scale=... layout=... rules=..."
    std::string summary_line() const;
};

inline constexpr std::string_view no_scale_summary = "bounds=n/a scale=n/a layout=n/a rules=n/a";

using AircraftMeshPair = std::pair<std::string, const LoadedMesh*>;

// The contract's layouts by layout id (a later duplicate replaces an
// earlier one).
using ScaleLayoutTable = std::map<std::string, const zorv_assets::WorldFieldLayoutDefinition*, std::less<>>;
ScaleLayoutTable build_scale_layout_table(const zorv_assets::WorldScaleContractDefinition& contract);

// The extents and longest sizes of the ledger entries of one composition
// group, summed in 32 bits with wrapping.
struct CompositionGroupSums {
    std::int32_t x = 0, y = 0, z = 0, longest = 0;
    friend bool operator==(const CompositionGroupSums&, const CompositionGroupSums&) = default;
};
using CompositionGroupTable = std::map<std::string, CompositionGroupSums, std::less<>>;
CompositionGroupTable build_composition_group_sums(const zorv_assets::WorldScaleContractDefinition& contract);

// A selector's size in millimetres along the axis ("x", "y", "z", "scalar"
// or "longest"): "asset:<id>" from the ledger, "composition_group:<name>"
// from the group sums, "layout:<id>:<measure>" from the layout table (the
// axis ignored). None when anything it names is missing.
std::optional<float> resolve_selector_value_mm(std::string_view selector, std::string_view axis, const MeshLedger& ledger,
                                               const ScaleLayoutTable& layouts, const CompositionGroupTable& groups);

std::expected<WorldScaleReport, AssetLoadError> validate_world_scale_contract(
    const zorv_assets::CanonicalWorld& world, const zorv_assets::WorldScaleContract& contract,
    const std::vector<WorldModelInstance>& instances, const std::vector<AircraftMeshPair>& aircraft_meshes);

// Builds everything; writes at most one "cockpit_glyph_contract=" line to
// standard error (to `diagnostics` when given, for tests).
std::expected<ClientRenderAssets, AssetLoadError> load_render_assets(const zorv_assets::AssetBundleLocator& locator,
                                                                     std::string* diagnostics = nullptr);

}  // namespace zorv_client::assets
