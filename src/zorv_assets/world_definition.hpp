// The world definition document: terrain grid and its payload files,
// presentation settings, sides, airfields with their slots, and structures.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_assets/record_keys.hpp"
#include "zorv_json/describe.hpp"

namespace zorv_assets {

namespace json = zorv_protocol::json;

using Pair32 = std::array<std::int32_t, 2>;
using Triple32 = std::array<std::int32_t, 3>;

// The grid size fixes the payload sizes the loader accepts. A grid of 4 by 3 has 12 cells, so the
// height file must hold 48 bytes (four per sample) and a byte plane 12. Changing width or height
// in a document therefore means replacing those files as well.
struct WorldTerrainDefinition {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t cell_size_mm = 0;
    std::int32_t world_x_bias_mm = 0;
    std::int32_t world_y_bias_mm = 0;
    // Kept as free text here; load_terrain_height_samples accepts "i32_le" and answers anything
    // else with UnsupportedSampleFormat, before it touches the sample file.
    std::string sample_format;
    std::string height_samples_asset_id;
    // An unset id in this and the next two members is valid and leaves the matching plane of the
    // loaded world empty. An id that is set must lead to an asset with a fitting file, or the
    // whole load fails.
    std::optional<std::string> tri_byte_a_asset_id;
    std::optional<std::string> tri_byte_b_asset_id;
    std::optional<std::string> diagonal_selector_asset_id;
    friend bool operator==(const WorldTerrainDefinition&, const WorldTerrainDefinition&) = default;
};
// Ties the names used in the document to the members. A new member needs its own json::field here,
// while the defaulted comparison picks it up by itself. The function stays in the namespace of the
// record, where argument-dependent lookup can find it through the template argument of json::Type.
constexpr auto describe(json::Type<WorldTerrainDefinition>) {
    using T = WorldTerrainDefinition;
    // In the records here, std::optional and vector members carry json::defaulted and plain
    // members do not. Keep mark and type in step when a member changes from one kind to the other.
    return json::record("WorldTerrainDefinition", json::field("width", &T::width), json::field("height", &T::height),
                        json::field("cell_size_mm", &T::cell_size_mm),
                        json::field("world_x_bias_mm", &T::world_x_bias_mm),
                        json::field("world_y_bias_mm", &T::world_y_bias_mm),
                        json::field("sample_format", &T::sample_format),
                        json::field("height_samples_asset_id", &T::height_samples_asset_id),
                        json::field("tri_byte_a_asset_id", &T::tri_byte_a_asset_id, json::defaulted),
                        json::field("tri_byte_b_asset_id", &T::tri_byte_b_asset_id, json::defaulted),
                        json::field("diagonal_selector_asset_id", &T::diagonal_selector_asset_id, json::defaulted));
}

struct WorldPresentationDefinition {
    // The braces matter: without them the numbers in a std::array member of a default-built object
    // would be indeterminate.
    Pair32 projection_center_px{};
    Pair32 projection_scale_px{};
    // Unset means no palette, and load_optional_palette_rgb24 then returns an empty vector. When
    // set, the asset must have a palette_bin file of exactly 768 bytes.
    std::optional<std::string> palette_asset_id;
    std::int32_t near_band_max_mm = 0;
    std::int32_t mid_band_max_mm = 0;
    std::int32_t far_band_max_mm = 0;
    std::int32_t contact_label_max_distance_mm = 0;
    friend bool operator==(const WorldPresentationDefinition&, const WorldPresentationDefinition&) = default;
};
constexpr auto describe(json::Type<WorldPresentationDefinition>) {
    using T = WorldPresentationDefinition;
    // The name strings are independent of the C++ member names. Renaming a member leaves the
    // document format alone, whereas changing a string changes which documents can be read.
    return json::record("WorldPresentationDefinition", json::field("projection_center_px", &T::projection_center_px),
                        json::field("projection_scale_px", &T::projection_scale_px),
                        json::field("palette_asset_id", &T::palette_asset_id, json::defaulted),
                        json::field("near_band_max_mm", &T::near_band_max_mm),
                        json::field("mid_band_max_mm", &T::mid_band_max_mm),
                        json::field("far_band_max_mm", &T::far_band_max_mm),
                        json::field("contact_label_max_distance_mm", &T::contact_label_max_distance_mm));
}

struct WorldSideDefinition {
    std::string side_id;
    std::string display_name;
    friend bool operator==(const WorldSideDefinition&, const WorldSideDefinition&) = default;
};
constexpr auto describe(json::Type<WorldSideDefinition>) {
    return json::record("WorldSideDefinition", json::field("side_id", &WorldSideDefinition::side_id),
                        json::field("display_name", &WorldSideDefinition::display_name));
}

// The many optional members keep "not given" apart from zero: an unset slot_index is not the same
// as slot 0, and the comparison treats the two as different. Code that reads them has to decide
// what an unset value means instead of falling back to zero unnoticed.
struct WorldFieldServiceSlot {
    std::string slot_id;
    std::optional<std::uint8_t> slot_index;
    std::optional<std::uint32_t> packed_key;
    std::optional<std::uint8_t> slot_type;
    std::optional<std::uint16_t> state_current;
    std::optional<std::uint16_t> state_threshold;
    std::optional<std::uint16_t> state_max;
    std::optional<std::string> asset_id;
    Triple32 offset_mm{};
    std::int32_t yaw_degrees = 0;
    // Optional here, but a plain required number in WorldConstructChildDefinition, so code shared
    // by the two has to handle the unset case for this one.
    std::optional<std::uint32_t> scale_milli;
    friend bool operator==(const WorldFieldServiceSlot&, const WorldFieldServiceSlot&) = default;
};
constexpr auto describe(json::Type<WorldFieldServiceSlot>) {
    using T = WorldFieldServiceSlot;
    return json::record("WorldFieldServiceSlot", json::field("slot_id", &T::slot_id),
                        json::field("slot_index", &T::slot_index, json::defaulted),
                        json::field("packed_key", &T::packed_key, json::defaulted),
                        json::field("slot_type", &T::slot_type, json::defaulted),
                        json::field("state_current", &T::state_current, json::defaulted),
                        json::field("state_threshold", &T::state_threshold, json::defaulted),
                        json::field("state_max", &T::state_max, json::defaulted),
                        json::field("asset_id", &T::asset_id, json::defaulted), json::field("offset_mm", &T::offset_mm),
                        json::field("yaw_degrees", &T::yaw_degrees),
                        json::field("scale_milli", &T::scale_milli, json::defaulted));
}

// Holds the same three members that WorldFieldServiceSlot has without json::defaulted: id, offset
// and yaw. None of them is optional here.
struct WorldSpawnSlotDefinition {
    std::string slot_id;
    Triple32 offset_mm{};
    std::int32_t yaw_degrees = 0;
    friend bool operator==(const WorldSpawnSlotDefinition&, const WorldSpawnSlotDefinition&) = default;
};
constexpr auto describe(json::Type<WorldSpawnSlotDefinition>) {
    using T = WorldSpawnSlotDefinition;
    return json::record("WorldSpawnSlotDefinition", json::field("slot_id", &T::slot_id),
                        json::field("offset_mm", &T::offset_mm), json::field("yaw_degrees", &T::yaw_degrees));
}

// Owns its two slot lists by value, so copying a field copies the slots too. The comparison goes
// through the lists in order, which makes two fields with the same slots in a different order
// unequal.
struct WorldFieldDefinition {
    std::string field_id;
    std::string display_name;
    // An id in text form, not a link to a WorldSideDefinition. load_canonical_world does not
    // resolve it, so whoever needs the side looks it up and handles an id without a match.
    std::optional<std::string> side_id;
    Pair32 center_mm{};
    // Minimum and size are separate optionals, so one can be set without the other; test both
    // before working out a rectangle. An unset pair also differs from a pair of zeros.
    std::optional<Pair32> rectangle_min_mm;
    std::optional<Pair32> rectangle_size_mm;
    std::optional<Pair32> detail_half_extents_mm;
    std::vector<WorldFieldServiceSlot> service_slots;
    std::vector<WorldSpawnSlotDefinition> spawn_slots;

