// The world scale contract checked against the loaded meshes, models and
// layouts: missing ledger entries, airfields without a layout and rules
// whose selectors resolve to nothing fail the load; measured deviations are
// only reported.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "zorv_client/assets/render_assets.hpp"
#include "zorv_core/fixed_math.hpp"

namespace zorv_client::assets {

namespace {

using zorv_assets::WorldFieldLayoutDefinition;
using zorv_assets::WorldScaleMeshEntry;

using zorv_core::wrap_add;
using zorv_core::wrap_mul;

// Content problems in an already loaded contract use the ParseFile kind, tied to the contract's
// path.
AssetLoadError contract_error(std::string message) {
    return AssetLoadError(AssetLoadError::ParseFile{std::string(world_scale_contract_path), std::move(message)});
}

}  // namespace

ScaleLayoutTable build_scale_layout_table(const zorv_assets::WorldScaleContractDefinition& contract) {
    ScaleLayoutTable layouts;
    // The table holds pointers into contract.layout_families, so the contract must outlive it and
    // that vector must not change meanwhile.
    for (const auto& layout : contract.layout_families) layouts.insert_or_assign(layout.layout_id, &layout);
    return layouts;
}

CompositionGroupTable build_composition_group_sums(const zorv_assets::WorldScaleContractDefinition& contract) {
    CompositionGroupTable groups;
    for (const auto& entry : contract.mesh_entries) {
        if (!entry.composition_group) continue;
        // A new group starts at zero. Two entries with longest sizes 12000 and 8000 give their
        // group 20000.
        CompositionGroupSums& sums = groups[*entry.composition_group];
        sums.x = wrap_add(sums.x, entry.resolved_extents_mm[0]);
        sums.y = wrap_add(sums.y, entry.resolved_extents_mm[1]);
        sums.z = wrap_add(sums.z, entry.resolved_extents_mm[2]);
        sums.longest = wrap_add(sums.longest, entry.resolved_longest_mm);
    }
    return groups;
}

std::optional<float> resolve_selector_value_mm(std::string_view selector, std::string_view axis, const MeshLedger& ledger,
                                               const ScaleLayoutTable& layouts, const CompositionGroupTable& groups) {
    if (selector.size() < 6) return std::nullopt;
    // An unknown axis name yields none, which the validator turns into a load error, not a failed
    // entry.
    auto by_axis = [&](std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t longest) -> std::optional<float> {
        if (axis == "x") return static_cast<float>(x);
        if (axis == "y") return static_cast<float>(y);
        if (axis == "z") return static_cast<float>(z);
        if (axis == "scalar" || axis == "longest") return static_cast<float>(longest);
        return std::nullopt;
    };
    if (selector.starts_with("asset:")) {
        // 6 is the length of "asset:", as 18 and 7 are of the other prefixes; a renamed prefix
        // needs its offset changed too.
        auto it = ledger.find(selector.substr(6));
        if (it == ledger.end()) return std::nullopt;
        const auto& e = *it->second;
        return by_axis(e.resolved_extents_mm[0], e.resolved_extents_mm[1], e.resolved_extents_mm[2], e.resolved_longest_mm);
    }
    if (selector.starts_with("composition_group:")) {
        auto it = groups.find(selector.substr(18));
        if (it == groups.end()) return std::nullopt;
        return by_axis(it->second.x, it->second.y, it->second.z, it->second.longest);
    }
    if (selector.starts_with("layout:")) {
        std::string_view rest = selector.substr(7);
        // The first colon ends the layout id: "layout:main:runway_width" gives the id "main" and
        // the measure "runway_width". An id that contains a colon cannot be selected.
        std::size_t colon = rest.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        auto it = layouts.find(rest.substr(0, colon));
        if (it == layouts.end()) return std::nullopt;
        const WorldFieldLayoutDefinition& layout = *it->second;
        std::string_view measure = rest.substr(colon + 1);
        // Runway sizes are stored length first but field pad sizes width first, so the two widths
        // sit at different indexes.
        if (measure == "runway_width") return static_cast<float>(layout.runway_size_mm[1]);
        if (measure == "runway_length") return static_cast<float>(layout.runway_size_mm[0]);
        if (measure == "field_pad_width") return static_cast<float>(layout.field_pad_size_mm[0]);
        if (measure == "field_pad_height") return static_cast<float>(layout.field_pad_size_mm[1]);
        if (measure == "hangar_row_span_x") {
            if (layout.hangar_rows.empty() || groups.empty()) return std::nullopt;
            std::optional<std::int32_t> widest;
            for (const auto& row : layout.hangar_rows) {
                // A row whose hangar group has no ledger entries cannot be
                // measured, and neither can the layout's span.
                auto group = groups.find(row.hangar_composition_group);
                if (group == groups.end()) return std::nullopt;
                // A row spans its gaps plus one group's longest size: 4 hangars spaced 30000 apart
                // with a longest size of 25000 give 3 * 30000 + 25000 = 115000. A count of 0 has
                // no gaps, just like a count of 1.
                std::int32_t gaps = row.count == 0 ? 0 : static_cast<std::int32_t>(row.count - 1);
                std::int32_t span = wrap_add(wrap_mul(gaps, row.column_spacing_mm), group->second.longest);
                if (!widest || span > *widest) widest = span;
            }
            // Empty hangar_rows returned earlier, so the loop has set widest at least once.
            return static_cast<float>(*widest);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::string WorldScaleReport::summary_line() const {
    char bounds[96];
    // Millimetres are divided by 1,000,000 for kilometres and by 1000 for metres: a terrain of
    // 40000000 by 30000000 with a longest instance of 12400 prints "bounds=40.0x30.0km
    // mesh_max=12m".
    std::snprintf(bounds, sizeof bounds, "bounds=%.1fx%.1fkm mesh_max=%.0fm",
                  static_cast<double>(static_cast<float>(terrain_size_mm.first) / 1'000'000.0f),
                  static_cast<double>(static_cast<float>(terrain_size_mm.second) / 1'000'000.0f),
                  static_cast<double>(max_instance_longest_mm / 1000.0f));
    std::string line = std::string(bounds) + " scale=" + unit_family_summary + " layout=" + layout_summary + " rules=";
    line += failed_count == 0 ? std::string("pass") : std::to_string(failed_count) + "fail";
    if (worst_ratio) {
        char worst[48];
        std::snprintf(worst, sizeof worst, " worst=%.2fx", static_cast<double>(*worst_ratio));
        line += worst;
    }
    // Names only the first failure in entry order: unit families, aircraft, instances, then rules.
    for (const auto& entry : entries) {
        if (!entry.within_tolerance) {
            line += " first_fail=" + entry.label;
            break;
        }
    }
    return line;
}

// Builds the lookup tables once, then walks unit families, aircraft, instances, fields and rules
// in that order. An error returned on the way discards the entries gathered so far. The aircraft
// mesh pointers must not be null, since each is dereferenced.
std::expected<WorldScaleReport, AssetLoadError> validate_world_scale_contract(
    const zorv_assets::CanonicalWorld& world, const zorv_assets::WorldScaleContract& contract,
    const std::vector<WorldModelInstance>& instances, const std::vector<AircraftMeshPair>& aircraft_meshes) {
    const auto& def = contract.definition;
    MeshLedger ledger = build_mesh_ledger(&def);
    const ScaleLayoutTable layouts = build_scale_layout_table(def);
    const CompositionGroupTable groups = build_composition_group_sums(def);

    WorldScaleReport report;
    const float tolerance = 0.1f;
    // Makes too small and too large comparable: 0.5 becomes 2 and so counts as further off than
    // 1.5. The ratio must be positive, so the code below divides positive sizes only.
    auto deviation = [](float r) { return r >= 1.0f ? r : 1.0f / r; };
    auto track_worst = [&](std::optional<float> ratio) {
        if (!ratio) return;
        // Keeps the ratio itself, not its deviation, so the summary still shows the direction. On
        // a tie the earlier ratio stays.
        if (!report.worst_ratio || deviation(*ratio) > deviation(*report.worst_ratio)) report.worst_ratio = ratio;
    };
    auto push_measured = [&](std::string label, std::optional<float> ratio) {
        // A missing ratio fails the entry without ending the load. Otherwise 1.08 passes and 0.85
        // fails.
        bool ok = ratio && std::fabs(1.0f - *ratio) <= tolerance;
        track_worst(ratio);
        report.entries.push_back({std::move(label), ratio, ok});
    };
    auto measured_ratio = [](const LoadedMesh& mesh, const WorldScaleMeshEntry& entry) -> std::optional<float> {
        // Extent times scale gives millimetres, the unit of the ledger's size. A NaN extent fails
        // the comparison below and so leaves no ratio.
        float measured = mesh.mesh.longest_extent * mesh.scale;
        if (measured > 0.0f && entry.resolved_longest_mm >= 1) return measured / static_cast<float>(entry.resolved_longest_mm);
        return std::nullopt;
    };

    std::string families;
    for (const auto& family : def.unit_families) {
        auto entry = scale_ledger_entry(ledger, family.reference_asset_id, "unit family reference asset");
        if (!entry) return std::unexpected(entry.error());
        std::optional<float> ratio;
        // Compares the ledger with the family's stated physical size, not with a loaded mesh: 9500
        // over 10000 gives 0.95, within tolerance.
        if ((*entry)->resolved_longest_mm >= 1 && family.reference_physical_longest_mm >= 1)
            ratio = static_cast<float>((*entry)->resolved_longest_mm) / static_cast<float>(family.reference_physical_longest_mm);
        push_measured("unit_family:" + family.unit_family_id, ratio);
        if (!families.empty()) families += ',';
        families += family.unit_family_id + "@" + std::to_string(family.resolved_scale_milli);
        if (family.calibration_status) families += "[" + *family.calibration_status + "]";
    }
    for (const auto& [asset_id, mesh] : aircraft_meshes) {
        auto entry = scale_ledger_entry(ledger, asset_id, "aircraft asset");
        if (!entry) return std::unexpected(entry.error());
        push_measured("aircraft:" + asset_id, measured_ratio(*mesh, **entry));
    }
    for (std::size_t i = 0; i < instances.size(); ++i) {
        const std::string& asset_id = origin_asset_id(instances[i].origin);
        auto entry = scale_ledger_entry(ledger, asset_id, "world asset");
        if (!entry) return std::unexpected(entry.error());
        // The index keeps labels distinct when one asset is placed several times.
        push_measured("instance:" + std::to_string(i) + ":" + asset_id, measured_ratio(instances[i].mesh, **entry));
        float longest = instances[i].mesh.mesh.longest_extent * instances[i].mesh.scale;
        if (longest > report.max_instance_longest_mm) report.max_instance_longest_mm = longest;
    }
    std::set<std::string> used_layouts;
    for (const auto& field : world.definition.fields) {
        const zorv_assets::WorldFieldLayoutAssignment* chosen = nullptr;
        // Exact ids are searched in all assignments before any prefix is tried, so a field listed
        // by id in a later assignment is not captured by an earlier one's prefix.
        for (const auto& a : def.field_layout_assignments) {
            if (std::find(a.field_ids.begin(), a.field_ids.end(), field.field_id) != a.field_ids.end()) {
                chosen = &a;
                break;
            }
        }
        for (const auto& a : def.field_layout_assignments) {
            // Skips this pass after an exact match and ends it after a prefix match, since the
            // inner break leaves only the prefix loop. The first match in contract order wins, not
            // the longest prefix.
            if (chosen) break;
            for (const auto& prefix : a.field_id_prefixes)
                if (std::string_view(field.field_id).starts_with(prefix)) {
                    chosen = &a;
                    break;
                }
        }
        auto layout = chosen ? layouts.find(chosen->layout_id) : layouts.end();
        // An assignment that names an unknown layout id ends in the same error as no assignment.
        if (layout == layouts.end())
            return std::unexpected(contract_error("field " + field.field_id + " is missing a layout assignment"));
        used_layouts.insert(layout->first);
    }
    for (const auto& rule : def.relationship_rules) {
        // Both sides are measured along the rule's one axis.
        auto lhs = resolve_selector_value_mm(rule.lhs_selector, rule.axis, ledger, layouts, groups);
        if (!lhs)
            return std::unexpected(contract_error("rule " + rule.rule_id + " could not resolve lhs selector " + rule.lhs_selector));
        auto rhs = resolve_selector_value_mm(rule.rhs_selector, rule.axis, ledger, layouts, groups);
        if (!rhs)
            return std::unexpected(contract_error("rule " + rule.rule_id + " could not resolve rhs selector " + rule.rhs_selector));
        std::optional<float> ratio;
        // A size of zero or less leaves no ratio, and the rule then fails in the report.
        if (*lhs > 0.0f && *rhs > 0.0f) ratio = *lhs / *rhs;
        bool ok = ratio.has_value();
        // Bounds are in thousandths, inclusive and optional: 60000 over 40000 gives 1.5, which
        // passes a minimum of 1200 and a maximum of 2000. Without bounds, having a ratio is
        // enough.
        if (ratio && rule.min_ratio_milli && *ratio < static_cast<float>(*rule.min_ratio_milli) / 1000.0f) ok = false;
        if (ratio && rule.max_ratio_milli && *ratio > static_cast<float>(*rule.max_ratio_milli) / 1000.0f) ok = false;
        track_worst(ratio);
        report.entries.push_back({rule.rule_id, ratio, ok});
    }
    // Counted once all entries are in, so that summary_line's verdict agrees with them.
    for (const auto& entry : report.entries)
        if (!entry.within_tolerance) ++report.failed_count;
    report.terrain_size_mm = world.terrain_size_mm();
    report.unit_family_summary = families;
    std::string layout_summary;
    // The set gives each layout id once, in sorted order, however many fields share it.
    for (const auto& id : used_layouts) layout_summary += (layout_summary.empty() ? "" : ",") + id;
    report.layout_summary = layout_summary.empty() ? "n/a" : layout_summary;
    return report;
}

}  // namespace zorv_client::assets
