/*
 * Loads a bundle's render assets into one ClientRenderAssets: the world with its placed models,
 * aircraft profiles, cockpit glyphs and a one-line summary. load_render_assets drives the rest,
 * reading the manifest, scale contract, rivers and world first, then building the asset map, scale
 * ledger and mesh cache that the mesh loaders share. Meshes are paired with a scale from the
 * ledger, which points into the contract, so the contract must be in its final place before the
 * ledger is built. Most failures end the load, while faulty overlays, glyphs and the main meshes
 * of world models are tolerated.
 */
#include "zorv_client/assets/render_assets.hpp"

#include <algorithm>

#include "zorv_client/common/log_line.hpp"
#include "zorv_core/fixed_math.hpp"

namespace zorv_client::assets {

// The alternatives of the variant share an asset_id member. The explicit return type keeps the
// lambda from copying the string; the reference lasts as long as the origin passed in.
const std::string& origin_asset_id(const WorldInstanceOrigin& origin) {
    return std::visit([](const auto& o) -> const std::string& { return o.asset_id; }, origin);
}

// The ledger borrows pointers into the contract, which must outlive it and keep its entries in
// place. For a repeated asset id the last entry wins, and without a contract the ledger is empty,
// so each lookup fails.
MeshLedger build_mesh_ledger(const zorv_assets::WorldScaleContractDefinition* contract) {
    MeshLedger ledger;
    if (contract)
        for (const auto& entry : contract->mesh_entries) ledger.insert_or_assign(entry.asset_id, &entry);
    return ledger;
}

// Finds the scale entry of an asset; label only words the error. The pointer returned belongs to
// the contract behind the ledger.
std::expected<const zorv_assets::WorldScaleMeshEntry*, AssetLoadError> scale_ledger_entry(const MeshLedger& ledger,
                                                                                         std::string_view asset_id,
                                                                                         std::string_view label) {
    std::string_view id = asset_id;
    // Ledger lookups leave out the leading "assets/": "assets/world/x" is looked up as "world/x".
    if (id.size() > 6 && id.starts_with("assets/")) id.remove_prefix(7);
    auto it = ledger.find(id);
    if (it == ledger.end())
        return std::unexpected(AssetLoadError(AssetLoadError::ParseFile{
            std::string(world_scale_contract_path),
            "missing scale ledger entry for " + std::string(label) + " " + std::string(id)}));
    return it->second;
}

namespace {

// Thousandths to a factor: 2500 gives 2.5. Zero is raised to 1, giving 0.001, so a model is never
// scaled to nothing.
float ledger_scale(const zorv_assets::WorldScaleMeshEntry& entry) {
    return static_cast<float>(std::max<std::uint32_t>(entry.resolved_scale_milli, 1)) / 1000.0f;
}

}  // namespace

// Both the mesh and its scale entry are required here, unlike in load_model, where a mesh that
// cannot be loaded is passed over.
std::expected<LoadedMesh, AssetLoadError> load_profile_mesh(const zorv_assets::AssetBundleLocator& locator,
                                                            const AssetMap& assets, MeshCache& cache,
                                                            const MeshLedger& ledger, std::string_view asset_id) {
    auto mesh = load_mesh_by_asset_id(locator, assets, cache, asset_id);
    if (!mesh) return std::unexpected(mesh.error());
    auto entry = scale_ledger_entry(ledger, asset_id, "aircraft asset");
    if (!entry) return std::unexpected(entry.error());
    return LoadedMesh{std::move(*mesh), ledger_scale(**entry)};
}

// A shadow is optional only in the sense that it may be undeclared, which gives an empty result.
// Once "<asset_id>_shadow" is in the asset map, it must load and have its own scale entry.
std::expected<std::optional<LoadedMesh>, AssetLoadError> load_optional_world_shadow_mesh(
    const zorv_assets::AssetBundleLocator& locator, const AssetMap& assets, MeshCache& cache, const MeshLedger& ledger,
    std::string_view asset_id) {
    std::string shadow_id = std::string(asset_id) + "_shadow";
    if (!assets.contains(asset_key(shadow_id))) return std::optional<LoadedMesh>{};
    auto shadow = load_profile_mesh(locator, assets, cache, ledger, shadow_id);
    if (!shadow) return std::unexpected(shadow.error());
    return std::optional<LoadedMesh>(std::move(*shadow));
}

namespace {

// Pi / 180, so 90 degrees becomes about 1.5708.
constexpr float radians_per_degree = 0.017453292f;

using zorv_core::wrap_add;

// A category given in the data decides alone: an unknown word gives Other and is not retried by
// asset id. Without one, the category is derived from the known asset ids below.
WorldSemanticCategory child_category(const zorv_assets::WorldConstructChildDefinition& child,
                                     const std::optional<std::string>& construct_kind) {
    if (child.semantic_category) {
        const std::string& c = *child.semantic_category;
        if (c == "airfield_hangar") return WorldSemanticCategory::AirfieldHangar;
        if (c == "vegetation_cluster") return WorldSemanticCategory::VegetationCluster;
        if (c == "field_edge_vegetation") return WorldSemanticCategory::FieldEdgeVegetation;
        if (c == "unverified_structure_candidate") return WorldSemanticCategory::UnverifiedStructureCandidate;
        return WorldSemanticCategory::Other;
    }
    const std::string& id = child.asset_id;
    // The same tree line model serves two purposes, so the kind of its construct decides; a
    // construct without a kind counts as field edge vegetation.
    if (id == "world/tree_line_near_main")
        return construct_kind == std::optional<std::string>("active_trees") ? WorldSemanticCategory::VegetationCluster
                                                                            : WorldSemanticCategory::FieldEdgeVegetation;
    if (id == "world/airfield_structure_a" || id == "world/airfield_structure_b" || id == "world/airfield_structure_c")
        return WorldSemanticCategory::AirfieldHangar;
    if (id == "world/taxi_strip_turn_main" || id == "world/taxi_strip_straight_main")
        return WorldSemanticCategory::UnverifiedStructureCandidate;
    return WorldSemanticCategory::Other;
}

// The match is exact and case-sensitive. An absent value and an unknown word both give Unknown.
WorldSemanticConfidence child_confidence(const std::optional<std::string>& text) {
    if (text == std::optional<std::string>("high")) return WorldSemanticConfidence::High;
    if (text == std::optional<std::string>("medium")) return WorldSemanticConfidence::Medium;
    if (text == std::optional<std::string>("low")) return WorldSemanticConfidence::Low;
    return WorldSemanticConfidence::Unknown;
}

// The mesh and shadow of one placed model; none when its mesh cannot be
// loaded.
std::expected<std::optional<std::pair<LoadedMesh, std::optional<LoadedMesh>>>, AssetLoadError> load_model(
    const zorv_assets::AssetBundleLocator& locator, const AssetMap& assets, MeshCache& cache, const MeshLedger& ledger,
    const std::string& asset_id) {
    auto mesh = load_mesh_by_asset_id(locator, assets, cache, asset_id);
    // The load error is dropped and the caller skips this model. From here on failures are real
    // errors: a mesh that loads but lacks a scale entry, or has a broken shadow, ends the whole
    // load.
    if (!mesh) return std::optional<std::pair<LoadedMesh, std::optional<LoadedMesh>>>{};
    auto entry = scale_ledger_entry(ledger, asset_id, "world asset");
    if (!entry) return std::unexpected(entry.error());
    auto shadow = load_optional_world_shadow_mesh(locator, assets, cache, ledger, asset_id);
    if (!shadow) return std::unexpected(shadow.error());
    return std::optional(std::pair{LoadedMesh{std::move(*mesh), ledger_scale(**entry)}, std::move(*shadow)});
}

}  // namespace

// Places the field service slots first and the construct children after them, each in definition
// order. Repeated assets are parsed once through the cache, but each instance owns its own mesh.
std::expected<std::vector<WorldModelInstance>, AssetLoadError> place_world_models(
    const zorv_assets::CanonicalWorldDefinition& definition, const zorv_assets::AssetBundleLocator& locator,
    const AssetMap& assets, MeshCache& cache, const MeshLedger& ledger) {
    std::vector<WorldModelInstance> instances;
    for (const auto& field : definition.fields) {
        for (const auto& slot : field.service_slots) {
            // A slot without an asset has nothing to draw.
            if (!slot.asset_id) continue;
            auto model = load_model(locator, assets, cache, ledger, *slot.asset_id);
            if (!model) return std::unexpected(model.error());
            if (!*model) continue;
            // The slot offset is added to the field centre in x and y, while z is the slot offset
            // alone: centre 1000 and offset 250 give 1250. The values stay in the definition's
            // units; only the yaw is converted.
            WorldModelInstance instance{std::move((*model)->first), std::move((*model)->second),
                                        FieldServiceSlotOrigin{field.field_id, slot.slot_id, *slot.asset_id},
                                        {static_cast<float>(wrap_add(field.center_mm[0], slot.offset_mm[0])),
                                         static_cast<float>(wrap_add(field.center_mm[1], slot.offset_mm[1])),
                                         static_cast<float>(slot.offset_mm[2])},
                                        static_cast<float>(slot.yaw_degrees) * radians_per_degree};
            instances.push_back(std::move(instance));
        }
    }
    for (const auto& construct : definition.constructs) {
        for (const auto& child : construct.children) {
            auto model = load_model(locator, assets, cache, ledger, child.asset_id);
            if (!model) return std::unexpected(model.error());
            if (!*model) continue;
            // Copies the ids and kind and settles confidence and category now, so later users of
            // the instance need not look up the definition.
            ConstructChildOrigin origin{construct.construct_id, construct.kind, child.asset_id,
                                        child_confidence(child.semantic_confidence),
                                        child_category(child, construct.kind)};
            // Here all three axes add anchor and offset, and the yaws add too: 90 and 45 degrees
            // give 135, about 2.356 radians. The construct's yaw turns the model but does not
            // rotate its offset.
            WorldModelInstance instance{
                std::move((*model)->first), std::move((*model)->second), std::move(origin),
                {static_cast<float>(wrap_add(construct.anchor_mm[0], child.offset_mm[0])),
                 static_cast<float>(wrap_add(construct.anchor_mm[1], child.offset_mm[1])),
                 static_cast<float>(wrap_add(construct.anchor_mm[2], child.offset_mm[2]))},
                static_cast<float>(wrap_add(construct.yaw_degrees, child.yaw_degrees)) * radians_per_degree};
            instances.push_back(std::move(instance));
        }
    }
    return instances;
}

// Falls back from the requested id to "aircraft/type_a", then to the first profile held, so the
// result is null only when there are no profiles. The pointer refers into this object and the
// caller must not keep it longer.
const LoadedAircraftProfile* ClientRenderAssets::aircraft_profile(std::string_view id) const {
    if (auto it = aircraft_profiles.find(id); it != aircraft_profiles.end()) return &it->second;
    if (auto it = aircraft_profiles.find(std::string_view("aircraft/type_a")); it != aircraft_profiles.end())
        return &it->second;
    return aircraft_profiles.empty() ? nullptr : &aircraft_profiles.begin()->second;
}

// Null when the bundle has no scale contract; otherwise the answer comes from the contract's
// definition.
const zorv_assets::WorldFieldLayoutDefinition* ClientRenderAssets::world_layout_for_field(std::string_view field_id) const {
    if (!world_scale_contract) return nullptr;
    return zorv_assets::find_field_layout(world_scale_contract->definition, field_id);
}

// Returns a complete set or the first fatal error, never a partly filled result. Glyph problems
// are reported to diagnostics when given, otherwise to stderr, and do not fail the load.
std::expected<ClientRenderAssets, AssetLoadError> load_render_assets(const zorv_assets::AssetBundleLocator& locator,
                                                                     std::string* diagnostics) {
    using E = AssetLoadError;
    auto manifest = zorv_assets::load_manifest(locator);
    if (!manifest) return std::unexpected(E(E::Manifest{std::move(manifest.error())}));
    auto contract = zorv_assets::load_world_scale_contract(locator);
    if (!contract) return std::unexpected(E(E::World{std::move(contract.error())}));
    auto rivers = load_river_network(locator, *manifest);
    if (!rivers) return std::unexpected(rivers.error());
    auto world = zorv_assets::load_canonical_world(locator);
    if (!world) return std::unexpected(E(E::World{std::move(world.error())}));

    ClientRenderAssets out;
    // A bundle may have no world; its rivers are then dropped, even though they were read. The
    // flattening plans are filled in first, while contract still holds the definition they are
    // given.
    if (*world) {
        (*world)->populate_field_flattening_plans(*contract ? &(*contract)->definition : nullptr);
        out.world = LoadedWorldScene{std::move(**world), std::move(*rivers)};
    }
    // Scales come from the contract, so it may be absent only when there is neither a world nor an
    // aircraft.
    if (!*contract && (out.world || !manifest->profiles.aircraft.empty()))
        return std::unexpected(E(E::ParseFile{
            std::string(world_scale_contract_path),
            "bundle contains canonical world or aircraft meshes but no world scale contract asset"}));
    // Must come before build_mesh_ledger, whose pointers refer to the contract held in out.
    out.world_scale_contract = std::move(*contract);

    AssetMap assets = build_asset_map(*manifest);
    MeshLedger ledger = build_mesh_ledger(out.world_scale_contract ? &out.world_scale_contract->definition : nullptr);
    // Lives for this call only. World models, aircraft and the bomb share it, so an asset used by
    // several of them is read once.
    MeshCache cache;

    if (out.world) {
        auto instances = place_world_models(out.world->world.definition, locator, assets, cache, ledger);
        if (!instances) return std::unexpected(instances.error());
        out.world_model_instances = std::move(*instances);
    }

    std::size_t overlays = 0;
    for (const auto& profile : manifest->profiles.aircraft) {
        const auto& b = profile.bindings;
        LoadedAircraftProfile loaded;
        // The ids are kept beside the meshes because the scale validation further down needs them
        // as pairs.
        loaded.near_asset_id = b.mesh_near;
        loaded.mid_asset_id = b.mesh_mid;
        loaded.shadow_asset_id = b.mesh_shadow;
        // All three meshes are required: one that is missing or has no scale entry fails the whole
        // load, not just this profile.
        for (auto [target, id] : {std::pair{&loaded.near, &b.mesh_near}, std::pair{&loaded.mid, &b.mesh_mid},
                                  std::pair{&loaded.shadow, &b.mesh_shadow}}) {
            auto mesh = load_profile_mesh(locator, assets, cache, ledger, *id);
            if (!mesh) return std::unexpected(mesh.error());
            *target = std::move(*mesh);
        }
        loaded.forward_overlay_asset_id = b.view_overlay_forward;
        // The hash stays at its default when the asset or its bitmap file is not in the manifest.
        // It is taken from the declared bitmap, even when a sibling PNG supplies the picture.
        if (auto entry = assets.find(asset_key(b.view_overlay_forward)); entry != assets.end())
            if (const auto* bitmap = zorv_assets::find_file_with_role(entry->second, "bitmap"))
                loaded.forward_overlay_sha256 = bitmap->sha256;
        for (auto [target, id] : {std::pair{&loaded.overlay_forward, &b.view_overlay_forward},
                                  std::pair{&loaded.overlay_left, &b.view_overlay_left},
                                  std::pair{&loaded.overlay_right, &b.view_overlay_right},
                                  std::pair{&loaded.overlay_rear_down, &b.view_overlay_rear_down}}) {
            // A failed overlay leaves its slot empty and its error is dropped; it shows up only as
            // a lower overlay count in the summary.
            if (auto overlay = load_profile_overlay(locator, assets, *id)) *target = std::move(*overlay);
        }
        // A repeated aircraft id replaces the earlier profile.
        out.aircraft_profiles.insert_or_assign(profile.aircraft_id, std::move(loaded));
    }
    // Counted from the finished map, not during loading, so the overlays of a replaced profile are
    // left out. Two profiles with four and two overlays give 6.
    for (const auto& [id, profile] : out.aircraft_profiles)
        overlays += profile.overlay_forward.has_value() + profile.overlay_left.has_value() +
                    profile.overlay_right.has_value() + profile.overlay_rear_down.has_value();

    // A bundle without the bomb is accepted, but a declared one must load and have a scale.
    if (assets.contains(asset_key("aircraft/ordnance/bomb_body"))) {
        auto bomb = load_profile_mesh(locator, assets, cache, ledger, "aircraft/ordnance/bomb_body");
        if (!bomb) return std::unexpected(bomb.error());
        out.bomb_mesh = std::move(*bomb);
    }

    // Adds a newline only for the caller's string, where successive lines would otherwise run
    // together.
    auto report_line = [&](const std::string& line) {
        if (diagnostics) *diagnostics += line + "\n";
        else write_log_line_to_stderr(line);
    };
    auto glyphs = load_cockpit_glyph_assets(locator);
    if (glyphs) {
        // Glyphs that break the takeover contract are reported as degraded but still kept; the
        // glyph set stays empty only when loading itself fails.
        if (auto detail = cockpit_kill_takeover_contract_error(*glyphs))
            report_line(LogLine()
                            .add("cockpit_glyph_contract", "degraded")
                            .add("bundle", manifest->bundle_id)
                            .add("detail", *detail)
                            .add("fallback", "central_mfd_status")
                            .add("action", "restore_glyph_manifest_registration")
                            .text());
        out.cockpit_glyphs = std::move(*glyphs);
    } else {
        report_line(LogLine()
                        .add("cockpit_glyph_contract", "unavailable")
                        .add("bundle", manifest->bundle_id)
                        .add("detail", glyphs.error().message())
                        .add("fallback", "vector_cockpit_only")
                        .text());
    }

    // Stands in the summary unless both a world and a contract are present to be checked.
    std::string scale_summary(no_scale_summary);
    if (out.world && out.world_scale_contract) {
        // The pairs point at meshes inside out.aircraft_profiles, so that map must not change
        // until validation has finished.
        std::vector<AircraftMeshPair> pairs;
        for (const auto& [id, profile] : out.aircraft_profiles) {
            pairs.emplace_back(profile.near_asset_id, &profile.near);
            pairs.emplace_back(profile.mid_asset_id, &profile.mid);
            pairs.emplace_back(profile.shadow_asset_id, &profile.shadow);
        }
        auto report = validate_world_scale_contract(out.world->world, *out.world_scale_contract,
                                                    out.world_model_instances, pairs);
        // A failed validation rejects the whole bundle, although its assets have loaded by now.
        if (!report) return std::unexpected(report.error());
        scale_summary = report->summary_line();
    }

    // Written as polylines:points, so two rivers of 10 and 5 points give "2:15"; "none" means no
    // world or no river network.
    std::string rivers_part = "none";
    if (out.world && out.world->river_network) {
        std::size_t points = 0;
        for (const auto& p : out.world->river_network->polylines) points += p.points.size();
        rivers_part = std::to_string(out.world->river_network->polylines.size()) + ":" + std::to_string(points);
    }
    out.bundle_id = manifest->bundle_id;
    // Built last, when the counts are final. Absent parts still get a field, such as world=none or
    // placed=0, so the line keeps the same layout for each bundle.
    out.render_summary = "bundle " + manifest->bundle_id +
                         " world=" + (out.world ? out.world->world.definition.world_id : std::string("none")) +
                         " placed=" + std::to_string(out.world_model_instances.size()) +
                         " mesh=" + (out.aircraft_profiles.empty() ? "no" : "yes") +
                         " overlays=" + std::to_string(overlays) +
                         " cockpit_glyphs=" + (out.cockpit_glyphs ? "yes" : "no") + " rivers=" + rivers_part + " " +
                         scale_summary;
    return out;
}

}  // namespace zorv_client::assets