    static std::size_t field_index_for_key(std::string_view key) {
        // The qualification is needed, because inside the class the plain name finds this static
        // member, which hides the free template of the same name and takes no template argument.
        return zorv_assets::field_index_for_key<WorldFieldDefinition>(key);
    }
    friend bool operator==(const WorldFieldDefinition&, const WorldFieldDefinition&) = default;
};
constexpr auto describe(json::Type<WorldFieldDefinition>) {
    using T = WorldFieldDefinition;
    return json::record("WorldFieldDefinition", json::field("field_id", &T::field_id),
                        json::field("display_name", &T::display_name),
                        json::field("side_id", &T::side_id, json::defaulted), json::field("center_mm", &T::center_mm),
                        json::field("rectangle_min_mm", &T::rectangle_min_mm, json::defaulted),
                        json::field("rectangle_size_mm", &T::rectangle_size_mm, json::defaulted),
                        json::field("detail_half_extents_mm", &T::detail_half_extents_mm, json::defaulted),
                        json::field("service_slots", &T::service_slots, json::defaulted),
                        json::field("spawn_slots", &T::spawn_slots, json::defaulted));
}

// Placed by its own offset, yaw and scale, and held by value in the children of a
// WorldConstructParentDefinition. It has no list of children itself, so nesting ends at this
// level.
struct WorldConstructChildDefinition {
    std::string child_id;
    std::string asset_id;
    Triple32 offset_mm{};
    std::int32_t yaw_degrees = 0;
    std::uint32_t scale_milli = 0;
    std::optional<std::string> semantic_category;
    std::optional<std::string> semantic_confidence;

