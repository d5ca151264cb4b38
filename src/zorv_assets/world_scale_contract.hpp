// The world scale contract: unit families, the mesh scale ledger, airfield
// layout families with their assignments, and size relationship rules.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zorv_assets/bundle_locator.hpp"
#include "zorv_assets/world_definition.hpp"
#include "zorv_assets/world_load_error.hpp"

namespace zorv_assets {

// Ties a group of meshes to one scale by way of a reference asset. The scale is stored beside the
// physical and raw measurements of that asset and no arithmetic happens here, so changing one of
// the three numbers leaves the other two as they were.
struct WorldUnitFamilyDefinition {
    std::string unit_family_id;
    std::string reference_asset_id;
    std::int32_t reference_physical_longest_mm = 0;
    std::int32_t reference_raw_longest_extent_obj_units = 0;
    std::uint32_t resolved_scale_milli = 0;
    // The calibration texts and the notes are optional, so an absent text stays distinct from an
    // empty one.
    std::optional<std::string> calibration_status;
    std::optional<std::string> calibration_source_kind;
    std::optional<std::string> calibration_notes;
    std::optional<std::string> notes;

    // The call has to be qualified: inside the struct this static member hides the namespace
    // template of the same name, and an unqualified call with template arguments would not
    // compile.
    static std::size_t field_index_for_key(std::string_view key) {
        return zorv_assets::field_index_for_key<WorldUnitFamilyDefinition>(key);
    }
    // Being defaulted, the comparison covers the notes and calibration texts too: two families
    // with the same numbers but different notes are unequal.
    friend bool operator==(const WorldUnitFamilyDefinition&, const WorldUnitFamilyDefinition&) = default;
};
// The json::Type parameter is only a tag that selects the overload, so no instance is needed to
// describe the record. A member added to the struct joins the comparison by itself, but reaches
// the JSON only with a json::field entry here.
constexpr auto describe(json::Type<WorldUnitFamilyDefinition>) {
    using T = WorldUnitFamilyDefinition;
    return json::record("WorldUnitFamilyDefinition", json::field("unit_family_id", &T::unit_family_id),
                        json::field("reference_asset_id", &T::reference_asset_id),
                        json::field("reference_physical_longest_mm", &T::reference_physical_longest_mm),
                        json::field("reference_raw_longest_extent_obj_units", &T::reference_raw_longest_extent_obj_units),
                        json::field("resolved_scale_milli", &T::resolved_scale_milli),
                        json::field("calibration_status", &T::calibration_status, json::defaulted),
                        json::field("calibration_source_kind", &T::calibration_source_kind, json::defaulted),
                        json::field("calibration_notes", &T::calibration_notes, json::defaulted),
                        json::field("notes", &T::notes, json::defaulted));
}

// One mesh's row in the ledger. It names its unit family by id and carries its own copy of the
// scale, so an edit to a family's scale does not reach the rows that name it.
struct WorldScaleMeshEntry {
    std::string asset_id;
    std::string asset_category;
    std::string semantic_role;
    std::string unit_family_id;
    Triple32 raw_extents_obj_units{};
    std::uint32_t resolved_scale_milli = 0;
    Triple32 resolved_extents_mm{};
    // Stored beside the extents rather than computed from them; code that alters the extents has
    // to bring this value along.
    std::int32_t resolved_longest_mm = 0;
    std::string confidence;
    std::optional<std::string> composition_group;
    std::optional<std::string> notes;
    friend bool operator==(const WorldScaleMeshEntry&, const WorldScaleMeshEntry&) = default;
};
constexpr auto describe(json::Type<WorldScaleMeshEntry>) {
    using T = WorldScaleMeshEntry;
    // Only the composition group and the notes carry json::defaulted; the other keys, resolved
    // values included, are listed without it.
    return json::record("WorldScaleMeshEntry", json::field("asset_id", &T::asset_id),
                        json::field("asset_category", &T::asset_category),
                        json::field("semantic_role", &T::semantic_role),
                        json::field("unit_family_id", &T::unit_family_id),
                        json::field("raw_extents_obj_units", &T::raw_extents_obj_units),
                        json::field("resolved_scale_milli", &T::resolved_scale_milli),
                        json::field("resolved_extents_mm", &T::resolved_extents_mm),
                        json::field("resolved_longest_mm", &T::resolved_longest_mm),
                        json::field("confidence", &T::confidence),
                        json::field("composition_group", &T::composition_group, json::defaulted),
                        json::field("notes", &T::notes, json::defaulted));
}

// Describes a row by a count, a spacing and a first centre instead of a list of hangar positions.
// The offsets are signed, so a row can begin on the negative side of its origin.
struct WorldHangarRowDefinition {
    std::string row_id;
    // Unsigned, unlike the distances beside it: with a count of 0, count - 1 wraps to 4294967295,
    // so test for zero before subtracting.
    std::uint32_t count = 0;
    std::int32_t center_offset_y_mm = 0;
    std::int32_t column_spacing_mm = 0;
    std::int32_t first_center_offset_x_mm = 0;
    std::string hangar_composition_group;
    std::optional<std::string> notes;

