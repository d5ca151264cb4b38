// The simulation's ground: a height field sampled in f32, flattening pads that
// level areas such as airfields, and the static collision volumes of the
// world. Heights are bit-exact: the f32 operations run in a fixed order and
// the build never contracts or reorders them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zorv_core/description.hpp"
#include "zorv_core/fixed_math.hpp"

namespace zorv_core {

// Levels a rectangle to the natural height at a reference point and blends back
// to the natural ground across a margin around it.
struct TerrainFlatteningPad {
    std::int32_t reference_x_mm = 0;
    std::int32_t reference_y_mm = 0;
    std::int32_t centre_x_mm = 0;
    std::int32_t centre_y_mm = 0;
    std::int32_t half_extent_x_mm = 0;
    std::int32_t half_extent_y_mm = 0;
    std::int32_t falloff_margin_mm = 0;
    friend bool operator==(const TerrainFlatteningPad&, const TerrainFlatteningPad&) = default;
};

// An oriented box: centre, three unit axes (scaled by 1,000,000) and the half
// sizes along them.
struct StaticCollisionVolume {
    Vec3 centre;
    Vec3 axis_a{1'000'000, 0, 0};
    Vec3 axis_b{0, 1'000'000, 0};
    Vec3 axis_c{0, 0, 1'000'000};
    std::int32_t half_extent_a = 0;
    std::int32_t half_extent_b = 0;
    std::int32_t half_extent_c = 0;
    friend bool operator==(const StaticCollisionVolume&, const StaticCollisionVolume&) = default;
};

struct WorldTerrain {
    // Row-major heights: column i of row j is at j x width + i.
    std::vector<std::int32_t> height_samples{0};
    // One byte per cell at its lower-left sample's index; non-zero selects the
    // anti-diagonal split. Missing entries count as zero.
    std::vector<std::uint8_t> diagonal_selector;
    std::vector<TerrainFlatteningPad> flattening_pads;
    std::vector<StaticCollisionVolume> static_volumes;
    std::optional<std::string> label;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::int32_t cell_size_mm = 1;
    std::int32_t world_x_bias_mm = 0;
    std::int32_t world_y_bias_mm = 0;
    // Carried with the terrain, never read by the simulation.
    std::int32_t extra_a = 0;
    std::int32_t extra_b = 0;

    // The padded ground height in whole millimetres (halves away from zero,
    // saturated; NaN gives 0).
    std::int32_t height_mm_at(std::int32_t x_mm, std::int32_t y_mm) const;

    friend bool operator==(const WorldTerrain&, const WorldTerrain&) = default;
};

// The height field without pads.
float sample_natural_terrain_height_mm(const WorldTerrain& terrain, float x_mm, float y_mm);

// ------------------------------------------------------------ descriptions

constexpr auto describe(json::Type<TerrainFlatteningPad>) {
    using R = TerrainFlatteningPad;
    return json::record("TerrainFlatteningPad", json::field("reference_x_mm", &R::reference_x_mm),
                        json::field("reference_y_mm", &R::reference_y_mm), json::field("centre_x_mm", &R::centre_x_mm),
                        json::field("centre_y_mm", &R::centre_y_mm),
                        json::field("half_extent_x_mm", &R::half_extent_x_mm),
                        json::field("half_extent_y_mm", &R::half_extent_y_mm),
                        json::field("falloff_margin_mm", &R::falloff_margin_mm));
}

constexpr auto describe(json::Type<StaticCollisionVolume>) {
    using R = StaticCollisionVolume;
    return json::record("StaticCollisionVolume", json::field("centre", &R::centre), json::field("axis_a", &R::axis_a),
                        json::field("axis_b", &R::axis_b), json::field("axis_c", &R::axis_c),
                        json::field("half_extent_a", &R::half_extent_a),
                        json::field("half_extent_b", &R::half_extent_b),
                        json::field("half_extent_c", &R::half_extent_c));
}

constexpr auto describe(json::Type<WorldTerrain>) {
    using R = WorldTerrain;
    return json::record("WorldTerrain", json::field("height_samples", &R::height_samples),
                        json::field("diagonal_selector", &R::diagonal_selector),
                        json::field("flattening_pads", &R::flattening_pads),
                        json::field("static_volumes", &R::static_volumes), json::field("label", &R::label),
                        json::field("width", &R::width), json::field("height", &R::height),
                        json::field("cell_size_mm", &R::cell_size_mm),
                        json::field("world_x_bias_mm", &R::world_x_bias_mm),
                        json::field("world_y_bias_mm", &R::world_y_bias_mm), json::field("extra_a", &R::extra_a),
                        json::field("extra_b", &R::extra_b));
}

}  // namespace zorv_core
