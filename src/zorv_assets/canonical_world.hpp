// The loaded world: the world definition with its terrain payloads (heights,
// triangle byte planes, diagonal selector, palette), the terrain queries and
// the airfield flattening plans.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zorv_assets/bundle_locator.hpp"
#include "zorv_assets/manifest.hpp"
#include "zorv_assets/world_definition.hpp"
#include "zorv_assets/world_load_error.hpp"
#include "zorv_assets/world_scale_contract.hpp"

namespace zorv_assets {

// One airfield's flattened pad, millimetres.
struct FieldFlatteningPlan {
    std::int32_t reference_x_mm = 0;
    std::int32_t reference_y_mm = 0;
    std::int32_t center_x_mm = 0;
    std::int32_t center_y_mm = 0;
    std::int32_t half_extent_x_mm = 1;
    std::int32_t half_extent_y_mm = 1;
    std::int32_t falloff_mm = 0;
    friend bool operator==(const FieldFlatteningPlan&, const FieldFlatteningPlan&) = default;
};

using Rgb24 = std::array<std::uint8_t, 3>;

struct CanonicalWorld {
    std::string profile_id;
    CanonicalWorldDefinition definition;
    // width x height samples, x running fastest.
    std::vector<std::int32_t> height_samples;
    std::vector<std::uint8_t> tri_byte_a;
    std::vector<std::uint8_t> tri_byte_b;
    std::vector<std::uint8_t> diagonal_selector;
    std::vector<Rgb24> palette_rgb24;
    std::vector<FieldFlatteningPlan> field_flattening_plans;

    // Queries at world (x, y) in millimetres. They allocate nothing, never
    // fail, and treat a position that is not a number as outside the grid.
    float natural_terrain_height_mm_at(float x, float y) const;
    // The flattened height and the weight of the plan that decided it.
    std::pair<float, float> terrain_height_mm_at(float x, float y) const;
    std::optional<std::uint8_t> terrain_map_material_index_at(float x, float y) const;
    std::pair<std::int32_t, std::int32_t> terrain_size_mm() const;

    // Replaces the flattening plans with ones built from the fields, the
    // contract's layouts (when given), the service slots and structures.
    void populate_field_flattening_plans(const WorldScaleContractDefinition* contract);

    friend bool operator==(const CanonicalWorld&, const CanonicalWorld&) = default;
};

// None when the manifest has no world profile.
std::expected<std::optional<CanonicalWorld>, WorldLoadError> load_canonical_world(const AssetBundleLocator& locator);

// `normalized_path` is the normalised declared path of the height file.
std::expected<std::vector<std::int32_t>, WorldLoadError> load_terrain_height_samples(
    const AssetBundleLocator& locator, const std::string& normalized_path, const WorldTerrainDefinition& terrain);

// Empty without an asset id. `role` is "tri_byte_a", "tri_byte_b" or
// "diagonal_selector"; the "terrain_" form of the role is found as well.
std::expected<std::vector<std::uint8_t>, WorldLoadError> load_optional_terrain_byte_plane(
    const std::vector<AssetEntry>& assets, const AssetBundleLocator& locator, const std::optional<std::string>& asset_id,
    std::string_view role, std::uint64_t expected_length);

std::expected<std::vector<Rgb24>, WorldLoadError> load_optional_palette_rgb24(
    const std::vector<AssetEntry>& assets, const AssetBundleLocator& locator, const std::optional<std::string>& asset_id);

}  // namespace zorv_assets