    // Qualified for the same reason as in WorldUnitFamilyDefinition: the member's own name hides
    // the template.
    static std::size_t field_index_for_key(std::string_view key) {
        return zorv_assets::field_index_for_key<WorldHangarRowDefinition>(key);
    }
    friend bool operator==(const WorldHangarRowDefinition&, const WorldHangarRowDefinition&) = default;
};
constexpr auto describe(json::Type<WorldHangarRowDefinition>) {
    using T = WorldHangarRowDefinition;
    return json::record("WorldHangarRowDefinition", json::field("row_id", &T::row_id), json::field("count", &T::count),
                        json::field("center_offset_y_mm", &T::center_offset_y_mm),
                        json::field("column_spacing_mm", &T::column_spacing_mm),
                        json::field("first_center_offset_x_mm", &T::first_center_offset_x_mm),
                        json::field("hangar_composition_group", &T::hangar_composition_group),
                        json::field("notes", &T::notes, json::defaulted));
}

// The geometry that airfields share. It names no airfield itself; the link runs through
// WorldFieldLayoutAssignment, so one layout can serve many airfields.
struct WorldFieldLayoutDefinition {
    // Nothing in the type keeps ids unique. When two families share one, the lookup takes the
    // earlier, and the later is never its answer.
    std::string layout_id;
    Pair32 field_pad_size_mm{};
    Pair32 runway_size_mm{};
    Pair32 runway_offset_mm{};
    // Owned by value, so pointers to a row last only until this vector reallocates or the layout
    // is destroyed.
    std::vector<WorldHangarRowDefinition> hangar_rows;
    std::optional<std::string> notes;
    friend bool operator==(const WorldFieldLayoutDefinition&, const WorldFieldLayoutDefinition&) = default;
};
constexpr auto describe(json::Type<WorldFieldLayoutDefinition>) {
    using T = WorldFieldLayoutDefinition;
    return json::record("WorldFieldLayoutDefinition", json::field("layout_id", &T::layout_id),
                        json::field("field_pad_size_mm", &T::field_pad_size_mm),
                        json::field("runway_size_mm", &T::runway_size_mm),
                        json::field("runway_offset_mm", &T::runway_offset_mm),
                        json::field("hangar_rows", &T::hangar_rows, json::defaulted),
                        json::field("notes", &T::notes, json::defaulted));
}

// Connects airfields to a layout in two ways. Exact ids beat prefixes across all assignments: if
// the first assignment has the prefix "af_" and the second lists the id "af_7", then "af_7" takes
// the second and "af_8" the first.
struct WorldFieldLayoutAssignment {
    std::string assignment_id;
    std::string layout_id;
    std::vector<std::string> field_ids;
    // The order of the assignments decides between prefixes, not their length: with "af" in an
    // earlier assignment and "af_north" in a later one, "af_north_1" takes the earlier. Put
    // narrower prefixes first.
    std::vector<std::string> field_id_prefixes;
    std::optional<std::string> notes;
    friend bool operator==(const WorldFieldLayoutAssignment&, const WorldFieldLayoutAssignment&) = default;
};
constexpr auto describe(json::Type<WorldFieldLayoutAssignment>) {
    using T = WorldFieldLayoutAssignment;
    // Both lists are defaulted, so an assignment can work by ids alone or by prefixes alone.
    return json::record("WorldFieldLayoutAssignment", json::field("assignment_id", &T::assignment_id),
                        json::field("layout_id", &T::layout_id),
                        json::field("field_ids", &T::field_ids, json::defaulted),
                        json::field("field_id_prefixes", &T::field_id_prefixes, json::defaulted),
                        json::field("notes", &T::notes, json::defaulted));
}

// States a relation between two selected sides along an axis. Rule type, selectors and axis are
// plain text rather than enums, so the type itself accepts any spelling and the code that applies
// a rule has to interpret it.
struct WorldScaleRuleDefinition {
    std::string rule_id;
    std::string rule_type;
    std::string lhs_selector;
    std::string rhs_selector;
    std::string axis;
    // An absent bound and a bound of 0 are different states, so test for presence and not for a
    // non-zero value. The two bounds are independent: either, both or neither can be set.
    std::optional<std::uint32_t> min_ratio_milli;
    std::optional<std::uint32_t> max_ratio_milli;
    std::optional<std::string> notes;
    friend bool operator==(const WorldScaleRuleDefinition&, const WorldScaleRuleDefinition&) = default;
};
constexpr auto describe(json::Type<WorldScaleRuleDefinition>) {
    using T = WorldScaleRuleDefinition;
    return json::record("WorldScaleRuleDefinition", json::field("rule_id", &T::rule_id),
                        json::field("rule_type", &T::rule_type), json::field("lhs_selector", &T::lhs_selector),
                        json::field("rhs_selector", &T::rhs_selector), json::field("axis", &T::axis),
                        json::field("min_ratio_milli", &T::min_ratio_milli, json::defaulted),
                        json::field("max_ratio_milli", &T::max_ratio_milli, json::defaulted),
                        json::field("notes", &T::notes, json::defaulted));
}

// The root record of the contract document. Its sections refer to each other by id text, not by
// pointer, so a reference is resolved by searching the target list, and renaming an id means
// changing every place that names it.
struct WorldScaleContractDefinition {
    std::string schema_version;
    std::string world_id;
    std::string default_unit_family_id;
    std::vector<WorldUnitFamilyDefinition> unit_families;
    std::vector<WorldScaleMeshEntry> mesh_entries;
    std::vector<WorldFieldLayoutDefinition> layout_families;
    // Order carries meaning here: the first assignment that matches wins, so sorting or merging
    // this list can change which layout an airfield gets.
    std::vector<WorldFieldLayoutAssignment> field_layout_assignments;
    std::vector<WorldScaleRuleDefinition> relationship_rules;
    friend bool operator==(const WorldScaleContractDefinition&, const WorldScaleContractDefinition&) = default;
};
constexpr auto describe(json::Type<WorldScaleContractDefinition>) {
    using T = WorldScaleContractDefinition;
    // The three leading texts are listed plainly and the five lists are defaulted, so a section
    // without entries is an empty vector and not an absent value.
    return json::record("WorldScaleContractDefinition", json::field("schema_version", &T::schema_version),
                        json::field("world_id", &T::world_id),
                        json::field("default_unit_family_id", &T::default_unit_family_id),
                        json::field("unit_families", &T::unit_families, json::defaulted),
                        json::field("mesh_entries", &T::mesh_entries, json::defaulted),
                        json::field("layout_families", &T::layout_families, json::defaulted),
                        json::field("field_layout_assignments", &T::field_layout_assignments, json::defaulted),
                        json::field("relationship_rules", &T::relationship_rules, json::defaulted));
}

// Pairs the parsed document with a profile id. The id is not a field of the described record, so
// it has to be filled in separately from the JSON. Layout pointers returned by the lookups point
// into the definition and die with it.
struct WorldScaleContract {
    std::string profile_id;
    WorldScaleContractDefinition definition;
    friend bool operator==(const WorldScaleContract&, const WorldScaleContract&) = default;
};

// The world binding of the manifest's world profiles: "world/canonical" when
// present, otherwise the first; null for an empty list.
const ProfileBinding* choose_world_binding(const AssetBundleManifest& manifest);

// None when the bundle declares no contract.
std::expected<std::optional<WorldScaleContract>, WorldLoadError> load_world_scale_contract(
    const AssetBundleLocator& locator);

// An airfield's layout: an exact "field_ids" match in any assignment first,
// then the first assignment with a matching prefix; then the first layout
// family with that assignment's layout id. Null when any step finds nothing.
const WorldFieldLayoutDefinition* find_field_layout(const WorldScaleContractDefinition& contract,
                                                    std::string_view field_id);

// find_field_layout for many airfields of one contract (the same answer):
// the assignments' field ids and prefixes and the layout ids indexed once,
// so that each lookup takes time in proportion to the length of the
// airfield's id. The index refers into the contract, which must outlive it
// unchanged.
class FieldLayoutIndex {
public:
    // Keeps the address of its argument, so passing a temporary would leave the index dangling.
    // Filling the maps must leave a key that is already there alone; overwriting would keep the
    // last match where find_field_layout takes the first.
    explicit FieldLayoutIndex(const WorldScaleContractDefinition& contract);
    // The result points into the contract and is null when no layout is found. Where several
    // prefixes fit, the lowest assignment index must win, not the longest prefix, to agree with
    // find_field_layout.
    const WorldFieldLayoutDefinition* find(std::string_view field_id) const;

private:
    // Copies of the index share this one contract. Moving the contract away also breaks the index,
    // since this still points at the old object.
    const WorldScaleContractDefinition* contract_;
    // The first assignment that lists each field id, and the first that
    // has each prefix (indices into the assignments).
    std::unordered_map<std::string_view, std::size_t> by_field_id_;
    // With "af" at 0 and "af_north" at 2, the id "af_north_1" fits both and belongs to assignment
    // 0. The keys are views of the contract's strings, so editing a prefix there would corrupt the
    // map.
    std::unordered_map<std::string_view, std::size_t> by_prefix_;
    // The first layout family of each layout id.
    std::unordered_map<std::string_view, const WorldFieldLayoutDefinition*> layouts_;
};

}  // namespace zorv_assets