    static std::size_t field_index_for_key(std::string_view key) {
        // The type argument must name this very record. A copy of this function in another record
        // would still compile with the old name and look up keys in the wrong description.
        return zorv_assets::field_index_for_key<WorldConstructChildDefinition>(key);
    }
    friend bool operator==(const WorldConstructChildDefinition&, const WorldConstructChildDefinition&) = default;
};
constexpr auto describe(json::Type<WorldConstructChildDefinition>) {
    using T = WorldConstructChildDefinition;
    return json::record("WorldConstructChildDefinition", json::field("child_id", &T::child_id),
                        json::field("asset_id", &T::asset_id), json::field("offset_mm", &T::offset_mm),
                        json::field("yaw_degrees", &T::yaw_degrees), json::field("scale_milli", &T::scale_milli),
                        json::field("semantic_category", &T::semantic_category, json::defaulted),
                        json::field("semantic_confidence", &T::semantic_confidence, json::defaulted));
}

// Carries the anchor and yaw of the group, while the children have offsets and yaws of their own.
// An empty children list is a valid value, and the order of the children counts in the comparison.
struct WorldConstructParentDefinition {
    std::string construct_id;
    Triple32 anchor_mm{};
    std::int32_t yaw_degrees = 0;
    std::optional<std::string> kind;
    std::optional<std::string> variant_id;
    std::vector<WorldConstructChildDefinition> children;
    friend bool operator==(const WorldConstructParentDefinition&, const WorldConstructParentDefinition&) = default;
};
constexpr auto describe(json::Type<WorldConstructParentDefinition>) {
    using T = WorldConstructParentDefinition;
    return json::record("WorldConstructParentDefinition", json::field("construct_id", &T::construct_id),
                        json::field("anchor_mm", &T::anchor_mm), json::field("yaw_degrees", &T::yaw_degrees),
                        json::field("kind", &T::kind, json::defaulted),
                        json::field("variant_id", &T::variant_id, json::defaulted),
                        json::field("children", &T::children, json::defaulted));
}

// The root of the parsed document. load_canonical_world parses it first and then follows the asset
// ids in terrain and presentation to the payload files, so those ids must match entries of the
// same bundle's manifest. The payload bytes are not held here but in CanonicalWorld.
struct CanonicalWorldDefinition {
    std::string schema_version;
    std::string world_id;
    WorldTerrainDefinition terrain;
    WorldPresentationDefinition presentation;
    // Names a field by id. The loader neither resolves it nor fails on an id that is absent from
    // fields, so look it up before use and expect that it may be unset.
    std::optional<std::string> default_spawn_field_id;
    std::vector<WorldSideDefinition> sides;
    std::vector<WorldFieldDefinition> fields;
    std::vector<WorldConstructParentDefinition> constructs;
    friend bool operator==(const CanonicalWorldDefinition&, const CanonicalWorldDefinition&) = default;
};
constexpr auto describe(json::Type<CanonicalWorldDefinition>) {
    using T = CanonicalWorldDefinition;
    return json::record("CanonicalWorldDefinition", json::field("schema_version", &T::schema_version),
                        json::field("world_id", &T::world_id), json::field("terrain", &T::terrain),
                        json::field("presentation", &T::presentation),
                        json::field("default_spawn_field_id", &T::default_spawn_field_id, json::defaulted),
                        json::field("sides", &T::sides, json::defaulted),
                        json::field("fields", &T::fields, json::defaulted),
                        json::field("constructs", &T::constructs, json::defaulted));
}

}  // namespace zorv_assets
